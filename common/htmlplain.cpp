// HTML as readable text where libxml2 is not to be had (the Windows build;
// htmltext.cpp everywhere else): the markup is dropped, the text of
// script, style and the head left out, entities read, white space collapsed
// outside <pre>, a block element or <br> breaks the line, a list item
// starts with "* ", and paragraphs are wrapped at the width. Tables, quotes
// and links get no layout of their own. Nothing a document names is fetched.
#include "htmltext.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The code point in UTF-8 onto out, through the system's converter.
void PutUtf8(std::string& out, unsigned long c) {
    if (c == 0 || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) c = 0xfffd;
    wchar_t w[2];
    int nw = 1;
    if (c < 0x10000) {
        w[0] = static_cast<wchar_t>(c);
    } else {
        w[0] = static_cast<wchar_t>(0xd800 + ((c - 0x10000) >> 10));
        w[1] = static_cast<wchar_t>(0xdc00 + ((c - 0x10000) & 0x3ff));
        nw = 2;
    }
    char sz[8];
    int n = WideCharToMultiByte(CP_UTF8, 0, w, nw, sz, sizeof sz, nullptr, nullptr);
    out.append(sz, static_cast<size_t>(n > 0 ? n : 0));
}

// The entity at s[i] ('&') onto out; the index after it. One not known
// stays as written.
size_t Entity(const std::string& s, size_t i, std::string& out) {
    static const struct {
        const char* name;
        unsigned long code;
    } kNames[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", 0xa0},
                  {"copy", 0xa9}, {"reg", 0xae}, {"mdash", 0x2014}, {"ndash", 0x2013}, {"hellip", 0x2026},
                  {"rsquo", 0x2019}, {"lsquo", 0x2018}, {"rdquo", 0x201d}, {"ldquo", 0x201c}, {"euro", 0x20ac}};
    size_t end = s.find(';', i);
    if (end == std::string::npos || end - i > 12) {
        out += '&';
        return i + 1;
    }
    std::string name = s.substr(i + 1, end - i - 1);
    if (!name.empty() && name[0] == '#') {
        bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
        char* pEnd = nullptr;
        unsigned long c = std::strtoul(name.c_str() + (hex ? 2 : 1), &pEnd, hex ? 16 : 10);
        if (pEnd && *pEnd == '\0' && name.size() > (hex ? 2u : 1u)) {
            PutUtf8(out, c);
            return end + 1;
        }
    }
    for (const auto& n : kNames)
        if (name == n.name) {
            PutUtf8(out, n.code);
            return end + 1;
        }
    out += '&';
    return i + 1;
}

bool IsBlock(const std::string& tag) {
    static const char* kBlocks[] = {"p", "div", "br", "li", "tr", "table", "ul", "ol", "dl", "dt", "dd", "h1",
                                    "h2", "h3", "h4", "h5", "h6", "blockquote", "pre", "hr", "section",
                                    "article", "header", "footer", "title", "body", "html", "center"};
    for (const char* b : kBlocks)
        if (tag == b) return true;
    return false;
}

size_t Cells(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xc0) != 0x80) ++n;
    return n;
}

}  // namespace

std::string HTMLMetaCharset(const std::string& strBytes) {
    std::string low = Lower(strBytes.substr(0, 65536));
    for (size_t at = low.find("<meta"); at != std::string::npos; at = low.find("<meta", at + 5)) {
        size_t end = low.find('>', at);
        size_t cs = low.find("charset=", at);
        if (cs == std::string::npos || (end != std::string::npos && cs > end)) continue;
        cs += 8;
        while (cs < low.size() && (low[cs] == '"' || low[cs] == '\'' || low[cs] == ' ')) ++cs;
        size_t stop = low.find_first_of("\"' ;/>", cs);
        return strBytes.substr(cs, (stop == std::string::npos ? low.size() : stop) - cs);
    }
    return "";
}

struct CHTMLText::Layout {
    std::vector<std::string> paragraphs;  // "\n" in one keeps a line of <pre>
};

CHTMLText::CHTMLText() : m_pLayout(new Layout) {}

CHTMLText::~CHTMLText() = default;

void CHTMLText::Parse(const std::string& strUTF8) {
    m_pLayout.reset(new Layout);
    std::string para;
    bool pre = false, space = false;
    auto end = [&] {
        if (!para.empty()) m_pLayout->paragraphs.push_back(para);
        para.clear();
        space = false;
    };
    const std::string& s = strUTF8;
    for (size_t i = 0; i < s.size();) {
        if (s.compare(i, 4, "<!--") == 0) {
            size_t e = s.find("-->", i + 4);
            i = e == std::string::npos ? s.size() : e + 3;
        } else if (s[i] == '<') {
            size_t e = s.find('>', i);
            if (e == std::string::npos) break;
            std::string tag = Lower(s.substr(i + 1, e - i - 1));
            bool closing = !tag.empty() && tag[0] == '/';
            std::string name = tag.substr(closing ? 1 : 0, tag.find_first_of(" \t\r\n/", closing ? 1 : 0) - (closing ? 1 : 0));
            i = e + 1;
            if (!closing && (name == "script" || name == "style" || name == "head")) {
                size_t c = Lower(s.substr(i)).find("</" + name);
                i = c == std::string::npos ? s.size() : i + c;
                continue;
            }
            if (name == "pre") pre = !closing;
            if (IsBlock(name)) end();
            if (!closing && name == "li") para = "* ";
        } else if (s[i] == '&') {
            i = Entity(s, i, para);
            space = false;
        } else if (!pre && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) {
            if (!space && !para.empty() && para.back() != ' ') para += ' ';
            space = true;
            ++i;
        } else {
            if (s[i] != '\r') para += s[i];
            space = false;
            ++i;
        }
    }
    end();
}

std::string CHTMLText::Wrap(int nColumns) const {
    size_t width = static_cast<size_t>(std::max(nColumns, 20));
    std::string out;
    for (const std::string& p : m_pLayout->paragraphs) {
        if (!out.empty()) out += "\r\n";
        size_t from = 0;
        while (from < p.size()) {
            size_t nl = p.find('\n', from);
            std::string line = p.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
            from = nl == std::string::npos ? p.size() : nl + 1;
            // Words onto lines of at most the width; a longer word keeps a line.
            std::string cur;
            size_t at = 0;
            while (at < line.size()) {
                size_t sp = line.find(' ', at);
                std::string word = line.substr(at, sp == std::string::npos ? std::string::npos : sp - at);
                at = sp == std::string::npos ? line.size() : sp + 1;
                if (word.empty()) continue;
                if (!cur.empty() && Cells(cur) + 1 + Cells(word) > width) {
                    out += cur + "\r\n";
                    cur.clear();
                }
                cur += (cur.empty() ? "" : " ") + word;
            }
            out += cur + "\r\n";
        }
    }
    return out;
}
