// Reading the edit control's lines whole.
#include "editctl.h"

#include <algorithm>
#include <cstring>

std::string EditGetLine(HWND hwndEdit, int iLine, std::string* pstrWhole) {
    long iStart = static_cast<long>(SendMessage(hwndEdit, EM_LINEINDEX, static_cast<WPARAM>(iLine), 0));
    if (iStart < 0) return std::string();
    long nLen = static_cast<long>(SendMessage(hwndEdit, EM_LINELENGTH, static_cast<WPARAM>(iStart), 0));
    // A control may count the line in characters (UTF-16 units) where its
    // text has bytes (up to three of UTF-8 for each), so the buffer has room
    // for that; the count copied is what holds.
    long cbMax = nLen * 3 + 2;
    if (cbMax <= 0xffff) {
        // The first word of the buffer tells the control how much it may fill.
        std::string strLine(static_cast<size_t>(cbMax), '\0');
        WORD wMax = static_cast<WORD>(cbMax);
        std::memcpy(strLine.data(), &wMax, sizeof wMax);
        LRESULT n = SendMessage(hwndEdit, EM_GETLINE, static_cast<WPARAM>(iLine), reinterpret_cast<LPARAM>(strLine.data()));
        strLine.resize(n > 0 && n < cbMax ? static_cast<size_t>(n) : 0);
        return strLine;
    }
    if (pstrWhole->empty()) {
        int nText = GetWindowTextLength(hwndEdit);
        pstrWhole->resize(static_cast<size_t>(nText) + 1);
        int nGot = GetWindowText(hwndEdit, pstrWhole->data(), nText + 1);
        pstrWhole->resize(static_cast<size_t>(std::max(nGot, 0)));
    }
    // Found by its line ends, not by the control's offsets, which may count
    // characters rather than bytes.
    size_t at = 0;
    for (int i = 0; i < iLine && at != std::string::npos; ++i) {
        at = pstrWhole->find("\r\n", at);
        if (at != std::string::npos) at += 2;
    }
    if (at == std::string::npos || at > pstrWhole->size()) return std::string();
    size_t end = pstrWhole->find("\r\n", at);
    return pstrWhole->substr(at, end == std::string::npos ? std::string::npos : end - at);
}
