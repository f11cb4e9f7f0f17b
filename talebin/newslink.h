// news: and nntp: links (RFC 5538) and the program's command line. A link
// opens a group or an article; it never posts and never changes a
// subscription. A link is outside input: only a group name of the
// characters group names have and a message id of printable characters
// are taken, and a link that names another server than the configured
// one is refused, so that it cannot send the user's sign-in elsewhere.
#pragma once
#include <windows.h>

#include <string>

struct NEWSLINK {
    enum KIND {
        NL_GROUP,       // news:group.name, nntp://server/group.name
        NL_ARTICLE,     // news:message-id: ARTICLE <message-id>
        NL_NUMBER,      // nntp://server/group.name/123
        NL_GROUPLIST,   // news:* or another wildmat: the server's groups
    } kind = NL_GROUP;
    std::string server;  // the link's server, empty when it names none
    unsigned short ushPort = 0;  // 0: none given
    std::string group;
    std::string messageID;  // with its angle brackets
    long lArticle = 0;
    std::string filter;  // NL_GROUPLIST: the wildmat's text before its first wildcard
};

// FALSE when the text is no news: or nntp: link the program can follow.
BOOL ParseNewsURL(LPCSTR pszURL, NEWSLINK* pnl);

// The words of the command line: "--newsrc FILE" (or "--newsrc=FILE"),
// then at most one link. FALSE for anything else.
struct NEWSCOMMANDLINE {
    std::string newsrc;
    std::string url;
};
BOOL ParseNewsCommandLine(LPCSTR lpCmdLine, NEWSCOMMANDLINE* pcl);

// Follows a link in the program's windows: a group window, an article
// window, or the Newsgroups dialog; a link to another server is refused
// with a box. The window opened, or null.
HWND OpenNewsLink(const NEWSLINK& link);
