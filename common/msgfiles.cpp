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
