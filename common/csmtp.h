// CSMTP: delivers one finished message to an SMTP server; CSMTPWithWinMsg
// and CSMTPWithCallback tell the owner how it went.
#pragma once
#include <istream>
#include <string>
#include <windows.h>

#include "caddrlst.h"
#include "cexchange.h"

class CSMTP : public CConnMgrCallback, public CStreamCallback {
public:
    enum RESULT { RESULT_ABORT = 0, RESULT_SUCCESS = 1, RESULT_FAILURE = 2 };
    enum CONSTANTS { MAX_REPLY_SIZE = 512, MAX_LINE_SIZE = 1001 };
    enum EVENT {
        EV_NULLEVENT = 0, EV_CONNECT = 1, EV_CLOSE = 2, EV_CODE_1 = 3, EV_CODE_2 = 4, EV_CODE_3 = 5,
        EV_CODE_4 = 6, EV_CODE_5 = 7, EV_BUFFERFREE = 8, EV_ERROR = 9, EV_ABORT = 10,
        EV_SECURE = 11,   // the TLS handshake succeeded
        EV_INSECURE = 12  // it failed: m_iError says why
    };
    typedef BOOL (CSMTP::*PSTATEFUNC)(EVENT);

    CSMTP();
    virtual ~CSMTP();

    BOOL SendMessage(const char* lpszHost, unsigned short ushPort, std::istream* pisMsgStream,
                     const char* lpszFrom, CAddrList* palAddrList);
    void Abort(BOOL bDoCallback);
    int LastError() const { return m_engine.LastError(); }
    // How long the server may stay silent while an answer is awaited before
    // the exchange fails with LastError WSAETIMEDOUT; 0: for ever.
    // The answer to the end of the text is waited for at least
    // END_OF_TEXT_TIMEOUT: a server may take that long to take the message,
    // and a message given up on too early is sent twice. Unanswered, or
    // with the connection ended before the answer, the failure is
    // LastError ERR_UNCONFIRMED.
    enum { DEFAULT_TIMEOUT = 60000, END_OF_TEXT_TIMEOUT = 10 * 60000 };
    void SetTimeout(DWORD dwMs) { m_engine.SetTimeout(dwMs); }
    // The server's reply that ended the exchange ("" when none did), for
    // the owner to show; a close by the server is LastError WSAEDISCON, a
    // reply past every bound ERR_LONGREPLY.
    const char* LastReply() const { return m_szLastReply; }
    // Why the secure connection or the sign-in failed (a WSAETLS number or
    // an ERR_ of security.h), 0 if neither did; kept apart from LastError,
    // which the next socket event overwrites.
    int SecureError() const { return m_engine.m_iSecureError; }
    // The states the exchange went through last, for a report of where it
    // went wrong.
    std::string States() const { return m_engine.Path(); }

    // Before SendMessage. With security or a sign-in the client greets with
    // EHLO; STARTTLS is then required when asked for. A sign-in uses AUTH
    // PLAIN or LOGIN, whichever the server offers, and only over TLS unless
    // bAllowPlain. The client keeps copies, wiped when the exchange ends.
    void SetSecurity(SECURITY security, long lHandshakeTimeoutMs = HANDSHAKE_TIMEOUT_MS) {
        m_engine.SetSecurity(security, lHandshakeTimeoutMs);
    }
    void SetSignIn(const char* lpszUser, const char* lpszPassword, BOOL bAllowPlain);
    // Before SendMessage: the text has bytes from 0x80 up that must reach
    // the recipient as they are (a message forwarded whole in 8bit). They
    // go with BODY=8BITMIME (RFC 6152) to a server that lists 8BITMIME; a
    // server that does not ends the exchange with LastError ERR_NO8BITMIME
    // (security.h) before the envelope, since any other text goes in seven
    // bits.
    void SetEightBit(BOOL bEightBit) { m_bEightBit = bEightBit; }
    // Whether the last EHLO reply listed the extension ("SIZE", "PIPELINING").
    BOOL HasExtension(const char* lpszKeyword);

    void ConnMgrCallback(int iToken, CConnMgrCallback::RESULT result) override;
    virtual void DoCallback() = 0;
    void StreamCallback(int iToken, CStreamCallback::STREAMEVENT iEvent, int iError, char* lpBuffer) override;

protected:
    RESULT m_result;

private:
    typedef CExchange<CSMTP, EVENT, RESULT, MAX_REPLY_SIZE> ENGINE;
    friend ENGINE;

    CSMTP(const CSMTP&);
    CSMTP& operator=(const CSMTP&);

    void Event(EVENT ev) { m_engine.Event(ev); }
    void NextState(PSTATEFUNC pState) { m_engine.NextState(pState); }
    BOOL Ends(EVENT ev) { return m_engine.Ends(ev); }
    void TakeLine(char* pLine, int iLen);
    void LongLine();
    void BufferSent(char*) { Event(EV_BUFFERFREE); }
    BOOL SendLine() { return m_engine.SendLine(m_szLineBuffer); }
    BOOL SendRecipient(const char* pszRecipient);
    void EndExchange(int iReason = 0);
    void KeepReply(const char* pLine, int iLen);
    BOOL Refused();
    void FreeStrings();
    BOOL SendHello();
    BOOL SendMailFrom();
    BOOL SendEnvelopeGroup();
    void KeepExtension(const char* pLine, int iLen);
    BOOL OffersAuth(const char* pszMechanism);
    BOOL SendSecret(const char* pszFormat, const char* pText, size_t iLen);
    BOOL SendPlainResponse(const char* pszFormat);
    BOOL SignInFailed(int iError);

    BOOL Start(EVENT) { return m_engine.Start(); }
    BOOL AwaitConnection(EVENT ev) { return m_engine.AwaitConnection(ev); }
    BOOL AwaitGreeting(EVENT ev);
    BOOL AwaitHelloResponse(EVENT ev);
    BOOL AwaitEhloResponse(EVENT ev);
    BOOL AwaitStartTlsResponse(EVENT ev);
    BOOL AwaitSecure(EVENT ev);
    BOOL SignIn(EVENT ev);
    BOOL AwaitPlainPrompt(EVENT ev);
    BOOL AwaitLoginUserPrompt(EVENT ev);
    BOOL AwaitLoginPasswordPrompt(EVENT ev);
    BOOL AwaitAuthResponse(EVENT ev);
    BOOL AwaitMailFromResponse(EVENT ev);
    BOOL AwaitRcptToResponse(EVENT ev);
    BOOL AwaitEnvelopeReplies(EVENT ev);
    BOOL SendDataCommand();
    BOOL AwaitDataResponse(EVENT ev);
    BOOL SendData(EVENT ev);
    BOOL AwaitDataTransferResponse(EVENT ev);
    BOOL Quit(EVENT ev);
    BOOL AwaitQuitResponse(EVENT ev);
    BOOL Exit(EVENT ev);
    BOOL Stop(EVENT ev);
    static const ENGINE::STATENAME s_aStates[];

    ENGINE m_engine;
    // The last final reply line, and the one that ended the exchange.
    char m_szReply[MAX_REPLY_SIZE];
    char m_szLastReply[MAX_REPLY_SIZE];
    char m_szLineBuffer[MAX_LINE_SIZE];
    CTextOut m_text;
    std::istream* m_pisMsgStream;
    char* m_pszFrom;
    CAddrList* m_palAddrList;
    char* m_pszAuthUser;
    char* m_pszAuthPassword;
    BOOL m_bAllowPlainAuth;
    CCapabilities m_extensions;
    BOOL m_bFirstEhloLine;  // the next line of the EHLO reply names the server
    int m_iReplyLines;      // continuation lines of the reply being read
    // With PIPELINING the envelope's commands go out in one write, kept
    // here unchanged until the socket has sent them, and their replies are
    // counted in.
    std::string m_strEnvelope;
    int m_iRepliesDue;
    BOOL m_bEnvelopeRefused;
    BOOL m_bQuitSent;  // QUIT went out behind the end of the text
    BOOL m_bEightBit = FALSE;
};

class CSMTPWithWinMsg : public CSMTP {
public:
    CSMTPWithWinMsg(HWND hwnd, UINT msg, int iToken) : m_hwnd(hwnd), m_msg(msg), m_iToken(iToken) {}
    void DoCallback() override;

private:
    HWND m_hwnd;
    UINT m_msg;
    int m_iToken;
};

class CSMTPCallback {
public:
    virtual void SMTPCallback(int iToken, CSMTP::RESULT result) = 0;
};

class CSMTPWithCallback : public CSMTP {
public:
    CSMTPWithCallback(CSMTPCallback* pCallback, int iToken) : m_pCallback(pCallback), m_iToken(iToken) {}
    virtual ~CSMTPWithCallback() {}
    void DoCallback() override;

private:
    CSMTPCallback* m_pCallback;
    int m_iToken;
};
