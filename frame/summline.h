// The fixed-width summary line of both programs' list boxes: date, sender
// and subject in columns.
#pragma once
#include <windows.h>

#define MAXFROM 20      // columns of the sender: 19 characters and a blank
#define MAXSUBJECT 50   // columns of the subject: 49 characters and a blank
// A column's buffer and the whole line: a character of the 32-bit build's
// UTF-8 takes up to four bytes.
#if defined(WIN16)
#define COLUMNBYTES(n) ((n) + 1)
#define SUMMARYLINESIZE 100
#else
#define COLUMNBYTES(n) (4 * (n) + 1)
#define SUMMARYLINESIZE 320
#endif

extern const char* const Months[12];

// A date as a summary keeps it, in 32 bits: a later one keeps its place at
// the end of the list instead of wrapping round to the front; an earlier
// one reads as unreadable (-1).
LONG ClampSummaryTime(long long t);

// time: seconds since 1970 UT, -1 for a date that did not parse. The line
// goes into szSummaryLine (SUMMARYLINESIZE bytes); chMark stands in the
// blank before the subject (a message with attachments, in the mail
// program), so that a line without one reads as ever.
void FormatSummaryColumns(LONG time, const char* pszFrom, const char* pszSubject, char* szSummaryLine,
                          char chMark = ' ');

// The list box of summary lines that fills a child window (control id
// iCtlId), in the fixed-pitch font the columns need; null when it cannot
// be made.
HWND CreateSummaryListBox(HWND hwndParent, HINSTANCE hInstance, int iCtlId);
