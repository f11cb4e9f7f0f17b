// HTML as readable text (see htmltext.h). libxml2's HTML parser reads the
// markup and hands on its elements and text in document order (no tree is
// built, and no depth of nesting uses up the stack); the layout builder
// makes blocks of them, and Wrap fills lines from the blocks at the width
// asked for, so that a window that changes its width only wraps again.
// The parser's headers come before the layer's: the charset library they
// include takes the layer's WIN32 for the Windows compiler's types.
#include <libxml/HTMLparser.h>
#include <libxml/parserInternals.h>

#include "htmltext.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "charset.h"

namespace {

// ---- the parser ----

// Never a DTD, an entity or any other document: not from the network, not
// from a file.
xmlParserInputPtr RefuseLoad(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }
void Quiet(void*, const char*, ...) {}

void InitParser() {
    static bool s_bDone = false;
    if (s_bDone) return;
    s_bDone = true;
    xmlInitParser();
    xmlSetExternalEntityLoader(RefuseLoad);
    xmlSetGenericErrorFunc(nullptr, Quiet);
}

const int kOptions = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                     HTML_PARSE_NODEFDTD | HTML_PARSE_IGNORE_ENC | HTML_PARSE_COMPACT;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

bool StartsNoCase(const std::string& s, const char* pszPrefix) {
    size_t n = std::strlen(pszPrefix);
    return s.size() >= n && SameNoCase(s.substr(0, n), pszPrefix);
}

bool IsBlankByte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string Trimmed(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && IsBlankByte(s[a])) ++a;
    while (b > a && IsBlankByte(s[b - 1])) --b;
    return s.substr(a, b - a);
}

// The text with every byte that is not part of a UTF-8 character (and
// every NUL) as U+FFFD: the parser reads its input as UTF-8 and would
// otherwise take the rest of the document for another charset.
std::string ValidUTF8(const std::string& s) {
    static const char kReplacement[] = "\xef\xbf\xbd";
    std::string out;
    size_t iCopied = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    size_t n = s.size();
    for (size_t i = 0; i < n;) {
        unsigned char b = p[i];
        if (b >= 0x01 && b < 0x80) {
            ++i;
            continue;
        }
        size_t len = (b >= 0xc2 && b <= 0xdf) ? 2 : (b >= 0xe0 && b <= 0xef) ? 3 : (b >= 0xf0 && b <= 0xf4) ? 4 : 0;
        bool ok = len > 0 && i + len <= n;
        for (size_t k = 1; ok && k < len; ++k) ok = (p[i + k] & 0xc0) == 0x80;
        // No overlong forms, surrogates or code points beyond U+10FFFF.
        if (ok && len == 3) ok = !(b == 0xe0 && p[i + 1] < 0xa0) && !(b == 0xed && p[i + 1] >= 0xa0);
        if (ok && len == 4) ok = !(b == 0xf0 && p[i + 1] < 0x90) && !(b == 0xf4 && p[i + 1] >= 0x90);
        if (ok) {
            i += len;
            continue;
        }
        out.append(s, iCopied, i - iCopied);
        out += kReplacement;
        iCopied = ++i;
    }
    if (iCopied == 0) return s;
    out.append(s, iCopied, std::string::npos);
    return out;
}

// ---- <meta> ----

// The charset named in a Content-Type value ("text/html; charset=...").
std::string CharsetFromContent(const std::string& strContent) {
    std::string lower;
    for (char c : strContent) lower += Lower(c);
    size_t i = lower.find("charset");
    if (i == std::string::npos) return "";
    i += 7;
    while (i < lower.size() && IsBlankByte(lower[i])) ++i;
    if (i >= lower.size() || lower[i] != '=') return "";
    ++i;
    while (i < lower.size() && (IsBlankByte(lower[i]) || lower[i] == '"' || lower[i] == '\'')) ++i;
    size_t j = i;
    while (j < lower.size() && !IsBlankByte(lower[j]) && lower[j] != ';' && lower[j] != '"' && lower[j] != '\'') ++j;
    return strContent.substr(i, j - i);
}

// Elements that may stand before the body without starting it.
bool IsHeadElement(const char* pszName) {
    static const char* const kHead[] = {"html", "head", "meta", "title", "style", "script", "link", "base", "noscript"};
    for (const char* psz : kHead)
        if (std::strcmp(pszName, psz) == 0) return true;
    return false;
}

void OnMetaScanStart(void* pvCtxt, const xmlChar* pszName, const xmlChar** ppszAttrs) {
    auto ctxt = static_cast<xmlParserCtxtPtr>(pvCtxt);
    auto* pstrCharset = static_cast<std::string*>(ctxt->_private);
    const char* pszElement = reinterpret_cast<const char*>(pszName);
    if (!IsHeadElement(pszElement)) {
        xmlStopParser(ctxt);
        return;
    }
    if (std::strcmp(pszElement, "meta") != 0 || !ppszAttrs) return;
    std::string charset, equiv, content;
    for (size_t i = 0; ppszAttrs[i]; i += 2) {
        const char* pszAttr = reinterpret_cast<const char*>(ppszAttrs[i]);
        const char* pszValue = ppszAttrs[i + 1] ? reinterpret_cast<const char*>(ppszAttrs[i + 1]) : "";
        if (std::strcmp(pszAttr, "charset") == 0) charset = Trimmed(pszValue);
        else if (std::strcmp(pszAttr, "http-equiv") == 0) equiv = Trimmed(pszValue);
        else if (std::strcmp(pszAttr, "content") == 0) content = pszValue;
    }
    if (charset.empty() && SameNoCase(equiv, "content-type")) charset = CharsetFromContent(content);
    if (charset.empty()) return;
    *pstrCharset = charset;
    xmlStopParser(ctxt);
}

// ---- the layout ----

enum TAG {
    T_INLINE,      // text flows through it
    T_SKIP,        // neither it nor anything in it is shown
    T_BLOCK,       // starts and ends a line
    T_PARAGRAPH,   // a blank line before and after
    T_BR,
    T_HR,
    T_HEADING,
    T_LIST,        // ul, ol, menu, dir
    T_ITEM,        // li
    T_TERM,        // dt
    T_DEFINITION,  // dd
    T_DEFLIST,     // dl
    T_QUOTE,
    T_PRE,
    T_TABLE,
    T_ROW,
    T_CELL,        // td, th, caption
    T_LINK,
    T_IMAGE,
};

struct TagName {
    const char* pszName;
    TAG tag;
};

// In the order of their names, for the binary search.
const TagName kTags[] = {
    {"a", T_LINK},           {"address", T_BLOCK},    {"area", T_SKIP},        {"article", T_BLOCK},
    {"aside", T_BLOCK},      {"audio", T_SKIP},       {"blockquote", T_QUOTE}, {"body", T_BLOCK},
    {"br", T_BR},            {"canvas", T_SKIP},      {"caption", T_CELL},     {"center", T_BLOCK},
    {"dd", T_DEFINITION},    {"details", T_BLOCK},    {"dialog", T_BLOCK},     {"dir", T_LIST},
    {"div", T_BLOCK},        {"dl", T_DEFLIST},       {"dt", T_TERM},          {"embed", T_SKIP},
    {"fieldset", T_BLOCK},   {"figcaption", T_BLOCK}, {"figure", T_PARAGRAPH}, {"footer", T_BLOCK},
    {"form", T_BLOCK},       {"h1", T_HEADING},       {"h2", T_HEADING},       {"h3", T_HEADING},
    {"h4", T_HEADING},       {"h5", T_HEADING},       {"h6", T_HEADING},       {"head", T_SKIP},
    {"header", T_BLOCK},     {"hgroup", T_BLOCK},     {"hr", T_HR},            {"html", T_BLOCK},
    {"iframe", T_SKIP},      {"img", T_IMAGE},        {"legend", T_BLOCK},     {"li", T_ITEM},
    {"link", T_SKIP},        {"listing", T_PRE},      {"main", T_BLOCK},       {"map", T_SKIP},
    {"math", T_SKIP},        {"menu", T_LIST},        {"meta", T_SKIP},        {"nav", T_BLOCK},
    {"object", T_SKIP},      {"ol", T_LIST},          {"p", T_PARAGRAPH},      {"plaintext", T_PRE},
    {"pre", T_PRE},          {"script", T_SKIP},      {"section", T_BLOCK},    {"select", T_SKIP},
    {"style", T_SKIP},       {"summary", T_BLOCK},    {"svg", T_SKIP},         {"table", T_TABLE},
    {"td", T_CELL},          {"template", T_SKIP},    {"textarea", T_SKIP},    {"th", T_CELL},
    {"title", T_SKIP},       {"tr", T_ROW},           {"ul", T_LIST},          {"video", T_SKIP},
    {"xmp", T_PRE},
};

TAG TagOf(const char* pszName) {
    const TagName* pEnd = kTags + sizeof kTags / sizeof kTags[0];
    const TagName* p = std::lower_bound(kTags, pEnd, pszName,
                                        [](const TagName& t, const char* psz) { return std::strcmp(t.pszName, psz) < 0; });
    return p != pEnd && std::strcmp(p->pszName, pszName) == 0 ? p->tag : T_INLINE;
}

// What a table's cells may hold and the table still be laid out as rows
// of cells: text, paragraphs, line breaks. A table that holds other
// tables, lists, quotes or preformatted text is a frame for its contents,
// shown one cell after the other.
bool BreaksSimpleTable(TAG tag) {
    return tag == T_TABLE || tag == T_LIST || tag == T_DEFLIST || tag == T_QUOTE || tag == T_PRE || tag == T_HR;
}

// What the layout takes from a start tag.
struct ELEMENT {
    TAG tag = T_INLINE;
    int nLevel = 0;          // headings
    bool bOrdered = false;   // lists
    long lNumber = 0;        // ol: its start; li: its value (bNumbered)
    bool bNumbered = false;
    bool bSimple = false;    // tables: laid out as rows of cells
    std::string strHref;     // links: the address, empty for none
    bool bHasAlt = false;    // images
    std::string strAlt;
    bool bSpacer = false;
};

bool IsBlankText(const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (!IsBlankByte(p[i])) return false;
    return true;
}

// The address as it is shown: without the blanks that a long one was
// folded with; empty for what leads nowhere outside the document.
std::string Address(const char* pszHref) {
    std::string s;
    for (const char* p = pszHref; *p; ++p)
        if (!IsBlankByte(*p)) s += *p;
    if (s.empty() || s[0] == '#' || StartsNoCase(s, "javascript:")) return "";
    return s;
}

// Whether a style (lower case, without blanks) sets every margin to 0.
bool HasNoMargin(const std::string& strStyle) {
    size_t i = strStyle.find("margin:");
    if (i == std::string::npos || (i > 0 && strStyle[i - 1] != ';')) return false;
    i += 7;
    size_t j = strStyle.find(';', i);
    std::string value = strStyle.substr(i, j == std::string::npos ? std::string::npos : j - i);
    if (value.empty()) return false;
    // Without blanks, "0 0 0 0" is "0000", "0px 0px" "0px0px".
    for (const char* pszUnit : {"px", "pt", "cm", "mm", "in", "em"})
        for (size_t k; (k = value.find(pszUnit)) != std::string::npos;) value.erase(k, 2);
    return value.find_first_not_of('0') == std::string::npos;
}

long Number(const char* psz) {
    long l = std::strtol(psz, nullptr, 10);
    return l < -999999 || l > 999999 ? 1 : l;
}

// The element's facts from its name and attributes (name, value pairs;
// a value may be null); FALSE for an element that a browser would not
// show: hidden ones, and those styled out of sight (a newsletter's
// hidden preview text, for one).
bool ElementOf(const char* pszName, const xmlChar** ppszAttrs, ELEMENT* pe) {
    pe->tag = TagOf(pszName);
    if (pe->tag == T_SKIP) return false;
    if (pe->tag == T_HEADING) pe->nLevel = pszName[1] - '0';
    if (pe->tag == T_LIST) {
        pe->bOrdered = std::strcmp(pszName, "ol") == 0;
        pe->lNumber = 1;
    }
    for (size_t i = 0; ppszAttrs && ppszAttrs[i]; i += 2) {
        const char* pszAttr = reinterpret_cast<const char*>(ppszAttrs[i]);
        const char* pszValue = ppszAttrs[i + 1] ? reinterpret_cast<const char*>(ppszAttrs[i + 1]) : "";
        if (std::strcmp(pszAttr, "hidden") == 0) return false;
        if (std::strcmp(pszAttr, "style") == 0) {
            std::string style;
            for (const char* p = pszValue; *p; ++p)
                if (!IsBlankByte(*p)) style += Lower(*p);
            if (style.find("display:none") != std::string::npos || style.find("visibility:hidden") != std::string::npos)
                return false;
            if (pe->tag == T_PARAGRAPH && HasNoMargin(style)) pe->tag = T_BLOCK;
        }
        // The paragraphs of a word processor's mail have no margins: the
        // blank lines between them are paragraphs of their own.
        if (pe->tag == T_PARAGRAPH && std::strcmp(pszAttr, "class") == 0 && StartsNoCase(pszValue, "msonormal"))
            pe->tag = T_BLOCK;
        switch (pe->tag) {
        case T_LINK:
            if (std::strcmp(pszAttr, "href") == 0) pe->strHref = Address(pszValue);
            break;
        case T_IMAGE:
            if (std::strcmp(pszAttr, "alt") == 0) {
                pe->bHasAlt = true;
                pe->strAlt = pszValue;
            } else if (std::strcmp(pszAttr, "width") == 0 || std::strcmp(pszAttr, "height") == 0) {
                // A pixel or two wide: a spacer, or a counter of readers.
                if (*pszValue && std::atoi(pszValue) <= 2 && !std::strchr(pszValue, '%')) pe->bSpacer = true;
            }
            break;
        case T_LIST:
            if (std::strcmp(pszAttr, "start") == 0) pe->lNumber = Number(pszValue);
            break;
        case T_ITEM:
            if (std::strcmp(pszAttr, "value") == 0) {
                pe->lNumber = Number(pszValue);
                pe->bNumbered = true;
            }
            break;
        default: break;
        }
    }
    return true;
}

bool IsVisibleText(const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == ' ') continue;
        if (s[i] == '\xc2' && i + 1 < s.size() && s[i + 1] == '\xa0') {
            ++i;
            continue;
        }
        return true;
    }
    return false;
}

// A piece of text on its way to a block or a cell: white space collapses
// into one pending space, which shows only between two visible pieces.
struct Line {
    std::string strText;
    bool bSpace = false;
};

// The blocks of a document: what Wrap fills lines from.
struct CHTMLTextLayout {
    struct Block {
        enum Kind { TEXT, PRE, RULE, TABLE } kind = TEXT;
        bool bBlankBefore = false;
        int nQuote = 0;   // "> " in front of each line
        int nIndent = 0;  // cells before the text, a list marker's included
        std::string strMarker;
        std::string strText;
        size_t iTable = 0;
    };
    using Cell = std::vector<std::string>;  // its lines
    using Row = std::vector<Cell>;
    std::vector<Block> blocks;
    std::vector<std::vector<Row>> tables;
};

using Layout = CHTMLTextLayout;
using Block = Layout::Block;

// The layout built from the elements in document order: Enter and Leave
// for each element shown, Text for each piece of text.
class CLayoutBuilder {
public:
    explicit CLayoutBuilder(Layout* pLayout) : m_pLayout(pLayout), m_pLine(&m_line) {}

    void Enter(const ELEMENT& el) {
        Element e{el.tag, 0, el.strHref, nullptr, 0, 0, false};
        switch (el.tag) {
        case T_INLINE:
        case T_SKIP: break;
        case T_BLOCK:
        case T_TERM: Boundary(1); break;
        case T_PARAGRAPH:
        case T_HEADING:
        case T_DEFLIST: Boundary(2); break;
        case T_BR: BreakLine(); break;
        case T_HR:
            if (m_bInCell) break;
            Flush();
            Break(1);
            Emit(NewBlock(Block::RULE));
            Break(1);
            break;
        case T_LIST:
            Flush();
            Break(m_lists.empty() ? 2 : 1);
            m_lists.push_back(List{el.bOrdered, el.lNumber});
            break;
        case T_ITEM: EnterItem(el, &e); break;
        case T_DEFINITION:
            Flush();
            Break(1);
            e.nSaved = m_nIndent;
            m_nIndent += 4;
            break;
        case T_QUOTE:
            Flush();
            Break(2);
            ++m_nQuote;
            break;
        case T_PRE:
            Flush();
            Break(2);
            ++m_nPre;
            m_bPreStart = true;
            break;
        case T_TABLE:
            if (m_bInTable) break;
            Flush();
            Break(2);
            if (el.bSimple) {
                m_bInTable = true;
                m_pLayout->tables.emplace_back();
                e.bSimple = true;
            }
            break;
        case T_ROW:
            if (m_bInTable) StartRow();
            else Boundary(1);
            break;
        case T_CELL:
            if (m_bInTable) StartCell();
            else Boundary(1);
            break;
        case T_LINK:
            e.pTarget = m_pLine;
            e.nStart = m_pLine->strText.size();
            e.nFlushes = m_nFlushes;
            break;
        case T_IMAGE: Image(el); break;
        }
        e.nLevel = el.nLevel;
        m_stack.push_back(std::move(e));
    }

    void Leave() {
        if (m_stack.empty()) return;
        Element e = std::move(m_stack.back());
        m_stack.pop_back();
        switch (e.tag) {
        case T_BLOCK:
        case T_TERM: Boundary(1); break;
        case T_PARAGRAPH:
        case T_DEFLIST: Boundary(2); break;
        case T_HEADING:
            if (!m_bInCell && IsVisibleText(m_line.strText))
                m_line.strText.insert(0, std::string(static_cast<size_t>(e.nLevel), '#') + " ");
            Boundary(2);
            break;
        case T_LIST:
            Flush();
            if (!m_lists.empty()) m_lists.pop_back();
            Break(m_lists.empty() ? 2 : 1);
            break;
        case T_ITEM:
        case T_DEFINITION:
            Flush();
            m_nIndent = e.nSaved;
            m_strMarker.clear();
            Break(1);
            break;
        case T_QUOTE:
            Flush();
            --m_nQuote;
            Break(2);
            break;
        case T_PRE:
            Flush();
            --m_nPre;
            Break(2);
            break;
        case T_TABLE:
            if (e.bSimple) EndTable();
            else if (!m_bInTable) Boundary(2);
            break;
        case T_ROW:
        case T_CELL:
            if (m_bInTable) EndCell();
            else Boundary(1);
            break;
        case T_LINK: LeaveLink(e); break;
        default: break;
        }
    }

    void Text(const char* p, size_t n) {
        if (m_nPre > 0) {
            PreText(p, n);
            return;
        }
        if (m_bInTable && !m_bInCell) {
            if (IsBlankText(p, n)) return;
            StartCell();
        }
        Append(m_pLine, p, n);
    }

    void Finish() {
        EndCell();
        Flush();
    }

private:
    struct Element {
        TAG tag;
        int nSaved;           // the indent to restore
        std::string strHref;  // links: the address
        Line* pTarget;        // links: where the text went
        size_t nStart;        // links: where it began
        size_t nFlushes;      // links: blocks made before it began
        bool bSimple;         // tables: laid out as rows of cells
        int nLevel = 0;       // headings
    };
    struct List {
        bool bOrdered;
        long lNext;
    };

    // ---- text ----

    // White space collapses; a soft hyphen shows nothing, as where a
    // browser does not break the line.
    static void Append(Line* pLine, const char* psz, size_t n) {
        const char* pEnd = psz + n;
        for (const char* p = psz; p < pEnd; ++p) {
            char c = *p;
            if (IsBlankByte(c)) {
                if (!pLine->strText.empty()) pLine->bSpace = true;
                continue;
            }
            if (c == '\xc2' && p + 1 < pEnd && p[1] == '\xad') {
                ++p;
                continue;
            }
            if (pLine->bSpace) {
                pLine->strText += ' ';
                pLine->bSpace = false;
            }
            const char* q = p + 1;
            while (q < pEnd && !IsBlankByte(*q) && *q != '\xc2') ++q;
            pLine->strText.append(p, static_cast<size_t>(q - p));
            p = q - 1;
        }
    }

    static std::string Collapsed(const std::string& s) {
        Line l;
        Append(&l, s.data(), s.size());
        return l.strText;
    }

    // A word set into the text as it stands (an address, an image's mark).
    static void AppendWord(Line* pLine, const std::string& strWord) {
        if (!pLine->strText.empty()) pLine->strText += ' ';
        pLine->bSpace = false;
        pLine->strText += strWord;
    }

    // Preformatted text keeps its spaces and line ends; a tab goes to the
    // next multiple of eight cells.
    void PreText(const char* psz, size_t n) {
        const char* p = psz;
        const char* pEnd = psz + n;
        // The line end right after <pre> is not shown.
        while (m_bPreStart && p < pEnd) {
            if (*p == '\n') ++p;
            else if (*p == '\r') {
                ++p;
                continue;
            }
            m_bPreStart = false;
        }
        for (; p < pEnd; ++p) {
            if (*p == '\r') continue;
            if (*p == '\n') {
                EmitPreLine();
                continue;
            }
            if (*p == '\t') {
                int nCells = TextCells(m_line.strText.c_str());
                m_line.strText.append(static_cast<size_t>(8 - nCells % 8), ' ');
                continue;
            }
            m_line.strText += *p;
        }
    }

    void EmitPreLine() {
        Block b = NewBlock(Block::PRE);
        b.strText = std::move(m_line.strText);
        Emit(std::move(b));
        m_line = Line();
    }

    // ---- blocks ----

    Block NewBlock(Block::Kind kind) {
        Block b;
        b.kind = kind;
        b.nQuote = m_nQuote;
        b.nIndent = m_nIndent;
        return b;
    }

    void Emit(Block b) {
        b.bBlankBefore = !m_pLayout->blocks.empty() && m_iBreak >= 2;
        if (!m_strMarker.empty() && b.kind == Block::TEXT) {
            b.strMarker = m_strMarker;
            m_strMarker.clear();
        }
        m_iBreak = 0;
        m_pLayout->blocks.push_back(std::move(b));
    }

    // The text gathered so far becomes a block when it shows anything.
    void Flush() {
        ++m_nFlushes;
        if (m_nPre > 0) {
            if (!m_line.strText.empty()) EmitPreLine();
            return;
        }
        if (IsVisibleText(m_line.strText)) {
            Block b = NewBlock(Block::TEXT);
            b.strText = std::move(m_line.strText);
            Emit(std::move(b));
        } else if (!m_line.strText.empty() && !m_pLayout->blocks.empty()) {
            Break(2);  // a line of non-breaking spaces: it shows as a blank line
        }
        m_line = Line();
    }

    void Break(int iBreak) { m_iBreak = std::max(m_iBreak, iBreak); }

    // A block's edge: inside a table's cell it ends the cell's line.
    void Boundary(int iBreak) {
        if (m_bInCell) {
            CellLineEnd();
            return;
        }
        Flush();
        Break(iBreak);
    }

    void BreakLine() {
        if (m_nPre > 0) {
            EmitPreLine();
            return;
        }
        if (m_bInCell) {
            CellLineEnd();
            return;
        }
        // A break on an empty line is a blank line.
        if (!IsVisibleText(m_line.strText)) {
            if (!m_pLayout->blocks.empty()) Break(m_iBreak + 1);
            m_line = Line();
            return;
        }
        Flush();
        Break(1);
    }

    // ---- tables laid out as rows of cells ----

    std::vector<Layout::Row>& Table() { return m_pLayout->tables.back(); }

    void StartRow() {
        EndCell();
        Table().emplace_back();
    }

    void StartCell() {
        EndCell();
        if (Table().empty()) Table().emplace_back();
        Table().back().emplace_back();
        m_bInCell = true;
        m_cellLine = Line();
        m_pLine = &m_cellLine;
    }

    void CellLineEnd() {
        if (IsVisibleText(m_cellLine.strText)) Table().back().back().push_back(m_cellLine.strText);
        m_cellLine = Line();
    }

    void EndCell() {
        if (!m_bInCell) return;
        CellLineEnd();
        m_bInCell = false;
        m_pLine = &m_line;
    }

    void EndTable() {
        EndCell();
        std::vector<Layout::Row>& rows = Table();
        rows.erase(std::remove_if(rows.begin(), rows.end(),
                                  [](const Layout::Row& r) {
                                      for (const Layout::Cell& c : r)
                                          if (!c.empty()) return false;
                                      return true;
                                  }),
                   rows.end());
        m_bInTable = false;
        if (rows.empty()) {
            m_pLayout->tables.pop_back();
            return;
        }
        Block b = NewBlock(Block::TABLE);
        b.iTable = m_pLayout->tables.size() - 1;
        Emit(std::move(b));
        Break(2);
    }

    // ---- lists, links, images ----

    void EnterItem(const ELEMENT& el, Element* pe) {
        Flush();
        Break(1);
        pe->nSaved = m_nIndent;
        if (m_lists.empty()) m_lists.push_back(List{false, 1});  // an item outside any list
        List& list = m_lists.back();
        std::string marker = "* ";
        if (list.bOrdered) {
            if (el.bNumbered) list.lNext = el.lNumber;
            marker = std::to_string(list.lNext) + ". ";
            if (list.lNext < 999999) ++list.lNext;
        }
        m_strMarker = marker;
        m_nIndent += static_cast<int>(marker.size());
    }

    // The text is the address when it reads the same, without the scheme
    // that the text leaves out and a final "/".
    static bool IsTheAddress(const std::string& strText, const std::string& strHref) {
        auto bare = [](std::string s) {
            for (const char* pszScheme : {"mailto:", "http://", "https://"})
                if (StartsNoCase(s, pszScheme)) {
                    s.erase(0, std::strlen(pszScheme));
                    break;
                }
            if (!s.empty() && s.back() == '/') s.pop_back();
            return s;
        };
        return SameNoCase(bare(strText), bare(strHref));
    }

    void LeaveLink(const Element& e) {
        if (e.strHref.empty()) return;
        bool bSameText = e.pTarget == m_pLine && e.nFlushes == m_nFlushes && e.nStart <= m_pLine->strText.size();
        if (bSameText) {
            std::string text = Trimmed(m_pLine->strText.substr(e.nStart));
            if (!IsVisibleText(text) || IsTheAddress(text, e.strHref)) return;
        }
        AppendWord(m_pLine, "<" + e.strHref + ">");
    }

    // An image shows its alternative text; one whose text is empty says
    // it is decoration.
    void Image(const ELEMENT& el) {
        if (el.bSpacer) return;
        if (!el.bHasAlt) {
            AppendWord(m_pLine, "[image]");
            return;
        }
        std::string alt = Collapsed(el.strAlt);
        if (!alt.empty()) AppendWord(m_pLine, "[image: " + alt + "]");
    }

    Layout* m_pLayout;
    Line m_line;      // the text of the block being gathered
    Line m_cellLine;  // the line of the table cell being gathered
    Line* m_pLine;    // where text goes now: one of those two
    std::vector<Element> m_stack;
    std::vector<List> m_lists;
    std::string m_strMarker;  // the list marker for the next block
    int m_iBreak = 0;         // 1: a new line is due; 2: a blank line
    int m_nQuote = 0;
    int m_nIndent = 0;
    int m_nPre = 0;
    bool m_bPreStart = false;
    bool m_bInTable = false;
    bool m_bInCell = false;
    size_t m_nFlushes = 0;
};

// The parser's events, handed to the builder: what is not shown is left
// out here, and a table is held back until it is known whether it can be
// laid out as rows of cells (it ends first) or is a frame (something in it
// breaks it first); its events then go on as they came.
class CHTMLReader {
public:
    explicit CHTMLReader(CLayoutBuilder* pBuilder) : m_pBuilder(pBuilder) {}

    void Start(const char* pszName, const xmlChar** ppszAttrs) {
        if (m_nSkip > 0) {
            ++m_nSkip;
            return;
        }
        ELEMENT el;
        if (!ElementOf(pszName, ppszAttrs, &el)) {
            m_nSkip = 1;
            return;
        }
        if (m_bHolding && BreaksSimpleTable(el.tag)) Release(false);
        if (!m_bHolding && el.tag == T_TABLE) {
            m_bHolding = true;
            m_nHeldDepth = 0;
        }
        if (m_bHolding) {
            ++m_nHeldDepth;
            m_held.push_back(EVENT{EVENT::START, std::move(el), {}});
            return;
        }
        m_pBuilder->Enter(el);
    }

    void End() {
        if (m_nSkip > 0) {
            --m_nSkip;
            return;
        }
        if (m_bHolding) {
            m_held.push_back(EVENT{EVENT::END, {}, {}});
            if (--m_nHeldDepth == 0) Release(true);
            return;
        }
        m_pBuilder->Leave();
    }

    void Text(const char* p, size_t n) {
        if (m_nSkip > 0) return;
        if (m_bHolding) m_held.push_back(EVENT{EVENT::TEXT, {}, std::string(p, n)});
        else m_pBuilder->Text(p, n);
    }

    void Finish() {
        if (m_bHolding) Release(false);
        m_pBuilder->Finish();
    }

private:
    struct EVENT {
        enum Kind { START, END, TEXT } kind;
        ELEMENT element;
        std::string strText;
    };

    // The table held back goes to the builder, laid out as rows of cells
    // or as a frame; what follows goes on as it comes (a frame's own
    // tables are held back in their turn as they start).
    void Release(bool bSimple) {
        std::vector<EVENT> held;
        held.swap(m_held);
        m_bHolding = false;
        held.front().element.bSimple = bSimple;
        for (EVENT& ev : held) {
            switch (ev.kind) {
            case EVENT::START: m_pBuilder->Enter(ev.element); break;
            case EVENT::END: m_pBuilder->Leave(); break;
            case EVENT::TEXT: m_pBuilder->Text(ev.strText.data(), ev.strText.size()); break;
            }
        }
    }

    CLayoutBuilder* m_pBuilder;
    int m_nSkip = 0;  // depth inside an element not shown
    bool m_bHolding = false;
    int m_nHeldDepth = 0;
    std::vector<EVENT> m_held;
};

CHTMLReader* ReaderOf(void* pvCtxt) {
    return static_cast<CHTMLReader*>(static_cast<xmlParserCtxtPtr>(pvCtxt)->_private);
}

void OnStart(void* pvCtxt, const xmlChar* pszName, const xmlChar** ppszAttrs) {
    ReaderOf(pvCtxt)->Start(reinterpret_cast<const char*>(pszName), ppszAttrs);
}

void OnEnd(void* pvCtxt, const xmlChar*) { ReaderOf(pvCtxt)->End(); }

void OnText(void* pvCtxt, const xmlChar* pch, int n) {
    if (n > 0) ReaderOf(pvCtxt)->Text(reinterpret_cast<const char*>(pch), static_cast<size_t>(n));
}

// ---- wrapping ----

int CellsOf(const std::string& s) { return TextCells(s.c_str()); }

// The cells of the UTF-8 character at s[i] and its length in bytes.
int CharAt(const std::string& s, size_t i, size_t* pnLen) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
        *pnLen = 1;
        return 1;
    }
    size_t n = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc0 ? 2 : 1;
    if (i + n > s.size()) n = s.size() - i;
    *pnLen = n;
    char sz[5] = {};
    std::memcpy(sz, s.data() + i, n);
    return TextCells(sz);
}

void AppendShown(std::string& strOut, const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\xc2' && i + 1 < s.size() && s[i + 1] == '\xa0') {
            strOut += ' ';
            ++i;
        } else {
            strOut += s[i];
        }
    }
}

void EndLine(std::string& strOut) {
    while (!strOut.empty() && strOut.back() == ' ') strOut.pop_back();
    strOut += "\r\n";
}

// Fills lines of nAvail cells from the text: breaks go at spaces, and
// beside a wide character, which needs none.
void WrapText(std::string& strOut, const std::string& strText, const std::string& strFirst,
              const std::string& strNext, int nAvail) {
    strOut += strFirst;
    int nUsed = 0;
    size_t i = 0;
    while (i < strText.size()) {
        bool bSpace = false;
        while (i < strText.size() && strText[i] == ' ') {
            bSpace = true;
            ++i;
        }
        if (i >= strText.size()) break;
        // The next piece: up to a space, or one wide character.
        size_t j = i;
        int nCells = 0;
        while (j < strText.size() && strText[j] != ' ') {
            size_t nLen;
            int c = CharAt(strText, j, &nLen);
            if (c == 2 && j > i) break;
            nCells += c;
            j += nLen;
            if (c == 2) break;
        }
        int nGap = bSpace && nUsed > 0 ? 1 : 0;
        if (nUsed > 0 && nUsed + nGap + nCells > nAvail) {
            EndLine(strOut);
            strOut += strNext;
            nUsed = 0;
            nGap = 0;
        }
        if (nGap) strOut += ' ';
        AppendShown(strOut, strText.substr(i, j - i));
        nUsed += nGap + nCells;
        i = j;
    }
    EndLine(strOut);
}

std::string Quotes(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "> ";
    return s;
}

void WrapTable(std::string& strOut, const std::vector<Layout::Row>& rows, const std::string& strPrefix, int nAvail) {
    size_t nColumns = 0;
    for (const Layout::Row& r : rows) nColumns = std::max(nColumns, r.size());
    std::vector<int> widths(nColumns, 0);
    for (const Layout::Row& r : rows)
        for (size_t c = 0; c < r.size(); ++c)
            for (const std::string& line : r[c]) widths[c] = std::max(widths[c], CellsOf(line));
    int nTotal = 0, nShown = 0;
    for (int w : widths)
        if (w > 0) {
            nTotal += w;
            ++nShown;
        }
    nTotal += 3 * std::max(nShown - 1, 0);
    if (nTotal <= nAvail) {
        // Columns, each as wide as its widest cell.
        for (const Layout::Row& r : rows) {
            size_t nHeight = 0;
            for (const Layout::Cell& c : r) nHeight = std::max(nHeight, c.size());
            for (size_t k = 0; k < nHeight; ++k) {
                strOut += strPrefix;
                bool bFirst = true;
                for (size_t c = 0; c < nColumns; ++c) {
                    if (widths[c] == 0) continue;
                    if (!bFirst) strOut += " | ";
                    bFirst = false;
                    const std::string text = c < r.size() && k < r[c].size() ? r[c][k] : std::string();
                    AppendShown(strOut, text);
                    strOut.append(static_cast<size_t>(widths[c] - CellsOf(text)), ' ');
                }
                EndLine(strOut);
            }
        }
        return;
    }
    // Too wide for columns: a row of one-line cells as one line of them,
    // wrapped; a row whose cells hold more (headings, paragraphs) cell by
    // cell, each line of a cell wrapped.
    bool bFirstRow = true;
    for (const Layout::Row& r : rows) {
        bool bOneLine = true;
        for (const Layout::Cell& c : r) bOneLine = bOneLine && c.size() <= 1;
        if (bOneLine) {
            std::string text;
            for (const Layout::Cell& c : r) {
                if (c.empty()) continue;
                if (!text.empty()) text += " | ";
                text += c[0];
            }
            WrapText(strOut, text, strPrefix, strPrefix + "  ", nAvail);
            bFirstRow = false;
            continue;
        }
        for (const Layout::Cell& c : r) {
            if (c.empty()) continue;
            if (!bFirstRow) {
                strOut += strPrefix;
                EndLine(strOut);
            }
            bFirstRow = false;
            for (const std::string& line : c) WrapText(strOut, line, strPrefix, strPrefix, nAvail);
        }
    }
}

}  // namespace

// ---- the interface ----

std::string HTMLMetaCharset(const std::string& strBytes) {
    InitParser();
    if (strBytes.empty() || strBytes.size() > static_cast<size_t>(INT_MAX)) return "";
    htmlParserCtxtPtr ctxt = htmlCreateMemoryParserCtxt(strBytes.data(), static_cast<int>(strBytes.size()));
    if (!ctxt) return "";
    std::string charset;
    // Only the start of elements is looked at; no tree is built.
    std::memset(ctxt->sax, 0, sizeof(*ctxt->sax));
    ctxt->sax->startElement = OnMetaScanStart;
    ctxt->sax->initialized = 1;
    ctxt->_private = &charset;
    htmlCtxtUseOptions(ctxt, kOptions);
    xmlSwitchEncoding(ctxt, XML_CHAR_ENCODING_8859_1);
    htmlParseDocument(ctxt);
    htmlFreeParserCtxt(ctxt);
    return charset;
}

struct CHTMLText::Layout : CHTMLTextLayout {};

CHTMLText::CHTMLText() : m_pLayout(new Layout) {}

CHTMLText::~CHTMLText() = default;

void CHTMLText::Parse(const std::string& strUTF8) {
    InitParser();
    m_pLayout.reset(new Layout);
    std::string text = ValidUTF8(strUTF8);
    if (text.empty()) return;
    if (text.size() > static_cast<size_t>(INT_MAX)) text.resize(INT_MAX);
    htmlParserCtxtPtr ctxt = htmlCreateMemoryParserCtxt(text.data(), static_cast<int>(text.size()));
    if (!ctxt) return;
    CLayoutBuilder builder(m_pLayout.get());
    CHTMLReader reader(&builder);
    // The layout is built from the parser's events, without a tree.
    std::memset(ctxt->sax, 0, sizeof(*ctxt->sax));
    ctxt->sax->startElement = OnStart;
    ctxt->sax->endElement = OnEnd;
    ctxt->sax->characters = OnText;
    ctxt->sax->ignorableWhitespace = OnText;
    ctxt->sax->cdataBlock = OnText;
    ctxt->sax->initialized = 1;
    ctxt->_private = &reader;
    htmlCtxtUseOptions(ctxt, kOptions);
    xmlSwitchEncoding(ctxt, XML_CHAR_ENCODING_UTF8);
    htmlParseDocument(ctxt);
    htmlFreeParserCtxt(ctxt);
    reader.Finish();
}

std::string CHTMLText::Wrap(int nColumns) const {
    int nWidth = std::max(nColumns, 20);
    std::string out;
    int nQuotePrev = 0;
    for (const Block& b : m_pLayout->blocks) {
        if (b.bBlankBefore) {
            std::string blank = Quotes(std::min(nQuotePrev, b.nQuote));
            out += blank;
            EndLine(out);
        }
        nQuotePrev = b.nQuote;
        std::string quotes = Quotes(b.nQuote);
        int nAvail = std::max(nWidth - 2 * b.nQuote - b.nIndent, 10);
        std::string indent(static_cast<size_t>(b.nIndent), ' ');
        switch (b.kind) {
        case Block::TEXT: {
            int nMarker = static_cast<int>(b.strMarker.size());
            std::string first = quotes + std::string(static_cast<size_t>(std::max(b.nIndent - nMarker, 0)), ' ') +
                                b.strMarker;
            WrapText(out, b.strText, first, quotes + indent, nAvail);
            break;
        }
        case Block::PRE:
            out += quotes + indent;
            AppendShown(out, b.strText);
            EndLine(out);
            break;
        case Block::RULE:
            out += quotes + indent + std::string(static_cast<size_t>(std::min(nAvail, 72)), '-');
            EndLine(out);
            break;
        case Block::TABLE: WrapTable(out, m_pLayout->tables[b.iTable], quotes + indent, nAvail); break;
        }
    }
    return out;
}
