// The names of the message files a retrieval writes.
#include "msgfiles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

void FullName(const char* lpszPathName, const char* pszFileName, char* pszFullName) {
    std::snprintf(pszFullName, MAX_PATH, "%s/%s", lpszPathName, pszFileName);
}

// A message is written under its name with ".tmp" for ".txt" and renamed
// once it is whole, so that a file under a message's name is always a
// whole message, and what a failed or killed retrieval leaves half
// written is known by its name.
void PartialName(const char* lpszPathName, const char* pszFileName, char* pszFullName) {
    FullName(lpszPathName, pszFileName, pszFullName);
    std::strcpy(pszFullName + std::strlen(pszFullName) - 4, ".tmp");
}

BOOL Exists(const char* pszFullName) {
    OFSTRUCT of;
    return OpenFile(pszFullName, &of, OF_EXIST) != HFILE_ERROR;
}

// Draws eight random letters until neither the name nor its partial name
// is in use in the directory.
void NewFileName(const char* lpszPathName, char* pszFileName, char* pszFullName) {
    char szPartial[MAX_PATH];
    do {
        for (int i = 0; i < 8; ++i) pszFileName[i] = static_cast<char>('a' + std::rand() % 26);
        std::strcpy(pszFileName + 8, ".txt");
        FullName(lpszPathName, pszFileName, pszFullName);
        PartialName(lpszPathName, pszFileName, szPartial);
    } while (Exists(pszFullName) || Exists(szPartial));
}
