// Small helpers over the edit control's messages whose parameters the two
// builds pack differently.
#pragma once
#include <windows.h>
#include <windowsx.h>

#include <string>

// Selects iStart to iEnd; -1 as the end means the end of the text.
inline void EditSetSel(HWND hwndEdit, long iStart, long iEnd) {
    SendMessage(hwndEdit, EM_SETSEL, GET_EM_SETSEL_MPS(iStart, iEnd));
}

// The caret: the end of the selection, where typing goes on. (The 32-bit
// message's word-sized result cannot hold an offset from 65536 up.)
inline long EditCaret(HWND hwndEdit) {
#if defined(WIN16)
    return HIWORD(SendMessage(hwndEdit, EM_GETSEL, 0, 0));
#else
    DWORD dwEnd = 0;
    SendMessage(hwndEdit, EM_GETSEL, 0, reinterpret_cast<LPARAM>(&dwEnd));
    return static_cast<long>(dwEnd);
#endif
}

// One hard line of a multi-line edit control, however long. A line of up
// to 21844 characters comes through EM_GETLINE, whose buffer size is one
// word (and may need three bytes a character); a longer one (the 32-bit
// control has no such bound) is cut out of the whole text, fetched once
// into *pstrWhole.
std::string EditGetLine(HWND hwndEdit, int iLine, std::string* pstrWhole);
