// The .newsrc of one news server.
#include "newsrc.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <win/textfile.h>

namespace {

namespace fs = std::filesystem;

// How long a save waits for another writer to finish, in milliseconds, as
// the profile files do.
const DWORD kLockWaitMs = 5000;

// The name ends at the first blank, ':' or '!'; the mark follows it,
// perhaps after blanks.
bool ParseGroupLine(const std::string& text, std::string* pName, BOOL* pbSubscribed, CArticleSet* pRead) {
    size_t iEnd = text.find_first_of(" \t:!");
    if (iEnd == 0 || iEnd == std::string::npos) return false;
    size_t iMark = text.find_first_not_of(" \t", iEnd);
    if (iMark == std::string::npos || (text[iMark] != ':' && text[iMark] != '!')) return false;
    *pName = text.substr(0, iEnd);
    *pbSubscribed = text[iMark] == ':';
    pRead->Parse(text.c_str() + iMark + 1);
    return true;
}

std::string GroupLine(const std::string& name, BOOL bSubscribed, const CArticleSet& read) {
    std::string ranges = read.Format();
    return name + (bSubscribed ? ":" : "!") + (ranges.empty() ? "" : " " + ranges);
}

// "dir/.name" + suffix beside the file, as the profile files keep theirs.
std::string Beside(const std::string& path, const char* pszSuffix) {
    fs::path p(path);
    return (p.parent_path() / ("." + p.filename().string() + pszSuffix)).string();
}

// Writers of one file take turns through the lock file beside it, opened
// without sharing while the writer reads, merges and replaces the file; the
// lock goes when it is closed (with the process, if that dies). A holder
// that never lets go makes the save fail after a bound rather than hang
// the program.
class CNewsrcLock {
public:
    explicit CNewsrcLock(const std::string& path) {
        std::string lock = Beside(path, ".lock");
        DWORD dwStart = GetTickCount();
        for (;;) {
            m_h = CreateFile(lock.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
            if (m_h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION ||
                GetTickCount() - dwStart > kLockWaitMs)
                return;
            Sleep(2);
        }
    }
    ~CNewsrcLock() {
        if (m_h != INVALID_HANDLE_VALUE) CloseHandle(m_h);
    }
    CNewsrcLock(const CNewsrcLock&) = delete;
    CNewsrcLock& operator=(const CNewsrcLock&) = delete;
    BOOL Held() const { return m_h != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_h = INVALID_HANDLE_VALUE;
};

}  // namespace

BOOL IsGroupName(const char* pszGroup) {
    size_t n = pszGroup ? std::strlen(pszGroup) : 0;
    if (n == 0 || n > 191) return FALSE;
    for (const char* p = pszGroup; *p; ++p)
        if (*p <= ' ' || *p > '~' || std::strchr(":!,*?[]\\", *p)) return FALSE;
    return TRUE;
}

CNewsrc::CNewsrc(const char* pszPath) : m_path(pszPath) {
    // A link (a .newsrc kept with the user's other files) stays a link: the
    // file it points to is the one replaced.
    std::error_code ec;
    fs::path target = fs::canonical(m_path, ec);
    if (!ec) m_path = target.string();
}

const CNewsrc::GROUP* CNewsrc::Find(const char* pszGroup) const {
    auto it = m_index.find(pszGroup);
    return it == m_index.end() ? nullptr : &m_groups[it->second];
}

CNewsrc::GROUP* CNewsrc::FindOrAdd(const std::string& name) {
    auto it = m_index.find(name);
    if (it != m_index.end()) return &m_groups[it->second];
    // A last line without its line end gets one before a line follows it.
    if (!m_lines.empty() && m_lines.back().end.empty()) m_lines.back().end = "\n";
    m_index[name] = m_groups.size();
    m_groups.push_back(GROUP{name, FALSE, {}, m_lines.size()});
    m_lines.push_back(LINE{"", "\n", static_cast<int>(m_groups.size() - 1)});
    m_changed.push_back(true);
    return &m_groups.back();
}

BOOL CNewsrc::Subscribed(const char* pszGroup) const {
    const GROUP* pg = Find(pszGroup);
    return pg && pg->bSubscribed;
}

const CArticleSet& CNewsrc::Read(const char* pszGroup) const {
    static const CArticleSet s_none;
    const GROUP* pg = Find(pszGroup);
    return pg ? pg->read : s_none;
}

std::vector<std::string> CNewsrc::SubscribedGroups() const {
    std::vector<std::string> v;
    for (const LINE& line : m_lines)
        if (line.iGroup >= 0 && m_groups[static_cast<size_t>(line.iGroup)].bSubscribed)
            v.push_back(m_groups[static_cast<size_t>(line.iGroup)].name);
    return v;
}

CNewsrc::CHANGE& CNewsrc::Change(const std::string& name) {
    auto it = m_pendingIndex.find(name);
    if (it != m_pendingIndex.end()) return m_pending[it->second].second;
    m_pendingIndex[name] = m_pending.size();
    m_pending.emplace_back(name, CHANGE());
    return m_pending.back().second;
}

// A change goes into the groups at once and into the record of what this
// program changed, which a save applies to the file as it then is.
void CNewsrc::Subscribe(const char* pszGroup, BOOL bSubscribe) {
    if (!IsGroupName(pszGroup)) return;
    CHANGE one;
    one.iSubscribe = bSubscribe ? 1 : 0;
    Apply(pszGroup, one);
    Change(pszGroup).iSubscribe = one.iSubscribe;
}

void CNewsrc::MarkRead(const char* pszGroup, long lFirst, long lLast) {
    if (lLast < lFirst || !IsGroupName(pszGroup)) return;
    CHANGE one;
    one.added.Add(lFirst, lLast);
    Apply(pszGroup, one);
    CHANGE& change = Change(pszGroup);
    change.removed.Remove(lFirst, lLast);
    change.added.Add(lFirst, lLast);
}

void CNewsrc::MarkUnread(const char* pszGroup, long lFirst, long lLast) {
    if (lLast < lFirst || !IsGroupName(pszGroup)) return;
    CHANGE one;
    one.removed.Add(lFirst, lLast);
    Apply(pszGroup, one);
    CHANGE& change = Change(pszGroup);
    change.added.Remove(lFirst, lLast);
    change.removed.Add(lFirst, lLast);
}

// The line is written anew only when the group's state changed.
void CNewsrc::Apply(const std::string& name, const CHANGE& change) {
    GROUP* pg = FindOrAdd(name);
    BOOL bSubscribed = change.iSubscribe < 0 ? pg->bSubscribed : change.iSubscribe;
    CArticleSet read = pg->read;
    read.Add(change.added);
    read.Remove(change.removed);
    if (bSubscribed == pg->bSubscribed && read == pg->read) return;
    pg->bSubscribed = bSubscribed;
    pg->read = read;
    m_changed[pg->iLine] = true;
}

void CNewsrc::Parse(const std::string& text) {
    m_lines.clear();
    m_groups.clear();
    m_index.clear();
    size_t iStart = 0;
    while (iStart < text.size()) {
        size_t iLF = text.find('\n', iStart);
        LINE line;
        size_t iEnd = iLF == std::string::npos ? text.size() : iLF;
        line.end = iLF == std::string::npos ? "" : "\n";
        if (iEnd > iStart && text[iEnd - 1] == '\r') {
            --iEnd;
            line.end = "\r" + line.end;
        }
        line.text = text.substr(iStart, iEnd - iStart);
        iStart = iLF == std::string::npos ? text.size() : iLF + 1;
        GROUP group;
        // A group named twice keeps its first line; the second is kept as
        // it stands and not read.
        if (ParseGroupLine(line.text, &group.name, &group.bSubscribed, &group.read) &&
            !m_index.count(group.name)) {
            group.iLine = m_lines.size();
            line.iGroup = static_cast<int>(m_groups.size());
            m_index[group.name] = m_groups.size();
            m_groups.push_back(std::move(group));
        }
        m_lines.push_back(std::move(line));
    }
    m_changed.assign(m_lines.size(), false);
}

std::string CNewsrc::Compose() const {
    std::string text;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const LINE& line = m_lines[i];
        if (m_changed[i]) {
            const GROUP& g = m_groups[static_cast<size_t>(line.iGroup)];
            text += GroupLine(g.name, g.bSubscribed, g.read);
        } else {
            text += line.text;
        }
        text += line.end;
    }
    return text;
}

BOOL CNewsrc::ReadFile(std::string* pText) {
    pText->clear();
    std::error_code ec;
    if (!fs::exists(m_path, ec)) return TRUE;
    TextIFStream in(m_path.c_str(), std::ios::in | std::ios::binary);
    if (!in.is_open()) {
        m_dwError = GetLastError();
        return FALSE;
    }
    pText->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        m_dwError = GetLastError();
        return FALSE;
    }
    return TRUE;
}

BOOL CNewsrc::Load() {
    m_dwError = 0;
    std::string text;
    BOOL bRead = ReadFile(&text);
    Parse(text);
    m_pending.clear();
    m_pendingIndex.clear();
    return bRead;
}

// The order that keeps the file whole whenever the program stops: the new
// text goes to the temporary name beside the file, is synced, takes the old
// file's mode and is renamed over it, and the folder is synced, so that the
// rename is on disk too. A crash at any point leaves the old file or the new
// one, never a part of either.
BOOL CNewsrc::Replace(const std::string& text) {
    std::string temp = Beside(m_path, ".tmp");
    bool ok;
    {
        TextOFStream out(temp.c_str(), std::ios::out | std::ios::trunc | std::ios::binary);
        if (!out.is_open()) {
            m_dwError = GetLastError();
            return FALSE;
        }
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        ok = out.sync_to_disk();
        if (!ok) m_dwError = GetLastError();
        out.close();
        ok = ok && !out.fail();
    }
    std::error_code ec;
    fs::perms perms = fs::status(m_path, ec).permissions();
    if (ok && !ec) fs::permissions(temp, perms, ec);
    // Written through: the folder is synced, so that the rename is on disk.
    if (ok && !MoveFileEx(temp.c_str(), m_path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        m_dwError = GetLastError();
        ok = false;
    }
    if (!ok) {
        if (m_dwError == 0) m_dwError = ERROR_WRITE_FAULT;
        DeleteFile(temp.c_str());
        return FALSE;
    }
    return TRUE;
}

BOOL CNewsrc::Save() {
    if (!Dirty()) return TRUE;
    m_dwError = 0;
    CNewsrcLock lock(m_path);
    if (!lock.Held()) {
        m_dwError = GetLastError() ? GetLastError() : static_cast<DWORD>(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    // The file as another program may have left it, with this program's
    // changes on top; until it is written, the groups as they were.
    std::string text;
    if (!ReadFile(&text)) return FALSE;
    std::vector<LINE> lines = std::move(m_lines);
    std::vector<GROUP> groups = std::move(m_groups);
    std::unordered_map<std::string, size_t> index = std::move(m_index);
    std::vector<bool> changed = std::move(m_changed);
    Parse(text);
    for (const auto& [name, change] : m_pending) Apply(name, change);
    if (!Replace(Compose())) {
        m_lines = std::move(lines);
        m_groups = std::move(groups);
        m_index = std::move(index);
        m_changed = std::move(changed);
        return FALSE;
    }
    // The lines as written are what a later save keeps unless they change.
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (!m_changed[i]) continue;
        const GROUP& g = m_groups[static_cast<size_t>(m_lines[i].iGroup)];
        m_lines[i].text = GroupLine(g.name, g.bSubscribed, g.read);
    }
    m_changed.assign(m_lines.size(), false);
    m_pending.clear();
    m_pendingIndex.clear();
    return TRUE;
}
