// Character sets for display in UTF-8: the conversion of a text from its
// charset (see charset.h).
#include "charset.h"

#include <cstring>
#include <win/charconv.h>

#include "charsettext.h"

using namespace charsettext;

namespace {

const char kReplacement[] = "\xef\xbf\xbd";

// Names that mail uses for charsets shown as they are, and for ones that
// the converters know under another name or that mail means as a larger set: text
// labelled ISO-8859-1 is very often Windows-1252 (curly quotes), GB2312
// GBK, Shift_JIS the Windows code page 932 (whose 0x5C is a backslash, not
// a yen sign), EUC-KR the Windows code page 949.
struct Alias {
    const char* pszName;
    const char* pszIconv;  // null: shown as it is
};
const Alias kAliases[] = {
    {"utf-8", nullptr},          {"utf8", nullptr},
    {"unicode-1-1-utf-8", nullptr}, {"us-ascii", nullptr},
    {"ascii", nullptr},          {"us", nullptr},
    {"ansi_x3.4-1968", nullptr}, {"iso646-us", nullptr},
    {"iso-8859-1", "WINDOWS-1252"}, {"iso8859-1", "WINDOWS-1252"},
    {"iso_8859-1", "WINDOWS-1252"}, {"latin1", "WINDOWS-1252"},
    {"l1", "WINDOWS-1252"},      {"gb2312", "GBK"},
    {"x-gbk", "GBK"},            {"csgb2312", "GBK"},
    {"euc-cn", "GBK"},           {"x-euc-cn", "GBK"},
    {"shift_jis", "CP932"},      {"shift-jis", "CP932"},
    {"sjis", "CP932"},           {"x-sjis", "CP932"},
    {"ms_kanji", "CP932"},       {"csshiftjis", "CP932"},
    {"windows-31j", "CP932"},    {"x-euc-jp", "EUC-JP"},
    {"euc-kr", "CP949"},         {"ks_c_5601-1987", "CP949"},
    {"ks_c_5601", "CP949"},      {"x-windows-949", "CP949"},
    {"iso-8859-8-i", "ISO-8859-8"}, {"iso-8859-8-e", "ISO-8859-8"},
    {"iso-8859-6-i", "ISO-8859-6"}, {"iso-8859-6-e", "ISO-8859-6"},
    {"x-mac-roman", "MACINTOSH"}, {"unicode-1-1-utf-7", "UTF-7"},
};

// A name no charset has.
const char kNoName[] = "\x01";

// Opens a descriptor for the charset, or reports it shown as is / unknown.
CHARSETKIND Lookup(LPCSTR pszCharset, HCHARCONV* pcd) {
    *pcd = nullptr;
    std::string name = CleanName(pszCharset);
    if (name.empty()) return CS_ASIS;
    if (name == kNoName) return CS_UNKNOWN;
    std::string iconvName = name;
    for (const Alias& a : kAliases) {
        if (name != a.pszName) continue;
        if (!a.pszIconv) return CS_ASIS;
        iconvName = a.pszIconv;
        break;
    }
    HCHARCONV cd = CharConvOpen(iconvName.c_str());
    if (!cd) return CS_UNKNOWN;
    *pcd = cd;
    return CS_CONVERT;
}

// Converts as much of [*ppIn, pEnd) as forms whole characters; a byte the
// charset does not allow becomes U+FFFD. With bFinal, an incomplete
// character at the end is replaced too; otherwise it is left in place.
void Run(HCHARCONV cd, const char** ppIn, const char* pEnd, std::string& strOut, bool bFinal) {
    while (*ppIn < pEnd) {
        int iStop = CharConvRun(cd, ppIn, pEnd, strOut);
        if (iStop == CHARCONV_DONE) return;
        if (iStop == CHARCONV_INCOMPLETE && !bFinal) return;
        // A byte not allowed, or an incomplete character at the end of the text.
        CharConvFlush(cd, strOut);
        strOut += kReplacement;
        ++*ppIn;
    }
}

}  // namespace

namespace charsettext {

// Only name characters pass, so that no suffix such as "//IGNORE" changes
// what iconv does (and an empty name, which iconv takes for the locale's
// charset, never reaches it).
std::string CleanName(LPCSTR psz) {
    std::string s;
    for (const char* p = psz ? psz : ""; *p; ++p) {
        char c = Lower(*p);
        if (c == ' ' || c == '\t' || c == '"') continue;
        bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || std::strchr("-_.:+()", c);
        if (!ok || s.size() >= 40) return kNoName;
        s += c;
    }
    return s;
}

}  // namespace charsettext

CHARSETKIND CharsetKind(LPCSTR pszCharset) {
    HCHARCONV cd;
    CHARSETKIND kind = Lookup(pszCharset, &cd);
    if (kind == CS_CONVERT) CharConvClose(cd);
    return kind;
}

CCharsetConverter::CCharsetConverter() : m_cd(nullptr), m_nCarry(0) {}

CCharsetConverter::~CCharsetConverter() {
    if (m_cd) CharConvClose(static_cast<HCHARCONV>(m_cd));
}

// A descriptor of its own for every text: one that converted a text before
// may keep what it learnt there (the byte order of UTF-16 from its mark)
// whatever a reset says.
CHARSETKIND CCharsetConverter::Open(LPCSTR pszCharset) {
    if (m_cd) CharConvClose(static_cast<HCHARCONV>(m_cd));
    m_cd = nullptr;
    m_strPending.clear();
    m_nCarry = 0;
    HCHARCONV cd;
    CHARSETKIND kind = Lookup(pszCharset, &cd);
    if (kind == CS_CONVERT) m_cd = cd;
    return kind;
}

// The decoder is given the text a line at a time (up to and with each LF
// byte), however the text came in pieces: a decoder that takes bytes into
// its state before it knows a character is bad (UTF-7) then recovers at the
// same byte whatever the pieces were, and the result is the whole text's.
// What ends a line without completing a character (m_nCarry bytes) waits
// for the next line.
void CCharsetConverter::Convert(const char* pb, size_t n, std::string& strOut) {
    if (!m_cd) {
        strOut.append(pb, n);
        return;
    }
    m_strPending.append(pb, n);
    size_t nStart = 0, nFrom = m_nCarry;
    for (size_t nLF; (nLF = m_strPending.find('\n', nFrom)) != std::string::npos; nFrom = nLF + 1) {
        const char* p = m_strPending.data() + nStart;
        Run(static_cast<HCHARCONV>(m_cd), &p, m_strPending.data() + nLF + 1, strOut, false);
        nStart = static_cast<size_t>(p - m_strPending.data());
    }
    m_nCarry = nFrom - nStart;
    m_strPending.erase(0, nStart);
}

void CCharsetConverter::Finish(std::string& strOut) {
    if (!m_cd) return;
    const char* p = m_strPending.data();
    Run(static_cast<HCHARCONV>(m_cd), &p, p + m_strPending.size(), strOut, true);
    CharConvFlush(static_cast<HCHARCONV>(m_cd), strOut);
    m_strPending.clear();
    m_nCarry = 0;
}

BOOL ConvertToUTF8(LPCSTR pszCharset, const std::string& strBytes, std::string& strOut) {
    CCharsetConverter conv;
    switch (conv.Open(pszCharset)) {
    case CS_ASIS: strOut += strBytes; return TRUE;
    case CS_UNKNOWN: return FALSE;
    case CS_CONVERT: break;
    }
    conv.Convert(strBytes.data(), strBytes.size(), strOut);
    conv.Finish(strOut);
    return TRUE;
}
