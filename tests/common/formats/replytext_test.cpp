// What an answer makes of the message it answers: the subject's prefix
// once, the quote without the signature, the References kept within a
// header line, and the text of a message in the code page of the build.
#include <gtest/gtest.h>

#include "cptext.h"
#include "replytext.h"

namespace {

TEST(ReplySubject, PrefixesOnceWhateverWasThere) {
    struct {
        std::string subject, reply, forward;
    } cases[] = {
        {"Lunch", "Re: Lunch", "Fwd: Lunch"},
        {"Re: Lunch", "Re: Lunch", "Fwd: Re: Lunch"},
        {"RE: Lunch", "Re: Lunch", "Fwd: RE: Lunch"},
        {"re:Lunch", "Re: Lunch", "Fwd: re:Lunch"},
        {"Re[2]: Lunch", "Re: Lunch", "Fwd: Re[2]: Lunch"},
        {"Re: Re: RE : Lunch", "Re: Lunch", "Fwd: Re: Re: RE : Lunch"},
        {"  Fwd: Fw: FW: Report", "Re: Fwd: Fw: FW: Report", "Fwd: Report"},
        {"Regards from Rome", "Re: Regards from Rome", "Fwd: Regards from Rome"},
        {"Re[x]: odd", "Re: Re[x]: odd", "Fwd: Re[x]: odd"},
        {"", "Re: ", "Fwd: "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReplySubject(c.subject), c.reply) << c.subject;
        EXPECT_EQ(ForwardSubject(c.subject), c.forward) << c.subject;
    }
}

TEST(QuoteText, QuotesEveryLineAndLeavesTheSignatureOut) {
    struct {
        std::string text, quoted;
    } cases[] = {
        {"Hello,\r\nsee you.\r\n", "> Hello,\r\n> see you.\r\n"},
        {"Hi\r\n\r\n> earlier\r\n>> older\r\n", "> Hi\r\n>\r\n>> earlier\r\n>>> older\r\n"},
        {"Text\r\n-- \r\nAnn\r\nExample Ltd.\r\n", "> Text\r\n"},
        // Only "-- " is the separator; the last one counts.
        {"a\r\n--\r\nb\r\n-- \r\nquoted sig\r\n-- \r\nreal sig", "> a\r\n> --\r\n> b\r\n> -- \r\n> quoted sig\r\n"},
        {"lone\nline feeds\rand returns", "> lone\r\n> line feeds\r\n> and returns\r\n"},
        {"body\r\n\r\n\r\n  \r\n", "> body\r\n"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(QuoteText(c.text), c.quoted) << c.text;
    EXPECT_EQ(WithoutSignature("keep\r\n-- \r\ngone\r\n"), "keep\r\n");
    EXPECT_EQ(AttributionLine("Tue, 3 Jun 2025 10:00:00 +0200", "Ann Smith"),
              "On Tue, 3 Jun 2025 10:00:00 +0200, Ann Smith wrote:");
    EXPECT_EQ(AttributionLine("", "ann@example.org"), "ann@example.org wrote:");
}

TEST(ReplyReferences, ParentsReferencesThenItsIdTrimmedToTheFirstAndTheLast) {
    struct {
        std::string references, inReplyTo, messageId;
        std::vector<std::string> want;
    } cases[] = {
        {"<a@x> <b@x>", "<b@x>", "<c@x>", {"<a@x>", "<b@x>", "<c@x>"}},
        {"", "<b@x>", "<c@x>", {"<b@x>", "<c@x>"}},
        {"", "<b@x> <y@x>", "<c@x>", {"<c@x>"}},
        {"", "", "<c@x>", {"<c@x>"}},
        {"<a@x>\r\n\t<b@x> (comment) junk", "", "", {"<a@x>", "<b@x>"}},
        {"", "", "", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplyReferences(c.references, c.inReplyTo, c.messageId, 986), c.want) << c.references;

    // A long thread: 60 ids of 40 characters. The first and the newest stay,
    // the field fits a header line, and folded no line passes 78.
    std::string refs;
    std::vector<std::string> ids;
    for (int i = 0; i < 60; ++i) {
        char sz[64];
        std::snprintf(sz, sizeof sz, "<%02d.0123456789012345678901234@example.org>", i);
        ids.push_back(sz);
        refs += (refs.empty() ? "" : " ") + ids.back();
    }
    std::vector<std::string> kept = ReplyReferences(refs, "", "<self@example.org>", 998 - 12);
    ASSERT_GE(kept.size(), 3u);
    EXPECT_EQ(kept.front(), ids.front());
    EXPECT_EQ(kept.back(), "<self@example.org>");
    EXPECT_EQ(kept[kept.size() - 2], ids.back());
    std::string header = FoldedIdHeader("References", kept);
    std::string unfolded;
    size_t lineStart = 0;
    for (size_t i = 0; i <= header.size(); ++i) {
        if (i < header.size() && header[i] != '\n') continue;
        EXPECT_LE(i - lineStart, 78u) << header.substr(lineStart, i - lineStart);
        if (lineStart > 0) {
            EXPECT_EQ(header[lineStart], ' ');
        }
        unfolded += header.substr(lineStart, i - lineStart);
        lineStart = i + 1;
    }
    EXPECT_LE(unfolded.size(), 998u);
    EXPECT_GT(unfolded.size(), 900u);  // as many as fit, not a few
    for (size_t i = 1; i + 1 < kept.size(); ++i) EXPECT_NE(kept[i], kept[i + 1]);
    EXPECT_EQ(FoldedIdHeader("References", {}), "");
}

// The 32-bit build's code page is UTF-8 (with the manifest that the mail
// program has), the 16-bit build's ISO-8859-1.
TEST(CodePageText, MessageTextReachesTheCodePageOfTheBuild) {
    const bool bUTF8 = GetACP() == CP_UTF8;
    const std::string eAcute = bUTF8 ? "\xc3\xa9" : "\xe9";
    EXPECT_EQ(BodyTextToCodePage("iso-8859-1", "caf\xe9"), "caf" + eAcute);
    EXPECT_EQ(BodyTextToCodePage("utf-8", "caf\xc3\xa9"), "caf" + eAcute);
    EXPECT_EQ(BodyTextToCodePage(nullptr, "plain"), "plain");
    EXPECT_EQ(BodyTextToCodePage("x-unknown", "as \xff is"), "as \xff is");
    EXPECT_EQ(BodyTextToCodePage("utf-8", "\xe6\xbc\xa2"), bUTF8 ? "\xe6\xbc\xa2" : "?");
    EXPECT_EQ(HeaderTextToCodePage("=?iso-8859-1?Q?J=F6rg?="), bUTF8 ? "J\xc3\xb6rg" : "J\xf6rg");
    // What the 8-bit set cannot show stays as written.
    EXPECT_EQ(HeaderTextToCodePage("=?utf-8?B?5ryi?="), bUTF8 ? "\xe6\xbc\xa2" : "=?utf-8?B?5ryi?=");
    EXPECT_EQ(UTF8ToCodePage(CodePageToUTF8("caf" + eAcute)), "caf" + eAcute);
    EXPECT_EQ(CodePageToUTF8("caf" + eAcute), "caf\xc3\xa9");
}

}  // namespace
