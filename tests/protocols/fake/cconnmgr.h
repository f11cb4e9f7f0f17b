// Stand-in for the class library's connection manager (see csocket.h).
#pragma once
#include "csocket.h"
#include <string>

// Records a connection attempt instead of making one, so that the test decides when and how it
// ends. The client calls SetCallback and Connect; the test finds the newest manager through
// Latest, reads the recorded arguments and calls Finish, which uses the pointers those two calls
// stored, so both must come first.
class CConnMgrCallback {
public:
    enum RESULT { INVALID_RESULT = 0, ABORTED = 1, OK_CONNECTED = 2, ERR_NOTCONNECTED = 3 };
    virtual void ConnMgrCallback(int iToken, RESULT result) = 0;
};

class CConnMgr {
public:
    CConnMgr() { Latest() = this; }
    static CConnMgr*& Latest() { static CConnMgr* p; return p; }
    void SetCallback(CConnMgrCallback* p, int iToken) { m_pCallback = p; m_iToken = iToken; }
    BOOL Connect(const char* lpszHost, unsigned short ushPort, CStreamSocket* pSocket,
                 CStreamCallback* pStream, int iToken) {
        m_host = lpszHost; m_ushPort = ushPort; m_pSocket = pSocket;
        m_pStream = pStream; m_iStreamToken = iToken; m_bBusy = true;
        return TRUE;
    }
    void Abort(BOOL) { m_bBusy = false; m_bAborted = true; }
    int LastError() { return m_iError; }
    // The test's side: finish the attempt.
    void Finish(CConnMgrCallback::RESULT r, int iError = 0) {
        // The busy flag, the error and the socket's stream callback are settled before the owner
        // is told, because it may call LastError or use the socket from inside ConnMgrCallback.
        m_bBusy = false; m_iError = iError;
        m_pSocket->SetCallback(m_pStream, m_iStreamToken);
        m_pCallback->ConnMgrCallback(m_iToken, r);
    }
    CConnMgrCallback* m_pCallback = nullptr;
    int m_iToken = 0;
    std::string m_host;
    unsigned short m_ushPort = 0;
    CStreamSocket* m_pSocket = nullptr;
    CStreamCallback* m_pStream = nullptr;
    int m_iStreamToken = 0;
    bool m_bBusy = false, m_bAborted = false;
    int m_iError = 0;
};
