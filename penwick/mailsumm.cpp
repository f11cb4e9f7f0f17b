// Message summaries, the mailbox list file and the summary line.
#include "mailsumm.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "charset.h"
#include "mailbox.h"
#include "parsdate.h"
#include "penwickg.h"
#include "utility.h"
#include "wscassert.h"

const char* const Months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// ---- SUMMARYINFO and CSummaryList ----

SUMMARYINFO::SUMMARYINFO() : pszFileName(nullptr), pszFrom(nullptr), pszSubject(nullptr), time(0) {}

SUMMARYINFO::~SUMMARYINFO() {
    delete[] pszFileName;
    delete[] pszFrom;
    delete[] pszSubject;
}

int CSummaryList::Compare(void* pvThing1, void* pvThing2) {
    LONG t1 = static_cast<SUMMARYINFO*>(pvThing1)->time;
    LONG t2 = static_cast<SUMMARYINFO*>(pvThing2)->time;
    if (t1 < t2) return -1;
    return t1 == t2 ? 0 : 1;
}

void CSummaryList::DeleteData(void* pvThing) { delete static_cast<SUMMARYINFO*>(pvThing); }

CSummaryList::~CSummaryList() {
    for (SUMMARYINFO* psi = First(); psi; psi = Next()) delete psi;
}

namespace {

MAILBOXDATA* MailboxData(HWND hwndMailbox) {
    return reinterpret_cast<MAILBOXDATA*>(GetWindowLongPtr(hwndMailbox, 0));
}

// A summary's time is 32 bits wide: a later date keeps its place at the end
// of the list instead of wrapping round to the front.
LONG ClampTime(long long t) {
    if (t > INT32_MAX) return INT32_MAX;
    if (t < INT32_MIN) return -1;
    return static_cast<LONG>(t);
}

// The decimal value as atol reads it (leading blanks, a sign, digits).
LONG TimeFromText(const std::string& s) { return ClampTime(std::strtoll(s.c_str(), nullptr, 10)); }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool HeaderMatches(const std::string& line, LPCSTR pszHeader, size_t cchHeader) {
    if (line.size() < cchHeader) return false;
    for (size_t i = 0; i < cchHeader; i++)
        if (AsciiLower(line[i]) != AsciiLower(pszHeader[i])) return false;
    return true;
}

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

void CopyTruncated(char* szOut, size_t cbOut, const char* psz) {
    size_t n = psz ? std::strlen(psz) : 0;
    if (n > cbOut - 1) n = cbOut - 1;
    if (n) std::memcpy(szOut, psz, n);
    szOut[n] = '\0';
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
    if (ok && std::rename(temp.c_str(), pszPath) == 0) return TRUE;
    std::remove(temp.c_str());
    return FALSE;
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

namespace {

// One column of the summary line, cut to at most nMax characters and
// padded to nWidth. With UTF-8 text the value's encoded words are decoded
// first (the list file keeps them as received) and characters count by
// the cells they take, so that none is split and the columns line up; with
// the 8-bit code page a character is a byte.
void CopyColumn(char* szOut, size_t cbOut, LPCSTR psz, int nMax, int nWidth) {
    if (GetACP() == CP_UTF8) {
        CopyCells(szOut, cbOut, DecodeHeaderText(psz).c_str(), nMax, nWidth);
        return;
    }
    CopyTruncated(szOut, static_cast<size_t>(nMax) + 1, psz);
    size_t n = std::strlen(szOut);
    while (n < static_cast<size_t>(nWidth) && n + 1 < cbOut) szOut[n++] = ' ';
    szOut[n] = '\0';
}

}  // namespace

void FormatSummaryLine(const SUMMARYINFO* psi, char* szSummaryLine) {
    char szTruncFrom[COLUMNBYTES(MAXFROM)];
    char szTruncSubject[COLUMNBYTES(MAXSUBJECT)];
    CopyColumn(szTruncFrom, sizeof szTruncFrom, psi->pszFrom, MAXFROM - 1, MAXFROM);
    CopyColumn(szTruncSubject, sizeof szTruncSubject, psi->pszSubject, MAXSUBJECT - 1, MAXSUBJECT);
    // A date that did not parse has no day to show; it says so in the
    // width of a date of the last century. localtime_r (standard C since
    // C23) does not look the zone up again for every line as localtime does.
    time_t t = psi->time;
    struct tm tmLocal;
    const struct tm* ptm = psi->time == -1 ? nullptr : localtime_r(&t, &tmLocal);
    if (ptm)
        std::snprintf(szSummaryLine, SUMMARYLINESIZE, "%02d-%s-%02d  %s  %s", ptm->tm_mday, Months[ptm->tm_mon],
                      ptm->tm_year, szTruncFrom, szTruncSubject);
    else
        std::snprintf(szSummaryLine, SUMMARYLINESIZE, "%-9s  %s  %s", "(unknown)", szTruncFrom, szTruncSubject);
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
}

void CreateMailboxItems(HWND hwndMailbox) {
    MAILBOXDATA* pmd = MailboxData(hwndMailbox);
    ASSERT(pmd != NULL);
    FillSummaryListBox(pmd->hwndLB, pmd->pslSummaryList);
}

// ---- message files ----

char* GetHeaderData(LPCSTR pszHeader, LPCSTR pszFileName) {
    std::string path = std::string(g_szMessageDir) + "/" + pszFileName;
    TextIFStream in(path.c_str());
    if (!in.is_open()) return nullptr;
    size_t cchHeader = std::strlen(pszHeader);
    // Whole lines: a long header line must not fall apart into pieces that
    // look like header lines of their own.
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) break;
        if (!HeaderMatches(line, pszHeader, cchHeader)) continue;
        size_t p = cchHeader;
        while (p < line.size() && IsBlank(line[p])) p++;
        std::string value = line.substr(p);
        while (std::getline(in, line) && !line.empty() && IsBlank(line[0])) value += line;
        return DuplicateString(value.c_str());
    }
    return nullptr;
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
        psi->time = ClampTime(ParseDateString(pszDate));
        delete[] pszDate;
    }
    return psi;
}
