// Threads of a group's articles: each article under the article it answers
// (the last of its References that the group has), an answer whose parents
// are all missing under the first thread of its subject, children in the
// order they arrived, threads ordered by their newest article.
#pragma once
#include <string>
#include <vector>

struct SUMMARYINFO;

// One line of the listing: the article, how deep it stands in its thread
// (0 for the thread's first), and which thread it belongs to.
struct THREADLINE {
    SUMMARYINFO* psi;
    int iDepth;
    int iThread;
};

// The articles (in the order of their numbers) in thread order: a thread's
// lines together, each child after its parent. The newest article of a
// thread is the one with the highest number: the number says when the
// server had it, where a Date may be anything.
std::vector<THREADLINE> BuildThreads(const std::vector<SUMMARYINFO*>& articles);

// The same lines in the server's order, each keeping its thread.
std::vector<THREADLINE> ServerOrder(const std::vector<THREADLINE>& threaded);

// A subject as threads compare it: without its "Re:" prefixes and outer
// blanks, in lower case. Whether it had a prefix into *pbReply.
std::string ThreadSubject(const char* pszSubject, bool* pbReply);
