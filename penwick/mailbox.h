// The mailbox window: its window procedure and the instance record kept in
// the window's first extra word.
#pragma once
#include <windows.h>

#include "mailsumm.h"

class CPOP3WithWinMsg;
class CStringList;

// The child identifier of the list box that fills the window.
#define LBCTLID 1

struct MAILBOXDATA {
    HWND hwndLB;
    int bRetrieving;
    CSummaryList* pslSummaryList;  // owned
    CPOP3WithWinMsg* pcpop3;       // owned, while a retrieval runs
    CStringList* pslFileList;      // owned, while a retrieval runs

    MAILBOXDATA();
    ~MAILBOXDATA();
    MAILBOXDATA(const MAILBOXDATA&) = delete;
    MAILBOXDATA& operator=(const MAILBOXDATA&) = delete;
};

LRESULT CALLBACK MAILBOXWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
