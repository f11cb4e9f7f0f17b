// CPOP3: the POP3 retrieval state machine and its completion variants.
#include "cpop3.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <win/textfile.h>
#include <limits>

#include "cwinsock.h"
#include "msgfiles.h"
#include "replyline.h"
#include "utility.h"
#include "wscassert.h"

namespace {

// "USER " or "PASS " + CR LF leaves this much of the command buffer.
const size_t kMaxArgument = CPOP3::MAX_LINE_SIZE - 8;
// The directory, a separator and "xxxxxxxx.txt" must fit a path of MAX_PATH bytes.
const size_t kMaxPathName = 246;
const int kFullNameSize = MAX_PATH;
// Reads of the read-ahead per data notice: 64 KB.
const int kReadsPerNotice = 4;
// The longest listings read: a capability list, and the lines of a UIDL
// listing beyond one a message (a server may end its listing late, but
// not never).
const long kMaxCapaLines = 1000;
const long kMaxListing = 10000000;
const long kListingSlack = 16;

void FreeString(char*& psz) {
    delete[] psz;
    psz = nullptr;
}

BOOL ArgumentFits(const char* psz, size_t iMax) {
    return psz == nullptr || (std::strlen(psz) <= iMax && !HasLineBreak(psz));
}

}  // namespace

CPOP3::CPOP3()
    : m_result(RESULT_ABORT), m_dwTimeout(DEFAULT_TIMEOUT), m_dwSizeLimit(DEFAULT_SIZE_LIMIT), m_ullMessageSize(0),
      m_iReceiveBufferLen(0), m_iReadAheadStart(0), m_iReadAheadLen(0), m_iReplyLineLen(0),
      m_pState(&CPOP3::Stop), m_iError(0), m_iStopError(0), m_pszHost(nullptr), m_ushPort(0), m_pszUser(nullptr),
      m_pszPassword(nullptr), m_pszPathName(nullptr), m_pslFileList(nullptr), m_iTotalMessages(0),
      m_iRetrieved(0), m_iDone(0), m_bDoCallback(FALSE), m_dwIdBytes(0), m_bIdsBad(FALSE), m_bKnown(FALSE), m_lListingLines(0),
      m_bCapaBad(FALSE), m_security(SECURITY_NONE), m_iSecureError(0), m_lHandshakeTimeoutMs(HANDSHAKE_TIMEOUT_MS),
      m_bSecured(FALSE), m_bPipelining(FALSE), m_bUidlAhead(FALSE), m_bIdsWanted(FALSE), m_bLeave(FALSE),
      m_iRemoveAfterDays(0), m_lNow(0), m_bCouldNotLeave(FALSE), m_pStore(nullptr),
      m_dwStoreError(0), m_iAhead(0), m_iUnsent(0), m_lNextNumber(0), m_dwBatchBytes(0), m_bQuitSent(FALSE),
      m_bStopping(FALSE), m_bDiscard(FALSE), m_bLongLine(FALSE) {
    m_szFileName[0] = '\0';
    m_szSpareName[0] = '\0';
    m_szLastReply[0] = '\0';
    m_connmgr.SetCallback(this, 0);
    m_timeout.SetCallback(this, 0);
}

CPOP3::~CPOP3() {
    Abort(FALSE);
    FreeStrings();
    ForgetCapabilities();
}

BOOL CPOP3::RetrieveMessages(const char* lpszHost, unsigned short ushPort, const char* lpszUser,
                             const char* lpszPassword, const char* lpszPathName,
                             CStringList* pslFileList) {
    ASSERT(lpszHost != NULL);
    ASSERT(pslFileList != NULL);
    RemoveSpareFile();
    FreeStrings();
    m_pszHost = DuplicateString(lpszHost);
    m_pszUser = DuplicateString(lpszUser ? lpszUser : "");
    m_pszPassword = DuplicateString(lpszPassword ? lpszPassword : "");
    m_pszPathName = DuplicateString(lpszPathName ? lpszPathName : "");
    m_ushPort = ushPort;
    m_pslFileList = pslFileList;
    m_iReceiveBufferLen = 0;
    m_iReadAheadStart = m_iReadAheadLen = 0;
    m_iError = m_iStopError = 0;
    m_iTotalMessages = m_iDone = 0;
    m_szLastReply[0] = '\0';
    m_ids.clear();
    m_dwIdBytes = 0;
    m_bKnown = FALSE;
    m_fileStore.SetDirectory(m_pszPathName);
    m_dwStoreError = 0;
    m_batch.clear();
    m_unconfirmed.clear();
    m_bQuitSent = FALSE;
    m_bDiscard = m_bLongLine = FALSE;
    m_bCouldNotLeave = FALSE;
    m_bDoCallback = TRUE;
    m_bSecured = FALSE;
    m_iSecureError = 0;
    ForgetCapabilities();
    m_bPipelining = FALSE;
    m_bUidlAhead = FALSE;
    m_bIdsWanted = FALSE;
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    RemovePartialFiles(m_pszPathName);
    // Values that would overrun the command or path buffers, or carry a line
    // end into a command, end the exchange before anything is sent.
    if (!ArgumentFits(lpszUser, kMaxArgument) || !ArgumentFits(lpszPassword, kMaxArgument) ||
        std::strlen(m_pszPathName) > kMaxPathName) {
        m_result = RESULT_FAILURE;
        NextState(&CPOP3::Exit);
    } else {
        NextState(&CPOP3::Start);
    }
    Event(EV_NULLEVENT);
    return TRUE;
}

void CPOP3::Abort(BOOL bDoCallback) {
    m_bDoCallback = bDoCallback;
    Event(EV_ABORT);
}

void CPOP3::Event(EVENT ev) {
    if ((this->*m_pState)(ev))
        while ((this->*m_pState)(EV_NULLEVENT)) {
        }
    KeepTimeout();
}

// The wait for the server runs from the start of the exchange to its end.
void CPOP3::KeepTimeout() {
    if (m_pState == &CPOP3::Stop)
        m_timeout.Stop();
    else if (!m_timeout.Running())
        m_timeout.Start(m_dwTimeout);
}

// The server has said nothing for the whole limit. The session ends as an
// abort does (QUIT sent, not waited for, so that what DELE marked goes),
// but as a failure the owner is told of.
void CPOP3::TimeoutCallback(int) {
    m_iError = WSAETIMEDOUT;
    if (m_pState == &CPOP3::AwaitQuitResponse) {
        Event(EV_CLOSE);
        return;
    }
    if (m_pState == &CPOP3::AwaitConnection)
        m_connmgr.Abort(FALSE);
    else
        QuitOnAbort();
    m_result = RESULT_FAILURE;
    NextState(&CPOP3::Exit);
    Event(EV_NULLEVENT);
}

// ---- the glue -----------------------------------------------------------------

void CPOP3::ConnMgrCallback(int iToken, CConnMgrCallback::RESULT result) {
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

void CPOP3::StreamCallback(int iToken, CStreamCallback::STREAMEVENT iEvent, int iError, char* lpBuffer) {
    m_iError = iError;
    m_timeout.Touch();
    switch (iEvent) {
    case CStreamCallback::SE_DATAREADY:
        // A read per notice, as the reply lines need. Inside a message body
        // the server sends without waiting for a command, so while reads come
        // back full the next follows at once, up to a bound that leaves the
        // window system its turn; the rest is announced by the next notice.
        for (int iReads = 1;; ++iReads) {
            if (!ReceiveAhead()) {
                EndBroken();
                return;
            }
            BOOL bFull = m_iReadAheadLen == READ_AHEAD_SIZE;
            while (m_iReadAheadLen > 0 && m_pState != &CPOP3::Stop) {
                ReadReplyData();
                TakeLines();
            }
            BOOL bInMessages = m_pState == &CPOP3::RetrieveLine || m_pState == &CPOP3::RetrieveAheadLine ||
                               m_pState == &CPOP3::AwaitAheadReply;
            if (!bFull || iReads == kReadsPerNotice || !bInMessages) break;
        }
        break;
    case CStreamCallback::SE_DATASENT:
        if (!CommandSent(lpBuffer)) Event(EV_NULLEVENT);
        break;
    case CStreamCallback::SE_CLOSE:
        if (iError == 0) m_iError = WSAEDISCON;
        Event(EV_CLOSE);
        break;
    case CStreamCallback::SE_SECURE:
        Event(iError == 0 ? EV_SECURE : EV_INSECURE);
        break;
    default:
        WSCFatalError("Unexpected socket event in CPOP3::StreamCallback");
    }
}

// A receive that failed means the connection broke: the exchange ends as
// after a close, rather than ending the program.
void CPOP3::EndBroken() {
    if (m_pState == &CPOP3::Stop) return;
    m_result = RESULT_FAILURE;
    NextState(&CPOP3::Exit);
    Event(EV_NULLEVENT);
}

// One read into the read-ahead, which every notice leaves empty; FALSE
// when the connection broke.
BOOL CPOP3::ReceiveAhead() {
    INT iBufferLen = static_cast<INT>(READ_AHEAD_SIZE);
    int iResult = m_sock.Receive(m_szReadAhead, &iBufferLen, 0);
    if (iResult != 0 && iResult != WSAEWOULDBLOCK) {
        m_iError = iResult;
        return FALSE;
    }
    m_iReadAheadStart = 0;
    m_iReadAheadLen = iBufferLen;
    return TRUE;
}

// Fills the receive buffer from the read-ahead as far as it has room.
BOOL CPOP3::ReadReplyData() {
    int iRoom = MAX_REPLY_SIZE - m_iReceiveBufferLen;
    ASSERT(iRoom >= 0);
    int iMove = iRoom < m_iReadAheadLen ? iRoom : m_iReadAheadLen;
    std::memcpy(m_szReceiveBuffer + m_iReceiveBufferLen, m_szReadAhead + m_iReadAheadStart,
                static_cast<size_t>(iMove));
    m_iReceiveBufferLen += iMove;
    m_iReadAheadStart += iMove;
    m_iReadAheadLen -= iMove;
    return TRUE;
}

// Hands every complete line in the receive buffer to the state machine.
void CPOP3::TakeLines() {
    while (m_pState != &CPOP3::Stop && LineComplete()) {
        CopyLine();
        ShrinkReceiveBuffer();
        if (m_bLongLine && InListing()) {
            SkippedListingLine();
            continue;
        }
        Event(EV_DATAREADY);
    }
    if (m_pState != &CPOP3::Stop && m_iReceiveBufferLen == MAX_REPLY_SIZE) TakeOverlongLine();
}

// The buffer is full and holds no line end. The reply buffer bounds what
// is read as a reply, not what is stored: a message line of any length is
// stored a piece at a time; a listing's line is skipped, and the listing
// loses its use; any other reply cannot be read.
void CPOP3::TakeOverlongLine() {
    if (InMessage()) {
        if (StoreLinePiece()) Event(EV_NULLEVENT);
        return;
    }
    // The last byte held may be the CR of the line's end.
    m_szReceiveBuffer[0] = m_szReceiveBuffer[m_iReceiveBufferLen - 1];
    m_iReceiveBufferLen = 1;
    if (InListing()) {
        m_bLongLine = TRUE;
        return;
    }
    m_iReceiveBufferLen = 0;
    if (OverlongReply()) Event(EV_NULLEVENT);
}

BOOL CPOP3::InMessage() const { return m_pState == &CPOP3::RetrieveLine || m_pState == &CPOP3::RetrieveAheadLine; }

BOOL CPOP3::InListing() const { return m_pState == &CPOP3::RetrieveUidl || m_pState == &CPOP3::ReadCapabilities; }

// The end of a listing's line too long to hold: not a line of the listing.
void CPOP3::SkippedListingLine() {
    m_bLongLine = FALSE;
    if (m_pState == &CPOP3::RetrieveUidl) {
        DropIds();
    } else {
        m_bCapaBad = TRUE;
        ForgetCapabilities();
    }
}

// A reply that the client cannot read, or one without end: the session
// ends with the reason; with commands in flight, at once.
BOOL CPOP3::OverlongReply() {
    m_iStopError = ERR_LONGREPLY;
    m_result = RESULT_FAILURE;
    if (m_pState == &CPOP3::AwaitAheadReply)
        EndAhead();
    else
        NextState(m_pState == &CPOP3::AwaitQuitResponse ? &CPOP3::Exit : &CPOP3::Quit);
    return TRUE;
}

BOOL CPOP3::LineComplete() {
    ASSERT(m_iReceiveBufferLen <= MAX_REPLY_SIZE);
    return FindLineEnd(m_szReceiveBuffer, m_iReceiveBufferLen) >= 0;
}

void CPOP3::CopyLine() {
    ASSERT(m_iReceiveBufferLen <= MAX_REPLY_SIZE);
    int iEnd = FindLineEnd(m_szReceiveBuffer, m_iReceiveBufferLen);
    if (iEnd < 0) return;
    std::memcpy(m_szReplyLineBuffer, m_szReceiveBuffer, static_cast<size_t>(iEnd));
    m_szReplyLineBuffer[iEnd] = '\0';
    m_iReplyLineLen = iEnd;
}

void CPOP3::ShrinkReceiveBuffer() {
    ASSERT(m_iReceiveBufferLen <= MAX_REPLY_SIZE);
    m_iReceiveBufferLen = RemoveLine(m_szReceiveBuffer, m_iReceiveBufferLen);
}

// By length: a line of a dot, a NUL and more is message text.
BOOL CPOP3::MessageTerminator() { return m_iReplyLineLen == 1 && m_szReplyLineBuffer[0] == '.'; }

BOOL CPOP3::PositiveResponse() {
    const char* p = m_szReplyLineBuffer;
    return p[0] == '+' && (p[1] == 'O' || p[1] == 'o') && (p[2] == 'K' || p[2] == 'k');
}

// A reply that ends the exchange: kept for the owner, then QUIT. The text
// after "-ERR" is the server's own explanation; a bare "-ERR" stays as it is.
BOOL CPOP3::Refused() {
    KeepRefusal();
    m_result = RESULT_FAILURE;
    NextState(&CPOP3::Quit);
    return TRUE;
}

void CPOP3::KeepRefusal() {
    const char* p = m_szReplyLineBuffer;
    if (std::strncmp(p, "-ERR", 4) == 0 && (p[4] == ' ' || p[4] == '\t')) {
        p += 4;
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == '\0') p = m_szReplyLineBuffer;
    }
    std::strcpy(m_szLastReply, p);
}

// Sends m_szLineBuffer; on failure selects Exit with RESULT_FAILURE.
BOOL CPOP3::SendCommand(EVENT) {
    int iResult = m_sock.Send(m_szLineBuffer, static_cast<int>(std::strlen(m_szLineBuffer)), 0);
    if (iResult == 0 || iResult == WSAEWOULDBLOCK) return TRUE;
    m_iError = iResult;
    m_result = RESULT_FAILURE;
    NextState(&CPOP3::Exit);
    return FALSE;
}

void CPOP3::FreeStrings() {
    FreeString(m_pszHost);
    FreeString(m_pszUser);
    WipeString(m_pszPassword);
    FreeString(m_pszPassword);
    FreeString(m_pszPathName);
}

// ---- the states -----------------------------------------------------------------

// EV_CLOSE and EV_ABORT as every waiting state handles them.
#define POP3_COMMON_EVENTS(ev) \
    if (EndsOnCloseOrAbort(ev)) return TRUE;

BOOL CPOP3::EndsOnCloseOrAbort(EVENT ev) {
    if (ev == EV_ABORT) QuitOnAbort();
    if (ev != EV_CLOSE && ev != EV_ABORT) return FALSE;
    m_result = ev == EV_CLOSE ? RESULT_FAILURE : RESULT_ABORT;
    NextState(&CPOP3::Exit);
    return TRUE;
}

// A server removes the messages marked with DELE only when the session ends
// with QUIT: an abort (the owner window going away) says QUIT before the
// close, so that the messages already stored are not fetched again. Best
// effort: the line goes from a buffer of its own (a command may still wait
// in the send queue), and the close that follows does not wait for it.
// Every message whose DELE it makes count is listed already.
void CPOP3::QuitOnAbort() {
    static char s_szQuit[] = "QUIT\r\n";
    if (m_sock.State() != CStreamSocket::CONNECTED) return;
    int iResult = m_sock.Send(s_szQuit, 6, 0);
    if (iResult == 0 || iResult == WSAEWOULDBLOCK) m_bQuitSent = TRUE;
}

BOOL CPOP3::Start(EVENT) {
    NextState(&CPOP3::AwaitConnection);
    m_connmgr.Connect(m_pszHost, m_ushPort, &m_sock, this, 0);
    return TRUE;
}

BOOL CPOP3::AwaitConnection(EVENT ev) {
    switch (ev) {
    case EV_CONNECT:
        if (m_security == SECURITY_TLS) return StartSecure();
        NextState(&CPOP3::AwaitGreeting);
        return TRUE;
    case EV_ERROR:
        m_result = RESULT_FAILURE;
        NextState(&CPOP3::Exit);
        return TRUE;
    case EV_ABORT:
        m_connmgr.Abort(FALSE);
        m_result = RESULT_ABORT;
        NextState(&CPOP3::Exit);
        return TRUE;
    default:
        return FALSE;
    }
}

// The handshake runs on the socket; SE_SECURE ends it either way.
BOOL CPOP3::StartSecure() {
    NextState(&CPOP3::AwaitSecure);
    int iResult = m_sock.Secure(m_pszHost, m_lHandshakeTimeoutMs);
    if (iResult != 0 && iResult != WSAEWOULDBLOCK) {
        m_iError = m_iSecureError = iResult;
        m_result = RESULT_FAILURE;
        NextState(&CPOP3::Exit);
    }
    return TRUE;
}

BOOL CPOP3::SendUser() {
    NextState(&CPOP3::AwaitUserResponse);
    std::snprintf(m_szLineBuffer, sizeof m_szLineBuffer, "USER %s\r\n", m_pszUser);
    SendCommand(EV_NULLEVENT);
    return TRUE;
}

BOOL CPOP3::AwaitSecure(EVENT ev) {
    POP3_COMMON_EVENTS(ev)
    if (ev == EV_INSECURE) {
        m_iSecureError = m_iError;
        m_result = RESULT_FAILURE;  // nothing can be said on this connection
        NextState(&CPOP3::Exit);
        return TRUE;
    }
    if (ev != EV_SECURE) return FALSE;
    m_bSecured = TRUE;
    if (m_security == SECURITY_TLS) {
        NextState(&CPOP3::AwaitGreeting);
        return TRUE;
    }
    return AskCapabilities();
}

// CAPA before the mailbox name goes out. After STLS it is asked only on the
// secure connection: a list read in clear could have been altered on the
// way, and the server's list may differ once secured.
BOOL CPOP3::AskCapabilities() {
    ForgetCapabilities();
    NextState(&CPOP3::AwaitCapaResponse);
    std::strcpy(m_szLineBuffer, "CAPA\r\n");
    SendCommand(EV_NULLEVENT);
    return TRUE;
}

// A server that does not know CAPA refuses it, and has no capabilities:
// the exchange goes on command by command.
BOOL CPOP3::AwaitCapaResponse(EVENT ev) {
    POP3_COMMON_EVENTS(ev)
    if (ev != EV_DATAREADY) return FALSE;
    if (!PositiveResponse()) return SendUser();
    NextState(&CPOP3::ReadCapabilities);
    m_lListingLines = 0;
    m_bCapaBad = FALSE;
    return TRUE;
}

BOOL CPOP3::ReadCapabilities(EVENT ev) {
    POP3_COMMON_EVENTS(ev)
    if (ev != EV_DATAREADY) return FALSE;
    if (!MessageTerminator()) {
        if (++m_lListingLines > kMaxCapaLines) return OverlongReply();
        KeepCapability();
        return FALSE;
    }
    m_bPipelining = HasCapability("PIPELINING");
    return SendUser();
}

// The list is short: one of more lines than a server has capabilities, or
// with a line too long to read, is no list the session can go by, and it
// goes on as with a server without CAPA.
void CPOP3::KeepCapability() {
    enum { MAX_CAPABILITIES = 64 };
    if (m_bCapaBad) return;
    int iKept = 0;
    for (char* psz = m_slCapabilities.First(); psz != NULL; psz = m_slCapabilities.Next()) ++iKept;
    if (iKept >= MAX_CAPABILITIES) {
        m_bCapaBad = TRUE;
        ForgetCapabilities();
        return;
    }
    // A line of text only: a NUL would end it early.
    if (std::strlen(m_szReplyLineBuffer) != static_cast<size_t>(m_iReplyLineLen) || m_iReplyLineLen == 0) return;
    m_slCapabilities.Add(m_szReplyLineBuffer);
}

void CPOP3::ForgetCapabilities() {
    while (char* psz = m_slCapabilities.First()) m_slCapabilities.Delete(psz);
}

BOOL CPOP3::HasCapability(const char* lpszKeyword) {
    for (char* psz = m_slCapabilities.First(); psz != NULL; psz = m_slCapabilities.Next())
        if (NamesCapability(psz, lpszKeyword)) return TRUE;
    return FALSE;
}

BOOL CPOP3::AwaitGreeting(EVENT ev) {
    POP3_COMMON_EVENTS(ev)
    if (ev != EV_DATAREADY) return FALSE;
    if (m_security == SECURITY_STARTTLS && !m_bSecured) {
        NextState(&CPOP3::AwaitStlsResponse);
        std::strcpy(m_szLineBuffer, "STLS\r\n");
        SendCommand(ev);
        return TRUE;
    }
    return AskCapabilities();
}

BOOL CPOP3::AwaitStlsResponse(EVENT ev) {
    POP3_COMMON_EVENTS(ev)
    if (ev != EV_DATAREADY) return FALSE;
    if (!PositiveResponse()) {
        // The upgrade is required: the mailbox name and password never go
        // out in clear because the server would not secure the connection.
        m_iSecureError = ERR_NOSTARTTLS;
        m_result = RESULT_FAILURE;
        NextState(&CPOP3::Quit);
        return TRUE;
    }
    // What came in clear behind the reply is not the server's secure word:
    // it is dropped, never read as a reply after the handshake.
    m_iReceiveBufferLen = 0;
    m_iReadAheadStart = m_iReadAheadLen = 0;
    return StartSecure();
}

BOOL CPOP3::AwaitUserResponse(EVENT ev) {
    POP3_COMMON_EVENTS(ev)
    if (ev != EV_DATAREADY) return FALSE;
    if (!PositiveResponse()) return Refused();
    NextState(&CPOP3::AwaitPassResponse);
    std::snprintf(m_szLineBuffer, sizeof m_szLineBuffer, "PASS %s\r\n", m_pszPassword);
    SendCommand(ev);
    return TRUE;
}

BOOL CPOP3::AwaitPassResponse(EVENT ev) {
    POP3_COMMON_EVENTS(ev)
    if (ev != EV_DATAREADY) return FALSE;
    // The password has gone; the command buffer does not keep it.
    std::memset(m_szLineBuffer, 0, sizeof m_szLineBuffer);
    if (!PositiveResponse()) return Refused();
    NextState(&CPOP3::AwaitStatResponse);
    // A server that pipelines gets UIDL with STAT, a round trip saved.
    m_bUidlAhead = m_bPipelining && !m_seenPath.empty();
    std::strcpy(m_szLineBuffer, m_bUidlAhead ? "STAT\r\nUIDL\r\n" : "STAT\r\n");
    SendCommand(ev);
    return TRUE;
}

BOOL CPOP3::AwaitStatResponse(EVENT ev) {
    POP3_COMMON_EVENTS(ev)
    if (ev != EV_DATAREADY) return FALSE;
    if (!PositiveResponse()) return Refused();
    unsigned long ulCount = 0;
    // A count that the personality's int cannot hold is no count at all.
    if (std::strncmp(m_szReplyLineBuffer, "+OK", 3) != 0 ||
        !ReadReplyNumber(m_szReplyLineBuffer + 3, std::numeric_limits<INT>::max(), &ulCount, nullptr)) {
        Refused();  // kept for the owner; such a server gets no QUIT
        NextState(&CPOP3::Exit);
        return TRUE;
    }
    m_iTotalMessages = static_cast<INT>(ulCount);
    m_iRetrieved = 0;
    m_bIdsWanted = !m_seenPath.empty() && m_seen.Load(m_seenPath.c_str(), m_bLeave ? m_lNow : 0);
    if (m_bUidlAhead) {
        // Its reply comes next, wanted or not; an empty listing forgets
        // every id, as an empty mailbox does.
        NextState(&CPOP3::AwaitUidlResponse);
        return TRUE;
    }
    if (!m_bIdsWanted) {
        if (IdsFileFailed()) return TRUE;
        NextState(FirstRetrieveState());
        return TRUE;
    }
    if (m_iTotalMessages == 0) {
        // Nothing on the server: no id needs remembering.
        m_seen.Keep([](const std::string&) { return false; });
        NextState(FirstRetrieveState());
        return TRUE;
    }
    NextState(&CPOP3::AwaitUidlResponse);
    std::strcpy(m_szLineBuffer, "UIDL\r\n");
    SendCommand(ev);
    return TRUE;
}

void CPOP3::SetSeenIdsFile(const char* pszPath) { m_seenPath = pszPath ? pszPath : ""; }

// A server without UIDL refuses it; retrieval goes on as without ids.
BOOL CPOP3::AwaitUidlResponse(EVENT ev) {
    POP3_COMMON_EVENTS(ev)
    if (ev != EV_DATAREADY) return FALSE;
    if (!PositiveResponse()) {
        NextState(FirstRetrieveState());
        return TRUE;
    }
    m_ids.clear();
    m_dwIdBytes = 0;
    m_bIdsBad = FALSE;
    m_lListingLines = 0;
    NextState(&CPOP3::RetrieveUidl);
    return TRUE;
}

// The listing: "number id" per message, then ".". Ids the server no longer
// lists are dropped from the file. A listing longer than the mailbox by
// more than a little is no listing: the session ends with the reason.
BOOL CPOP3::RetrieveUidl(EVENT ev) {
    POP3_COMMON_EVENTS(ev)
    if (ev != EV_DATAREADY) return FALSE;
    if (!MessageTerminator()) {
        long lBound = (m_iTotalMessages < kMaxListing ? static_cast<long>(m_iTotalMessages) : kMaxListing) + kListingSlack;
        if (++m_lListingLines > lBound) return OverlongReply();
        if (!m_bIdsBad && !TakeUidLine()) DropIds();  // read to the end all the same
        return FALSE;
    }
    // Ids that cannot be trusted are no use; nor are any when the file of
    // those remembered could not be read.
    if (!m_bIdsWanted || !UidsUsable()) m_ids.clear();
    if (IdsFileFailed()) return TRUE;
    if (!m_ids.empty()) {
        std::unordered_set<std::string_view> listed;
        for (const auto& entry : m_ids) listed.insert(entry.second);
        if (!m_seen.Keep([&](const std::string& id) { return listed.count(id) != 0; })) {
            // A file of ids that cannot be written would remember nothing
            // stored now: the session ends with the disk's reason.
            KeepStoreError();
            NextState(&CPOP3::Quit);
            return TRUE;
        }
    }
    NextState(FirstRetrieveState());
    return TRUE;
}

// Mail kept on the server is told from new mail by the file of ids alone:
// when that file cannot be read, every message kept would come again, so
// the session ends with the disk's reason instead.
BOOL CPOP3::IdsFileFailed() {
    if (!m_bLeave || m_bIdsWanted || m_seenPath.empty()) return FALSE;
    KeepStoreError();
    NextState(&CPOP3::Quit);
    return TRUE;
}

// The listing goes on, but the session goes without ids; what it held is
// let go at once.
void CPOP3::DropIds() {
    m_bIdsBad = TRUE;
    std::unordered_map<unsigned long, std::string>().swap(m_ids);
    m_dwIdBytes = 0;
}

// Command by command, or with the window of commands sent ahead. Mail that
// was to be left on the server cannot be without ids: it is deleted as it
// is stored, and the owner is told.
CPOP3::PSTATEFUNC CPOP3::FirstRetrieveState() {
    m_bCouldNotLeave = m_bLeave && m_ids.empty() && m_iTotalMessages > 0;
    if (!m_bPipelining) return &CPOP3::StartRetrieve;
    m_pending.clear();
    m_batch.clear();
    m_iAhead = m_iUnsent = 0;
    m_lNextNumber = 1;
    m_dwBatchBytes = 0;
    m_bStopping = FALSE;
    m_result = RESULT_FAILURE;  // until every message is done
    return &CPOP3::SendAhead;
}

// One line of the listing: a message number of this session, blanks, and an
// id of printable characters, of any length that a reply line holds (the
// 70 of RFC 1939 is exceeded by real servers). The ids kept are bounded in
// number and in bytes.
BOOL CPOP3::TakeUidLine() {
    const char* p = m_szReplyLineBuffer;
    unsigned long ulNumber = 0;
    if (!ReadReplyNumber(p, static_cast<unsigned long>(m_iTotalMessages), &ulNumber, &p) || ulNumber == 0) return FALSE;
    if (*p != ' ' && *p != '\t') return FALSE;
    while (*p == ' ' || *p == '\t') ++p;
    const char* pId = p;
    while (*p > ' ' && *p < 0x7F) ++p;
    size_t iLen = static_cast<size_t>(p - pId);
    while (*p == ' ' || *p == '\t') ++p;
    if (iLen == 0 || p != m_szReplyLineBuffer + m_iReplyLineLen) return FALSE;
    if (m_ids.size() >= MAX_IDS || m_dwIdBytes + iLen > MAX_ID_BYTES) return FALSE;
    m_dwIdBytes += static_cast<DWORD>(iLen);
    return m_ids.emplace(ulNumber, std::string(pId, iLen)).second;
}

// Every message has an id and no two share one: a shared id would delete a
// message never stored.
BOOL CPOP3::UidsUsable() {
    if (m_bIdsBad || m_ids.size() != static_cast<size_t>(m_iTotalMessages)) return FALSE;
    std::unordered_set<std::string_view> seen;
    for (const auto& entry : m_ids)
        if (!seen.insert(entry.second).second) return FALSE;
    return TRUE;
}

const std::string* CPOP3::IdOf(long lNumber) const {
    auto it = m_ids.find(static_cast<unsigned long>(lNumber));
    return it == m_ids.end() ? nullptr : &it->second;
}

// A message stored before: its id remembered, or a message of the mailbox
// has it (stored, listed and then cut off before the id was written). Only
// its DELE is missing.
BOOL CPOP3::Known(long lNumber) {
    const std::string* pId = IdOf(lNumber);
    return pId != nullptr && (m_seen.Contains(*pId) || Store()->ListsId(pId->c_str()));
}

CPOP3Store* CPOP3::Store() { return m_pStore ? m_pStore : &m_fileStore; }

// What becomes of a message: fetched (its id is new), deleted without
// being fetched (stored before, and not to be left on the server, or left
// there long enough), or left alone. A message the mailbox lists but whose
// id was never remembered starts its days on the server now.
CPOP3::PLAN CPOP3::Plan(long lNumber) {
    if (!Known(lNumber)) return PLAN_FETCH;
    if (!Leaving()) return PLAN_DELETE;
    const std::string& id = *IdOf(lNumber);
    if (!m_seen.Contains(id)) {
        m_seen.Add(id, m_lNow);
        return PLAN_KEEP;
    }
    long lDays = m_iRemoveAfterDays;
    BOOL bExpired = lDays > 0 && m_lNow - m_seen.FirstFetched(id) >= lDays * 86400L;
    return bExpired ? PLAN_DELETE : PLAN_KEEP;
}

// A partial file is what a retrieval that failed or was killed left; the
// program holds its store against every other, so no other retrieval can
// be writing one now.
static BOOL IsPartialName(const std::string& strName) {
    if (strName.size() != 12 || strName.compare(8, 4, ".tmp") != 0) return FALSE;
    for (int i = 0; i < 8; ++i)
        if (strName[static_cast<size_t>(i)] < 'a' || strName[static_cast<size_t>(i)] > 'z') return FALSE;
    return TRUE;
}

void CPOP3::RemovePartialFiles(const char* lpszPathName) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it(*lpszPathName ? lpszPathName : "/", ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        if (IsPartialName(it->path().filename().string()) && it->is_regular_file(ec)) DeleteFile(it->path().string().c_str());
    }
}

// Opens the file for the message about to be retrieved: the spare when
// there is one, else a new one; either way under its partial name.
BOOL CPOP3::OpenMessageFile() {
    char szPartial[kFullNameSize];
    BOOL bSpare = m_szSpareName[0] != '\0';
    if (bSpare) {
        std::strcpy(m_szFileName, m_szSpareName);
        m_szSpareName[0] = '\0';
    } else {
        char szFullName[kFullNameSize];
        NewFileName(m_pszPathName, m_szFileName, szFullName);
    }
    PartialName(m_pszPathName, m_szFileName, szPartial);
    m_ofsFile.open(szPartial);
    m_ullMessageSize = 0;
    m_bLongLine = FALSE;
    if (m_ofsFile.is_open()) return TRUE;
    KeepStoreError();
    if (bSpare) DeleteFile(szPartial);
    m_szFileName[0] = '\0';
    return FALSE;
}

// The message has arrived whole: its file is closed, its writing out
// started so that the batch's syncs find most of it done. FALSE, with the
// file gone, when it could not all be written.
BOOL CPOP3::CloseMessageFile() {
    BOOL bWritten = m_ofsFile.start_writeback();
    m_ofsFile.close();
    if (bWritten && m_ofsFile.good()) return TRUE;
    KeepStoreError();
    RemoveMessageFile();
    return FALSE;
}

// The disk's reason, kept for the owner: the first failure is the one told.
void CPOP3::KeepStoreError() {
    if (m_dwStoreError != 0) return;
    m_dwStoreError = GetLastError();
    if (m_dwStoreError == 0) m_dwStoreError = ERROR_WRITE_FAULT;
    m_result = RESULT_FAILURE;
}

// A message that did not arrive whole leaves nothing behind (once it is
// whole it has its own name, and its partial name is free).
void CPOP3::RemoveMessageFile() {
    if (m_ofsFile.is_open()) m_ofsFile.close();
    if (m_szFileName[0] == '\0') return;
    char szPartial[kFullNameSize];
    PartialName(m_pszPathName, m_szFileName, szPartial);
    DeleteFile(szPartial);
}

// Creating a file costs the file system far more than opening one that
// exists; done while the server prepares its reply, it costs no waiting.
// When it fails, the next message's file is made when it is needed.
void CPOP3::MakeSpareFile() {
    char szFullName[kFullNameSize], szPartial[kFullNameSize];
    NewFileName(m_pszPathName, m_szSpareName, szFullName);
    PartialName(m_pszPathName, m_szSpareName, szPartial);
    HFILE hFile = _lcreat(szPartial, 0);
    if (hFile == HFILE_ERROR) {
        m_szSpareName[0] = '\0';
        return;
    }
    _lclose(hFile);
}

void CPOP3::RemoveSpareFile() {
    if (m_szSpareName[0] == '\0') return;
    char szPartial[kFullNameSize];
    PartialName(m_pszPathName, m_szSpareName, szPartial);
    DeleteFile(szPartial);
    m_szSpareName[0] = '\0';
}

BOOL CPOP3::StartRetrieve(EVENT) {
    if (m_iRetrieved >= m_iTotalMessages) {
        m_result = RESULT_SUCCESS;
        NextState(&CPOP3::Quit);
        return TRUE;
    }
    PLAN plan = Plan(static_cast<long>(m_iRetrieved) + 1);
    if (plan == PLAN_KEEP) {
        ++m_iRetrieved;
        ++m_iDone;
        return TRUE;
    }
    m_bKnown = plan == PLAN_DELETE;
    if (m_bKnown) {
        // Stored in a session that broke off: only its DELE is missing.
        NextState(&CPOP3::AwaitDeleResponse);
        std::snprintf(m_szLineBuffer, sizeof m_szLineBuffer, "DELE %d\r\n", static_cast<int>(m_iRetrieved) + 1);
        SendCommand(EV_NULLEVENT);
        return TRUE;
    }
    if (!OpenMessageFile()) {
        // Nowhere to store it: the message stays on the server.
        NextState(&CPOP3::Quit);
        return TRUE;
    }
    NextState(&CPOP3::AwaitRetrResponse);
    std::snprintf(m_szLineBuffer, sizeof m_szLineBuffer, "RETR %d\r\n", static_cast<int>(m_iRetrieved) + 1);
    if (SendCommand(EV_NULLEVENT) && m_iRetrieved + 1 < m_iTotalMessages) MakeSpareFile();
    return TRUE;
}

BOOL CPOP3::AwaitRetrResponse(EVENT ev) {
    POP3_COMMON_EVENTS(ev)
    if (ev != EV_DATAREADY) return FALSE;
    if (!PositiveResponse()) return Refused();
    NextState(&CPOP3::RetrieveLine);
    return TRUE;
}

// The message's lines into its file; at its end it is made durable and
// listed (CommitBatch) before its DELE goes out.
BOOL CPOP3::RetrieveLine(EVENT ev) {
    POP3_COMMON_EVENTS(ev)
    if (ev != EV_DATAREADY) return FALSE;
    if (m_bLongLine || !MessageTerminator()) return WriteMessageLine();
    if (m_bDiscard) {
        // The message past the limit has been read to its end.
        m_bDiscard = FALSE;
        NextState(&CPOP3::Quit);
        return TRUE;
    }
    PENDING msg = {TRUE, static_cast<long>(m_iRetrieved) + 1, ""};
    std::memcpy(msg.szFileName, m_szFileName, sizeof msg.szFileName - 1);
    if (CloseMessageFile()) m_batch.push_back(msg);
    if (m_batch.empty() || !CommitBatch()) {
        NextState(&CPOP3::Quit);  // the message stays on the server
        return TRUE;
    }
    if (Leaving()) {
        ++m_iRetrieved;
        ++m_iDone;
        NextState(&CPOP3::StartRetrieve);
        return TRUE;
    }
    NextState(&CPOP3::AwaitDeleResponse);
    std::snprintf(m_szLineBuffer, sizeof m_szLineBuffer, "DELE %d\r\n", static_cast<int>(m_iRetrieved) + 1);
    if (SendCommand(ev)) DeleSent(m_szFileName);
    return TRUE;
}

// One line of the message into its file (or nowhere, when the message is
// read only to reach the replies behind it), unstuffed unless it goes on
// from an earlier piece.
BOOL CPOP3::WriteMessageLine() {
    int iSkip = !m_bLongLine && m_szReplyLineBuffer[0] == '.' ? 1 : 0;
    m_bLongLine = FALSE;
    return StoreBytes(m_szReplyLineBuffer + iSkip, m_iReplyLineLen - iSkip, TRUE);
}

// A message line longer than the reply buffer goes to the file a piece at
// a time: all but the last byte held, which may be the CR of its end.
BOOL CPOP3::StoreLinePiece() {
    const char* p = m_szReceiveBuffer;
    int iTake = m_iReceiveBufferLen - 1;
    if (!m_bLongLine && p[0] == '.') {
        ++p;
        --iTake;
    }
    m_bLongLine = TRUE;
    BOOL bChanged = StoreBytes(p, iTake, FALSE);
    m_szReceiveBuffer[0] = m_szReceiveBuffer[m_iReceiveBufferLen - 1];
    m_iReceiveBufferLen = 1;
    return bChanged;
}

// Every byte of a message, a NUL included, counts towards the limit. TRUE
// when the state machine must run: the message grew past all bounds.
BOOL CPOP3::StoreBytes(const char* p, int n, BOOL bLineEnd) {
    m_ullMessageSize += static_cast<unsigned long long>(n) + (bLineEnd ? 2 : 0);
    if (m_dwSizeLimit != 0 && m_ullMessageSize > m_dwSizeLimit) {
        if (!m_bDiscard) return TooLarge();
        if (DiscardedTooMuch()) return EndAtOnce();
    }
    if (m_bDiscard) return FALSE;
    m_ofsFile.write(p, n);
    if (bLineEnd) m_ofsFile.put('\n');
    return FALSE;
}

// A message that grows past the size limit: its file goes, it stays on the
// server, and the rest of it is read without being stored, so that the
// session can end with QUIT and the DELEs before it count.
BOOL CPOP3::TooLarge() {
    m_iStopError = WSAEMSGSIZE;
    m_result = RESULT_FAILURE;
    RemoveMessageFile();
    m_szFileName[0] = '\0';
    m_bDiscard = TRUE;
    if (m_bPipelining) StopAhead(FALSE);
    return FALSE;
}

// Read on, unstored, up to twice the limit: a message without end, or far
// beyond the limit, ends the session at once.
BOOL CPOP3::DiscardedTooMuch() const {
    return m_dwSizeLimit != 0 && m_ullMessageSize > 2ull * m_dwSizeLimit;
}

// The connection is closed without QUIT, so that no DELE in flight counts
// unseen.
BOOL CPOP3::EndAtOnce() {
    if (m_iStopError == 0) m_iStopError = WSAEMSGSIZE;
    m_result = RESULT_FAILURE;
    if (m_bPipelining) {
        EndAhead();
        return TRUE;
    }
    RemoveMessageFile();
    NextState(&CPOP3::Exit);
    return TRUE;
}

BOOL CPOP3::AwaitDeleResponse(EVENT ev) {
    POP3_COMMON_EVENTS(ev)
    if (ev != EV_DATAREADY) return FALSE;
    BOOL bPositive = PositiveResponse();
    if (!m_bKnown) DeleAnswered(m_szFileName, bPositive);
    if (!bPositive) return Refused();
    ++m_iRetrieved;
    ++m_iDone;
    NextState(&CPOP3::StartRetrieve);
    return TRUE;
}

BOOL CPOP3::Quit(EVENT) {
    NextState(&CPOP3::AwaitQuitResponse);
    std::strcpy(m_szLineBuffer, "QUIT\r\n");
    if (SendCommand(EV_NULLEVENT)) m_bQuitSent = TRUE;
    return TRUE;
}

BOOL CPOP3::AwaitQuitResponse(EVENT ev) {
    switch (ev) {
    case EV_DATAREADY:
    case EV_CLOSE:
        NextState(&CPOP3::Exit);
        return TRUE;
    case EV_ABORT:
        m_result = RESULT_ABORT;
        NextState(&CPOP3::Exit);
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL CPOP3::Exit(EVENT) {
    m_sock.Close();
    m_iReadAheadStart = m_iReadAheadLen = 0;
    RemoveMessageFile();
    RemoveSpareFile();
    RemoveBatch();
    UnlistUnconfirmed();
    m_pending.clear();
    m_strSending.clear();
    m_strWaiting.clear();
    FreeStrings();
    // Stop comes first: a WithCallback owner is called from here.
    BOOL bNotify = m_bDoCallback;
    NextState(&CPOP3::Stop);
    if (bNotify) DoCallback();
    return TRUE;
}

BOOL CPOP3::Stop(EVENT) { return FALSE; }

void CPOP3WithWinMsg::DoCallback() { PostMessage(m_hwnd, m_msg, static_cast<WPARAM>(m_iToken), m_result); }

void CPOP3WithCallback::DoCallback() { m_pCallback->SMTPCallback(m_iToken, m_result); }
