// CPOP3's retrieval: RETRs (and the DELEs of messages stored before) go out
// in a window ahead of their replies, the messages are written as they
// arrive and made durable a batch at a time, and each batch's DELEs follow
// in one write. Without PIPELINING the window is one command deep: each
// message is a batch of its own, its DELE answered before the next RETR. A
// message is deleted only once it is listed durably and, with ids, its id
// remembered (CommitBatch).
#include "cpop3.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <win/textfile.h>

#include "msgfiles.h"
#include "replyline.h"

namespace {

const int kFullNameSize = MAX_PATH;

// Eight lowercase letters and the ending: a message file (".txt") or one
// being written (".tmp").
BOOL IsMessageName(const std::string& strName, const char* pszEnding) {
    if (strName.size() != 12 || strName.compare(8, 4, pszEnding) != 0) return FALSE;
    for (int i = 0; i < 8; ++i)
        if (strName[static_cast<size_t>(i)] < 'a' || strName[static_cast<size_t>(i)] > 'z') return FALSE;
    return TRUE;
}

}  // namespace

// Mail that was to be left on the server cannot be without ids: it is
// deleted as it is stored, and the owner is told.
CPOP3::PSTATEFUNC CPOP3::FirstRetrieveState() {
    m_bCouldNotLeave = m_bLeave && m_ids.empty() && m_iTotalMessages > 0;
    m_pending.clear();
    RemoveBatch();
    m_iAhead = m_iUnsent = 0;
    m_lNextNumber = 1;
    m_dwBatchBytes = 0;
    m_bStopping = FALSE;
    m_result = RESULT_FAILURE;  // until every message is done
    return &CPOP3::StartRetrieve;
}

// The window holds what a round trip can carry: WINDOW_BYTES of messages
// of the mean size that STAT gives, at least one and at most
// PIPELINE_WINDOW (a count claimed without sizes, or sizes of nothing,
// get that many).
void CPOP3::SizeWindow(const char* pszOctets) {
    unsigned long ulOctets = 0;
    m_iWindow = PIPELINE_WINDOW;
    if (m_iTotalMessages <= 0 || pszOctets == nullptr || !ReadReplyNumber(pszOctets, ULONG_MAX, &ulOctets, nullptr))
        return;
    unsigned long ulMean = ulOctets / static_cast<unsigned long>(m_iTotalMessages);
    if (ulMean > 0 && WINDOW_BYTES / ulMean < PIPELINE_WINDOW)
        m_iWindow = static_cast<int>(std::max<unsigned long>(1, WINDOW_BYTES / ulMean));
}

// How many more commands may await their replies. One command at a time,
// a command goes only when no reply is due.
int CPOP3::Room() const {
    if (!m_bPipelining) return m_pending.empty() ? 1 : 0;
    return m_iWindow - m_iAhead;
}

// Fills the window with commands, sends what was composed, and waits for
// the next reply; with no reply due and nothing left to ask, the session
// is over. The window is topped up a quarter at a time, not a write per
// message.
BOOL CPOP3::StartRetrieve(EVENT) {
    BOOL bTopUp = Room() >= (m_bPipelining ? (m_iWindow + 3) / 4 : 1);
    while (bTopUp && !m_bStopping && Room() > 0 && m_lNextNumber <= m_iTotalMessages) {
        long lNumber = m_lNextNumber;
        // A message stored before needs only its DELE, or nothing when it
        // is left on the server.
        PLAN plan = Plan(lNumber);
        if (plan == PLAN_FETCH && !HaveFileReady()) break;
        ++m_lNextNumber;
        if (plan == PLAN_KEEP) {
            ++m_iDone;
            continue;
        }
        QueueCommand(plan == PLAN_FETCH, lNumber, "");
        ++m_iAhead;
    }
    if (!FlushCommands()) return TRUE;
    if (!m_pending.empty()) {
        NextState(&CPOP3::AwaitReply);
        if (m_szSpareName[0] == '\0' && !m_bStopping && m_lNextNumber <= m_iTotalMessages) MakeSpareFile();
        return TRUE;
    }
    if (!m_bStopping) m_result = RESULT_SUCCESS;
    NextState(m_bQuitAhead ? &CPOP3::AwaitQuitResponse : &CPOP3::Quit);
    return TRUE;
}

// The reply to the oldest command in flight.
BOOL CPOP3::AwaitReply(EVENT ev) {
    if (EndsOnCloseOrAbort(ev)) return TRUE;
    if (ev != EV_DATAREADY) return FALSE;
    PENDING cmd = m_pending.front();
    BOOL bPositive = PositiveResponse();
    if (cmd.bRetr && bPositive) {
        // The message follows. After a stop it is only read, to reach the
        // replies behind it.
        m_ullMessageSize = 0;
        m_bLongLine = FALSE;
        m_bDiscard = m_bStopping;
        if (!m_bDiscard && !OpenMessageFile()) {
            StopAhead(FALSE);  // nowhere to store it: it stays on the server
            m_bDiscard = TRUE;
        }
        NextState(&CPOP3::RetrieveLine);
        return TRUE;
    }
    m_pending.pop_front();
    if (cmd.bRetr || cmd.szFileName[0] == '\0') --m_iAhead;
    if (!cmd.bRetr && cmd.szFileName[0] == '\0' && bPositive) ++m_iDone;  // one stored before
    if (cmd.szFileName[0] != '\0') DeleAnswered(cmd.szFileName, bPositive);
    if (!bPositive) StopAhead(TRUE);
    CommitIfDue();
    NextState(&CPOP3::StartRetrieve);
    return TRUE;
}

// The message's lines into its file; at its end it joins the batch.
BOOL CPOP3::RetrieveLine(EVENT ev) {
    if (EndsOnCloseOrAbort(ev)) return TRUE;
    if (ev != EV_DATAREADY) return FALSE;
    if (m_bLongLine || !MessageTerminator()) return WriteMessageLine();
    PENDING cmd = m_pending.front();
    m_pending.pop_front();
    --m_iAhead;
    if (m_bDiscard) {
        m_bDiscard = FALSE;
    } else if (CloseMessageFile()) {
        ++m_iDone;
        std::memcpy(cmd.szFileName, m_szFileName, sizeof cmd.szFileName - 1);
        cmd.szFileName[sizeof cmd.szFileName - 1] = '\0';
        m_batch.push_back(cmd);  // its file is the last of m_batchFiles
        m_dwBatchBytes += static_cast<DWORD>(std::min<unsigned long long>(m_ullMessageSize, BATCH_BYTES));
    } else {
        StopAhead(FALSE);
    }
    m_szFileName[0] = '\0';
    CommitIfDue();
    NextState(&CPOP3::StartRetrieve);
    return TRUE;
}

// ---- the commands in flight ----

void CPOP3::QueueCommand(BOOL bRetr, long lNumber, const char* pszFileName) {
    char szCommand[32];
    std::snprintf(szCommand, sizeof szCommand, "%s %ld\r\n", bRetr ? "RETR" : "DELE", lNumber);
    m_strWaiting += szCommand;
    PENDING cmd = {bRetr, lNumber, ""};
    std::snprintf(cmd.szFileName, sizeof cmd.szFileName, "%s", pszFileName);
    m_pending.push_back(cmd);
    ++m_iUnsent;
}

// Hands what was composed to the socket in one write, unless the last
// write is still queued there (its notice sends the rest). FALSE, with
// Exit selected, when the send failed.
BOOL CPOP3::FlushCommands() {
    if (m_strWaiting.empty() || !m_strSending.empty()) return TRUE;
    m_strSending.swap(m_strWaiting);
    m_iUnsent = 0;
    if (!m_engine.Send(&m_strSending[0], static_cast<int>(m_strSending.size()))) {
        m_strSending.clear();
        return FALSE;
    }
    // The DELEs of this session's messages are on their way now, and QUIT
    // when it went behind them.
    for (const PENDING& cmd : m_pending)
        if (!cmd.bRetr && cmd.szFileName[0] != '\0') DeleSent(cmd.szFileName);
    if (m_bQuitAhead) m_bQuitSent = TRUE;
    if (!m_engine.Queued(m_strSending.data())) m_strSending.clear();
    return TRUE;
}

BOOL CPOP3::CommandSent(char* lpBuffer) {
    if (m_strSending.empty() || lpBuffer != m_strSending.data()) return TRUE;
    m_strSending.clear();
    return FlushCommands();
}

// No further message will join the batch: the window is stopped, or every
// RETR has been answered and none is left to send.
BOOL CPOP3::NoMessageToCome() const {
    if (m_bStopping) return TRUE;
    if (m_lNextNumber <= m_iTotalMessages) return FALSE;
    return std::none_of(m_pending.begin(), m_pending.end(), [](const PENDING& cmd) { return cmd.bRetr; });
}

// After a refusal, or a message that could not be stored, no more RETRs go
// out; the messages already asked for are read but not stored, the DELEs
// already sent are answered and count, and then QUIT. The first reason is
// the one the owner is told.
void CPOP3::StopAhead(BOOL bRefused) {
    if (bRefused && !m_bStopping) KeepRefusal();
    m_bStopping = TRUE;
    m_result = RESULT_FAILURE;
}

// ---- durability, a batch at a time ----

// A batch is committed when it is large enough to pay for its syncs, or
// when no message will join it; bounded, so that a session that breaks
// late in a large mailbox leaves little to fetch again. One command at a
// time, a message's DELE goes before the next RETR: each message is a
// batch. Its DELEs go only once it is kept.
void CPOP3::CommitIfDue() {
    if (m_batch.empty()) return;
    size_t iMost = m_bPipelining ? BATCH_MESSAGES : 1;
    if (m_batch.size() < iMost && m_dwBatchBytes < BATCH_BYTES && !NoMessageToCome()) return;
    std::vector<PENDING> batch = m_batch;
    if (!CommitBatch()) {
        StopAhead(FALSE);
        return;
    }
    // Kept on the server; or QUIT has gone, and the next session deletes
    // them by their ids.
    if (Leaving() || m_bQuitAhead) return;
    for (const PENDING& cmd : batch) QueueCommand(FALSE, cmd.lNumber, cmd.szFileName);
    if (m_bPipelining && !m_ids.empty() && NoMessageToCome()) QueueQuit();
}

// QUIT in the same write as the last DELEs, when the server pipelines and
// gives ids: a DELE whose reply a cut then loses may have counted or not,
// and the next session tells which by the id (the message is listed and
// its id remembered before its DELE). Without ids nothing would tell, so
// QUIT waits for the DELEs' replies, and a message whose DELE went
// unanswered leaves the mailbox.
void CPOP3::QueueQuit() {
    m_strWaiting += "QUIT\r\n";
    m_bQuitAhead = TRUE;
}

// A message far past the size limit, or a reply that cannot be read with
// commands in flight, ends the session at once, without QUIT, so that no
// DELE in flight counts unseen. With ids, the whole messages before it are
// listed all the same and their ids remembered: the next session deletes
// them without fetching them again. Without, they stay on the server only.
BOOL CPOP3::EndAhead() {
    RemoveMessageFile();
    m_bDiscard = FALSE;
    if (!m_ids.empty()) CommitBatch();
    m_result = RESULT_FAILURE;
    NextState(&CPOP3::Exit);
    return TRUE;
}

// ---- what becomes of each message ----

// A message stored before: its id remembered, or a message of the mailbox
// has it (stored, listed and then cut off before the id was written). Only
// its DELE is missing.
BOOL CPOP3::Known(long lNumber) {
    const std::string* pId = IdOf(lNumber);
    return pId != nullptr && (m_seen.Contains(*pId) || Store()->ListsId(pId->c_str()));
}

// Fetched (its id is new), deleted without being fetched (stored before,
// and not to be left on the server, or left there long enough), or left
// alone. A message the mailbox lists but whose id was never remembered
// starts its days on the server now.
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

// ---- the message files ----

// The names of the messages in the directory, which new ones avoid without
// a look at the disk for each. A partial file is what a retrieval that
// failed or was killed left; the program holds its store against every
// other, so no other retrieval can be writing one now, or making names.
void CPOP3::ReadDirectory() {
    namespace fs = std::filesystem;
    m_names.clear();
    std::error_code ec;
    fs::directory_iterator it(*m_pszPathName ? m_pszPathName : "/", ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::string strName = it->path().filename().string();
        if (IsMessageName(strName, ".txt")) m_names.insert(strName);
        if (IsMessageName(strName, ".tmp") && it->is_regular_file(ec)) DeleteFile(it->path().string().c_str());
    }
}

// Eight random letters and ".txt", drawn again while the directory has the
// name or this session drew it (two sessions in the same second draw the
// same letters).
void CPOP3::DrawName(char* pszFileName) {
    do {
        for (int i = 0; i < 8; ++i) pszFileName[i] = static_cast<char>('a' + std::rand() % 26);
        std::strcpy(pszFileName + 8, ".txt");
    } while (!m_names.insert(pszFileName).second);
}

// Creating a file costs the file system far more than opening one that
// exists: the file of the next message is made while a reply is awaited,
// or else before its RETR goes. A directory that takes no file ends the
// session before a message is asked for, as it would have nowhere to go.
BOOL CPOP3::HaveFileReady() {
    if (m_szSpareName[0] != '\0' || MakeSpareFile()) return TRUE;
    KeepStoreError();
    StopAhead(FALSE);
    return FALSE;
}

BOOL CPOP3::MakeSpareFile() {
    char szPartial[kFullNameSize];
    DrawName(m_szSpareName);
    PartialName(m_pszPathName, m_szSpareName, szPartial);
    HANDLE hFile = CreateFile(szPartial, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE) {
        m_szSpareName[0] = '\0';
        return FALSE;
    }
    CloseHandle(hFile);
    return TRUE;
}

void CPOP3::RemoveSpareFile() {
    if (m_szSpareName[0] == '\0') return;
    char szPartial[kFullNameSize];
    PartialName(m_pszPathName, m_szSpareName, szPartial);
    DeleteFile(szPartial);
    m_szSpareName[0] = '\0';
}

// Opens the file for the message whose reply has come: the spare when
// there is one, else a new one; either way under its partial name.
BOOL CPOP3::OpenMessageFile() {
    char szPartial[kFullNameSize];
    BOOL bSpare = m_szSpareName[0] != '\0';
    if (bSpare) {
        std::strcpy(m_szFileName, m_szSpareName);
        m_szSpareName[0] = '\0';
    } else {
        DrawName(m_szFileName);
    }
    PartialName(m_pszPathName, m_szFileName, szPartial);
    m_pFile.reset(new TextOFStream(szPartial));
    if (m_pFile->is_open()) return TRUE;
    m_pFile.reset();
    KeepStoreError();
    if (bSpare) DeleteFile(szPartial);
    m_szFileName[0] = '\0';
    return FALSE;
}

// The message has arrived whole: its writing out is started so that the
// batch's syncs find most of it done, and its file stays open for the sync
// (no second open to sync it). FALSE, with the file gone, when it could not
// all be written.
BOOL CPOP3::CloseMessageFile() {
    if (m_pFile->start_writeback()) {
        m_batchFiles.push_back(std::move(m_pFile));
        return TRUE;
    }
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
    m_pFile.reset();
    if (m_szFileName[0] == '\0') return;
    char szPartial[kFullNameSize];
    PartialName(m_pszPathName, m_szFileName, szPartial);
    DeleteFile(szPartial);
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
        // Read on, unstored, up to twice the limit: a message without
        // end, or far beyond the limit, ends the session at once.
        if (m_ullMessageSize > 2ull * m_dwSizeLimit) {
            if (m_engine.m_iReason == 0) m_engine.m_iReason = WSAEMSGSIZE;
            return EndAhead();
        }
    }
    if (m_bDiscard) return FALSE;
    m_pFile->write(p, n);
    if (bLineEnd) m_pFile->put('\n');
    return FALSE;
}

// A message that grows past the size limit: its file goes, it stays on the
// server, and the rest of it is read without being stored, so that the
// session can end with QUIT and the DELEs before it count.
BOOL CPOP3::TooLarge() {
    m_engine.m_iReason = WSAEMSGSIZE;
    RemoveMessageFile();
    m_szFileName[0] = '\0';
    m_bDiscard = TRUE;
    StopAhead(FALSE);
    return FALSE;
}
