// Stand-in for the library's string copy (see csocket.h).
#pragma once
#include <cstring>
inline char* DuplicateString(const char* psz) {
    char* p = new char[std::strlen(psz) + 1];
    std::strcpy(p, psz);
    return p;
}
