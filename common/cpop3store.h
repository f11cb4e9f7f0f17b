// CPOP3Store: what CPOP3 needs of the mailbox it fills. The owner lends one
// to the client; the client never learns how the mailbox keeps its list.
// CFileListStore is the store of a client without a mailbox: a message is
// listed when it has its own name in the directory.
#pragma once
#include <windows.h>

class CPOP3Store {
public:
    // One message, whole and synced under its partial name.
    struct NEWMESSAGE {
        const char* pszFileName;     // the bare name it is to be listed under
        const char* pszPartialPath;  // where it is now
        const char* pszId;           // the server's unique id; "" when none
    };

    // Lists the messages, in order. TRUE: each is in the mailbox durably,
    // under its own name, and its partial file is gone. FALSE: none of them
    // is listed, no file is left under a message's name (what remains is
    // under the partial names), and GetLastError() says why.
    virtual BOOL ListMessages(const NEWMESSAGE* pMessages, int nMessages) = 0;
    // A message listed in this session stays on the server after all (its
    // DELE was refused, or never reached the server) and has no id by which
    // it would be known again: it leaves the mailbox, its file with it, so
    // that it is not there twice after the next retrieval.
    virtual void UnlistMessage(const char* pszFileName) = 0;
    // TRUE when the mailbox lists a message with this unique id.
    virtual BOOL ListsId(const char* pszId) = 0;

protected:
    ~CPOP3Store() = default;
};

class CFileListStore : public CPOP3Store {
public:
    // The messages directory, kept by the caller for as long as it is used.
    void SetDirectory(const char* pszPathName) { m_pszPathName = pszPathName; }
    BOOL ListMessages(const NEWMESSAGE* pMessages, int nMessages) override;
    void UnlistMessage(const char* pszFileName) override;
    BOOL ListsId(const char*) override { return FALSE; }

private:
    const char* m_pszPathName = "";
};
