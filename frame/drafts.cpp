// The drafts folder (see drafts.h).
#include "drafts.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

#include "cptext.h"
#include "parsdate.h"
#include "rfc822.h"
#include "win/textfile.h"

namespace fs = std::filesystem;

namespace {

const char* const kExtension[] = {".txt", ".rec"};
const char kFilesExtension[] = ".files";

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const std::string& s, LPCSTR psz) {
    if (s.size() != std::strlen(psz)) return false;
    for (size_t i = 0; i < s.size(); ++i)
        if (Lower(s[i]) != Lower(psz[i])) return false;
    return true;
}

// A value on one line: a line break in it would end the field.
std::string OneLine(const std::string& str) {
    std::string out;
    for (char c : str) out += c == '\r' || c == '\n' ? ' ' : c;
    return out;
}

bool IsDraftName(const std::string& str) {
    if (str.size() != 8) return false;
    return std::all_of(str.begin(), str.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// The header block of a draft file, its fields unfolded.
void ReadFields(const std::string& strHeader, DRAFTFILE* pdf) {
    size_t i = 0;
    while (i < strHeader.size()) {
        size_t end = strHeader.find("\r\n", i);
        if (end == std::string::npos) end = strHeader.size();
        std::string line = strHeader.substr(i, end - i);
        i = end + 2;
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
            if (!pdf->vFields.empty()) pdf->vFields.back().second += line;
            continue;
        }
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        size_t value = line.find_first_not_of(" \t", colon + 1);
        pdf->vFields.emplace_back(line.substr(0, colon), value == std::string::npos ? "" : line.substr(value));
    }
}

std::string ReadWhole(LPCSTR pszPath, bool* pbRead) {
    std::string str;
    *pbRead = false;
    TextIFStream in(pszPath, std::ios::in | std::ios::binary);
    if (!in.is_open()) return str;
    char buf[16384];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) str.append(buf, static_cast<size_t>(in.gcount()));
    *pbRead = in.eof();
    return str;
}

std::set<std::string>& NamesGiven() {
    static std::set<std::string> names;
    return names;
}

}  // namespace

std::string DRAFTFILE::Field(LPCSTR pszName) const {
    for (const auto& f : vFields)
        if (SameName(f.first, pszName)) return f.second;
    return "";
}

void DRAFTFILE::SetField(LPCSTR pszName, const std::string& strValue) {
    for (auto& f : vFields)
        if (SameName(f.first, pszName)) {
            f.second = strValue;
            return;
        }
    vFields.emplace_back(pszName, strValue);
}

BOOL WriteDraftFile(LPCSTR pszPath, const DRAFTFILE& df, DRAFTKIND kind) {
    std::string strTemp = std::string(pszPath) + ".tmp";
    bool ok;
    {
        TextOFStream os(strTemp.c_str(), std::ios::out | std::ios::trunc | std::ios::binary);
        if (!os.is_open()) return FALSE;
        char szDate[40];
        GetCurrentRFC822Date(szDate);
        os << "Date: " << szDate << "\r\n";
        for (const auto& f : df.vFields)
            if (!f.second.empty()) os << f.first << ": " << CodePageToUTF8(OneLine(f.second)) << "\r\n";
        os << "MIME-Version: 1.0\r\n"
              "Content-Type: text/plain; charset=utf-8\r\n"
              "Content-Transfer-Encoding: 8bit\r\n\r\n";
        os << CodePageToUTF8(df.strText);
        ok = kind == DK_SAVED ? os.sync_to_disk() : os.start_writeback();
        os.close();
        ok = ok && !os.fail();
    }
    DWORD dwFlags = MOVEFILE_REPLACE_EXISTING | (kind == DK_SAVED ? MOVEFILE_WRITE_THROUGH : 0);
    if (!ok || !MoveFileEx(strTemp.c_str(), pszPath, dwFlags)) {
        DeleteFile(strTemp.c_str());
        return FALSE;
    }
    return TRUE;
}

BOOL ReadDraftFile(LPCSTR pszPath, DRAFTFILE* pdf) {
    *pdf = DRAFTFILE();
    bool bRead;
    std::string str = ReadWhole(pszPath, &bRead);
    if (!bRead) return FALSE;
    size_t end = str.find("\r\n\r\n");
    ReadFields(str.substr(0, end), pdf);
    for (auto& f : pdf->vFields) f.second = UTF8ToCodePage(f.second);
    pdf->strText = end == std::string::npos ? "" : UTF8ToCodePage(str.substr(end + 4));
    std::string strDate = pdf->Field("Date");
    time_t t = strDate.empty() ? 0 : ParseDateString(strDate.c_str());
    pdf->lDate = static_cast<LONG>(t);
    return TRUE;
}

BOOL DraftPath(LPCSTR pszDir, LPCSTR pszName, DRAFTKIND kind, char* pszPath) {
    int n = std::snprintf(pszPath, MAX_PATH, "%s/%s%s", pszDir, pszName, kExtension[kind]);
    return n > 0 && n < MAX_PATH;
}

BOOL DraftFilesPath(LPCSTR pszDir, LPCSTR pszName, char* pszPath) {
    int n = std::snprintf(pszPath, MAX_PATH, "%s/%s%s", pszDir, pszName, kFilesExtension);
    return n > 0 && n < MAX_PATH;
}

void NewDraftName(LPCSTR pszDir, char* pszName) {
    char szSaved[MAX_PATH], szRecovery[MAX_PATH], szFiles[MAX_PATH];
    std::error_code ec;
    do {
        for (int i = 0; i < 8; ++i) pszName[i] = static_cast<char>('a' + std::rand() % 26);
        pszName[8] = '\0';
        DraftPath(pszDir, pszName, DK_SAVED, szSaved);
        DraftPath(pszDir, pszName, DK_RECOVERY, szRecovery);
        DraftFilesPath(pszDir, pszName, szFiles);
    } while (NamesGiven().count(pszName) || fs::exists(szSaved, ec) || fs::exists(szRecovery, ec) ||
             fs::exists(szFiles, ec));
    NamesGiven().insert(pszName);
}

std::vector<DRAFTINFO> ListDrafts(LPCSTR pszDir) {
    std::vector<DRAFTINFO> v;
    std::error_code ec;
    for (fs::directory_iterator it(pszDir, ec), end; !ec && it != end; it.increment(ec)) {
        fs::path p = it->path();
        if (p.extension() != kExtension[DK_SAVED] || !IsDraftName(p.stem().string())) continue;
        DRAFTINFO di;
        di.strName = p.stem().string();
        if (ReadDraftFile(p.string().c_str(), &di.df)) v.push_back(di);
    }
    std::stable_sort(v.begin(), v.end(), [](const DRAFTINFO& a, const DRAFTINFO& b) { return a.df.lDate > b.df.lDate; });
    return v;
}

std::vector<std::string> RecoveryNames(LPCSTR pszDir) {
    std::set<std::string> recovery, saved, files;
    std::error_code ec;
    for (fs::directory_iterator it(pszDir, ec), end; !ec && it != end; it.increment(ec)) {
        fs::path p = it->path();
        std::string stem = p.stem().string();
        // A write that was cut off left its new file beside the old one.
        if (p.extension() == ".tmp") fs::remove(p, ec);
        if (!IsDraftName(stem)) continue;
        if (p.extension() == kExtension[DK_RECOVERY]) recovery.insert(stem);
        else if (p.extension() == kExtension[DK_SAVED]) saved.insert(stem);
        else if (p.extension() == kFilesExtension) files.insert(stem);
    }
    // Files of an editor that was never saved nor copied belong to nobody.
    for (const std::string& name : files)
        if (!recovery.count(name) && !saved.count(name)) fs::remove_all(fs::path(pszDir) / (name + kFilesExtension), ec);
    return std::vector<std::string>(recovery.begin(), recovery.end());
}

void RemoveDraftFile(LPCSTR pszDir, LPCSTR pszName, DRAFTKIND kind) {
    char szPath[MAX_PATH];
    if (DraftPath(pszDir, pszName, kind, szPath)) DeleteFile(szPath);
}

void RemoveDraft(LPCSTR pszDir, LPCSTR pszName) {
    RemoveDraftFile(pszDir, pszName, DK_SAVED);
    RemoveDraftFile(pszDir, pszName, DK_RECOVERY);
    char szFiles[MAX_PATH];
    std::error_code ec;
    if (DraftFilesPath(pszDir, pszName, szFiles)) fs::remove_all(szFiles, ec);
}
