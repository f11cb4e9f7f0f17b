// Reply-line assembly shared by the protocol clients.
#include "replyline.h"

#include <cstring>
#include <strings.h>

int FindLineEnd(const char* pBuffer, int iLen) {
    const char* pEnd = pBuffer + iLen;
    for (const char* p = pBuffer; p + 1 < pEnd; ++p) {
        p = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(pEnd - 1 - p)));
        if (p == nullptr) return -1;
        if (p[1] == '\n') return static_cast<int>(p - pBuffer);
    }
    return -1;
}

bool NamesCapability(const char* pszLine, const char* pszName) {
    size_t n = std::strlen(pszName);
    return strncasecmp(pszLine, pszName, n) == 0 && (pszLine[n] == '\0' || pszLine[n] == ' ' || pszLine[n] == '\t');
}

int RemoveLine(char* pBuffer, int iLen) {
    int iEnd = FindLineEnd(pBuffer, iLen);
    if (iEnd < 0) return iLen;
    int iRest = iLen - (iEnd + 2);
    std::memmove(pBuffer, pBuffer + iEnd + 2, static_cast<size_t>(iRest));
    return iRest;
}

bool HasLineBreak(const char* psz) { return std::strpbrk(psz, "\r\n") != nullptr; }

bool ReadReplyNumber(const char* psz, unsigned long ulMax, unsigned long* pulValue, const char** ppszEnd) {
    while (*psz == ' ' || *psz == '\t') ++psz;
    if (*psz < '0' || *psz > '9') return false;
    unsigned long ulValue = 0;
    for (; *psz >= '0' && *psz <= '9'; ++psz) {
        unsigned long ulDigit = static_cast<unsigned long>(*psz - '0');
        if (ulDigit > ulMax || ulValue > (ulMax - ulDigit) / 10) return false;
        ulValue = ulValue * 10 + ulDigit;
    }
    *pulValue = ulValue;
    if (ppszEnd) *ppszEnd = psz;
    return true;
}
