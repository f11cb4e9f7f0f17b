// An article as a reader of the news reads it: Python's email package
// parses it (nntplib fetches it from a server), for a test to compare with
// what the program wrote or posted (tests/harness/articles.py).
#pragma once
#include <string>
#include <utility>
#include <vector>

struct READARTICLE {
    std::vector<std::pair<std::string, std::string>> headers;  // name, value decoded (UTF-8)
    std::string body;      // the text's bytes, its transfer encoding undone
    std::string charset;
    size_t iLongestLine = 0;
    // What the parser found wrong, and fields not in the form RFC 5536
    // gives them.
    std::vector<std::string> defects;

    // The first value of the name, without regard to case; "" for none.
    std::string Header(const std::string& name) const;
    size_t Count(const std::string& name) const;
};

// False (with a failure recorded) when the script could not read it.
bool ReadArticleFile(const std::string& path, READARTICLE* pra);
bool FetchArticle(unsigned short port, const std::string& messageId, READARTICLE* pra);
// Whether the server still has the article.
bool ArticleOnServer(unsigned short port, const std::string& messageId);

// A text of these tests in the code page of the build: the UTF-8 as it is,
// or in the Western 8-bit set (for its Latin-1 characters).
std::string CodePageText(const std::string& utf8);
// A text as the reader gives a body back: line ends as LF.
std::string AsRead(const std::string& text);
