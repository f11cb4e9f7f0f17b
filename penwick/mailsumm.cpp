// Message summaries, the mailbox list file and the summary line.
#include "mailsumm.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>
#include <win/textfile.h>

#include "failreason.h"
#include "hdrscan.h"
#include "mailattach.h"
#include "mailbox.h"
#include "parsdate.h"
#include "penwickg.h"
#include "utility.h"
#include "wscassert.h"

// ---- SUMMARYINFO and CSummaryList ----

SUMMARYINFO::SUMMARYINFO() : pszFileName(nullptr), pszFrom(nullptr), pszSubject(nullptr), time(0), pszId(nullptr) {}

SUMMARYINFO::~SUMMARYINFO() {
    delete[] pszFileName;
    delete[] pszFrom;
    delete[] pszSubject;
    delete[] pszId;
}

int CSummaryList::Compare(void* pvThing1, void* pvThing2) {
    return Order(Record(pvThing1)->time, Record(pvThing2)->time);
}


namespace {

MAILBOXDATA* MailboxData(HWND hwndMailbox) {
    return reinterpret_cast<MAILBOXDATA*>(GetWindowLongPtr(hwndMailbox, 0));
}

// The fourth line of a record: the time in decimal, as atol reads it
// (leading blanks, a sign, digits), then, for a message whose server gave
// it one, a blank and its unique id. A reader that knows only the time
// stops at the blank, so a list with ids still reads as before, and one
// without reads as a list whose messages have none.
LONG TimeFromText(const std::string& s, char** ppszId) {
    char* pEnd = nullptr;
    LONG t = ClampSummaryTime(std::strtoll(s.c_str(), &pEnd, 10));
    *ppszId = nullptr;
    if (pEnd && *pEnd == ' ' && pEnd[1] > ' ') *ppszId = DuplicateString(pEnd + 1);
    return t;
}

}  // namespace

// ---- the list file ----

BOOL ReadMailboxFile(LPCSTR pszPath, CSummaryList* psl) {
    TextIFStream in(pszPath);
    if (!in.is_open()) return TRUE;
    // Whole lines, however long, so that every record stays four lines. A
    // record whose last line has no line end was cut short by a crash while
    // it was appended: it is not read.
    std::vector<SUMMARYINFO*> records;
    std::string line[4];
    BOOL bWhole = TRUE;
    while (bWhole && in.peek() != std::char_traits<char>::eof()) {
        for (std::string& l : line)
            if (!std::getline(in, l) || in.eof()) bWhole = FALSE;
        if (!bWhole) break;
        SUMMARYINFO* psi = new SUMMARYINFO;
        psi->pszFileName = DuplicateString(line[0].c_str());
        psi->pszFrom = DuplicateString(line[1].c_str());
        psi->pszSubject = DuplicateString(line[2].c_str());
        psi->time = TimeFromText(line[3], &psi->pszId);
        records.push_back(psi);
    }
    in.close();
    // Inserting one by one gives ascending times with the later record first
    // among equal ones. Inserting in exactly the reverse of that order puts
    // each record at the head of the list, so the same order costs no walk.
    std::stable_sort(records.begin(), records.end(),
                     [](const SUMMARYINFO* a, const SUMMARYINFO* b) { return a->time > b->time; });
    for (SUMMARYINFO* psi : records) psl->Insert(psi);
    return bWhole;
}

std::string MailboxRecord(const SUMMARYINFO* psi) {
    std::string record;
    for (const char* psz : {psi->pszFileName, psi->pszFrom, psi->pszSubject}) {
        for (const char* p = psz ? psz : ""; *p; ++p) record += *p == '\n' ? ' ' : *p;
        record += '\n';
    }
    record += std::to_string(static_cast<long>(psi->time));
    if (psi->pszId && *psi->pszId) record += std::string(" ") + psi->pszId;
    return record + '\n';
}

BOOL WriteMailboxFile(LPCSTR pszPath, CSummaryList* psl, const SUMMARYINFO* psiLeftOut) {
    // The list file is the mailbox: the new list is written beside it, made
    // durable, and only then renamed over it, so a failure or a crash at any
    // moment leaves either the old list or the new one.
    std::string temp = std::string(pszPath) + ".new";
    bool ok;
    {
        TextOFStream out(temp.c_str());
        if (!out.is_open()) return FALSE;
        for (SUMMARYINFO* psi = psl->First(); psi; psi = psl->Next())
            if (psi != psiLeftOut) out << MailboxRecord(psi);
        ok = out.sync_to_disk();
        out.close();
        ok = ok && !out.fail();
    }
    // The rename lives in the directory: until the directory is on disk, a
    // power loss can bring the old list back after the server has deleted
    // the messages the new one names, so the rename is written through.
    if (!ok || !MoveFileEx(temp.c_str(), pszPath, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DWORD dwError = GetLastError();
        DeleteFile(temp.c_str());
        SetLastError(dwError);
        return FALSE;
    }
    return TRUE;
}

BOOL ReadMailbox(HWND hwndMailbox) {
    MAILBOXDATA* pmd = MailboxData(hwndMailbox);
    ASSERT(pmd != NULL);
    return ReadMailboxFile(g_szMailboxFile, pmd->pslSummaryList);
}

BOOL WriteMailbox(HWND hwndMailbox, const SUMMARYINFO* psiLeftOut) {
    MAILBOXDATA* pmd = MailboxData(hwndMailbox);
    ASSERT(pmd != NULL);
    if (WriteMailboxFile(g_szMailboxFile, pmd->pslSummaryList, psiLeftOut)) return TRUE;
    // The second line says why: a full disk is the user's to mend.
    DWORD dwError = GetLastError();
    char szText[256];
    int n = std::snprintf(szText, sizeof szText,
                          "Error: Could not save the mailbox list.  The list saved before this change was kept.\r\n");
    if (!DiskFailureReason(dwError, szText + n, static_cast<int>(sizeof szText) - n)) szText[n - 2] = '\0';
    MessageBox(hwndMailbox, szText, "Error", MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
}

// ---- the list box ----

void FormatSummaryLine(const SUMMARYINFO* psi, char* szSummaryLine) {
    char chMark = HasAttachments(psi->pszFileName) ? '+' : ' ';
    FormatSummaryColumns(psi->time, psi->pszFrom, psi->pszSubject, szSummaryLine, chMark);
}

void FillSummaryListBox(HWND hwndLB, CSummaryList* psl) {
    char szSummaryLine[SUMMARYLINESIZE];
    SendMessage(hwndLB, WM_SETREDRAW, FALSE, 0);
    SendMessage(hwndLB, LB_RESETCONTENT, 0, 0);
    for (SUMMARYINFO* psi = psl->First(); psi; psi = psl->Next()) {
        FormatSummaryLine(psi, szSummaryLine);
        SendMessage(hwndLB, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(szSummaryLine));
    }
    SendMessage(hwndLB, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(hwndLB, nullptr, TRUE);
    SaveAttachmentMarks();
}

void CreateMailboxItems(HWND hwndMailbox) {
    MAILBOXDATA* pmd = MailboxData(hwndMailbox);
    ASSERT(pmd != NULL);
    FillSummaryListBox(pmd->hwndLB, pmd->pslSummaryList);
}

// ---- message files ----

char* GetHeaderData(LPCSTR pszHeader, LPCSTR pszFileName) {
    return HeaderValue((std::string(g_szMessageDir) + "/" + pszFileName).c_str(), pszHeader);
}

SUMMARYINFO* GetSummaryInfo(LPCSTR pszFileName) {
    return GetSummaryInfoAt((std::string(g_szMessageDir) + "/" + pszFileName).c_str(), pszFileName);
}

SUMMARYINFO* GetSummaryInfoAt(LPCSTR pszPath, LPCSTR pszFileName) {
    SUMMARYINFO* psi = new SUMMARYINFO;
    psi->pszFileName = DuplicateString(pszFileName);
    psi->pszFrom = HeaderValue(pszPath, "From:");
    if (!psi->pszFrom) psi->pszFrom = DuplicateString("");
    psi->pszSubject = HeaderValue(pszPath, "Subject:");
    if (!psi->pszSubject) psi->pszSubject = DuplicateString("");
    char* pszDate = HeaderValue(pszPath, "Date:");
    if (pszDate) {
        psi->time = ClampSummaryTime(ParseDateString(pszDate));
        delete[] pszDate;
    }
    return psi;
}
