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
#if defined(_WIN32)
// Windows has no such table in its C library: the system's character
// types say what is wide (ideographs, kana, full-width forms) and what
// combines; Hangul syllables and the pictographs beyond the first plane
// are wide too.
int Cells(char32_t c) {
    if (c < 0x300) return 1;
    if ((c >= 0x1100 && c <= 0x115f) || (c >= 0xac00 && c <= 0xd7a3)) return 2;
    if (c > 0xffff) return (c >= 0x1f300 && c <= 0x1faff) || (c >= 0x20000 && c <= 0x3fffd) ? 2 : 1;
    // The pictographs of the first plane that show as emoji, two cells.
    static const char32_t kWide[][2] = {
        {0x231a, 0x231b}, {0x23e9, 0x23ec}, {0x23f0, 0x23f0}, {0x23f3, 0x23f3}, {0x25fd, 0x25fe},
        {0x2614, 0x2615}, {0x2648, 0x2653}, {0x267f, 0x267f}, {0x2693, 0x2693}, {0x26a1, 0x26a1},
        {0x26aa, 0x26ab}, {0x26bd, 0x26be}, {0x26c4, 0x26c5}, {0x26ce, 0x26ce}, {0x26d4, 0x26d4},
        {0x26ea, 0x26ea}, {0x26f2, 0x26f3}, {0x26f5, 0x26f5}, {0x26fa, 0x26fa}, {0x26fd, 0x26fd},
        {0x2705, 0x2705}, {0x270a, 0x270b}, {0x2728, 0x2728}, {0x274c, 0x274c}, {0x274e, 0x274e},
        {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2795, 0x2797}, {0x27b0, 0x27b0}, {0x27bf, 0x27bf},
        {0x2b1b, 0x2b1c}, {0x2b50, 0x2b50}, {0x2b55, 0x2b55}};
    for (const auto& r : kWide)
        if (c >= r[0] && c <= r[1]) return 2;
    wchar_t w = static_cast<wchar_t>(c);
    WORD wType = 0;
    if (!GetStringTypeW(CT_CTYPE3, &w, 1, &wType)) return 1;
    if (wType & C3_NONSPACING) return 0;
    if (wType & C3_HALFWIDTH) return 1;
    return (wType & (C3_FULLWIDTH | C3_IDEOGRAPH | C3_HIRAGANA | C3_KATAKANA)) ? 2 : 1;
}
#else
int Cells(char32_t c) {
    if (c < 0x300) return 1;
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    if (!utf8) return 1;
    locale_t old = uselocale(utf8);
    int w = wcwidth(static_cast<wchar_t>(c));
    uselocale(old);
    return w < 0 ? 1 : w;
}
#endif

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
