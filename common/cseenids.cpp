// CSeenIds: one id per line, then a blank and the time its message was
// first fetched (a file of an older version has the ids alone). Ids are
// added by appending a line and syncing it; a line cut short by a crash
// has no line end and is not read back, so that message is only fetched
// once more. Dropping ids writes a new file beside the old one and renames
// it over.
#include "cseenids.h"

#include <cstdio>
#include <cstdlib>
#include <win/textfile.h>

namespace {

std::string DirectoryOf(const std::string& path) {
    size_t i = path.rfind('/');
    if (i == std::string::npos) return ".";
    return i == 0 ? "/" : path.substr(0, i);
}

}  // namespace

namespace {

// A date of 0 (none kept: mail is not left on the server) is not written.
std::string Line(const std::string& id, long lFirst) {
    return lFirst == 0 ? id + '\n' : id + ' ' + std::to_string(lFirst) + '\n';
}

}  // namespace

BOOL CSeenIds::Load(const char* pszPath, long lNow) {
    m_path = pszPath;
    m_ids.clear();
    TextIFStream in(m_path.c_str(), std::ios::in | std::ios::binary);
    if (!in.is_open()) {
        OFSTRUCT of;
        return OpenFile(pszPath, &of, OF_EXIST) == HFILE_ERROR;
    }
    std::string line;
    BOOL bTorn = FALSE, bUndated = FALSE;
    while (std::getline(in, line)) {
        if (in.eof()) {
            bTorn = TRUE;  // no line end: cut short
            break;
        }
        if (line.empty()) continue;
        size_t iBlank = line.find(' ');
        long lFirst = iBlank == std::string::npos ? lNow : std::strtol(line.c_str() + iBlank + 1, nullptr, 10);
        bUndated = bUndated || (iBlank == std::string::npos && lNow != 0);
        m_ids[line.substr(0, iBlank)] = lFirst;
    }
    if (in.bad()) return FALSE;
    in.close();
    // The next id appended must not join the torn piece, which could then
    // read as some other message's id; ids given their date now keep it.
    return !(bTorn || bUndated) || Rewrite();
}

long CSeenIds::FirstFetched(const std::string& id) const {
    auto it = m_ids.find(id);
    return it == m_ids.end() ? 0 : it->second;
}

BOOL CSeenIds::Keep(const std::function<bool(const std::string&)>& listed) {
    size_t iBefore = m_ids.size();
    std::erase_if(m_ids, [&](const auto& entry) { return !listed(entry.first); });
    return m_ids.size() == iBefore || Rewrite();
}

BOOL CSeenIds::AddAll(const std::vector<std::string>& ids, long lNow) {
    if (ids.empty()) return TRUE;
    TextOFStream out(m_path.c_str(), std::ios::out | std::ios::app | std::ios::binary);
    if (!out.is_open()) return FALSE;
    for (const std::string& id : ids) out << Line(id, lNow);
    BOOL bDone = out.sync_to_disk();
    out.close();
    // A new file's name must last too.
    if (bDone && !out.fail() && m_ids.empty()) bDone = SyncDirectory(DirectoryOf(m_path).c_str());
    if (!bDone || out.fail()) return FALSE;
    for (const std::string& id : ids) m_ids.emplace(id, lNow);
    return TRUE;
}

BOOL CSeenIds::Rewrite() {
    std::string temp = m_path + ".new";
    BOOL bDone;
    {
        TextOFStream out(temp.c_str(), std::ios::out | std::ios::trunc | std::ios::binary);
        if (!out.is_open()) return FALSE;
        for (const auto& entry : m_ids) out << Line(entry.first, entry.second);
        bDone = out.sync_to_disk();
        out.close();
        bDone = bDone && !out.fail();
    }
    // Written through: the new name is on the disk when the call returns.
    if (bDone && MoveFileEx(temp.c_str(), m_path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return TRUE;
    DWORD dwError = GetLastError();
    DeleteFile(temp.c_str());
    SetLastError(dwError);
    return FALSE;
}
