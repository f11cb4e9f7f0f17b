// The mailbox as the POP3 client fills it, and its repair.
#include "mailstore.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>
#include <win/textfile.h>

#include "mailbox.h"
#include "mailsumm.h"
#include "penwickg.h"
#include "utility.h"

namespace {

MAILBOXDATA* MailboxData(HWND hwnd) { return reinterpret_cast<MAILBOXDATA*>(GetWindowLongPtr(hwnd, 0)); }

std::string MessagePath(const char* pszFileName) { return std::string(g_szMessageDir) + "/" + pszFileName; }

std::string FolderOf(const char* pszPath) {
    const char* slash = std::strrchr(pszPath, '/');
    if (!slash) return ".";
    return slash == pszPath ? "/" : std::string(pszPath, static_cast<size_t>(slash - pszPath));
}

// Eight lowercase letters and the extension, as the client names messages.
BOOL NamedLikeAMessage(const std::string& name, const char* pszExtension) {
    if (name.size() != 12 || name.compare(8, 4, pszExtension) != 0) return FALSE;
    for (size_t i = 0; i < 8; ++i)
        if (name[i] < 'a' || name[i] > 'z') return FALSE;
    return TRUE;
}

// Cuts the list file back to the size it had before an append.
void CutListBack(HANDLE h, DWORD dwSize, DWORD dwHigh) {
    LONG lHigh = static_cast<LONG>(dwHigh);
    if (SetFilePointer(h, static_cast<LONG>(dwSize), &lHigh, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
        GetLastError() != ERROR_SUCCESS)
        return;
    SetEndOfFile(h);
    FlushFileBuffers(h);
}

// The list file, open for an append, and the size it had before it.
struct LISTAPPEND {
    HANDLE h = INVALID_HANDLE_VALUE;
    DWORD dwSize = 0, dwHigh = 0;
    ~LISTAPPEND() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

// Appends the records to the list file and syncs it (and, for a new file,
// its folder). On a failure the file is cut back, so that it names none
// of them.
BOOL AppendRecords(LISTAPPEND* pla, const std::string& records) {
    pla->h = CreateFile(g_szMailboxFile, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
    if (pla->h == INVALID_HANDLE_VALUE) return FALSE;
    BOOL bNew = GetLastError() != ERROR_ALREADY_EXISTS;
    pla->dwSize = GetFileSize(pla->h, &pla->dwHigh);
    if (pla->dwSize == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return FALSE;
    LONG lHigh = 0;
    DWORD dwWritten = 0;
    if ((SetFilePointer(pla->h, 0, &lHigh, FILE_END) != INVALID_SET_FILE_POINTER || GetLastError() == ERROR_SUCCESS) &&
        WriteFile(pla->h, records.data(), static_cast<DWORD>(records.size()), &dwWritten, nullptr) &&
        FlushFileBuffers(pla->h) && (!bNew || SyncDirectory(FolderOf(g_szMailboxFile).c_str())))
        return TRUE;
    DWORD dwError = GetLastError();
    CutListBack(pla->h, pla->dwSize, pla->dwHigh);
    SetLastError(dwError);
    return FALSE;
}

// The new summary's place in the list, so that the list box gets its line
// there and keeps its selection.
void ShowNewSummary(MAILBOXDATA* pmd, const SUMMARYINFO* psiNew) {
    if (!IsWindow(pmd->hwndLB)) return;
    int i = 0;
    for (SUMMARYINFO* psi = pmd->pslSummaryList->First(); psi && psi != psiNew; psi = pmd->pslSummaryList->Next()) ++i;
    char szLine[SUMMARYLINESIZE];
    FormatSummaryLine(psiNew, szLine);
    SendMessage(pmd->hwndLB, LB_INSERTSTRING, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(szLine));
}

}  // namespace

void CMailboxStore::CollectIds() {
    m_ids.clear();
    MAILBOXDATA* pmd = MailboxData(m_hwnd);
    for (SUMMARYINFO* psi = pmd->pslSummaryList->First(); psi; psi = pmd->pslSummaryList->Next())
        if (psi->pszId) m_ids.insert(psi->pszId);
}

// The batch's records are appended and synced first, naming the messages
// by their own names; then each message takes its name and the folder is
// synced. Until that is done the records name files that are only there
// under their partial names, which RecoverMailbox takes for what they
// are: messages never deleted on the server. Any failure undoes the
// batch: the names given back (or their files removed), the list cut back
// to before it.
BOOL CMailboxStore::ListMessages(const NEWMESSAGE* pMessages, int nMessages) {
    MAILBOXDATA* pmd = MailboxData(m_hwnd);
    std::vector<std::unique_ptr<SUMMARYINFO>> summaries;
    std::string records;
    for (int i = 0; i < nMessages; ++i) {
        summaries.emplace_back(GetSummaryInfoAt(pMessages[i].pszPartialPath, pMessages[i].pszFileName));
        if (*pMessages[i].pszId) summaries.back()->pszId = DuplicateString(pMessages[i].pszId);
        for (char c : MailboxRecord(summaries.back().get())) {
            if (c == '\n') records += '\r';
            records += c;
        }
    }
    LISTAPPEND append;
    if (!AppendRecords(&append, records)) return FALSE;
    int iMoved = 0;
    while (iMoved < nMessages &&
           MoveFile(pMessages[iMoved].pszPartialPath, MessagePath(pMessages[iMoved].pszFileName).c_str()))
        ++iMoved;
    if (iMoved < nMessages || !SyncDirectory(g_szMessageDir)) {
        DWORD dwError = GetLastError();
        // A name that cannot be given back goes with its file: the message
        // is still on the server, and a file the list does not name would
        // pass for an older store's message.
        while (iMoved-- > 0) {
            std::string full = MessagePath(pMessages[iMoved].pszFileName);
            if (!MoveFile(full.c_str(), pMessages[iMoved].pszPartialPath)) DeleteFile(full.c_str());
        }
        CutListBack(append.h, append.dwSize, append.dwHigh);
        SetLastError(dwError);
        return FALSE;
    }
    for (auto& psi : summaries) {
        if (psi->pszId) m_ids.insert(psi->pszId);
        SUMMARYINFO* p = psi.release();
        pmd->pslSummaryList->Insert(p);
        ShowNewSummary(pmd, p);
    }
    return TRUE;
}

// The message leaves the list first; its file goes only once the list no
// longer names it.
void CMailboxStore::UnlistMessage(const char* pszFileName) {
    MAILBOXDATA* pmd = MailboxData(m_hwnd);
    SUMMARYINFO* psi = pmd->pslSummaryList->First();
    int i = 0;
    for (; psi && std::strcmp(psi->pszFileName, pszFileName) != 0; psi = pmd->pslSummaryList->Next()) ++i;
    if (!psi || !WriteMailboxFile(g_szMailboxFile, pmd->pslSummaryList, psi)) return;
    if (psi->pszId) m_ids.erase(psi->pszId);
    pmd->pslSummaryList->Delete(psi);
    DeleteFile(MessagePath(pszFileName).c_str());
    if (IsWindow(pmd->hwndLB)) SendMessage(pmd->hwndLB, LB_DELETESTRING, static_cast<WPARAM>(i), 0);
}

// ---- the repair ----

namespace {

BOOL SameBytes(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    if (!fa || !fb) return FALSE;
    return std::equal(std::istreambuf_iterator<char>(fa), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(fb), std::istreambuf_iterator<char>());
}

// The listed message an unlisted file is a copy of, if any.
BOOL CopyOfAListedMessage(const std::filesystem::path& file, CSummaryList* psl,
                          std::unordered_multimap<uintmax_t, std::string>* pSizes) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (pSizes->empty())
        for (SUMMARYINFO* psi = psl->First(); psi; psi = psl->Next()) {
            uintmax_t size = fs::file_size(MessagePath(psi->pszFileName), ec);
            if (!ec) pSizes->emplace(size, psi->pszFileName);
        }
    uintmax_t size = fs::file_size(file, ec);
    if (ec) return FALSE;
    auto range = pSizes->equal_range(size);
    for (auto it = range.first; it != range.second; ++it)
        if (SameBytes(file, MessagePath(it->second.c_str()))) return TRUE;
    return FALSE;
}

}  // namespace

BOOL RecoverMailbox(HWND hwndMailbox, BOOL bListFileWhole) {
    namespace fs = std::filesystem;
    MAILBOXDATA* pmd = MailboxData(hwndMailbox);
    CSummaryList* psl = pmd->pslSummaryList;
    std::unordered_set<std::string> present;  // names in the messages folder
    std::error_code ec;
    for (fs::directory_iterator it(g_szMessageDir, ec), end; !ec && it != end; it.increment(ec))
        present.insert(it->path().filename().string());

    BOOL bChanged = !bListFileWhole;
    std::unordered_set<std::string> listed;
    std::vector<std::string> unconfirmed;  // partial files that records named
    for (SUMMARYINFO* psi = psl->First(); psi;) {
        SUMMARYINFO* pNext = psl->Next();
        std::string name = psi->pszFileName, partial = name;
        if (NamedLikeAMessage(name, ".txt")) partial.replace(8, 4, ".tmp");
        if (partial != name && !present.count(name) && present.count(partial)) {
            unconfirmed.push_back(partial);
            psl->Delete(psi);
            bChanged = TRUE;
        } else {
            listed.insert(name);
        }
        psi = pNext;
    }
    std::unordered_multimap<uintmax_t, std::string> sizes;
    std::vector<std::string> copies;
    for (const std::string& name : present) {
        if (!NamedLikeAMessage(name, ".txt") || listed.count(name)) continue;
        fs::path file = fs::path(g_szMessageDir) / name;
        if (!fs::is_regular_file(file, ec)) continue;
        if (CopyOfAListedMessage(file, psl, &sizes)) {
            copies.push_back(name);
            continue;
        }
        psl->Insert(GetSummaryInfo(name.c_str()));
        bChanged = TRUE;
    }
    BOOL bWritten = !bChanged || WriteMailbox(hwndMailbox);
    std::unordered_set<std::string> named(unconfirmed.begin(), unconfirmed.end());
    for (const std::string& name : present)
        if (NamedLikeAMessage(name, ".tmp") && (bWritten || !named.count(name))) DeleteFile(MessagePath(name.c_str()).c_str());
    for (const std::string& name : copies) DeleteFile(MessagePath(name.c_str()).c_str());
    // A rewrite of the list or of the ids file cut short leaves its new
    // file beside the old one, which is whole; no other program can be
    // writing it now.
    for (const char* pszFile : {g_szMailboxFile, g_szSeenIdsFile}) DeleteFile((std::string(pszFile) + ".new").c_str());
    return bWritten;
}
