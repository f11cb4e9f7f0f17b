// Windows Sockets start-up and shutdown, the event window and its
// dispatch through the registry, and the two error reporters.
#include "cwinsock.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "wscassert.h"

namespace {

BOOL sg_bWinsockStarted = FALSE;
HWND sg_hwndWSCEventWindow = NULL;
const char sg_szWSCWindowClass[] = "WSAEventWindow";

// Constructed on first use so that objects in other files may register
// from their own static initialisers.
CwParamList& sg_clWparamList() {
    static CwParamList list;
    return list;
}

const int FINAL_MSG_SIZE = 164;
const int ERROR_MSG_SIZE = 81;
const int SHUTDOWN_MSG_SIZE = 80;

// Version words carry the major number in the low byte, the minor in the high.
BOOL VersionBelow(WORD wVersion, WORD wMinVersion) {
    if (LOBYTE(wVersion) != LOBYTE(wMinVersion)) return LOBYTE(wVersion) < LOBYTE(wMinVersion);
    return HIBYTE(wVersion) < HIBYTE(wMinVersion);
}

}  // namespace

// ---- CWinsock ----

CWinsock::CWinsock(WORD wVersionRequested, WORD wMinVersion) {
    ASSERT(sg_bWinsockStarted == FALSE);
    std::memset(&m_wsaData, 0, sizeof m_wsaData);
    m_iLastError = WSAStartup(wVersionRequested, &m_wsaData);
    if (m_iLastError != 0) {
        m_bNeedCleanup = FALSE;
        return;
    }
    sg_bWinsockStarted = TRUE;
    m_bNeedCleanup = TRUE;
    // Too low a version is reported but Windows Sockets stays started, so
    // the destructor still has to stop it.
    if (VersionBelow(m_wsaData.wVersion, wMinVersion)) m_iLastError = WSAVERNOTSUPPORTED;
}

CWinsock::~CWinsock() {
    if (!m_bNeedCleanup) return;
    if (WSACleanup() != 0) {
        m_iLastError = WSAGetLastError();
        char szMsg[SHUTDOWN_MSG_SIZE];
        std::snprintf(szMsg, sizeof szMsg, "Winsock reported error [%d] when shutting down.", m_iLastError);
        MessageBox(NULL, szMsg, "Winsock Error", MB_OK | MB_ICONEXCLAMATION);
    }
    sg_bWinsockStarted = FALSE;
}

// ---- CWinsockEventCallback ----

void CWinsockEventCallback::Register(WPARAM wParam, int iType) {
    if (!sg_clWparamList().Add(wParam, iType, this)) WSCFatalError("Can't register CWinsockEventCallback object.");
}

void CWinsockEventCallback::Deregister(WPARAM wParam, int iType) {
    if (!sg_clWparamList().Remove(wParam, iType)) WSCFatalError("Can't deregister CWinsockEventCallback object.");
}

BOOL CWinsockEventCallback::Registered(WPARAM wParam, int iType) {
    return sg_clWparamList().FindNode(wParam, iType) != NULL;
}

HWND CWinsockEventCallback::GetEventWindow() { return WSCGetEventWindow(); }

// ---- CwParamList ----

CwParamList::CwParamList() {
    m_lnHead = SListNode{&m_lnTail, NULL, 0, 0, NULL};
    m_lnTail = SListNode{NULL, &m_lnHead, 0, 0, NULL};
}

CwParamList::~CwParamList() {
    SListNode* pln = m_lnHead.lplnNext;
    while (pln != &m_lnTail) {
        SListNode* plnNext = pln->lplnNext;
        delete pln;
        pln = plnNext;
    }
}

CwParamList::SListNode* CwParamList::FindNode(WPARAM wParam, int iType) {
    for (SListNode* pln = m_lnHead.lplnNext; pln != &m_lnTail; pln = pln->lplnNext)
        if (pln->wParam == wParam && pln->iType == iType) return pln;
    return NULL;
}

BOOL CwParamList::Add(WPARAM wParam, int iType, CWinsockEventCallback* lpecbCallback) {
    ASSERT(lpecbCallback != NULL);
    if (FindNode(wParam, iType)) return FALSE;
    SListNode* pln = new (std::nothrow) SListNode{m_lnHead.lplnNext, &m_lnHead, wParam, iType, lpecbCallback};
    if (!pln) return FALSE;
    m_lnHead.lplnNext->lplnPrev = pln;
    m_lnHead.lplnNext = pln;
    return TRUE;
}

BOOL CwParamList::Remove(WPARAM wParam, int iType) {
    SListNode* pln = FindNode(wParam, iType);
    if (!pln) return FALSE;
    pln->lplnPrev->lplnNext = pln->lplnNext;
    pln->lplnNext->lplnPrev = pln->lplnPrev;
    delete pln;
    return TRUE;
}

BOOL CwParamList::Find(WPARAM wParam, int iType, CWinsockEventCallback*& lpecbCallback) {
    SListNode* pln = FindNode(wParam, iType);
    if (!pln) return FALSE;
    lpecbCallback = pln->lpecbCallback;
    return TRUE;
}

// ---- the event window ----

BOOL WSCCreateEventWindow(HINSTANCE hInstance, HINSTANCE hPrevInstance) {
    ASSERT(hInstance != NULL);
    if (sg_hwndWSCEventWindow) return FALSE;
    if (!hPrevInstance) {
        WNDCLASS wc;
        std::memset(&wc, 0, sizeof wc);
        wc.style = 0;
        wc.lpfnWndProc = WSCEventWndProc;
        wc.hInstance = hInstance;
        wc.lpszClassName = sg_szWSCWindowClass;
        if (!RegisterClass(&wc)) return FALSE;
    }
    sg_hwndWSCEventWindow = CreateWindow(sg_szWSCWindowClass, "", 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                         CW_USEDEFAULT, NULL, NULL, hInstance, NULL);
    return sg_hwndWSCEventWindow != NULL;
}

HWND WSCGetEventWindow() { return sg_hwndWSCEventWindow; }

LRESULT CALLBACK WSCEventWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    int iType = msg == WSC_SOCKETEVENT ? WSC_TYPE_SOCKET : msg == WM_TIMER ? WSC_TYPE_TIMER : WSC_TYPE_LOOKUP;
    if ((msg < WM_USER || msg > WM_USER + 6) && msg != WM_TIMER) return DefWindowProc(hwnd, msg, wParam, lParam);
    // No node is held across the call: the callback may change the registry.
    CWinsockEventCallback* lpecCallback = NULL;
    if (sg_clWparamList().Find(wParam, iType, lpecCallback)) {
        ASSERT(lpecCallback != NULL);
        lpecCallback->WinsockEventCallback(hwnd, msg, wParam, lParam);
    }
    return 0;
}

// ---- error reporters ----

void ReportWSAError(LPCSTR lpszMsg, int iError, HWND hwndOwner, HINSTANCE hInstance) {
    ASSERT(lpszMsg != NULL);
    ASSERT(hInstance != NULL);
    if (iError == 0) iError = WSABASEERR;
    char szErrorMsg[ERROR_MSG_SIZE];
    if (iError < 0 || iError > 0xffff || LoadString(hInstance, static_cast<UINT>(iError), szErrorMsg, ERROR_MSG_SIZE) <= 0)
        std::snprintf(szErrorMsg, sizeof szErrorMsg, "[%d] Unknown Error", iError);
    // The error text is never cut; the caller's message gives way.
    size_t cchError = std::strlen(szErrorMsg);
    size_t cchMsg = std::strlen(lpszMsg);
    if (cchMsg + 2 + cchError + 1 + 1 > static_cast<size_t>(FINAL_MSG_SIZE)) cchMsg = FINAL_MSG_SIZE - 5 - cchError;
    char szFinal[FINAL_MSG_SIZE];
    std::snprintf(szFinal, sizeof szFinal, "%.*s\r\n%s.", static_cast<int>(cchMsg), lpszMsg, szErrorMsg);
    MessageBox(hwndOwner, szFinal, "Winsock Error", MB_OK | MB_ICONEXCLAMATION);
}

void WSCFatalError(LPCSTR lpszMsg) {
    MessageBox(NULL, lpszMsg, "Winsock Classes Fatal Error", MB_OK | MB_ICONEXCLAMATION);
    std::exit(1);
}
