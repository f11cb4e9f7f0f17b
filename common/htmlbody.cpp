// The text of an HTML part in UTF-8, and UTF-8 for a one-byte display (see
// htmltext.h): both builds, whichever reads the markup.
#include "htmltext.h"

#include <algorithm>

#include "charset.h"

namespace {

bool StartsWithUtf16(const std::string& s) {
    static const char kPrefix[] = "utf-16";
    if (s.size() < sizeof kPrefix - 1) return false;
    for (size_t i = 0; i + 1 < sizeof kPrefix; ++i) {
        char c = s[i] >= 'A' && s[i] <= 'Z' ? static_cast<char>(s[i] - 'A' + 'a') : s[i];
        if (c != kPrefix[i]) return false;
    }
    return true;
}

}  // namespace

std::string HTMLBodyToUTF8(const std::string& strBody, LPCSTR pszCharset, BOOL* pbUnknown) {
    *pbUnknown = FALSE;
    std::string charset = pszCharset && *pszCharset ? pszCharset : HTMLMetaCharset(strBody);
    // A document that calls itself UTF-16 in its own 8-bit text is not.
    if (!(pszCharset && *pszCharset) && StartsWithUtf16(charset)) charset = "utf-8";
    std::string out;
    if (charset.empty() || ConvertToUTF8(charset.c_str(), strBody, out)) return charset.empty() ? strBody : out;
    *pbUnknown = TRUE;
    return strBody;
}

std::string Latin1OfUTF8(const std::string& strUTF8) {
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(strUTF8.data());
    size_t n = strUTF8.size();
    for (size_t i = 0; i < n;) {
        unsigned char b = p[i];
        size_t len = b < 0x80 ? 1 : b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc0 ? 2 : 1;
        if (len == 2 && i + 1 < n && b <= 0xc3) out += static_cast<char>(((b & 0x1f) << 6) | (p[i + 1] & 0x3f));
        else if (len == 1) out += b < 0x80 ? static_cast<char>(b) : '?';
        else out += '?';
        i += std::min(len, n - i);
    }
    return out;
}
