// The news server's groups and the file that keeps them.
#include "grplist.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <win/textfile.h>

#include "readmark.h"

namespace {

// Keeps the groups in a vector sorted by name, with a map from name to position and a lower-cased
// search text for each position. Load and Save use a tab-separated file, while TakeActive and
// TakeDescriptions merge in lists in the server's format. Sort rebuilds the map and the search
// texts, so a change to names, order or descriptions must end with it. Positions from Matching and
// pointers from Find hold only until the list is next changed or sorted.
const char kFetched[] = "fetched ";

std::string Lower(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Only ASCII letters change; other bytes, such as those of UTF-8 text, stay as they are.
    return out;
}

// The file's lines, LF or CR LF ended, each without its end.
std::vector<std::string> FileLines(LPCSTR pszFileName, BOOL* pbRead) {
    std::vector<std::string> lines;
    TextIFStream in(pszFileName, std::ios::in | std::ios::binary);
    *pbRead = in.is_open();
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

// A number of an active line; FALSE for anything else.
BOOL Number(const char* psz, long* pl) {
    char* pEnd = nullptr;
    long l = std::strtol(psz, &pEnd, 10);
    // The number must fill its field: "12x" is refused, not read as 12.
    if (pEnd == psz || (*pEnd && *pEnd != ' ' && *pEnd != '\t')) return FALSE;
    *pl = l;
    return TRUE;
}

// "name last first status", blanks between; FALSE for a line that is not.
BOOL ParseActive(const std::string& line, NEWSGROUP* pg) {
    char szName[512];
    char szLast[32], szFirst[32], szStatus[32];
    // A line of 512 bytes or more is refused, so a long name is never cut short to fit szName.
    if (line.size() >= sizeof szName ||
        std::sscanf(line.c_str(), "%511s %31s %31s %31s", szName, szLast, szFirst, szStatus) != 4)
        return FALSE;
    if (!Number(szLast, &pg->lLast) || !Number(szFirst, &pg->lFirst)) return FALSE;
    pg->name = szName;
    // Only the first character is kept, so a status of "=misc.test" becomes '='.
    pg->cStatus = szStatus[0];
    return TRUE;
}

}  // namespace

void GroupListPath(const char* pszServer, unsigned short ushPort, char* szPath) {
    ServerFilePath("groups-", pszServer, ushPort, szPath);
}

void CGroupList::Sort() {
    std::sort(m_groups.begin(), m_groups.end(),
              [](const NEWSGROUP& a, const NEWSGROUP& b) { return a.name < b.name; });
    m_index.clear();
    m_searched.clear();
    m_searched.reserve(m_groups.size());
    for (size_t i = 0; i < m_groups.size(); ++i) {
        m_index[m_groups[i].name] = i;
        // The tab keeps name and description apart, so a search text without a tab cannot match
        // across the two.
        m_searched.push_back(Lower(m_groups[i].name + "\t" + m_groups[i].description));
    }
}

NEWSGROUP* CGroupList::Find(const std::string& name) {
    auto it = m_index.find(name);
    return it == m_index.end() ? nullptr : &m_groups[it->second];
}

BOOL CGroupList::Load() {
    m_groups.clear();
    m_fetched.clear();
    BOOL bRead = FALSE;
    std::vector<std::string> lines = FileLines(m_path.c_str(), &bRead);
    for (const std::string& line : lines) {
        // The prefix ends in a space, so the line of a group called "fetched", where a tab follows
        // the name, is not taken for it.
        if (line.compare(0, sizeof kFetched - 1, kFetched) == 0) {
            m_fetched = line.substr(sizeof kFetched - 1);
            continue;
        }
        // name, last, first, status, description: tabs between.
        NEWSGROUP g;
        // Once a tab is missing, npos carries through to d, so one test rejects a line with fewer
        // than four. Further tabs belong to the description.
        size_t a = line.find('\t'), b = a == std::string::npos ? a : line.find('\t', a + 1),
               c = b == std::string::npos ? b : line.find('\t', b + 1),
               d = c == std::string::npos ? c : line.find('\t', c + 1);
        if (d == std::string::npos) continue;
        g.name = line.substr(0, a);
        g.lLast = std::atol(line.c_str() + a + 1);
        g.lFirst = std::atol(line.c_str() + b + 1);
        g.cStatus = c + 1 < d ? line[c + 1] : 'y';
        g.description = line.substr(d + 1);
        m_groups.push_back(std::move(g));
    }
    Sort();
    // A missing file is a list not fetched yet.
    return bRead || lines.empty();
}

BOOL CGroupList::Save() {
    std::string text = std::string(kFetched) + m_fetched + "\n";
    for (const NEWSGROUP& g : m_groups)
        text += g.name + "\t" + std::to_string(g.lLast) + "\t" + std::to_string(g.lFirst) + "\t" + g.cStatus + "\t" +
                g.description + "\n";
    std::string temp = m_path + ".tmp";
    bool ok;
    {
        TextOFStream out(temp.c_str(), std::ios::out | std::ios::trunc | std::ios::binary);
        if (!out.is_open()) return FALSE;
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // The data must reach the disk before the rename, or a crash could leave the real name on
        // an incomplete file. Until the move succeeds the old list stays in place.
        ok = out.sync_to_disk();
        out.close();
        ok = ok && !out.fail();
    }
    if (ok && MoveFileEx(temp.c_str(), m_path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return TRUE;
    DeleteFile(temp.c_str());
    return FALSE;
}

long CGroupList::TakeActive(LPCSTR pszFileName, BOOL bWhole) {
    BOOL bRead = FALSE;
    std::vector<std::string> lines = FileLines(pszFileName, &bRead);
    std::vector<NEWSGROUP> old;
    // A whole list starts empty, so groups the server no longer lists disappear; the old ones
    // serve only for descriptions and for telling which are new. Otherwise known groups are
    // updated in place and the rest kept.
    if (bWhole) old.swap(m_groups);
    std::unordered_map<std::string, size_t> oldIndex;
    if (bWhole) oldIndex.swap(m_index);
    long lNew = 0;
    for (const std::string& line : lines) {
        NEWSGROUP g;
        if (!ParseActive(line, &g)) continue;
        // A description kept from before stays with its group.
        auto it = oldIndex.find(g.name);
        if (it != oldIndex.end()) g.description = old[it->second].description;
        if (NEWSGROUP* pKnown = bWhole ? nullptr : Find(g.name)) {
            pKnown->lLast = g.lLast;
            pKnown->lFirst = g.lFirst;
            pKnown->cStatus = g.cStatus;
            continue;
        }
        if (it == oldIndex.end()) ++lNew;
        // Set before the push, while size() is still the new group's position and g.name has not
        // been moved away. In a partial update, a repeated name is then found by Find.
        m_index[g.name] = m_groups.size();
        m_groups.push_back(std::move(g));
    }
    Sort();
    return lNew;
}

void CGroupList::TakeDescriptions(LPCSTR pszFileName) {
    BOOL bRead = FALSE;
    for (const std::string& line : FileLines(pszFileName, &bRead)) {
        size_t iEnd = line.find_first_of(" \t");
        if (iEnd == 0 || iEnd == std::string::npos) continue;
        size_t iText = line.find_first_not_of(" \t", iEnd);
        // A name followed only by blanks clears the description; groups not in the list are
        // ignored.
        if (NEWSGROUP* pg = Find(line.substr(0, iEnd))) pg->description = iText == std::string::npos ? "" : line.substr(iText);
    }
    // The order has not changed, but the search texts still hold the old descriptions.
    Sort();
}

std::vector<size_t> CGroupList::Matching(const std::string& text) const {
    std::vector<size_t> v;
    v.reserve(text.empty() ? m_groups.size() : 256);
    std::string lower = Lower(text);
    for (size_t i = 0; i < m_groups.size(); ++i)
        if (lower.empty() || m_searched[i].find(lower) != std::string::npos) v.push_back(i);
    return v;
}
