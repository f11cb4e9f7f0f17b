// The "POP Password" dialog: the password for the configured mailbox when
// neither the protected store nor this session holds one.
#include "mailpass.h"

#include <windowsx.h>
#include <cstdio>
#include <win/credstore.h>

#include "dlgcheck.h"
#include "penwickg.h"
#include "penwickr.h"
#include "penwickset.h"

namespace {

// Where the dialog leaves its answer: the dialog is modal, so one at most.
char** sg_ppszAnswer = nullptr;

INT_PTR CALLBACK POPPASSWORDDLGPROC(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG: {
        char szPrompt[320];
        std::snprintf(szPrompt, sizeof szPrompt, "Password for the mailbox \"%s\" on %s:", g_pszMailbox,
                      g_pszPOPServer);
        SetDlgItemText(hDlg, IDC_PASSWORDPROMPT, szPrompt);
        SetFocus(GetDlgItem(hDlg, IDC_PASSWORDENTRY));
        return FALSE;
    }
    case WM_COMMAND:
        switch (GET_WM_COMMAND_ID(wParam, lParam)) {
        case IDOK:
            if (!VerifyDlgText(hDlg, IDC_PASSWORDENTRY)) return TRUE;
            *sg_ppszAnswer = DuplicateDlgText(hDlg, IDC_PASSWORDENTRY);
            EndDialog(hDlg, IDOK);
            return TRUE;
        case IDCANCEL: EndDialog(hDlg, IDCANCEL); return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

BOOL IsSet(const char* psz) { return psz && *psz; }

}  // namespace

BOOL POPPasswordNeeded() { return IsSet(g_pszPOPServer) && IsSet(g_pszMailbox) && !IsSet(g_pszPassword); }

BOOL AskPOPPassword(HWND hwndOwner) {
    char* pszPassword = nullptr;
    sg_ppszAnswer = &pszPassword;
    INT_PTR iResult = DialogBox(g_hInstance, "POPPASSWORD", hwndOwner, POPPASSWORDDLGPROC);
    sg_ppszAnswer = nullptr;
    if (iResult != IDOK || !pszPassword) {
        delete[] pszPassword;
        return FALSE;
    }
    delete[] g_pszPassword;
    g_pszPassword = pszPassword;
    // A store that answers now keeps it for the next session; otherwise the
    // layer keeps it for this one.
    CredStoreWrite(g_szPasswordService, g_szPasswordAccount, g_pszPassword);
    return TRUE;
}
