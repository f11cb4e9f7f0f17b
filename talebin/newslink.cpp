// news: and nntp: links and the command line.
#include "newslink.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "newsgrp.h"
#include "newslist.h"
#include "newsrc.h"
#include "talebin.h"
#include "talebing.h"
#include "utility.h"

namespace {

// The longest message id the protocol carries, brackets included.
const size_t kMaxMessageID = 250;

// Gives 0 to 15 for a hex digit of either case and -1 for anything else, the terminating NUL
// included, so PercentDecode need only test the sign.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// FALSE for a '%' without two hex digits.
BOOL PercentDecode(const std::string& s, std::string* pOut) {
    pOut->clear();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            *pOut += s[i];
            continue;
        }
        // The second digit is looked at once the first has proved good, and a '%' too near the end
        // fails the bounds test: "a%40b" becomes "a@b", while "a%4" is refused.
        int hi = i + 2 < s.size() ? HexValue(s[i + 1]) : -1;
        int lo = hi >= 0 ? HexValue(s[i + 2]) : -1;
        if (lo < 0) return FALSE;
        *pOut += static_cast<char>(hi * 16 + lo);
        // Together with the loop's own step this passes the whole escape. What was decoded is not
        // scanned again, so "%2541" gives "%41" and not "A".
        i += 2;
    }
    return TRUE;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A psz shorter than the prefix ends the loop as well: its NUL differs from the prefix's
// character, so nothing behind it is read.
BOOL StartsWithNoCase(const char* psz, const char* pszPrefix) {
    for (; *pszPrefix; ++psz, ++pszPrefix)
        if (Lower(*psz) != Lower(*pszPrefix)) return FALSE;
    return TRUE;
}

// The comma counts because a wildmat may be a list of patterns, as in "comp.lang.c,misc.test",
// which names no single group.
BOOL IsWildmat(const std::string& s) { return s.find_first_of("*?[,") != std::string::npos; }

// Printable characters other than the brackets, with an '@' among them.
BOOL IsMessageIDCore(const std::string& s) {
    // The two added characters are the brackets that ParseNewsPath puts round the id: 248
    // characters still pass, 249 do not.
    if (s.empty() || s.size() + 2 > kMaxMessageID || s.find('@') == std::string::npos) return FALSE;
    for (char c : s)
        if (c <= ' ' || c > '~' || c == '<' || c == '>') return FALSE;
    return TRUE;
}

// "host", "host:port" or "[v6]:port"; a sign-in in it is refused.
BOOL ParseAuthority(const std::string& s, NEWSLINK* pnl) {
    if (s.empty() || s.find('@') != std::string::npos) return FALSE;
    size_t iColon = s.rfind(':');
    // The last colon starts a port unless a ']' follows it, for then it belongs to the v6 address.
    // "[::1]" is all server; "[::1]:119" splits into "[::1]" and port 119, the brackets staying
    // with the server.
    if (iColon != std::string::npos && s.find(']', iColon) == std::string::npos) {
        std::string port = s.substr(iColon + 1);
        char* pEnd = nullptr;
        long l = std::strtol(port.c_str(), &pEnd, 10);
        // Text behind the digits, a port left empty ("host:") and numbers outside 1 to 65535 are
        // refused before the cast, which would cut a larger number down to some other port.
        if (port.empty() || *pEnd || l < 1 || l > 65535) return FALSE;
        pnl->ushPort = static_cast<unsigned short>(l);
        pnl->server = s.substr(0, iColon);
    } else {
        pnl->server = s;
    }
    for (char c : pnl->server)
        if (c <= ' ' || c > '~') return FALSE;
    return !pnl->server.empty();
}

// What follows "news:" (or the path of "news://server/").
BOOL ParseNewsPath(const std::string& path, NEWSLINK* pnl) {
    std::string s;
    // Decoding comes before the tests, so "%3Cid%40host%3E" is treated as "<id@host>". It can also
    // bring in blanks and control characters that ParseNewsURL could not see, which is why the
    // parts are tested again below.
    if (!PercentDecode(path, &s) || s.empty()) return FALSE;
    if (s.size() > 2 && s.front() == '<' && s.back() == '>') s = s.substr(1, s.size() - 2);
    // The '@' is looked for before the wildcards, since a message id may hold a '*' or a '?':
    // "a*b@host" is an article, not a pattern.
    if (s.find('@') != std::string::npos) {
        if (!IsMessageIDCore(s)) return FALSE;
        pnl->kind = NEWSLINK::NL_ARTICLE;
        pnl->messageID = "<" + s + ">";
        return TRUE;
    }
    if (IsWildmat(s)) {
        pnl->kind = NEWSLINK::NL_GROUPLIST;
        // "comp.*" gives the filter "comp.", and "*" alone gives an empty one.
        pnl->filter = s.substr(0, s.find_first_of("*?[,"));
        return TRUE;
    }
    if (!IsGroupName(s.c_str())) return FALSE;
    pnl->kind = NEWSLINK::NL_GROUP;
    pnl->group = s;
    return TRUE;
}

// nntp://server/group[/number]
BOOL ParseNntpPath(const std::string& path, NEWSLINK* pnl) {
    size_t iSlash = path.find('/');
    std::string group, number;
    // The group is split off before it is decoded, so a "%2F" in it does not count as the slash
    // before the number. With no slash, substr takes the whole path.
    if (!PercentDecode(path.substr(0, iSlash), &group) || !IsGroupName(group.c_str())) return FALSE;
    pnl->group = group;
    pnl->kind = NEWSLINK::NL_GROUP;
    if (iSlash == std::string::npos || iSlash + 1 == path.size()) return TRUE;
    number = path.substr(iSlash + 1);
    char* pEnd = nullptr;
    long l = std::strtol(number.c_str(), &pEnd, 10);
    // strtol would skip leading blanks and take a sign, so the first character must itself be a
    // digit: "+5" is refused.
    if (number.empty() || number[0] < '0' || number[0] > '9' || *pEnd || l < 1) return FALSE;
    pnl->kind = NEWSLINK::NL_NUMBER;
    pnl->lArticle = l;
    return TRUE;
}

// The words of a command line as the system joins them: blanks between
// words, a word with blanks or quotes in quotes, its quotes escaped.
std::vector<std::string> Words(LPCSTR psz) {
    std::vector<std::string> words;
    const char* p = psz ? psz : "";
    while (*p) {
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p) break;
        std::string word;
        if (*p == '"') {
            for (++p; *p && *p != '"'; ++p) {
                // A backslash goes only when a quote follows it; elsewhere it stays, so a quoted
                // "C:\my news" keeps its backslash. A missing closing quote lets the word run to
                // the end of the line.
                if (*p == '\\' && p[1] == '"') ++p;
                word += *p;
            }
            if (*p == '"') ++p;
        } else {
            while (*p && *p != ' ' && *p != '\t') word += *p++;
        }
        words.push_back(word);
    }
    return words;
}

// A link without a server means the configured one. One that names a server without a port means
// the default port, not the configured port, so such a link does not match a server set up on
// another port.
BOOL SameServer(const NEWSLINK& link) {
    if (link.server.empty()) return TRUE;
    unsigned short ushPort = link.ushPort ? link.ushPort : g_ushNNTPDefaultPort;
    return g_pszNNTPServer && lstrcmpi(link.server.c_str(), g_pszNNTPServer) == 0 && ushPort == g_ushNNTPPort;
}

}  // namespace

// On FALSE *pnl may be partly filled, for instance with a server whose path was then refused, so
// its fields count only after TRUE.
BOOL ParseNewsURL(LPCSTR pszURL, NEWSLINK* pnl) {
    *pnl = NEWSLINK();
    if (!pszURL) return FALSE;
    std::string url(pszURL);
    for (char c : url)
        if (c <= ' ' || c > '~') return FALSE;
    // A fragment is no part of the resource.
    url = url.substr(0, url.find('#'));
    BOOL bNntp = StartsWithNoCase(url.c_str(), "nntp:");
    if (!bNntp && !StartsWithNoCase(url.c_str(), "news:")) return FALSE;
    std::string rest = url.substr(5);
    if (rest.compare(0, 2, "//") == 0) {
        size_t iSlash = rest.find('/', 2);
        // In "//host/misc.test" the slash is at 6, so four characters from 2 on are the authority
        // and "misc.test" is left as the path.
        if (!ParseAuthority(rest.substr(2, iSlash == std::string::npos ? std::string::npos : iSlash - 2), pnl))
            return FALSE;
        rest = iSlash == std::string::npos ? "" : rest.substr(iSlash + 1);
        // news://server/ alone: the server's groups.
        if (!bNntp && rest.empty()) {
            pnl->kind = NEWSLINK::NL_GROUPLIST;
            return TRUE;
        }
    } else if (bNntp) {
        // An nntp: link must name its server; a news: link need not, and then its path starts
        // right after the colon.
        return FALSE;
    }
    return bNntp ? ParseNntpPath(rest, pnl) : ParseNewsPath(rest, pnl);
}

BOOL ParseNewsCommandLine(LPCSTR lpCmdLine, NEWSCOMMANDLINE* pcl) {
    *pcl = NEWSCOMMANDLINE();
    std::vector<std::string> words = Words(lpCmdLine);
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        // As the last word "--newsrc" has no file to take and falls through to the refusal, as
        // does a second link, since url is filled by then. The link itself is not parsed here.
        if (w == "--newsrc" && i + 1 < words.size()) pcl->newsrc = words[++i];
        else if (w.compare(0, 9, "--newsrc=") == 0) pcl->newsrc = w.substr(9);
        else if (pcl->url.empty() && (StartsWithNoCase(w.c_str(), "news:") || StartsWithNoCase(w.c_str(), "nntp:")))
            pcl->url = w;
        else return FALSE;
    }
    return TRUE;
}

HWND OpenNewsLink(const NEWSLINK& link) {
    if (!SameServer(link)) {
        std::string text = "The link names the news server " + link.server +
                           ", which is not the one configured.  Choose News, Configure to read from it.";
        MessageBox(g_hFrame, text.c_str(), "Link", MB_OK | MB_ICONEXCLAMATION);
        return nullptr;
    }
    switch (link.kind) {
    case NEWSLINK::NL_GROUP: return CreateMDIChild(g_hClient, g_hInstance, g_szGroupClass, link.group.c_str(), 0);
    case NEWSLINK::NL_NUMBER: {
        // The record goes to the article window through lParam and belongs to it from then on, so
        // it is not deleted here.
        auto* pga = new GROUPANDARTICLE{DuplicateString(link.group.c_str()), link.lArticle, nullptr, nullptr};
        return CreateMDIChild(g_hClient, g_hInstance, g_szArticleClass, "Article", reinterpret_cast<LPARAM>(pga));
    }
    case NEWSLINK::NL_ARTICLE: {
        auto* pga = new GROUPANDARTICLE{nullptr, 0, nullptr, DuplicateString(link.messageID.c_str())};
        return CreateMDIChild(g_hClient, g_hInstance, g_szArticleClass, "Article", reinterpret_cast<LPARAM>(pga));
    }
    // The dialog runs to its end inside this call and the answer is null afterwards, so null from
    // OpenNewsLink does not by itself mean that the link was refused.
    case NEWSLINK::NL_GROUPLIST: ShowNewsgroups(g_hFrame, link.filter.c_str()); return nullptr;
    }
    return nullptr;
}
