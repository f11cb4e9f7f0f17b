// GetToken over both grammars, and the Date: and Message-ID: texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "parsdate.h"
#include "rfc822.h"

namespace {

struct Token {
    int iType;
    std::string text;
    bool operator==(const Token& o) const { return iType == o.iType && text == o.text; }
};

std::ostream& operator<<(std::ostream& os, const Token& t) { return os << "{" << t.iType << ",\"" << t.text << "\"}"; }

// Every token of the text up to and including the end (or a malformed one).
std::vector<Token> Tokens(BOOL bMIME, const char* pszText, int nLen = 64) {
    std::vector<Token> tokens;
    std::vector<char> buffer(static_cast<size_t>(nLen));
    for (int i = 0; i < 50; ++i) {
        int iType = 0;
        pszText = GetToken(bMIME, pszText, buffer.data(), nLen, &iType);
        tokens.push_back({iType, buffer.data()});
        if (iType == TOKEN_END || iType == TOKEN_MALFORMED) break;
    }
    return tokens;
}

struct TokenCase {
    BOOL bMIME;
    const char* pszText;
    int nLen;
    std::vector<Token> expected;
};

const int A = TOKEN_ATOM, T = TOKEN_MIMETOKEN, Q = TOKEN_QUOTEDSTRING, D = TOKEN_DOMAINLITERAL, C = TOKEN_COMMENT,
          S = TOKEN_SPECIAL, TS = TOKEN_TSPECIAL, CTL = TOKEN_CONTROLCHAR, END = TOKEN_END, BAD = TOKEN_MALFORMED;

TEST(GetToken, TableOfTexts) {
    const TokenCase cases[] = {
        {TRUE, "text/plain; charset=us-ascii", 64,
         {{T, "text"}, {TS, "/"}, {T, "plain"}, {TS, ";"}, {T, "charset"}, {TS, "="}, {T, "us-ascii"}, {END, ""}}},
        {FALSE, "text/plain; charset=us-ascii", 64, {{A, "text/plain"}, {S, ";"}, {A, "charset=us-ascii"}, {END, ""}}},
        {FALSE, "1.0", 64, {{A, "1"}, {S, "."}, {A, "0"}, {END, ""}}},
        {TRUE, "1.0", 64, {{T, "1.0"}, {END, ""}}},
        {TRUE, "\"a\\\"b\\\\c\" x", 64, {{Q, "a\"b\\c"}, {T, "x"}, {END, ""}}},
        {FALSE, "(a (b) c) x", 64, {{C, "a (b) c"}, {A, "x"}, {END, ""}}},
        {FALSE, "(a \\) b) x", 64, {{C, "a ) b"}, {A, "x"}, {END, ""}}},
        {FALSE, "[1.2.3.4] <a@b>", 64,
         {{D, "1.2.3.4"}, {S, "<"}, {A, "a"}, {S, "@"}, {A, "b"}, {S, ">"}, {END, ""}}},
        {FALSE, " \t ", 64, {{END, ""}}},
        {FALSE, "", 64, {{END, ""}}},
        {FALSE, "caf\xe9 x", 64, {{A, "caf\xe9"}, {A, "x"}, {END, ""}}},
        {FALSE, "\"a\tb\"", 64, {{Q, "a\tb"}, {END, ""}}},
        {FALSE, "a\x01" "b\x7f", 64, {{A, "a"}, {CTL, "\x01"}, {A, "b"}, {CTL, "\x7f"}, {END, ""}}},
        {FALSE, "abcdef", 4, {{A, "abc"}, {A, "def"}, {END, ""}}},
        {TRUE, "a?b", 64, {{T, "a"}, {TS, "?"}, {T, "b"}, {END, ""}}},
        // Not closed, or closed only after the buffer is full.
        {FALSE, "\"abc", 64, {{BAD, "abc"}}},
        {FALSE, "(abc", 64, {{BAD, "abc"}}},
        {FALSE, "(a (b) c", 64, {{BAD, "a (b) c"}}},
        {FALSE, "[a[b]", 64, {{BAD, "a"}}},
        {FALSE, "\"ab\\", 64, {{BAD, "ab"}}},
        {TRUE, "\"abcdef\"", 4, {{BAD, "abc"}}},
    };
    for (const TokenCase& c : cases) EXPECT_EQ(Tokens(c.bMIME, c.pszText, c.nLen), c.expected) << c.pszText;
}

TEST(GetToken, EndOfTextStaysPut) {
    const char* pszText = "  ";
    char szBuffer[8];
    int iType = 0;
    const char* pszNext = GetToken(FALSE, pszText, szBuffer, sizeof szBuffer, &iType);
    EXPECT_EQ(iType, TOKEN_END);
    EXPECT_EQ(pszNext, pszText + 2);
    EXPECT_EQ(GetToken(FALSE, pszNext, szBuffer, sizeof szBuffer, &iType), pszNext);
    EXPECT_EQ(iType, TOKEN_END);
}

TEST(GetTokenDeathTest, Preconditions) {
    int iType;
    char szBuffer[4];
    EXPECT_DEATH(GetToken(FALSE, "a", nullptr, 4, &iType), "pszBuffer != NULL");
    EXPECT_DEATH(GetToken(FALSE, "a", szBuffer, 1, &iType), "nLen >= 2");
}

// TZ set (or, with null, unset) and read again.
void SetZone(const char* pszTZ) {
#if defined(_WIN32)
    _putenv_s("TZ", pszTZ ? pszTZ : "");
    _tzset();
#else
    if (pszTZ)
        setenv("TZ", pszTZ, 1);
    else
        unsetenv("TZ");
    tzset();
#endif
}

// The date written for the current time reads back as that instant, in
// either build's form: in a zone with daylight saving, in zones with half
// and three-quarter hours west and east, and at UT.
TEST(GetCurrentRFC822Date, ReadsBackAsNow) {
    const char* pszOldTZ = std::getenv("TZ");
    std::string oldTZ = pszOldTZ ? pszOldTZ : "";
    const struct {
        const char* pszTZ;
        const char* pszZone;  // the zone as the 32-bit build writes it; "" when it changes over the year
    } zones[] = {
#if defined(_WIN32)
        // The C library's own rule form: a name, hours west, a summer name.
        {"EST5EDT", ""},
        {"NST3:30", "-0330"},
        {"NPT-5:45", "+0545"},
        {"UTC0", "+0000"},
#else
        {"EST5EDT,M3.2.0,M11.1.0", ""},
        {"<-0330>3:30", "-0330"},
        {"<+0545>-5:45", "+0545"},
        {"UTC0", "+0000"},
#endif
    };
    for (const auto& zone : zones) {
        SCOPED_TRACE(zone.pszTZ);
        SetZone(zone.pszTZ);
        char szDate[40];
        time_t tBefore = time(nullptr);
        GetCurrentRFC822Date(szDate);
        time_t tAfter = time(nullptr);
        const std::string date = szDate;
#if defined(WIN16)
        std::regex form(R"(^(Sun|Mon|Tue|Wed|Thu|Fri|Sat), \d\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{2,3} \d\d:\d\d:\d\d (E[SD]T|[-+]\d{4}|UTC)$)");
#else
        std::regex form(R"(^(Sun|Mon|Tue|Wed|Thu|Fri|Sat), \d\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{4} \d\d:\d\d:\d\d [-+]\d{4}$)");
        if (*zone.pszZone) {
            EXPECT_EQ(date.substr(date.size() - 5), zone.pszZone);
        } else {
            EXPECT_TRUE(date.ends_with("-0500") || date.ends_with("-0400")) << date;
        }
#endif
        EXPECT_TRUE(std::regex_match(szDate, form)) << szDate;
        time_t t = ParseDateString(szDate);
        EXPECT_GE(t, tBefore) << szDate;
        EXPECT_LE(t, tAfter) << szDate;
    }
    SetZone(pszOldTZ ? oldTZ.c_str() : nullptr);
}

TEST(GetMessageID, FormAndCounter) {
    char szFirst[125], szSecond[125];
    GetMessageID(szFirst);
    GetMessageID(szSecond);
    std::regex form(R"(^(\d{12,13})\.(\d+)@(.+)$)");
    std::cmatch m1, m2;
    ASSERT_TRUE(std::regex_match(szFirst, m1, form)) << szFirst;
    ASSERT_TRUE(std::regex_match(szSecond, m2, form)) << szSecond;
    EXPECT_EQ(std::stoul(m2[2].str()), std::stoul(m1[2].str()) + 1);
    EXPECT_NE(std::string(szFirst), std::string(szSecond));
    EXPECT_EQ(m1[3].str(), m2[3].str());
}

}  // namespace
