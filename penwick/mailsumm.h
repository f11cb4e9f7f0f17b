// Message summaries: the summary record and its date-ordered list, the
// mailbox list file, header lookup in a message file and the fixed-width
// summary line of the mailbox window's list box.
#pragma once
#include <windows.h>

#include "records.h"
#include "summline.h"

// One message's summary; it owns its three strings.
struct SUMMARYINFO : CRecord {
    char* pszFileName;  // bare name of the message file
    char* pszFrom;
    char* pszSubject;
    LONG time;          // seconds since 1970 UT; 0 without a Date:, -1 unreadable

    SUMMARYINFO();
    ~SUMMARYINFO();
};

// Summaries in ascending order of time; the list owns them.
class CSummaryList : public CRecordList<SUMMARYINFO> {
public:
    int Compare(void* pvThing1, void* pvThing2) override;
};

// The mailbox window's forms: they reach the window's summary list and list
// box through its MAILBOXDATA.
void ReadMailbox(HWND hwndMailbox);
// Replaces the list file atomically; when that fails the user is told and
// the previous file stays as it was.
void WriteMailbox(HWND hwndMailbox);
void CreateMailboxItems(HWND hwndMailbox);

// A new summary of the message file (a bare name in g_szMessageDir).
SUMMARYINFO* GetSummaryInfo(LPCSTR pszFileName);
// The unfolded value of a header ("From:", with its colon), a new array the
// caller frees; null when the header section has no such line.
char* GetHeaderData(LPCSTR pszHeader, LPCSTR pszFileName);

// What the window forms do, on a given file, list and list box.
// ReadMailboxFile inserts every record of the file into the list, in the
// order that inserting them one by one would give.
void ReadMailboxFile(LPCSTR pszPath, CSummaryList* psl);
// FALSE when the new list could not be written whole; the old file stays.
BOOL WriteMailboxFile(LPCSTR pszPath, CSummaryList* psl);
void FillSummaryListBox(HWND hwndLB, CSummaryList* psl);
// The list box line of one summary into szSummaryLine (SUMMARYLINESIZE
// bytes), a message with attachments marked "+" before its subject.
void FormatSummaryLine(const SUMMARYINFO* psi, char* szSummaryLine);
