// Failure boxes that say why a secure connection or a sign-in failed.
#include "secreason.h"

#include <cstdio>
#include <cstring>

#include "failreason.h"

namespace {

// The string table's texts begin with their number ("[10151] The ..."):
// the user reads the words, a report to the developers keeps the number.
const char* WithoutNumber(const char* pszText) {
    if (pszText[0] != '[') return pszText;
    const char* p = pszText + 1;
    while (*p >= '0' && *p <= '9') ++p;
    if (p == pszText + 1 || p[0] != ']' || p[1] != ' ') return pszText;
    return p + 2;
}

}  // namespace

BOOL SecureFailureText(int iSecureError, LPCSTR pszHost, HINSTANCE hInstance, char* pszOut, int cchOut) {
    if (cchOut <= 0) return FALSE;
    pszOut[0] = '\0';
    if (iSecureError == 0) return FALSE;
    char szReason[160];
    if (iSecureError < 0 || iSecureError > 0xffff ||
        LoadString(hInstance, static_cast<UINT>(iSecureError), szReason, sizeof szReason) <= 0)
        std::snprintf(szReason, sizeof szReason, "[%d] Unknown Error", iSecureError);
    const char* pszServer = pszHost && *pszHost ? pszHost : "the server";
    char szTrace[256];
    std::snprintf(szTrace, sizeof szTrace, "%s: secure connection failed: %s\n", pszServer, szReason);
    OutputDebugString(szTrace);
    std::snprintf(pszOut, static_cast<size_t>(cchOut), "%s: %s.", pszServer, WithoutNumber(szReason));
    return TRUE;
}

void WarnWithSecureReason(HWND hwnd, LPCSTR pszText, LPCSTR pszCaption, int iSecureError, LPCSTR pszHost,
                          HINSTANCE hInstance) {
    WarnWithReason(hwnd, pszText, pszCaption, iSecureError, 0, nullptr, pszHost, hInstance);
}

void WarnWithReason(HWND hwnd, LPCSTR pszText, LPCSTR pszCaption, int iSecureError, int iError, LPCSTR pszReply,
                    LPCSTR pszHost, HINSTANCE hInstance) {
    char szReason[400];
    char szText[600];
    if (SecureFailureText(iSecureError, pszHost, hInstance, szReason, sizeof szReason) ||
        FailureReason(iError, pszReply, hInstance, szReason, sizeof szReason))
        std::snprintf(szText, sizeof szText, "%s\r\n%s", pszText, szReason);
    else
        std::snprintf(szText, sizeof szText, "%s", pszText);
    MessageBox(hwnd, szText, pszCaption, MB_OK | MB_ICONEXCLAMATION);
}
