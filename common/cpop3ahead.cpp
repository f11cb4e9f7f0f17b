// CPOP3 with a server that lists PIPELINING: RETRs go out ahead of their
// replies in a bounded window, the messages are written as they arrive and
// made durable a batch at a time, and each batch's DELEs follow in one
// write. A message is still deleted only once it is listed durably and,
// with ids, its id remembered (CommitBatch).
#include "cpop3.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <win/textfile.h>

#include "msgfiles.h"

// Fills the window with commands, sends what was composed, and waits for
// the next reply; with no reply due and nothing left to ask, the session
// is over.
BOOL CPOP3::SendAhead(EVENT) {
    while (!m_bStopping && m_iAhead < PIPELINE_WINDOW && m_lNextNumber <= m_iTotalMessages) {
        long lNumber = m_lNextNumber++;
        // A message stored before needs only its DELE, or nothing when it
        // is left on the server.
        PLAN plan = Plan(lNumber);
        if (plan == PLAN_KEEP) {
            ++m_iDone;
            continue;
        }
        QueueCommand(plan == PLAN_FETCH, lNumber, "");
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
        m_ullMessageSize = 0;
        m_bLongLine = FALSE;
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
    if (!cmd.bRetr && cmd.szFileName[0] == '\0' && bPositive) ++m_iDone;  // one stored before
    if (cmd.szFileName[0] != '\0') DeleAnswered(cmd.szFileName, bPositive);
    if (!bPositive) StopAhead(TRUE);
    CommitIfDue();
    NextState(&CPOP3::SendAhead);
    return TRUE;
}

BOOL CPOP3::RetrieveAheadLine(EVENT ev) {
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
        m_batch.push_back(cmd);
        m_dwBatchBytes += static_cast<DWORD>(std::min<unsigned long long>(m_ullMessageSize, BATCH_BYTES));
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
    // The DELEs of this session's messages are on their way now.
    if (iResult == 0 || iResult == WSAEWOULDBLOCK)
        for (const PENDING& cmd : m_pending)
            if (!cmd.bRetr && cmd.szFileName[0] != '\0') DeleSent(cmd.szFileName);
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

// ---- durability, a batch at a time ----

// A batch is committed when it is large enough to pay for its syncs, or
// when no message will join it; bounded, so that a session that breaks
// late in a large mailbox leaves little to fetch again. Its DELEs go only
// once it is kept.
void CPOP3::CommitIfDue() {
    if (m_batch.empty()) return;
    if (m_batch.size() < BATCH_MESSAGES && m_dwBatchBytes < BATCH_BYTES && !NoMessageToCome()) return;
    std::vector<PENDING> batch = m_batch;
    if (!CommitBatch()) {
        StopAhead(FALSE);
        return;
    }
    if (Leaving()) return;  // kept on the server
    for (const PENDING& cmd : batch) QueueCommand(FALSE, cmd.lNumber, cmd.szFileName);
}

// A message far past the size limit, or a reply that cannot be read, ends
// the session at once, without QUIT, so that no DELE in flight counts
// unseen. With ids, the whole messages before it are listed all the same
// and their ids remembered: the next session deletes them without fetching
// them again. Without, they stay on the server only.
void CPOP3::EndAhead() {
    RemoveMessageFile();
    m_bDiscard = FALSE;
    if (!m_ids.empty()) CommitBatch();
    m_result = RESULT_FAILURE;
    NextState(&CPOP3::Exit);
}
