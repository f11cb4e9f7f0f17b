// Stand-in for the class library's stream socket while the transport is not
// yet in the tree: the test plays the peer by feeding bytes and events.
#pragma once
#include <string>
#include <windows.h>
#include <winsock.h>

class CStreamCallback {
public:
    enum STREAMEVENT { SE_CONNECT = 0, SE_ACCEPT = 1, SE_DATAREADY = 2, SE_DATASENT = 3, SE_CLOSE = 4 };
    virtual void StreamCallback(int iToken, STREAMEVENT iEvent, int iError, char* lpBuffer) = 0;
};

class CStreamSocket {
public:
    // The test reaches a client's embedded socket through the latest one made.
    CStreamSocket() { Latest() = this; }
    static CStreamSocket*& Latest() { static CStreamSocket* p; return p; }
    void SetCallback(CStreamCallback* p, int iToken) { m_pCallback = p; m_iToken = iToken; }
    int Send(char* lpBuffer, int iLength, int) {
        if (m_iSendError) return m_iSendError;
        m_sent.append(lpBuffer, iLength);
        if (m_bQueueSends) { m_pQueued = lpBuffer; return WSAEWOULDBLOCK; }
        return 0;
    }
    int Receive(char* lpBuffer, int* piLength, int) {
        if (m_iReceiveError) { *piLength = 0; return m_iReceiveError; }
        if (m_incoming.empty()) { *piLength = 0; return WSAEWOULDBLOCK; }
        int n = (int)m_incoming.size() < *piLength ? (int)m_incoming.size() : *piLength;
        m_incoming.copy(lpBuffer, n);
        m_incoming.erase(0, n);
        *piLength = n;
        return 0;
    }
    int Close() { m_bClosed = true; m_pQueued = nullptr; return 0; }

    // The test's side.
    CStreamCallback* m_pCallback = nullptr;
    int m_iToken = 0;
    std::string m_sent;
    std::string m_incoming;
    int m_iSendError = 0;
    int m_iReceiveError = 0;
    bool m_bQueueSends = false;
    char* m_pQueued = nullptr;
    bool m_bClosed = false;
};
