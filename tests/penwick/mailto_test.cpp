// mailto: addresses taken apart for a new message: the fields, percent
// decoding, several addresses, and values that must not become headers.
#include <gtest/gtest.h>

#include "mailto.h"

namespace {

struct Case {
    const char* url;
    const char* to;
    const char* cc;
    const char* subject;
    const char* body;
};

void ExpectParsed(const Case& c) {
    MAILTOINFO mi;
    ASSERT_TRUE(ParseMailtoURL(c.url, &mi)) << c.url;
    EXPECT_EQ(mi.strTo, c.to) << c.url;
    EXPECT_EQ(mi.strCc, c.cc) << c.url;
    EXPECT_EQ(mi.strSubject, c.subject) << c.url;
    EXPECT_EQ(mi.strBody, c.body) << c.url;
}

TEST(Mailto, FieldsOfAnAddress) {
    const Case cases[] = {
        {"mailto:someone@example.org?subject=Hi", "someone@example.org", "", "Hi", ""},
        {"MAILTO:a@x.org?SUBJECT=Up&Body=b", "a@x.org", "", "Up", "b"},
        {"mailto:", "", "", "", ""},
        {"mailto:?to=a@x.org&subject=only%20fields", "a@x.org", "", "only fields", ""},
        // several addresses, in the address part and in to= and cc= fields
        {"mailto:a@x.org,b@y.org?to=c@z.org&cc=d@w.org,%20e@v.org&cc=f@u.org", "a@x.org, b@y.org, c@z.org",
         "d@w.org, e@v.org, f@u.org", "", ""},
        {"mailto:?cc=d@w.org,,e@v.org", "", "d@w.org, e@v.org", "", ""},
        // percent decoding; '+' is itself, a bad '%' is kept
        {"mailto:%22not%40me%22@example.org?subject=caf%C3%a9%20au%20lait", "\"not@me\"@example.org", "",
         "caf\xC3\xA9 au lait", ""},
        {"mailto:a+tag@x.org?subject=1+1%&body=%zz%4", "a+tag@x.org", "", "1+1%", "%zz%4"},
        // the first subject and body count; a fragment is not part of them
        {"mailto:a@x.org?subject=one&subject=two&body=x#y", "a@x.org", "", "one", "x"},
        // the body keeps its lines, ended as the edit control ends them
        {"mailto:a@x.org?body=l1%0D%0Al2%0Al3%0Dl4%00end", "a@x.org", "", "", "l1\r\nl2\r\nl3\r\nl4end"},
    };
    for (const Case& c : cases) ExpectParsed(c);
}

// What a link could try to slip into the headers or the SMTP commands.
TEST(Mailto, NoValueBreaksAHeaderOrSpeaksForTheUser) {
    const Case cases[] = {
        {"mailto:a@x.org?subject=Hi%0D%0ABcc:%20evil@x.org", "a@x.org", "", "Hi Bcc: evil@x.org", ""},
        {"mailto:a@x.org?subject=%0D%0A%09tab%00nul%7F%0A", "a@x.org", "", "tab nul", ""},
        // an address with a line break or other control character is none
        {"mailto:a@x.org%0D%0ARCPT%20TO:%3Cevil@x.org%3E,b@y.org", "b@y.org", "", "", ""},
        {"mailto:?to=c@z.org%0A&cc=d@w.org%00e", "", "", "", ""},
        // fields other than to, cc, subject and body are left out
        {"mailto:a@x.org?from=boss@x.org&bcc=hidden@x.org&reply-to=r@x.org&X-Mailer=1&in-reply-to=%3Cid%3E",
         "a@x.org", "", "", ""},
    };
    for (const Case& c : cases) ExpectParsed(c);
}

TEST(Mailto, OnlyMailtoAddressesAndTheCommandLine) {
    MAILTOINFO mi;
    for (const char* url : {"", "mailto", "http://x.org/?to=a@x.org", "mail:a@x.org", " mailto:a@x.org"})
        EXPECT_FALSE(ParseMailtoURL(url, &mi)) << url;
    EXPECT_FALSE(ParseMailtoURL(nullptr, &mi));
    EXPECT_FALSE(ParseMailtoCommandLine("", &mi));
    EXPECT_FALSE(ParseMailtoCommandLine(nullptr, &mi));

    ASSERT_TRUE(ParseMailtoCommandLine("  mailto:a@x.org?subject=Hi\t", &mi));
    EXPECT_EQ(mi.strTo, "a@x.org");
    EXPECT_EQ(mi.strSubject, "Hi");
    // a word with blanks comes quoted, its quotes escaped
    ASSERT_TRUE(ParseMailtoCommandLine("\"mailto:a@x.org?subject=Say \\\"hi\\\" now\"", &mi));
    EXPECT_EQ(mi.strSubject, "Say \"hi\" now");
}

}  // namespace
