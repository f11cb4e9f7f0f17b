// The mailbox as the POP3 client fills it (CMailboxStore: each batch of
// retrieved messages appended to the list file before their DELEs), and
// the repair, when the mailbox window opens and before each retrieval, of
// what a killed or failed retrieval left in the store.
#pragma once
#include <windows.h>

#include <string>
#include <unordered_set>

#include "cpop3store.h"

class CMailboxStore final : public CPOP3Store {
public:
    explicit CMailboxStore(HWND hwndMailbox) : m_hwnd(hwndMailbox) {}
    // The ids the mailbox lists, taken before each retrieval.
    void CollectIds();
    BOOL ListMessages(const NEWMESSAGE* pMessages, int nMessages) override;
    void UnlistMessage(const char* pszFileName) override;
    BOOL ListsId(const char* pszId) override { return m_ids.count(pszId) != 0; }

private:
    HWND m_hwnd;
    std::unordered_set<std::string> m_ids;
};

// Sets right what a retrieval that was killed or failed left in the store,
// by rules that lose nothing and list nothing twice:
// - a record cut short at the end of the list file goes (its message was
//   never deleted on the server);
// - a record whose message is only under its partial name goes with that
//   file: the list's append reached the disk but the retrieval was killed
//   before the message took its name, so its DELE never went;
// - every other partial file goes (a message half written);
// - a file named like a message that the list does not name (a store of an
//   older version, whose messages may be gone from the server) joins the
//   mailbox, unless it is byte for byte a listed message, when it goes;
// - the new list or ids file of a rewrite cut short goes (the old is whole).
// FALSE when the list file could not be rewritten; the files it still
// names are left alone then.
BOOL RecoverMailbox(HWND hwndMailbox, BOOL bListFileWhole);
