// Windows Sockets start-up, the hidden event window, the registry that
// routes its notifications to objects, and the error reporters.
#pragma once
#include <windows.h>
#include <winsock.h>

// Notifications posted to the event window.
#define WSC_LOOKUPDONE (WM_USER + 1)   // wParam: request handle; lParam: length, error
#define WSC_SOCKETEVENT (WM_USER + 6)  // wParam: socket; lParam: FD_ event, error

// Registry types: what a registered wParam is.
#define WSC_TYPE_LOOKUP 0
#define WSC_TYPE_SOCKET 1
#define WSC_TYPE_TIMER 2     // wParam: a timer of the event window (WM_TIMER)

class CWinsock {
public:
    CWinsock(WORD wVersionRequested, WORD wMinVersion);
    ~CWinsock();
    CWinsock(const CWinsock&) = delete;
    CWinsock& operator=(const CWinsock&) = delete;

    int LastError() const { return m_iLastError; }
    const WSADATA& GetWSAData() const { return m_wsaData; }

private:
    WSADATA m_wsaData;
    int m_iLastError;
    BOOL m_bNeedCleanup;
};

// Every object that waits for a Windows Sockets notification. The registry
// never owns these objects.
class CWinsockEventCallback {
public:
    virtual LRESULT WinsockEventCallback(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) = 0;

protected:
    // Not virtual: the registry never deletes what it calls.
    ~CWinsockEventCallback() = default;
    // Refusal of either is an impossible state and ends the program.
    void Register(WPARAM wParam, int iType);
    void Deregister(WPARAM wParam, int iType);
    static BOOL Registered(WPARAM wParam, int iType);
    HWND GetEventWindow();
};

// The registry: (wParam, iType) -> callback, keys unique.
class CwParamList {
public:
    struct SListNode {
        SListNode* lplnNext;
        SListNode* lplnPrev;
        WPARAM wParam;
        int iType;
        CWinsockEventCallback* lpecbCallback;
    };

    CwParamList();
    ~CwParamList();
    CwParamList(const CwParamList&) = delete;
    CwParamList& operator=(const CwParamList&) = delete;

    SListNode* FindNode(WPARAM wParam, int iType);
    BOOL Add(WPARAM wParam, int iType, CWinsockEventCallback* lpecbCallback);
    BOOL Remove(WPARAM wParam, int iType);
    BOOL Find(WPARAM wParam, int iType, CWinsockEventCallback*& lpecbCallback);

private:
    SListNode m_lnHead;
    SListNode m_lnTail;
};

BOOL WSCCreateEventWindow(HINSTANCE hInstance, HINSTANCE hPrevInstance);
HWND WSCGetEventWindow();
LRESULT CALLBACK WSCEventWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Shows lpszMsg, a line break and the text of error number iError from
// the program's string table in a box titled "Winsock Error".
void ReportWSAError(LPCSTR lpszMsg, int iError, HWND hwndOwner, HINSTANCE hInstance);
// Shows lpszMsg in a box titled "Winsock Classes Fatal Error" and ends
// the program with exit code 1.
[[noreturn]] void WSCFatalError(LPCSTR lpszMsg);
