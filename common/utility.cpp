// DuplicateString.
#include "utility.h"

#include <cstring>

char* DuplicateString(const char* pszString) {
    size_t n = std::strlen(pszString) + 1;
    char* psz = new char[n];
    std::memcpy(psz, pszString, n);
    return psz;
}
