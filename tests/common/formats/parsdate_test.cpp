// Date texts to UT instants: both orders, zones, the year rules and the
// texts that must be refused.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "parsdate.h"

namespace {

// The UT instant of a calendar date, from the C library as a reference.
time_t UT(int iYear, int iMonth, int iDay, int iHour, int iMin, int iSec) {
    struct tm tmDate = {};
    tmDate.tm_year = iYear - 1900;
    tmDate.tm_mon = iMonth - 1;
    tmDate.tm_mday = iDay;
    tmDate.tm_hour = iHour;
    tmDate.tm_min = iMin;
    tmDate.tm_sec = iSec;
#if defined(_WIN32)
    return _mkgmtime(&tmDate);
#else
    return timegm(&tmDate);
#endif
}

struct DateCase {
    const char* pszText;
    time_t tExpected;
};

TEST(ParseDateString, Formats) {
    const DateCase cases[] = {
        {"Tue, 12 Jan 1997 10:20:30 -0500", UT(1997, 1, 12, 15, 20, 30)},
        {"12 Jan 97 10:20 GMT", UT(1997, 1, 12, 10, 20, 0)},
        {"12-Jan-97 1020 GMT", UT(1997, 1, 12, 10, 20, 0)},
        {"12 Jan 97 0930 GMT", UT(1997, 1, 12, 9, 30, 0)},
        {"Tue Jan 12 10:20:30 1997", UT(1997, 1, 12, 10, 20, 30)},
        {"Tue Jan 12 10:20:30 EST 1997", UT(1997, 1, 12, 15, 20, 30)},
        {"Jan 12 10:20:30 1997", UT(1997, 1, 12, 10, 20, 30)},
        {"Tue Jan 12 10:20:30 +0100 1997", UT(1997, 1, 12, 9, 20, 30)},
        {"Tue, 12 Jan 1997 10:20:30 +0100 (MET)", UT(1997, 1, 12, 9, 20, 30)},
        {"Tuesday, 12 January 1997 10:20:30 gmt", UT(1997, 1, 12, 10, 20, 30)},
        {"tue, 12 JAN 1997 10:20:30 Z", UT(1997, 1, 12, 10, 20, 30)},
        {"29 Feb 97 10:00 GMT", UT(1997, 3, 1, 10, 0, 0)},
        {"12 Jan 97 10 GMT", UT(1997, 1, 12, 0, 10, 0)},
        {"12 Jan 97 24:00 GMT", UT(1997, 1, 12, 0, 24, 0)},
        {"Mon, 3 Feb 2025 08:00:00 +0530", UT(2025, 2, 3, 2, 30, 0)},
        {"Mon, 3 Feb 2025 08:00:00 NST", UT(2025, 2, 3, 11, 30, 0)},
    };
    for (const DateCase& c : cases) EXPECT_EQ(ParseDateString(c.pszText), c.tExpected) << c.pszText;
}

TEST(ParseDateString, Zones) {
    const time_t tUT = UT(1997, 1, 12, 10, 20, 0);
    const DateCase cases[] = {
        {"12 Jan 97 10:20 XYZ", tUT},
        {"12 Jan 97 10:20 - EST", tUT + 5 * 3600},
        {"12 Jan 97 10:20 +EST", tUT},
        {"12 Jan 97 10:20 +05", tUT - 5 * 3600},
        {"12 Jan 97 10:20 +5", tUT - 5 * 3600},
        {"12 Jan 97 10:20 +0500", tUT - 5 * 3600},
        {"12 Jan 97 10:20 NZDT", tUT - 13 * 3600},
        {"12 Jan 97 10:20 -0330", tUT + 3 * 3600 + 30 * 60},
    };
    for (const DateCase& c : cases) EXPECT_EQ(ParseDateString(c.pszText), c.tExpected) << c.pszText;
}

// Four digits are the year itself, three count from 1900, one or two are
// 1970-2069; instants past 2038 need more than 32 bits.
TEST(ParseDateString, Years) {
    const DateCase cases[] = {
        {"1 Jan 1970 00:00:00 GMT", 0},
        {"1 Jan 70 00:00:00 GMT", 0},
        {"31 Dec 99 23:59:59 GMT", UT(1999, 12, 31, 23, 59, 59)},
        {"1 Jan 00 00:00:00 GMT", UT(2000, 1, 1, 0, 0, 0)},
        {"1 Jan 0 00:00:00 GMT", UT(2000, 1, 1, 0, 0, 0)},
        {"1 Jan 2000 00:00:00 GMT", 946684800},
        {"1 Jan 100 00:00:00 GMT", UT(2000, 1, 1, 0, 0, 0)},
        {"1 Jan 125 00:00:00 GMT", UT(2025, 1, 1, 0, 0, 0)},
        {"1 Jan 097 00:00:00 GMT", UT(1997, 1, 1, 0, 0, 0)},
        {"31 Dec 69 12:00:00 GMT", UT(2069, 12, 31, 12, 0, 0)},
        {"19 Jan 2038 03:14:08 GMT", static_cast<time_t>(2147483648LL)},
        {"Sat, 01 Jan 2050 12:00:00 +0000", UT(2050, 1, 1, 12, 0, 0)},
        {"Tue Feb 29 12:00:00 2028", UT(2028, 2, 29, 12, 0, 0)},
        {"1 Jan 12345 00:00:00 GMT", -1},
        {"1 Jan abc 00:00:00 GMT", -1},
    };
    for (const DateCase& c : cases) EXPECT_EQ(ParseDateString(c.pszText), c.tExpected) << c.pszText;
}

TEST(ParseDateString, Mismatches) {
    const char* cases[] = {
        "",
        "   ",
        "12 Jan 97 10:20",
        "12 Jan 97 10:20:30",
        "Tue 12 Jan 1997 10:20:30 GMT",
        "30 Feb 97 10:00 GMT",
        "31 Apr 97 10:00 GMT",
        "Jan 32 10:00:00 1997",
        "0 Jan 97 10:00 GMT",
        "12 Jan 97 10:60 GMT",
        "12 Jan 97 2400 GMT",
        "12 Jan 97 10:20:60 GMT",
        "12 Foo 97 10:20 GMT",
        "Tue Jan 12 10:20:30",
        "99999999999999999999999 Jan 97 10:00 GMT",
        "12 Jan 97 99999999999999999999 GMT",
        "garbage",
    };
    for (const char* pszText : cases) EXPECT_EQ(ParseDateString(pszText), -1) << pszText;
}

TEST(ConvertTimeZone, NumericAndNamed) {
    const struct {
        const char* pszZone;
        int iMinutes;
    } cases[] = {
        {nullptr, 0}, {"", 0},        {"+05", 300},   {"+5", 300},   {"05", 300},   {"+0500", 300},
        {"5", 5},     {"+0530", 330}, {"-0330", -210}, {"NST", -210}, {"NDT", -150}, {"est", -300},
        {"-EST", -300}, {"+EST", 0},  {"XYZ", 0},     {"NZDT", 780}, {"-", 0},      {"HST", -600},
    };
    for (const auto& c : cases) EXPECT_EQ(ConvertTimeZone(c.pszZone), c.iMinutes) << (c.pszZone ? c.pszZone : "null");
}

TEST(ConvertDayAndMonth, ShortAndLongNames) {
    EXPECT_EQ(ConvertDay("sun"), 0);
    EXPECT_EQ(ConvertDay("SATURDAY"), 6);
    EXPECT_EQ(ConvertDay("Sund"), -1);
    EXPECT_EQ(ConvertMonth("jan"), 0);
    EXPECT_EQ(ConvertMonth("September"), 8);
    EXPECT_EQ(ConvertMonth("Sept"), -1);
    EXPECT_EQ(ConvertMonth(""), -1);
}

TEST(GetDateToken, RunsAndSingles) {
    const char* pszText = " 12Jan\t,abcdefghijklmnopqrstuvwxy";
    const char* expected[] = {"12", "Jan", ",", "abcdefghijklmnopqrst", "uvwxy", ""};
    char szToken[21];
    for (const char* pszExpected : expected) {
        pszText = GetDateToken(pszText, szToken, sizeof szToken);
        EXPECT_STREQ(szToken, pszExpected);
    }
    EXPECT_EQ(*pszText, '\0');
    EXPECT_EQ(GetDateToken(pszText, szToken, sizeof szToken), pszText);
}

}  // namespace
