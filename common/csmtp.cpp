// CSMTP: the SMTP sending state machine and its completion variants.
#include "csmtp.h"

#include <cstdio>
#include <cstring>
#include <cctype>
#include <string>

#include "replyline.h"

namespace {

// Sent from a constant, never from m_szLineBuffer, so that it can go out
// while message text still waits in the socket's queue.
char s_szQuit[] = "QUIT\r\n";

const size_t kMaxFrom = CSMTP::MAX_LINE_SIZE - 1 - std::strlen("MAIL FROM:<> BODY=8BITMIME\r\n");
const size_t kMaxRecipient = CSMTP::MAX_LINE_SIZE - 1 - std::strlen("RCPT TO:<>\r\n");
// The longest command line, CR LF included.
const size_t kMaxCommandLine = 512;

bool Fits(const char* psz, size_t iMax) { return std::strlen(psz) <= iMax && !HasLineBreak(psz); }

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
    : m_result(RESULT_ABORT), m_engine(this, "CSMTP", s_aStates), m_pisMsgStream(nullptr),
      m_pszFrom(nullptr), m_palAddrList(nullptr), m_pszAuthUser(nullptr), m_pszAuthPassword(nullptr),
      m_bAllowPlainAuth(FALSE), m_bFirstEhloLine(FALSE), m_iReplyLines(0), m_iRepliesDue(0),
      m_bEnvelopeRefused(FALSE), m_bQuitSent(FALSE) {
    m_szReply[0] = m_szLastReply[0] = '\0';
    m_engine.SetLongWait(&CSMTP::AwaitDataTransferResponse, END_OF_TEXT_TIMEOUT);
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

BOOL CSMTP::HasExtension(const char* lpszKeyword) { return m_extensions.Has(lpszKeyword); }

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
    FreeString(m_pszFrom);
    m_engine.Begin(lpszHost, ushPort);
    m_pszFrom = DuplicateString(lpszFrom);
    m_pisMsgStream = pisMsgStream;
    m_palAddrList = palAddrList;
    m_text.Reset();
    m_iReplyLines = 0;
    m_szReply[0] = m_szLastReply[0] = '\0';
    m_bQuitSent = FALSE;
    m_extensions.Forget();
    // An address that does not fit its command, or that carries a line end
    // into it, ends the exchange before anything is sent; so does an empty
    // recipient list.
    BOOL bUsable = Fits(lpszFrom, kMaxFrom);
    int iRecipients = 0;
    for (char* psz = palAddrList->First(); psz != NULL; psz = palAddrList->Next(), ++iRecipients)
        if (!Fits(psz, kMaxRecipient)) bUsable = FALSE;
    if (!bUsable || iRecipients == 0)
        m_engine.Fail(RESULT_FAILURE);
    else
        NextState(&CSMTP::Start);
    Event(EV_NULLEVENT);
    return TRUE;
}

void CSMTP::Abort(BOOL bDoCallback) { m_engine.Abort(bDoCallback); }

// ---- the glue -----------------------------------------------------------------

void CSMTP::ConnMgrCallback(int, CConnMgrCallback::RESULT result) { m_engine.ConnMgrCallback(result); }

void CSMTP::StreamCallback(int, CStreamCallback::STREAMEVENT iEvent, int iError, char* lpBuffer) {
    m_engine.StreamCallback(iEvent, iError, lpBuffer);
}

// A reply line, examined where it lies. A continuation line ("250-") is
// dropped, but for the extensions of EHLO's reply; the final line's first
// digit is the reply's one event. A reply that goes on past any server's
// has no end worth waiting for: the exchange ends at once.
void CSMTP::TakeLine(char* pLine, int iLen) {
    if (m_engine.Cut()) return;  // the end of a continuation line too long to keep
    char cFirst = pLine[0];
    BOOL bContinued = iLen > 3 && pLine[3] == '-';
    if (bContinued && ++m_iReplyLines > CCapabilities::MAX_LINES) {
        m_engine.Fail(RESULT_FAILURE, ERR_LONGREPLY, &CSMTP::Exit);
        Event(EV_NULLEVENT);
        return;
    }
    if (!bContinued) {
        m_iReplyLines = 0;
        KeepReply(pLine, iLen);
    }
    if (m_engine.In(&CSMTP::AwaitEhloResponse) && cFirst == '2') KeepExtension(pLine, iLen);
    if (bContinued) return;
    if (cFirst >= '1' && cFirst <= '5') {
        Event(static_cast<EVENT>(EV_CODE_1 + (cFirst - '1')));
        return;
    }
    // Not a reply at all: the exchange fails, the program goes on.
    if (!m_engine.In(&CSMTP::AwaitQuitResponse)) std::strcpy(m_szLastReply, m_szReply);
    EndExchange();
}

// A line longer than the buffer. A continuation line that long (an
// extension no server has) is dropped as it arrives; a final line cannot
// be read, and the exchange fails with the reason.
void CSMTP::LongLine() {
    int iLen = 0;
    char* pLine = m_engine.Pending(&iLen);
    if (m_engine.Cutting() || pLine[3] == '-') {
        if (++m_iReplyLines <= CCapabilities::MAX_LINES) {
            m_bFirstEhloLine = FALSE;  // a server's name that long is still its first line
            m_engine.CutLine();
            return;
        }
        m_engine.Fail(RESULT_FAILURE, ERR_LONGREPLY, &CSMTP::Exit);
        Event(EV_NULLEVENT);
        return;
    }
    m_engine.DropPending();
    EndExchange(ERR_LONGREPLY);
}

// Ends the exchange with RESULT_FAILURE after QUIT; once QUIT has been sent
// it ends at once with the result unchanged, as any answer to QUIT does.
void CSMTP::EndExchange(int iReason) {
    if (iReason != 0) m_engine.m_iReason = iReason;
    if (m_engine.In(&CSMTP::AwaitQuitResponse))
        NextState(&CSMTP::Exit);
    else
        m_engine.Fail(RESULT_FAILURE, &CSMTP::Quit);
    Event(EV_NULLEVENT);
}

// The final line of a reply, as text, in case it ends the exchange.
void CSMTP::KeepReply(const char* pLine, int iLen) {
    std::memcpy(m_szReply, pLine, static_cast<size_t>(iLen));
    m_szReply[iLen] = '\0';
}

// A reply that ends the exchange: kept for the owner, then QUIT.
BOOL CSMTP::Refused() {
    std::strcpy(m_szLastReply, m_szReply);
    return m_engine.Fail(RESULT_FAILURE, &CSMTP::Quit);
}

BOOL CSMTP::SendRecipient(const char* pszRecipient) {
    std::snprintf(m_szLineBuffer, sizeof m_szLineBuffer, "RCPT TO:<%s>\r\n", pszRecipient);
    return SendLine();
}

void CSMTP::FreeStrings() {
    FreeString(m_pszFrom);
    FreeString(m_pszAuthUser);
    WipeString(m_pszAuthPassword);
    FreeString(m_pszAuthPassword);
}

// One line of a 250 reply to EHLO: the first names the server, each other
// one an extension with its parameters.
void CSMTP::KeepExtension(const char* pLine, int iLen) {
    if (m_bFirstEhloLine) {
        m_bFirstEhloLine = FALSE;
        return;
    }
    if (iLen > 4) m_extensions.Keep(pLine + 4, iLen - 4);
}

// The AUTH extension lists its mechanisms after the keyword ("AUTH PLAIN
// LOGIN"; old servers write "AUTH=LOGIN").
BOOL CSMTP::OffersAuth(const char* pszMechanism) {
    size_t n = std::strlen(pszMechanism);
    CStringList* psl = m_extensions.List();
    for (char* psz = psl->First(); psz != NULL; psz = psl->Next()) {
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
    SendLine();
    return TRUE;
}

BOOL CSMTP::SignInFailed(int iError) {
    WipeMemory(m_szLineBuffer, sizeof m_szLineBuffer);
    m_engine.m_iSecureError = iError;
    return m_engine.Fail(RESULT_FAILURE, &CSMTP::Quit);
}

// ---- the states -----------------------------------------------------------------

const CSMTP::ENGINE::STATENAME CSMTP::s_aStates[] = {
    EXCHANGE_STATE(CSMTP, Start),
    EXCHANGE_STATE(CSMTP, AwaitConnection),
    EXCHANGE_STATE(CSMTP, AwaitGreeting),
    EXCHANGE_STATE(CSMTP, AwaitHelloResponse),
    EXCHANGE_STATE(CSMTP, AwaitEhloResponse),
    EXCHANGE_STATE(CSMTP, AwaitStartTlsResponse),
    EXCHANGE_STATE(CSMTP, AwaitSecure),
    EXCHANGE_STATE(CSMTP, SignIn),
    EXCHANGE_STATE(CSMTP, AwaitPlainPrompt),
    EXCHANGE_STATE(CSMTP, AwaitLoginUserPrompt),
    EXCHANGE_STATE(CSMTP, AwaitLoginPasswordPrompt),
    EXCHANGE_STATE(CSMTP, AwaitAuthResponse),
    EXCHANGE_STATE(CSMTP, AwaitMailFromResponse),
    EXCHANGE_STATE(CSMTP, AwaitRcptToResponse),
    EXCHANGE_STATE(CSMTP, AwaitEnvelopeReplies),
    EXCHANGE_STATE(CSMTP, AwaitDataResponse),
    EXCHANGE_STATE(CSMTP, SendData),
    EXCHANGE_STATE(CSMTP, AwaitDataTransferResponse),
    EXCHANGE_STATE(CSMTP, Quit),
    EXCHANGE_STATE(CSMTP, AwaitQuitResponse),
    EXCHANGE_STATE(CSMTP, Exit),
    EXCHANGE_STATE(CSMTP, Stop),
    {nullptr, nullptr},
};

static bool IsCode(int ev) { return ev >= CSMTP::EV_CODE_1 && ev <= CSMTP::EV_CODE_5; }

BOOL CSMTP::AwaitGreeting(EVENT ev) {
    if (Ends(ev)) return TRUE;
    if (!IsCode(ev)) return FALSE;
    if (ev != EV_CODE_2) {
        Refused();  // kept for the owner; a refusing greeting gets no QUIT
        NextState(&CSMTP::Exit);
        return TRUE;
    }
    return SendHello();
}

// EHLO, so that the server's extensions are known; a plain exchange falls
// back to HELO where EHLO is not understood.
BOOL CSMTP::SendHello() {
    char szHostName[80];
    if (gethostname(szHostName, sizeof szHostName) != 0) {
        m_engine.m_iError = WSAGetLastError();
        return m_engine.Fail(RESULT_FAILURE);
    }
    szHostName[sizeof szHostName - 1] = '\0';
    // Called again from AwaitEhloResponse only when EHLO was refused.
    BOOL bEhlo = !m_engine.In(&CSMTP::AwaitEhloResponse);
    m_extensions.Forget();
    m_bFirstEhloLine = TRUE;
    NextState(bEhlo ? &CSMTP::AwaitEhloResponse : &CSMTP::AwaitHelloResponse);
    std::snprintf(m_szLineBuffer, sizeof m_szLineBuffer, bEhlo ? "EHLO %s\r\n" : "HELO %s\r\n", szHostName);
    SendLine();
    return TRUE;
}

BOOL CSMTP::SendMailFrom() {
    if (m_bEightBit && !HasExtension("8BITMIME")) return m_engine.Fail(RESULT_FAILURE, ERR_NO8BITMIME, &CSMTP::Quit);
    if (HasExtension("PIPELINING")) return SendEnvelopeGroup();
    NextState(&CSMTP::AwaitMailFromResponse);
    std::snprintf(m_szLineBuffer, sizeof m_szLineBuffer, "MAIL FROM:<%s>%s\r\n", m_pszFrom,
                  m_bEightBit ? " BODY=8BITMIME" : "");
    SendLine();
    return TRUE;
}

BOOL CSMTP::AwaitHelloResponse(EVENT ev) {
    if (Ends(ev)) return TRUE;
    if (!IsCode(ev)) return FALSE;
    if (ev != EV_CODE_2) return Refused();
    return SendMailFrom();
}

BOOL CSMTP::AwaitEhloResponse(EVENT ev) {
    if (Ends(ev)) return TRUE;
    if (!IsCode(ev)) return FALSE;
    // An older server that does not know EHLO: HELO, and no extensions.
    // Security and a sign-in need the extensions and fail instead.
    if (ev == EV_CODE_5 && m_engine.m_security == SECURITY_NONE && m_pszAuthUser == nullptr) return SendHello();
    if (ev != EV_CODE_2) return Refused();
    if (m_engine.m_security == SECURITY_STARTTLS && !m_engine.m_bSecured) {
        // Required: without the upgrade nothing of the message or the
        // sign-in goes out.
        if (!HasExtension("STARTTLS")) return SignInFailed(ERR_NOSTARTTLS);
        NextState(&CSMTP::AwaitStartTlsResponse);
        std::strcpy(m_szLineBuffer, "STARTTLS\r\n");
        SendLine();
        return TRUE;
    }
    NextState(&CSMTP::SignIn);
    return TRUE;
}

BOOL CSMTP::AwaitStartTlsResponse(EVENT ev) {
    if (Ends(ev)) return TRUE;
    if (!IsCode(ev)) return FALSE;
    if (ev != EV_CODE_2) return SignInFailed(ERR_NOSTARTTLS);
    return m_engine.Upgrade();
}

// What the server offered before the upgrade counts no more.
BOOL CSMTP::AwaitSecure(EVENT ev) { return Ends(ev) || m_engine.AwaitSecure(ev, &CSMTP::SendHello); }

// After EHLO: AUTH when a sign-in is configured, then the envelope.
BOOL CSMTP::SignIn(EVENT) {
    if (m_pszAuthUser == nullptr) return SendMailFrom();
    if (!m_engine.m_bSecured && !m_bAllowPlainAuth) return SignInFailed(ERR_SIGNINPLAIN);
    if (OffersAuth("PLAIN")) {
        // The response goes on the command line where the line stays within
        // the 512 octets of a command; else after the server's 334.
        size_t iLen = std::strlen(m_pszAuthUser) + std::strlen(m_pszAuthPassword) + 2;
        if (std::strlen("AUTH PLAIN \r\n") + (iLen + 2) / 3 * 4 <= kMaxCommandLine) {
            NextState(&CSMTP::AwaitAuthResponse);
            return SendPlainResponse("AUTH PLAIN %s\r\n");
        }
        NextState(&CSMTP::AwaitPlainPrompt);
        std::strcpy(m_szLineBuffer, "AUTH PLAIN\r\n");
        SendLine();
        return TRUE;
    }
    if (OffersAuth("LOGIN")) {
        NextState(&CSMTP::AwaitLoginUserPrompt);
        std::strcpy(m_szLineBuffer, "AUTH LOGIN\r\n");
        SendLine();
        return TRUE;
    }
    return SignInFailed(ERR_NOSIGNIN);
}

// authorization identity (none), NUL, user, NUL, password
BOOL CSMTP::SendPlainResponse(const char* pszFormat) {
    std::string strCredentials;
    strCredentials.reserve(std::strlen(m_pszAuthUser) + std::strlen(m_pszAuthPassword) + 2);
    strCredentials.push_back('\0');
    strCredentials.append(m_pszAuthUser);
    strCredentials.push_back('\0');
    strCredentials.append(m_pszAuthPassword);
    BOOL bResult = SendSecret(pszFormat, strCredentials.data(), strCredentials.size());
    WipeMemory(&strCredentials[0], strCredentials.size());
    return bResult;
}

BOOL CSMTP::AwaitPlainPrompt(EVENT ev) {
    if (Ends(ev)) return TRUE;
    if (!IsCode(ev)) return FALSE;
    if (ev != EV_CODE_3) return SignInFailed(ERR_SIGNINREFUSED);
    NextState(&CSMTP::AwaitAuthResponse);
    return SendPlainResponse("%s\r\n");
}

BOOL CSMTP::AwaitLoginUserPrompt(EVENT ev) {
    if (Ends(ev)) return TRUE;
    if (!IsCode(ev)) return FALSE;
    if (ev != EV_CODE_3) return SignInFailed(ERR_SIGNINREFUSED);
    NextState(&CSMTP::AwaitLoginPasswordPrompt);
    return SendSecret("%s\r\n", m_pszAuthUser, std::strlen(m_pszAuthUser));
}

BOOL CSMTP::AwaitLoginPasswordPrompt(EVENT ev) {
    if (Ends(ev)) return TRUE;
    if (!IsCode(ev)) return FALSE;
    if (ev != EV_CODE_3) return SignInFailed(ERR_SIGNINREFUSED);
    NextState(&CSMTP::AwaitAuthResponse);
    return SendSecret("%s\r\n", m_pszAuthPassword, std::strlen(m_pszAuthPassword));
}

BOOL CSMTP::AwaitAuthResponse(EVENT ev) {
    if (Ends(ev)) return TRUE;
    if (!IsCode(ev)) return FALSE;
    // The credentials have gone; the line buffer does not keep them.
    WipeMemory(m_szLineBuffer, sizeof m_szLineBuffer);
    if (ev != EV_CODE_2) return SignInFailed(ERR_SIGNINREFUSED);
    return SendMailFrom();
}

BOOL CSMTP::AwaitMailFromResponse(EVENT ev) {
    if (Ends(ev)) return TRUE;
    if (!IsCode(ev)) return FALSE;
    if (ev != EV_CODE_2) return Refused();
    char* pszRecipient = m_palAddrList->First();
    ASSERT(pszRecipient != NULL);
    NextState(&CSMTP::AwaitRcptToResponse);
    SendRecipient(pszRecipient);
    return TRUE;
}

BOOL CSMTP::AwaitRcptToResponse(EVENT ev) {
    if (Ends(ev)) return TRUE;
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
    SendLine();
    return TRUE;
}

// MAIL FROM, every RCPT TO and DATA in one write; the text waits for the
// 354. One refusal fails the whole message, and nothing is delivered to
// the recipients that were accepted.
BOOL CSMTP::SendEnvelopeGroup() {
    m_strEnvelope = "MAIL FROM:<" + std::string(m_pszFrom) + ">" + (m_bEightBit ? " BODY=8BITMIME" : "") + "\r\n";
    m_iRepliesDue = 1;
    for (char* psz = m_palAddrList->First(); psz != NULL; psz = m_palAddrList->Next(), ++m_iRepliesDue)
        m_strEnvelope += "RCPT TO:<" + std::string(psz) + ">\r\n";
    m_strEnvelope += "DATA\r\n";
    ++m_iRepliesDue;
    m_bEnvelopeRefused = FALSE;
    NextState(&CSMTP::AwaitEnvelopeReplies);
    m_engine.Send(m_strEnvelope.data(), static_cast<int>(m_strEnvelope.size()));
    return TRUE;
}

// The replies in the order of the commands, DATA's last. The first refusal
// is the one the owner is shown: a refused sender's comes before the 503s
// that follow from it.
BOOL CSMTP::AwaitEnvelopeReplies(EVENT ev) {
    if (Ends(ev)) return TRUE;
    if (!IsCode(ev)) return FALSE;
    if (--m_iRepliesDue > 0) {
        if (ev != EV_CODE_2 && !m_bEnvelopeRefused) {
            m_bEnvelopeRefused = TRUE;
            std::strcpy(m_szLastReply, m_szReply);
        }
        return FALSE;
    }
    if (!m_bEnvelopeRefused) return AwaitDataResponse(ev);
    // A server that takes DATA for the recipients it accepted waits for the
    // text. A transaction whose text never ended delivers nothing, and
    // QUIT now would be text: the connection ends here.
    if (ev == EV_CODE_3) return m_engine.Fail(RESULT_FAILURE);
    return m_engine.Fail(RESULT_FAILURE, &CSMTP::Quit);
}

BOOL CSMTP::AwaitDataResponse(EVENT ev) {
    if (Ends(ev)) return TRUE;
    if (!IsCode(ev)) return FALSE;
    if (ev != EV_CODE_3) return Refused();
    // SMTP without 8BITMIME carries seven bits.
    m_text.Begin(m_pisMsgStream, !m_bEightBit);
    NextState(&CSMTP::SendData);
    return TRUE;
}

BOOL CSMTP::SendData(EVENT ev) {
    if (Ends(ev)) return TRUE;
    if (IsCode(ev)) return Refused();  // the server gave up during the text
    if (ev != EV_NULLEVENT && ev != EV_BUFFERFREE) return FALSE;
    if (m_engine.Queued(m_szLineBuffer)) return FALSE;
    switch (m_text.Step(m_engine)) {
    case CTextOut::TEXT_MORE: return TRUE;
    case CTextOut::TEXT_WAIT: return FALSE;
    case CTextOut::TEXT_FAILED: return TRUE;
    case CTextOut::TEXT_END: break;
    }
    // Queued behind the last block, if it waits; a server that pipelines
    // gets QUIT in the same write.
    NextState(&CSMTP::AwaitDataTransferResponse);
    m_bQuitSent = HasExtension("PIPELINING");
    std::strcpy(m_szLineBuffer, m_bQuitSent ? ".\r\nQUIT\r\n" : ".\r\n");
    return SendLine() ? FALSE : TRUE;
}

BOOL CSMTP::AwaitDataTransferResponse(EVENT ev) {
    // Once the end of the text has left, the server may have taken the
    // message without a word: the owner must not take the failure for
    // one where nothing arrived.
    BOOL bGone = !m_engine.Queued(m_szLineBuffer) && !m_engine.Queued(m_text.Block());
    if (bGone && (ev == EV_CLOSE || (ev == EV_ABORT && m_engine.TimingOut()))) m_engine.m_iReason = ERR_UNCONFIRMED;
    if (Ends(ev)) return TRUE;
    if (!IsCode(ev)) return FALSE;
    if (ev != EV_CODE_2) std::strcpy(m_szLastReply, m_szReply);
    m_result = ev == EV_CODE_2 ? RESULT_SUCCESS : RESULT_FAILURE;
    NextState(m_bQuitSent ? &CSMTP::AwaitQuitResponse : &CSMTP::Quit);
    return TRUE;
}

BOOL CSMTP::Quit(EVENT) {
    NextState(&CSMTP::AwaitQuitResponse);
    m_engine.SendLine(s_szQuit);
    return TRUE;
}

BOOL CSMTP::AwaitQuitResponse(EVENT ev) {
    if (ev == EV_CLOSE || IsCode(ev)) {
        NextState(&CSMTP::Exit);
        return TRUE;
    }
    if (ev == EV_ABORT) return m_engine.Fail(RESULT_ABORT);
    return FALSE;
}

BOOL CSMTP::Exit(EVENT) {
    m_text.Reset();
    FreeStrings();
    if (m_engine.Exit()) DoCallback();
    return TRUE;
}

BOOL CSMTP::Stop(EVENT) { return FALSE; }

void CSMTPWithWinMsg::DoCallback() { PostMessage(m_hwnd, m_msg, static_cast<WPARAM>(m_iToken), m_result); }

void CSMTPWithCallback::DoCallback() { m_pCallback->SMTPCallback(m_iToken, m_result); }
