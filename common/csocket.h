// CStreamSocket: the non-blocking TCP connection with its send queue,
// reporting its progress to a CStreamCallback as five stream events.
#pragma once
#include "csockadr.h"
#include "cwinsock.h"

class CStreamCallback {
public:
    enum STREAMEVENT {
        SE_CONNECT = 0,    // a connection attempt finished; iError 0: connected
        SE_ACCEPT = 1,     // a listening socket has a connection to accept
        SE_DATAREADY = 2,  // data can be read with Receive
        SE_DATASENT = 3,   // a queued buffer went out (iError 0) or failed; lpBuffer: the pointer given to Send
        SE_CLOSE = 4,      // the peer closed the connection, or it broke (iError)
        SE_SECURE = 5      // the TLS handshake that Secure started ended; iError 0: secure
    };
    virtual void StreamCallback(int iToken, STREAMEVENT iEvent, int iError, char* lpBuffer) = 0;
};

class CStreamSocket : public CWinsockEventCallback {
public:
    enum SOCKETSTATE { IDLE = 0, CONNECTING = 1, CONNECTED = 2, LISTENING = 3 };

    CStreamSocket();
    // Wraps a connected socket (from Accept): registers it and selects
    // read, write and close notifications.
    CStreamSocket(SOCKET s, CStreamCallback* pCallback, INT iToken);
    virtual ~CStreamSocket();
    CStreamSocket(const CStreamSocket&) = delete;
    CStreamSocket& operator=(const CStreamSocket&) = delete;

    LRESULT WinsockEventCallback(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

    void SetCallback(CStreamCallback* pCallback, INT iToken);
    INT LastError() const { return m_iLastError; }
    SOCKETSTATE State() const { return m_iState; }
    BOOL DataQueued() const { return m_pbdHead != NULL; }

    INT Open();
    INT Connect(CSockAddr& saPeer);
    // A buffer for which Send returned WSAEWOULDBLOCK must stay unchanged
    // and alive until SE_DATASENT names it or the socket is closed.
    INT Send(char* lpBuffer, INT iLength, INT iFlags);
    INT Receive(char* lpBuffer, INT* piLength, INT iFlags);
#if defined(WIN16)
    // For callers that keep the length in a full int: the room is bounded
    // to what a 16-bit INT holds, as the INT form bounds it.
    INT Receive(char* lpBuffer, int* piLength, INT iFlags);
#endif
    INT Close();
    INT Bind(CSockAddr& saLocal);
    INT Listen(CSockAddr& saLocal, INT iQueueLen);
    CStreamSocket* Accept(CStreamCallback* pCallback, INT iToken, CSockAddr* psaPeer);
    INT GetPeerName(CSockAddr* psaPeer);
    INT GetSockName(CSockAddr* psaLocal);
    INT SetSockOpt(INT iLevel, INT iOptName, char* lpOptVal, INT iOptLen);

    // TLS on the connected socket, with nothing queued: the certificate must
    // be valid for lpszHost. Returns WSAEWOULDBLOCK and reports SE_SECURE;
    // from then on Send and Receive carry the plain text as before.
    INT Secure(const char* lpszHost, long lTimeoutMs);

private:
    struct BufferDescriptor {
        BufferDescriptor* m_pbdNext;
        char* m_lpOriginalBuffer;
        char* m_lpCurrentBuffer;
        INT m_iLength;
    };

    void AddTail(char* lpOriginalBuffer, char* lpCurrentBuffer, INT iLength);
    void DeleteHead();
    void FlushQueue();
    INT OpenIfClosed();
    INT Fail(INT iError) { return m_iLastError = iError; }

    SOCKET m_s;
    INT m_iLastError;
    CStreamCallback* m_pCallback;
    INT m_iToken;
    SOCKETSTATE m_iState;
    BufferDescriptor* m_pbdHead;
    BufferDescriptor* m_pbdTail;
};
