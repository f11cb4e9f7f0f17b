// Which stored messages carry attachments (see mailattach.h).
#include "mailattach.h"

#include <cstdio>
#include <map>
#include <string>
#include <win/textfile.h>

#include "charset.h"
#include "cmime.h"
#include "foldcase.h"
#include "bodypart.h"
#include "mailparts.h"
#include "penwickg.h"

namespace {

struct CACHE {
    std::string strPath;  // the cache file these marks are of
    std::map<std::string, bool> marks;
    bool bChanged = false;
};

CACHE& Cache() {
    static CACHE c;
    return c;
}

// Beside the mailbox list; none while no list is named, so that the marks
// are then kept in memory only, not in whatever folder the process is in.
std::string CachePath() {
    std::string dir = g_szMailboxFile;
    if (dir.empty()) return "";
    size_t slash = dir.find_last_of('/');
    dir = slash == std::string::npos ? "." : dir.substr(0, slash);
    return dir + "/attach.txt";
}

// The marks of this mailbox, read once.
CACHE& Marks() {
    CACHE& c = Cache();
    std::string path = CachePath();
    if (c.strPath == path) return c;
    c = CACHE();
    c.strPath = path;
    if (path.empty()) return c;
    TextIFStream in(path.c_str());
    std::string line;
    while (std::getline(in, line)) {
        size_t space = line.rfind(' ');
        if (space == std::string::npos || space + 2 != line.size()) continue;
        c.marks[line.substr(0, space)] = line[space + 1] == '1';
    }
    return c;
}

// The part's header block as stored, without reading its body.
std::string HeaderOf(CMIMEBodyPart* pPart) {
    if (!pPart->Open()) return "";
    std::string header = ReadPartHeader(pPart);
    pPart->Close();
    return header;
}

BOOL InRelated(const CMIMEBodyPart* pPart) {
    for (const CMIMEBodyPart* p = pPart->Parent(); p; p = p->Parent())
        if (IsPartType(p, "multipart", "related")) return TRUE;
    return FALSE;
}

BOOL IsAttachment(CMIMEBodyPart* pPart) {
    std::string header = HeaderOf(pPart);
    std::string folded = SearchForm(header);
    size_t at = folded.find("content-disposition:");
    if (at != std::string::npos) at = folded.find_first_not_of(' ', at + 20);
    if (at != std::string::npos && folded.compare(at, 10, "attachment") == 0) return TRUE;
    if (InRelated(pPart)) return FALSE;
    return !IsPartType(pPart, "text", nullptr) || !PartFileName(header).empty();
}

// A message that is not there (or does not parse) has none.
bool FindAttachments(LPCSTR pszFileName) {
    std::string path = std::string(g_szMessageDir) + "/" + pszFileName;
    CMIMEMsg msg;
    if (!msg.Parse(path.c_str())) return false;
    for (CMIMEBodyPart* pPart : DisplayOrder(&msg))
        if (IsAttachment(pPart)) return true;
    return false;
}

}  // namespace

BOOL HasAttachments(LPCSTR pszFileName) {
    if (!pszFileName || !*pszFileName) return FALSE;
    CACHE& c = Marks();
    auto it = c.marks.find(pszFileName);
    if (it != c.marks.end()) return it->second;
    bool bFound = FindAttachments(pszFileName);
    c.marks[pszFileName] = bFound;
    c.bChanged = true;
    return bFound;
}

void SaveAttachmentMarks() {
    CACHE& c = Marks();
    if (!c.bChanged) return;
    c.bChanged = false;
    if (c.strPath.empty()) return;
    // Written beside and renamed over, so that a reader never sees half;
    // not synced, since a cache lost is only found again.
    std::string temp = c.strPath + ".new";
    {
        TextOFStream out(temp.c_str());
        if (!out.is_open()) return;
        // Only the messages that are still there.
        std::string dir = std::string(g_szMessageDir) + "/";
        for (const auto& [name, bMark] : c.marks)
            if (std::FILE* f = std::fopen((dir + name).c_str(), "rb")) {
                std::fclose(f);
                out << name << ' ' << (bMark ? '1' : '0') << '\n';
            }
        out.close();
        if (out.fail()) {
            std::remove(temp.c_str());
            return;
        }
    }
    if (std::rename(temp.c_str(), c.strPath.c_str()) != 0) std::remove(temp.c_str());
}
