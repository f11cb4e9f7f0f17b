// Reply-line assembly shared by the protocol clients.
#include "replyline.h"

#include <cstring>

int FindLineEnd(const char* pBuffer, int iLen) {
    for (int i = 0; i + 1 < iLen; ++i)
        if (pBuffer[i] == '\r' && pBuffer[i + 1] == '\n') return i;
    return -1;
}

int RemoveLine(char* pBuffer, int iLen) {
    int iEnd = FindLineEnd(pBuffer, iLen);
    if (iEnd < 0) return iLen;
    int iRest = iLen - (iEnd + 2);
    std::memmove(pBuffer, pBuffer + iEnd + 2, static_cast<size_t>(iRest));
    return iRest;
}

bool HasLineBreak(const char* psz) { return std::strpbrk(psz, "\r\n") != nullptr; }
