// news: and nntp: links as the program reads them, and its command line:
// what a link may name, and what it may not carry in.
#include <gtest/gtest.h>

#include "newslink.h"

namespace {

TEST(NewsLinks, WhatALinkNames) {
    struct Case {
        const char* url;
        bool bTaken;
        NEWSLINK::KIND kind;
        const char* server;
        unsigned short ushPort;
        const char* group;
        const char* messageID;
        long lArticle;
    } cases[] = {
        {"news:comp.lang.c", true, NEWSLINK::NL_GROUP, "", 0, "comp.lang.c", "", 0},
        {"NEWS:alt.test", true, NEWSLINK::NL_GROUP, "", 0, "alt.test", "", 0},
        {"news:1234@example.org", true, NEWSLINK::NL_ARTICLE, "", 0, "", "<1234@example.org>", 0},
        {"news:<1234@example.org>", true, NEWSLINK::NL_ARTICLE, "", 0, "", "<1234@example.org>", 0},
        {"news:%3Ca%25b@example.org%3E", true, NEWSLINK::NL_ARTICLE, "", 0, "", "<a%b@example.org>", 0},
        {"news://news.example.org/comp.lang.c", true, NEWSLINK::NL_GROUP, "news.example.org", 0, "comp.lang.c", "", 0},
        {"news://news.example.org:1119/x@y", true, NEWSLINK::NL_ARTICLE, "news.example.org", 1119, "", "<x@y>", 0},
        {"news:*", true, NEWSLINK::NL_GROUPLIST, "", 0, "", "", 0},
        {"news:comp.lang.*", true, NEWSLINK::NL_GROUPLIST, "", 0, "", "", 0},
        {"news://news.example.org/", true, NEWSLINK::NL_GROUPLIST, "news.example.org", 0, "", "", 0},
        {"nntp://news.example.org/comp.lang.c", true, NEWSLINK::NL_GROUP, "news.example.org", 0, "comp.lang.c", "", 0},
        {"nntp://news.example.org/comp.lang.c/42", true, NEWSLINK::NL_NUMBER, "news.example.org", 0, "comp.lang.c", "",
         42},
        {"news:comp.lang.c#part", true, NEWSLINK::NL_GROUP, "", 0, "comp.lang.c", "", 0},
        // Nothing that could break a command, a .newsrc line or the user's
        // sign-in goes through.
        {"news:comp.lang.c%0D%0AQUIT", false, NEWSLINK::NL_GROUP, "", 0, "", "", 0},
        {"news:bad:group", false, NEWSLINK::NL_GROUP, "", 0, "", "", 0},
        {"news:two words", false, NEWSLINK::NL_GROUP, "", 0, "", "", 0},
        {"news:<a b@x>", false, NEWSLINK::NL_GROUP, "", 0, "", "", 0},
        {"news:a%0A@x", false, NEWSLINK::NL_GROUP, "", 0, "", "", 0},
        {"news://user:secret@news.example.org/comp.lang.c", false, NEWSLINK::NL_GROUP, "", 0, "", "", 0},
        {"news://news.example.org:0/g", false, NEWSLINK::NL_GROUP, "", 0, "", "", 0},
        {"nntp:comp.lang.c", false, NEWSLINK::NL_GROUP, "", 0, "", "", 0},
        {"nntp://news.example.org/comp.lang.c/x1", false, NEWSLINK::NL_GROUP, "", 0, "", "", 0},
        {"news:%zz", false, NEWSLINK::NL_GROUP, "", 0, "", "", 0},
        {"news:", false, NEWSLINK::NL_GROUP, "", 0, "", "", 0},
        {"mailto:a@b", false, NEWSLINK::NL_GROUP, "", 0, "", "", 0},
    };
    for (const Case& c : cases) {
        NEWSLINK link;
        EXPECT_EQ(ParseNewsURL(c.url, &link), c.bTaken ? TRUE : FALSE) << c.url;
        if (!c.bTaken) continue;
        EXPECT_EQ(link.kind, c.kind) << c.url;
        EXPECT_EQ(link.server, c.server) << c.url;
        EXPECT_EQ(link.ushPort, c.ushPort) << c.url;
        EXPECT_EQ(link.group, c.group) << c.url;
        EXPECT_EQ(link.messageID, c.messageID) << c.url;
        EXPECT_EQ(link.lArticle, c.lArticle) << c.url;
    }
}

TEST(NewsLinks, CommandLine) {
    struct Case {
        const char* line;
        bool bTaken;
        const char* newsrc;
        const char* url;
    } cases[] = {
        {"", true, "", ""},
        {"news:comp.lang.c", true, "", "news:comp.lang.c"},
        {"--newsrc /home/u/.newsrc", true, "/home/u/.newsrc", ""},
        {"--newsrc=/home/u/.newsrc nntp://h/g", true, "/home/u/.newsrc", "nntp://h/g"},
        {"--newsrc \"/home/u/my news/.newsrc\" news:g", true, "/home/u/my news/.newsrc", "news:g"},
        {"news:a news:b", false, "", ""},
        {"--delete-everything", false, "", ""},
        {"http://example.org/", false, "", ""},
    };
    for (const Case& c : cases) {
        NEWSCOMMANDLINE cl;
        EXPECT_EQ(ParseNewsCommandLine(c.line, &cl), c.bTaken ? TRUE : FALSE) << c.line;
        if (!c.bTaken) continue;
        EXPECT_EQ(cl.newsrc, c.newsrc) << c.line;
        EXPECT_EQ(cl.url, c.url) << c.line;
    }
}

}  // namespace
