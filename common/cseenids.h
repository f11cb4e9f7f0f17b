// CSeenIds: the unique ids of the messages already stored from a POP3
// server, kept in a small file beside the mailbox list. A server removes
// what DELE marked only at QUIT, so after a session that broke off the same
// messages are offered again; those whose ids are here are deleted, not
// stored a second time. Beside each id stands when its message was first
// fetched, for mail left on the server for a number of days.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class CSeenIds {
public:
    // Reads the file; a missing one is an empty set. FALSE when it exists
    // and cannot be read. An id without its date (a file of an older
    // version) counts as first fetched at lNow.
    BOOL Load(const char* pszPath, long lNow = 0);
    BOOL Contains(const std::string& id) const { return m_ids.count(id) != 0; }
    // When the message of a contained id was first fetched (seconds since
    // 1970).
    long FirstFetched(const std::string& id) const;
    // Drops every id the server no longer lists, so that the file stays as
    // small as the mailbox on the server; the file is replaced atomically
    // and only when something was dropped.
    BOOL Keep(const std::function<bool(const std::string&)>& listed);
    // Adds one id; when this returns TRUE the id is on disk.
    BOOL Add(const std::string& id, long lNow = 0) { return AddAll(std::vector<std::string>{id}, lNow); }
    // Adds several, first fetched at lNow, with one append and one sync;
    // when this returns TRUE they are all on disk.
    BOOL AddAll(const std::vector<std::string>& ids, long lNow = 0);

private:
    BOOL Rewrite();

    std::string m_path;
    std::unordered_map<std::string, long> m_ids;  // id: first fetched
};
