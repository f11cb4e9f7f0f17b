// The cells UTF-8 text takes in a fixed-pitch font (see charset.h).
#include <cstring>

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

int Cells(char32_t c) {
    if (c < 0x300) return 1;
    struct Range {
        char32_t lo, hi;
    };
    // Combining marks, joiners and variation selectors take no cell.
    static const Range kZero[] = {{0x0300, 0x036f}, {0x0483, 0x0489}, {0x0591, 0x05bd}, {0x0610, 0x061a},
                                  {0x064b, 0x065f}, {0x0e31, 0x0e31}, {0x0e34, 0x0e3a}, {0x0e47, 0x0e4e},
                                  {0x1ab0, 0x1aff}, {0x1dc0, 0x1dff}, {0x200b, 0x200f}, {0x20d0, 0x20ff},
                                  {0xfe00, 0xfe0f}, {0xfe20, 0xfe2f}, {0xe0100, 0xe01ef}};
    // East Asian wide and full-width characters, and pictographs.
    static const Range kWide[] = {{0x1100, 0x115f},   {0x2e80, 0x303e},   {0x3041, 0x33ff},
                                  {0x3400, 0x4dbf},   {0x4e00, 0x9fff},   {0xa000, 0xa4cf},
                                  {0xac00, 0xd7a3},   {0xf900, 0xfaff},   {0xfe30, 0xfe4f},
                                  {0xff00, 0xff60},   {0xffe0, 0xffe6},   {0x1f300, 0x1f64f},
                                  {0x1f900, 0x1f9ff}, {0x20000, 0x2fffd}, {0x30000, 0x3fffd}};
    for (const Range& r : kZero)
        if (c >= r.lo && c <= r.hi) return 0;
    for (const Range& r : kWide)
        if (c >= r.lo && c <= r.hi) return 2;
    return 1;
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
