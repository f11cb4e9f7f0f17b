// The question of a big group.
#include "newsbig.h"

#include <windowsx.h>

#include <cstdlib>
#include <string>

#include "dlgcheck.h"
#include "talebing.h"

namespace {

// Asks in a modal dialog how many of a group's unread articles to fetch, and writes counts with
// commas. AskHowManyNewest keeps both numbers in a record on its own stack and passes the record's
// address to the dialog. The dialog procedure reaches the record through sg_pQuestion, set at
// WM_INITDIALOG, and OK or All writes the choice there before ending with 1.
struct BIGGROUPQUESTION {
    long lUnread;
    long lChosen;
};

// The field holds a count from 1 on; one beyond the unread articles is
// all of them. The 16-bit dialog calls read only 16 bits: the text is
// read here.
BOOL TakeCount(HWND hDlg, BIGGROUPQUESTION* pq) {
    char szCount[16] = "";
    GetDlgItemText(hDlg, IDC_BIGCOUNT, szCount, sizeof szCount);
    char* pEnd = nullptr;
    long l = std::strtol(szCount, &pEnd, 10);
    while (pEnd && (*pEnd == ' ' || *pEnd == '\t')) ++pEnd;
    // "500 " passes, since trailing blanks were skipped; "12x", an empty field and "0" do not, and
    // the dialog stays open.
    if (pEnd == szCount || !pEnd || *pEnd != '\0' || l < 1) {
        SetEditErrorFocus(hDlg, IDC_BIGCOUNT);
        return FALSE;
    }
    // With 300 unread, 500 becomes 300. A number too big for a long comes from strtol as the
    // largest long and is cut the same way.
    pq->lChosen = l < pq->lUnread ? l : pq->lUnread;
    return TRUE;
}

// The question being asked (the dialog is modal: one at a time).
BIGGROUPQUESTION* sg_pQuestion = nullptr;

INT_PTR CALLBACK BIGGROUPDLGPROC(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) sg_pQuestion = reinterpret_cast<BIGGROUPQUESTION*>(lParam);
    BIGGROUPQUESTION* pq = sg_pQuestion;
    // Windows sends some messages, such as WM_SETFONT, before WM_INITDIALOG, while the pointer is
    // still null.
    if (!pq) return FALSE;
    switch (msg) {
    case WM_INITDIALOG: {
        std::string text = "This group has " + CountText(pq->lUnread) + " unread articles.";
        SetDlgItemText(hDlg, IDC_BIGTEXT, text.c_str());
        SetDlgItemText(hDlg, IDC_BIGCOUNT, std::to_string(pq->lChosen).c_str());
        SetFocus(GetDlgItem(hDlg, IDC_BIGCOUNT));
        SendDlgItemMessage(hDlg, IDC_BIGCOUNT, EM_SETSEL, GET_EM_SETSEL_MPS(0, -1));
        // FALSE keeps the focus just set; TRUE would let Windows move it to the default control.
        return FALSE;
    }
    case WM_COMMAND:
        switch (GET_WM_COMMAND_ID(wParam, lParam)) {
        case IDOK:
            if (TakeCount(hDlg, pq)) EndDialog(hDlg, 1);
            return TRUE;
        case IDC_BIGALL:
            pq->lChosen = pq->lUnread;
            EndDialog(hDlg, 1);
            return TRUE;
        case IDCANCEL: EndDialog(hDlg, 0); return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

}  // namespace

std::string CountText(long lCount) {
    std::string digits = std::to_string(lCount);
    std::string s;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: in 183204, at i = 3,
        // three are left. The test for '-' keeps -183 from becoming "-,183".
        if (i > 0 && (digits.size() - i) % 3 == 0 && digits[i - 1] != '-') s += ',';
        s += digits[i];
    }
    return s;
}

long AskHowManyNewest(HWND hwnd, long lUnread, long lDefault) {
    BIGGROUPQUESTION q = {lUnread, lDefault};
    INT_PTR iResult = DialogBoxParam(g_hInstance, "BIGGROUP", hwnd, BIGGROUPDLGPROC, reinterpret_cast<LPARAM>(&q));
    sg_pQuestion = nullptr;
    // A dialog that could not be shown returns something other than 1, so it counts as Cancel.
    return iResult == 1 ? q.lChosen : 0;
}
