// The group window: its window procedure, the instance record kept in the
// window's first extra word, the creation data it hands an article window,
// and the messages an article window sends it.
#pragma once
#include <windows.h>

#include <vector>

#include "newssumm.h"
#include "newsthrd.h"
#include "records.h"

class CNNTP;

// The child identifier of the list box that fills the window.
#define LBCTLID 1

// What the fetch under way is for.
enum GROUPFETCH {
    GF_OPEN,   // the group's newest articles, as it opens
    GF_OLDER,  // News > Fetch Older Headers
};

struct GROUPDATA : CRecord {
    HWND hwndLB;
    BOOL bRetrieving;
    CSummaryList* pslSummaryList;  // owned
    char* pszGroupName;            // owned
    CNNTP* nntpobj;                // owned; null when there is none
    long lTotal;                   // the headers expected in this fetch
    long lCurrent;                 // headers received so far
    long long llNextArticle;       // the next overview range starts here
    long lRangeSize;               // and holds this many numbers
    int iRangesAsked;              // ranges asked for and not yet answered
    // The group as the server's GROUP reply gave it.
    long lGroupFirst, lGroupLast, lGroupCount;
    GROUPFETCH fetch;
    long lFetchFirst;  // the fetch runs from here to lFetchLast
    long lFetchLast;
    long lListedFirst;  // the lowest number fetched so far (0: none)
    long lWalkFrom;     // the walk's first header is asked for by this number (0: none)
    BOOL bThreads;      // View > Threads: thread order, else the server's
    // The list box's lines: the summaries in the order shown, and whether
    // each was shown as read.
    std::vector<THREADLINE> lines;
    std::vector<char> shownRead;
    // And what each line's second column marks: the user's own article
    // ('+'), an answer to one (the article it follows up is the user's:
    // '>'), or neither (a blank).
    std::vector<char> ownMarks;
    // The article window that Next Unread from this window reuses.
    HWND hwndArticle;
    // No articles were wanted as the group opened: the window closes once
    // the connection has.
    BOOL bCloseWhenQuit;

    GROUPDATA();
    ~GROUPDATA();
};

// Handed to a new article window, which takes the strings and frees all.
// hwndGroup: the group window it reads from (null for none). An article
// asked for by its message id (a news: link) has no group and number.
struct GROUPANDARTICLE {
    char* pszGroupName;
    long lArticleNum;
    HWND hwndGroup;
    char* pszMessageID;
    // A command to carry out on the article once it is shown (an answer
    // chosen on the group window's line), or 0.
    UINT uThenCommand = 0;
};

// An article window asks its group window for the article to show next:
// wParam is the command (IDM_NEWS_NEXTARTICLE, IDM_NEWS_PREVARTICLE or
// IDM_NEWS_NEXTUNREAD), lParam the article shown now. The answer is the
// article's number, selected in the list, or 0 when there is none.
#define WM_NEXTARTICLE (WM_USER + 51)

LRESULT CALLBACK GROUPWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The title's status while the headers arrive: the percentage of the
// server's count, or the number received when the count is no number to
// divide by. Into szStatus (cbStatus bytes).
void FormatRetrievalStatus(long lCurrent, long lTotal, char* szStatus, size_t cbStatus);
