// Dates of message headers: the Date: text to a UT instant. Two orders are
// read: day first (RFC 822) and month first (the C library's asctime text).
#include "parsdate.h"

#include <cstring>

#include "wscassert.h"

const char* const szDayName[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const szLongDayName[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const szMonthName[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const szLongMonthName[12] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
// February allows 29 days in every year; the calendar arithmetic below
// carries a 29 February of a common year over into March.
const int iDaysPerMonth[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

const TZ_INFO tzInfo[29] = {
    {"UT", 0},      {"UCT", 0},     {"GMT", 0},     {"EST", -500},   {"EDT", -400},  {"CST", -600},
    {"CDT", -500},  {"MST", -700},  {"MDT", -600},  {"PST", -800},   {"PDT", -700},  {"HST", -1000},
    {"Z", 0},       {"WET", 0},     {"MET", 100},   {"EET", 200},    {"BST", 100},   {"AST", -400},
    {"ADT", -300},  {"NST", -330},  {"NDT", -230},  {"YST", -900},   {"YDT", -800},  {"JST", 900},
    {"SST", 800},   {"NZST", 1200}, {"NZDT", 1300}, {"WST", 800},    {"WDT", 900},
};

namespace {

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }
bool IsLetter(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }

bool EqualNoCase(const char* psz1, const char* psz2) {
    for (;; ++psz1, ++psz2) {
        char ch1 = *psz1, ch2 = *psz2;
        if (ch1 >= 'a' && ch1 <= 'z') ch1 = static_cast<char>(ch1 - 'a' + 'A');
        if (ch2 >= 'a' && ch2 <= 'z') ch2 = static_cast<char>(ch2 - 'a' + 'A');
        if (ch1 != ch2) return false;
        if (!ch1) return true;
    }
}

int FindName(const char* pszWord, const char* const* pszShort, const char* const* pszLong, int nNames) {
    for (int i = 0; i < nNames; ++i)
        if (EqualNoCase(pszWord, pszShort[i])) return i;
    for (int i = 0; i < nNames; ++i)
        if (EqualNoCase(pszWord, pszLong[i])) return i;
    return -1;
}

// Decimal value of the leading digits; a token holds up to 20 of them, so
// the value is capped well inside int instead of overflowing.
long DigitValue(const char* psz) {
    const long lCap = 1000000000L;
    long lValue = 0;
    for (; IsDigit(*psz); ++psz) {
        lValue = lValue * 10 + (*psz - '0');
        if (lValue > lCap) lValue = lCap;
    }
    return lValue;
}

// Days from 1970-01-01 to the first of the month (iMonth 0-11) of a full
// year, in the proleptic Gregorian calendar.
long long DaysToMonth(long long llYear, int iMonth) {
    int m = iMonth + 1;
    llYear -= m <= 2;
    long long llEra = (llYear >= 0 ? llYear : llYear - 399) / 400;
    long long llYoe = llYear - llEra * 400;
    long long llDoy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5;
    long long llDoe = llYoe * 365 + llYoe / 4 - llYoe / 100 + llDoy;
    return llEra * 146097 + llDoe - 719468;
}

// The state machine of ParseDateString: one step per state, each reading
// the current token and naming the next state.
class CDateParser {
public:
    explicit CDateParser(LPCSTR lpszDate) : m_pszNext(lpszDate) {}
    time_t Run();

private:
    void Step();
    void State0();
    void State1();
    void State2();
    void State3();
    void State4();
    void State5();
    void State6();
    void State7();
    void State8();
    void State9();
    void State10();
    void State11();
    void State12();
    void State13();

    void GoTo(int n) { iState = n; bAdvance = true; }
    void ReUse(int n) { iState = n; bAdvance = false; }
    void Fail() { bFailed = true; }
    void Done() { bDone = true; }
    bool Empty() const { return szToken[0] == '\0'; }
    bool Is(const char* psz) const { return std::strcmp(szToken, psz) == 0; }
    bool StartsWithDigit() const { return IsDigit(szToken[0]); }
    int Value() const { return static_cast<int>(DigitValue(szToken)); }

    LPCSTR m_pszNext;
    int iState = 0;
    bool bAdvance = true;
    bool bDone = false;
    bool bFailed = false;
    int iFormat = 0;
    char szToken[21] = {};
    int iDOW = -1, iDay = 0, iMonth = 0, iHour = 0, iMin = 0, iSec = 0, iZoneOffset = 0;
    long long llYear = 0;  // the full year, e.g. 1997
};

// Day name, day or month.
void CDateParser::State0() {
    if (Empty()) return Fail();
    if (StartsWithDigit()) {
        iFormat = 1;
        return ReUse(2);
    }
    iDOW = ConvertDay(szToken);
    if (iDOW >= 0) return GoTo(1);
    iFormat = 2;
    ReUse(4);
}

// The comma after a day name.
void CDateParser::State1() {
    if (Empty()) return Fail();
    if (Is(",")) {
        iFormat = 1;
        return GoTo(2);
    }
    iFormat = 2;
    ReUse(4);
}

// Day of month.
void CDateParser::State2() {
    if (Empty()) return Fail();
    iDay = Value();
    if (iDay < 1 || iDay > 31) return Fail();
    if (iFormat == 1) return GoTo(3);
    if (iDay > iDaysPerMonth[iMonth]) return Fail();
    GoTo(7);
}

// Optional "-" between day and month.
void CDateParser::State3() {
    if (Empty()) return Fail();
    if (Is("-")) return GoTo(4);
    ReUse(4);
}

// Month name.
void CDateParser::State4() {
    if (Empty()) return Fail();
    iMonth = ConvertMonth(szToken);
    if (iMonth < 0) return Fail();
    if (iFormat == 2) return GoTo(2);
    if (iDay > iDaysPerMonth[iMonth]) return Fail();
    GoTo(5);
}

// Optional "-" between month and year.
void CDateParser::State5() {
    if (Empty()) return Fail();
    if (Is("-")) return GoTo(6);
    ReUse(6);
}

// Year: four digits are that year, three are counted from 1900, and one or
// two are 1970-2069.
void CDateParser::State6() {
    if (Empty() || !StartsWithDigit()) return Fail();
    size_t nDigits = std::strlen(szToken);
    if (nDigits > 4) return Fail();
    int iValue = Value();
    if (nDigits == 4)
        llYear = iValue;
    else if (nDigits == 3)
        llYear = 1900 + iValue;
    else
        llYear = iValue < 70 ? 2000 + iValue : 1900 + iValue;
    if (iFormat == 1) return GoTo(7);
    Done();
}

// Hour, or HHMM without a colon.
void CDateParser::State7() {
    if (Empty()) return Fail();
    iHour = Value();
    if (iHour > 23) return GoTo(9);
    GoTo(8);
}

// The colon after the hour.
void CDateParser::State8() {
    if (Empty()) return Fail();
    if (Is(":")) return GoTo(10);
    ReUse(9);
}

// Splits HHMM; looks at no token.
void CDateParser::State9() {
    iMin = iHour % 100;
    iHour = iHour / 100;
    if (iMin > 59 || iHour > 23) return Fail();
    iSec = 0;
    ReUse(13);
}

// Minute.
void CDateParser::State10() {
    if (Empty()) return Fail();
    iMin = Value();
    if (iMin > 59) return Fail();
    GoTo(11);
}

// The colon after the minute.
void CDateParser::State11() {
    if (Empty()) return Fail();
    if (Is(":")) return GoTo(12);
    iSec = 0;
    ReUse(13);
}

// Second.
void CDateParser::State12() {
    if (Empty()) return Fail();
    iSec = Value();
    if (iSec > 59) return Fail();
    GoTo(13);
}

// Zone, or (month first, no zone) the year.
void CDateParser::State13() {
    if (Empty()) return Fail();
    if (StartsWithDigit() && iFormat == 2) {
        iZoneOffset = 0;
        return ReUse(6);
    }
    if (Is("+") || Is("-")) m_pszNext = GetDateToken(m_pszNext, szToken + 1, sizeof szToken - 1);
    iZoneOffset = ConvertTimeZone(szToken);
    if (iFormat == 1) return Done();
    GoTo(6);
}

void CDateParser::Step() {
    switch (iState) {
    case 0: return State0();
    case 1: return State1();
    case 2: return State2();
    case 3: return State3();
    case 4: return State4();
    case 5: return State5();
    case 6: return State6();
    case 7: return State7();
    case 8: return State8();
    case 9: return State9();
    case 10: return State10();
    case 11: return State11();
    case 12: return State12();
    default: return State13();
    }
}

time_t CDateParser::Run() {
    // Every state either fails on an empty token or moves on, and no chain
    // of re-using steps loops, so this ends at the end of the text at latest.
    while (!bDone && !bFailed) {
        if (bAdvance) m_pszNext = GetDateToken(m_pszNext, szToken, sizeof szToken);
        Step();
    }
    if (bFailed) return -1;
    long long llDays = DaysToMonth(llYear, iMonth) + (iDay - 1);
    long long llSeconds = llDays * 86400 + iHour * 3600LL + iMin * 60LL + iSec;
    return static_cast<time_t>(llSeconds - iZoneOffset * 60LL);
}

}  // namespace

time_t ParseDateString(LPCSTR lpszDate) {
    if (!lpszDate) return -1;
    return CDateParser(lpszDate).Run();
}

int ConvertTimeZone(LPCSTR szTZ) {
    if (!szTZ || !*szTZ) return 0;
    long v;
    bool bSigned = szTZ[0] == '+' || szTZ[0] == '-';
    if (IsDigit(szTZ[0]) || (bSigned && IsDigit(szTZ[1]))) {
        v = DigitValue(bSigned ? szTZ + 1 : szTZ);
        if (szTZ[0] == '-') v = -v;
        size_t nLen = std::strlen(szTZ);
        if (nLen == 2 || nLen == 3) v *= 100;
    } else {
        const char* pszName = szTZ[0] == '-' ? szTZ + 1 : szTZ;
        int iRow = 0;
        while (iRow < 29 && !EqualNoCase(pszName, tzInfo[iRow].szName)) ++iRow;
        if (iRow == 29) return 0;
        v = tzInfo[iRow].iOffset;
    }
    return static_cast<int>((v / 100) * 60 + v % 100);
}

int ConvertDay(LPCSTR szDay) { return FindName(szDay, szDayName, szLongDayName, 7); }

int ConvertMonth(LPCSTR szMonth) { return FindName(szMonth, szMonthName, szLongMonthName, 12); }

LPCSTR GetDateToken(LPCSTR lpszDate, char* szBuffer, UINT uMaxLen) {
    ASSERT(szBuffer != NULL);
    ASSERT(uMaxLen >= 2);
    while (*lpszDate == ' ' || *lpszDate == '\t') ++lpszDate;
    UINT n = 0;
    if (IsLetter(*lpszDate)) {
        while (n < uMaxLen - 1 && IsLetter(*lpszDate)) szBuffer[n++] = *lpszDate++;
    } else if (IsDigit(*lpszDate)) {
        while (n < uMaxLen - 1 && IsDigit(*lpszDate)) szBuffer[n++] = *lpszDate++;
    } else if (*lpszDate) {
        szBuffer[n++] = *lpszDate++;
    }
    szBuffer[n] = '\0';
    return lpszDate;
}
