// Text as a search compares it (see foldcase.h).
#include "foldcase.h"

namespace {

char32_t Folded(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
    if ((c >= 0xc0 && c <= 0xde && c != 0xd7)) return c + 32;
    // Latin Extended-A: capital and small letters in pairs (with the odd
    // run from U+0139 to U+0148 and from U+0179 to U+017E).
    if (c >= 0x100 && c <= 0x17f) {
        bool bOddCapitals = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17e);
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17f) return c;
        return bOddCapitals ? ((c & 1) ? c + 1 : c) : ((c & 1) ? c : c + 1);
    }
    if (c >= 0x391 && c <= 0x3ab && c != 0x3a2) return c + 32;  // Greek
    if (c >= 0x410 && c <= 0x42f) return c + 32;                 // Cyrillic
    if (c >= 0x400 && c <= 0x40f) return c + 80;
    return c;
}

void Put(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xe0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
}

bool IsSpace(unsigned char b) { return b == ' ' || b == '\t' || b == '\r' || b == '\n' || b == '\f' || b == '\v'; }

}  // namespace

std::string SearchForm(const std::string& strUTF8) {
    std::string out;
    out.reserve(strUTF8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(strUTF8.data());
    size_t n = strUTF8.size();
    bool bSpace = false;
    for (size_t i = 0; i < n;) {
        unsigned char b = p[i];
        if (IsSpace(b)) {
            bSpace = true;
            ++i;
            continue;
        }
        if (bSpace && !out.empty()) out += ' ';
        bSpace = false;
        if (b < 0x80) {
            out += static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
            ++i;
            continue;
        }
        size_t len = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc0 ? 2 : 1;
        bool ok = len > 1 && i + len <= n;
        char32_t c = len == 2 ? b & 0x1f : len == 3 ? b & 0x0f : b & 0x07;
        for (size_t k = 1; ok && k < len; ++k) {
            ok = (p[i + k] & 0xc0) == 0x80;
            c = (c << 6) | (p[i + k] & 0x3f);
        }
        if (!ok) {
            out += static_cast<char>(b);  // not UTF-8: compared as it is
            ++i;
            continue;
        }
        Put(out, Folded(c));
        i += len;
    }
    return out;
}

std::string UTF8OfLatin1(const std::string& strLatin1) {
    std::string out;
    for (unsigned char b : strLatin1) Put(out, b);
    return out;
}
