// The fixed-width summary line of both programs' list boxes: date, sender
// and subject in columns.
#pragma once
#include <windows.h>

#define MAXFROM 20      // bytes of the sender column, terminator included
#define MAXSUBJECT 50   // bytes of the subject column, terminator included
#define SUMMARYLINESIZE 100

extern const char* const Months[12];

// time: seconds since 1970 UT, -1 for a date that did not parse. The line
// goes into szSummaryLine (SUMMARYLINESIZE bytes).
void FormatSummaryColumns(LONG time, const char* pszFrom, const char* pszSubject, char* szSummaryLine);
