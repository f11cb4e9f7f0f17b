// Address lists (see mailaddr.h): a small lexer for the tokens of an
// address header and a parser over them that reads one entry at a time,
// so that the entry that fails can be named.
#include "mailaddr.h"

#include <cstring>

namespace {

enum TOKENTYPE { TOK_ATOM, TOK_QUOTED, TOK_LITERAL, TOK_COMMENT, TOK_SPECIAL, TOK_BREAK, TOK_END, TOK_BAD };

struct TOKEN {
    TOKENTYPE type;
    std::string strText;  // the atom, the content of a quoted string, literal or comment, the special
    size_t iStart;        // where it stands in the text
};

bool IsControl(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsSpecial(char c) { return c != '\0' && std::strchr("()<>[]:;@\\,.\"", c) != nullptr; }
bool IsAtomChar(unsigned char c) { return c >= 0x80 || (c > ' ' && c != 0x7F && !IsSpecial(static_cast<char>(c))); }

// The content of a construct that opens at p (a quote, "[" or "("),
// escapes removed; a line break in it is folding and goes. Null when the
// text ends first or holds a control character.
const char* LexDelimited(const char* p, char cClose, bool bNests, std::string* pstr) {
    int iDepth = 0;
    for (++p; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\r' || c == '\n') continue;
        if (IsControl(c)) return nullptr;
        if (c == '\\') {
            if (p[1] == '\0' || IsControl(static_cast<unsigned char>(p[1]))) return nullptr;
            *pstr += *++p;
            continue;
        }
        if (bNests && c == '(') ++iDepth;
        if (c == static_cast<unsigned char>(cClose)) {
            if (iDepth == 0) return p + 1;
            --iDepth;
        }
        if (!bNests && cClose == ']' && c == '[') return nullptr;
        *pstr += static_cast<char>(c);
    }
    return nullptr;
}

std::vector<TOKEN> Lex(const char* pszText, bool bLineBreaks) {
    std::vector<TOKEN> v;
    const char* p = pszText;
    while (true) {
        while (IsBlank(*p) || (!bLineBreaks && (*p == '\r' || *p == '\n'))) ++p;
        TOKEN t{TOK_END, "", static_cast<size_t>(p - pszText)};
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\0') {
            v.push_back(t);
            return v;
        }
        if (c == '\r' || c == '\n') {
            t.type = TOK_BREAK;
            p += c == '\r' && p[1] == '\n' ? 2 : 1;
        } else if (c == '"' || c == '[' || c == '(') {
            t.type = c == '"' ? TOK_QUOTED : c == '[' ? TOK_LITERAL : TOK_COMMENT;
            p = LexDelimited(p, c == '"' ? '"' : c == '[' ? ']' : ')', c == '(', &t.strText);
        } else if (IsControl(c)) {
            p = nullptr;
        } else if (IsSpecial(static_cast<char>(c))) {
            t.type = TOK_SPECIAL;
            t.strText = static_cast<char>(c);
            ++p;
        } else {
            t.type = TOK_ATOM;
            while (IsAtomChar(static_cast<unsigned char>(*p))) t.strText += *p++;
        }
        if (p == nullptr) {
            t.type = TOK_BAD;
            v.push_back(t);
            v.push_back({TOK_END, "", std::strlen(pszText)});
            return v;
        }
        v.push_back(t);
    }
}

// What an address may not carry to the SMTP exchange: 8-bit bytes and
// control characters (a tab in a quoted local part included).
bool UnfitForEnvelope(const std::string& str) {
    for (char c : str)
        if (static_cast<unsigned char>(c) >= 0x80 || static_cast<unsigned char>(c) < 0x20) return true;
    return false;
}

std::string WithoutBlanks(const std::string& str) {
    std::string out;
    for (char c : str)
        if (!IsBlank(c)) out += c;
    return out;
}

std::string Quoted(const std::string& str) {
    std::string out = "\"";
    for (char c : str) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// One pass over the tokens of an address list.
class CAddressParser {
public:
    CAddressParser(const char* pszText, bool bLineBreaks) : m_pszText(pszText), m_v(Lex(pszText, bLineBreaks)) {}

    ADDRESSLISTRESULT Parse(std::vector<MAILADDRESS>* pv, std::string* pstrEntry) {
        while (true) {
            SkipComments();
            if (At(TOK_END)) return AL_OK;
            if (IsSeparator()) {
                ++m_i;
                continue;
            }
            size_t iEntry = m_i;
            size_t nBefore = pv->size();
            bool bRead = ReadAddress(pv);
            SkipComments();
            if (bRead && (At(TOK_END) || IsSeparator())) {
                if (!TooLong(*pv, nBefore)) continue;
                pv->resize(nBefore);
                *pstrEntry = EntryText(iEntry);
                return AL_TOOLONG;
            }
            pv->resize(nBefore);
            *pstrEntry = EntryText(iEntry);
            return AL_BADADDRESS;
        }
    }

private:
    bool At(TOKENTYPE type) const { return m_v[m_i].type == type; }
    bool AtSpecial(char c) const { return At(TOK_SPECIAL) && m_v[m_i].strText[0] == c; }
    bool IsSeparator() const { return AtSpecial(',') || At(TOK_BREAK); }
    bool IsWord() const { return At(TOK_ATOM) || At(TOK_QUOTED); }

    // Comments, and line breaks where the address must go on.
    void SkipComments() {
        while (At(TOK_COMMENT)) ++m_i;
    }
    void SkipBlank() {
        while (At(TOK_COMMENT) || At(TOK_BREAK)) ++m_i;
    }

    static bool TooLong(const std::vector<MAILADDRESS>& v, size_t iFrom) {
        for (size_t i = iFrom; i < v.size(); ++i)
            if (v[i].strAddress.size() >= MAX_ADDRESS) return true;
        return false;
    }

    // An address or a group, into pv.
    bool ReadAddress(std::vector<MAILADDRESS>* pv) {
        std::vector<const TOKEN*> words;
        while (IsWord() || AtSpecial('.')) {
            words.push_back(&m_v[m_i++]);
            SkipBlank();
        }
        if (AtSpecial('<')) return words.empty() || IsPhrase(words) ? ReadAngle(Phrase(words), pv) : false;
        if (AtSpecial(':')) return !words.empty() && IsPhrase(words) && ReadGroup(pv);
        if (AtSpecial('@') && !words.empty()) return ReadAddrSpec(words, pv);
        return false;
    }

    static bool IsPhrase(const std::vector<const TOKEN*>& words) { return words[0]->type != TOK_SPECIAL; }

    static std::string Phrase(const std::vector<const TOKEN*>& words) {
        std::string str;
        for (const TOKEN* t : words) {
            bool bDot = t->type == TOK_SPECIAL;
            if (!str.empty() && !bDot) str += ' ';
            str += t->strText;
        }
        return str;
    }

    // local-part "@" domain, the local part's words already read.
    bool ReadAddrSpec(const std::vector<const TOKEN*>& words, std::vector<MAILADDRESS>* pv) {
        std::string strLocal;
        for (size_t i = 0; i < words.size(); ++i) {
            bool bDot = words[i]->type == TOK_SPECIAL;
            if (bDot != (i % 2 == 1) || UnfitForEnvelope(words[i]->strText)) return false;
            strLocal += words[i]->type == TOK_QUOTED ? Quoted(words[i]->strText) : words[i]->strText;
        }
        if (words.size() % 2 == 0) return false;  // a dot at the end
        ++m_i;  // "@"
        SkipBlank();
        std::string strDomain;
        if (!ReadDomain(&strDomain)) return false;
        MAILADDRESS ma;
        ma.strAddress = strLocal + "@" + strDomain;
        // An address written the old way, "ann@example.org (Ann Smith)",
        // names its owner in the comment that follows.
        if (At(TOK_COMMENT)) ma.strName = Trim(m_v[m_i].strText);
        pv->push_back(ma);
        return true;
    }

    bool ReadDomain(std::string* pstr) {
        if (At(TOK_LITERAL)) {
            std::string strLiteral = WithoutBlanks(m_v[m_i++].strText);
            // An escape in a literal is obsolete; its characters are refused.
            if (UnfitForEnvelope(strLiteral) || strLiteral.find_first_of("\\[]") != std::string::npos) return false;
            *pstr = "[" + strLiteral + "]";
            return true;
        }
        while (true) {
            if (!At(TOK_ATOM) || UnfitForEnvelope(m_v[m_i].strText)) return false;
            *pstr += m_v[m_i++].strText;
            size_t iAfter = m_i;
            SkipComments();
            if (!AtSpecial('.')) {
                m_i = iAfter;  // a comment after the address may name its owner
                return true;
            }
            *pstr += '.';
            ++m_i;
            SkipBlank();
        }
    }

    // "<" addr-spec ">" after the display name.
    bool ReadAngle(const std::string& strName, std::vector<MAILADDRESS>* pv) {
        ++m_i;
        SkipBlank();
        std::vector<const TOKEN*> words;
        while (IsWord() || AtSpecial('.')) {
            words.push_back(&m_v[m_i++]);
            SkipBlank();
        }
        if (!AtSpecial('@') || words.empty()) return false;
        size_t nBefore = pv->size();
        if (!ReadAddrSpec(words, pv)) return false;
        SkipBlank();
        if (!AtSpecial('>')) return false;
        ++m_i;
        if (!strName.empty()) (*pv)[nBefore].strName = strName;
        return true;
    }

    // name ":" [mailboxes] ";"
    bool ReadGroup(std::vector<MAILADDRESS>* pv) {
        ++m_i;
        while (true) {
            SkipBlank();
            if (AtSpecial(';')) {
                ++m_i;
                return true;
            }
            if (AtSpecial(',')) {
                ++m_i;
                continue;
            }
            size_t nBefore = pv->size();
            if (!ReadAddress(pv) || pv->size() != nBefore + 1) return false;  // no group in a group
            SkipBlank();
            if (!AtSpecial(',') && !AtSpecial(';')) return false;
        }
    }

    // The entry as written, from its first token to the separator after
    // it (commas in a group or between brackets do not separate).
    std::string EntryText(size_t iEntry) const {
        bool bGroup = false, bAngle = false;
        size_t i = iEntry;
        for (; m_v[i].type != TOK_END && m_v[i].type != TOK_BAD; ++i) {
            const TOKEN& t = m_v[i];
            char c = t.type == TOK_SPECIAL ? t.strText[0] : '\0';
            if (c == ':' && !bAngle) bGroup = true;
            if (c == ';') bGroup = false;
            if (c == '<') bAngle = true;
            if (c == '>') bAngle = false;
            if (!bGroup && !bAngle && i > iEntry && (c == ',' || t.type == TOK_BREAK)) break;
        }
        size_t iEnd = m_v[i].type == TOK_BAD ? std::strlen(m_pszText) : m_v[i].iStart;
        return Trim(std::string(m_pszText + m_v[iEntry].iStart, m_pszText + iEnd));
    }

    static std::string Trim(const std::string& str) {
        size_t a = str.find_first_not_of(" \t\r\n");
        if (a == std::string::npos) return "";
        size_t b = str.find_last_not_of(" \t\r\n");
        return str.substr(a, b - a + 1);
    }

    const char* m_pszText;
    std::vector<TOKEN> m_v;
    size_t m_i = 0;
};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

ADDRESSLISTRESULT ParseAddressList(LPCSTR pszText, BOOL bLineBreaks, std::vector<MAILADDRESS>* pv,
                                   std::string* pstrEntry) {
    pstrEntry->clear();
    return CAddressParser(pszText ? pszText : "", bLineBreaks != FALSE).Parse(pv, pstrEntry);
}

std::string FormatAddress(const MAILADDRESS& ma) {
    if (ma.strName.empty()) return ma.strAddress;
    bool bPlain = true;
    for (size_t i = 0; i < ma.strName.size() && bPlain; ++i) {
        unsigned char c = static_cast<unsigned char>(ma.strName[i]);
        bool bSpace = c == ' ' && i > 0 && i + 1 < ma.strName.size() && ma.strName[i - 1] != ' ';
        bPlain = IsAtomChar(c) || bSpace;
    }
    return (bPlain ? ma.strName : Quoted(ma.strName)) + " <" + ma.strAddress + ">";
}

BOOL SameAddress(const std::string& str1, const std::string& str2) {
    if (str1.size() != str2.size()) return FALSE;
    for (size_t i = 0; i < str1.size(); ++i)
        if (Lower(str1[i]) != Lower(str2[i])) return FALSE;
    return TRUE;
}
