// CStreamSocket: opening, connecting, the send queue, notifications and
// the seldom used listening side.
#include "csocket.h"
#include <win/securesock.h>
#include <limits>

#include "wscassert.h"

namespace {

// The platform reports failures as SOCKET_ERROR or INVALID_SOCKET with
// the number in WSAGetLastError.
INT LastWSAError() { return static_cast<INT>(WSAGetLastError()); }

// Levels are unsigned numbers (SOL_SOCKET is 0xffff) that a 16-bit INT
// carries as negative values; the platform call takes them as they are meant.
int OptionLevel(INT iLevel) { return static_cast<int>(static_cast<UINT>(iLevel)); }

}  // namespace

CStreamSocket::CStreamSocket()
    : m_s(INVALID_SOCKET), m_iLastError(0), m_pCallback(NULL), m_iToken(0), m_iState(IDLE), m_pbdHead(NULL),
      m_pbdTail(NULL) {}

CStreamSocket::CStreamSocket(SOCKET s, CStreamCallback* pCallback, INT iToken)
    : m_s(s), m_iLastError(0), m_pCallback(pCallback), m_iToken(iToken), m_iState(CONNECTED), m_pbdHead(NULL),
      m_pbdTail(NULL) {
    Register(m_s, WSC_TYPE_SOCKET);
    if (WSAAsyncSelect(m_s, GetEventWindow(), WSC_SOCKETEVENT, FD_READ | FD_WRITE | FD_CLOSE) == SOCKET_ERROR)
        m_iLastError = LastWSAError();
}

CStreamSocket::~CStreamSocket() {
    if (m_s != INVALID_SOCKET) Close();
}

void CStreamSocket::SetCallback(CStreamCallback* pCallback, INT iToken) {
    m_pCallback = pCallback;
    m_iToken = iToken;
}

INT CStreamSocket::Open() {
    ASSERT(m_s == INVALID_SOCKET && m_iState == IDLE);
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    if (s == INVALID_SOCKET) return Fail(LastWSAError());
    u_long ulNonBlocking = 1;
    if (ioctlsocket(s, FIONBIO, &ulNonBlocking) == SOCKET_ERROR) {
        INT iError = LastWSAError();
        closesocket(s);
        return Fail(iError);
    }
    m_s = s;
    Register(m_s, WSC_TYPE_SOCKET);
    return Fail(0);
}

// Operations that need a socket but not a connection open one on demand.
INT CStreamSocket::OpenIfClosed() {
    if (m_s != INVALID_SOCKET) return 0;
    ASSERT(m_iState == IDLE);
    return Open();
}

INT CStreamSocket::Connect(CSockAddr& saPeer) {
    if (m_s == INVALID_SOCKET) {
        ASSERT(m_iState == IDLE);
        if (Open() != 0) return m_iLastError;
    }
    if (WSAAsyncSelect(m_s, GetEventWindow(), WSC_SOCKETEVENT, FD_CONNECT) == SOCKET_ERROR) return Fail(LastWSAError());
    if (connect(m_s, saPeer, sizeof(sockaddr_in)) == 0) {
        // Connected at once: no FD_CONNECT will enable the data events, so
        // enable them here, as the FD_CONNECT handler would.
        if (WSAAsyncSelect(m_s, GetEventWindow(), WSC_SOCKETEVENT, FD_READ | FD_WRITE | FD_CLOSE) == SOCKET_ERROR)
            return Fail(LastWSAError());
        m_iState = CONNECTED;
        return Fail(0);
    }
    INT iError = LastWSAError();
    if (iError == WSAEWOULDBLOCK) m_iState = CONNECTING;
    return Fail(iError);
}

INT CStreamSocket::Send(char* lpBuffer, INT iLength, INT iFlags) {
    ASSERT(m_iState == CONNECTED);
    ASSERT(iLength >= 0);
    // Behind queued buffers, so that data leave in the order of the calls.
    if (m_pbdHead) {
        AddTail(lpBuffer, lpBuffer, iLength);
        return Fail(WSAEWOULDBLOCK);
    }
    char* lpCurrent = lpBuffer;
    INT iLeft = iLength;
    while (iLeft > 0) {
        int iSent = send(m_s, lpCurrent, iLeft, iFlags);
        if (iSent == SOCKET_ERROR) {
            INT iError = LastWSAError();
            if (iError != WSAEWOULDBLOCK) return Fail(iError);
            break;
        }
        // A send that takes nothing would loop for ever: wait for FD_WRITE.
        if (iSent <= 0) break;
        lpCurrent += iSent;
        iLeft = static_cast<INT>(iLeft - iSent);
    }
    if (iLeft == 0) return Fail(0);
    AddTail(lpBuffer, lpCurrent, iLeft);
    return Fail(WSAEWOULDBLOCK);
}

INT CStreamSocket::Receive(char* lpBuffer, INT* piLength, INT iFlags) {
    ASSERT(piLength != NULL);
    ASSERT(*piLength >= 0);
    int iRead = recv(m_s, lpBuffer, *piLength, iFlags);
    if (iRead == SOCKET_ERROR) {
        *piLength = 0;
        return Fail(LastWSAError());
    }
    *piLength = static_cast<INT>(iRead);
    return Fail(0);
}

#if defined(WIN16)
INT CStreamSocket::Receive(char* lpBuffer, int* piLength, INT iFlags) {
    ASSERT(piLength != NULL);
    INT iLength = static_cast<INT>(*piLength > std::numeric_limits<INT>::max() ? std::numeric_limits<INT>::max() : (*piLength < 0 ? -1 : *piLength));
    INT iResult = Receive(lpBuffer, &iLength, iFlags);
    *piLength = iLength;
    return iResult;
}
#endif

INT CStreamSocket::Close() {
    if (m_s == INVALID_SOCKET) return Fail(0);
    Deregister(m_s, WSC_TYPE_SOCKET);
    // Queued buffers are dropped without an event: their owners hear
    // nothing more about them.
    while (m_pbdHead) DeleteHead();
    INT iError = closesocket(m_s) == SOCKET_ERROR ? LastWSAError() : 0;
    m_s = INVALID_SOCKET;
    m_iState = IDLE;
    return Fail(iError);
}

INT CStreamSocket::Bind(CSockAddr& saLocal) {
    if (OpenIfClosed() != 0) return m_iLastError;
    if (bind(m_s, saLocal, sizeof(sockaddr_in)) == SOCKET_ERROR) return Fail(LastWSAError());
    return Fail(0);
}

INT CStreamSocket::Listen(CSockAddr& saLocal, INT iQueueLen) {
    if (Bind(saLocal) != 0) return m_iLastError;
    if (listen(m_s, iQueueLen) == SOCKET_ERROR) return Fail(LastWSAError());
    if (WSAAsyncSelect(m_s, GetEventWindow(), WSC_SOCKETEVENT, FD_ACCEPT) == SOCKET_ERROR) return Fail(LastWSAError());
    m_iState = LISTENING;
    return Fail(0);
}

CStreamSocket* CStreamSocket::Accept(CStreamCallback* pCallback, INT iToken, CSockAddr* psaPeer) {
    ASSERT(m_s != INVALID_SOCKET && m_iState == LISTENING);
    sockaddr_in sin;
    int iLen = sizeof sin;
    SOCKET s = accept(m_s, reinterpret_cast<sockaddr*>(&sin), &iLen);
    if (s == INVALID_SOCKET) {
        Fail(LastWSAError());
        return NULL;
    }
    if (psaPeer) *psaPeer = sin;
    Fail(0);
    return new CStreamSocket(s, pCallback, iToken);
}

INT CStreamSocket::GetPeerName(CSockAddr* psaPeer) {
    ASSERT(psaPeer != NULL);
    if (m_s == INVALID_SOCKET) return Fail(WSAENOTSOCK);
    int iLen = sizeof(sockaddr_in);
    if (getpeername(m_s, *psaPeer, &iLen) == SOCKET_ERROR) return Fail(LastWSAError());
    return Fail(0);
}

INT CStreamSocket::GetSockName(CSockAddr* psaLocal) {
    ASSERT(psaLocal != NULL);
    if (m_s == INVALID_SOCKET) {
        CSockAddr saAny(0, INADDR_ANY);
        if (Bind(saAny) != 0) return m_iLastError;
    }
    int iLen = sizeof(sockaddr_in);
    if (getsockname(m_s, *psaLocal, &iLen) == SOCKET_ERROR) return Fail(LastWSAError());
    return Fail(0);
}

INT CStreamSocket::SetSockOpt(INT iLevel, INT iOptName, char* lpOptVal, INT iOptLen) {
    if (OpenIfClosed() != 0) return m_iLastError;
    if (setsockopt(m_s, OptionLevel(iLevel), iOptName, lpOptVal, iOptLen) == SOCKET_ERROR) return Fail(LastWSAError());
    return Fail(0);
}

INT CStreamSocket::Secure(const char* lpszHost, long lTimeoutMs) {
    ASSERT(m_iState == CONNECTED && m_pbdHead == NULL);
    ASSERT(lpszHost != NULL);
    if (WSAAsyncSelect(m_s, GetEventWindow(), WSC_SOCKETEVENT, FD_READ | FD_WRITE | FD_CLOSE | FD_SECURE) ==
        SOCKET_ERROR)
        return Fail(LastWSAError());
    if (WSASecureSocket(m_s, lpszHost, lTimeoutMs) == SOCKET_ERROR) return Fail(LastWSAError());
    return Fail(0);
}

// ---- notifications ----

LRESULT CStreamSocket::WinsockEventCallback(HWND, UINT, WPARAM, LPARAM lParam) {
    if (!m_pCallback) return 0;
    int iError = WSAGETSELECTERROR(lParam);
    switch (WSAGETSELECTEVENT(lParam)) {
    case FD_READ:
        m_pCallback->StreamCallback(m_iToken, CStreamCallback::SE_DATAREADY, iError, NULL);
        break;
    case FD_WRITE:
        FlushQueue();
        break;
    case FD_ACCEPT:
        ASSERT(m_iState == LISTENING);
        m_pCallback->StreamCallback(m_iToken, CStreamCallback::SE_ACCEPT, iError, NULL);
        break;
    case FD_CONNECT:
        ASSERT(m_iState == CONNECTING);
        if (iError == 0) {
            if (WSAAsyncSelect(m_s, GetEventWindow(), WSC_SOCKETEVENT, FD_READ | FD_WRITE | FD_CLOSE) == SOCKET_ERROR)
                iError = LastWSAError();
            else
                m_iState = CONNECTED;
        }
        m_pCallback->StreamCallback(m_iToken, CStreamCallback::SE_CONNECT, iError, NULL);
        break;
    case FD_CLOSE:
        m_pCallback->StreamCallback(m_iToken, CStreamCallback::SE_CLOSE, iError, NULL);
        break;
    case FD_SECURE:
        m_pCallback->StreamCallback(m_iToken, CStreamCallback::SE_SECURE, iError, NULL);
        break;
    default:
        break;
    }
    return 0;
}

// Sends what the queue holds until the network would block again; the
// receiver of SE_DATASENT may Send or Close meanwhile.
void CStreamSocket::FlushQueue() {
    while (m_pbdHead) {
        BufferDescriptor* pbd = m_pbdHead;
        INT iError = 0;
        while (pbd->m_iLength > 0) {
            int iSent = send(m_s, pbd->m_lpCurrentBuffer, pbd->m_iLength, 0);
            if (iSent == SOCKET_ERROR) {
                iError = LastWSAError();
                break;
            }
            if (iSent <= 0) {
                iError = WSAEWOULDBLOCK;
                break;
            }
            pbd->m_lpCurrentBuffer += iSent;
            pbd->m_iLength = static_cast<INT>(pbd->m_iLength - iSent);
        }
        m_iLastError = iError;
        if (iError == WSAEWOULDBLOCK) return;
        char* lpOriginal = pbd->m_lpOriginalBuffer;
        DeleteHead();
        m_pCallback->StreamCallback(m_iToken, CStreamCallback::SE_DATASENT, iError, lpOriginal);
        // The receiver may have closed the socket or dropped its callback.
        if (m_s == INVALID_SOCKET || !m_pCallback) return;
    }
}

void CStreamSocket::AddTail(char* lpOriginalBuffer, char* lpCurrentBuffer, INT iLength) {
    BufferDescriptor* pbd = new BufferDescriptor{NULL, lpOriginalBuffer, lpCurrentBuffer, iLength};
    if (m_pbdTail)
        m_pbdTail->m_pbdNext = pbd;
    else
        m_pbdHead = pbd;
    m_pbdTail = pbd;
}

void CStreamSocket::DeleteHead() {
    ASSERT(m_pbdHead != NULL);
    BufferDescriptor* pbd = m_pbdHead;
    m_pbdHead = pbd->m_pbdNext;
    if (!m_pbdHead) m_pbdTail = NULL;
    delete pbd;
}
