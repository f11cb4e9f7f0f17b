// The news windows' shared handling of their connection.
#include "newsconn.h"

#include "secreason.h"
#include "talebin.h"
#include "talebing.h"
#include "talebinset.h"

void ConnectNewsClient(HWND hwnd, UINT msgDone, CNNTP** ppnntp) {
    CNNTP* pnntp = *ppnntp = new CNNTP;
    pnntp->SetTimeout(g_ushNNTPTimeout * 1000ul);
    pnntp->SetSizeLimit(g_ushNNTPSizeLimit * 1024ul * 1024ul);
    ApplyNewsSettings(pnntp);
    // The result may already be posted when this returns.
    pnntp->Connect(hwnd, msgDone, g_pszNNTPServer ? g_pszNNTPServer : const_cast<char*>(""), g_ushNNTPPort);
}

// Below the text, why: the server's name not found, the connection
// refused, the server's own refusal, as the mail program says it. With no
// server set at all, where to set one.
void WarnNoConnection(HWND hwnd, const CNNTP* pnntp) {
    if (g_pszNNTPServer == nullptr || g_pszNNTPServer[0] == '\0') {
        MessageBox(hwnd, "Could not connect to server!\r\nNo news server is set: choose News, Configure to enter one.",
                   "Error", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    WarnWithReason(hwnd, "Could not connect to server!", "Error", pnntp->SecureError(), pnntp->LastError(),
                   pnntp->LastReply(), g_pszNNTPServer, g_hInstance);
}

void WarnGroupRefused(HWND hwnd, const CNNTP* pnntp) {
    if (int iSecureError = pnntp->SecureError())
        WarnWithSecureReason(hwnd, "Could not open the group.", "Error", iSecureError, g_pszNNTPServer, g_hInstance);
    else
        WarnWithReason(hwnd, "Invalid group name!", "Error", 0, pnntp->LastError(), pnntp->LastReply(),
                       g_pszNNTPServer, g_hInstance);
}

void WarnNews(HWND hwnd, const char* pszText, const char* pszCaption, const CNNTP* pnntp) {
    if (pnntp)
        WarnWithReason(hwnd, pszText, pszCaption, 0, pnntp->LastError(), pnntp->LastReply(), g_pszNNTPServer,
                       g_hInstance);
    else
        MessageBox(hwnd, pszText, pszCaption, MB_OK | MB_ICONEXCLAMATION);
}

// Any answer to QUIT, or none, ends the connection as asked: only a QUIT
// that could not be sent fails, and then the network error is why. A reply
// kept from an earlier refusal (the walk's "no next article") is not.
void WarnQuitFailed(HWND hwnd, int iError) {
    WarnWithReason(hwnd, "An error occurred while closing the connection.", "Error!", 0, iError, nullptr,
                   g_pszNNTPServer, g_hInstance);
}

void DestroyNewsClient(CNNTP** ppnntp) {
    delete *ppnntp;
    *ppnntp = nullptr;
}

void GiveUpNews(HWND hwnd, CNNTP** ppnntp, BOOL* pbRetrieving) {
    *pbRetrieving = FALSE;
    DestroyNewsClient(ppnntp);
    PostMessage(hwnd, WM_CLOSE, 0, 0);
}

void FreeNewsFile(CNNTP::ARTICLEANDFILENAME* paf) {
    DeleteFile(paf->pszFilename);
    delete[] paf->pszFilename;
    delete paf;
}
