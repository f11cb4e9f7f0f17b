// The checks of a Configure dialog's fields: a field that fails is focused,
// its text selected and the error beep sounded.
#pragma once
#include <windows.h>

BOOL VerifyDlgText(HWND hDlg, int iDlgItem);
// A number, unsigned unless bSigned, that fits in 16 bits.
BOOL VerifyDlgInt(HWND hDlg, int iDlgItem, BOOL bSigned);
// A number that VerifyDlgInt takes and that is not 0: port 0 reaches no
// server, and the profile reads it back as a missing setting.
BOOL VerifyDlgPort(HWND hDlg, int iDlgItem);
void SetEditErrorFocus(HWND hDlg, int iDlgItem);

// The control's whole text, however long, as a new array.
char* DuplicateDlgText(HWND hDlg, int iDlgItem);
