// CExchange: the engine that each protocol client holds for its exchange
// with a server. It runs the client's state machine and names its states,
// connects and upgrades the connection to TLS, assembles reply lines from
// what the socket delivers, sends commands without blocking, keeps the
// inactivity limit and ends the exchange. The clients keep their own
// classes, events, results and state functions: the engine reaches them by
// the names the three share (the states Start, AwaitConnection,
// AwaitGreeting, AwaitSecure, AwaitQuitResponse, Exit and Stop; the events
// EV_NULLEVENT, EV_CONNECT, EV_CLOSE, EV_ERROR, EV_ABORT, EV_SECURE and
// EV_INSECURE; m_result) and through three calls each client makes:
//   TakeLine(pLine, iLen)  a complete line, in place, without its CR LF
//   LongLine()             the receive buffer is full and holds no line end
//   BufferSent(lpBuffer)   a buffer that the socket had queued has gone out
#pragma once
#include <windows.h>

#include <cstring>
#include <istream>
#include <memory>
#include <string>
#include <win/securesock.h>

#include "cconnmgr.h"
#include "csocket.h"
#include "cstrlist.h"
#include "ctimeout.h"
#include "security.h"
#include "utility.h"
#include "wscassert.h"

// Frees a copy made by DuplicateString and nulls the pointer.
void FreeString(char*& psz);

// One row of a client's table of its states.
#define EXCHANGE_STATE(cls, name) {&cls::name, #name}

// What the engine does the same whatever the client: the bytes received
// and not yet taken (one large read-ahead feeding the client's receive
// buffer), the buffers the socket still holds, and the trace.
class CExchangeIO {
public:
    CExchangeIO(char* pBuffer, int iSize);
    CExchangeIO(const CExchangeIO&) = delete;
    CExchangeIO& operator=(const CExchangeIO&) = delete;

    // One read into the read-ahead, which is empty whenever this is
    // called; 0, or the error of a broken connection.
    int Receive(CStreamSocket& sock);
    BOOL AheadFull() const { return m_iAheadLen == READ_AHEAD_SIZE; }
    BOOL AheadHeld() const { return m_iAheadLen > 0; }
    // Moves what fits from the read-ahead behind the bytes not yet taken.
    void Fill();
    // The next complete line, which stays in place until the next Fill.
    char* NextLine(int* piLen);
    char* Pending(int* piLen) {
        *piLen = m_iLen - m_iStart;
        return m_pBuffer + m_iStart;
    }
    BOOL Full() const { return m_iStart == 0 && m_iLen == m_iSize; }
    // The full buffer is dropped but for its last byte (perhaps the CR of
    // the line's end), and so is the rest of the line as it arrives; its
    // end comes to NextLine as a line of its own, with Cut() TRUE.
    void CutLine();
    BOOL Cutting() const { return m_bCutting; }
    BOOL Cut() const { return m_bCut; }
    BOOL Held() const { return m_iLen > m_iStart || m_iAheadLen > 0 || m_bCutting; }
    void DropPending() { m_iStart = m_iLen = 0; }
    // The first n bytes not yet taken are taken: the start of a line too
    // long for the buffer, which the client keeps by itself.
    void Take(int n) { m_iStart += n; }
    void Clear();

    // 0 when the socket took the n bytes, WSAEWOULDBLOCK when it queued
    // them (p is then remembered until Sent names it), else the error.
    // The socket's length is an INT, 16 bits in the 16-bit build: a longer
    // buffer goes in pieces, and has gone when its last piece has.
    int Send(CStreamSocket& sock, char* p, int n);
    BOOL Queued(const char* p) const;
    // The socket reports a queued piece gone: the start of the buffer it
    // belongs to once that buffer has gone whole (it is forgotten), else
    // NULL.
    char* Sent(const char* pPiece);

    static void Trace(const char* pszClass, const char* pszFrom, const char* pszTo);
    [[noreturn]] static void Fatal(const char* pszClass, const char* pszWhat);

private:
    enum { READ_AHEAD_SIZE = 16384, MAX_QUEUED = 8 };
    struct QUEUED {
        char* p;
        int n;
        int iPieces;  // still in the socket's queue
    };

    char* m_pBuffer;
    int m_iSize;
    int m_iStart;  // the bytes before it are taken
    int m_iLen;
    char m_szReadAhead[READ_AHEAD_SIZE];
    int m_iAheadStart;
    int m_iAheadLen;
    BOOL m_bCutting;  // the rest of a cut line is being dropped
    BOOL m_bCut;      // the line NextLine gave last is the end of a cut one
    QUEUED m_aQueued[MAX_QUEUED];
    int m_iQueued;
};

// The text of a message or an article on its way to the server (SMTP's
// DATA, NNTP's POST): read line by line from a stream, each line with CR
// LF and a leading dot doubled, gathered into blocks, so that the text
// goes out in few sends rather than one per line. A queued block stays
// unchanged until the socket has sent it. The end line (".") is the
// client's: it may go out with more behind it.
class CTextOut {
public:
    // The longest line taken as it stands; a longer one ends the text.
    enum { MAX_TEXT_LINE = 998 };
    enum STEP {
        TEXT_MORE,    // call again at once
        TEXT_WAIT,    // a block waits in the socket's queue: call again once it has gone
        TEXT_END,     // every line has been handed to the socket; the end line may follow
        TEXT_FAILED,  // the exchange has failed (Exit is selected): the text could not be
                      // read, held a line too long, or could not be sent
    };

    CTextOut() : m_pis(nullptr), m_bSevenBit(FALSE), m_dwLimit(0), m_dwBytes(0), m_iBlockLen(0) {}
    CTextOut(const CTextOut&) = delete;
    CTextOut& operator=(const CTextOut&) = delete;

    // With bSevenBit, every byte loses its eighth bit on the way. A text
    // that becomes more than dwLimit bytes on the wire (0: no limit) fails
    // with the reason WSAEMSGSIZE before its end goes out.
    void Begin(std::istream* pis, BOOL bSevenBit, DWORD dwLimit = 0);
    const char* Block() const { return m_pBlock.get(); }
    void Reset() { m_iBlockLen = 0; }

    // One step; engine is the client's CExchange.
    template <class ENGINE>
    STEP Step(ENGINE& engine) {
        if (engine.Queued(Block())) return TEXT_WAIT;
        // A stream that cannot be read would look like the end of the text
        // and deliver a truncated one: the end never goes out (the lines
        // before it do, as they would have one by one).
        if ((m_pis->rdstate() & ~std::ios::eofbit) != 0) return Failed(engine, 0);
        BOOL bEnd = m_pis->peek() == std::char_traits<char>::eof();
        // The block goes out when the longest line might not fit, and at
        // the end of the text; while it waits in the queue nothing is added.
        if (m_iBlockLen > 0 && (bEnd || BLOCK_SIZE - m_iBlockLen < MAX_LINE_OUT)) {
            if (!SendBlock(engine)) return TEXT_FAILED;
            if (engine.Queued(Block()) && !bEnd) return TEXT_WAIT;
        }
        if (bEnd) return TEXT_END;
        int iReason = TakeLine();
        return iReason < 0 ? TEXT_MORE : Failed(engine, iReason);
    }

private:
    enum {
        BLOCK_SIZE = 16384,
        LINE_SIZE = 1001,
        // The most that one line becomes on the wire: every byte a line
        // end or a stuffed dot, then the final CR LF.
        MAX_LINE_OUT = 2 * LINE_SIZE + 2
    };

    // The next line into the block: -1, or why the text cannot go (0 for
    // a line too long, WSAEMSGSIZE past the limit).
    int TakeLine();
    template <class ENGINE>
    BOOL SendBlock(ENGINE& engine) {
        int iLen = m_iBlockLen;
        m_iBlockLen = 0;
        return engine.Send(m_pBlock.get(), iLen);
    }
    // The lines before the failure go out; the end of the text never does.
    template <class ENGINE>
    STEP Failed(ENGINE& engine, int iReason) {
        if (m_iBlockLen > 0 && !SendBlock(engine)) return TEXT_FAILED;
        if (iReason != 0) engine.m_iReason = iReason;
        engine.Fail(ENGINE::CLIENT::RESULT_FAILURE);
        return TEXT_FAILED;
    }

    std::istream* m_pis;
    BOOL m_bSevenBit;
    DWORD m_dwLimit;
    DWORD m_dwBytes;
    std::unique_ptr<char[]> m_pBlock;
    int m_iBlockLen;
    char m_szLine[LINE_SIZE];
};

// A server's list of what it can do (EHLO's extensions, CAPA, CAPABILITIES),
// one line each, kept as far as any server's list goes.
class CCapabilities {
public:
    // Lines past the first MAX_KEPT are read and dropped; a list that goes
    // past MAX_LINES has no end, or none worth waiting for.
    enum { MAX_KEPT = 64, MAX_LINES = 1000 };

    CCapabilities() : m_iLines(0) {}
    ~CCapabilities() { Forget(); }
    CCapabilities(const CCapabilities&) = delete;
    CCapabilities& operator=(const CCapabilities&) = delete;

    // FALSE once the list is too long to be a server's.
    BOOL Keep(const char* pLine, int iLen);
    // The keyword first, in any case, then the end, a blank or "=".
    BOOL Has(const char* pszKeyword);
    // More lines came than MAX_KEPT.
    BOOL Overflowed() const { return m_iLines > MAX_KEPT; }
    CStringList* List() { return &m_slLines; }
    void Forget();

private:
    CStringList m_slLines;
    int m_iLines;
};

template <class T, class EVENT, class RESULT, int MAX_REPLY_SIZE>
class CExchange : public CTimeoutCallback {
public:
    typedef T CLIENT;
    typedef BOOL (T::*PSTATEFUNC)(EVENT);
    struct STATENAME {
        PSTATEFUNC pState;
        const char* pszName;
    };

    // pNames: the client's table of its states, ended by a row of nulls.
    // pResting: a state in which the client waits for its owner, not for
    // the server (none: NULL).
    CExchange(T* pClient, const char* pszClass, const STATENAME* pNames, PSTATEFUNC pResting = NULL)
        : m_iError(0), m_iReason(0), m_pszHost(nullptr), m_ushPort(0), m_bDoCallback(FALSE),
          m_security(SECURITY_NONE), m_iSecureError(0), m_lHandshakeTimeoutMs(HANDSHAKE_TIMEOUT_MS),
          m_bSecured(FALSE), m_io(m_szReceiveBuffer, MAX_REPLY_SIZE), m_pClient(pClient), m_pszClass(pszClass),
          m_pNames(pNames), m_pResting(pResting), m_pState(&T::Stop), m_iPath(0),
          m_dwTimeout(60000), m_pLongWait(NULL), m_dwLongWait(0), m_dwRunningLimit(0), m_bTimedOut(FALSE) {
        m_connmgr.SetCallback(pClient, 0);
        m_timeout.SetCallback(this, 0);
    }
    ~CExchange() { FreeString(m_pszHost); }
    CExchange(const CExchange&) = delete;
    CExchange& operator=(const CExchange&) = delete;

    // ---- the machine ----

    // The state, and while it returns TRUE the state it chose, at once.
    void Event(EVENT ev) {
        if ((m_pClient->*m_pState)(ev))
            while ((m_pClient->*m_pState)(T::EV_NULLEVENT)) {
            }
        KeepTimeout();
    }
    // Every change of state goes through here, and into the trace.
    void NextState(PSTATEFUNC pState) {
        CExchangeIO::Trace(m_pszClass, Name(m_pState), Name(pState));
        m_aPath[m_iPath++ % PATH_SIZE] = pState;
        m_pState = pState;
    }
    BOOL In(PSTATEFUNC pState) const { return m_pState == pState; }
    BOOL Stopped() const { return m_pState == &T::Stop; }
    // The states the machine went through last, the oldest first, for a
    // report of where an exchange went wrong.
    std::string Path() const {
        std::string str;
        for (int i = m_iPath > PATH_SIZE ? m_iPath - PATH_SIZE : 0; i < m_iPath; ++i)
            str += std::string(str.empty() ? "" : " ") + Name(m_aPath[i % PATH_SIZE]);
        return str;
    }

    // A start operation's part: the host and port copied, and nothing left
    // of an exchange before.
    void Begin(const char* pszHost, unsigned short ushPort) {
        FreeString(m_pszHost);
        m_pszHost = DuplicateString(pszHost);
        m_ushPort = ushPort;
        m_io.Clear();
        m_iError = m_iReason = m_iSecureError = 0;
        m_bSecured = FALSE;
        m_bDoCallback = TRUE;
    }
    void Abort(BOOL bDoCallback) {
        m_bDoCallback = bDoCallback;
        Event(T::EV_ABORT);
    }
    // m_result, then the next state (Exit unless said); TRUE, as a state
    // that chose returns.
    BOOL Fail(RESULT result, PSTATEFUNC pNext = &T::Exit) {
        m_pClient->m_result = result;
        NextState(pNext);
        return TRUE;
    }
    // The same with the reason the client found (an ERR_ of security.h),
    // which the socket's later notices do not overwrite.
    BOOL Fail(RESULT result, int iReason, PSTATEFUNC pNext) {
        m_iReason = iReason;
        return Fail(result, pNext);
    }
    // EV_CLOSE and EV_ABORT as every waiting state takes them: the exchange
    // ends. An abort that the inactivity limit made is a failure.
    BOOL Ends(EVENT ev) {
        if (ev != T::EV_CLOSE && ev != T::EV_ABORT) return FALSE;
        return Fail(ev == T::EV_CLOSE ? T::RESULT_FAILURE : AbortResult());
    }
    RESULT AbortResult() const { return m_bTimedOut ? T::RESULT_FAILURE : T::RESULT_ABORT; }
    int LastError() const { return m_iReason != 0 ? m_iReason : m_iError; }

    // ---- the shared states ----

    // The next state before the call: its result may come inside it.
    BOOL Start() {
        NextState(&T::AwaitConnection);
        m_connmgr.Connect(m_pszHost, m_ushPort, &m_sock, m_pClient, 0);
        return TRUE;
    }
    BOOL AwaitConnection(EVENT ev) {
        switch (ev) {
        case T::EV_CONNECT:
            if (m_security == SECURITY_TLS) return StartSecure();
            NextState(&T::AwaitGreeting);
            return TRUE;
        case T::EV_ERROR:
            return Fail(T::RESULT_FAILURE);
        case T::EV_ABORT:
            m_connmgr.Abort(FALSE);
            return Fail(AbortResult());
        default:
            return FALSE;
        }
    }
    // After the server's yes to the upgrade. Anything it sent behind that
    // answer came in clear, where only the handshake belongs: it could be
    // someone else's words taken later for the server's, so the exchange
    // ends rather than read or drop them.
    BOOL Upgrade() {
        if (m_io.Held()) {
            m_iSecureError = ERR_EARLYDATA;
            return Fail(T::RESULT_FAILURE);
        }
        return StartSecure();
    }
    BOOL StartSecure() {
        NextState(&T::AwaitSecure);
        int iResult = m_sock.Secure(m_pszHost, m_lHandshakeTimeoutMs);
        if (iResult != 0 && iResult != WSAEWOULDBLOCK) {
            m_iError = m_iSecureError = iResult;
            Fail(T::RESULT_FAILURE);
        }
        return TRUE;
    }
    // EV_SECURE and EV_INSECURE; on a secured upgrade the client goes on
    // with pAfterUpgrade (TLS from the start goes on to the greeting).
    BOOL AwaitSecure(EVENT ev, BOOL (T::*pAfterUpgrade)()) {
        if (ev == T::EV_INSECURE) {
            // Plain text in place of the handshake, on an upgrade: the same
            // as when it came behind the answer.
            BOOL bEarly = m_iError == WSAETLSPLAIN && m_security == SECURITY_STARTTLS;
            m_iSecureError = bEarly ? ERR_EARLYDATA : m_iError;
            return Fail(T::RESULT_FAILURE);  // nothing can be said on this connection
        }
        if (ev != T::EV_SECURE) return FALSE;
        m_bSecured = TRUE;
        if (m_security == SECURITY_TLS) {
            NextState(&T::AwaitGreeting);
            return TRUE;
        }
        return (m_pClient->*pAfterUpgrade)();
    }
    // Exit's part: the connection closed and every byte of it forgotten,
    // Stop selected; TRUE when the owner is then to be told (a WithCallback
    // owner is called once the client is in Stop).
    BOOL Exit() {
        m_sock.Close();
        m_io.Clear();
        FreeString(m_pszHost);
        NextState(&T::Stop);
        return m_bDoCallback;
    }

    // ---- sending ----

    // n bytes from p, which the client leaves untouched while Queued(p);
    // FALSE, with Exit selected, when they cannot be sent.
    BOOL Send(char* p, int n, RESULT resultOnFailure = T::RESULT_FAILURE) {
        int iResult = m_io.Send(m_sock, p, n);
        if (iResult == 0 || iResult == WSAEWOULDBLOCK) return TRUE;
        m_iError = iResult;
        Fail(resultOnFailure);
        return FALSE;
    }
    BOOL SendLine(char* psz, RESULT resultOnFailure = T::RESULT_FAILURE) {
        return Send(psz, static_cast<int>(std::strlen(psz)), resultOnFailure);
    }
    BOOL Queued(const char* p) const { return m_io.Queued(p); }

    // ---- what the client's callbacks hand on ----

    void ConnMgrCallback(CConnMgrCallback::RESULT result) {
        ASSERT(result != CConnMgrCallback::INVALID_RESULT);
        if (result == CConnMgrCallback::OK_CONNECTED) {
            Event(T::EV_CONNECT);
        } else if (result == CConnMgrCallback::ERR_NOTCONNECTED) {
            m_iError = m_connmgr.LastError();
            Event(T::EV_ERROR);
        }
    }
    void StreamCallback(CStreamCallback::STREAMEVENT iEvent, int iError, char* lpBuffer) {
        m_iError = iError;
        m_timeout.Touch();
        switch (iEvent) {
        case CStreamCallback::SE_DATAREADY:
            Receive();
            break;
        case CStreamCallback::SE_DATASENT:
            if (char* p = m_io.Sent(lpBuffer)) m_pClient->BufferSent(p);
            break;
        case CStreamCallback::SE_CLOSE:
            if (iError == 0) m_iError = WSAEDISCON;
            Event(T::EV_CLOSE);
            break;
        case CStreamCallback::SE_SECURE:
            Event(iError == 0 ? T::EV_SECURE : T::EV_INSECURE);
            break;
        default:
            CExchangeIO::Fatal(m_pszClass, "Unexpected socket event in %s::StreamCallback");
        }
    }
    // The server has said nothing for the whole limit: the exchange ends
    // as an abort does, but as a failure the owner is told of; unless only
    // QUIT was unanswered, which is as good as the server's close.
    void TimeoutCallback(int) override {
        m_iError = WSAETIMEDOUT;
        if (In(&T::AwaitQuitResponse)) {
            Event(T::EV_CLOSE);
            return;
        }
        m_bTimedOut = TRUE;
        Event(T::EV_ABORT);
        m_bTimedOut = FALSE;
        if (!Stopped()) {
            Fail(T::RESULT_FAILURE);
            Event(T::EV_NULLEVENT);
        }
    }
    void SetTimeout(DWORD dwMs) { m_dwTimeout = dwMs; }
    // The wait in pState lasts at least dwMinimumMs, whatever the setting
    // (but for none at all, 0).
    void SetLongWait(PSTATEFUNC pState, DWORD dwMinimumMs) {
        m_pLongWait = pState;
        m_dwLongWait = dwMinimumMs;
    }
    // The abort running is the inactivity limit's.
    BOOL TimingOut() const { return m_bTimedOut; }
    void SetSecurity(SECURITY security, long lHandshakeTimeoutMs) {
        m_security = security;
        m_lHandshakeTimeoutMs = lHandshakeTimeoutMs;
    }

    // ---- the receive buffer, for a client's LongLine ----

    char* Pending(int* piLen) { return m_io.Pending(piLen); }
    void CutLine() { m_io.CutLine(); }
    BOOL Cutting() const { return m_io.Cutting(); }
    BOOL Cut() const { return m_io.Cut(); }
    void DropPending() { m_io.DropPending(); }
    void TakePending(int n) { m_io.Take(n); }

    CConnMgr m_connmgr;
    CStreamSocket m_sock;
    int m_iError;      // the last Winsock error seen
    int m_iReason;     // what the client found wrong with the server, 0 if nothing
    char* m_pszHost;   // owned copy, until Exit
    unsigned short m_ushPort;
    BOOL m_bDoCallback;
    SECURITY m_security;
    int m_iSecureError;  // why the secure connection or the sign-in failed
    long m_lHandshakeTimeoutMs;
    BOOL m_bSecured;

private:
    enum { PATH_SIZE = 8, READS_PER_NOTICE = 4 };

    const char* Name(PSTATEFUNC pState) const {
        for (const STATENAME* p = m_pNames; p->pState != NULL; ++p)
            if (p->pState == pState) return p->pszName;
        return "?";
    }

    // The wait for the server runs from the start of the exchange to its
    // end, but for the resting state; a change of its limit starts it anew.
    void KeepTimeout() {
        if (Stopped() || (m_pResting != NULL && In(m_pResting))) {
            m_timeout.Stop();
            return;
        }
        DWORD dwLimit = m_dwTimeout;
        if (dwLimit != 0 && m_pLongWait != NULL && In(m_pLongWait) && m_dwLongWait > dwLimit) dwLimit = m_dwLongWait;
        if (m_timeout.Running() && dwLimit == m_dwRunningLimit) return;
        m_dwRunningLimit = dwLimit;
        m_timeout.Start(dwLimit);
    }

    // A read per notice, as the reply lines need. While reads come back
    // full the next follows at once (inside a message or an article the
    // server sends without waiting for a command), up to a bound that
    // leaves the window system its turn; the rest brings the next notice.
    // A receive that failed means the connection broke: the exchange ends
    // as when the server closes it, rather than the program.
    void Receive() {
        for (int iReads = 1;; ++iReads) {
            int iResult = m_io.Receive(m_sock);
            if (iResult != 0) {
                m_iError = iResult;
                if (!Stopped()) Event(T::EV_CLOSE);
                return;
            }
            BOOL bFull = m_io.AheadFull();
            while (!Stopped() && m_io.AheadHeld()) {
                m_io.Fill();
                TakeLines();
            }
            if (!bFull || iReads == READS_PER_NOTICE || Stopped()) return;
        }
    }
    // Each line runs its events to the end before the next is taken. A
    // buffer that the client leaves full is dropped: nothing more fits.
    void TakeLines() {
        int iLen = 0;
        for (char* pLine; !Stopped() && (pLine = m_io.NextLine(&iLen)) != NULL;) m_pClient->TakeLine(pLine, iLen);
        if (Stopped() || !m_io.Full()) return;
        m_pClient->LongLine();
        if (!Stopped() && m_io.Full()) m_io.DropPending();
    }

    char m_szReceiveBuffer[MAX_REPLY_SIZE];
    CExchangeIO m_io;
    T* m_pClient;
    const char* m_pszClass;
    const STATENAME* m_pNames;
    PSTATEFUNC m_pResting;
    PSTATEFUNC m_pState;
    PSTATEFUNC m_aPath[PATH_SIZE];
    int m_iPath;
    CTimeout m_timeout;
    DWORD m_dwTimeout;
    PSTATEFUNC m_pLongWait;
    DWORD m_dwLongWait;
    DWORD m_dwRunningLimit;
    BOOL m_bTimedOut;  // the abort running is the inactivity limit's
};
