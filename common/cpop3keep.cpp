// CPOP3: how the messages retrieved are kept (one command at a time, a
// message is a batch of one). The one order of effects that no failure
// and no kill can turn into a lost message is in CommitBatch.
#include "cpop3.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include <win/textfile.h>

#include "msgfiles.h"

namespace {

void RemoveName(CStringList* psl, const char* pszName) {
    for (char* psz = psl->First(); psz; psz = psl->Next())
        if (std::strcmp(psz, pszName) == 0) {
            psl->Delete(psz);
            return;
        }
}

}  // namespace

// The batch's messages are whole under their partial names. In this order:
//   1. every file of the batch is synced;
//   2. the store lists them, durably and each under its own name (the
//      mailbox's records appended and synced, the files renamed, the
//      folder synced);
//   3. their unique ids are remembered (appended to the ids file, synced);
//   4. only then may the caller send their DELEs; the server removes them
//      at QUIT.
// A kill between any two steps leaves each message on the server, in the
// mailbox, or in both, never in neither. In both, the next session knows
// it by its id (remembered in 3, or listed with its record in 2) and
// deletes it without storing it again; a server without ids sends it a
// second time, as nothing else tells it from a new message. A failure at
// step 1 or 2 lists none of the batch and leaves it on the server; at step
// 3 the messages stay listed and on the server, and no DELE goes. FALSE
// then, with the disk's reason kept for the owner.
BOOL CPOP3::CommitBatch() {
    if (m_batch.empty()) return TRUE;
    if (!SyncBatch() || !ListBatch()) {
        KeepStoreError();
        RemoveBatch();
        return FALSE;
    }
    for (const PENDING& msg : m_batch) {
        m_pslFileList->Add(msg.szFileName);
        if (m_ids.empty()) {
            UNCONFIRMED u = {"", FALSE};
            std::memcpy(u.szFileName, msg.szFileName, sizeof u.szFileName);
            m_unconfirmed.push_back(u);
        }
    }
    BOOL bRemembered = RememberBatch();
    m_batch.clear();
    m_dwBatchBytes = 0;
    if (!bRemembered) KeepStoreError();
    return bRemembered;
}

// Synced once all are written, so that the file system can commit them
// together, each on the descriptor it was written by, and closed before
// it is renamed.
BOOL CPOP3::SyncBatch() {
    for (auto& pFile : m_batchFiles) {
        if (!pFile->sync_to_disk()) return FALSE;
        pFile->close();
        if (!pFile->good()) return FALSE;
    }
    m_batchFiles.clear();
    return TRUE;
}

BOOL CPOP3::ListBatch() {
    std::vector<std::string> partials;
    std::vector<CPOP3Store::NEWMESSAGE> messages;
    partials.reserve(m_batch.size());
    char szPartial[MAX_PATH];
    for (const PENDING& msg : m_batch) {
        PartialName(m_pszPathName, msg.szFileName, szPartial);
        partials.push_back(szPartial);
    }
    for (size_t i = 0; i < m_batch.size(); ++i) {
        const std::string* pId = IdOf(m_batch[i].lNumber);
        messages.push_back({m_batch[i].szFileName, partials[i].c_str(), pId ? pId->c_str() : ""});
    }
    return Store()->ListMessages(messages.data(), static_cast<int>(messages.size()));
}

BOOL CPOP3::RememberBatch() {
    std::vector<std::string> ids;
    for (const PENDING& msg : m_batch)
        if (const std::string* pId = IdOf(msg.lNumber)) ids.push_back(*pId);
    return m_seen.AddAll(ids, Leaving() ? m_lNow : 0);
}

// Whole messages not listed when the exchange ends stay on the server;
// their files go.
void CPOP3::RemoveBatch() {
    m_batchFiles.clear();
    char szPartial[MAX_PATH];
    for (const PENDING& msg : m_batch) {
        PartialName(m_pszPathName, msg.szFileName, szPartial);
        DeleteFile(szPartial);
    }
    m_batch.clear();
    m_dwBatchBytes = 0;
}

// ---- without ids: a listed message is deleted on the server or unlisted ----

void CPOP3::DeleSent(const char* pszFileName) {
    for (UNCONFIRMED& u : m_unconfirmed)
        if (std::strcmp(u.szFileName, pszFileName) == 0) u.bDeleSent = TRUE;
}

// A refused DELE leaves the message on the server; nothing would know it
// again, so it leaves the mailbox rather than come a second time.
void CPOP3::DeleAnswered(const char* pszFileName, BOOL bPositive) {
    auto it = std::find_if(m_unconfirmed.begin(), m_unconfirmed.end(),
                           [&](const UNCONFIRMED& u) { return std::strcmp(u.szFileName, pszFileName) == 0; });
    if (it == m_unconfirmed.end()) return;
    if (!bPositive) {
        Store()->UnlistMessage(pszFileName);
        RemoveName(m_pslFileList, pszFileName);
    }
    m_unconfirmed.erase(it);
}

// At the end of the session: a message whose DELE never went out stays on
// the server, and so does one whose DELE is unanswered when no QUIT
// followed it (a server removes nothing of a session that ends without
// one). Those leave the mailbox. A DELE unanswered before a QUIT may have
// counted: that message stays listed, twice at worst, never lost.
void CPOP3::UnlistUnconfirmed() {
    for (const UNCONFIRMED& u : m_unconfirmed) {
        if (u.bDeleSent && m_bQuitSent) continue;
        Store()->UnlistMessage(u.szFileName);
        RemoveName(m_pslFileList, u.szFileName);
    }
    m_unconfirmed.clear();
}
