// CSMTP: the SMTP sending state machine and its completion variants.
#include "csmtp.h"

#include <cstdio>
#include <cstring>
#include <cctype>
#include <string>

#include "cwinsock.h"
#include "replyline.h"
#include "utility.h"
#include "wscassert.h"

namespace {

// Sent from a constant, never from m_szLineBuffer, so that it can go out
// while message text still waits in the socket's queue.
char s_szQuit[] = "QUIT\r\n";

const size_t kMaxFrom = CSMTP::MAX_LINE_SIZE - 1 - std::strlen("MAIL FROM:<> BODY=8BITMIME\r\n");
const size_t kMaxRecipient = CSMTP::MAX_LINE_SIZE - 1 - std::strlen("RCPT TO:<>\r\n");
const int kMaxTextLine = 998;

void FreeString(char*& psz) {
    delete[] psz;
    psz = nullptr;
}

bool Fits(const char* psz, size_t iMax) { return std::strlen(psz) <= iMax && !HasLineBreak(psz); }

// The most that one text line becomes on the wire: every byte a line end
// or a stuffed dot, then the final CR LF.
const int kMaxTextLineOut = 2 * CSMTP::MAX_LINE_SIZE + 2;

// Appends one line of the message text to pOut as it goes on the wire and
// returns its length. Seven bits first, so that a byte which becomes CR, LF
// or a dot is treated as one. A CR or LF inside the line ends a line there:
// a lone one would be a line end to some servers and not to others, and
// could carry a "." line past the check below. A CR just before the line's
// own end is part of that end. Each piece that begins with a dot is stuffed.
int AppendTextLine(char* pLine, int iLen, char* pOut, BOOL bEightBit) {
    if (!bEightBit)
        for (int i = 0; i < iLen; ++i) pLine[i] = static_cast<char>(pLine[i] & 0x7F);
    if (iLen > 0 && pLine[iLen - 1] == '\r') --iLen;
    char* p = pOut;
    BOOL bStart = TRUE;
    for (int i = 0; i < iLen; ++i) {
        char c = pLine[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < iLen && pLine[i + 1] == '\n') ++i;
            *p++ = '\r';
            *p++ = '\n';
            bStart = TRUE;
            continue;
        }
        if (bStart && c == '.') *p++ = '.';
        bStart = FALSE;
        *p++ = c;
    }
    *p++ = '\r';
    *p++ = '\n';
    return static_cast<int>(p - pOut);
}

// Keywords and mechanisms of EHLO are case-insensitive.
bool SameLetters(const char* p, const char* q, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(p[i])) != std::toupper(static_cast<unsigned char>(q[i])) ||
            p[i] == '\0')
            return false;
    return true;
}

}  // namespace

CSMTP::CSMTP()
    : m_result(RESULT_ABORT), m_dwTimeout(DEFAULT_TIMEOUT), m_iReplyLen(0), m_bBufferQueued(FALSE), m_iSendBlockLen(0),
      m_bBlockQueued(FALSE), m_pState(&CSMTP::Stop), m_iError(0),
      m_pszHost(nullptr), m_ushPort(0), m_pisMsgStream(nullptr), m_pszFrom(nullptr),
      m_palAddrList(nullptr), m_bDoCallback(FALSE), m_security(SECURITY_NONE), m_iSecureError(0),
      m_lHandshakeTimeoutMs(HANDSHAKE_TIMEOUT_MS), m_bSecured(FALSE),
      m_pszAuthUser(nullptr), m_pszAuthPassword(nullptr), m_bAllowPlainAuth(FALSE), m_bFirstEhloLine(FALSE),
      m_bEnvelopeQueued(FALSE), m_iRepliesDue(0), m_bEnvelopeRefused(FALSE), m_bQuitSent(FALSE) {
    m_szReply[0] = m_szLastReply[0] = '\0';
    m_connmgr.SetCallback(this, 0);
    m_timeout.SetCallback(this, 0);
}

void CSMTP::SetSignIn(const char* lpszUser, const char* lpszPassword, BOOL bAllowPlain) {
    FreeString(m_pszAuthUser);
    WipeString(m_pszAuthPassword);
    FreeString(m_pszAuthPassword);
    if (lpszUser && *lpszUser) {
        m_pszAuthUser = DuplicateString(lpszUser);
        m_pszAuthPassword = DuplicateString(lpszPassword ? lpszPassword : "");
    }
    m_bAllowPlainAuth = bAllowPlain;
}

BOOL CSMTP::HasExtension(const char* lpszKeyword) {
    size_t n = std::strlen(lpszKeyword);
    for (char* psz = m_slExtensions.First(); psz != NULL; psz = m_slExtensions.Next())
        if (SameLetters(psz, lpszKeyword, n) && (psz[n] == '\0' || psz[n] == ' ' || psz[n] == '='))
            return TRUE;
    return FALSE;
}

CSMTP::~CSMTP() {
    Abort(FALSE);
    FreeStrings();
}

BOOL CSMTP::SendMessage(const char* lpszHost, unsigned short ushPort, std::istream* pisMsgStream,
                        const char* lpszFrom, CAddrList* palAddrList) {
    ASSERT(lpszHost != NULL);
    ASSERT(lpszFrom != NULL);
    ASSERT(palAddrList != NULL);
    ASSERT(pisMsgStream != NULL);
    // The sign-in set before stays; the copies of a previous start go.
    FreeString(m_pszHost);
    FreeString(m_pszFrom);
    m_pszHost = DuplicateString(lpszHost);
    m_pszFrom = DuplicateString(lpszFrom);
    m_ushPort = ushPort;
    m_pisMsgStream = pisMsgStream;
    m_palAddrList = palAddrList;
    m_iReplyLen = 0;
    m_bBufferQueued = FALSE;
    m_iSendBlockLen = 0;
    m_bBlockQueued = FALSE;
    m_iError = 0;
    m_szReply[0] = m_szLastReply[0] = '\0';
    m_bEnvelopeQueued = FALSE;
    m_bQuitSent = FALSE;
    m_bDoCallback = TRUE;
    m_bSecured = FALSE;
    m_iSecureError = 0;
    ForgetExtensions();
    // An address that does not fit its command, or that carries a line end
    // into it, ends the exchange before anything is sent; so does an empty
    // recipient list.
    BOOL bUsable = Fits(lpszFrom, kMaxFrom);
    int iRecipients = 0;
    for (char* psz = palAddrList->First(); psz != NULL; psz = palAddrList->Next(), ++iRecipients)
        if (!Fits(psz, kMaxRecipient)) bUsable = FALSE;
    if (!bUsable || iRecipients == 0) {
        m_result = RESULT_FAILURE;
        NextState(&CSMTP::Exit);
    } else {
        NextState(&CSMTP::Start);
    }
    Event(EV_NULLEVENT);
    return TRUE;
}

void CSMTP::Abort(BOOL bDoCallback) {
    m_bDoCallback = bDoCallback;
    Event(EV_ABORT);
}

void CSMTP::Event(EVENT ev) {
    if ((this->*m_pState)(ev))
        while ((this->*m_pState)(EV_NULLEVENT)) {
        }
    KeepTimeout();
}

// The wait for the server runs from the start of the exchange to its end;
// text that leaves the send queue counts as a sign of life.
void CSMTP::KeepTimeout() {
    if (m_pState == &CSMTP::Stop)
        m_timeout.Stop();
    else if (!m_timeout.Running())
        m_timeout.Start(m_dwTimeout);
}

// The server has said nothing for the whole limit: the message is not
// delivered, unless it was accepted already and only QUIT is unanswered.
void CSMTP::TimeoutCallback(int) {
    m_iError = WSAETIMEDOUT;
    if (m_pState == &CSMTP::AwaitQuitResponse) {
        Event(EV_CLOSE);
        return;
    }
    if (m_pState == &CSMTP::AwaitConnection) m_connmgr.Abort(FALSE);
    m_result = RESULT_FAILURE;
    NextState(&CSMTP::Exit);
    Event(EV_NULLEVENT);
}

// ---- the glue -----------------------------------------------------------------

void CSMTP::ConnMgrCallback(int iToken, CConnMgrCallback::RESULT result) {
    ASSERT(result != CConnMgrCallback::INVALID_RESULT);
    switch (result) {
    case CConnMgrCallback::OK_CONNECTED:
        Event(EV_CONNECT);
        break;
    case CConnMgrCallback::ERR_NOTCONNECTED:
        m_iError = m_connmgr.LastError();
        Event(EV_ERROR);
        break;
    default:
        break;
    }
}

void CSMTP::StreamCallback(int iToken, CStreamCallback::STREAMEVENT iEvent, int iError, char* lpBuffer) {
    m_iError = iError;
    m_timeout.Touch();
    switch (iEvent) {
    case CStreamCallback::SE_DATAREADY:
        if (!ReadReplyData()) {
            // The connection broke: this exchange fails, the program goes on.
            if (m_pState != &CSMTP::Stop) {
                m_result = RESULT_FAILURE;
                NextState(&CSMTP::Exit);
                Event(EV_NULLEVENT);
            }
            return;
        }
        while (m_pState != &CSMTP::Stop && LineComplete()) {
            int iEnd = FindLineEnd(m_szReplyBuffer, m_iReplyLen);
            char cFirst = m_szReplyBuffer[0];
            BOOL bContinued = iEnd > 3 && m_szReplyBuffer[3] == '-';
            if (!bContinued) KeepReply(iEnd);
            if (m_pState == &CSMTP::AwaitEhloResponse && cFirst == '2') KeepExtension(m_szReplyBuffer, iEnd);
            ShrinkReceiveBuffer();
            if (bContinued) continue;
            if (cFirst >= '1' && cFirst <= '5') {
                Event(static_cast<EVENT>(EV_CODE_1 + (cFirst - '1')));
            } else {
                // Not a reply at all: the exchange fails, the program goes on.
                if (m_pState != &CSMTP::AwaitQuitResponse) std::strcpy(m_szLastReply, m_szReply);
                EndExchange();
            }
        }
        if (m_pState != &CSMTP::Stop && m_iReplyLen == MAX_REPLY_SIZE) {
            m_iReplyLen = 0;  // a line longer than the buffer
            EndExchange();
        }
        break;
    case CStreamCallback::SE_DATASENT:
        if (lpBuffer == m_szLineBuffer) {
            m_bBufferQueued = FALSE;
            Event(EV_BUFFERFREE);
        } else if (lpBuffer == m_szSendBlock) {
            m_bBlockQueued = FALSE;
            Event(EV_BUFFERFREE);
        } else if (m_bEnvelopeQueued && lpBuffer == m_strEnvelope.data()) {
            m_bEnvelopeQueued = FALSE;
            Event(EV_BUFFERFREE);
        }
        break;
    case CStreamCallback::SE_CLOSE:
        if (iError == 0) m_iError = WSAEDISCON;
        Event(EV_CLOSE);
        break;
    case CStreamCallback::SE_SECURE:
        Event(iError == 0 ? EV_SECURE : EV_INSECURE);
        break;
    default:
        WSCFatalError("Unexpected socket event in CSMTP::StreamCallback");
    }
}

// Ends the exchange with RESULT_FAILURE after QUIT; once QUIT has been sent
// it ends at once with the result unchanged, as any answer to QUIT does.
void CSMTP::EndExchange() {
    if (m_pState == &CSMTP::AwaitQuitResponse) {
        NextState(&CSMTP::Exit);
    } else {
        m_result = RESULT_FAILURE;
        NextState(&CSMTP::Quit);
    }
    Event(EV_NULLEVENT);
}

// The final line of a reply, as text, in case it ends the exchange.
void CSMTP::KeepReply(int iEnd) {
    std::memcpy(m_szReply, m_szReplyBuffer, static_cast<size_t>(iEnd));
    m_szReply[iEnd] = '\0';
}

// A reply that ends the exchange: kept for the owner, then QUIT.
BOOL CSMTP::Refused() {
    std::strcpy(m_szLastReply, m_szReply);
    m_result = RESULT_FAILURE;
    NextState(&CSMTP::Quit);
    return TRUE;
}

BOOL CSMTP::ReadReplyData() {
    INT iBufferLen = static_cast<INT>(MAX_REPLY_SIZE - m_iReplyLen);
    ASSERT(iBufferLen > 0);
    int iResult = m_sock.Receive(m_szReplyBuffer + m_iReplyLen, &iBufferLen, 0);
    if (iResult != 0 && iResult != WSAEWOULDBLOCK) {
        m_iError = iResult;
        return FALSE;
    }
    m_iReplyLen += iBufferLen;
    return TRUE;
}

BOOL CSMTP::LineComplete() {
    ASSERT(m_iReplyLen <= MAX_REPLY_SIZE);
    return FindLineEnd(m_szReplyBuffer, m_iReplyLen) >= 0;
}

void CSMTP::ShrinkReceiveBuffer() {
    ASSERT(m_iReplyLen <= MAX_REPLY_SIZE);
    m_iReplyLen = RemoveLine(m_szReplyBuffer, m_iReplyLen);
}

// Sends the command in m_szLineBuffer; on failure selects Exit.
BOOL CSMTP::SendLine(EVENT) {
    int iResult = m_sock.Send(m_szLineBuffer, static_cast<int>(std::strlen(m_szLineBuffer)), 0);
    if (iResult == 0) return TRUE;
    if (iResult == WSAEWOULDBLOCK) {
        m_bBufferQueued = TRUE;
        return TRUE;
    }
    m_iError = iResult;
    m_result = RESULT_FAILURE;
    NextState(&CSMTP::Exit);
    return FALSE;
}

// Sends the block of text lines and empties it; on failure selects Exit.
BOOL CSMTP::SendBlock() {
    int iResult = m_sock.Send(m_szSendBlock, static_cast<INT>(m_iSendBlockLen), 0);
    m_iSendBlockLen = 0;
    if (iResult == 0) return TRUE;
    if (iResult == WSAEWOULDBLOCK) {
        m_bBlockQueued = TRUE;
        return TRUE;
    }
    m_iError = iResult;
    m_result = RESULT_FAILURE;
    NextState(&CSMTP::Exit);
    return FALSE;
}

BOOL CSMTP::SendRecipient(const char* pszRecipient) {
    std::snprintf(m_szLineBuffer, sizeof m_szLineBuffer, "RCPT TO:<%s>\r\n", pszRecipient);
    return SendLine(EV_NULLEVENT);
}

void CSMTP::FreeStrings() {
    FreeString(m_pszHost);
    FreeString(m_pszFrom);
    FreeString(m_pszAuthUser);
    WipeString(m_pszAuthPassword);
    FreeString(m_pszAuthPassword);
}

void CSMTP::ForgetExtensions() {
    while (char* psz = m_slExtensions.First()) m_slExtensions.Delete(psz);
}

// One line of a 250 reply to EHLO: the first names the server, each other
// one an extension with its parameters.
void CSMTP::KeepExtension(const char* pLine, int iLen) {
    if (m_bFirstEhloLine) {
        m_bFirstEhloLine = FALSE;
        return;
    }
    if (iLen <= 4) return;
    std::string strKeyword(pLine + 4, static_cast<size_t>(iLen - 4));
    m_slExtensions.Add(strKeyword.c_str());
}

// The AUTH extension lists its mechanisms after the keyword ("AUTH PLAIN
// LOGIN"; old servers write "AUTH=LOGIN").
BOOL CSMTP::OffersAuth(const char* pszMechanism) {
    size_t n = std::strlen(pszMechanism);
    for (char* psz = m_slExtensions.First(); psz != NULL; psz = m_slExtensions.Next()) {
        if (!SameLetters(psz, "AUTH", 4) || (psz[4] != ' ' && psz[4] != '=')) continue;
        for (const char* p = psz + 5; *p;) {
            while (*p == ' ') ++p;
            const char* pEnd = p;
            while (*pEnd && *pEnd != ' ') ++pEnd;
            if (static_cast<size_t>(pEnd - p) == n && SameLetters(p, pszMechanism, n)) return TRUE;
            p = pEnd;
        }
    }
    return FALSE;
}

// Sends a line that carries a secret in base64; the buffers that held it
// are wiped once the line has gone (the reply handlers wipe the line).
BOOL CSMTP::SendSecret(const char* pszFormat, const char* pText, size_t iLen) {
    char szEncoded[MAX_LINE_SIZE];
    BOOL bFits = EncodeBase64Text(pText, iLen, szEncoded, sizeof szEncoded) &&
                 std::strlen(szEncoded) + std::strlen(pszFormat) < sizeof m_szLineBuffer;
    if (bFits) std::snprintf(m_szLineBuffer, sizeof m_szLineBuffer, pszFormat, szEncoded);
    WipeMemory(szEncoded, sizeof szEncoded);
    if (!bFits) return SignInFailed(ERR_SIGNINREFUSED);
    SendLine(EV_NULLEVENT);
    return TRUE;
}

BOOL CSMTP::SignInFailed(int iError) {
    WipeMemory(m_szLineBuffer, sizeof m_szLineBuffer);
    m_iSecureError = iError;
    m_result = RESULT_FAILURE;
    NextState(&CSMTP::Quit);
    return TRUE;
}

// ---- the states -----------------------------------------------------------------

#define SMTP_COMMON_EVENTS(ev)                                         \
    if ((ev) == EV_CLOSE || (ev) == EV_ABORT) {                        \
        m_result = (ev) == EV_CLOSE ? RESULT_FAILURE : RESULT_ABORT;   \
        NextState(&CSMTP::Exit);                                       \
        return TRUE;                                                   \
    }

static bool IsCode(int ev) { return ev >= CSMTP::EV_CODE_1 && ev <= CSMTP::EV_CODE_5; }

BOOL CSMTP::Start(EVENT) {
    NextState(&CSMTP::AwaitConnection);
    m_connmgr.Connect(m_pszHost, m_ushPort, &m_sock, this, 0);
    return TRUE;
}

BOOL CSMTP::AwaitConnection(EVENT ev) {
    switch (ev) {
    case EV_CONNECT:
        if (m_security == SECURITY_TLS) return StartSecure();
        NextState(&CSMTP::AwaitGreeting);
        return TRUE;
    case EV_ERROR:
        m_result = RESULT_FAILURE;
        NextState(&CSMTP::Exit);
        return TRUE;
    case EV_ABORT:
        m_connmgr.Abort(FALSE);
        m_result = RESULT_ABORT;
        NextState(&CSMTP::Exit);
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL CSMTP::AwaitGreeting(EVENT ev) {
    SMTP_COMMON_EVENTS(ev)
    if (!IsCode(ev)) return FALSE;
    if (ev != EV_CODE_2) {
        Refused();  // kept for the owner; a refusing greeting gets no QUIT
        NextState(&CSMTP::Exit);
        return TRUE;
    }
    return SendHello(ev);
}

// EHLO, so that the server's extensions are known; a plain exchange falls
// back to HELO where EHLO is not understood.
BOOL CSMTP::SendHello(EVENT ev) {
    char szHostName[80];
    if (gethostname(szHostName, sizeof szHostName) != 0) {
        m_iError = WSAGetLastError();
        m_result = RESULT_FAILURE;
        NextState(&CSMTP::Exit);
        return TRUE;
    }
    szHostName[sizeof szHostName - 1] = '\0';
    // Called again from AwaitEhloResponse only when EHLO was refused.
    BOOL bEhlo = m_pState != &CSMTP::AwaitEhloResponse;
    ForgetExtensions();
    m_bFirstEhloLine = TRUE;
    NextState(bEhlo ? &CSMTP::AwaitEhloResponse : &CSMTP::AwaitHelloResponse);
    std::snprintf(m_szLineBuffer, sizeof m_szLineBuffer, bEhlo ? "EHLO %s\r\n" : "HELO %s\r\n", szHostName);
    SendLine(ev);
    return TRUE;
}

BOOL CSMTP::SendMailFrom() {
    if (m_bEightBit && !HasExtension("8BITMIME")) {
        // Ended here, as a line too long is, so that no later event of the
        // connection takes the place of the reason.
        m_iError = ERR_NO8BITMIME;
        m_result = RESULT_FAILURE;
        NextState(&CSMTP::Exit);
        return TRUE;
    }
    if (HasExtension("PIPELINING")) return SendEnvelopeGroup();
    NextState(&CSMTP::AwaitMailFromResponse);
    std::snprintf(m_szLineBuffer, sizeof m_szLineBuffer, "MAIL FROM:<%s>%s\r\n", m_pszFrom,
                  m_bEightBit ? " BODY=8BITMIME" : "");
    SendLine(EV_NULLEVENT);
    return TRUE;
}

BOOL CSMTP::AwaitHelloResponse(EVENT ev) {
    SMTP_COMMON_EVENTS(ev)
    if (!IsCode(ev)) return FALSE;
    if (ev != EV_CODE_2) return Refused();
    return SendMailFrom();
}

BOOL CSMTP::AwaitEhloResponse(EVENT ev) {
    SMTP_COMMON_EVENTS(ev)
    if (!IsCode(ev)) return FALSE;
    // An older server that does not know EHLO: HELO, and no extensions.
    // Security and a sign-in need the extensions and fail instead.
    if (ev == EV_CODE_5 && m_security == SECURITY_NONE && m_pszAuthUser == nullptr) return SendHello(ev);
    if (ev != EV_CODE_2) return Refused();
    if (m_security == SECURITY_STARTTLS && !m_bSecured) {
        // Required: without the upgrade nothing of the message or the
        // sign-in goes out.
        if (!HasExtension("STARTTLS")) return SignInFailed(ERR_NOSTARTTLS);
        NextState(&CSMTP::AwaitStartTlsResponse);
        std::strcpy(m_szLineBuffer, "STARTTLS\r\n");
        SendLine(ev);
        return TRUE;
    }
    NextState(&CSMTP::SignIn);
    return TRUE;
}

BOOL CSMTP::AwaitStartTlsResponse(EVENT ev) {
    SMTP_COMMON_EVENTS(ev)
    if (!IsCode(ev)) return FALSE;
    if (ev != EV_CODE_2) return SignInFailed(ERR_NOSTARTTLS);
    // Anything that came in clear behind the 220 is dropped, never taken
    // for a reply after the handshake.
    m_iReplyLen = 0;
    return StartSecure();
}

BOOL CSMTP::StartSecure() {
    NextState(&CSMTP::AwaitSecure);
    int iResult = m_sock.Secure(m_pszHost, m_lHandshakeTimeoutMs);
    if (iResult != 0 && iResult != WSAEWOULDBLOCK) {
        m_iError = m_iSecureError = iResult;
        m_result = RESULT_FAILURE;
        NextState(&CSMTP::Exit);
    }
    return TRUE;
}

BOOL CSMTP::AwaitSecure(EVENT ev) {
    SMTP_COMMON_EVENTS(ev)
    if (ev == EV_INSECURE) {
        m_iSecureError = m_iError;
        m_result = RESULT_FAILURE;  // nothing can be said on this connection
        NextState(&CSMTP::Exit);
        return TRUE;
    }
    if (ev != EV_SECURE) return FALSE;
    m_bSecured = TRUE;
    if (m_security == SECURITY_TLS) {
        NextState(&CSMTP::AwaitGreeting);
        return TRUE;
    }
    // What the server offered before the upgrade counts no more.
    return SendHello(EV_NULLEVENT);
}

// After EHLO: AUTH when a sign-in is configured, then the envelope.
BOOL CSMTP::SignIn(EVENT) {
    if (m_pszAuthUser == nullptr) return SendMailFrom();
    if (!m_bSecured && !m_bAllowPlainAuth) return SignInFailed(ERR_SIGNINPLAIN);
    if (OffersAuth("PLAIN")) {
        // authorization identity (none), NUL, user, NUL, password
        std::string strCredentials;
        strCredentials.reserve(std::strlen(m_pszAuthUser) + std::strlen(m_pszAuthPassword) + 2);
        strCredentials.push_back('\0');
        strCredentials.append(m_pszAuthUser);
        strCredentials.push_back('\0');
        strCredentials.append(m_pszAuthPassword);
        NextState(&CSMTP::AwaitAuthResponse);
        BOOL bResult = SendSecret("AUTH PLAIN %s\r\n", strCredentials.data(), strCredentials.size());
        WipeMemory(&strCredentials[0], strCredentials.size());
        return bResult;
    }
    if (OffersAuth("LOGIN")) {
        NextState(&CSMTP::AwaitLoginUserPrompt);
        std::strcpy(m_szLineBuffer, "AUTH LOGIN\r\n");
        SendLine(EV_NULLEVENT);
        return TRUE;
    }
    return SignInFailed(ERR_NOSIGNIN);
}

BOOL CSMTP::AwaitLoginUserPrompt(EVENT ev) {
    SMTP_COMMON_EVENTS(ev)
    if (!IsCode(ev)) return FALSE;
    if (ev != EV_CODE_3) return SignInFailed(ERR_SIGNINREFUSED);
    NextState(&CSMTP::AwaitLoginPasswordPrompt);
    return SendSecret("%s\r\n", m_pszAuthUser, std::strlen(m_pszAuthUser));
}

BOOL CSMTP::AwaitLoginPasswordPrompt(EVENT ev) {
    SMTP_COMMON_EVENTS(ev)
    if (!IsCode(ev)) return FALSE;
    if (ev != EV_CODE_3) return SignInFailed(ERR_SIGNINREFUSED);
    NextState(&CSMTP::AwaitAuthResponse);
    return SendSecret("%s\r\n", m_pszAuthPassword, std::strlen(m_pszAuthPassword));
}

BOOL CSMTP::AwaitAuthResponse(EVENT ev) {
    SMTP_COMMON_EVENTS(ev)
    if (!IsCode(ev)) return FALSE;
    // The credentials have gone; the line buffer does not keep them.
    WipeMemory(m_szLineBuffer, sizeof m_szLineBuffer);
    if (ev != EV_CODE_2) return SignInFailed(ERR_SIGNINREFUSED);
    return SendMailFrom();
}

BOOL CSMTP::AwaitMailFromResponse(EVENT ev) {
    SMTP_COMMON_EVENTS(ev)
    if (!IsCode(ev)) return FALSE;
    if (ev != EV_CODE_2) return Refused();
    char* pszRecipient = m_palAddrList->First();
    ASSERT(pszRecipient != NULL);
    NextState(&CSMTP::AwaitRcptToResponse);
    SendRecipient(pszRecipient);
    return TRUE;
}

BOOL CSMTP::AwaitRcptToResponse(EVENT ev) {
    SMTP_COMMON_EVENTS(ev)
    if (!IsCode(ev)) return FALSE;
    if (ev != EV_CODE_2) return Refused();
    if (char* pszRecipient = m_palAddrList->Next()) {
        NextState(&CSMTP::AwaitRcptToResponse);
        SendRecipient(pszRecipient);
        return TRUE;
    }
    return SendDataCommand();
}

BOOL CSMTP::SendDataCommand() {
    NextState(&CSMTP::AwaitDataResponse);
    std::strcpy(m_szLineBuffer, "DATA\r\n");
    SendLine(EV_NULLEVENT);
    return TRUE;
}

// MAIL FROM and every RCPT TO in one write. DATA waits for all their
// replies: one refusal fails the whole message, and nothing is delivered
// to the recipients that were accepted.
BOOL CSMTP::SendEnvelopeGroup() {
    m_strEnvelope = "MAIL FROM:<" + std::string(m_pszFrom) + ">" + (m_bEightBit ? " BODY=8BITMIME" : "") + "\r\n";
    m_iRepliesDue = 1;
    for (char* psz = m_palAddrList->First(); psz != NULL; psz = m_palAddrList->Next(), ++m_iRepliesDue)
        m_strEnvelope += "RCPT TO:<" + std::string(psz) + ">\r\n";
    m_bEnvelopeRefused = FALSE;
    NextState(&CSMTP::AwaitEnvelopeReplies);
    int iResult = m_sock.Send(m_strEnvelope.data(), static_cast<INT>(m_strEnvelope.size()), 0);
    if (iResult == 0) return TRUE;
    if (iResult == WSAEWOULDBLOCK) {
        m_bEnvelopeQueued = TRUE;
        return TRUE;
    }
    m_iError = iResult;
    m_result = RESULT_FAILURE;
    NextState(&CSMTP::Exit);
    return TRUE;
}

BOOL CSMTP::AwaitEnvelopeReplies(EVENT ev) {
    SMTP_COMMON_EVENTS(ev)
    if (!IsCode(ev)) return FALSE;
    if (ev != EV_CODE_2) m_bEnvelopeRefused = TRUE;
    if (--m_iRepliesDue > 0) return FALSE;
    if (m_bEnvelopeRefused) {
        m_result = RESULT_FAILURE;
        NextState(&CSMTP::Quit);
        return TRUE;
    }
    return SendDataCommand();
}

BOOL CSMTP::AwaitDataResponse(EVENT ev) {
    SMTP_COMMON_EVENTS(ev)
    if (!IsCode(ev)) return FALSE;
    if (ev != EV_CODE_3) return Refused();
    NextState(&CSMTP::SendData);
    return TRUE;
}

BOOL CSMTP::SendData(EVENT ev) {
    SMTP_COMMON_EVENTS(ev)
    if (IsCode(ev)) return Refused();  // the server gave up during the text
    if (ev != EV_NULLEVENT && ev != EV_BUFFERFREE) return FALSE;
    if (m_bBufferQueued || m_bBlockQueued) return FALSE;
    // A stream that cannot be read would look like the end of the text and
    // deliver a truncated message: the end of the text never goes out (the
    // lines before it do, as they would have one by one).
    if ((m_pisMsgStream->rdstate() & ~std::ios::eofbit) != 0) {
        if (m_iSendBlockLen > 0 && !SendBlock()) return TRUE;
        m_result = RESULT_FAILURE;
        NextState(&CSMTP::Exit);
        return TRUE;
    }
    BOOL bEnd = m_pisMsgStream->peek() == std::char_traits<char>::eof();
    // The block goes out when the longest line might not fit, and at the
    // end of the text; while it waits in the queue nothing more is added.
    if (m_iSendBlockLen > 0 && (bEnd || SEND_BLOCK_SIZE - m_iSendBlockLen < kMaxTextLineOut)) {
        if (!SendBlock()) return TRUE;
        if (m_bBlockQueued && !bEnd) return FALSE;
    }
    if (bEnd) {
        // Queued behind the block, if it waits; a server that pipelines
        // gets QUIT in the same write.
        NextState(&CSMTP::AwaitDataTransferResponse);
        m_bQuitSent = HasExtension("PIPELINING");
        std::strcpy(m_szLineBuffer, m_bQuitSent ? ".\r\nQUIT\r\n" : ".\r\n");
        return SendLine(ev) ? FALSE : TRUE;
    }
    m_pisMsgStream->getline(m_szLineBuffer, MAX_LINE_SIZE, '\n');
    std::streamsize iRead = m_pisMsgStream->gcount();
    BOOL bTooLong = m_pisMsgStream->fail() && !m_pisMsgStream->eof();
    int iLen = static_cast<int>(m_pisMsgStream->eof() ? iRead : iRead - 1);
    m_pisMsgStream->clear(m_pisMsgStream->rdstate() & std::ios::eofbit);
    if (bTooLong || iLen > kMaxTextLine) {
        // The lines before it go out; the end of the text never does.
        if (m_iSendBlockLen > 0 && !SendBlock()) return TRUE;
        m_result = RESULT_FAILURE;
        NextState(&CSMTP::Exit);
        return TRUE;
    }
    m_iSendBlockLen += AppendTextLine(m_szLineBuffer, iLen, m_szSendBlock + m_iSendBlockLen, m_bEightBit);
    return TRUE;
}

BOOL CSMTP::AwaitDataTransferResponse(EVENT ev) {
    SMTP_COMMON_EVENTS(ev)
    if (!IsCode(ev)) return FALSE;
    if (ev != EV_CODE_2) std::strcpy(m_szLastReply, m_szReply);
    m_result = ev == EV_CODE_2 ? RESULT_SUCCESS : RESULT_FAILURE;
    NextState(m_bQuitSent ? &CSMTP::AwaitQuitResponse : &CSMTP::Quit);
    return TRUE;
}

BOOL CSMTP::Quit(EVENT) {
    NextState(&CSMTP::AwaitQuitResponse);
    int iResult = m_sock.Send(s_szQuit, static_cast<int>(std::strlen(s_szQuit)), 0);
    if (iResult != 0 && iResult != WSAEWOULDBLOCK) {
        m_iError = iResult;
        m_result = RESULT_FAILURE;
        NextState(&CSMTP::Exit);
    }
    return TRUE;
}

BOOL CSMTP::AwaitQuitResponse(EVENT ev) {
    if (ev == EV_CLOSE || IsCode(ev)) {
        NextState(&CSMTP::Exit);
        return TRUE;
    }
    if (ev == EV_ABORT) {
        m_result = RESULT_ABORT;
        NextState(&CSMTP::Exit);
        return TRUE;
    }
    return FALSE;
}

BOOL CSMTP::Exit(EVENT) {
    m_sock.Close();
    m_bBufferQueued = FALSE;
    m_iSendBlockLen = 0;
    m_bBlockQueued = FALSE;
    m_bEnvelopeQueued = FALSE;
    FreeStrings();
    BOOL bNotify = m_bDoCallback;
    NextState(&CSMTP::Stop);
    if (bNotify) DoCallback();
    return TRUE;
}

BOOL CSMTP::Stop(EVENT) { return FALSE; }

void CSMTPWithWinMsg::DoCallback() { PostMessage(m_hwnd, m_msg, static_cast<WPARAM>(m_iToken), m_result); }

void CSMTPWithCallback::DoCallback() { m_pCallback->SMTPCallback(m_iToken, m_result); }
