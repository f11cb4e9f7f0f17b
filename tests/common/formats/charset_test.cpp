// Charset conversion for display, encoded header words, RFC 2231
// parameters and the cell width of UTF-8 text.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "charset.h"

namespace {

TEST(Charset, HeaderTextsAreDecodedAndMalformedWordsStayAsWritten) {
    struct Case {
        const char* raw;
        const char* shown;
    } cases[] = {
        {"=?iso-8859-1?q?Gr=FC=DFe?=", "Gr\xc3\xbc\xc3\x9f" "e"},
        {"=?UTF-8?B?Q2Fmw6k=?= au lait", "Caf\xc3\xa9 au lait"},
        {"=?utf-8?b?w6k?=", "\xc3\xa9"},  // padding left out
        // Blanks between adjacent words go, folding included; blanks
        // between a word and text stay.
        {"=?utf-8?q?one?= \t =?utf-8?q?_two?=\r\n =?utf-8?q?_three?= end", "one two three end"},
        {"=?koi8-r?b?8NLJ18XU?= =?utf-8?q?=E2=80=94?= ok", "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\xe2\x80\x94 ok"},
        // A character split between two words of one charset comes out whole.
        {"=?utf-8?q?=E2=82?= =?utf-8?q?=AC?=", "\xe2\x82\xac"},
        {"=?shift_jis?b?k/qWe4zq?=", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"},
        {"=?utf-8*en?q?with_a_language?=", "with a language"},
        {"abc=?utf-8?q?x?=def", "abcxdef"},
        // Malformed, or in a charset nobody knows: as written.
        {"=?utf-8?x?foo?=", "=?utf-8?x?foo?="},
        {"=?utf-8?q?unterminated", "=?utf-8?q?unterminated"},
        {"=?utf-8?b?bad!!?=", "=?utf-8?b?bad!!?="},
        {"=?utf-8?q?bad=G0?=", "=?utf-8?q?bad=G0?="},
        {"=?no-such-charset?q?abc?= =?utf-8?q?d?=", "=?no-such-charset?q?abc?= d"},
        {"=??q?abc?=", "=??q?abc?="},
        {"=?utf-8?q?has space?=", "=?utf-8?q?has space?="},
        // Decoded line ends and NULs would break the line or cut it short.
        {"=?utf-8?q?a=00b=0D=0Ac?=", "a b  c"},
        {"plain \xc3\xa9 text", "plain \xc3\xa9 text"},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeHeaderText(c.raw), c.shown) << c.raw;
}

TEST(Charset, HeaderFieldsWithWordsOrExtendedParametersAreShownDecodedOnOneLine) {
    struct Case {
        const char* field;
        const char* shown;
    } cases[] = {
        {"Subject: =?utf-8?q?caf=C3=A9?=\r\n =?utf-8?q?_cr=C3=A8me?=\r\n", "Subject: caf\xc3\xa9 cr\xc3\xa8me\r\n"},
        {"Subject: plain text\r\n\tfolded\r\n", "Subject: plain text\r\n\tfolded\r\n"},
        {"Content-Disposition: attachment;\r\n filename*=UTF-8''%E2%82%AC%20rates.pdf\r\n",
         "Content-Disposition: attachment; filename=\"\xe2\x82\xac rates.pdf\"\r\n"},
        {"Content-Type: application/pdf; name*0*=iso-8859-1'de'%FC; name*1=ber.pdf\r\n",
         "Content-Type: application/pdf; name=\"\xc3\xbc" "ber.pdf\"\r\n"},
        {"Content-Type: text/plain; charset=\"utf-8\"; name*=us-ascii''a%22b\r\n",
         "Content-Type: text/plain; charset=\"utf-8\"; name=\"a\\\"b\"\r\n"},
        {"Content-Type: text/plain; name=\"=?utf-8?q?r=C3=A9sum=C3=A9.txt?=\"\r\n",
         "Content-Type: text/plain; name=\"r\xc3\xa9sum\xc3\xa9.txt\"\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeHeaderField(c.field), c.shown) << c.field;
}

// A whole message at once, as the news program's article window shows one.
TEST(Charset, MessagesAreShownWithTheirHeaderWordsAndBodyCharset) {
    struct Case {
        const char* message;
        const char* shown;
    } cases[] = {
        {"Subject: =?utf-8?q?a?=\r\n =?utf-8?q?b?=\r\nContent-Type: text/plain;\r\n charset=\"iso-8859-15\"\r\n\r\n\xa4\r\n",
         "Subject: ab\r\nContent-Type: text/plain;\r\n charset=\"iso-8859-15\"\r\n\r\n\xe2\x82\xac\r\n"},
        {"Subject: x\r\n\r\nno charset \xe9\r\n", "Subject: x\r\n\r\nno charset \xe9\r\n"},
        {"Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\xe9\r\n",
         "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\xe9\r\n"},
        {"Content-Type: text/plain; charset=x-unknown\r\n\r\n\xe9", "Content-Type: text/plain; charset=x-unknown\r\n\r\n\xe9"},
        {"Subject: no body =?utf-8?q?=C3=A9?=", "Subject: no body \xc3\xa9"},
    };
    for (const Case& c : cases) EXPECT_EQ(MessageForDisplay(c.message), c.shown) << c.message;
}

// Lines of a part reach the converter one by one: a character may be split
// between two of them, a stateful charset keeps its state, and a byte the
// charset does not allow shows as U+FFFD.
TEST(Charset, PartsAreConvertedLineByLine) {
    struct Case {
        const char* charset;
        std::vector<std::string> pieces;
        CHARSETKIND kind;
        std::string shown;
    } cases[] = {
        {"Shift_JIS", {"\x93\xfa", "\x96", "\x7b\\"}, CS_CONVERT, "\xe6\x97\xa5\xe6\x9c\xac\\"},
        {"GBK", {"\xd6\xd0\xce", "\xc4\r\n"}, CS_CONVERT, "\xe4\xb8\xad\xe6\x96\x87\r\n"},
        {"ISO-2022-JP", {"\x1b$B", "F|K\\\x1b(B!\r\n"}, CS_CONVERT, "\xe6\x97\xa5\xe6\x9c\xac!\r\n"},
        {"iso-8859-1", {"\x93quoted\x94 caf\xe9"}, CS_CONVERT, "\xe2\x80\x9cquoted\xe2\x80\x9d caf\xc3\xa9"},
        {"ISO-8859-15", {"\xa4 5"}, CS_CONVERT, "\xe2\x82\xac 5"},
        {"utf-8", {"as is \xff"}, CS_ASIS, "as is \xff"},
        {"", {"no charset \xe9"}, CS_ASIS, "no charset \xe9"},
        {"x-unknown", {"\xe9"}, CS_UNKNOWN, "\xe9"},
        {"utf-8//IGNORE", {"\xe9"}, CS_UNKNOWN, "\xe9"},
        {"euc-kr", {"\xc7\xd1\xff", "A"}, CS_CONVERT, "\xed\x95\x9c\xef\xbf\xbd" "A"},
        {"Shift_JIS", {"cut \x93"}, CS_CONVERT, "cut \xef\xbf\xbd"},  // ends inside a character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.charset);
        CCharsetConverter conv;
        EXPECT_EQ(conv.Open(c.charset), c.kind);
        EXPECT_EQ(CharsetKind(c.charset), c.kind);
        std::string out;
        for (const std::string& p : c.pieces) conv.Convert(p.data(), p.size(), out);
        conv.Finish(out);
        EXPECT_EQ(out, c.shown);
    }
}

// Each text starts from the charset's initial state: a byte-order mark read
// in one text says nothing of the next, whether the texts are header words
// or parts.
TEST(Charset, EveryTextStartsAfresh) {
    EXPECT_EQ(DecodeHeaderText("=?UTF-16?B?/v8AQw==?="), "C");
    EXPECT_EQ(DecodeHeaderText("=?UTF-16?B?QQBCAA==?="), "AB");
    CCharsetConverter conv;
    std::string out;
    conv.Open("UTF-16");
    conv.Convert("\xfe\xff\x00\x43", 4, out);
    conv.Finish(out);
    conv.Open("UTF-16");
    conv.Convert("\x41\x00\x42\x00", 4, out);
    conv.Finish(out);
    EXPECT_EQ(out, "CAB");
}

// Cut anywhere, a text gives what it gives whole, in every charset: those
// with shift states (UTF-7, ISO-2022), those whose decoder takes bytes in
// before it can tell a character is bad (UTF-7), and those that hold a
// character back until they know whether a mark combines with it (CP1258,
// whose last character must not be lost).
TEST(Charset, PiecesGiveWhatTheWholeTextGives) {
    struct Case {
        const char* charset;
        std::string text;
        std::string shown;  // "" when only the pieces are compared
    } cases[] = {
        {"UTF-7", "+AGEAYfffffffff", ""},
        {"UTF-7", "a+AGEAYQ-b\r\n+2D3eAA-\r\n+ZeVnLIqe-", "aaab\r\n\xf0\x9f\x98\x80\r\n\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"},
        {"ISO-2022-JP", "\x1b$BF|K\\\x1b(B x\r\n\x1b$B\x7f!\x1b(B\r\n", ""},
        {"ISO-2022-KR", "\x1b$)C\x0e\x47\x51\x0f a\r\n", ""},
        {"CP1258", "Vi\xea\xf2t Nam", "Vi\xe1\xbb\x87t Nam"},
        {"CP1258", "a\xd2", "\xe1\xba\xa3"},
        {"UTF-16", std::string("\xff\xfe" "A\0\n\0" "B\0\x0a", 9), ""},
        {"UTF-32", std::string("\0\0\xfe\xff\0\0\0A\0\0\0\n\0\0\0", 15), ""},
        {"Shift_JIS", "\x93\xfa\x96\x7b\x80\xff\x93", ""},
        {"GB18030", "\x81\x30\x81\x30x\x81\r\n", ""},
        {"BIG5-HKSCS", "\x88\x62\x88\x64\x88", ""},
        {"EUC-JISX0213", "\xa4\xab\xa1\xdd\xa4", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.charset);
        std::string whole;
        ASSERT_TRUE(ConvertToUTF8(c.charset, c.text, whole));
        if (!c.shown.empty()) {
            EXPECT_EQ(whole, c.shown);
        }
        for (size_t step = 1; step < c.text.size(); ++step) {
            CCharsetConverter conv;
            conv.Open(c.charset);
            std::string pieces;
            for (size_t at = 0; at < c.text.size(); at += step)
                conv.Convert(c.text.data() + at, std::min(step, c.text.size() - at), pieces);
            conv.Finish(pieces);
            EXPECT_EQ(pieces, whole) << "pieces of " << step;
        }
    }
}

// Columns of the summary line: whole characters, wide ones two cells.
TEST(Charset, TextIsCutAndPaddedByCells) {
    struct Case {
        const char* text;
        int cells;
        const char* out;
    } cases[] = {
        {"abcdef", 4, "abcd"},
        {"J\xc3\xb6rg M\xc3\xbcller", 5, "J\xc3\xb6rg "},
        {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", 5, "\xe6\x97\xa5\xe6\x9c\xac "},  // a third would need six
        {"e\xcc\x81t\xc3\xa9", 2, "e\xcc\x81t"},  // a combining accent takes no cell
        {"\xff\xfe z", 3, "\xff\xfe "},            // an invalid byte shows as one mark
        {"\xe2\x98\x95" "ab", 3, "\xe2\x98\x95" "a"},  // a pictograph takes two, as the list draws it
        {"ab", 4, "ab  "},
    };
    for (const Case& c : cases) {
        char out[64];
        EXPECT_EQ(CopyCells(out, sizeof out, c.text, c.cells, c.cells), c.cells) << c.text;
        EXPECT_STREQ(out, c.out);
    }
    EXPECT_EQ(TextCells("\xe6\x97\xa5" "a\xf0\x9f\x98\x80"), 5);
    // A buffer too small for the next character stops before it.
    char small[4];
    CopyCells(small, sizeof small, "a\xe6\x97\xa5", 10, 0);
    EXPECT_STREQ(small, "a");
}

}  // namespace
