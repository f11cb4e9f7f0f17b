// CPOP3 with a server that lists PIPELINING: RETRs go out ahead of their
// replies in a bounded window, the messages are written as they arrive and
// made durable a batch at a time, and each batch's DELEs follow in one
// write. A message is still deleted only once its file is whole on disk
// under its own name and, with ids, its id remembered.
#include "cpop3.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "msgfiles.h"

// Fills the window with commands, sends what was composed, and waits for
// the next reply; with no reply due and nothing left to ask, the session
// is over.
BOOL CPOP3::SendAhead(EVENT) {
    while (!m_bStopping && m_iAhead < PIPELINE_WINDOW && m_lNextNumber <= m_iTotalMessages) {
        long lNumber = m_lNextNumber++;
        // A message stored in a session that broke off needs only its DELE.
        const std::string* pId = IdOf(lNumber);
        QueueCommand(pId == nullptr || !m_seen.Contains(*pId), lNumber, "");
        ++m_iAhead;
    }
    if (!FlushCommands()) return TRUE;
    if (!m_pending.empty()) {
        NextState(&CPOP3::AwaitAheadReply);
        return TRUE;
    }
    if (!m_bStopping) m_result = RESULT_SUCCESS;
    NextState(&CPOP3::Quit);
    return TRUE;
}

// The reply to the oldest command in flight.
BOOL CPOP3::AwaitAheadReply(EVENT ev) {
    if (EndsOnCloseOrAbort(ev)) return TRUE;
    if (ev != EV_DATAREADY) return FALSE;
    PENDING cmd = m_pending.front();
    BOOL bPositive = PositiveResponse();
    if (cmd.bRetr && bPositive) {
        // The message follows. After a stop it is only read, to reach the
        // replies behind it.
        m_dwMessageSize = 0;
        m_bDiscard = m_bStopping;
        if (!m_bDiscard && !OpenMessageFile()) {
            StopAhead(FALSE);  // nowhere to store it: it stays on the server
            m_bDiscard = TRUE;
        }
        NextState(&CPOP3::RetrieveAheadLine);
        return TRUE;
    }
    m_pending.pop_front();
    if (cmd.bRetr || cmd.szFileName[0] == '\0') --m_iAhead;
    if (!bPositive)
        StopAhead(TRUE);
    else if (m_ids.empty() && cmd.szFileName[0] != '\0')
        m_pslFileList->Add(cmd.szFileName);  // with ids it was listed when its id was remembered
    CommitIfDue();
    NextState(&CPOP3::SendAhead);
    return TRUE;
}

BOOL CPOP3::RetrieveAheadLine(EVENT ev) {
    if (EndsOnCloseOrAbort(ev)) return TRUE;
    if (ev != EV_DATAREADY) return FALSE;
    if (!MessageTerminator()) return WriteMessageLine();
    PENDING cmd = m_pending.front();
    m_pending.pop_front();
    --m_iAhead;
    if (m_bDiscard) {
        m_bDiscard = FALSE;
    } else if (CloseAheadFile()) {
        std::memcpy(cmd.szFileName, m_szFileName, sizeof cmd.szFileName - 1);
        cmd.szFileName[sizeof cmd.szFileName - 1] = '\0';
        m_batch.push_back(cmd);
        m_dwBatchBytes += m_dwMessageSize;
    } else {
        StopAhead(FALSE);
    }
    m_szFileName[0] = '\0';
    CommitIfDue();
    NextState(&CPOP3::SendAhead);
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
    int iResult = m_sock.Send(m_strSending.data(), static_cast<INT>(m_strSending.size()), 0);
    if (iResult == WSAEWOULDBLOCK) return TRUE;
    m_strSending.clear();
    if (iResult == 0) return TRUE;
    m_iError = iResult;
    m_result = RESULT_FAILURE;
    NextState(&CPOP3::Exit);
    return FALSE;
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

// The file's writing out starts now, so that the batch's syncs find most
// of it done.
BOOL CPOP3::CloseAheadFile() {
    BOOL bWritten = m_ofsFile.start_writeback();
    m_ofsFile.close();
    if (bWritten && m_ofsFile.good()) return TRUE;
    RemoveMessageFile();
    return FALSE;
}

// ---- durability, a batch at a time ----

// A batch is committed when it is large enough to pay for its syncs, or
// when no message will join it; bounded, so that a session that breaks
// late in a large mailbox leaves little to fetch again.
void CPOP3::CommitIfDue() {
    if (m_batch.empty()) return;
    if (m_batch.size() >= BATCH_MESSAGES || m_dwBatchBytes >= BATCH_BYTES || NoMessageToCome()) CommitBatch(TRUE);
}

// The batch's files on disk under their own names, then their ids
// remembered with one sync; then, with bDelete, their DELEs queued. With
// ids a message is listed now: whatever becomes of its DELE, the next
// session deletes it rather than storing it again; without, once its DELE
// is answered, or now when none will be sent. Ids that could not be
// remembered leave the messages listed but not deleted: fetched again
// rather than lost.
void CPOP3::CommitBatch(BOOL bDelete) {
    if (m_batch.empty()) return;
    if (!StoreBatch()) {
        StopAhead(FALSE);
        return;
    }
    std::vector<std::string> ids;
    for (const PENDING& cmd : m_batch)
        if (const std::string* pId = IdOf(cmd.lNumber)) ids.push_back(*pId);
    BOOL bRemembered = m_seen.AddAll(ids);
    for (const PENDING& cmd : m_batch) {
        if (!m_ids.empty() || !bDelete) m_pslFileList->Add(cmd.szFileName);
        if (bDelete && bRemembered) QueueCommand(FALSE, cmd.lNumber, cmd.szFileName);
    }
    if (!bRemembered) StopAhead(FALSE);
    m_batch.clear();
    m_dwBatchBytes = 0;
}

// Each file is synced once all are written, so that the file system can
// commit them together, then renamed; one directory sync makes the names
// last. When any step fails every file of the batch goes: the messages
// stay on the server.
BOOL CPOP3::StoreBatch() {
    char szPartial[MAX_PATH], szFullName[MAX_PATH];
    BOOL bStored = TRUE;
    for (const PENDING& cmd : m_batch) {
        PartialName(m_pszPathName, cmd.szFileName, szPartial);
        if (!SyncFile(szPartial)) bStored = FALSE;
    }
    size_t iRenamed = 0;
    while (bStored && iRenamed < m_batch.size()) {
        PartialName(m_pszPathName, m_batch[iRenamed].szFileName, szPartial);
        FullName(m_pszPathName, m_batch[iRenamed].szFileName, szFullName);
        if (!MoveFile(szPartial, szFullName)) bStored = FALSE;  // never over a name taken since
        else ++iRenamed;
    }
    if (bStored && SyncDirectory(*m_pszPathName ? m_pszPathName : "/")) return TRUE;
    for (size_t i = 0; i < m_batch.size(); ++i) {
        FullName(m_pszPathName, m_batch[i].szFileName, szFullName);
        PartialName(m_pszPathName, m_batch[i].szFileName, szPartial);
        DeleteFile(i < iRenamed ? szFullName : szPartial);
    }
    m_batch.clear();
    m_dwBatchBytes = 0;
    return FALSE;
}

// Whole messages not yet committed when the exchange ends stay on the
// server; their files go.
void CPOP3::RemoveBatch() {
    char szPartial[MAX_PATH];
    for (const PENDING& cmd : m_batch) {
        PartialName(m_pszPathName, cmd.szFileName, szPartial);
        DeleteFile(szPartial);
    }
    m_batch.clear();
    m_dwBatchBytes = 0;
}

// The QUIT of an abort makes the server remove every message whose DELE
// reached it, answered or not: those stored in this session must be in
// the owner's list. With ids they are there already.
void CPOP3::ListPendingDeletes() {
    if (!m_ids.empty()) return;
    size_t iSent = m_pending.size() - static_cast<size_t>(m_iUnsent);
    for (size_t i = 0; i < iSent; ++i)
        if (!m_pending[i].bRetr && m_pending[i].szFileName[0] != '\0') m_pslFileList->Add(m_pending[i].szFileName);
}

// A message past the size limit, perhaps without end, or a reply that
// cannot be read, ends the session at once, without QUIT, so that no DELE
// in flight counts unseen. The whole messages before it are stored and
// listed all the same, as they were when each was deleted before the next
// was asked for: with ids the next session deletes them, without it
// fetches them again (the server keeps what DELE marked when a session
// ends without QUIT).
void CPOP3::EndAhead() {
    RemoveMessageFile();
    m_bDiscard = FALSE;
    CommitBatch(FALSE);
    m_result = RESULT_FAILURE;
    NextState(&CPOP3::Exit);
}

// A message line longer than the receive buffer: that message cannot be
// stored and stays on the server. The rest of the line is skipped (the
// last byte kept may be the CR of its end) and the session goes on as
// after a refusal, so that the messages before it are still stored and
// deleted. Skipped bytes count towards the size limit, which ends a line
// without end.
void CPOP3::SkipLongLine() {
    m_dwMessageSize += static_cast<DWORD>(m_iReceiveBufferLen - 1);
    m_szReceiveBuffer[0] = m_szReceiveBuffer[m_iReceiveBufferLen - 1];
    m_iReceiveBufferLen = 1;
    m_bSkipLine = TRUE;
    if (!m_bDiscard) {
        RemoveMessageFile();
        m_szFileName[0] = '\0';
        StopAhead(FALSE);
        m_bDiscard = TRUE;
    }
    if (m_dwSizeLimit != 0 && m_dwMessageSize > m_dwSizeLimit) TooLarge();
}
