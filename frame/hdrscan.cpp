// Header lookup in a stored message or article file.
#include "hdrscan.h"

#include <cstring>
#include <win/textfile.h>

#include "utility.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool HeaderMatches(const std::string& line, LPCSTR pszHeader) {
    size_t cchHeader = std::strlen(pszHeader);
    if (line.size() < cchHeader) return false;
    for (size_t i = 0; i < cchHeader; i++)
        if (AsciiLower(line[i]) != AsciiLower(pszHeader[i])) return false;
    return true;
}

HEADERFIELD* FieldOf(const std::string& line, HEADERFIELD* pFields, int cFields) {
    for (int i = 0; i < cFields; i++)
        if (!pFields[i].bFound && HeaderMatches(line, pFields[i].pszName)) return &pFields[i];
    return nullptr;
}

}  // namespace

BOOL ScanHeaderFile(LPCSTR pszPath, HEADERFIELD* pFields, int cFields) {
    for (int i = 0; i < cFields; i++) {
        pFields[i].value.clear();
        pFields[i].bFound = false;
    }
    TextIFStream in(pszPath);
    if (!in.is_open()) return FALSE;
    // Whole lines: a long header line must not fall apart into pieces that
    // look like header lines of their own.
    std::string line;
    bool bHaveLine = static_cast<bool>(std::getline(in, line));
    int cLeft = cFields;
    while (bHaveLine && !line.empty() && cLeft > 0) {
        HEADERFIELD* pf = FieldOf(line, pFields, cFields);
        if (!pf) {
            bHaveLine = static_cast<bool>(std::getline(in, line));
            continue;
        }
        size_t p = std::strlen(pf->pszName);
        while (p < line.size() && IsBlank(line[p])) p++;
        pf->value = line.substr(p);
        pf->bFound = true;
        cLeft--;
        while ((bHaveLine = static_cast<bool>(std::getline(in, line))) && !line.empty() && IsBlank(line[0]))
            pf->value += line;
    }
    return TRUE;
}

char* HeaderValue(LPCSTR pszPath, LPCSTR pszName) {
    HEADERFIELD f = {pszName, {}, false};
    if (!ScanHeaderFile(pszPath, &f, 1) || !f.bFound) return nullptr;
    return DuplicateString(f.value.c_str());
}
