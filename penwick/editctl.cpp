// Reading the edit control's lines whole.
#include "editctl.h"

#include <algorithm>
#include <cstring>

std::string EditGetLine(HWND hwndEdit, int iLine, std::string* pstrWhole) {
    long iStart = static_cast<long>(SendMessage(hwndEdit, EM_LINEINDEX, static_cast<WPARAM>(iLine), 0));
    if (iStart < 0) return std::string();
    long nLen = static_cast<long>(SendMessage(hwndEdit, EM_LINELENGTH, static_cast<WPARAM>(iStart), 0));
    if (nLen <= 0xffff) {
        // The first word of the buffer tells the control how much it may fill.
        std::string strLine(static_cast<size_t>(std::max(nLen, 2L)), '\0');
        WORD wMax = static_cast<WORD>(nLen);
        std::memcpy(strLine.data(), &wMax, sizeof wMax);
        LRESULT n = SendMessage(hwndEdit, EM_GETLINE, static_cast<WPARAM>(iLine), reinterpret_cast<LPARAM>(strLine.data()));
        strLine.resize(n > 0 && n <= nLen ? static_cast<size_t>(n) : 0);
        return strLine;
    }
    if (pstrWhole->empty()) {
        int nText = GetWindowTextLength(hwndEdit);
        pstrWhole->resize(static_cast<size_t>(nText) + 1);
        int nGot = GetWindowText(hwndEdit, pstrWhole->data(), nText + 1);
        pstrWhole->resize(static_cast<size_t>(std::max(nGot, 0)));
    }
    if (static_cast<size_t>(iStart) >= pstrWhole->size()) return std::string();
    return pstrWhole->substr(static_cast<size_t>(iStart), static_cast<size_t>(nLen));
}
