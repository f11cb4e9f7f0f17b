// CConnMgr: resolves a host, connects the owner's stream socket to it
// (trying the host's next address after an unreachable or timed-out
// attempt) and reports one result per attempt.
#pragma once
#include "chost.h"
#include "csockadr.h"
#include "csocket.h"

class CConnMgrCallback {
public:
    enum RESULT {
        INVALID_RESULT = 0,   // no result yet; never reported
        ABORTED = 1,          // the owner called Abort
        OK_CONNECTED = 2,     // the socket is connected and the owner's again
        ERR_NOTCONNECTED = 3  // lookup or connection failed; see LastError
    };
    virtual void ConnMgrCallback(int iToken, RESULT result) = 0;
};

class CConnMgr : public CAsyncDBCallback, public CStreamCallback {
public:
    enum EVENT { NULLEVENT = 0, LOOKUPDONE = 1, CONNECT = 2, ABORT = 3 };
    typedef int (CConnMgr::*PSTATEFUNC)(EVENT);

    CConnMgr();
    // Cancels a lookup in progress; the socket is not touched.
    virtual ~CConnMgr();
    CConnMgr(const CConnMgr&) = delete;
    CConnMgr& operator=(const CConnMgr&) = delete;

    void SetCallback(CConnMgrCallback* pCallback, int iToken);
    // FALSE, doing nothing, while an attempt runs (also from inside the
    // result callback). The result may be reported before this returns.
    BOOL Connect(const char* lpszHost, unsigned short ushPort, CStreamSocket* pSocket, CStreamCallback* pCallback,
                 int iToken);
    // With FALSE the owner gets no result.
    void Abort(BOOL bDoCallback);
    int LastError() const { return m_iError; }

    void AsyncDBCallback(int iToken, int iError) override;
    void StreamCallback(int iToken, STREAMEVENT iEvent, int iError, char* lpBuffer) override;

private:
    void Event(EVENT ev);
    void NextState(PSTATEFUNC pState) { m_pState = pState; }

    int Start(EVENT ev);
    int AwaitLookup(EVENT ev);
    int MakeConnection(EVENT ev);
    int AwaitConnection(EVENT ev);
    int Exit(EVENT ev);
    int Stop(EVENT ev);

    CConnMgrCallback* m_pManagerCallback;
    int m_iManagerToken;
    CConnMgrCallback::RESULT m_result;
    char* m_pszHost;
    unsigned short m_ushPort;
    CStreamSocket* m_pSocket;
    CStreamCallback* m_pStreamCallback;
    int m_iStreamToken;
    PSTATEFUNC m_pState;
    BOOL m_bDotted;
    CHost m_host;
    CSockAddr m_saAddr;
    int m_iError;
    BOOL m_bDoCallback;
};
