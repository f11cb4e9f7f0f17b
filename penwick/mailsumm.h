// Message summaries: the summary record and its date-ordered list, the
// mailbox list file, header lookup in a message file and the fixed-width
// summary line of the mailbox window's list box.
#pragma once
#include <windows.h>

#include <string>

#include "records.h"
#include "summline.h"

// One message's summary; it owns its three strings.
struct SUMMARYINFO : CRecord {
    char* pszFileName;  // bare name of the message file
    char* pszFrom;
    char* pszSubject;
    LONG time;          // seconds since 1970 UT; 0 without a Date:, -1 unreadable
    char* pszId;        // the server's unique id of the message; null when it gave none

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
// ReadMailbox is FALSE when the list file ends inside a record.
BOOL ReadMailbox(HWND hwndMailbox);
// Replaces the list file atomically, with every summary but psiLeftOut;
// when that fails the user is told, the previous file stays as it was, and
// the result is FALSE.
BOOL WriteMailbox(HWND hwndMailbox, const SUMMARYINFO* psiLeftOut = nullptr);
void CreateMailboxItems(HWND hwndMailbox);

// A new summary of the message file (a bare name in g_szMessageDir).
SUMMARYINFO* GetSummaryInfo(LPCSTR pszFileName);
// The same, of a message still at another path (its partial file).
SUMMARYINFO* GetSummaryInfoAt(LPCSTR pszPath, LPCSTR pszFileName);
// The unfolded value of a header ("From:", with its colon), a new array the
// caller frees; null when the header section has no such line.
char* GetHeaderData(LPCSTR pszHeader, LPCSTR pszFileName);

// What the window forms do, on a given file, list and list box.
// ReadMailboxFile inserts every record of the file into the list, in the
// order that inserting them one by one would give; FALSE when the file
// ends inside a record (an append cut short), which is not read.
BOOL ReadMailboxFile(LPCSTR pszPath, CSummaryList* psl);
// FALSE when the new list could not be written whole; the old file stays.
BOOL WriteMailboxFile(LPCSTR pszPath, CSummaryList* psl, const SUMMARYINFO* psiLeftOut = nullptr);
// One record of the list file, with "\n" line ends.
std::string MailboxRecord(const SUMMARYINFO* psi);
void FillSummaryListBox(HWND hwndLB, CSummaryList* psl);
// The list box line of one summary into szSummaryLine (SUMMARYLINESIZE
// bytes), a message with attachments marked "+" before its subject.
void FormatSummaryLine(const SUMMARYINFO* psi, char* szSummaryLine);
