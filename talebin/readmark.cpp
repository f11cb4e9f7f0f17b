// The read marks and subscriptions every window shares.
#include "readmark.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "failreason.h"
#include "mdiframe.h"
#include "talebing.h"

namespace {

std::unique_ptr<CNewsrc> sg_pNewsrc;
// A failed save is told once, not once a second.
BOOL sg_bToldFailure = FALSE;
// The save is due: marks made meanwhile go with it, so that a reader who
// marks faster than once a second still has them saved each second.
BOOL sg_bSaveDue = FALSE;

// The server's name as a file name.
std::string FileNamePart(const char* psz) {
    std::string s;
    for (; *psz; ++psz) {
        char c = *psz;
        bool bKeep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '_' || (c == '.' && !s.empty());
        s += bKeep ? c : '_';
    }
    return s.empty() ? "_" : s;
}

// Why the file could not be read or written, for the box's second line.
std::string Reason(DWORD dwError) {
    if (dwError == static_cast<DWORD>(ERROR_SHARING_VIOLATION))
        return "Another program is writing the file and has not finished.";
    char szReason[256];
    DiskFailureReason(dwError, szReason, sizeof szReason);
    return szReason;
}

BOOL CALLBACK TellChild(HWND hwnd, LPARAM lParam) {
    if (GetParent(hwnd) == g_hClient) SendMessage(hwnd, WM_NEWSRCCHANGED, 0, lParam);
    return TRUE;
}

}  // namespace

void ServerFilePath(const char* pszPrefix, const char* pszServer, unsigned short ushPort, char* szPath) {
    std::string name = pszPrefix + FileNamePart(pszServer ? pszServer : "");
    if (ushPort != 119 && ushPort != 563) name += "-" + std::to_string(ushPort);
    std::snprintf(szPath, MAX_PATH, "%s", name.c_str());
}

void NewsrcPath(const char* pszServer, unsigned short ushPort, char* szPath) {
    ServerFilePath("newsrc-", pszServer, ushPort, szPath);
}

CNewsrc* Newsrc() {
    if (sg_pNewsrc) return sg_pNewsrc.get();
    char szPath[MAX_PATH];
    if (g_pszNewsrcOption && *g_pszNewsrcOption)
        std::snprintf(szPath, sizeof szPath, "%s", g_pszNewsrcOption);
    else if (g_pszNNTPNewsrc && *g_pszNNTPNewsrc)
        std::snprintf(szPath, sizeof szPath, "%s", g_pszNNTPNewsrc);
    else
        NewsrcPath(g_pszNNTPServer, g_ushNNTPPort, szPath);
    sg_pNewsrc = std::make_unique<CNewsrc>(szPath);
    sg_bToldFailure = FALSE;
    if (!sg_pNewsrc->Load()) {
        std::string text =
            "Could not read the read marks from " + sg_pNewsrc->Path() + ".\r\n" + Reason(sg_pNewsrc->LastError());
        MessageBox(g_hFrame, text.c_str(), "Error", MB_OK | MB_ICONEXCLAMATION);
    }
    return sg_pNewsrc.get();
}

void NewsrcChanged(const char* pszGroup) {
    if (sg_pNewsrc && sg_pNewsrc->Dirty() && g_hFrame && !sg_bSaveDue)
        sg_bSaveDue = SetTimer(g_hFrame, IDT_SAVENEWSRC, 1000, nullptr) != 0;
    if (g_hClient) EnumChildWindows(g_hClient, TellChild, reinterpret_cast<LPARAM>(pszGroup));
}

void SaveNewsrc() {
    if (g_hFrame) KillTimer(g_hFrame, IDT_SAVENEWSRC);
    sg_bSaveDue = FALSE;
    if (!sg_pNewsrc || !sg_pNewsrc->Dirty()) return;
    if (sg_pNewsrc->Save()) {
        sg_bToldFailure = FALSE;
        return;
    }
    if (sg_bToldFailure) return;
    sg_bToldFailure = TRUE;
    std::string text =
        "Could not save the read marks in " + sg_pNewsrc->Path() + ".\r\n" + Reason(sg_pNewsrc->LastError());
    MessageBox(g_hFrame, text.c_str(), "Error", MB_OK | MB_ICONEXCLAMATION);
}

void CloseNewsrc() {
    SaveNewsrc();
    sg_pNewsrc.reset();
}

void OnSaveNewsrcTimer() { SaveNewsrc(); }

long UnreadCount(const char* pszGroup, long lFirst, long lLast, long lCount) {
    if (lLast < lFirst || lCount <= 0) return 0;
    long lUnread = lLast - lFirst + 1 - Newsrc()->Read(pszGroup).CountIn(lFirst, lLast);
    return lUnread < lCount ? lUnread : lCount;
}
