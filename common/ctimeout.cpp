// CTimeout: a timer of the event window that fires only after a whole limit
// without a Touch. Touch itself costs no system call: when the timer fires
// early because of one, it is set again for what remains.
#include "ctimeout.h"

namespace {

// The longest period one window timer takes in either personality; a longer
// limit is waited for in several periods.
const DWORD kLongestPeriod = 65535;

UINT NextTimerId() {
    static UINT s_uLast = 0;
    do {
        ++s_uLast;
    } while (s_uLast == 0);
    return s_uLast;
}

}  // namespace

CTimeout::CTimeout()
    : m_pCallback(NULL), m_iToken(0), m_uId(0), m_dwLimit(0), m_dwLast(0), m_bRunning(FALSE) {}

CTimeout::~CTimeout() { Stop(); }

void CTimeout::SetCallback(CTimeoutCallback* pCallback, int iToken) {
    m_pCallback = pCallback;
    m_iToken = iToken;
}

void CTimeout::Start(DWORD dwLimitMs) {
    Stop();
    if (dwLimitMs == 0 || GetEventWindow() == NULL) return;
    // An id no other timer of the event window holds now.
    do {
        m_uId = NextTimerId();
    } while (Registered(m_uId, WSC_TYPE_TIMER));
    Register(m_uId, WSC_TYPE_TIMER);
    m_dwLimit = dwLimitMs;
    m_bRunning = TRUE;
    Touch();
    SetWindowTimer(m_dwLimit);
}

void CTimeout::Stop() {
    if (!m_bRunning) return;
    m_bRunning = FALSE;
    KillTimer(GetEventWindow(), m_uId);
    Deregister(m_uId, WSC_TYPE_TIMER);
}

void CTimeout::SetWindowTimer(DWORD dwMs) {
    if (dwMs > kLongestPeriod) dwMs = kLongestPeriod;
    SetTimer(GetEventWindow(), m_uId, static_cast<UINT>(dwMs), NULL);
}

LRESULT CTimeout::WinsockEventCallback(HWND, UINT, WPARAM, LPARAM) {
    if (!m_bRunning) return 0;
    DWORD dwQuiet = GetTickCount() - m_dwLast;
    if (dwQuiet < m_dwLimit) {
        SetWindowTimer(m_dwLimit - dwQuiet);
        return 0;
    }
    // Stopped first: the owner's handler may start it again or destroy it.
    Stop();
    if (m_pCallback) m_pCallback->TimeoutCallback(m_iToken);
    return 0;
}
