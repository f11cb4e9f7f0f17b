// Dates of message headers: the Date: text to a UT instant, and the name
// and zone tables it reads.
#pragma once
#include <ctime>

#include "windows.h"

// One row of the zone table; iOffset is written as +-HHMM.
struct TZ_INFO {
    const char* szName;
    int iOffset;
};

extern const char* const szDayName[7];
extern const char* const szLongDayName[7];
extern const char* const szMonthName[12];
extern const char* const szLongMonthName[12];
extern const int iDaysPerMonth[12];
extern const TZ_INFO tzInfo[29];

// Seconds since 1970-01-01 00:00:00 UT of the date text, or -1 when the text
// does not match. time_t is 64 bits wide here, so dates after 2038 work.
time_t ParseDateString(LPCSTR lpszDate);
// Minutes east of UT; 0 for a null, empty or unknown zone.
int ConvertTimeZone(LPCSTR szTZ);
// 0-6 (Sunday 0) or -1.
int ConvertDay(LPCSTR szDay);
// 0-11 (January 0) or -1.
int ConvertMonth(LPCSTR szMonth);
// One token (a run of letters, a run of digits, or one other character)
// into szBuffer of uMaxLen bytes; returns the position after it.
LPCSTR GetDateToken(LPCSTR lpszDate, char* szBuffer, UINT uMaxLen);
