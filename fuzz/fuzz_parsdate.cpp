// Fuzz target for ParseDateString, ConvertTimeZone and GetDateToken over a
// date text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "parsdate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* pszText = text.c_str();
    (void)ParseDateString(pszText);
    (void)ConvertTimeZone(pszText);
    char szToken[21];
    const char* pszEnd = pszText + std::strlen(pszText);
    for (size_t i = 0; i <= size; ++i) {
        const char* pszNext = GetDateToken(pszText, szToken, sizeof szToken);
        if (pszNext < pszText || pszNext > pszEnd) __builtin_trap();
        if (szToken[0] == '\0') return 0;
        (void)ConvertTimeZone(szToken);
        (void)ConvertDay(szToken);
        (void)ConvertMonth(szToken);
        pszText = pszNext;
    }
    __builtin_trap();  // the text never ended
}
