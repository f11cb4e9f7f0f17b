// Threads of article sets, line by line: each line the article's number
// indented by its depth.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "newssumm.h"
#include "newsthrd.h"

namespace {

struct ARTICLE {
    long lNumber;
    const char* pszId;  // null: no Message-ID
    const char* pszReferences;
    const char* pszSubject;
};

// "1", " 2" (a child of the line above it at depth 1), ...
std::vector<std::string> Lines(const std::vector<THREADLINE>& lines) {
    std::vector<std::string> v;
    for (const THREADLINE& l : lines)
        v.push_back(std::string(static_cast<size_t>(l.iDepth), ' ') + std::to_string(l.psi->lArticleNum));
    return v;
}

struct Set {
    std::vector<std::unique_ptr<SUMMARYINFO>> owned;
    std::vector<SUMMARYINFO*> articles;
    explicit Set(const std::vector<ARTICLE>& v) {
        for (const ARTICLE& a : v) {
            owned.emplace_back(
                MakeSummary(a.lNumber, {"f@example.org", a.pszSubject, nullptr, a.pszId, a.pszReferences}));
            articles.push_back(owned.back().get());
        }
    }
};

TEST(Threads, ArticleSetsLineByLine) {
    struct Case {
        const char* name;
        std::vector<ARTICLE> articles;
        std::vector<std::string> lines;
    } cases[] = {
        {"a thread and a lone article; threads by their newest",
         {{1, "<a@x>", nullptr, "Question"},
          {2, "<b@x>", nullptr, "Other"},
          {3, "<c@x>", "<a@x>", "Re: Question"},
          {4, "<d@x>", "<a@x> <c@x>", "Re: Question"},
          {5, "<e@x>", "<a@x>", "Re: Question"}},
         {"2", "1", " 3", "  4", " 5"}},
        {"a deep chain, each answering the one before",
         {{10, "<1@x>", nullptr, "s"},
          {11, "<2@x>", "<1@x>", "Re: s"},
          {12, "<3@x>", "<1@x> <2@x>", "Re: s"},
          {13, "<4@x>", "<1@x> <2@x> <3@x>", "Re: s"},
          {14, "<5@x>", "<1@x> <2@x> <3@x> <4@x>", "Re: s"}},
         {"10", " 11", "  12", "   13", "    14"}},
        {"a missing parent: under the nearest reference the group has",
         {{1, "<a@x>", nullptr, "Topic"}, {2, "<c@x>", "<a@x> <b@gone>", "Re: Topic"}},
         {"1", " 2"}},
        {"all parents missing: under the thread of the same subject",
         {{1, "<a@x>", nullptr, "Topic"},
          {2, "<z@x>", nullptr, "Else"},
          {3, "<c@x>", "<expired@x>", "Re: topic "},
          {4, "<d@x>", "<c@x>", "Re: Re: Topic"}},
         {"2", "1", " 3", "  4"}},
        {"answers whose thread is gone gather under the first of them",
         {{1, "<c@x>", "<gone@x>", "Re: Lost"}, {2, "<d@x>", "<gone@x>", "Re: Lost"}},
         {"1", " 2"}},
        {"two roots with one subject stay two threads",
         {{1, "<a@x>", nullptr, "Hello"}, {2, "<b@x>", nullptr, "Hello"}, {3, "<c@x>", "<a@x>", "Re: Hello"}},
         {"2", "1", " 3"}},
        {"References with garbage: only well-formed ids count",
         {{1, "<a@x>", nullptr, "s"},
          {2, "<b@x>", "junk <a@x> <broken <nope> <> <sp ace@x>", "Re: s"},
          {3, "<c@x>", "<<b@x>>,<b@x>trailing", "Re: s"}},
         {"1", " 2", "  3"}},
        {"References that point at each other are cut",
         {{1, "<a@x>", "<b@x>", "loop"}, {2, "<b@x>", "<a@x>", "loop"}, {3, "<c@x>", "<c@x>", "self"}},
         {"1", " 2", "3"}},
        {"no Message-ID at all: every article alone",
         {{1, nullptr, nullptr, "one"}, {2, nullptr, "<a@x>", "two"}},
         {"1", "2"}},
        {"a later reply moves its thread down",
         {{1, "<a@x>", nullptr, "A"},
          {2, "<b@x>", nullptr, "B"},
          {3, "<c@x>", nullptr, "C"},
          {4, "<d@x>", "<a@x>", "Re: A"}},
         {"2", "3", "1", " 4"}},
    };
    for (const Case& c : cases) {
        Set set(c.articles);
        std::vector<THREADLINE> lines = BuildThreads(set.articles);
        EXPECT_EQ(Lines(lines), c.lines) << c.name;
        std::vector<THREADLINE> server = ServerOrder(lines);
        ASSERT_EQ(server.size(), c.articles.size()) << c.name;
        for (size_t i = 0; i < server.size(); ++i) {
            EXPECT_EQ(server[i].psi->lArticleNum, c.articles[i].lNumber) << c.name;
            EXPECT_EQ(server[i].iDepth, 0);
        }
        // A thread's lines stand together.
        for (size_t i = 1; i < lines.size(); ++i) {
            if (lines[i].iDepth > 0) {
                EXPECT_EQ(lines[i].iThread, lines[i - 1].iThread) << c.name;
            }
        }
    }
}

TEST(Threads, SubjectsCompareWithoutTheirReplyPrefixes) {
    struct Case {
        const char* subject;
        const char* compared;
        bool bReply;
    } cases[] = {
        {"Hello", "hello", false},         {"Re: Hello", "hello", true},
        {"RE : re:Hello ", "hello", true}, {"Re[2]: Hello", "hello", true},
        {"Re^3: Hello", "hello", true},    {"Regarding x", "regarding x", false},
        {"Re[: x", "re[: x", false},       {"", "", false},
    };
    for (const Case& c : cases) {
        bool bReply = false;
        EXPECT_EQ(ThreadSubject(c.subject, &bReply), c.compared) << c.subject;
        EXPECT_EQ(bReply, c.bReply) << c.subject;
    }
}

}  // namespace
