// CConnMgr: the connection state machine, one function per state.
#include "cconnmgr.h"

#include <string>

#include "tracer.h"
#include "utility.h"

CConnMgr::CConnMgr()
    : m_pManagerCallback(NULL), m_iManagerToken(0), m_result(CConnMgrCallback::INVALID_RESULT), m_pszHost(NULL),
      m_ushPort(0), m_pSocket(NULL), m_pStreamCallback(NULL), m_iStreamToken(0), m_pState(&CConnMgr::Stop),
      m_bDotted(FALSE), m_iError(0), m_bDoCallback(TRUE) {}

CConnMgr::~CConnMgr() { delete[] m_pszHost; }

void CConnMgr::SetCallback(CConnMgrCallback* pCallback, int iToken) {
    m_pManagerCallback = pCallback;
    m_iManagerToken = iToken;
}

BOOL CConnMgr::Connect(const char* lpszHost, unsigned short ushPort, CStreamSocket* pSocket,
                       CStreamCallback* pCallback, int iToken) {
    TRACE_SCOPE("CConnMgr::Connect");
    if (m_pState != &CConnMgr::Stop) return FALSE;
    m_result = CConnMgrCallback::INVALID_RESULT;
    delete[] m_pszHost;
    m_pszHost = DuplicateString(lpszHost);
    m_ushPort = ushPort;
    m_pSocket = pSocket;
    m_pStreamCallback = pCallback;
    m_iStreamToken = iToken;
    m_bDoCallback = TRUE;
    // Every attempt starts from a fresh socket whose events come here.
    m_pSocket->SetCallback(this, 0);
    m_pSocket->Close();
    NextState(&CConnMgr::Start);
    Event(NULLEVENT);
    return TRUE;
}

void CConnMgr::Abort(BOOL bDoCallback) {
    TRACE_SCOPE("CConnMgr::Abort");
    // An attempt that is reporting its result (an Abort from inside the
    // result callback) has ended already: reporting again would give the
    // owner two results.
    if (m_pState == &CConnMgr::Exit) return;
    m_bDoCallback = bDoCallback;
    Event(ABORT);
}

void CConnMgr::AsyncDBCallback(int iToken, int iError) {
    TRACE_SCOPE("CConnMgr::AsyncDBCallback");
    TRACE_DETAIL("iToken = " + std::to_string(iToken) + ", iError = " + std::to_string(iError));
    m_iError = iError;
    Event(LOOKUPDONE);
}

void CConnMgr::StreamCallback(int, STREAMEVENT iEvent, int iError, char*) {
    TRACE_SCOPE("CConnMgr::StreamCallback");
    m_iError = iError;
    if (iEvent == SE_CONNECT) {
        Event(CONNECT);
        return;
    }
    // Only a connect notification is selected while connecting.
    m_pSocket->Close();
    WSCFatalError("Unexpected socket event in CConnMgr::StreamCallback");
}

void CConnMgr::Event(EVENT ev) {
    TRACE_SCOPE("CConnMgr::Event");
    if ((this->*m_pState)(ev) == 0) return;
    while ((this->*m_pState)(NULLEVENT) != 0) {
    }
}

// ---- states ----

int CConnMgr::Start(EVENT) {
    TRACE_SCOPE("CConnMgr::Start");
    unsigned long ulAddr = inet_addr(m_pszHost);
    if (ulAddr != INADDR_NONE) {
        m_bDotted = TRUE;
        m_saAddr.Set(0, ntohl(static_cast<uint32_t>(ulAddr)));
        NextState(&CConnMgr::MakeConnection);
        return 1;
    }
    m_bDotted = FALSE;
    m_iError = m_host.StartLookup(m_pszHost, this, 0);
    if (m_iError == 0) {
        NextState(&CConnMgr::AwaitLookup);
        return 1;
    }
    m_result = CConnMgrCallback::ERR_NOTCONNECTED;
    NextState(&CConnMgr::Exit);
    return 1;
}

int CConnMgr::AwaitLookup(EVENT ev) {
    TRACE_SCOPE("CConnMgr::AwaitLookup");
    if (ev == LOOKUPDONE && m_iError == 0) {
        BOOL bResult = FALSE;
        m_saAddr = m_host.FirstAddr(&bResult);
        if (!bResult) WSCFatalError("Can't access address following lookup in CConnMgr::AwaitLookup");
        NextState(&CConnMgr::MakeConnection);
        return 1;
    }
    if (ev == LOOKUPDONE) {
        m_result = CConnMgrCallback::ERR_NOTCONNECTED;
        NextState(&CConnMgr::Exit);
        return 1;
    }
    if (ev == ABORT) {
        m_host.StopLookup();
        m_result = CConnMgrCallback::ABORTED;
        NextState(&CConnMgr::Exit);
        return 1;
    }
    return 0;
}

int CConnMgr::MakeConnection(EVENT) {
    TRACE_SCOPE("CConnMgr::MakeConnection");
    m_saAddr.Port(m_ushPort);
    m_iError = m_pSocket->Connect(m_saAddr);
    if (m_iError == WSAEWOULDBLOCK) {
        NextState(&CConnMgr::AwaitConnection);
        return 1;
    }
    if (m_iError == 0) {
        // Connected at once: no SE_CONNECT will come, so this is the
        // connect event with error 0, taken here.
        m_result = CConnMgrCallback::OK_CONNECTED;
        NextState(&CConnMgr::Exit);
        return 1;
    }
    m_pSocket->Close();
    m_result = CConnMgrCallback::ERR_NOTCONNECTED;
    NextState(&CConnMgr::Exit);
    return 1;
}

int CConnMgr::AwaitConnection(EVENT ev) {
    TRACE_SCOPE("CConnMgr::AwaitConnection");
    if (ev == CONNECT && m_iError == 0) {
        m_result = CConnMgrCallback::OK_CONNECTED;
        NextState(&CConnMgr::Exit);
        return 1;
    }
    if (ev == CONNECT) {
        // Only an unreachable network or a timeout says that another
        // address of the host may do better.
        if ((m_iError == WSAENETUNREACH || m_iError == WSAETIMEDOUT) && !m_bDotted) {
            BOOL bResult = FALSE;
            CSockAddr saNext = m_host.NextAddr(&bResult);
            if (bResult) {
                m_saAddr = saNext;
                m_pSocket->Close();
                NextState(&CConnMgr::MakeConnection);
                return 1;
            }
        }
        m_result = CConnMgrCallback::ERR_NOTCONNECTED;
        m_pSocket->Close();
        NextState(&CConnMgr::Exit);
        return 1;
    }
    if (ev == ABORT) {
        m_pSocket->Close();
        m_result = CConnMgrCallback::ABORTED;
        NextState(&CConnMgr::Exit);
        return 1;
    }
    return 0;
}

int CConnMgr::Exit(EVENT) {
    TRACE_SCOPE("CConnMgr::Exit");
    delete[] m_pszHost;
    m_pszHost = NULL;
    m_pSocket->SetCallback(m_pStreamCallback, m_iStreamToken);
    // Stop is set only after the report, so that a Connect from inside the
    // callback is refused.
    if (m_bDoCallback && m_pManagerCallback) m_pManagerCallback->ConnMgrCallback(m_iManagerToken, m_result);
    NextState(&CConnMgr::Stop);
    return 1;
}

int CConnMgr::Stop(EVENT) {
    TRACE_SCOPE("CConnMgr::Stop");
    return 0;
}
