// CSeenIds: one id per line. Ids are added by appending a line and syncing
// it; a line cut short by a crash has no line end and is not read back, so
// that message is only fetched once more. Dropping ids writes a new file
// beside the old one and renames it over.
#include "cseenids.h"

#include <cstdio>
#include <win/textfile.h>

namespace {

std::string DirectoryOf(const std::string& path) {
    size_t i = path.rfind('/');
    if (i == std::string::npos) return ".";
    return i == 0 ? "/" : path.substr(0, i);
}

}  // namespace

BOOL CSeenIds::Load(const char* pszPath) {
    m_path = pszPath;
    m_ids.clear();
    TextIFStream in(m_path.c_str(), std::ios::in | std::ios::binary);
    if (!in.is_open()) {
        OFSTRUCT of;
        return OpenFile(pszPath, &of, OF_EXIST) == HFILE_ERROR;
    }
    std::string line;
    BOOL bTorn = FALSE;
    while (std::getline(in, line)) {
        if (in.eof()) {
            bTorn = TRUE;  // no line end: cut short
            break;
        }
        if (!line.empty()) m_ids.insert(line);
    }
    if (in.bad()) return FALSE;
    in.close();
    // The next id appended must not join the torn piece, which could then
    // read as some other message's id.
    return !bTorn || Rewrite();
}

BOOL CSeenIds::Keep(const std::vector<std::string>& listed) {
    std::unordered_set<std::string> kept;
    for (const std::string& id : listed)
        if (m_ids.count(id)) kept.insert(id);
    if (kept.size() == m_ids.size()) return TRUE;
    m_ids.swap(kept);
    return Rewrite();
}

BOOL CSeenIds::AddAll(const std::vector<std::string>& ids) {
    if (ids.empty()) return TRUE;
    TextOFStream out(m_path.c_str(), std::ios::out | std::ios::app | std::ios::binary);
    if (!out.is_open()) return FALSE;
    for (const std::string& id : ids) out << id << '\n';
    BOOL bDone = out.sync_to_disk();
    out.close();
    // A new file's name must last too.
    if (bDone && !out.fail() && m_ids.empty()) bDone = SyncDirectory(DirectoryOf(m_path).c_str());
    if (!bDone || out.fail()) return FALSE;
    m_ids.insert(ids.begin(), ids.end());
    return TRUE;
}

BOOL CSeenIds::Rewrite() {
    std::string temp = m_path + ".new";
    BOOL bDone;
    {
        TextOFStream out(temp.c_str(), std::ios::out | std::ios::trunc | std::ios::binary);
        if (!out.is_open()) return FALSE;
        for (const std::string& id : m_ids) out << id << '\n';
        bDone = out.sync_to_disk();
        out.close();
        bDone = bDone && !out.fail();
    }
    // Written through: the new name is on the disk when the call returns.
    if (bDone && MoveFileEx(temp.c_str(), m_path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return TRUE;
    std::remove(temp.c_str());
    return FALSE;
}
