// CPOP3: the POP3 retrieval state machine and its completion variants.
#include "cpop3.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <win/textfile.h>
#include <limits>

#include "msgfiles.h"
#include "replyline.h"
#include "utility.h"
#include "wscassert.h"

namespace {

// "USER " or "PASS " + CR LF leaves this much of the command buffer.
const size_t kMaxArgument = CPOP3::MAX_LINE_SIZE - 8;
// The directory, a separator and "xxxxxxxx.txt" must fit a path of MAX_PATH bytes.
const size_t kMaxPathName = 246;
// The longest UIDL listing read, in lines beyond one a message (a server
// may end its listing late, but not never).
const long kMaxListing = 10000000;
const long kListingSlack = 16;

BOOL ArgumentFits(const char* psz, size_t iMax) {
    return psz == nullptr || (std::strlen(psz) <= iMax && !HasLineBreak(psz));
}

}  // namespace

CPOP3::CPOP3()
    : m_result(RESULT_ABORT), m_engine(this, "CPOP3", s_aStates), m_dwSizeLimit(DEFAULT_SIZE_LIMIT),
      m_ullMessageSize(0), m_iReplyLineLen(0), m_iRepliesDue(0), m_pszUser(nullptr), m_pszPassword(nullptr), m_pszPathName(nullptr),
      m_pslFileList(nullptr), m_iTotalMessages(0), m_iDone(0), m_dwIdBytes(0), m_bIdsBad(FALSE),
      m_lListingLines(0), m_bCapaBad(FALSE), m_bPipelining(FALSE), m_bUidlAhead(FALSE),
      m_bIdsWanted(FALSE), m_bLeave(FALSE), m_iRemoveAfterDays(0), m_lNow(0), m_bCouldNotLeave(FALSE),
      m_pStore(nullptr), m_dwStoreError(0), m_iAhead(0), m_iWindow(1), m_iUnsent(0), m_lNextNumber(0), m_dwBatchBytes(0),
      m_bQuitSent(FALSE), m_bQuitAhead(FALSE), m_bStopping(FALSE), m_bDiscard(FALSE), m_bLongLine(FALSE) {
    m_szFileName[0] = '\0';
    m_szSpareName[0] = '\0';
    m_szLastReply[0] = '\0';
    m_szLoginBuffer[0] = '\0';
}

CPOP3::~CPOP3() {
    Abort(FALSE);
    FreeStrings();
}

void CPOP3::FreeStrings() {
    FreeString(m_pszUser);
    std::memset(m_szLoginBuffer, 0, sizeof m_szLoginBuffer);
    WipeString(m_pszPassword);
    FreeString(m_pszPassword);
    FreeString(m_pszPathName);
}

BOOL CPOP3::RetrieveMessages(const char* lpszHost, unsigned short ushPort, const char* lpszUser,
                             const char* lpszPassword, const char* lpszPathName,
                             CStringList* pslFileList) {
    ASSERT(lpszHost != NULL);
    ASSERT(pslFileList != NULL);
    RemoveSpareFile();
    FreeStrings();
    m_engine.Begin(lpszHost, ushPort);
    m_pszUser = DuplicateString(lpszUser ? lpszUser : "");
    m_pszPassword = DuplicateString(lpszPassword ? lpszPassword : "");
    m_pszPathName = DuplicateString(lpszPathName ? lpszPathName : "");
    m_pslFileList = pslFileList;
    m_iTotalMessages = m_iDone = 0;
    m_szLastReply[0] = '\0';
    m_ids.clear();
    m_dwIdBytes = 0;
    m_fileStore.SetDirectory(m_pszPathName);
    m_dwStoreError = 0;
    m_batch.clear();
    m_batchFiles.clear();
    m_unconfirmed.clear();
    m_bQuitSent = m_bQuitAhead = FALSE;
    m_bDiscard = m_bLongLine = FALSE;
    m_bCouldNotLeave = FALSE;
    m_capabilities.Forget();
    m_bPipelining = FALSE;
    m_bUidlAhead = FALSE;
    m_iRepliesDue = 0;
    m_bIdsWanted = FALSE;
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    ReadDirectory();
    // Values that would overrun the command or path buffers, or carry a line
    // end into a command, end the exchange before anything is sent.
    if (!ArgumentFits(lpszUser, kMaxArgument) || !ArgumentFits(lpszPassword, kMaxArgument) ||
        std::strlen(m_pszPathName) > kMaxPathName) {
        m_engine.Fail(RESULT_FAILURE);
    } else {
        NextState(&CPOP3::Start);
    }
    Event(EV_NULLEVENT);
    return TRUE;
}

// ---- what the engine hands on ---------------------------------------------------

// The commands in flight were handed to the socket in one write (with
// PIPELINING); once it has gone the next is sent.
void CPOP3::BufferSent(char* lpBuffer) {
    if (!CommandSent(lpBuffer)) Event(EV_NULLEVENT);
}

void CPOP3::TakeLine(char* pLine, int iLen) {
    std::memcpy(m_szReplyLineBuffer, pLine, static_cast<size_t>(iLen));
    m_szReplyLineBuffer[iLen] = '\0';
    m_iReplyLineLen = iLen;
    if (m_bLongLine && InListing()) {
        SkippedListingLine();
        return;
    }
    Event(EV_DATAREADY);
}

// The buffer is full and holds no line end. The reply buffer bounds what
// is read as a reply, not what is stored: a message line of any length is
// stored a piece at a time; a listing's line is skipped, and the listing
// loses its use; any other reply cannot be read.
void CPOP3::LongLine() {
    if (InMessage()) {
        StoreLinePiece();
        return;
    }
    if (InListing()) {
        m_bLongLine = TRUE;
        m_engine.CutLine();
        return;
    }
    m_engine.DropPending();
    if (OverlongReply()) Event(EV_NULLEVENT);
}

BOOL CPOP3::InMessage() const { return m_engine.In(&CPOP3::RetrieveLine); }

BOOL CPOP3::InListing() const { return m_engine.In(&CPOP3::RetrieveUidl) || m_engine.In(&CPOP3::ReadCapabilities); }

// The end of a listing's line too long to hold: not a line of the listing.
void CPOP3::SkippedListingLine() {
    m_bLongLine = FALSE;
    if (m_engine.In(&CPOP3::RetrieveUidl)) {
        DropIds();
    } else {
        m_bCapaBad = TRUE;
        m_capabilities.Forget();
    }
}

// A reply that the client cannot read, or one without end: the session
// ends with the reason; with commands in flight, at once.
BOOL CPOP3::OverlongReply() {
    m_engine.m_iReason = ERR_LONGREPLY;
    m_result = RESULT_FAILURE;
    if (m_bPipelining && m_engine.In(&CPOP3::AwaitReply)) return EndAhead();
    NextState(m_engine.In(&CPOP3::AwaitQuitResponse) ? &CPOP3::Exit : &CPOP3::Quit);
    return TRUE;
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

// ---- the states -----------------------------------------------------------------

const CPOP3::ENGINE::STATENAME CPOP3::s_aStates[] = {
    EXCHANGE_STATE(CPOP3, Start),
    EXCHANGE_STATE(CPOP3, AwaitConnection),
    EXCHANGE_STATE(CPOP3, AwaitSecure),
    EXCHANGE_STATE(CPOP3, AwaitGreeting),
    EXCHANGE_STATE(CPOP3, AwaitStlsResponse),
    EXCHANGE_STATE(CPOP3, AwaitCapaResponse),
    EXCHANGE_STATE(CPOP3, ReadCapabilities),
    EXCHANGE_STATE(CPOP3, AwaitUserResponse),
    EXCHANGE_STATE(CPOP3, AwaitPassResponse),
    EXCHANGE_STATE(CPOP3, AwaitStatResponse),
    EXCHANGE_STATE(CPOP3, AwaitUidlResponse),
    EXCHANGE_STATE(CPOP3, RetrieveUidl),
    EXCHANGE_STATE(CPOP3, StartRetrieve),
    EXCHANGE_STATE(CPOP3, AwaitReply),
    EXCHANGE_STATE(CPOP3, RetrieveLine),
    EXCHANGE_STATE(CPOP3, Quit),
    EXCHANGE_STATE(CPOP3, AwaitQuitResponse),
    EXCHANGE_STATE(CPOP3, Exit),
    EXCHANGE_STATE(CPOP3, Stop),
    {nullptr, nullptr},
};

// EV_CLOSE and EV_ABORT as every waiting state handles them.
#define POP3_COMMON_EVENTS(ev) \
    if (EndsOnCloseOrAbort(ev)) return TRUE;

BOOL CPOP3::EndsOnCloseOrAbort(EVENT ev) {
    if (ev == EV_ABORT) QuitOnAbort();
    return m_engine.Ends(ev);
}

// A server removes the messages marked with DELE only when the session ends
// with QUIT: an abort (the owner window going away) says QUIT before the
// close, so that the messages already stored are not fetched again. Best
// effort: the line goes from a buffer of its own (a command may still wait
// in the send queue), and the close that follows does not wait for it.
// Every message whose DELE it makes count is listed already.
void CPOP3::QuitOnAbort() {
    static char s_szQuit[] = "QUIT\r\n";
    if (m_engine.m_sock.State() != CStreamSocket::CONNECTED) return;
    int iResult = m_engine.m_sock.Send(s_szQuit, 6, 0);
    if (iResult == 0 || iResult == WSAEWOULDBLOCK) m_bQuitSent = TRUE;
}

// The next state, then the command and its argument (none: NULL); TRUE,
// as a state that chose returns. A send that fails selects Exit instead.
BOOL CPOP3::Command(PSTATEFUNC pNext, const char* pszCommand, const char* pszArgument) {
    NextState(pNext);
    if (pszArgument != NULL)
        std::snprintf(m_szLineBuffer, sizeof m_szLineBuffer, "%s %s\r\n", pszCommand, pszArgument);
    else
        std::snprintf(m_szLineBuffer, sizeof m_szLineBuffer, "%s\r\n", pszCommand);
    m_engine.SendLine(m_szLineBuffer);
    return TRUE;
}

// A server that pipelines gets the password, STAT (and UIDL, when ids are
// kept) in the same write as the mailbox name: the sign-in costs one round
// trip. Their replies come whatever the first says; a refusal counts those
// still due, which are read before QUIT's.
BOOL CPOP3::SendUser() {
    if (!m_bPipelining) return Command(&CPOP3::AwaitUserResponse, "USER", m_pszUser);
    m_bUidlAhead = !m_seenPath.empty();
    m_iRepliesDue = m_bUidlAhead ? 3 : 2;
    NextState(&CPOP3::AwaitUserResponse);
    std::snprintf(m_szLoginBuffer, sizeof m_szLoginBuffer, "USER %s\r\nPASS %s\r\nSTAT\r\n%s", m_pszUser,
                  m_pszPassword, m_bUidlAhead ? "UIDL\r\n" : "");
    m_engine.SendLine(m_szLoginBuffer);
    return TRUE;
}

// A reply of the sign-in sent ahead has come: the next is due.
BOOL CPOP3::NextReplyAhead(PSTATEFUNC pNext) {
    --m_iRepliesDue;
    NextState(pNext);
    return TRUE;
}

BOOL CPOP3::AwaitSecure(EVENT ev) { return EndsOnCloseOrAbort(ev) || m_engine.AwaitSecure(ev, &CPOP3::AskCapabilities); }

// CAPA before the mailbox name goes out. After STLS it is asked only on the
// secure connection: a list read in clear could have been altered on the
// way, and the server's list may differ once secured.
BOOL CPOP3::AskCapabilities() {
    m_capabilities.Forget();
    return Command(&CPOP3::AwaitCapaResponse, "CAPA");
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

// The list is short: one of more lines than a server has capabilities, or
// with a line too long to read, is no list the session can go by, and it
// goes on as with a server without CAPA; one without end ends it.
BOOL CPOP3::ReadCapabilities(EVENT ev) {
    POP3_COMMON_EVENTS(ev)
    if (ev != EV_DATAREADY) return FALSE;
    if (!MessageTerminator()) {
        if (!m_capabilities.Keep(m_szReplyLineBuffer, m_iReplyLineLen)) return OverlongReply();
        return FALSE;
    }
    if (m_bCapaBad || m_capabilities.Overflowed()) m_capabilities.Forget();
    m_bPipelining = HasCapability("PIPELINING");
    return SendUser();
}

BOOL CPOP3::AwaitGreeting(EVENT ev) {
    POP3_COMMON_EVENTS(ev)
    if (ev != EV_DATAREADY) return FALSE;
    if (m_engine.m_security == SECURITY_STARTTLS && !m_engine.m_bSecured) return Command(&CPOP3::AwaitStlsResponse, "STLS");
    return AskCapabilities();
}

BOOL CPOP3::AwaitStlsResponse(EVENT ev) {
    POP3_COMMON_EVENTS(ev)
    if (ev != EV_DATAREADY) return FALSE;
    if (!PositiveResponse()) {
        // The upgrade is required: the mailbox name and password never go
        // out in clear because the server would not secure the connection.
        m_engine.m_iSecureError = ERR_NOSTARTTLS;
        return m_engine.Fail(RESULT_FAILURE, &CPOP3::Quit);
    }
    return m_engine.Upgrade();
}

BOOL CPOP3::AwaitUserResponse(EVENT ev) {
    POP3_COMMON_EVENTS(ev)
    if (ev != EV_DATAREADY) return FALSE;
    if (!PositiveResponse()) return Refused();
    if (m_iRepliesDue > 0) return NextReplyAhead(&CPOP3::AwaitPassResponse);
    return Command(&CPOP3::AwaitPassResponse, "PASS", m_pszPassword);
}

BOOL CPOP3::AwaitPassResponse(EVENT ev) {
    POP3_COMMON_EVENTS(ev)
    if (ev != EV_DATAREADY) return FALSE;
    // The password has gone; the command buffers do not keep it.
    std::memset(m_szLineBuffer, 0, sizeof m_szLineBuffer);
    std::memset(m_szLoginBuffer, 0, sizeof m_szLoginBuffer);
    if (!PositiveResponse()) return Refused();
    if (m_iRepliesDue > 0) return NextReplyAhead(&CPOP3::AwaitStatResponse);
    return Command(&CPOP3::AwaitStatResponse, "STAT");
}

BOOL CPOP3::AwaitStatResponse(EVENT ev) {
    POP3_COMMON_EVENTS(ev)
    if (ev != EV_DATAREADY) return FALSE;
    if (!PositiveResponse()) return Refused();
    unsigned long ulCount = 0;
    // A count that the personality's int cannot hold is no count at all.
    const char* pOctets = nullptr;
    if (std::strncmp(m_szReplyLineBuffer, "+OK", 3) != 0 ||
        !ReadReplyNumber(m_szReplyLineBuffer + 3, std::numeric_limits<INT>::max(), &ulCount, &pOctets)) {
        Refused();  // kept for the owner; such a server gets no QUIT
        NextState(&CPOP3::Exit);
        return TRUE;
    }
    m_iTotalMessages = static_cast<INT>(ulCount);
    SizeWindow(pOctets);
    m_bIdsWanted = !m_seenPath.empty() && m_seen.Load(m_seenPath.c_str(), m_bLeave ? m_lNow : 0);
    // UIDL's reply comes next, wanted or not; an empty listing forgets
    // every id, as an empty mailbox does.
    if (m_bUidlAhead) return NextReplyAhead(&CPOP3::AwaitUidlResponse);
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
    return Command(&CPOP3::AwaitUidlResponse, "UIDL");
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

CPOP3Store* CPOP3::Store() { return m_pStore ? m_pStore : &m_fileStore; }

BOOL CPOP3::Quit(EVENT) {
    Command(&CPOP3::AwaitQuitResponse, "QUIT");
    m_bQuitSent = !m_engine.In(&CPOP3::Exit);
    return TRUE;
}

// Any line, or the close, ends the session; first the replies still due
// to the commands sent ahead of QUIT.
BOOL CPOP3::AwaitQuitResponse(EVENT ev) {
    if (ev == EV_ABORT) return m_engine.Fail(RESULT_ABORT);
    if (ev == EV_DATAREADY && m_iRepliesDue > 0) {
        --m_iRepliesDue;
        return FALSE;
    }
    if (ev != EV_DATAREADY && ev != EV_CLOSE) return FALSE;
    NextState(&CPOP3::Exit);
    return TRUE;
}

BOOL CPOP3::Exit(EVENT) {
    RemoveMessageFile();
    RemoveSpareFile();
    RemoveBatch();
    UnlistUnconfirmed();
    m_pending.clear();
    m_strSending.clear();
    m_strWaiting.clear();
    FreeStrings();
    if (m_engine.Exit()) DoCallback();
    return TRUE;
}
