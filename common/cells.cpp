// The cells UTF-8 text takes in a fixed-pitch font (see charset.h).
#include <locale.h>

#include <cstring>
#include <cwchar>

#include "charset.h"

namespace {

// The code point of the UTF-8 sequence at p and its length; an invalid
// byte reads as itself with length 1 and code point 0xFFFD.
int Decode(const unsigned char* p, char32_t* pc) {
    unsigned char b = p[0];
    if (b < 0x80) {
        *pc = b;
        return 1;
    }
    int len = b < 0x80 ? 1 : (b >= 0xc2 && b <= 0xdf) ? 2 : (b >= 0xe0 && b <= 0xef) ? 3 : (b >= 0xf0 && b <= 0xf4) ? 4 : 0;
    if (len == 0) {
        *pc = 0xfffd;
        return 1;
    }
    char32_t c = len == 1 ? b : b & (0x7f >> len);
    for (int i = 1; i < len; ++i) {
        if ((p[i] & 0xc0) != 0x80) {
            *pc = 0xfffd;
            return 1;
        }
        c = (c << 6) | (p[i] & 0x3f);
    }
    static const char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kMin[len] || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) {
        *pc = 0xfffd;
        return 1;
    }
    *pc = c;
    return len;
}

// The cells a character takes, by the C library's width table (Unicode's
// East Asian Width: two for wide characters and pictographs, none for
// combining marks) in a UTF-8 locale of its own: the table the window
// system draws list lines by, so that padded columns line up whatever
// font draws a glyph. Without that locale every character takes one, as
// the window system then draws it.
int Cells(char32_t c) {
    if (c < 0x300) return 1;
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    if (!utf8) return 1;
    locale_t old = uselocale(utf8);
    int w = wcwidth(static_cast<wchar_t>(c));
    uselocale(old);
    return w < 0 ? 1 : w;
}

}  // namespace

int TextCells(LPCSTR pszText) {
    int n = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(pszText ? pszText : "");
    while (*p) {
        char32_t c;
        p += Decode(p, &c);
        n += Cells(c);
    }
    return n;
}

int CopyCells(char* szOut, size_t cbOut, LPCSTR pszText, int nCells, int nPad) {
    const auto* p = reinterpret_cast<const unsigned char*>(pszText ? pszText : "");
    size_t used = 0;
    int cells = 0;
    while (*p) {
        if (*p < 0x80) {  // the common case, a byte at a time
            if (cells + 1 > nCells || used + 2 > cbOut) break;
            szOut[used++] = static_cast<char>(*p++);
            ++cells;
            continue;
        }
        char32_t c;
        int len = Decode(p, &c);
        int w = Cells(c);
        if (cells + w > nCells || used + static_cast<size_t>(len) + 1 > cbOut) break;
        std::memcpy(szOut + used, p, static_cast<size_t>(len));
        used += static_cast<size_t>(len);
        cells += w;
        p += len;
    }
    while (cells < nPad && used + 2 <= cbOut) {
        szOut[used++] = ' ';
        ++cells;
    }
    szOut[used] = '\0';
    return cells;
}
