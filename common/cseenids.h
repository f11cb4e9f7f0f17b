// CSeenIds: the unique ids of the messages already stored from a POP3
// server, kept in a small file beside the mailbox list. A server removes
// what DELE marked only at QUIT, so after a session that broke off the same
// messages are offered again; those whose ids are here are deleted, not
// stored a second time.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

class CSeenIds {
public:
    // Reads the file; a missing one is an empty set. FALSE when it exists
    // and cannot be read.
    BOOL Load(const char* pszPath);
    BOOL Contains(const std::string& id) const { return m_ids.count(id) != 0; }
    // Drops every id the server no longer lists, so that the file stays as
    // small as the mailbox on the server; the file is replaced atomically
    // and only when something was dropped.
    BOOL Keep(const std::function<bool(const std::string&)>& listed);
    // Adds one id; when this returns TRUE the id is on disk.
    BOOL Add(const std::string& id) { return AddAll(std::vector<std::string>{id}); }
    // Adds several with one append and one sync; when this returns TRUE
    // they are all on disk.
    BOOL AddAll(const std::vector<std::string>& ids);

private:
    BOOL Rewrite();

    std::string m_path;
    std::unordered_set<std::string> m_ids;
};
