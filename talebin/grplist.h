// The news server's groups as the Newsgroups dialog lists them: names,
// article numbers and descriptions from LIST ACTIVE and LIST NEWSGROUPS,
// kept in a file of the data folder per server, with the server's time of
// the fetch that NEWGROUPS asks from next time.
#pragma once
#include <windows.h>

#include <string>
#include <unordered_map>
#include <vector>

struct NEWSGROUP {
    std::string name;
    std::string description;
    long lLast = 0;
    long lFirst = 1;
    char cStatus = 'y';  // y, n, m, ...: as the server's list has it
};

class CGroupList {
public:
    explicit CGroupList(const char* pszPath) : m_path(pszPath) {}

    const std::string& Path() const { return m_path; }
    // The kept list; a missing file is an empty list. FALSE when the file
    // is there and cannot be read.
    BOOL Load();
    // To a temporary name beside the file, synced and renamed over it.
    BOOL Save();

    // The lines of a LIST ACTIVE or NEWGROUPS answer ("name last first
    // status"): each group is added or brought up to date. bWhole: the
    // answer is the server's whole list, and groups not in it go. The
    // number of groups new to the list.
    long TakeActive(LPCSTR pszFileName, BOOL bWhole);
    // The lines of a LIST NEWSGROUPS answer: "name", blanks, description.
    void TakeDescriptions(LPCSTR pszFileName);

    // The server's time of the fetch ("yyyymmddhhmmss", UTC), "" for none.
    const std::string& Fetched() const { return m_fetched; }
    void SetFetched(const std::string& fetched) { m_fetched = fetched; }

    const std::vector<NEWSGROUP>& Groups() const { return m_groups; }
    // The groups whose name or description holds the text, in any case of
    // ASCII letters, in name order; all for an empty text.
    std::vector<size_t> Matching(const std::string& text) const;

private:
    void Sort();
    NEWSGROUP* Find(const std::string& name);

    std::string m_path;
    std::string m_fetched;
    std::vector<NEWSGROUP> m_groups;  // in name order
    // Name and description in lower case, as the filter searches them.
    std::vector<std::string> m_searched;
    std::unordered_map<std::string, size_t> m_index;
};

// The file of the server's groups in the data folder: groups-HOST (with
// -PORT as for the .newsrc), into szPath (MAX_PATH bytes).
void GroupListPath(const char* pszServer, unsigned short ushPort, char* szPath);
