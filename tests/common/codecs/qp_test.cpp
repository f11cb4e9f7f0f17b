// Quoted-printable decoding and encoding, and multipart boundaries.
#include <cstdlib>
#include <cstring>

#include "codectest.h"
#include "qpdecode.h"
#include "qpencode.h"

using namespace codectest;

namespace {

TEST(QuotedPrintable, HexDigits) {
    const char* digits = "0123456789ABCDEFabcdef";
    const int values[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 10, 11, 12, 13, 14, 15};
    for (int i = 0; digits[i]; ++i) EXPECT_EQ(ConvertHexDigit(digits[i]), values[i]) << digits[i];
    for (char c : {'G', 'g', '/', ':', '@', '`', ' ', '\0', '\xe9'}) EXPECT_EQ(ConvertHexDigit(c), -1) << int(c);
}

TEST(QuotedPrintable, DecodeLines) {
    struct Case {
        const char* input;
        int nLen;
        std::string output;
    } cases[] = {
        {"plain text\r\n", 1000, "plain text\r\n"},
        {"=3D\r\n", 1000, "=\r\n"},
        {"caf=e9 caf=E9\r\n", 1000, "caf\xe9 caf\xe9\r\n"},
        {"=41=42C=0D=0A", 1000, "ABC\r\n"},
        {"abc=\r\n", 1000, "abc"},  // soft line break
        {"abc=", 1000, "abc"},
        {"=\r\n", 1000, ""},
        {"trailing  \t\r\n", 1000, "trailing  \t\r\n"},
        {"=00x", 1000, std::string("\0x", 2)},
        // not escapes: the "=" stays, nothing is swallowed or read past the end
        {"a = b\r\n", 1000, "a = b\r\n"},
        {"=G1=1G\r\n", 1000, "=G1=1G\r\n"},
        {"end=4", 1000, "end=4"},
        {"end=", 1000, "end"},
        {"=\n", 1000, "=\n"},
        // the output size bounds what is written
        {"abcdef\r\n", 4, "abc"},
        {"=41=42=43=44", 3, "AB"},
        {"abc", 1, ""},
    };
    for (const Case& c : cases) {
        std::string in(c.input);
        std::vector<char> input(in.begin(), in.end());
        input.push_back('\0');  // exactly as long as the text, for the sanitizer
        std::vector<char> out(static_cast<size_t>(c.nLen) + 1, '#');
        int n = ConvertQPToText(input.data(), out.data(), c.nLen);
        EXPECT_EQ(n, static_cast<int>(c.output.size())) << c.input;
        EXPECT_EQ(std::string(out.data(), static_cast<size_t>(n)), c.output) << c.input;
        EXPECT_EQ(out[static_cast<size_t>(n)], '\0') << c.input;
        EXPECT_EQ(out[static_cast<size_t>(c.nLen)], '#') << c.input;
    }
}

TEST(QuotedPrintable, QuoteCharacterWritesThreeCharacters) {
    struct Case {
        unsigned char c;
        const char* text;
    } cases[] = {{0, "=00"}, {'=', "=3D"}, {0x0a, "=0A"}, {0xe9, "=E9"}, {0xff, "=FF"}};
    for (const Case& c : cases) {
        char buf[5] = "####";
        QuoteCharacter(c.c, buf);
        EXPECT_EQ(std::string(buf, 3), c.text);
        EXPECT_EQ(buf[3], '#');
    }
}

TEST(QuotedPrintable, EncodeLines) {
    std::string letters100;
    for (int i = 0; i < 100; ++i) letters100 += static_cast<char>('a' + i % 26);
    struct Case {
        std::string input;
        std::string output;
    } cases[] = {
        {"", ""},
        {"caf\xe9", "caf=E9"},
        {"a = b", "a =3D b"},
        {"two  ", "two=20=20"},
        {"tab\t", "tab=09"},
        {" \t x", " \t x"},
        {"  ", "=20=20"},
        {"~!<>\"", "~!<>\""},
        {std::string("\x01\x7f\x80\r", 4), "=01=7F=80=0D"},
        {letters100, letters100.substr(0, 75) + "=\n" + letters100.substr(75)},
        {std::string(75, 'x'), std::string(75, 'x')},  // no break without a next character
        {std::string(74, 'x') + "\xe9" + "y", std::string(74, 'x') + "=E9=\ny"},
    };
    for (const Case& c : cases) {
        char out[500];
        EXPECT_EQ(ConvertToQP(out, sizeof out, c.input.c_str()), static_cast<int>(c.input.size())) << c.input;
        EXPECT_EQ(std::string(out), c.output) << c.input;
    }
}

// What the composer writes for a line: each piece followed by a newline.
std::string EncodeLine(const std::string& line, int nAfterLen) {
    std::string text;
    std::vector<char> out(static_cast<size_t>(nAfterLen));
    for (size_t at = 0;;) {
        int n = ConvertToQP(out.data(), nAfterLen, line.c_str() + at);
        text += out.data();
        text += '\n';
        at += static_cast<size_t>(n);
        if (at >= line.size()) break;
        EXPECT_GT(n, 0);
        if (n <= 0) break;
    }
    return text;
}

// What the viewer shows: each stored line (with CR LF) decoded, soft breaks
// joining lines.
std::string DecodeText(const std::string& text) {
    std::string shown;
    for (const std::string& line : SplitLines(text)) {
        std::string stored = line + "\r\n";
        char out[1000];
        int n = ConvertQPToText(stored.c_str(), out, sizeof out);
        shown.append(out, static_cast<size_t>(n));
    }
    return shown;
}

// A line the buffer cannot hold is carried on, never cut: 499 bytes of 8-bit
// text need three times the composer's 500 bytes.
TEST(QuotedPrintable, LongLinesAreCarriedNotCut) {
    std::string line(499, '\xe9');
    std::string text = EncodeLine(line, 500);
    EXPECT_EQ(DecodeText(text), line + "\r\n");
    std::vector<std::string> lines = SplitLines(text);
    ASSERT_GT(lines.size(), 1u);
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), 78u) << lines[i];
        if (i + 1 < lines.size()) {
            EXPECT_EQ(lines[i].back(), '=');
        }
    }
    // Trailing white space at the end of a carried line is still quoted.
    std::string spaces = std::string(200, '\xe9') + "   ";
    std::string tail = SplitLines(EncodeLine(spaces, 100)).back();
    EXPECT_EQ(tail.substr(tail.size() - 9), "=20=20=20");
}

TEST(QuotedPrintable, RoundTripOfMixedLines) {
    const std::string alphabet = std::string("ab =\t~\x7f\xe9\xff.\x01", 11);
    unsigned x = 99;
    for (int k = 0; k < 200; ++k) {
        std::string line;
        size_t len = static_cast<size_t>(k * 7 % 499);
        for (size_t i = 0; i < len; ++i) {
            x = x * 1103515245u + 12345u;
            line += alphabet[(x >> 16) % alphabet.size()];
        }
        for (int nAfterLen : {7, 40, 500}) {
            std::string text = EncodeLine(line, nAfterLen);
            EXPECT_EQ(DecodeText(text), line + "\r\n") << "line " << k << ", buffer " << nAfterLen;
            for (const std::string& l : SplitLines(text)) {
                ASSERT_LE(l.size(), 78u);
                for (char c : l) ASSERT_TRUE((c >= 33 && c <= 126) || c == ' ' || c == '\t') << int(c);
                if (!l.empty() && l.back() != '=') {
                    ASSERT_TRUE(l.back() != ' ' && l.back() != '\t') << l;
                }
            }
        }
    }
}

TEST(QuotedPrintable, Boundary) {
    const std::string allowed = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ'()+_,-./:=?";
    std::srand(7);
    for (int run = 0; run < 50; ++run) {
        char buf[31];
        std::memset(buf, '#', sizeof buf);
        CreateBoundary(buf, 30);
        EXPECT_EQ(std::strlen(buf), 29u);
        EXPECT_EQ(std::string(buf, 12), "=_ Boundary ");
        for (int i = 12; i < 29; ++i) EXPECT_NE(allowed.find(buf[i]), std::string::npos) << buf;
        EXPECT_EQ(buf[30], '#');
    }
    char a[30], b[30];
    CreateBoundary(a, sizeof a);
    CreateBoundary(b, sizeof b);
    EXPECT_STRNE(a, b);
    char shortBuf[6];
    CreateBoundary(shortBuf, sizeof shortBuf);
    EXPECT_STREQ(shortBuf, "=_ Bo");
    char one[1] = {'#'};
    CreateBoundary(one, 1);
    EXPECT_EQ(one[0], '\0');
}

}  // namespace
