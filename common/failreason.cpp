// The failure reasons shown to the user.
#include "failreason.h"

#include <cstdio>
#include <winsock.h>

#include "security.h"

namespace {

struct REASON {
    int iError;
    const char* pszText;
};

const REASON kReasons[] = {
    {WSAHOST_NOT_FOUND, "The server name could not be found."},
    {WSANO_DATA, "The server name could not be found."},
    // No answer from the name server (or a failure of its own), not from
    // the mail or news server.
    {WSATRY_AGAIN, "The server name could not be looked up: the name server did not answer."},
    {WSANO_RECOVERY, "The server name could not be found."},
    {WSAECONNREFUSED, "The connection was refused."},
    {WSAETIMEDOUT, "The server did not answer."},
    {WSAEDISCON, "The connection was closed by the server."},
    {WSAECONNRESET, "The connection was closed by the server."},
    {WSAEMSGSIZE, "The message is larger than the size limit."},
    {ERR_LONGREPLY, "The server sent an over-long reply."},
    // Sending again could deliver the message twice.
    {ERR_UNCONFIRMED, "The server did not confirm the message after receiving all of it, but it may have accepted "
                      "it: check whether it has arrived before you send it again."},
    {ERR_NO8BITMIME,
     "The server does not take 8-bit text (8BITMIME), which the message forwarded whole has as it stands."},
};

}  // namespace

BOOL FailureReason(int iError, const char* pszReply, HINSTANCE hInstance, char* pszBuffer, int cbBuffer) {
    pszBuffer[0] = '\0';
    if (pszReply != NULL && pszReply[0] != '\0') {
        std::snprintf(pszBuffer, static_cast<size_t>(cbBuffer), "%s", pszReply);
        return TRUE;
    }
    if (iError == 0) return FALSE;
    for (const REASON& r : kReasons)
        if (r.iError == iError) {
            std::snprintf(pszBuffer, static_cast<size_t>(cbBuffer), "%s", r.pszText);
            return TRUE;
        }
    char szText[128];
    if (iError > 0 && iError <= 0xffff && LoadString(hInstance, static_cast<UINT>(iError), szText, sizeof szText) > 0)
        std::snprintf(pszBuffer, static_cast<size_t>(cbBuffer), "%s.", szText);
    else
        std::snprintf(pszBuffer, static_cast<size_t>(cbBuffer), "[%d] Unknown Error.", iError);
    return TRUE;
}

BOOL DiskFailureReason(DWORD dwError, char* pszBuffer, int cbBuffer) {
    pszBuffer[0] = '\0';
    if (dwError == 0) return FALSE;
    if (dwError == ERROR_DISK_FULL || dwError == ERROR_HANDLE_DISK_FULL) {
        std::snprintf(pszBuffer, static_cast<size_t>(cbBuffer), "The disk is full.");
        return TRUE;
    }
    DWORD n = FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, dwError, 0, pszBuffer,
                            static_cast<DWORD>(cbBuffer), nullptr);
    while (n > 0 && (pszBuffer[n - 1] == '\r' || pszBuffer[n - 1] == '\n')) pszBuffer[--n] = '\0';
    if (n == 0)
        std::snprintf(pszBuffer, static_cast<size_t>(cbBuffer), "[%lu] The file could not be written.",
                      static_cast<unsigned long>(dwError));
    return TRUE;
}
