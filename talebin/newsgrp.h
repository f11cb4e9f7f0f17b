// The group window: its window procedure, the instance record kept in the
// window's first extra word, and the creation data it hands an article
// window.
#pragma once
#include <windows.h>

#include "newssumm.h"
#include "records.h"

class CNNTP;

// The child identifier of the list box that fills the window.
#define LBCTLID 1

struct GROUPDATA : CRecord {
    HWND hwndLB;
    BOOL bRetrieving;
    CSummaryList* pslSummaryList;  // owned
    char* pszGroupName;            // owned
    CNNTP* nntpobj;                // owned; null when there is none
    long lTotal;                   // the server's article count
    long lCurrent;                 // headers received so far
    long long llNextArticle;       // the next overview range starts here
    long lRangeSize;               // and holds this many numbers

    GROUPDATA();
    ~GROUPDATA();
};

// Handed to a new article window, which takes the string and frees both.
struct GROUPANDARTICLE {
    char* pszGroupName;
    long lArticleNum;
};

LRESULT CALLBACK GROUPWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The title's status while the headers arrive: the percentage of the
// server's count, or the number received when the count is no number to
// divide by. Into szStatus (cbStatus bytes).
void FormatRetrievalStatus(long lCurrent, long lTotal, char* szStatus, size_t cbStatus);
