// The system's string calls that the programs use.
#include "windows.h"

namespace {

unsigned char Folded(char c) {
    unsigned char b = static_cast<unsigned char>(c);
    return b >= 'A' && b <= 'Z' ? static_cast<unsigned char>(b - 'A' + 'a') : b;
}

}  // namespace

int lstrcmpi(LPCSTR lpString1, LPCSTR lpString2) {
    const char* a = lpString1 ? lpString1 : "";
    const char* b = lpString2 ? lpString2 : "";
    for (;; ++a, ++b) {
        unsigned char x = Folded(*a), y = Folded(*b);
        if (x != y) return x < y ? -1 : 1;
        if (!x) return 0;
    }
}
