// Message summaries, the mailbox list file and the summary line.
#include "mailsumm.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "hdrscan.h"
#include "mailattach.h"
#include "mailbox.h"
#include "parsdate.h"
#include "penwickg.h"
#include "utility.h"
#include "wscassert.h"

// ---- SUMMARYINFO and CSummaryList ----

SUMMARYINFO::SUMMARYINFO() : pszFileName(nullptr), pszFrom(nullptr), pszSubject(nullptr), time(0) {}

SUMMARYINFO::~SUMMARYINFO() {
    delete[] pszFileName;
    delete[] pszFrom;
    delete[] pszSubject;
}

int CSummaryList::Compare(void* pvThing1, void* pvThing2) {
    return Order(Record(pvThing1)->time, Record(pvThing2)->time);
}


namespace {

MAILBOXDATA* MailboxData(HWND hwndMailbox) {
    return reinterpret_cast<MAILBOXDATA*>(GetWindowLongPtr(hwndMailbox, 0));
}

// The decimal value as atol reads it (leading blanks, a sign, digits).
LONG TimeFromText(const std::string& s) { return ClampSummaryTime(std::strtoll(s.c_str(), nullptr, 10)); }

// One record line: a line end inside a value would shift every record after
// it, so it is written as a space.
void WriteLine(TextOFStream& out, const char* psz) {
    const char* p = psz ? psz : "";
    for (const char* q; (q = std::strchr(p, '\n')) != nullptr; p = q + 1) {
        out.write(p, q - p);
        out.put(' ');
    }
    out << p << '\n';
}

}  // namespace

// ---- the list file ----

void ReadMailboxFile(LPCSTR pszPath, CSummaryList* psl) {
    TextIFStream in(pszPath);
    if (!in.is_open()) return;
    // Whole lines, however long, so that every record stays four lines.
    std::vector<SUMMARYINFO*> records;
    std::string line[4];
    while (in.peek() != std::char_traits<char>::eof()) {
        for (std::string& l : line)
            if (!std::getline(in, l)) l.clear();
        SUMMARYINFO* psi = new SUMMARYINFO;
        psi->pszFileName = DuplicateString(line[0].c_str());
        psi->pszFrom = DuplicateString(line[1].c_str());
        psi->pszSubject = DuplicateString(line[2].c_str());
        psi->time = TimeFromText(line[3]);
        records.push_back(psi);
    }
    in.close();
    // Inserting one by one gives ascending times with the later record first
    // among equal ones. Inserting in exactly the reverse of that order puts
    // each record at the head of the list, so the same order costs no walk.
    std::stable_sort(records.begin(), records.end(),
                     [](const SUMMARYINFO* a, const SUMMARYINFO* b) { return a->time > b->time; });
    for (SUMMARYINFO* psi : records) psl->Insert(psi);
}

BOOL WriteMailboxFile(LPCSTR pszPath, CSummaryList* psl) {
    // The list file is the mailbox: the new list is written beside it, made
    // durable, and only then renamed over it, so a failure or a crash at any
    // moment leaves either the old list or the new one.
    std::string temp = std::string(pszPath) + ".new";
    bool ok;
    {
        TextOFStream out(temp.c_str());
        if (!out.is_open()) return FALSE;
        for (SUMMARYINFO* psi = psl->First(); psi; psi = psl->Next()) {
            WriteLine(out, psi->pszFileName);
            WriteLine(out, psi->pszFrom);
            WriteLine(out, psi->pszSubject);
            out << static_cast<long>(psi->time) << '\n';
        }
        ok = out.sync_to_disk();
        out.close();
        ok = ok && !out.fail();
    }
    // The rename lives in the directory: until the directory is on disk, a
    // power loss can bring the old list back after the server has deleted
    // the messages the new one names, so the rename is written through.
    if (!ok || !MoveFileEx(temp.c_str(), pszPath, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        std::remove(temp.c_str());
        return FALSE;
    }
    return TRUE;
}

void ReadMailbox(HWND hwndMailbox) {
    MAILBOXDATA* pmd = MailboxData(hwndMailbox);
    ASSERT(pmd != NULL);
    ReadMailboxFile(g_szMailboxFile, pmd->pslSummaryList);
}

void WriteMailbox(HWND hwndMailbox) {
    MAILBOXDATA* pmd = MailboxData(hwndMailbox);
    ASSERT(pmd != NULL);
    if (!WriteMailboxFile(g_szMailboxFile, pmd->pslSummaryList))
        MessageBox(hwndMailbox,
                   "Error: Could not save the mailbox list.  The list saved before this change was kept.",
                   "Error", MB_OK | MB_ICONEXCLAMATION);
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
    SUMMARYINFO* psi = new SUMMARYINFO;
    psi->pszFileName = DuplicateString(pszFileName);
    psi->pszFrom = GetHeaderData("From:", pszFileName);
    if (!psi->pszFrom) psi->pszFrom = DuplicateString("");
    psi->pszSubject = GetHeaderData("Subject:", pszFileName);
    if (!psi->pszSubject) psi->pszSubject = DuplicateString("");
    char* pszDate = GetHeaderData("Date:", pszFileName);
    if (pszDate) {
        psi->time = ClampSummaryTime(ParseDateString(pszDate));
        delete[] pszDate;
    }
    return psi;
}
