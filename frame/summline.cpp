// The fixed-width summary line.
#include "summline.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "charset.h"

const char* const Months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

namespace {

void CopyTruncated(char* szOut, size_t cbOut, const char* psz) {
    size_t n = psz ? std::strlen(psz) : 0;
    if (n > cbOut - 1) n = cbOut - 1;
    if (n) std::memcpy(szOut, psz, n);
    szOut[n] = '\0';
}

// One column of the summary line, cut to at most nMax characters and
// padded to nWidth. With UTF-8 text the value's encoded words are decoded
// first (the stored values keep them as received) and characters count by
// the cells they take, so that none is split and the columns line up; with
// the 8-bit code page a character is a byte.
void CopyColumn(char* szOut, size_t cbOut, LPCSTR psz, int nMax, int nWidth) {
    if (GetACP() == CP_UTF8) {
        // A value without encoded words is not copied: most are plain.
        std::string strDecoded;
        if (psz && std::strstr(psz, "=?")) psz = (strDecoded = DecodeHeaderText(psz)).c_str();
        CopyCells(szOut, cbOut, psz, nMax, nWidth);
        return;
    }
    CopyTruncated(szOut, static_cast<size_t>(nMax) + 1, psz);
    size_t n = std::strlen(szOut);
    while (n < static_cast<size_t>(nWidth) && n + 1 < cbOut) szOut[n++] = ' ';
    szOut[n] = '\0';
}

}  // namespace

void FormatSummaryColumns(LONG time, const char* pszFrom, const char* pszSubject, char* szSummaryLine,
                          char chMark) {
    char szTruncFrom[COLUMNBYTES(MAXFROM)];
    char szTruncSubject[COLUMNBYTES(MAXSUBJECT)];
    CopyColumn(szTruncFrom, sizeof szTruncFrom, pszFrom, MAXFROM - 1, MAXFROM);
    CopyColumn(szTruncSubject, sizeof szTruncSubject, pszSubject, MAXSUBJECT - 1, MAXSUBJECT);
    // A date that did not parse has no day to show; it says so in the
    // width of a date. localtime_r (standard C since C23) does not look the
    // zone up again for every line as localtime does.
    time_t t = time;
    struct tm tmLocal;
    const struct tm* ptm = time == -1 ? nullptr : localtime_r(&t, &tmLocal);
    // The year column holds two digits: 2024 shows as 24, not as the 124
    // years since 1900.
    if (ptm)
        std::snprintf(szSummaryLine, SUMMARYLINESIZE, "%02d-%s-%02d  %s%c %s", ptm->tm_mday, Months[ptm->tm_mon],
                      ptm->tm_year % 100, szTruncFrom, chMark, szTruncSubject);
    else
        std::snprintf(szSummaryLine, SUMMARYLINESIZE, "%-9s  %s%c %s", "(unknown)", szTruncFrom, chMark,
                      szTruncSubject);
}

LONG ClampSummaryTime(long long t) {
    if (t > INT32_MAX) return INT32_MAX;
    if (t < INT32_MIN) return -1;
    return static_cast<LONG>(t);
}

HWND CreateSummaryListBox(HWND hwndParent, HINSTANCE hInstance, int iCtlId) {
    const DWORD dwStyle = WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY | LBS_WANTKEYBOARDINPUT;
    HMENU hmenuId = reinterpret_cast<HMENU>(static_cast<UINT_PTR>(iCtlId));
    HWND hwndLB = CreateWindow("LISTBOX", nullptr, dwStyle, 0, 0, 0, 0, hwndParent, hmenuId, hInstance, nullptr);
    if (!hwndLB) return nullptr;
    HGDIOBJ hFont = GetStockObject(SYSTEM_FIXED_FONT);
    SendMessage(hwndLB, WM_SETFONT, static_cast<WPARAM>(reinterpret_cast<UINT_PTR>(hFont)), FALSE);
    return hwndLB;
}
