// The checks of a Configure dialog's fields.
#include "dlgcheck.h"

#include <windowsx.h>
#include <memory>

namespace {

BOOL IsDigitChar(char c) { return c >= '0' && c <= '9'; }
BOOL IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

char* DuplicateDlgText(HWND hDlg, int iDlgItem) {
    int cch = GetWindowTextLength(GetDlgItem(hDlg, iDlgItem));
    char* psz = new char[cch + 1];
    GetDlgItemText(hDlg, iDlgItem, psz, cch + 1);
    return psz;
}

BOOL VerifyDlgText(HWND hDlg, int iDlgItem) {
    if (GetWindowTextLength(GetDlgItem(hDlg, iDlgItem)) > 0) return TRUE;
    SetEditErrorFocus(hDlg, iDlgItem);
    return FALSE;
}

BOOL VerifyDlgInt(HWND hDlg, int iDlgItem, BOOL bSigned) {
    // Digits only (a sign when signed), blanks around them allowed, and a
    // value that fits in 16 bits; whatever GetDlgItemInt would make of the
    // rest is not asked, since its range is the personality's.
    std::unique_ptr<char[]> psz(DuplicateDlgText(hDlg, iDlgItem));
    const char* p = psz.get();
    while (IsBlank(*p)) p++;
    bool bNegative = false;
    if (bSigned && (*p == '-' || *p == '+')) bNegative = *p++ == '-';
    long lValue = 0;
    bool bDigits = false, bFits = true;
    for (; IsDigitChar(*p); p++) {
        bDigits = true;
        lValue = lValue * 10 + (*p - '0');
        if (lValue > 65535) bFits = false, lValue = 65536;
    }
    while (IsBlank(*p)) p++;
    if (bSigned) bFits = bFits && (bNegative ? lValue <= 32768 : lValue <= 32767);
    if (bDigits && bFits && *p == '\0') return TRUE;
    SetEditErrorFocus(hDlg, iDlgItem);
    return FALSE;
}

BOOL VerifyDlgPort(HWND hDlg, int iDlgItem) {
    if (!VerifyDlgInt(hDlg, iDlgItem, FALSE)) return FALSE;
    if (GetDlgItemInt(hDlg, iDlgItem, nullptr, FALSE) != 0) return TRUE;
    SetEditErrorFocus(hDlg, iDlgItem);
    return FALSE;
}

void SetEditErrorFocus(HWND hDlg, int iDlgItem) {
    SetFocus(GetDlgItem(hDlg, iDlgItem));
    SendDlgItemMessage(hDlg, iDlgItem, EM_SETSEL, GET_EM_SETSEL_MPS(0, -1));
    MessageBeep(0);
}
