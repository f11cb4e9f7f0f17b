// The .newsrc of one news server: its groups in the file's order, each
// subscribed ("group: 1-1402,1405") or not ("group! 1-20"), with the
// articles read. The file is the one other newsreaders keep, and may be
// shared with one of them: lines this program does not change are written
// back as they were, groups the server no longer has are kept, and a save
// merges this program's changes into what is on disk by then.
#pragma once
#include <windows.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "artset.h"

// A name that a .newsrc line can hold and a GROUP command can carry:
// printable characters other than blanks, the line's marks (':', '!'), the
// range lists' commas and the wildcards of a pattern, 1 to 191 of them.
BOOL IsGroupName(const char* pszGroup);

class CNewsrc {
public:
    explicit CNewsrc(const char* pszPath);
    CNewsrc(const CNewsrc&) = delete;
    CNewsrc& operator=(const CNewsrc&) = delete;

    const std::string& Path() const { return m_path; }

    // Reads the file; a missing file is an empty one. FALSE when it exists
    // and cannot be read (the groups are then none).
    BOOL Load();
    // Writes the changes made since the last Load or Save, merged into the
    // file as it is now (another program may have written it meanwhile):
    // under the lock beside the file, to a temporary file that is synced
    // and then renamed over it. FALSE when it could not be written; the
    // changes are kept for the next try, and LastError says why.
    BOOL Save();
    // Changes wait to be saved.
    BOOL Dirty() const { return !m_pending.empty(); }
    // Why the last Load or Save failed: the system's error number
    // (GetLastError), ERROR_SHARING_VIOLATION when another writer held the
    // lock too long (0: none).
    DWORD LastError() const { return m_dwError; }

    BOOL Known(const char* pszGroup) const { return Find(pszGroup) != nullptr; }
    BOOL Subscribed(const char* pszGroup) const;
    // A group not in the file yet is added at its end. A name that is no
    // group name (IsGroupName) changes nothing: it would break the file.
    void Subscribe(const char* pszGroup, BOOL bSubscribe);
    // The articles read; empty for a group not in the file.
    const CArticleSet& Read(const char* pszGroup) const;
    BOOL IsRead(const char* pszGroup, long lArticle) const { return Read(pszGroup).Contains(lArticle); }
    void MarkRead(const char* pszGroup, long lFirst, long lLast);
    void MarkUnread(const char* pszGroup, long lFirst, long lLast);
    void MarkRead(const char* pszGroup, long lArticle) { MarkRead(pszGroup, lArticle, lArticle); }
    void MarkUnread(const char* pszGroup, long lArticle) { MarkUnread(pszGroup, lArticle, lArticle); }
    // The subscribed groups in the file's order.
    std::vector<std::string> SubscribedGroups() const;

private:
    struct GROUP {
        std::string name;
        BOOL bSubscribed = FALSE;
        CArticleSet read;
        size_t iLine = 0;  // its line in m_lines
    };
    // What this program changed in one group since the file was last read.
    struct CHANGE {
        int iSubscribe = -1;  // -1: unchanged; else the new state
        CArticleSet added, removed;
    };
    struct LINE {
        std::string text;  // as in the file, without its line end
        std::string end;   // "\n", "\r\n", or "" for a last line without one
        int iGroup = -1;   // index into m_groups, or -1 for any other line
    };

    const GROUP* Find(const char* pszGroup) const;
    GROUP* FindOrAdd(const std::string& name);
    CHANGE& Change(const std::string& name);
    void Apply(const std::string& name, const CHANGE& change);
    void Parse(const std::string& text);
    std::string Compose() const;
    BOOL ReadFile(std::string* pText);
    BOOL Replace(const std::string& text);

    std::string m_path;
    std::vector<LINE> m_lines;
    std::vector<GROUP> m_groups;
    std::unordered_map<std::string, size_t> m_index;
    // Lines changed since the file was read, by index: only these are
    // written anew.
    std::vector<bool> m_changed;
    // This program's changes in the order their groups were first changed,
    // so that groups new to the file are added in that order.
    std::vector<std::pair<std::string, CHANGE>> m_pending;
    std::unordered_map<std::string, size_t> m_pendingIndex;
    DWORD m_dwError = 0;
};
