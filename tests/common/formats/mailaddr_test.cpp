// Address lists as people write them: one table of fields, each read into
// names and bare addresses (or refused, naming the entry), and the header
// form written back, which must read as the same addresses.
#include <gtest/gtest.h>

#include "mailaddr.h"

namespace {

struct Want {
    std::string name, address;
};

TEST(ParseAddressList, ReadsTheFormsPeopleWriteAndNamesTheOneThatFails) {
    struct {
        std::string field;
        BOOL bLineBreaks;
        ADDRESSLISTRESULT result;
        std::vector<Want> want;  // read before the failure, if any
        std::string entry;       // the entry named on failure
    } cases[] = {
        {"ann@example.org", TRUE, AL_OK, {{"", "ann@example.org"}}, ""},
        {"Sales Team <sales@example.org>", TRUE, AL_OK, {{"Sales Team", "sales@example.org"}}, ""},
        {"<bare@example.org>", TRUE, AL_OK, {{"", "bare@example.org"}}, ""},
        {"\"Doe, John\" <jd@example.org>, \"a@b\" <x@example.org>", TRUE, AL_OK,
         {{"Doe, John", "jd@example.org"}, {"a@b", "x@example.org"}}, ""},
        {"\"Say \\\"hi\\\"\" <hi@example.org>", TRUE, AL_OK, {{"Say \"hi\"", "hi@example.org"}}, ""},
        {"John Q. Public <jqp@example.org>", TRUE, AL_OK, {{"John Q. Public", "jqp@example.org"}}, ""},
        {"Friends: a@example.org, Bob <b@example.org>;, c@example.org", TRUE, AL_OK,
         {{"", "a@example.org"}, {"Bob", "b@example.org"}, {"", "c@example.org"}}, ""},
        {"undisclosed-recipients:;", TRUE, AL_OK, {}, ""},
        {"ann@example.org (Ann Smith), Bob (the boss) <bob@example.org>", TRUE, AL_OK,
         {{"Ann Smith", "ann@example.org"}, {"Bob", "bob@example.org"}}, ""},
        {"ann . smith @ example . org", TRUE, AL_OK, {{"", "ann.smith@example.org"}}, ""},
        {"\"odd local\"@example.org, x@[127.0.0.1]", TRUE, AL_OK,
         {{"", "\"odd local\"@example.org"}, {"", "x@[127.0.0.1]"}}, ""},
        // One address a line, or several on one; blank lines and stray
        // commas are nothing.
        {"a@example.org\r\nb@example.org, c@example.org\r\n\r\n,,", TRUE, AL_OK,
         {{"", "a@example.org"}, {"", "b@example.org"}, {"", "c@example.org"}}, ""},
        {"Ann Smith\r\n  <ann@example.org>", TRUE, AL_OK, {{"Ann Smith", "ann@example.org"}}, ""},
        {"Team:\r\n a@example.org,\r\n b@example.org;", TRUE, AL_OK,
         {{"", "a@example.org"}, {"", "b@example.org"}}, ""},
        // In a header, a line break is folding.
        {"Ann\r\n <ann@example.org>,\r\n bob@example.org", FALSE, AL_OK,
         {{"Ann", "ann@example.org"}, {"", "bob@example.org"}}, ""},
        {"J\xc3\xb6rg M\xc3\xbcller <jm@example.org>", TRUE, AL_OK, {{"J\xc3\xb6rg M\xc3\xbcller", "jm@example.org"}},
         ""},
        {"=?utf-8?Q?J=C3=B6rg?= <jm@example.org>", TRUE, AL_OK, {{"=?utf-8?Q?J=C3=B6rg?=", "jm@example.org"}}, ""},
        {"", TRUE, AL_OK, {}, ""},
        // Garbage, each named as written.
        {"ok@example.org, Sales Team", TRUE, AL_BADADDRESS, {{"", "ok@example.org"}}, "Sales Team"},
        {"nodomain", TRUE, AL_BADADDRESS, {}, "nodomain"},
        {"a@", TRUE, AL_BADADDRESS, {}, "a@"},
        {"@example.org", TRUE, AL_BADADDRESS, {}, "@example.org"},
        {"a..b@example.org", TRUE, AL_BADADDRESS, {}, "a..b@example.org"},
        {"a@example.org.", TRUE, AL_BADADDRESS, {}, "a@example.org."},
        {"Ann <ann@example.org", TRUE, AL_BADADDRESS, {}, "Ann <ann@example.org"},
        {"Ann ann@example.org", TRUE, AL_BADADDRESS, {}, "Ann ann@example.org"},
        {"\"unclosed <u@example.org>, v@example.org", TRUE, AL_BADADDRESS, {},
         "\"unclosed <u@example.org>, v@example.org"},
        {"Team: a@example.org, b@example.org", TRUE, AL_BADADDRESS, {}, "Team: a@example.org, b@example.org"},
        {"a@b@example.org", TRUE, AL_BADADDRESS, {}, "a@b@example.org"},
        {"j\xc3\xb6rg@example.org", TRUE, AL_BADADDRESS, {}, "j\xc3\xb6rg@example.org"},
        {"x@example.org\x01", TRUE, AL_BADADDRESS, {}, "x@example.org\x01"},
        {"<@route:a@example.org>", TRUE, AL_BADADDRESS, {}, "<@route:a@example.org>"},
        // The address itself may have 79 characters; the name does not count.
        {"A very long display name that goes on and on <" + std::string(67, 'a') + "@example.org>", TRUE, AL_OK,
         {{"A very long display name that goes on and on", std::string(67, 'a') + "@example.org"}}, ""},
        {"x@example.org, " + std::string(68, 'a') + "@example.org", TRUE, AL_TOOLONG, {{"", "x@example.org"}},
         std::string(68, 'a') + "@example.org"},
    };
    for (const auto& c : cases) {
        std::vector<MAILADDRESS> v;
        std::string entry = "unset";
        EXPECT_EQ(ParseAddressList(c.field.c_str(), c.bLineBreaks, &v, &entry), c.result) << c.field;
        std::vector<std::string> got, want;
        for (const auto& ma : v) got.push_back(ma.strName + "|" + ma.strAddress);
        for (const auto& w : c.want) want.push_back(w.name + "|" + w.address);
        EXPECT_EQ(got, want) << c.field;
        EXPECT_EQ(entry, c.entry) << c.field;
        // What a header gets reads back as the same addresses.
        for (const auto& ma : v) {
            std::vector<MAILADDRESS> again;
            std::string e;
            ASSERT_EQ(ParseAddressList(FormatAddress(ma).c_str(), FALSE, &again, &e), AL_OK) << FormatAddress(ma);
            ASSERT_EQ(again.size(), 1u);
            EXPECT_EQ(again[0].strName, ma.strName) << FormatAddress(ma);
            EXPECT_EQ(again[0].strAddress, ma.strAddress);
        }
    }
}

TEST(FormatAddress, QuotesOnlyNamesThatNeedIt) {
    struct {
        MAILADDRESS ma;
        std::string text;
    } cases[] = {
        {{"", "a@example.org"}, "a@example.org"},
        {{"Ann Smith", "a@example.org"}, "Ann Smith <a@example.org>"},
        {{"Doe, John", "a@example.org"}, "\"Doe, John\" <a@example.org>"},
        {{"J. Doe", "a@example.org"}, "\"J. Doe\" <a@example.org>"},
        {{"Say \"hi\"", "a@example.org"}, "\"Say \\\"hi\\\"\" <a@example.org>"},
        {{"J\xc3\xb6rg", "a@example.org"}, "J\xc3\xb6rg <a@example.org>"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatAddress(c.ma), c.text);
    EXPECT_TRUE(SameAddress("Ann@Example.ORG", "ann@example.org"));
    EXPECT_FALSE(SameAddress("ann@example.org", "anne@example.org"));
}

}  // namespace
