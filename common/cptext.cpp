// Code page text from message text (see cptext.h).
#include "cptext.h"

#include "charset.h"

namespace {

bool IsUTF8CodePage() { return GetACP() == CP_UTF8; }

// The length of the UTF-8 sequence that starts at i and its character;
// 0 when the bytes there are no well-formed sequence.
size_t DecodeUTF8(const std::string& s, size_t i, unsigned long* pch) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    unsigned long ch = n == 1 ? c : c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) return 0;
        ch = (ch << 6) | (d & 0x3F);
    }
    static const unsigned long kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (ch < kLeast[n] || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return 0;
    *pch = ch;
    return n;
}

// UTF-8 as the 8-bit set; *pbLost tells whether a character had to go.
std::string UTF8ToWestern(const std::string& s, bool* pbLost) {
    std::string out;
    *pbLost = false;
    for (size_t i = 0; i < s.size();) {
        unsigned long ch = 0;
        size_t n = DecodeUTF8(s, i, &ch);
        if (n == 0) {
            out += s[i++];  // not UTF-8: the byte as it is
            continue;
        }
        if (ch > 0xFF) *pbLost = true;
        out += ch > 0xFF ? '?' : static_cast<char>(ch);
        i += n;
    }
    return out;
}

}  // namespace

std::string BodyTextToCodePage(LPCSTR pszCharset, const std::string& strBytes) {
    CHARSETKIND kind = CharsetKind(pszCharset);
    if (kind == CS_UNKNOWN) return strBytes;
    // The 8-bit set is ISO-8859-1's: text in it (or in ASCII, or in no
    // charset named) is taken byte for byte.
    bool bWesternText = !pszCharset || !*pszCharset || lstrcmpi(pszCharset, "us-ascii") == 0 ||
                        lstrcmpi(pszCharset, "iso-8859-1") == 0;
    if (!IsUTF8CodePage() && bWesternText) return strBytes;
    std::string strUTF8;
    if (kind != CS_CONVERT) strUTF8 = strBytes;
    else if (!ConvertToUTF8(pszCharset, strBytes, strUTF8)) return strBytes;
    return UTF8ToCodePage(strUTF8);
}

std::string HeaderTextToCodePage(const std::string& strText) {
    std::string strUTF8 = DecodeHeaderText(strText.c_str());
    if (IsUTF8CodePage()) return strUTF8;
    bool bLost = false;
    std::string strWestern = UTF8ToWestern(strUTF8, &bLost);
    return bLost ? strText : strWestern;
}

std::string CodePageToUTF8(const std::string& strText) {
    if (IsUTF8CodePage()) return strText;
    std::string out;
    for (char c : strText) {
        unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

std::string UTF8ToCodePage(const std::string& strText) {
    if (IsUTF8CodePage()) return strText;
    bool bLost = false;
    return UTF8ToWestern(strText, &bLost);
}
