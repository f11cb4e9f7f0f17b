// Charset conversion into UTF-8 on the Windows code pages: a charset's name
// is looked up in the code pages that the system converts, the bytes go
// through MultiByteToWideChar and the result through WideCharToMultiByte.
// Character boundaries come from the code page's kind: one byte, a lead
// byte and its trail (the double-byte sets), GB18030's two or four, or a
// set that shifts (ISO-2022, UTF-7), which a line of mail begins and ends
// in its initial state.
#include <windows.h>

#include <cstring>
#include <string>

#include "win/charconv.h"

namespace {

struct CodePageName {
    const char* pszName;
    UINT uCodePage;
};

// Names as mail and iconv give them, lower case.
const CodePageName kCodePages[] = {
    {"windows-1250", 1250}, {"windows-1251", 1251}, {"windows-1252", 1252}, {"windows-1253", 1253},
    {"windows-1254", 1254}, {"windows-1255", 1255}, {"windows-1256", 1256}, {"windows-1257", 1257},
    {"windows-1258", 1258}, {"cp1250", 1250},       {"cp1251", 1251},       {"cp1252", 1252},
    {"cp1253", 1253},       {"cp1254", 1254},       {"cp1255", 1255},       {"cp1256", 1256},
    {"cp1257", 1257},       {"cp1258", 1258},       {"iso-8859-1", 28591},  {"iso-8859-2", 28592},
    {"iso-8859-3", 28593},  {"iso-8859-4", 28594},  {"iso-8859-5", 28595},  {"iso-8859-6", 28596},
    {"iso-8859-7", 28597},  {"iso-8859-8", 28598},  {"iso-8859-9", 28599},  {"iso-8859-11", 874},
    {"iso-8859-13", 28603}, {"iso-8859-15", 28605}, {"koi8-r", 20866},      {"koi8-u", 21866},
    {"cp866", 866},         {"ibm866", 866},        {"cp437", 437},         {"ibm437", 437},
    {"cp850", 850},         {"ibm850", 850},        {"tis-620", 874},       {"windows-874", 874},
    {"cp874", 874},         {"macintosh", 10000},   {"mac", 10000},         {"cp932", 932},
    {"shift_jis", 932},     {"gbk", 936},           {"cp936", 936},         {"gb18030", 54936},
    {"big5", 950},          {"cp950", 950},         {"big5-hkscs", 950},    {"cp949", 949},
    {"euc-jp", 20932},      {"iso-2022-jp", 50222}, {"csiso2022jp", 50222}, {"iso-2022-kr", 50225},
    {"hz-gb-2312", 52936},  {"utf-7", 65000},       {"us-ascii", 20127},
};

enum Kind { SINGLE, DOUBLE, GB18030, SHIFTING };

struct Converter {
    UINT uCodePage;
    Kind kind;
};

Converter* Conv(HCHARCONV hcc) { return reinterpret_cast<Converter*>(hcc); }

bool SameName(const char* a, const char* b) { return lstrcmpiA(a, b) == 0; }

Kind KindOf(UINT cp) {
    if (cp == 54936) return GB18030;
    if ((cp >= 50220 && cp <= 50229) || cp == 52936 || cp == 65000) return SHIFTING;
    CPINFO info;
    return GetCPInfo(cp, &info) && info.MaxCharSize > 1 ? DOUBLE : SINGLE;
}

// The length of the character at p (n bytes left): 0 when its bytes are not
// all there.
size_t CharLength(const Converter* c, const unsigned char* p, size_t n) {
    size_t len = 1;
    if (c->kind == DOUBLE && IsDBCSLeadByteEx(c->uCodePage, p[0])) len = 2;
    if (c->kind == GB18030 && p[0] >= 0x81 && p[0] <= 0xfe) len = n >= 2 && p[1] >= 0x30 && p[1] <= 0x39 ? 4 : 2;
    return len <= n ? len : 0;
}

// The bytes as UTF-8 onto strOut; false when the code page refuses them.
bool Append(const Converter* c, const char* p, size_t n, std::string& strOut) {
    if (n == 0) return true;
    DWORD dwFlags = c->kind == SHIFTING ? 0 : MB_ERR_INVALID_CHARS;
    int nWide = MultiByteToWideChar(c->uCodePage, dwFlags, p, static_cast<int>(n), nullptr, 0);
    if (nWide <= 0) return false;
    std::wstring wide(static_cast<size_t>(nWide), L'\0');
    MultiByteToWideChar(c->uCodePage, dwFlags, p, static_cast<int>(n), wide.data(), nWide);
    int nUtf8 = WideCharToMultiByte(CP_UTF8, 0, wide.data(), nWide, nullptr, 0, nullptr, nullptr);
    size_t at = strOut.size();
    strOut.resize(at + static_cast<size_t>(nUtf8));
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), nWide, strOut.data() + at, nUtf8, nullptr, nullptr);
    return true;
}

}  // namespace

HCHARCONV CharConvOpen(const char* pszCharset) {
    if (!pszCharset) return nullptr;
    for (const CodePageName& n : kCodePages) {
        if (!SameName(n.pszName, pszCharset) || !IsValidCodePage(n.uCodePage)) continue;
        return reinterpret_cast<HCHARCONV>(new Converter{n.uCodePage, KindOf(n.uCodePage)});
    }
    return nullptr;
}

void CharConvClose(HCHARCONV hcc) { delete Conv(hcc); }

// Every call starts in the initial state: there is none kept between them.
void CharConvReset(HCHARCONV) {}

int CharConvRun(HCHARCONV hcc, const char** ppIn, const char* pEnd, std::string& strOut) {
    const Converter* c = Conv(hcc);
    size_t n = static_cast<size_t>(pEnd - *ppIn);
    // The whole text at once, as most text goes; a shifting set has no
    // boundaries to find and goes this way always.
    if (Append(c, *ppIn, n, strOut)) {
        *ppIn = pEnd;
        return CHARCONV_DONE;
    }
    if (c->kind == SHIFTING) return CHARCONV_INVALID;
    // Character by character, to the one that does not convert.
    while (*ppIn < pEnd) {
        const auto* p = reinterpret_cast<const unsigned char*>(*ppIn);
        size_t len = CharLength(c, p, static_cast<size_t>(pEnd - *ppIn));
        if (len == 0) return CHARCONV_INCOMPLETE;
        if (!Append(c, *ppIn, len, strOut)) return CHARCONV_INVALID;
        *ppIn += len;
    }
    return CHARCONV_DONE;
}
