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
      m_ullMessageSize(0), m_iReplyLineLen(0), m_pszUser(nullptr), m_pszPassword(nullptr), m_pszPathName(nullptr),
      m_pslFileList(nullptr), m_iTotalMessages(0), m_iRetrieved(0), m_iDone(0), m_dwIdBytes(0), m_bIdsBad(FALSE),
      m_bKnown(FALSE), m_lListingLines(0), m_bCapaBad(FALSE), m_bPipelining(FALSE), m_bUidlAhead(FALSE),
      m_bIdsWanted(FALSE), m_bLeave(FALSE), m_iRemoveAfterDays(0), m_lNow(0), m_bCouldNotLeave(FALSE),
      m_pStore(nullptr), m_dwStoreError(0), m_iAhead(0), m_iUnsent(0), m_lNextNumber(0), m_dwBatchBytes(0),
      m_bQuitSent(FALSE), m_bStopping(FALSE), m_bDiscard(FALSE), m_bLongLine(FALSE) {
    m_szFileName[0] = '\0';
    m_szSpareName[0] = '\0';
    m_szLastReply[0] = '\0';
}

CPOP3::~CPOP3() {
    Abort(FALSE);
    FreeStrings();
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
    m_bKnown = FALSE;
    m_fileStore.SetDirectory(m_pszPathName);
    m_dwStoreError = 0;
    m_batch.clear();
    m_unconfirmed.clear();
    m_bQuitSent = FALSE;
    m_bDiscard = m_bLongLine = FALSE;
    m_bCouldNotLeave = FALSE;
    m_capabilities.Forget();
    m_bPipelining = FALSE;
    m_bUidlAhead = FALSE;
    m_bIdsWanted = FALSE;
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    RemovePartialFiles(m_pszPathName);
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

void CPOP3::Abort(BOOL bDoCallback) { m_engine.Abort(bDoCallback); }

// ---- the glue -----------------------------------------------------------------

void CPOP3::ConnMgrCallback(int, CConnMgrCallback::RESULT result) { m_engine.ConnMgrCallback(result); }

void CPOP3::StreamCallback(int, CStreamCallback::STREAMEVENT iEvent, int iError, char* lpBuffer) {
    m_engine.StreamCallback(iEvent, iError, lpBuffer);
}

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

BOOL CPOP3::InMessage() const { return m_engine.In(&CPOP3::RetrieveLine) || m_engine.In(&CPOP3::RetrieveAheadLine); }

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
    if (m_engine.In(&CPOP3::AwaitAheadReply))
        EndAhead();
    else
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

void CPOP3::FreeStrings() {
    FreeString(m_pszUser);
    WipeString(m_pszPassword);
    FreeString(m_pszPassword);
    FreeString(m_pszPathName);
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
    EXCHANGE_STATE(CPOP3, AwaitRetrResponse),
    EXCHANGE_STATE(CPOP3, RetrieveLine),
    EXCHANGE_STATE(CPOP3, AwaitDeleResponse),
    EXCHANGE_STATE(CPOP3, SendAhead),
    EXCHANGE_STATE(CPOP3, AwaitAheadReply),
    EXCHANGE_STATE(CPOP3, RetrieveAheadLine),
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

BOOL CPOP3::SendUser() {
    NextState(&CPOP3::AwaitUserResponse);
    std::snprintf(m_szLineBuffer, sizeof m_szLineBuffer, "USER %s\r\n", m_pszUser);
    SendCommand(EV_NULLEVENT);
    return TRUE;
}

BOOL CPOP3::AwaitSecure(EVENT ev) { return EndsOnCloseOrAbort(ev) || m_engine.AwaitSecure(ev, &CPOP3::AskCapabilities); }

// CAPA before the mailbox name goes out. After STLS it is asked only on the
// secure connection: a list read in clear could have been altered on the
// way, and the server's list may differ once secured.
BOOL CPOP3::AskCapabilities() {
    m_capabilities.Forget();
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
    if (m_engine.m_security == SECURITY_STARTTLS && !m_engine.m_bSecured) {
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
        m_engine.m_iSecureError = ERR_NOSTARTTLS;
        return m_engine.Fail(RESULT_FAILURE, &CPOP3::Quit);
    }
    return m_engine.Upgrade();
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
        if (IsPartialName(it->path().filename().string()) && it->is_regular_file(ec)) DeleteFile(it->path().c_str());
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
void CPOP3::StoreLinePiece() {
    int iLen = 0;
    const char* p = m_engine.Pending(&iLen);
    int iTake = iLen - 1;
    if (!m_bLongLine && p[0] == '.') {
        ++p;
        --iTake;
    }
    m_bLongLine = TRUE;
    BOOL bChanged = StoreBytes(p, iTake, FALSE);
    if (!m_engine.Stopped()) m_engine.CutLine();
    if (bChanged) Event(EV_NULLEVENT);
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
    m_engine.m_iReason = WSAEMSGSIZE;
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
    if (m_engine.m_iReason == 0) m_engine.m_iReason = WSAEMSGSIZE;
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
    case EV_ABORT: return m_engine.Fail(RESULT_ABORT);
    default: return FALSE;
    }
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

BOOL CPOP3::Stop(EVENT) { return FALSE; }

void CPOP3WithWinMsg::DoCallback() { PostMessage(m_hwnd, m_msg, static_cast<WPARAM>(m_iToken), m_result); }

void CPOP3WithCallback::DoCallback() { m_pCallback->SMTPCallback(m_iToken, m_result); }
