// Character sets for display in UTF-8 (see charset.h).
#include "charset.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const char kReplacement[] = "\xef\xbf\xbd";

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Names that mail uses for charsets shown as they are, and for ones that
// iconv knows under another name or that mail means as a larger set: text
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

// The charset name as iconv should read it, lower case and trimmed; empty
// when there is none. Only name characters pass, so that no suffix such as
// "//IGNORE" changes what iconv does (and an empty name, which iconv takes
// for the locale's charset, never reaches it).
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

// Opens a descriptor for the charset, or reports it shown as is / unknown.
CHARSETKIND Lookup(LPCSTR pszCharset, iconv_t* pcd) {
    *pcd = reinterpret_cast<iconv_t>(-1);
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
    iconv_t cd = iconv_open("UTF-8", iconvName.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return CS_UNKNOWN;
    *pcd = cd;
    return CS_CONVERT;
}

// Converts as much of [*ppIn, pEnd) as forms whole characters; a byte the
// charset does not allow becomes U+FFFD. With bFinal, an incomplete
// character at the end is replaced too; otherwise it is left in place.
void Run(iconv_t cd, const char** ppIn, const char* pEnd, std::string& strOut, bool bFinal) {
    char buf[8192];
    while (*ppIn < pEnd) {
        char* in = const_cast<char*>(*ppIn);
        size_t inLeft = static_cast<size_t>(pEnd - *ppIn);
        char* out = buf;
        size_t outLeft = sizeof buf;
        size_t r = iconv(cd, &in, &inLeft, &out, &outLeft);
        int err = r == static_cast<size_t>(-1) ? errno : 0;
        strOut.append(buf, static_cast<size_t>(out - buf));
        *ppIn = in;
        if (err == 0 || err == E2BIG) continue;
        if (err == EINVAL && !bFinal) return;
        // EILSEQ, or an incomplete character at the end of the text.
        strOut += kReplacement;
        ++*ppIn;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
}

// ---- encoded words ----

struct Word {
    size_t nStart, nEnd;  // the word's bytes in the text
    std::string strCharset;
    std::string strBytes;  // decoded, still in the charset
};

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = Lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The two hex digits at s[i], or -1.
int HexByte(const std::string& s, size_t i) {
    if (i + 1 >= s.size()) return -1;
    int hi = HexValue(s[i]), lo = HexValue(s[i + 1]);
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

bool DecodeQ(const std::string& s, std::string& out) {
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '_') {
            out += ' ';
        } else if (s[i] == '=') {
            int v = HexByte(s, i + 1);
            if (v < 0) return false;
            out += static_cast<char>(v);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return true;
}

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Padding may be missing, as some senders leave it out; anything else that
// is not base64 makes the word malformed.
bool DecodeB(const std::string& s, std::string& out) {
    size_t n = s.size();
    while (n > 0 && s[n - 1] == '=') --n;
    if (s.size() - n > 2) return false;
    unsigned acc = 0;
    int bits = 0;
    for (size_t i = 0; i < n; ++i) {
        int v = Base64Value(s[i]);
        if (v < 0) return false;
        acc = (acc << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xff);
        }
    }
    return n % 4 != 1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The encoded word that starts at text[i] ("=?"), if it is one.
bool ParseWord(const std::string& text, size_t i, Word* pw) {
    size_t q1 = text.find('?', i + 2);
    if (q1 == std::string::npos || q1 + 3 >= text.size() || text[q1 + 2] != '?') return false;
    char enc = Lower(text[q1 + 1]);
    if (enc != 'q' && enc != 'b') return false;
    size_t end = text.find("?=", q1 + 3);
    if (end == std::string::npos) return false;
    std::string charset = text.substr(i + 2, q1 - i - 2);
    std::string payload = text.substr(q1 + 3, end - q1 - 3);
    for (char c : charset + payload)
        if (IsBlank(c) || c == '?') return false;
    if (size_t star = charset.find('*'); star != std::string::npos) charset.resize(star);  // a language follows
    if (charset.empty()) return false;
    pw->nStart = i;
    pw->nEnd = end + 2;
    pw->strCharset = CleanName(charset.c_str());
    pw->strBytes.clear();
    return enc == 'q' ? DecodeQ(payload, pw->strBytes) : DecodeB(payload, pw->strBytes);
}

// The decoded bytes of a run of words in one charset, as UTF-8 with
// control characters made spaces; FALSE when the charset is unknown.
BOOL WordsToUTF8(const std::string& strCharset, const std::string& strBytes, std::string& strOut) {
    std::string utf8;
    if (!ConvertToUTF8(strCharset.c_str(), strBytes, utf8)) return FALSE;
    for (char& c : utf8)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    strOut += utf8;
    return TRUE;
}

// ---- RFC 2231 parameters ----

struct Param {
    std::string strName;   // lower case, without its section and '*'
    std::string strValue;  // the sections put together, undecoded
    bool bExtended = false;
    std::string strCharset;
};

// The value at text[*pi]: a quoted string (unquoted) or a token.
std::string ParamValue(const std::string& text, size_t* pi) {
    size_t i = *pi;
    std::string v;
    if (i < text.size() && text[i] == '"') {
        for (++i; i < text.size() && text[i] != '"'; ++i) {
            if (text[i] == '\\' && i + 1 < text.size()) ++i;
            v += text[i];
        }
        if (i < text.size()) ++i;
    } else {
        while (i < text.size() && text[i] != ';' && !IsBlank(text[i])) v += text[i++];
    }
    *pi = i;
    return v;
}

std::string PercentDecoded(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        int v = s[i] == '%' ? HexByte(s, i + 1) : -1;
        if (v >= 0) {
            out += static_cast<char>(v);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The parameters after the first ';' of a field's value, their sections
// put together; FALSE when the list does not parse.
BOOL ParseParams(const std::string& strValue, std::vector<Param>& params) {
    size_t i = strValue.find(';');
    while (i < strValue.size()) {
        while (i < strValue.size() && (strValue[i] == ';' || IsBlank(strValue[i]))) ++i;
        if (i >= strValue.size()) break;
        size_t eq = strValue.find('=', i);
        if (eq == std::string::npos) return FALSE;
        std::string name;
        for (size_t k = i; k < eq; ++k)
            if (!IsBlank(strValue[k])) name += Lower(strValue[k]);
        i = eq + 1;
        while (i < strValue.size() && IsBlank(strValue[i])) ++i;
        std::string value = ParamValue(strValue, &i);
        while (i < strValue.size() && strValue[i] != ';') ++i;
        bool extended = !name.empty() && name.back() == '*';
        if (extended) name.pop_back();
        int section = -1;
        if (size_t star = name.find('*'); star != std::string::npos) {
            section = std::atoi(name.c_str() + star + 1);
            name.resize(star);
        }
        Param* p = nullptr;
        for (Param& q : params)
            if (q.strName == name) p = &q;
        if (p && section <= 0) continue;  // a repeated parameter: the first counts
        if (!p) {
            params.push_back(Param{});
            p = &params.back();
            p->strName = name;
            if (extended) {
                size_t a = value.find('\''), b = a == std::string::npos ? a : value.find('\'', a + 1);
                if (b != std::string::npos) {
                    p->strCharset = value.substr(0, a);
                    value = value.substr(b + 1);
                }
                p->bExtended = true;
            }
        }
        p->strValue += extended ? PercentDecoded(value) : value;
    }
    return TRUE;
}

// The field's value with its parameters rewritten when any of them uses
// the RFC 2231 form (name*=charset'lang'%xx, or sections name*0, name*1*);
// unchanged otherwise.
std::string DecodeParams(const std::string& strValue) {
    size_t semi = strValue.find(';');
    std::vector<Param> params;
    if (semi == std::string::npos || strValue.find("*=", semi) == std::string::npos || !ParseParams(strValue, params))
        return strValue;
    std::string out = strValue.substr(0, semi);
    for (const Param& p : params) {
        std::string shown = p.strValue;
        if (p.bExtended) {
            std::string utf8;
            if (ConvertToUTF8(p.strCharset.c_str(), p.strValue, utf8)) shown = utf8;
        }
        out += "; " + p.strName + "=\"";
        for (char c : shown) {
            if (c == '"' || c == '\\') out += '\\';
            out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
        }
        out += '"';
    }
    return out;
}

bool HeaderIs(const std::string& field, const char* pszName) {
    size_t n = std::strlen(pszName);
    if (field.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (Lower(field[i]) != Lower(pszName[i])) return false;
    return true;
}

// ---- cells ----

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

CHARSETKIND CharsetKind(LPCSTR pszCharset) {
    iconv_t cd;
    CHARSETKIND kind = Lookup(pszCharset, &cd);
    if (kind == CS_CONVERT) iconv_close(cd);
    return kind;
}

CCharsetConverter::CCharsetConverter() : m_cd(nullptr) {}

CCharsetConverter::~CCharsetConverter() {
    if (m_cd) iconv_close(static_cast<iconv_t>(m_cd));
}

CHARSETKIND CCharsetConverter::Open(LPCSTR pszCharset) {
    if (m_cd) iconv_close(static_cast<iconv_t>(m_cd));
    m_cd = nullptr;
    m_strPending.clear();
    iconv_t cd;
    CHARSETKIND kind = Lookup(pszCharset, &cd);
    if (kind == CS_CONVERT) m_cd = cd;
    return kind;
}

void CCharsetConverter::Convert(const char* pb, size_t n, std::string& strOut) {
    if (!m_cd) {
        strOut.append(pb, n);
        return;
    }
    const char* p;
    const char* pEnd;
    if (m_strPending.empty()) {
        p = pb;
        pEnd = pb + n;
        Run(static_cast<iconv_t>(m_cd), &p, pEnd, strOut, false);
        m_strPending.assign(p, pEnd);
        return;
    }
    std::string joined = m_strPending + std::string(pb, n);
    p = joined.data();
    pEnd = p + joined.size();
    Run(static_cast<iconv_t>(m_cd), &p, pEnd, strOut, false);
    m_strPending.assign(p, pEnd);
}

void CCharsetConverter::Finish(std::string& strOut) {
    if (!m_cd) return;
    const char* p = m_strPending.data();
    Run(static_cast<iconv_t>(m_cd), &p, p + m_strPending.size(), strOut, true);
    m_strPending.clear();
}

namespace {

// The descriptors of the last few charsets that header words used: a
// mailbox list decodes the same two or three charsets on every line, and
// opening a descriptor costs more than the conversion. (One thread.)
struct CachedDescriptor {
    std::string strName;
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    CHARSETKIND kind = CS_UNKNOWN;
};

CHARSETKIND CachedLookup(LPCSTR pszCharset, iconv_t* pcd) {
    static CachedDescriptor s_cache[4];
    static size_t s_next = 0;
    std::string name = pszCharset ? pszCharset : "";
    for (CachedDescriptor& c : s_cache) {
        if (c.strName != name || c.strName.empty()) continue;
        if (c.kind == CS_CONVERT) iconv(c.cd, nullptr, nullptr, nullptr, nullptr);  // the initial state
        *pcd = c.cd;
        return c.kind;
    }
    CachedDescriptor& c = s_cache[s_next++ % 4];
    if (c.kind == CS_CONVERT) iconv_close(c.cd);
    c.kind = Lookup(pszCharset, &c.cd);
    c.strName = name;
    *pcd = c.cd;
    return c.kind;
}

}  // namespace

BOOL ConvertToUTF8(LPCSTR pszCharset, const std::string& strBytes, std::string& strOut) {
    iconv_t cd;
    switch (CachedLookup(pszCharset, &cd)) {
    case CS_ASIS: strOut += strBytes; return TRUE;
    case CS_UNKNOWN: return FALSE;
    case CS_CONVERT: break;
    }
    const char* p = strBytes.data();
    Run(cd, &p, p + strBytes.size(), strOut, true);
    return TRUE;
}

std::string DecodeHeaderText(LPCSTR pszText) {
    if (!pszText || !std::strstr(pszText, "=?")) return pszText ? pszText : "";
    std::string text = pszText;
    std::string out;
    size_t i = 0;        // copied up to here
    size_t scan = 0;
    while ((scan = text.find("=?", scan)) != std::string::npos) {
        Word w;
        if (!ParseWord(text, scan, &w)) {
            scan += 2;
            continue;
        }
        // The word and the ones that follow it with only blanks between,
        // decoded together while they share a charset.
        out.append(text, i, w.nStart - i);
        std::vector<Word> run{w};
        size_t next = w.nEnd;
        for (;;) {
            size_t k = next;
            while (k < text.size() && IsBlank(text[k])) ++k;
            Word w2;
            if (k == next || k >= text.size() || text.compare(k, 2, "=?") != 0 || !ParseWord(text, k, &w2)) break;
            run.push_back(w2);
            next = w2.nEnd;
        }
        for (size_t a = 0; a < run.size();) {
            size_t b = a;
            std::string bytes;
            while (b < run.size() && run[b].strCharset == run[a].strCharset) bytes += run[b++].strBytes;
            if (!WordsToUTF8(run[a].strCharset, bytes, out)) {
                // Unknown charset: the words as written, with their blanks.
                out.append(text, run[a].nStart, run[b - 1].nEnd - run[a].nStart);
                if (b < run.size()) out.append(text, run[b - 1].nEnd, run[b].nStart - run[b - 1].nEnd);
            }
            a = b;
        }
        i = scan = next;
    }
    out.append(text, i, std::string::npos);
    return out;
}

std::string DecodeHeaderField(const std::string& strField) {
    // Unfolded: a line end before a blank goes; the last line end is kept
    // apart.
    std::string body = strField;
    std::string ending;
    if (body.size() >= 2 && body.compare(body.size() - 2, 2, "\r\n") == 0) {
        ending = "\r\n";
        body.resize(body.size() - 2);
    }
    if (body.find("=?") == std::string::npos && body.find("*=") == std::string::npos) return strField;
    std::string unfolded;
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n') {
            ++i;
            continue;
        }
        unfolded += body[i];
    }
    std::string decoded = DecodeHeaderText(unfolded.c_str());
    if (HeaderIs(decoded, "content-type:") || HeaderIs(decoded, "content-disposition:")) {
        size_t colon = decoded.find(':');
        decoded = decoded.substr(0, colon + 1) + DecodeParams(decoded.substr(colon + 1));
    }
    return decoded == unfolded ? strField : decoded + ending;
}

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

std::string MessageForDisplay(const std::string& strMessage) {
    size_t nEnd = strMessage.find("\r\n\r\n");
    size_t nBody = nEnd == std::string::npos ? strMessage.size() : nEnd + 4;
    std::string out;
    std::string charset;
    // Field by field: a line that does not begin with a blank starts one.
    for (size_t i = 0; i < nBody;) {
        size_t j = i;
        do {
            size_t eol = strMessage.find("\r\n", j);
            j = eol == std::string::npos || eol + 2 > nBody ? nBody : eol + 2;
        } while (j < nBody && (strMessage[j] == ' ' || strMessage[j] == '\t'));
        std::string field = strMessage.substr(i, j - i);
        if (HeaderIs(field, "content-type:")) {
            std::string unfolded;
            for (char c : field)
                if (c != '\r' && c != '\n') unfolded += c;
            std::vector<Param> params;
            if (ParseParams(unfolded, params))
                for (const Param& p : params)
                    if (p.strName == "charset") charset = p.strValue;
        }
        out += DecodeHeaderField(field);
        i = j;
    }
    std::string body = strMessage.substr(nBody);
    if (!ConvertToUTF8(charset.c_str(), body, out)) out += body;
    return out;
}

namespace {

// The value of the named parameter of one unfolded field, decoded.
std::string FieldParameter(const std::string& strField, const char* pszName) {
    std::vector<Param> params;
    size_t colon = strField.find(':');
    if (colon == std::string::npos || !ParseParams(strField.substr(colon + 1), params)) return "";
    for (const Param& p : params) {
        if (p.strName != pszName) continue;
        if (p.bExtended) {
            std::string utf8;
            return ConvertToUTF8(p.strCharset.c_str(), p.strValue, utf8) ? utf8 : p.strValue;
        }
        return DecodeHeaderText(p.strValue.c_str());
    }
    return "";
}

}  // namespace

std::string PartFileName(const std::string& strHeaderBlock) {
    std::string fromType;
    // Field by field, unfolded.
    for (size_t i = 0; i < strHeaderBlock.size();) {
        size_t j = i;
        do {
            size_t eol = strHeaderBlock.find("\r\n", j);
            j = eol == std::string::npos ? strHeaderBlock.size() : eol + 2;
        } while (j < strHeaderBlock.size() && (strHeaderBlock[j] == ' ' || strHeaderBlock[j] == '\t'));
        std::string field;
        for (size_t k = i; k < j; ++k)
            if (strHeaderBlock[k] != '\r' && strHeaderBlock[k] != '\n') field += strHeaderBlock[k];
        if (HeaderIs(field, "content-disposition:")) {
            std::string name = FieldParameter(field, "filename");
            if (!name.empty()) return name;
        } else if (HeaderIs(field, "content-type:") && fromType.empty()) {
            fromType = FieldParameter(field, "name");
        }
        i = j;
    }
    return fromType;
}
