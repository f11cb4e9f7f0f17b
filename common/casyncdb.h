// CAsyncDB: an asynchronous Windows Sockets database request with its
// result buffer, its state and the routing of its completion.
#pragma once
#include "cwinsock.h"

class CAsyncDBCallback {
public:
    // iError 0: the request succeeded; otherwise the platform's error number.
    virtual void AsyncDBCallback(int iToken, int iError) = 0;
};

class CAsyncDB : public CWinsockEventCallback {
public:
    enum STATE { INVALID = 0, INPROGRESS = 1, VALID = 2 };
    // Codes of this class's own, besides the platform's error numbers.
    enum { ERR_INPROGRESS = 1, ERR_NOTINPROGRESS = 2 };

    CAsyncDB();
    CAsyncDB(const CAsyncDB&) = delete;
    CAsyncDB& operator=(const CAsyncDB&) = delete;

    LRESULT WinsockEventCallback(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

    int StartLookup(CAsyncDBCallback* pCallback, int iToken);
    int StopLookup();
    STATE State() const { return m_stState; }
    int LastError() const { return m_iLastError; }

protected:
    // Issues the platform request, its completion posted to the event
    // window as WM_USER + 1 and its result written into m_pBuffer; returns
    // the request handle, or 0 when the platform refused.
    virtual HANDLE StartWinsockLookup() = 0;

public:
    // Cancels a request in progress: no completion is reported for it.
    // Declared after StartWinsockLookup, which comes before it in the table.
    virtual ~CAsyncDB();

protected:
    char* m_pBuffer;

private:
    CAsyncDBCallback* m_pCallback;
    int m_iToken;
    STATE m_stState;
    HANDLE m_hWSATask;
    int m_iLastError;
};
