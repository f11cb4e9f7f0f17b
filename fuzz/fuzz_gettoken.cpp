// Fuzz target for GetToken. The first byte picks the grammar (bit 0) and
// the token buffer's size (2 to 64); the rest is the header text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "rfc822.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const BOOL bMIME = data[0] & 1;
    const int nLen = 2 + (data[0] >> 1) % 63;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const char* pszText = text.c_str();
    const char* pszEnd = pszText + std::strlen(pszText);
    std::vector<char> buffer(static_cast<size_t>(nLen));
    // Every call takes at least one character or reports the end.
    for (size_t i = 0; i <= text.size() + 1; ++i) {
        int iType = 0;
        const char* pszNext = GetToken(bMIME, pszText, buffer.data(), nLen, &iType);
        if (pszNext < pszText || pszNext > pszEnd) __builtin_trap();
        if (std::strlen(buffer.data()) > static_cast<size_t>(nLen - 1)) __builtin_trap();
        if (iType == TOKEN_END) {
            if (*pszNext != '\0') __builtin_trap();
            return 0;
        }
        if (iType != TOKEN_MALFORMED && (iType < TOKEN_ATOM || iType > TOKEN_CONTROLCHAR)) __builtin_trap();
        if (pszNext == pszText) {
            if (iType != TOKEN_MALFORMED) __builtin_trap();
            return 0;
        }
        pszText = pszNext;
    }
    __builtin_trap();  // the text never ended
}
