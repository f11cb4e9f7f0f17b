// CNNTP: the NNTP state machine, one operation per request.
#include "cnntp.h"

#include <cstdio>
#include <cstring>

#include "replyline.h"

namespace {

// "GROUP " and CR LF leave this much of the command buffer.
const size_t kMaxGroup = CNNTP::MAX_LINE_SIZE - 9;
// "AUTHINFO USER " and CR LF leave this much.
const size_t kMaxSignIn = CNNTP::MAX_LINE_SIZE - 17;
// What the platform's temporary file name may be at most.
const int kTempNameSize = MAX_PATH;

}  // namespace

CNNTP::CNNTP()
    : m_result(RESULT_ABORT), m_engine(this, "CNNTP", s_aStates, &CNNTP::Idle), m_dwSizeLimit(DEFAULT_SIZE_LIMIT),
      m_dwArticleSize(0), m_iReplyLineLen(0), m_hwnd(NULL), m_msg(0), m_bDataMode(FALSE), m_pszGroup(nullptr),
      m_lArticle(0), m_overview(OV_NONE), m_lGroupFirst(1), m_lGroupLast(0), m_lRangeFirst(0), m_lRangeLast(0),
      m_lLinesLeft(0), m_bCutLines(FALSE), m_bPiece(FALSE), m_bLineContinues(FALSE), m_dwLineLen(0),
      m_lHeadArticle(0), m_bPipedCurrent(FALSE), m_bFilePrepared(FALSE), m_pszAuthUser(nullptr),
      m_pszAuthPassword(nullptr), m_bAllowPlainAuth(FALSE), m_bSignInTried(FALSE), m_bModeReaderSent(FALSE),
      m_bPostingAllowed(FALSE), m_pisArticle(nullptr),
      m_pAfterSignIn(nullptr) {
    m_szFileName[0] = '\0';
    m_szLastReply[0] = '\0';
    m_engine.SetLongWait(&CNNTP::AwaitPostedResponse, END_OF_TEXT_TIMEOUT);
    m_szPendingCommand[0] = '\0';
    m_szMessageID[0] = '\0';
    m_szListCommand[0] = '\0';
    m_szServerDate[0] = '\0';
}

void CNNTP::SetSignIn(const char* lpszUser, const char* lpszPassword, BOOL bAllowPlain) {
    FreeString(m_pszAuthUser);
    WipeString(m_pszAuthPassword);
    FreeString(m_pszAuthPassword);
    m_bAllowPlainAuth = bAllowPlain;
    // Values that do not fit their command, or would end it early, make no
    // sign-in at all: the server's 480 then fails the operation.
    const char* pszPassword = lpszPassword ? lpszPassword : "";
    if (!lpszUser || !*lpszUser || std::strlen(lpszUser) > kMaxSignIn || std::strlen(pszPassword) > kMaxSignIn ||
        HasLineBreak(lpszUser) || HasLineBreak(pszPassword))
        return;
    m_pszAuthUser = DuplicateString(lpszUser);
    m_pszAuthPassword = DuplicateString(pszPassword);
}

CNNTP::~CNNTP() {
    Abort(NULL, 0, FALSE);
    FreeStrings();
}

// ---- requests -------------------------------------------------------------------

void CNNTP::Connect(HWND hwnd, UINT msg, char* lpszHost, unsigned short ushPort) {
    ASSERT(lpszHost != NULL);
    m_hwnd = hwnd;
    m_msg = msg;
    // One connection per object: a second Connect is a request like any
    // other, and only the stopped machine ever took it.
    if (!m_engine.Stopped() || m_engine.m_pszHost != nullptr) return;
    m_engine.Begin(lpszHost, ushPort);
    m_bDataMode = FALSE;
    m_bCutLines = FALSE;
    m_overview = OV_NONE;
    m_capabilities.Forget();
    m_szLastReply[0] = '\0';
    m_bSignInTried = FALSE;
    m_bModeReaderSent = FALSE;
    NextState(&CNNTP::Start);
    Event(EV_NULLEVENT);
}

void CNNTP::Group(HWND hwnd, UINT msg, char* pszGroup) {
    FreeString(m_pszGroup);
    // A name that does not fit the command, or that carries a line end into
    // it, is never copied: Idle then refuses the request without sending.
    if (pszGroup && std::strlen(pszGroup) <= kMaxGroup && !HasLineBreak(pszGroup) && *pszGroup)
        m_pszGroup = DuplicateString(pszGroup);
    Request(hwnd, msg, EV_GROUP);
}

void CNNTP::Header(HWND hwnd, UINT msg) {
    m_lHeadArticle = 0;
    Request(hwnd, msg, EV_HEADER);
}

void CNNTP::Header(HWND hwnd, UINT msg, long lArticle) {
    m_lHeadArticle = lArticle;
    Request(hwnd, msg, EV_HEADER);
}

void CNNTP::NextHeader(HWND hwnd, UINT msg) {
    m_lHeadArticle = 0;
    Request(hwnd, msg, EV_NEXTHEADER);
}

void CNNTP::Article(HWND hwnd, UINT msg, long lArticle) {
    m_lArticle = lArticle;
    m_szMessageID[0] = '\0';
    Request(hwnd, msg, EV_ARTICLE);
}

namespace {

// "<" printable characters ">", as the protocol carries a message id.
bool IsMessageID(const char* psz, size_t nMax) {
    size_t n = psz ? std::strlen(psz) : 0;
    if (n < 3 || n > nMax || psz[0] != '<' || psz[n - 1] != '>') return false;
    for (size_t i = 1; i + 1 < n; ++i)
        if (psz[i] <= ' ' || psz[i] > '~' || psz[i] == '<' || psz[i] == '>') return false;
    return true;
}

}  // namespace

void CNNTP::Article(HWND hwnd, UINT msg, const char* pszMessageID) {
    m_lArticle = 0;
    m_szMessageID[0] = '\0';
    if (!IsMessageID(pszMessageID, MAX_MESSAGE_ID)) {
        // Nothing is sent: Idle refuses the request as it stands.
        m_hwnd = hwnd;
        m_msg = msg;
        if (m_engine.In(&CNNTP::Idle)) Post(RESULT_FAILURE, 0);
        return;
    }
    std::strcpy(m_szMessageID, pszMessageID);
    Request(hwnd, msg, EV_ARTICLE);
}

// A range asked for while an overview is under way goes out at once.
void CNNTP::Overview(HWND hwnd, UINT msg, long lFirst, long lLast) {
    if (m_bCutLines || m_engine.In(&CNNTP::AwaitOverviewResponse)) {
        m_hwnd = hwnd;
        m_msg = msg;
        PipeOverview(lFirst, lLast);
        return;
    }
    m_lRangeFirst = lFirst;
    m_lRangeLast = lLast;
    Request(hwnd, msg, EV_OVERVIEW);
}

void CNNTP::List(HWND hwnd, UINT msg, const char* pszCommand) {
    m_szListCommand[0] = '\0';
    // Room for the command's CR LF; a line end in it would end it early.
    if (pszCommand && *pszCommand && std::strlen(pszCommand) < sizeof m_szListCommand && !HasLineBreak(pszCommand))
        std::strcpy(m_szListCommand, pszCommand);
    Request(hwnd, msg, EV_LIST);
}

void CNNTP::Date(HWND hwnd, UINT msg) { Request(hwnd, msg, EV_DATE); }

void CNNTP::Quit(HWND hwnd, UINT msg) { Request(hwnd, msg, EV_QUIT); }

void CNNTP::Abort(HWND hwnd, UINT msg, BOOL bDoCallback) {
    m_hwnd = hwnd;
    m_msg = msg;
    m_engine.Abort(bDoCallback);
}

void CNNTP::Request(HWND hwnd, UINT msg, EVENT ev) {
    m_hwnd = hwnd;
    m_msg = msg;
    m_engine.m_bDoCallback = TRUE;
    Event(ev);
}

// ---- the glue -------------------------------------------------------------------

void CNNTP::ConnMgrCallback(int, CConnMgrCallback::RESULT result) { m_engine.ConnMgrCallback(result); }

void CNNTP::StreamCallback(int, CStreamCallback::STREAMEVENT iEvent, int iError, char* lpBuffer) {
    m_engine.StreamCallback(iEvent, iError, lpBuffer);
}

void CNNTP::TakeLine(char* pLine, int iLen) {
    if (m_engine.Cut()) return;  // the end of a line cut short
    std::memcpy(m_szReplyLineBuffer, pLine, static_cast<size_t>(iLen));
    m_szReplyLineBuffer[iLen] = '\0';
    m_iReplyLineLen = iLen;
    Event(LineEvent());
}

CNNTP::EVENT CNNTP::LineEvent() {
    if (m_bDataMode) return !m_bLineContinues && MessageTerminator() ? EV_ENDDATA : EV_DATA;
    char c = m_szReplyLineBuffer[0];
    return c >= '1' && c <= '5' ? static_cast<EVENT>(EV_CODE1 + (c - '1')) : EV_ERROR;
}

// A line longer than the receive buffer. A header, an article or a list
// stores it whole, piece by piece as it arrives (an article line may be of
// any length); an overview line carries every header the overview keeps,
// References among them, and is stored whole up to a bound. A capability
// line that long names nothing this client knows: it is dropped. Any other
// line cannot be read.
void CNNTP::LongLine() {
    if (m_bDataMode && m_engine.In(&CNNTP::ReadCapabilities)) {
        if (m_capabilities.Keep(m_szReplyLineBuffer, 0)) return m_engine.CutLine();
        m_engine.Fail(RESULT_FAILURE, ERR_LONGREPLY, &CNNTP::Exit);  // as a list without end
        return Event(EV_NULLEVENT);
    }
    if (!m_bDataMode || !m_engine.In(&CNNTP::RetrieveLine)) return LineTooLong();
    TakePiece();
}

// All of the full buffer but its last byte (perhaps the CR of the line's
// end) is the line's next piece.
void CNNTP::TakePiece() {
    int iLen = 0;
    const char* p = m_engine.Pending(&iLen);
    int iPiece = iLen - 1;
    m_dwLineLen = (m_bLineContinues ? m_dwLineLen : 0) + static_cast<DWORD>(iPiece);
    if (m_bCutLines && m_dwLineLen > MAX_OVERVIEW_LINE) return LineTooLong();
    std::memcpy(m_szReplyLineBuffer, p, static_cast<size_t>(iPiece));
    m_szReplyLineBuffer[iPiece] = '\0';
    m_iReplyLineLen = iPiece;
    m_engine.TakePending(iPiece);
    m_bPiece = TRUE;
    Event(EV_DATA);
    m_bPiece = FALSE;
}

// A line that cannot be read: the operation ends as after an unusable
// reply, with the reason, and the partial file is dropped.
void CNNTP::LineTooLong() {
    m_engine.DropPending();
    if (m_engine.In(&CNNTP::AwaitQuitResponse)) {
        Event(EV_ERROR);
        return;
    }
    DiscardFile();
    m_engine.Fail(RESULT_FATALERROR, ERR_LONGREPLY, &CNNTP::Quit);
    Event(EV_NULLEVENT);
}

// By length: a line of a dot, a NUL and more is article text.
// The numbers after the reply code, up to iMax of them, into plValues: a
// count and article numbers, which the protocol keeps below 2^31 and a
// 32-bit long holds. *piRead: how many were there.
CNNTP::NUMBER CNNTP::ReadNumbers(long* plValues, int iMax, int* piRead) {
    const char* p = m_szReplyLineBuffer;
    unsigned long ulCode = 0, ulValue = 0;
    *piRead = 0;
    if (!ReadReplyNumber(p, 999, &ulCode, &p)) return NUMBER_NONE;
    while (*piRead < iMax) {
        if (*p != ' ' && *p != '\t') break;
        while (*p == ' ' || *p == '\t') ++p;
        if (*p < '0' || *p > '9') break;
        if (!ReadReplyNumber(p, 2147483647ul, &ulValue, &p)) return NUMBER_TOO_LARGE;
        plValues[(*piRead)++] = static_cast<long>(ulValue);
    }
    return *piRead > 0 ? NUMBER_READ : NUMBER_NONE;
}

BOOL CNNTP::MessageTerminator() { return m_iReplyLineLen == 1 && m_szReplyLineBuffer[0] == '.'; }

void CNNTP::Post(RESULT result, LPARAM lParam) {
    PostMessage(m_hwnd, m_msg, static_cast<WPARAM>(result), lParam);
}

// A reply the operation cannot use: the connection is given up through
// QUIT, and the notice keeps the fatal result. bKeepReply: the reply itself
// is why, not a failure on this side after it.
BOOL CNNTP::Unusable(BOOL bKeepReply) {
    if (bKeepReply) KeepReply();
    return m_engine.Fail(RESULT_FATALERROR, &CNNTP::Quit);
}

// A 4xx reply refuses the operation; the connection stays open.
BOOL CNNTP::Declined() {
    KeepReply();
    Post(RESULT_FAILURE, 0);
    NextState(&CNNTP::Idle);
    return TRUE;
}

void CNNTP::KeepReply() { std::memcpy(m_szLastReply, m_szReplyLineBuffer, static_cast<size_t>(m_iReplyLineLen) + 1); }

BOOL CNNTP::MakeTempFile() {
    char szName[kTempNameSize];
#ifdef WIN16
    if (GetTempFileName16(GetTempDrive(0), "NWZ", 0, szName) == 0) return FALSE;
#else
    char szDir[256];
    DWORD dwLen = GetTempPath(sizeof szDir, szDir);
    if (dwLen == 0 || dwLen >= sizeof szDir) return FALSE;
    if (GetTempFileName(szDir, "NWZ", 0, szName) == 0) return FALSE;
#endif
    if (std::strlen(szName) >= sizeof m_szFileName) {
        DeleteFile(szName);
        return FALSE;
    }
    std::strcpy(m_szFileName, szName);
    // The file was just created empty and is ours alone: it is opened
    // without truncating it. A file system that sees a file truncated and
    // rewritten (ext4) flushes it to disk when it is closed, which made
    // every header of a walk cost milliseconds.
    m_ofsFile.open(m_szFileName, std::ios::in | std::ios::out);
    if (m_ofsFile.is_open()) return TRUE;
    DeleteFile(m_szFileName);
    return FALSE;
}

// A file that will never be reported is not left behind. (The capability
// list is read in data mode too, without a file.)
void CNNTP::DiscardFile() {
    if (!m_bDataMode) return;
    m_bDataMode = FALSE;
    m_bCutLines = FALSE;
    m_bLineContinues = FALSE;
    if (!m_ofsFile.is_open()) return;
    m_ofsFile.close();
    DeleteFile(m_szFileName);
}

// The file made for a command whose reply brought no lines.
void CNNTP::DropPreparedFile() {
    if (!m_bFilePrepared) return;
    m_bFilePrepared = FALSE;
    m_ofsFile.close();
    DeleteFile(m_szFileName);
}

void CNNTP::FreeStrings() {
    FreeString(m_pszGroup);
    FreeString(m_pszAuthUser);
    WipeString(m_pszAuthPassword);
    FreeString(m_pszAuthPassword);
}

// ---- the states -----------------------------------------------------------------

const CNNTP::ENGINE::STATENAME CNNTP::s_aStates[] = {
    EXCHANGE_STATE(CNNTP, Start),
    EXCHANGE_STATE(CNNTP, AwaitConnection),
    EXCHANGE_STATE(CNNTP, AwaitSecure),
    EXCHANGE_STATE(CNNTP, AwaitGreeting),
    EXCHANGE_STATE(CNNTP, AwaitCapabilities),
    EXCHANGE_STATE(CNNTP, ReadCapabilities),
    EXCHANGE_STATE(CNNTP, AwaitModeReaderResponse),
    EXCHANGE_STATE(CNNTP, AwaitStartTlsResponse),
    EXCHANGE_STATE(CNNTP, AwaitAuthUserResponse),
    EXCHANGE_STATE(CNNTP, AwaitAuthPassResponse),
    EXCHANGE_STATE(CNNTP, ResendCommand),
    EXCHANGE_STATE(CNNTP, Idle),
    EXCHANGE_STATE(CNNTP, SendGroup),
    EXCHANGE_STATE(CNNTP, AwaitGroupResponse),
    EXCHANGE_STATE(CNNTP, SendNext),
    EXCHANGE_STATE(CNNTP, AwaitNextResponse),
    EXCHANGE_STATE(CNNTP, SendHeader),
    EXCHANGE_STATE(CNNTP, SendArticle),
    EXCHANGE_STATE(CNNTP, SendOverview),
    EXCHANGE_STATE(CNNTP, AwaitOverviewResponse),
    EXCHANGE_STATE(CNNTP, SendPost),
    EXCHANGE_STATE(CNNTP, AwaitPostResponse),
    EXCHANGE_STATE(CNNTP, SendPostText),
    EXCHANGE_STATE(CNNTP, AwaitPostedResponse),
    EXCHANGE_STATE(CNNTP, SendList),
    EXCHANGE_STATE(CNNTP, AwaitListResponse),
    EXCHANGE_STATE(CNNTP, SendDate),
    EXCHANGE_STATE(CNNTP, AwaitDateResponse),
    EXCHANGE_STATE(CNNTP, OpenFile),
    EXCHANGE_STATE(CNNTP, RetrieveLine),
    EXCHANGE_STATE(CNNTP, Quit),
    EXCHANGE_STATE(CNNTP, AwaitQuitResponse),
    EXCHANGE_STATE(CNNTP, Exit),
    EXCHANGE_STATE(CNNTP, Stop),
    {nullptr, nullptr},
};

static bool IsReply(int ev) { return (ev >= CNNTP::EV_CODE1 && ev <= CNNTP::EV_CODE5) || ev == CNNTP::EV_ERROR; }

BOOL CNNTP::AwaitGreeting(EVENT ev) {
    if (Ends(ev)) return TRUE;
    if (!IsReply(ev)) return FALSE;
    if (ev != EV_CODE2) {
        KeepReply();
        return m_engine.Fail(RESULT_FAILURE);
    }
    m_bPostingAllowed = std::strncmp(m_szReplyLineBuffer, "200", 3) == 0;
    if (m_engine.m_security == SECURITY_STARTTLS && !m_engine.m_bSecured) {
        NextState(&CNNTP::AwaitStartTlsResponse);
        std::strcpy(m_szLineBuffer, "STARTTLS\r\n");
        SendCommand(RESULT_FAILURE);
        return TRUE;
    }
    return AskCapabilities();
}

// What the server can do decides how a group is listed; the connect
// completes once it has answered.
BOOL CNNTP::AskCapabilities() {
    m_capabilities.Forget();
    NextState(&CNNTP::AwaitCapabilities);
    std::strcpy(m_szLineBuffer, "CAPABILITIES\r\n");
    SendCommand(RESULT_FAILURE);
    return TRUE;
}

// Any answer but the list is a server that cannot tell: the connection is
// as usable as before, and only trying XOVER shows whether it has one.
BOOL CNNTP::AwaitCapabilities(EVENT ev) {
    if (Ends(ev)) return TRUE;
    if (!IsReply(ev)) return FALSE;
    if (ev == EV_CODE1 && std::strncmp(m_szReplyLineBuffer, "101", 3) == 0) {
        m_overview = OV_NONE;
        m_bDataMode = TRUE;
        NextState(&CNNTP::ReadCapabilities);
        return TRUE;
    }
    m_overview = OV_XOVER_UNTRIED;
    Post(RESULT_SUCCESS, 0);
    NextState(&CNNTP::Idle);
    return TRUE;
}

BOOL CNNTP::ReadCapabilities(EVENT ev) {
    if (ev == EV_CLOSE || ev == EV_ABORT) DiscardFile();
    if (Ends(ev)) return TRUE;
    if (ev == EV_DATA) {
        if (m_capabilities.Keep(m_szReplyLineBuffer, m_iReplyLineLen)) return FALSE;
        // A list without end: the connect fails at once, since a QUIT
        // would be read only after the rest.
        return m_engine.Fail(RESULT_FAILURE, ERR_LONGREPLY, &CNNTP::Exit);
    }
    if (ev != EV_ENDDATA) return FALSE;
    m_bDataMode = FALSE;
    // A server that serves more than reading switches to it on MODE READER,
    // and only then says what it can do as a reader. Once: a server that
    // still offers the switch after it is taken as it stands.
    if (m_capabilities.Has("MODE-READER") && !m_capabilities.Has("READER") && !m_bModeReaderSent) {
        m_bModeReaderSent = TRUE;
        NextState(&CNNTP::AwaitModeReaderResponse);
        std::strcpy(m_szLineBuffer, "MODE READER\r\n");
        SendCommand(RESULT_FAILURE);
        return TRUE;
    }
    m_overview = m_capabilities.Has("OVER") ? OV_OVER : m_capabilities.Has("XOVER") ? OV_XOVER : OV_NONE;
    if (!m_capabilities.Has("POST")) m_bPostingAllowed = FALSE;
    Post(RESULT_SUCCESS, 0);
    NextState(&CNNTP::Idle);
    return TRUE;
}

// 200 or 201 (posting allowed or not); a refusal (502) is one of the
// connection, as a refusing greeting is.
BOOL CNNTP::AwaitModeReaderResponse(EVENT ev) {
    if (Ends(ev)) return TRUE;
    if (!IsReply(ev)) return FALSE;
    if (ev != EV_CODE2) {
        KeepReply();
        return m_engine.Fail(RESULT_FAILURE);
    }
    m_bPostingAllowed = std::strncmp(m_szReplyLineBuffer, "200", 3) == 0;
    return AskCapabilities();
}

BOOL CNNTP::AwaitStartTlsResponse(EVENT ev) {
    if (Ends(ev)) return TRUE;
    if (!IsReply(ev)) return FALSE;
    if (ev != EV_CODE3) {
        // The upgrade is required: the connection ends before any command.
        m_engine.m_iSecureError = ERR_NOSTARTTLS;
        return m_engine.Fail(RESULT_FAILURE);
    }
    return m_engine.Upgrade();
}

// What the server said it could do before the upgrade no longer holds.
BOOL CNNTP::AwaitSecure(EVENT ev) { return Ends(ev) || m_engine.AwaitSecure(ev, &CNNTP::AskCapabilities); }

// A 480 reply to an operation's command: the server wants a sign-in first.
BOOL CNNTP::AsksSignIn(EVENT ev) {
    return ev == EV_CODE4 && std::strncmp(m_szReplyLineBuffer, "480", 3) == 0 && m_pszAuthUser != nullptr &&
           !m_bSignInTried;
}

BOOL CNNTP::StartSignIn(PSTATEFUNC pAfter) {
    m_bSignInTried = TRUE;
    if (!m_engine.m_bSecured && !m_bAllowPlainAuth) return SignInRefused(ERR_SIGNINPLAIN);
    std::strcpy(m_szPendingCommand, m_szLineBuffer);
    m_pAfterSignIn = pAfter;
    NextState(&CNNTP::AwaitAuthUserResponse);
    std::snprintf(m_szLineBuffer, sizeof m_szLineBuffer, "AUTHINFO USER %s\r\n", m_pszAuthUser);
    SendCommand(RESULT_FATALERROR);
    return TRUE;
}

// The operation that asked for the sign-in fails as a refused one does;
// the connection stays open.
BOOL CNNTP::SignInRefused(int iError) {
    DropPreparedFile();
    WipeMemory(m_szLineBuffer, sizeof m_szLineBuffer);
    m_engine.m_iSecureError = iError;
    Post(RESULT_FAILURE, 0);
    NextState(&CNNTP::Idle);
    return TRUE;
}

BOOL CNNTP::AwaitAuthUserResponse(EVENT ev) {
    if (Ends(ev)) return TRUE;
    if (!IsReply(ev)) return FALSE;
    if (ev == EV_CODE2) return ResendCommand(ev);  // no password needed
    if (ev != EV_CODE3) return SignInRefused(ERR_SIGNINREFUSED);
    NextState(&CNNTP::AwaitAuthPassResponse);
    std::snprintf(m_szLineBuffer, sizeof m_szLineBuffer, "AUTHINFO PASS %s\r\n", m_pszAuthPassword);
    SendCommand(RESULT_FATALERROR);
    return TRUE;
}

BOOL CNNTP::AwaitAuthPassResponse(EVENT ev) {
    if (Ends(ev)) return TRUE;
    if (!IsReply(ev)) return FALSE;
    // The password has gone; the command buffer does not keep it.
    WipeMemory(m_szLineBuffer, sizeof m_szLineBuffer);
    if (ev != EV_CODE2) return SignInRefused(ERR_SIGNINREFUSED);
    return ResendCommand(ev);
}

BOOL CNNTP::ResendCommand(EVENT) {
    NextState(m_pAfterSignIn);
    std::strcpy(m_szLineBuffer, m_szPendingCommand);
    SendCommand(RESULT_FATALERROR);
    return TRUE;
}

BOOL CNNTP::Idle(EVENT ev) {
    if (Ends(ev)) return TRUE;
    switch (ev) {
    case EV_GROUP:
        if (m_pszGroup == nullptr) {
            Post(RESULT_FAILURE, 0);  // refused before anything was sent
            return FALSE;
        }
        NextState(&CNNTP::SendGroup);
        return TRUE;
    case EV_NEXTHEADER:
        NextState(&CNNTP::SendNext);
        return TRUE;
    case EV_HEADER:
        NextState(&CNNTP::SendHeader);
        return TRUE;
    case EV_ARTICLE:
        NextState(&CNNTP::SendArticle);
        return TRUE;
    case EV_OVERVIEW:
        if (m_overview == OV_NONE) {
            Post(RESULT_FAILURE, 0);  // refused before anything was sent
            return FALSE;
        }
        NextState(&CNNTP::SendOverview);
        return TRUE;
    case EV_POST:
        if (m_pisArticle == nullptr) {
            Post(RESULT_FAILURE, 0);  // refused before anything was sent
            return FALSE;
        }
        NextState(&CNNTP::SendPost);
        return TRUE;
    case EV_LIST:
        if (!m_szListCommand[0]) {
            Post(RESULT_FAILURE, 0);  // refused before anything was sent
            return FALSE;
        }
        NextState(&CNNTP::SendList);
        return TRUE;
    case EV_DATE:
        NextState(&CNNTP::SendDate);
        return TRUE;
    case EV_QUIT:
        NextState(&CNNTP::Quit);
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL CNNTP::SendGroup(EVENT ev) {
    if (ev != EV_NULLEVENT) return FALSE;
    NextState(&CNNTP::AwaitGroupResponse);
    std::snprintf(m_szLineBuffer, sizeof m_szLineBuffer, "GROUP %s\r\n", m_pszGroup);
    FreeString(m_pszGroup);
    SendCommand(RESULT_FATALERROR);
    return TRUE;
}

BOOL CNNTP::AwaitGroupResponse(EVENT ev) {
    if (Ends(ev)) return TRUE;
    if (!IsReply(ev)) return FALSE;
    if (ev == EV_CODE2) {
        long alNumbers[3] = {0, 0, 0};
        int iRead = 0;
        if (ReadNumbers(alNumbers, 3, &iRead) == NUMBER_TOO_LARGE) return Unusable(TRUE);
        long lCount = alNumbers[0];
        // Without both numbers the group cannot be listed by ranges.
        m_lGroupFirst = iRead == 3 ? alNumbers[1] : 1;
        m_lGroupLast = iRead == 3 ? alNumbers[2] : 0;
        Post(RESULT_SUCCESS, static_cast<LPARAM>(lCount));
        NextState(&CNNTP::Idle);
        return TRUE;
    }
    if (AsksSignIn(ev)) return StartSignIn(&CNNTP::AwaitGroupResponse);
    if (ev == EV_CODE4) return Declined();
    return Unusable(TRUE);
}

BOOL CNNTP::SendNext(EVENT ev) {
    if (ev != EV_NULLEVENT) return FALSE;
    NextState(&CNNTP::AwaitNextResponse);
    std::strcpy(m_szLineBuffer, "NEXT\r\n");
    SendCommand(RESULT_FATALERROR);
    return TRUE;
}

BOOL CNNTP::AwaitNextResponse(EVENT ev) {
    if (Ends(ev)) return TRUE;
    if (!IsReply(ev)) return FALSE;
    if (ev == EV_CODE2) {
        NextState(&CNNTP::SendHeader);
        return TRUE;
    }
    if (AsksSignIn(ev)) return StartSignIn(&CNNTP::AwaitNextResponse);
    if (ev == EV_CODE4) return Declined();
    return Unusable(TRUE);
}

// The file is made while the server works on the command: once the
// reply's first line is in, the rest of it has usually come too.
BOOL CNNTP::SendHeader(EVENT ev) {
    if (ev != EV_NULLEVENT) return FALSE;
    NextState(&CNNTP::OpenFile);
    if (m_lHeadArticle > 0) std::snprintf(m_szLineBuffer, sizeof m_szLineBuffer, "HEAD %ld\r\n", m_lHeadArticle);
    else std::strcpy(m_szLineBuffer, "HEAD\r\n");
    if (SendCommand(RESULT_FATALERROR)) m_bFilePrepared = MakeTempFile();
    return TRUE;
}

BOOL CNNTP::SendArticle(EVENT ev) {
    if (ev != EV_NULLEVENT) return FALSE;
    NextState(&CNNTP::OpenFile);
    if (m_szMessageID[0]) std::snprintf(m_szLineBuffer, sizeof m_szLineBuffer, "ARTICLE %s\r\n", m_szMessageID);
    else std::snprintf(m_szLineBuffer, sizeof m_szLineBuffer, "ARTICLE %ld\r\n", m_lArticle);
    m_szMessageID[0] = '\0';
    if (SendCommand(RESULT_FATALERROR)) m_bFilePrepared = MakeTempFile();
    return TRUE;
}

BOOL CNNTP::SendOverview(EVENT ev) {
    if (ev != EV_NULLEVENT) return FALSE;
    NextState(&CNNTP::AwaitOverviewResponse);
    std::snprintf(m_szLineBuffer, sizeof m_szLineBuffer, "%s %ld-%ld\r\n", m_overview == OV_OVER ? "OVER" : "XOVER",
                  m_lRangeFirst, m_lRangeLast);
    SendCommand(RESULT_FATALERROR);
    return TRUE;
}

// 224 brings the lines, 423 says the range holds no article; a server that
// could not list its capabilities and does not know XOVER has no overview,
// and the connection stays as usable as before the attempt. A sign-in is
// tried only for a range alone: answers to the ranges behind it are on
// their way.
BOOL CNNTP::AwaitOverviewResponse(EVENT ev) {
    if (Ends(ev)) return TRUE;
    if (!IsReply(ev)) return FALSE;
    if (AsksSignIn(ev) && m_piped.empty()) return StartSignIn(&CNNTP::AwaitOverviewResponse);
    BOOL bTrying = m_overview == OV_XOVER_UNTRIED;
    if (bTrying && (ev == EV_CODE2 || ev == EV_CODE4)) m_overview = OV_XOVER;
    if (ev == EV_CODE4) {
        BOOL bEmpty = std::strncmp(m_szReplyLineBuffer, "423", 3) == 0;
        Post(bEmpty ? RESULT_SUCCESS : RESULT_FAILURE, 0);
        return OverviewAnswered();
    }
    if (ev == EV_CODE5 && bTrying) {
        m_overview = OV_NONE;
        Post(RESULT_FAILURE, 0);
        return OverviewAnswered();
    }
    if (ev != EV_CODE2) return Unusable(TRUE);
    if (!MakeTempFile()) return Unusable(FALSE);
    m_lArticle = m_lRangeLast;
    m_lLinesLeft = m_lRangeLast >= m_lRangeFirst ? m_lRangeLast - m_lRangeFirst + 1 : 0;
    return StartData(TRUE);
}

// The answer to a range is in: the next range's follows, or the connection
// rests. A range's command is kept until its own answer is in (the socket
// may still hold it); ranges held back while XOVER was untried go out now,
// or are dropped when there is no overview after all.
BOOL CNNTP::OverviewAnswered() {
    if (m_bPipedCurrent) m_piped.pop_front();
    m_bPipedCurrent = FALSE;
    if (m_overview == OV_NONE) m_piped.clear();
    if (m_piped.empty()) {
        NextState(&CNNTP::Idle);
        return TRUE;
    }
    PIPEDRANGE& range = m_piped.front();
    m_lRangeFirst = range.lFirst;
    m_lRangeLast = range.lLast;
    m_bPipedCurrent = TRUE;
    NextState(&CNNTP::AwaitOverviewResponse);
    for (PIPEDRANGE& r : m_piped)
        if (!r.bSent && !SendPiped(r)) return TRUE;
    return TRUE;
}

void CNNTP::PipeOverview(long lFirst, long lLast) {
    ASSERT(m_piped.size() < MAX_PIPELINED);
    char szCommand[MAX_LINE_SIZE];
    std::snprintf(szCommand, sizeof szCommand, "%s %ld-%ld\r\n", m_overview == OV_OVER ? "OVER" : "XOVER", lFirst,
                  lLast);
    m_piped.push_back(PIPEDRANGE{lFirst, lLast, szCommand, FALSE});
    // Whether the server knows XOVER at all, its first answer says.
    if (m_overview == OV_XOVER_UNTRIED) return;
    if (!SendPiped(m_piped.back())) Event(EV_NULLEVENT);
}

BOOL CNNTP::SendPiped(PIPEDRANGE& range) {
    range.bSent = TRUE;
    return m_engine.Send(range.command.data(), static_cast<int>(range.command.size()), RESULT_FATALERROR);
}

BOOL CNNTP::SendList(EVENT ev) {
    if (ev != EV_NULLEVENT) return FALSE;
    NextState(&CNNTP::AwaitListResponse);
    std::snprintf(m_szLineBuffer, sizeof m_szLineBuffer, "%s\r\n", m_szListCommand);
    SendCommand(RESULT_FATALERROR);
    return TRUE;
}

// 215 (LIST) or 231 (NEWGROUPS) brings the list; a refusal of either class
// is a server that lacks the list, on a connection as usable as before.
BOOL CNNTP::AwaitListResponse(EVENT ev) {
    if (Ends(ev)) return TRUE;
    if (!IsReply(ev)) return FALSE;
    if (AsksSignIn(ev)) return StartSignIn(&CNNTP::AwaitListResponse);
    if (ev == EV_CODE4 || ev == EV_CODE5) return Declined();
    if (ev != EV_CODE2) return Unusable(TRUE);
    if (!MakeTempFile()) return Unusable(FALSE);
    m_lArticle = 0;
    return StartData(FALSE);
}

BOOL CNNTP::SendDate(EVENT ev) {
    if (ev != EV_NULLEVENT) return FALSE;
    NextState(&CNNTP::AwaitDateResponse);
    std::strcpy(m_szLineBuffer, "DATE\r\n");
    SendCommand(RESULT_FATALERROR);
    return TRUE;
}

// "111 yyyymmddhhmmss"; a server without DATE refuses it.
BOOL CNNTP::AwaitDateResponse(EVENT ev) {
    if (Ends(ev)) return TRUE;
    if (!IsReply(ev)) return FALSE;
    if (AsksSignIn(ev)) return StartSignIn(&CNNTP::AwaitDateResponse);
    if (ev == EV_CODE4 || ev == EV_CODE5) return Declined();
    const char* p = m_szReplyLineBuffer + 3;
    while (*p == ' ') ++p;
    size_t n = std::strspn(p, "0123456789");
    if (std::strncmp(m_szReplyLineBuffer, "111", 3) != 0 || n != 14) return Unusable(TRUE);
    std::memcpy(m_szServerDate, p, 14);
    m_szServerDate[14] = '\0';
    Post(RESULT_SUCCESS, 0);
    NextState(&CNNTP::Idle);
    return TRUE;
}

// The lines of an answer go to the file just made.
BOOL CNNTP::StartData(BOOL bOverview) {
    m_bDataMode = TRUE;
    m_dwArticleSize = 0;
    m_bCutLines = bOverview;
    m_bLineContinues = FALSE;
    NextState(&CNNTP::RetrieveLine);
    return TRUE;
}

BOOL CNNTP::OpenFile(EVENT ev) {
    if (Ends(ev)) return TRUE;
    if (!IsReply(ev)) return FALSE;
    // The command sent again after the sign-in keeps the file made for it.
    if (AsksSignIn(ev)) return StartSignIn(&CNNTP::OpenFile);
    long lArticle = 0;
    int iRead = 0;
    NUMBER number = ev == EV_CODE2 ? ReadNumbers(&lArticle, 1, &iRead) : NUMBER_NONE;
    if (ev != EV_CODE2 || number == NUMBER_TOO_LARGE) {
        DropPreparedFile();
        return ev == EV_CODE4 ? Declined() : Unusable(TRUE);
    }
    if (number == NUMBER_READ) m_lArticle = lArticle;
    // Without a file the lines would be lost while the owner was told of
    // success: the operation fails instead.
    if (!m_bFilePrepared && !MakeTempFile()) return Unusable(FALSE);
    m_bFilePrepared = FALSE;
    return StartData(FALSE);
}

BOOL CNNTP::RetrieveLine(EVENT ev) {
    // The part that arrived before a close or an abort is nobody's file.
    if (ev == EV_CLOSE || ev == EV_ABORT) DiscardFile();
    if (Ends(ev)) return TRUE;
    if (ev == EV_DATA) {
        // Every byte of the line, a NUL included; a piece of a long line
        // has its line end only with the line's last piece.
        int iSkip = !m_bLineContinues && m_szReplyLineBuffer[0] == '.' ? 1 : 0;
        BOOL bLineEnd = !m_bPiece;
        m_dwArticleSize += static_cast<DWORD>(m_iReplyLineLen - iSkip + (bLineEnd ? 2 : 0));
        // Perhaps without end: the connection ends now, since a QUIT would
        // be read only after the rest.
        if (m_dwSizeLimit != 0 && m_dwArticleSize > m_dwSizeLimit)
            return m_engine.Fail(RESULT_FAILURE, WSAEMSGSIZE, &CNNTP::Exit);
        // More overview lines than the range has articles are no overview.
        if (m_bCutLines && bLineEnd && --m_lLinesLeft < 0) {
            DiscardFile();
            return m_engine.Fail(RESULT_FATALERROR, ERR_LONGREPLY, &CNNTP::Quit);
        }
        m_ofsFile.write(m_szReplyLineBuffer + iSkip, m_iReplyLineLen - iSkip);
        if (bLineEnd) m_ofsFile.put('\n');
        m_bLineContinues = !bLineEnd;
        return FALSE;
    }
    if (ev != EV_ENDDATA) return FALSE;
    BOOL bOverview = m_bCutLines;
    m_bDataMode = FALSE;
    m_bCutLines = FALSE;
    // Most of an article is written only by the close: its failure counts.
    m_ofsFile.close();
    if (!m_ofsFile.good()) {
        DeleteFile(m_szFileName);
        return Unusable(FALSE);
    }
    ARTICLEANDFILENAME* paf = new ARTICLEANDFILENAME;
    paf->lArticleNum = m_lArticle;
    paf->pszFilename = DuplicateString(m_szFileName);
    Post(RESULT_SUCCESS, reinterpret_cast<LPARAM>(paf));
    if (bOverview) return OverviewAnswered();
    NextState(&CNNTP::Idle);
    return TRUE;
}

BOOL CNNTP::Quit(EVENT) {
    NextState(&CNNTP::AwaitQuitResponse);
    std::strcpy(m_szLineBuffer, "QUIT\r\n");
    // A fatal result stays what the notice reports.
    SendCommand(m_result == RESULT_FATALERROR ? RESULT_FATALERROR : RESULT_FAILURE);
    return TRUE;
}

BOOL CNNTP::AwaitQuitResponse(EVENT ev) {
    if (ev == EV_ABORT) return m_engine.Fail(RESULT_ABORT);
    if (ev != EV_CLOSE && !IsReply(ev)) return FALSE;
    if (m_result != RESULT_FATALERROR) m_result = RESULT_SUCCESS;
    NextState(&CNNTP::Exit);
    return TRUE;
}

BOOL CNNTP::Exit(EVENT) {
    // A transfer cut short (closed, aborted, timed out, too large) is never
    // reported: its file goes.
    DiscardFile();
    DropPreparedFile();
    m_bDataMode = FALSE;
    m_bCutLines = FALSE;
    m_bLineContinues = FALSE;
    m_piped.clear();
    m_bPipedCurrent = FALSE;
    if (m_ofsFile.is_open()) m_ofsFile.close();
    FreeStrings();
    if (m_engine.Exit()) Post(m_result, 0);
    return TRUE;
}

BOOL CNNTP::Stop(EVENT) { return FALSE; }
