// Charset conversion into UTF-8 on the Windows code pages: a charset's name
// is looked up in the code pages that the system converts, the bytes go
// through MultiByteToWideChar and the result through WideCharToMultiByte.
// Character boundaries come from the code page's kind: one byte, a lead
// byte and its trail (the double-byte sets), GB18030's two or four, or a
// set that shifts (UTF-7, ISO-2022-KR), which a line of mail begins and
// ends in its initial state. ISO-2022-JP is read here, its state kept from
// call to call, into EUC-JP (the same JIS sets with the high bit set),
// which the system converts: not every system has the ISO-2022 code pages.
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
// Not a code page: ISO-2022-JP read here into EUC-JP (code page 20932).
constexpr UINT kIso2022Jp = 0xffff0001;
constexpr UINT kEucJp = 20932;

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
    {"euc-jp", 20932},      {"iso-2022-jp", kIso2022Jp}, {"csiso2022jp", kIso2022Jp}, {"iso-2022-kr", 50225},
    {"hz-gb-2312", 52936},  {"utf-7", 65000},       {"us-ascii", 20127},
    // Where the system lacks GB18030, its two-byte part is GBK; a
    // four-byte character then shows as not allowed.
    {"gb18030", 936},
};

enum Kind { SINGLE, DOUBLE, GB18030, SHIFTING, ISO2022JP };

// The sets that ISO-2022-JP shifts between (RFC 1468, with JIS X 0212 and
// the half-width katakana that mail also meets).
enum JisSet { ASCII, ROMAN, X0208, X0212, KATAKANA };

struct Converter {
    UINT uCodePage;
    Kind kind;
    JisSet set = ASCII;
};

Converter* Conv(HCHARCONV hcc) { return reinterpret_cast<Converter*>(hcc); }

bool SameName(const char* a, const char* b) { return lstrcmpiA(a, b) == 0; }

Kind KindOf(UINT cp) {
    if (cp == kIso2022Jp) return ISO2022JP;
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

// The escape sequence at p (n bytes left, n >= 1): its length and the set
// it selects; 0 when its bytes are not all there, -1 when it is no escape
// of ISO-2022-JP.
int Escape(const unsigned char* p, size_t n, JisSet* pset) {
    static const struct {
        const char* seq;
        JisSet set;
    } kEscapes[] = {{"\x1b(B", ASCII}, {"\x1b(J", ROMAN}, {"\x1b$B", X0208}, {"\x1b$@", X0208},
                    {"\x1b$(D", X0212}, {"\x1b(I", KATAKANA}};
    for (const auto& e : kEscapes) {
        size_t len = std::strlen(e.seq);
        if (std::memcmp(p, e.seq, n < len ? n : len) != 0) continue;
        if (n < len) return 0;
        *pset = e.set;
        return static_cast<int>(len);
    }
    return -1;
}

// ISO-2022-JP, one character at a time into EUC-JP and through its code
// page; line ends pass in any set.
int RunIso2022Jp(Converter* c, const char** ppIn, const char* pEnd, std::string& strOut) {
    const Converter euc{kEucJp, DOUBLE};
    while (*ppIn < pEnd) {
        const auto* p = reinterpret_cast<const unsigned char*>(*ppIn);
        size_t n = static_cast<size_t>(pEnd - *ppIn);
        if (p[0] == 0x1b) {
            int len = Escape(p, n, &c->set);
            if (len <= 0) return len == 0 ? CHARCONV_INCOMPLETE : CHARCONV_INVALID;
            *ppIn += len;
            continue;
        }
        char sz[3];
        size_t take = 1, put = 1;
        sz[0] = static_cast<char>(p[0]);
        bool bOk = p[0] < 0x80;
        if (p[0] != '\r' && p[0] != '\n' && (c->set == X0208 || c->set == X0212)) {
            if (n < 2) return CHARCONV_INCOMPLETE;
            bOk = p[0] >= 0x21 && p[0] <= 0x7e && p[1] >= 0x21 && p[1] <= 0x7e;
            size_t at = c->set == X0212 ? 1 : 0;
            if (at) sz[0] = static_cast<char>(0x8f);
            sz[at] = static_cast<char>(p[0] | 0x80);
            sz[at + 1] = static_cast<char>(p[1] | 0x80);
            take = 2;
            put = at + 2;
        } else if (p[0] != '\r' && p[0] != '\n' && c->set == KATAKANA) {
            bOk = p[0] >= 0x21 && p[0] <= 0x5f;
            sz[0] = static_cast<char>(0x8e);
            sz[1] = static_cast<char>(p[0] | 0x80);
            put = 2;
        }
        if (!bOk || !Append(&euc, sz, put, strOut)) return CHARCONV_INVALID;
        *ppIn += take;
    }
    return CHARCONV_DONE;
}

}  // namespace

HCHARCONV CharConvOpen(const char* pszCharset) {
    if (!pszCharset) return nullptr;
    for (const CodePageName& n : kCodePages) {
        if (!SameName(n.pszName, pszCharset)) continue;
        if (!IsValidCodePage(n.uCodePage == kIso2022Jp ? kEucJp : n.uCodePage)) continue;
        return reinterpret_cast<HCHARCONV>(new Converter{n.uCodePage, KindOf(n.uCodePage)});
    }
    return nullptr;
}

void CharConvClose(HCHARCONV hcc) { delete Conv(hcc); }

// Only ISO-2022-JP keeps a state between calls; no code page holds back a
// character.
void CharConvFlush(HCHARCONV hcc, std::string&) { Conv(hcc)->set = ASCII; }

int CharConvRun(HCHARCONV hcc, const char** ppIn, const char* pEnd, std::string& strOut) {
    Converter* c = Conv(hcc);
    if (c->kind == ISO2022JP) return RunIso2022Jp(c, ppIn, pEnd, strOut);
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
