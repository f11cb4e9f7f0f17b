// The group window's list: lines, read marks and the way through them.
#include "newsglst.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "newsanswer.h"
#include "readmark.h"
#include "replytext.h"
#include "talebing.h"

namespace {

// Turns the fetched summaries into list box rows and keeps those rows in step with the read marks.
// ListArticles rebuilds everything, while ShowMarks redraws just the rows whose state moved. The
// vectors lines, ownMarks and shownRead run parallel, and their index is also the list box index,
// so they must be sized together before SetLine touches a row.
const int kMaxIndent = 10;

BOOL IsReadLine(const GROUPDATA* pgd, size_t i) {
    return Newsrc()->IsRead(pgd->pszGroupName, pgd->lines[i].psi->lArticleNum);
}

// Appends row i, or with bInsert replaces the one already at that position. Appending relies on
// the caller going through the lines in order from an emptied list box.
void SetLine(GROUPDATA* pgd, size_t i, BOOL bInsert) {
    char szLine[GROUPLINESIZE];
    BOOL bRead = IsReadLine(pgd, i);
    FormatGroupLine(pgd->lines[i], bRead, pgd->ownMarks[i], szLine);
    // Remembers the state as drawn, which ShowMarks later compares with the current one.
    pgd->shownRead[i] = static_cast<char>(bRead);
    if (!bInsert) {
        SendMessage(pgd->hwndLB, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(szLine));
        return;
    }
    WPARAM wIndex = static_cast<WPARAM>(i);
    SendMessage(pgd->hwndLB, LB_DELETESTRING, wIndex, 0);
    SendMessage(pgd->hwndLB, LB_INSERTSTRING, wIndex, reinterpret_cast<LPARAM>(szLine));
}

// Returns 0 when nothing is selected, which ListArticles takes as no article to return to.
long SelectedArticle(const GROUPDATA* pgd) {
    LRESULT i = SendMessage(pgd->hwndLB, LB_GETCURSEL, 0, 0);
    if (i == LB_ERR || static_cast<size_t>(i) >= pgd->lines.size()) return 0;
    return pgd->lines[static_cast<size_t>(i)].psi->lArticleNum;
}

// The user's own articles by their From, and the answers to them by the
// last identifier of their References.
void MarkOwnArticles(GROUPDATA* pgd) {
    pgd->ownMarks.assign(pgd->lines.size(), ' ');
    if (!g_pszPostAddress || !*g_pszPostAddress) return;
    std::set<std::string> own;
    // The first pass must finish before answers are looked for, since an answer may be listed
    // above the article it answers.
    for (size_t i = 0; i < pgd->lines.size(); ++i) {
        const SUMMARYINFO* psi = pgd->lines[i].psi;
        if (!psi->pszFrom || !IsOwnAddress(psi->pszFrom)) continue;
        pgd->ownMarks[i] = '+';
        if (psi->pszMessageID)
            for (const std::string& id : MessageIds(psi->pszMessageID)) own.insert(id);
    }
    if (own.empty()) return;
    for (size_t i = 0; i < pgd->lines.size(); ++i) {
        const SUMMARYINFO* psi = pgd->lines[i].psi;
        // An own article keeps its '+' even when it answers another own one.
        if (pgd->ownMarks[i] != ' ' || !psi->pszReferences) continue;
        std::vector<std::string> ids = MessageIds(psi->pszReferences);
        if (!ids.empty() && own.count(ids.back())) pgd->ownMarks[i] = '>';
    }
}

}  // namespace

void FormatGroupLine(const THREADLINE& line, BOOL bRead, char cOwn, char* szLine) {
    // Depth 3 gives 6 blanks; depth 12 is cut to 10 and gives 20.
    std::string subject(2 * static_cast<size_t>(std::min(line.iDepth, kMaxIndent)), ' ');
    subject += line.psi->pszSubject ? line.psi->pszSubject : "";
    szLine[0] = bRead ? ' ' : '*';
    szLine[1] = cOwn;
    FormatSummaryColumns(line.psi->time, line.psi->pszFrom, subject.c_str(), szLine + 2);
}

void ListArticles(GROUPDATA* pgd) {
    // Both values are read from the old lines, so this must come before they are replaced.
    long lSelected = SelectedArticle(pgd);
    BOOL bFirstTime = pgd->lines.empty();
    std::vector<SUMMARYINFO*> articles;
    for (SUMMARYINFO* psi = pgd->pslSummaryList->First(); psi; psi = pgd->pslSummaryList->Next())
        articles.push_back(psi);
    // Summaries of older articles may be added after newer ones, so the list's own order can't be
    // relied on.
    std::stable_sort(articles.begin(), articles.end(),
                     [](const SUMMARYINFO* a, const SUMMARYINFO* b) { return a->lArticleNum < b->lArticleNum; });
    pgd->lines = BuildThreads(articles);
    if (!pgd->bThreads) pgd->lines = ServerOrder(pgd->lines);
    pgd->shownRead.assign(pgd->lines.size(), 0);
    MarkOwnArticles(pgd);

    SendMessage(pgd->hwndLB, WM_SETREDRAW, FALSE, 0);
    SendMessage(pgd->hwndLB, LB_RESETCONTENT, 0, 0);
    for (size_t i = 0; i < pgd->lines.size(); ++i) SetLine(pgd, i, FALSE);
    // The keyboard (Down, Enter) and View Article work on the list at once.
    int iSelect = lSelected ? LineOfArticle(pgd, lSelected) : -1;
    if (iSelect < 0 && bFirstTime) iSelect = NextUnreadLine(pgd, -1);
    if (iSelect < 0 && !pgd->lines.empty()) iSelect = 0;
    if (iSelect >= 0) SendMessage(pgd->hwndLB, LB_SETCURSEL, static_cast<WPARAM>(iSelect), 0);
    SendMessage(pgd->hwndLB, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(pgd->hwndLB, nullptr, TRUE);
}

void ShowMarks(GROUPDATA* pgd) {
    LRESULT iSelected = SendMessage(pgd->hwndLB, LB_GETCURSEL, 0, 0);
    BOOL bChanged = FALSE;
    for (size_t i = 0; i < pgd->lines.size(); ++i) {
        if (static_cast<BOOL>(pgd->shownRead[i]) == IsReadLine(pgd, i)) continue;
        // Redrawing stops at the first difference, so a call that changes nothing causes no
        // repaint.
        if (!bChanged) SendMessage(pgd->hwndLB, WM_SETREDRAW, FALSE, 0);
        bChanged = TRUE;
        SetLine(pgd, i, TRUE);
    }
    if (!bChanged) return;
    // Deleting the selected row drops the selection, so it is set again by index; replacing rows
    // shifts none of them.
    if (iSelected != LB_ERR) SendMessage(pgd->hwndLB, LB_SETCURSEL, static_cast<WPARAM>(iSelected), 0);
    SendMessage(pgd->hwndLB, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(pgd->hwndLB, nullptr, TRUE);
}

int LineOfArticle(const GROUPDATA* pgd, long lArticle) {
    for (size_t i = 0; i < pgd->lines.size(); ++i)
        if (pgd->lines[i].psi->lArticleNum == lArticle) return static_cast<int>(i);
    return -1;
}

int NextUnreadLine(const GROUPDATA* pgd, int iAfter) {
    size_t n = pgd->lines.size();
    // With 5 lines and iAfter 3 the order is 4, 0, 1, 2, 3: the starting line is tried last. A
    // negative iAfter goes from 0 to n - 1, and an empty list never reaches the modulo.
    for (size_t k = 1; k <= n; ++k) {
        size_t i = iAfter < 0 ? k - 1 : (static_cast<size_t>(iAfter) + k) % n;
        if (!IsReadLine(pgd, i)) return static_cast<int>(i);
    }
    return -1;
}

// A nonnegative i must be a valid line index, as it is not checked here. Threads are matched by
// iThread rather than by position, so the lines need not be adjacent.
CArticleSet ArticlesOfThread(const GROUPDATA* pgd, int i) {
    CArticleSet set;
    for (const THREADLINE& line : pgd->lines)
        if (i < 0 || line.iThread == pgd->lines[static_cast<size_t>(i)].iThread) set.Add(line.psi->lArticleNum);
    return set;
}
