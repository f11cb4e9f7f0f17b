// CPOP3: the POP3 retrieval state machine and its completion variants.
#include "cpop3.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <unordered_set>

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

void FreeString(char*& psz) {
    delete[] psz;
    psz = nullptr;
}

BOOL ArgumentFits(const char* psz, size_t iMax) {
    return psz == nullptr || (std::strlen(psz) <= iMax && !HasLineBreak(psz));
}

}  // namespace

CPOP3::CPOP3()
    : m_result(RESULT_ABORT), m_dwTimeout(DEFAULT_TIMEOUT), m_dwSizeLimit(DEFAULT_SIZE_LIMIT), m_dwMessageSize(0),
      m_iReceiveBufferLen(0), m_iReadAheadStart(0), m_iReadAheadLen(0), m_iReplyLineLen(0),
      m_pState(&CPOP3::Stop), m_iError(0), m_pszHost(nullptr), m_ushPort(0), m_pszUser(nullptr),
      m_pszPassword(nullptr), m_pszPathName(nullptr), m_pslFileList(nullptr), m_iTotalMessages(0),
      m_iRetrieved(0), m_bDoCallback(FALSE), m_security(SECURITY_NONE), m_iSecureError(0),
      m_lHandshakeTimeoutMs(HANDSHAKE_TIMEOUT_MS), m_bSecured(FALSE), m_bPipelining(FALSE), m_bUidlAhead(FALSE),
      m_bIdsWanted(FALSE), m_iAhead(0), m_iUnsent(0), m_lNextNumber(0), m_dwBatchBytes(0), m_bStopping(FALSE),
      m_bDiscard(FALSE), m_bSkipLine(FALSE) {
    m_szFileName[0] = '\0';
    m_szSpareName[0] = '\0';
    m_szLastReply[0] = '\0';
    m_bIdsBad = FALSE;
    m_bKnown = FALSE;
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
    m_iError = 0;
    m_szLastReply[0] = '\0';
    m_ids.clear();
    m_bKnown = FALSE;
    m_bDoCallback = TRUE;
    m_bSecured = FALSE;
    m_iSecureError = 0;
    ForgetCapabilities();
    m_bPipelining = FALSE;
    m_bSkipLine = FALSE;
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
        if (m_bSkipLine) {
            // The end of a line too long to hold: not a line of its own.
            m_bSkipLine = FALSE;
            m_dwMessageSize += static_cast<DWORD>(m_iReplyLineLen + 2);
            continue;
        }
        Event(EV_DATAREADY);
    }
    if (m_pState == &CPOP3::RetrieveAheadLine && m_iReceiveBufferLen == MAX_REPLY_SIZE) {
        SkipLongLine();
        Event(EV_NULLEVENT);
        return;
    }
    if (m_pState != &CPOP3::Stop && m_iReceiveBufferLen == MAX_REPLY_SIZE) {
        // A line longer than the buffer: nothing more can be read into
        // it, so the exchange ends; the message in progress is not
        // deleted, and what the server still sends is only discarded.
        m_iReceiveBufferLen = 0;
        m_result = RESULT_FAILURE;
        if (m_pState == &CPOP3::AwaitAheadReply)
            EndAhead();  // a reply that cannot be read, with DELEs in flight
        else
            NextState(m_pState == &CPOP3::AwaitQuitResponse ? &CPOP3::Exit : &CPOP3::Quit);
        Event(EV_NULLEVENT);
    }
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
void CPOP3::QuitOnAbort() {
    static char s_szQuit[] = "QUIT\r\n";
    if (m_sock.State() != CStreamSocket::CONNECTED) return;
    int iResult = m_sock.Send(s_szQuit, 6, 0);
    // This QUIT also removes the message whose DELE is unanswered: its file
    // is complete on disk, and the owner's list is all that will keep it.
    // With ids the message is listed already, or was stored before.
    if (iResult != 0 && iResult != WSAEWOULDBLOCK) return;
    if (m_pState == &CPOP3::AwaitDeleResponse && m_ids.empty()) m_pslFileList->Add(m_szFileName);
    if (m_bPipelining) ListPendingDeletes();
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
    return TRUE;
}

BOOL CPOP3::ReadCapabilities(EVENT ev) {
    POP3_COMMON_EVENTS(ev)
    if (ev != EV_DATAREADY) return FALSE;
    if (!MessageTerminator()) {
        KeepCapability();
        return FALSE;
    }
    m_bPipelining = HasCapability("PIPELINING");
    return SendUser();
}

// The list is short; a server that sends lines without end is read to its
// end all the same, but only the first lines are kept.
void CPOP3::KeepCapability() {
    enum { MAX_CAPABILITIES = 64 };
    int iKept = 0;
    for (char* psz = m_slCapabilities.First(); psz != NULL; psz = m_slCapabilities.Next()) ++iKept;
    if (iKept >= MAX_CAPABILITIES) return;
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
        !ReadReplyNumber(m_szReplyLineBuffer + 3, INT_MAX_TARGET, &ulCount, nullptr)) {
        Refused();  // kept for the owner; such a server gets no QUIT
        NextState(&CPOP3::Exit);
        return TRUE;
    }
    m_iTotalMessages = static_cast<INT>(ulCount);
    m_iRetrieved = 0;
    m_bIdsWanted = !m_seenPath.empty() && m_seen.Load(m_seenPath.c_str());
    if (m_bUidlAhead) {
        // Its reply comes next, wanted or not; an empty listing forgets
        // every id, as an empty mailbox does.
        NextState(&CPOP3::AwaitUidlResponse);
        return TRUE;
    }
    if (!m_bIdsWanted) {
        NextState(FirstRetrieveState());
        return TRUE;
    }
    if (m_iTotalMessages == 0) {
        // Nothing on the server: no id needs remembering.
        m_seen.Keep(std::vector<std::string>());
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
    m_bIdsBad = FALSE;
    NextState(&CPOP3::RetrieveUidl);
    return TRUE;
}

// The listing: "number id" per message, then ".". Ids the server no longer
// lists are dropped from the file.
BOOL CPOP3::RetrieveUidl(EVENT ev) {
    POP3_COMMON_EVENTS(ev)
    if (ev != EV_DATAREADY) return FALSE;
    if (!MessageTerminator()) {
        if (!TakeUidLine()) m_bIdsBad = TRUE;  // read to the end all the same
        return FALSE;
    }
    // Ids that cannot be trusted, or written, are no use; nor are any when
    // the file of those remembered could not be read.
    if (!m_bIdsWanted || !UidsUsable() || !m_seen.Keep(ListedIds())) m_ids.clear();
    NextState(FirstRetrieveState());
    return TRUE;
}

// Command by command, or with the window of commands sent ahead.
CPOP3::PSTATEFUNC CPOP3::FirstRetrieveState() {
    if (!m_bPipelining) return &CPOP3::StartRetrieve;
    m_pending.clear();
    m_batch.clear();
    m_iAhead = m_iUnsent = 0;
    m_lNextNumber = 1;
    m_dwBatchBytes = 0;
    m_bStopping = m_bDiscard = FALSE;
    m_result = RESULT_FAILURE;  // until every message is done
    return &CPOP3::SendAhead;
}

// One line of the listing: a message number of this session, blanks, and an
// id of printable characters.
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
    if (iLen == 0 || iLen > CSeenIds::MAX_ID_SIZE || p != m_szReplyLineBuffer + m_iReplyLineLen) return FALSE;
    return m_ids.emplace(ulNumber, std::string(pId, iLen)).second;
}

// Every message has an id and no two share one: a shared id would delete a
// message never stored.
BOOL CPOP3::UidsUsable() {
    if (m_bIdsBad || m_ids.size() != static_cast<size_t>(m_iTotalMessages)) return FALSE;
    std::unordered_set<std::string> seen;
    for (const auto& entry : m_ids)
        if (!seen.insert(entry.second).second) return FALSE;
    return TRUE;
}

std::vector<std::string> CPOP3::ListedIds() const {
    std::vector<std::string> ids;
    for (const auto& entry : m_ids) ids.push_back(entry.second);
    return ids;
}

const std::string* CPOP3::CurrentId() const { return IdOf(static_cast<long>(m_iRetrieved) + 1); }

const std::string* CPOP3::IdOf(long lNumber) const {
    auto it = m_ids.find(static_cast<unsigned long>(lNumber));
    return it == m_ids.end() ? nullptr : &it->second;
}

// The stored message's id goes to disk before its DELE, and the message
// joins the owner's list now: whatever happens to the DELE, the next
// session deletes it rather than storing it again.
BOOL CPOP3::Remember() {
    const std::string* pId = CurrentId();
    if (pId == nullptr) return TRUE;
    if (!m_seen.Add(*pId)) return FALSE;
    m_pslFileList->Add(m_szFileName);
    return TRUE;
}

// A partial file last written before this program started was left by a
// retrieval of an earlier run that failed or was killed, and no retrieval
// will finish it; one written since may be another running copy's message
// in progress. File times run on a coarser clock than the one read here,
// hence the margin.
static const std::filesystem::file_time_type sg_runStart =
    std::filesystem::file_time_type::clock::now() - std::chrono::seconds(10);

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
        if (!IsPartialName(it->path().filename().string()) || !it->is_regular_file(ec)) continue;
        std::error_code ecTime;
        fs::file_time_type modified = fs::last_write_time(it->path(), ecTime);
        if (!ecTime && modified < sg_runStart) DeleteFile(it->path().c_str());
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
    m_dwMessageSize = 0;
    if (m_ofsFile.is_open()) return TRUE;
    if (bSpare) DeleteFile(szPartial);
    return FALSE;
}

// The message is whole on disk: it takes its own name, and the directory
// is synced so that the name is found after a crash.
BOOL CPOP3::CommitMessageFile() {
    BOOL bStored = m_ofsFile.sync_to_disk() && m_ofsFile.good();
    m_ofsFile.close();
    bStored = bStored && m_ofsFile.good();
    char szPartial[kFullNameSize], szFullName[kFullNameSize];
    PartialName(m_pszPathName, m_szFileName, szPartial);
    FullName(m_pszPathName, m_szFileName, szFullName);
    // MoveFile never replaces: a name taken since it was chosen fails here.
    bStored = bStored && MoveFile(szPartial, szFullName);
    if (!bStored) {
        DeleteFile(szPartial);
        return FALSE;
    }
    // The sync also covers the spare made before it.
    return SyncDirectory(*m_pszPathName ? m_pszPathName : "/");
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
    const std::string* pId = CurrentId();
    m_bKnown = pId != nullptr && m_seen.Contains(*pId);
    if (m_bKnown) {
        // Stored in a session that broke off: only its DELE is missing.
        NextState(&CPOP3::AwaitDeleResponse);
        std::snprintf(m_szLineBuffer, sizeof m_szLineBuffer, "DELE %d\r\n", static_cast<int>(m_iRetrieved) + 1);
        SendCommand(EV_NULLEVENT);
        return TRUE;
    }
    if (!OpenMessageFile()) {
        // Nowhere to store it: the message stays on the server.
        m_result = RESULT_FAILURE;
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

BOOL CPOP3::RetrieveLine(EVENT ev) {
    POP3_COMMON_EVENTS(ev)
    if (ev != EV_DATAREADY) return FALSE;
    if (!MessageTerminator()) return WriteMessageLine();
    // Only a message that is wholly on disk, and found under its name after
    // a crash, may be deleted on the server.
    if (!CommitMessageFile() || !Remember()) {
        m_result = RESULT_FAILURE;
        NextState(&CPOP3::Quit);
        return TRUE;
    }
    NextState(&CPOP3::AwaitDeleResponse);
    std::snprintf(m_szLineBuffer, sizeof m_szLineBuffer, "DELE %d\r\n", static_cast<int>(m_iRetrieved) + 1);
    SendCommand(ev);
    return TRUE;
}

// One line of the message into its file (or nowhere, when the message is
// read only to reach the replies behind it), unstuffed; every byte of it,
// a NUL included, counts towards the limit.
BOOL CPOP3::WriteMessageLine() {
    int iSkip = m_szReplyLineBuffer[0] == '.' ? 1 : 0;
    m_dwMessageSize += static_cast<DWORD>(m_iReplyLineLen - iSkip + 2);
    if (m_dwSizeLimit != 0 && m_dwMessageSize > m_dwSizeLimit) return TooLarge();
    if (m_bDiscard) return FALSE;
    m_ofsFile.write(m_szReplyLineBuffer + iSkip, m_iReplyLineLen - iSkip);
    m_ofsFile.put('\n');
    return FALSE;
}

// A message that would grow past the limit, perhaps without end: its file
// goes, it stays on the server, and the connection is closed at once, as a
// QUIT would be read only after the rest of the message.
BOOL CPOP3::TooLarge() {
    m_iError = WSAEMSGSIZE;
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
    if (!PositiveResponse()) return Refused();
    // With ids the message joined the list when its id was remembered.
    if (m_ids.empty()) m_pslFileList->Add(m_szFileName);
    ++m_iRetrieved;
    NextState(&CPOP3::StartRetrieve);
    return TRUE;
}

BOOL CPOP3::Quit(EVENT) {
    NextState(&CPOP3::AwaitQuitResponse);
    std::strcpy(m_szLineBuffer, "QUIT\r\n");
    SendCommand(EV_NULLEVENT);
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
