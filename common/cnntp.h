// CNNTP: the news program's connection to an NNTP server, one operation at a
// time on request, each completed by a message posted to the window that
// asked; headers, articles and overview ranges arrive in temporary files.
// After the greeting the client asks the server what it can do, so that a
// group can be listed from its overview where the server keeps one.
#pragma once
#include <windows.h>
#include <win/textfile.h>

#include "cconnmgr.h"
#include "csocket.h"
#include "ctimeout.h"
#include "security.h"

class CNNTP : public CConnMgrCallback, public CStreamCallback, public CTimeoutCallback {
public:
    enum RESULT { RESULT_ABORT = 0, RESULT_SUCCESS = 1, RESULT_FAILURE = 2, RESULT_FATALERROR = 3 };
    enum CONSTANTS { MAX_REPLY_SIZE = 1001, MAX_LINE_SIZE = 200 };
    enum EVENT {
        EV_NULLEVENT = 0, EV_CONNECT = 1, EV_CLOSE = 2, EV_DATA = 3, EV_ENDDATA = 4, EV_CODE1 = 5,
        EV_CODE2 = 6, EV_CODE3 = 7, EV_CODE4 = 8, EV_CODE5 = 9, EV_ERROR = 10, EV_ABORT = 11,
        EV_GROUP = 12, EV_NEXTHEADER = 13, EV_HEADER = 14, EV_ARTICLE = 15, EV_QUIT = 16,
        EV_SECURE = 17,   // the TLS handshake succeeded
        EV_INSECURE = 18, // it failed: m_iError says why
        EV_OVERVIEW = 19
    };
    typedef BOOL (CNNTP::*PSTATEFUNC)(EVENT);

    // Handed to the owner with a successful Header, NextHeader, Article or
    // Overview; the owner frees pszFilename (delete[]) and the structure
    // (delete). For Overview, lArticleNum is the range's last number and
    // the file holds the server's overview lines as they came.
    struct ARTICLEANDFILENAME {
        long lArticleNum;
        char* pszFilename;
    };

    CNNTP();
    virtual ~CNNTP();

    void Connect(HWND hwnd, UINT msg, char* lpszHost, unsigned short ushPort);
    void Group(HWND hwnd, UINT msg, char* pszGroup);
    void Header(HWND hwnd, UINT msg);
    void NextHeader(HWND hwnd, UINT msg);
    void Article(HWND hwnd, UINT msg, long lArticle);
    // The overview lines of articles lFirst to lLast of the selected group.
    // Success carries the file, or 0 when the range holds no article;
    // failure leaves the connection usable, and HasOverview() then tells
    // whether the server has no overview after all.
    void Overview(HWND hwnd, UINT msg, long lFirst, long lLast);
    void Quit(HWND hwnd, UINT msg);
    void Abort(HWND hwnd, UINT msg, BOOL bDoCallback);
    int LastError() const { return m_iError; }
    // How long the server may stay silent while an answer is awaited before
    // the exchange fails with LastError WSAETIMEDOUT; 0: for ever.
    enum { DEFAULT_TIMEOUT = 60000 };
    void SetTimeout(DWORD dwMs) { m_dwTimeout = dwMs; }
    // The largest header or article stored, in bytes as on disk; a longer
    // one ends the connection with RESULT_FAILURE and LastError WSAEMSGSIZE,
    // and its file is removed. 0: no limit.
    enum { DEFAULT_SIZE_LIMIT = 100ul * 1024 * 1024 };
    void SetSizeLimit(DWORD dwBytes) { m_dwSizeLimit = dwBytes; }
    // The server's last refusal of an operation or the connection ("" when
    // none came); a close by the server is LastError WSAEDISCON.
    const char* LastReply() const { return m_szLastReply; }
    // FALSE once the connection has ended (or never began): a request then
    // brings no completion, not even Quit.
    BOOL Connected() const { return m_pState != &CNNTP::Stop; }
    // TRUE while Overview may work: the server listed OVER, or it could
    // not say what it can do and may still answer XOVER.
    BOOL HasOverview() const { return m_overview != OV_NONE; }
    // The first and last article numbers of the last group selected; the
    // last is below the first when the group is empty or the reply gave
    // no numbers.
    long GroupFirst() const { return m_lGroupFirst; }
    long GroupLast() const { return m_lGroupLast; }

    // Why the secure connection or the sign-in failed (a WSAETLS number or
    // an ERR_ of security.h), 0 if neither did; kept apart from LastError,
    // which the next socket event overwrites.
    int SecureError() const { return m_iSecureError; }

    // Before Connect: TLS from the start, or STARTTLS after the greeting
    // (required: the Connect fails without it). A sign-in answers the
    // server's 480 with AUTHINFO USER and PASS once per connection, over
    // TLS only unless bAllowPlain; the copies are wiped at the end.
    void SetSecurity(SECURITY security, long lHandshakeTimeoutMs = HANDSHAKE_TIMEOUT_MS) {
        m_security = security;
        m_lHandshakeTimeoutMs = lHandshakeTimeoutMs;
    }
    void SetSignIn(const char* lpszUser, const char* lpszPassword, BOOL bAllowPlain);

    void ConnMgrCallback(int iToken, CConnMgrCallback::RESULT result) override;
    void StreamCallback(int iToken, CStreamCallback::STREAMEVENT iEvent, int iError, char* lpBuffer) override;
    void TimeoutCallback(int iToken) override;

private:
    CNNTP(const CNNTP&);
    CNNTP& operator=(const CNNTP&);

    // How the server lists overview ranges: not at all, with OVER, with
    // XOVER, or perhaps with XOVER (a server that cannot list its
    // capabilities; its first answer decides).
    enum OVERVIEWCMD { OV_NONE, OV_OVER, OV_XOVER, OV_XOVER_UNTRIED };

    void Event(EVENT ev);
    void KeepTimeout();
    void NextState(PSTATEFUNC pState) { m_pState = pState; }
    void Request(HWND hwnd, UINT msg, EVENT ev);
    BOOL ReadReplyData();
    BOOL LineComplete();
    void CopyLine();
    void ShrinkReceiveBuffer();
    BOOL MessageTerminator();
    enum NUMBER { NUMBER_NONE, NUMBER_READ, NUMBER_TOO_LARGE };
    NUMBER ReadNumbers(long* plValues, int iMax, int* piRead);
    EVENT LineEvent();
    void LineTooLong();
    void CutLongLine();
    void SkipRestOfLine();
    BOOL SendCommand(RESULT resultOnFailure);
    void Post(RESULT result, LPARAM lParam);
    BOOL Unusable(BOOL bKeepReply);
    BOOL Declined();
    void KeepReply();
    BOOL MakeTempFile();
    void DiscardFile();
    void DropPreparedFile();
    void FreeStrings();
    BOOL StartSecure();
    BOOL AsksSignIn(EVENT ev);
    BOOL StartSignIn(PSTATEFUNC pAfter);
    BOOL SignInRefused(int iError);

    BOOL Start(EVENT ev);
    BOOL AwaitConnection(EVENT ev);
    BOOL AwaitSecure(EVENT ev);
    BOOL AwaitGreeting(EVENT ev);
    BOOL AskCapabilities();
    BOOL AwaitCapabilities(EVENT ev);
    BOOL ReadCapabilities(EVENT ev);
    BOOL AwaitStartTlsResponse(EVENT ev);
    BOOL AwaitAuthUserResponse(EVENT ev);
    BOOL AwaitAuthPassResponse(EVENT ev);
    BOOL ResendCommand(EVENT ev);
    BOOL Idle(EVENT ev);
    BOOL SendGroup(EVENT ev);
    BOOL AwaitGroupResponse(EVENT ev);
    BOOL SendNext(EVENT ev);
    BOOL AwaitNextResponse(EVENT ev);
    BOOL SendHeader(EVENT ev);
    BOOL SendArticle(EVENT ev);
    BOOL SendOverview(EVENT ev);
    BOOL AwaitOverviewResponse(EVENT ev);
    BOOL OpenFile(EVENT ev);
    BOOL RetrieveLine(EVENT ev);
    BOOL Quit(EVENT ev);
    BOOL AwaitQuitResponse(EVENT ev);
    BOOL Exit(EVENT ev);
    BOOL Stop(EVENT ev);

    RESULT m_result;
    CConnMgr m_connmgr;
    CStreamSocket m_sock;
    CTimeout m_timeout;
    DWORD m_dwTimeout;
    DWORD m_dwSizeLimit;
    DWORD m_dwArticleSize;  // of the header or article being written
    char m_szReceiveBuffer[MAX_REPLY_SIZE];
    int m_iReceiveBufferLen;
    char m_szReplyLineBuffer[MAX_REPLY_SIZE];
    // The line's length: a NUL byte in it is data, not its end.
    int m_iReplyLineLen;
    char m_szLineBuffer[MAX_LINE_SIZE];
    char m_szLastReply[MAX_REPLY_SIZE];
    PSTATEFUNC m_pState;
    int m_iError;
    char* m_pszHost;
    unsigned short m_ushPort;
#ifdef WIN16
    char m_szFileName[255];
#else
    char m_szFileName[256];
#endif
    BOOL m_bDoCallback;
    TextOFStream m_ofsFile;
    HWND m_hwnd;
    UINT m_msg;
    BOOL m_bDataMode;
    char* m_pszGroup;
    long m_lArticle;
    OVERVIEWCMD m_overview;
    long m_lGroupFirst;
    long m_lGroupLast;
    long m_lRangeFirst;
    long m_lRangeLast;
    BOOL m_bCutLines;  // a transfer whose long lines are cut, not fatal
    BOOL m_bSkipLine;  // the rest of a cut line is being dropped
    BOOL m_bFilePrepared;  // m_ofsFile is open for the reply to a command sent
    SECURITY m_security;
    int m_iSecureError;
    long m_lHandshakeTimeoutMs;
    BOOL m_bSecured;
    char* m_pszAuthUser;
    char* m_pszAuthPassword;
    BOOL m_bAllowPlainAuth;
    BOOL m_bSignInTried;
    // The command the server answered with 480, sent again after the sign-in
    // into the state that awaited its reply.
    char m_szPendingCommand[MAX_LINE_SIZE];
    PSTATEFUNC m_pAfterSignIn;
};
