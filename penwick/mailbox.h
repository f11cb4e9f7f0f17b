// The mailbox window: its window procedure and the instance record kept in
// the window's first extra word.
#pragma once
#include <windows.h>

#include "mailsumm.h"
#include "records.h"

class CMailboxStore;
class CPOP3WithWinMsg;
class CStringList;

// The child identifier of the list box that fills the window.
#define LBCTLID 1

struct MAILBOXDATA : CRecord {
    HWND hwndLB;
    int bRetrieving;
    CSummaryList* pslSummaryList;  // owned
    CPOP3WithWinMsg* pcpop3;       // owned, while a retrieval runs
    CStringList* pslFileList;      // owned, while a retrieval runs
    CMailboxStore* pStore;         // owned: the mailbox as the client fills it
    // The retrieval running was started by the check for new mail: it
    // asks nothing and shows no box (mailcheck.h).
    BOOL bQuiet;

    MAILBOXDATA();
    ~MAILBOXDATA();
};

LRESULT CALLBACK MAILBOXWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Starts a retrieval as Retrieve does, but one that asks nothing and
// reports what it brought to the check for new mail; FALSE when one is
// running already or the password is not known.
BOOL RetrieveWithoutAsking(HWND hwndMailbox);
