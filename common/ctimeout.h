// CTimeout: ends a wait that has gone on too long. Its owner starts it when
// an exchange begins, touches it whenever the peer shows a sign of life, and
// is called back once no sign has come for the whole limit.
#pragma once
#include <windows.h>

#include "cwinsock.h"

class CTimeoutCallback {
public:
    virtual void TimeoutCallback(int iToken) = 0;

protected:
    ~CTimeoutCallback() = default;
};

class CTimeout : public CWinsockEventCallback {
public:
    CTimeout();
    ~CTimeout();
    CTimeout(const CTimeout&) = delete;
    CTimeout& operator=(const CTimeout&) = delete;

    void SetCallback(CTimeoutCallback* pCallback, int iToken);
    // Starts the wait with this limit (0: none) from now; a running wait
    // starts again.
    void Start(DWORD dwLimitMs);
    // A sign of life: the wait counts from now. Cheap enough for every event.
    void Touch() { m_dwLast = GetTickCount(); }
    void Stop();
    BOOL Running() const { return m_bRunning; }

    LRESULT WinsockEventCallback(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void SetWindowTimer(DWORD dwMs);

    CTimeoutCallback* m_pCallback;
    int m_iToken;
    UINT m_uId;
    DWORD m_dwLimit;
    DWORD m_dwLast;
    BOOL m_bRunning;
};
