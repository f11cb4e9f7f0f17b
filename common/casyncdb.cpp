// CAsyncDB: starting, completing and cancelling a request.
#include "casyncdb.h"

#include <cstdint>

#include "wscassert.h"

namespace {

// The registry's key for a request handle: the handle as the completion
// message carries it in its wParam.
WPARAM HandleKey(HANDLE h) { return static_cast<WPARAM>(reinterpret_cast<uintptr_t>(h)); }

}  // namespace

CAsyncDB::CAsyncDB()
    : m_pBuffer(new char[MAXGETHOSTSTRUCT]), m_pCallback(NULL), m_iToken(0), m_stState(INVALID), m_hWSATask(NULL),
      m_iLastError(0) {}

CAsyncDB::~CAsyncDB() {
    StopLookup();
    delete[] m_pBuffer;
}

int CAsyncDB::StartLookup(CAsyncDBCallback* pCallback, int iToken) {
    if (m_stState == INPROGRESS) return m_iLastError = ERR_INPROGRESS;
    m_stState = INPROGRESS;
    HANDLE hTask = StartWinsockLookup();
    if (!hTask) {
        m_stState = INVALID;
        return m_iLastError = WSAGetLastError();
    }
    m_hWSATask = hTask;
    m_pCallback = pCallback;
    m_iToken = iToken;
    Register(HandleKey(m_hWSATask), WSC_TYPE_LOOKUP);
    return m_iLastError = 0;
}

int CAsyncDB::StopLookup() {
    if (m_stState != INPROGRESS) return m_iLastError = ERR_NOTINPROGRESS;
    m_stState = INVALID;
    Deregister(HandleKey(m_hWSATask), WSC_TYPE_LOOKUP);
    m_pCallback = NULL;
    m_iToken = 0;
    m_iLastError = 0;
    if (WSACancelAsyncRequest(m_hWSATask) == SOCKET_ERROR) {
        m_iLastError = WSAGetLastError();
        // The request has finished or is being cancelled already: either
        // way nothing more reaches this object, so the stop succeeded;
        // LastError still says what the platform answered.
        if (m_iLastError == WSAEINVAL || m_iLastError == WSAEALREADY) return 0;
    }
    return m_iLastError;
}

LRESULT CAsyncDB::WinsockEventCallback(HWND, UINT, WPARAM wParamIn, LPARAM lParam) {
    uintptr_t wParam = wParamIn;
    ASSERT((HANDLE) wParam == m_hWSATask);
    Deregister(HandleKey(m_hWSATask), WSC_TYPE_LOOKUP);
    int iError = WSAGETASYNCERROR(lParam);
    if (iError == 0) {
        m_stState = VALID;
        m_iLastError = 0;
    } else {
        m_stState = INVALID;
        m_iLastError = iError;
    }
    ASSERT(m_pCallback != NULL);
    // Cleared first: the receiver may start a new request from inside.
    CAsyncDBCallback* pCallback = m_pCallback;
    m_pCallback = NULL;
    pCallback->AsyncDBCallback(m_iToken, iError);
    return 0;
}
