// CNNTP against scripted servers on loopback: the header walk of a group in
// every cut of reads, refusals that leave the connection usable, unusable
// and over-long replies, a close during a transfer, names that would break
// the command line.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <vector>

#include "cnntp.h"
#include "files.h"
#include "loopback.h"
#include "newsowner.h"
#include "protocols_env.h"
#include "scriptserver.h"
#include "settings.h"

namespace {

const UINT kConnect = WM_USER, kGroup = WM_USER + 1, kHeader = WM_USER + 2, kQuit = WM_USER + 3;

class NntpTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureWinsock(); }

    // Connects nntp to srv and waits for the connect's notice.
    void Open(CNNTP& nntp, NewsOwner& owner, ScriptServer& srv) {
        char host[] = "127.0.0.1";
        nntp.Connect(owner.Hwnd(), kConnect, host, srv.Port());
        ASSERT_TRUE(owner.WaitFor(1));
    }
    // Waits for the connection's end and a little longer for stray notices.
    void Settle(ScriptServer& srv) {
        EXPECT_TRUE(PumpUntil([&] { return srv.Over(); }));
        PumpUntil([] { return false; }, 5);
    }
};

// A folder of the case's own as TMPDIR, where the connection makes the
// files of its replies.
class TempFiles {
public:
    const std::string& Path() const { return m_folder.Path(); }
    bool Empty() const { return std::filesystem::is_empty(Path()); }

private:
    PrivateFolder m_folder{"nntptmp"};
    ScopedEnv m_env{"TMPDIR", m_folder.Path()};
};

// A server that cannot list its capabilities answers as to any command it
// does not know.
const Step kNoCapabilities = {"CAPABILITIES", "500 What?\r\n"};

// The reply bytes of the first n steps.
long BytesOf(const std::vector<Step>& script, size_t n) {
    long l = 0;
    for (size_t i = 0; i < n; ++i) l += static_cast<long>(script[i].reply.size());
    return l;
}

const char kHead1[] = "Subject: first\r\n..From: dot@example.org\r\nX: y";

std::vector<Step> Walk() {
    return {{"", "200 news ready\r\n"},
            {"CAPABILITIES", "101 list\r\nVERSION 2\r\nREADER\r\nLIST ACTIVE NEWSGROUPS\r\n.\r\n"},
            {"GROUP test.group", "211 2 1 3000 test.group\r\n"},
            {"HEAD", std::string("221 1 <a@x> head\r\n") + kHead1 + "\r\n.\r\n"},
            {"NEXT", "223 3000 <b@x> next\r\n"},
            {"HEAD", "221 3000 <b@x> head\r\nSubject: second\r\n.\r\n"},
            {"NEXT", "421 no next article\r\n"},
            {"QUIT", "205 bye\r\n"}};
}

TEST_F(NntpTest, WalksTheHeadersOfAGroupWhateverTheReadsLookLike) {
    for (size_t iChunk : {size_t(1), size_t(4), size_t(0)}) {
        SCOPED_TRACE(iChunk);
        ScriptServer srv(Walk(), iChunk);
        NewsOwner owner;
        CNNTP nntp;
        Open(nntp, owner, srv);
        EXPECT_FALSE(nntp.HasOverview());
        char group[] = "test.group";
        nntp.Group(owner.Hwnd(), kGroup, group);
        ASSERT_TRUE(owner.WaitFor(2));
        nntp.Header(owner.Hwnd(), kHeader);
        ASSERT_TRUE(owner.WaitFor(3));
        for (size_t n = 4; owner.notices.back().result == CNNTP::RESULT_SUCCESS; ++n) {
            ASSERT_LT(n, 10u);
            nntp.NextHeader(owner.Hwnd(), kHeader);
            ASSERT_TRUE(owner.WaitFor(n));
        }
        nntp.Quit(owner.Hwnd(), kQuit);
        ASSERT_TRUE(owner.WaitFor(6));
        Settle(srv);
        EXPECT_EQ(srv.Mismatch(), "");
        auto& n = owner.notices;
        ASSERT_EQ(n.size(), 6u);
        struct Want {
            UINT msg;
            WPARAM result;
        } want[] = {{kConnect, CNNTP::RESULT_SUCCESS}, {kGroup, CNNTP::RESULT_SUCCESS},
                    {kHeader, CNNTP::RESULT_SUCCESS},  {kHeader, CNNTP::RESULT_SUCCESS},
                    {kHeader, CNNTP::RESULT_FAILURE},  {kQuit, CNNTP::RESULT_SUCCESS}};
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(n[i].msg, want[i].msg) << i;
            EXPECT_EQ(n[i].result, want[i].result) << i << ": " << nntp.States();
        }
        EXPECT_EQ(n[1].lParam, 2);
        EXPECT_EQ(n[2].lArticle, 1);
        EXPECT_EQ(n[2].text, "Subject: first\r\n.From: dot@example.org\r\nX: y\r\n");
        EXPECT_NE(n[2].file.find("NW"), std::string::npos);
        // The number is the server's, whatever was asked.
        EXPECT_EQ(n[3].lArticle, 3000);
        EXPECT_EQ(n[3].text, "Subject: second\r\n");
        EXPECT_EQ(n[4].lParam, 0);
        EXPECT_EQ(n[5].lParam, 0);
    }
}

TEST_F(NntpTest, GreetingsRefusalsAndCounts) {
    {
        // No posting allowed is still a greeting; a group the server does not
        // carry leaves the connection usable; a 211 without a count gives 0.
        ScriptServer srv(std::vector<Step>{{"", "201 read only\r\n"}, kNoCapabilities,
                                           {"GROUP no.such", "411 no such group\r\n"},
                                           {"GROUP some.group", "211\r\n"},
                                           {"ARTICLE 7", "423 no such article\r\n"},
                                           {"QUIT", "205 bye\r\n"}});
        NewsOwner owner;
        CNNTP nntp;
        Open(nntp, owner, srv);
        char missing[] = "no.such", some[] = "some.group";
        nntp.Group(owner.Hwnd(), kGroup, missing);
        ASSERT_TRUE(owner.WaitFor(2));
        nntp.Group(owner.Hwnd(), kGroup, some);
        ASSERT_TRUE(owner.WaitFor(3));
        nntp.Article(owner.Hwnd(), kHeader, 7);
        ASSERT_TRUE(owner.WaitFor(4));
        nntp.Quit(owner.Hwnd(), kQuit);
        ASSERT_TRUE(owner.WaitFor(5));
        Settle(srv);
        auto& n = owner.notices;
        ASSERT_EQ(n.size(), 5u);
        EXPECT_EQ(n[0].result, CNNTP::RESULT_SUCCESS);
        EXPECT_EQ(n[1].result, CNNTP::RESULT_FAILURE);
        EXPECT_EQ(n[2].result, CNNTP::RESULT_SUCCESS);
        EXPECT_EQ(n[2].lParam, 0);
        EXPECT_EQ(n[3].result, CNNTP::RESULT_FAILURE);
        EXPECT_EQ(n[4].msg, kQuit);
        EXPECT_EQ(n[4].result, CNNTP::RESULT_SUCCESS);
    }
    {
        // A refusing greeting ends the connection without QUIT.
        ScriptServer srv(std::vector<Step>{{"", "502 go away\r\n"}});
        NewsOwner owner;
        CNNTP nntp;
        Open(nntp, owner, srv);
        Settle(srv);
        ASSERT_EQ(owner.notices.size(), 1u);
        EXPECT_EQ(owner.notices[0].result, CNNTP::RESULT_FAILURE);
        EXPECT_EQ(srv.Received(), "");
    }
    {
        NewsOwner owner;
        CNNTP nntp;
        char host[] = "127.0.0.1";
        nntp.Connect(owner.Hwnd(), kConnect, host, harness::UnusedLoopbackPort());
        ASSERT_TRUE(owner.WaitFor(1));
        EXPECT_EQ(owner.notices[0].result, CNNTP::RESULT_FAILURE);
        EXPECT_EQ(nntp.LastError(), WSAECONNREFUSED);
        nntp.Quit(owner.Hwnd(), kQuit);  // stopped: ignored
        PumpUntil([] { return false; }, 10);
        EXPECT_EQ(owner.notices.size(), 1u);
    }
}

// A server that offers MODE-READER serves a reader only after MODE READER,
// and what it can do as one is asked again then (OVER here); asked once
// only, and a refusal fails the connect with the server's words.
TEST_F(NntpTest, ASwitchingServerIsSwitchedToReadingBeforeAnyCommand) {
    const Step kTransit = {"CAPABILITIES", "101 list\r\nVERSION 2\r\nIHAVE\r\nMODE-READER\r\n.\r\n"};
    struct Case {
        const char* name;
        std::vector<Step> script;
        WPARAM result;
        bool bOverview;
        const char* reply;
    } cases[] = {
        {"switched",
         {{"", "200 ready\r\n"}, kTransit, {"MODE READER", "200 reader ready\r\n"},
          {"CAPABILITIES", "101 list\r\nVERSION 2\r\nREADER\r\nOVER\r\n.\r\n"},
          {"GROUP test.group", "211 2 1 2 test.group\r\n"}, {"QUIT", "205 bye\r\n"}},
         CNNTP::RESULT_SUCCESS, true, ""},
        {"still offering the switch",
         {{"", "200 ready\r\n"}, kTransit, {"MODE READER", "201 reader, no posting\r\n"}, kTransit,
          {"GROUP test.group", "211 2 1 2 test.group\r\n"}, {"QUIT", "205 bye\r\n"}},
         CNNTP::RESULT_SUCCESS, false, ""},
        {"refused", {{"", "200 ready\r\n"}, kTransit, {"MODE READER", "502 no reading here\r\n"}},
         CNNTP::RESULT_FAILURE, false, "502 no reading here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptServer srv(c.script);
        NewsOwner owner;
        CNNTP nntp;
        Open(nntp, owner, srv);
        EXPECT_EQ(owner.notices[0].result, c.result) << nntp.States();
        EXPECT_EQ(nntp.HasOverview(), c.bOverview);
        EXPECT_STREQ(nntp.LastReply(), c.reply);
        if (c.result == CNNTP::RESULT_SUCCESS) {
            char group[] = "test.group";
            nntp.Group(owner.Hwnd(), kGroup, group);
            ASSERT_TRUE(owner.WaitFor(2));
            EXPECT_EQ(owner.notices[1].result, CNNTP::RESULT_SUCCESS);
            nntp.Quit(owner.Hwnd(), kQuit);
            ASSERT_TRUE(owner.WaitFor(3));
        }
        Settle(srv);
        EXPECT_EQ(srv.Mismatch(), "");
    }
}

// The file for a reply is made while the server works on the command: a
// refusal drops it, so that after refusals and one article the folder holds
// that article's file alone, while the connection is still open.
TEST_F(NntpTest, RefusedHeadersAndArticlesLeaveNoFile) {
    TempFiles tmp;
    ASSERT_FALSE(tmp.Path().empty());
    ScriptServer srv(std::vector<Step>{{"", "200 hi\r\n"}, kNoCapabilities,
                                       {"ARTICLE 7", "423 no such article\r\n"},
                                       {"HEAD", "420 no current article\r\n"},
                                       {"ARTICLE 8", "220 8 <a@x>\r\nSubject: s\r\n\r\nbody\r\n.\r\n"},
                                       {"QUIT", "205 bye\r\n"}});
    NewsOwner owner;
    CNNTP nntp;
    Open(nntp, owner, srv);
    nntp.Article(owner.Hwnd(), kHeader, 7);
    ASSERT_TRUE(owner.WaitFor(2));
    nntp.Header(owner.Hwnd(), kHeader);
    ASSERT_TRUE(owner.WaitFor(3));
    nntp.Article(owner.Hwnd(), kHeader, 8);
    ASSERT_TRUE(owner.WaitFor(4));
    auto& n = owner.notices;
    EXPECT_EQ(n[1].result, CNNTP::RESULT_FAILURE);
    EXPECT_EQ(n[2].result, CNNTP::RESULT_FAILURE);
    ASSERT_EQ(n[3].result, CNNTP::RESULT_SUCCESS);
    EXPECT_EQ(n[3].text, "Subject: s\r\n\r\nbody\r\n");
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(tmp.Path())) files.push_back(e.path().string());
    EXPECT_EQ(files, std::vector<std::string>{n[3].file});
    std::filesystem::remove(n[3].file);
    nntp.Quit(owner.Hwnd(), kQuit);
    ASSERT_TRUE(owner.WaitFor(5));
    Settle(srv);
    EXPECT_TRUE(tmp.Empty());
}

// Replies the operation cannot use, and a line longer than the receive
// buffer: one fatal notice to the operation's message, after QUIT, and no
// file left behind.
TEST_F(NntpTest, UnusableRepliesEndTheConnectionWithOneFatalNotice) {
    const std::string kLong(1500, 'z');
    struct Case {
        const char* name;
        std::vector<Step> script;
        int op;  // 0 GROUP, 1 HEAD, 2 ARTICLE 5, 3 OVER 1-5
    } cases[] = {
        {"5xx to GROUP", {{"", "200 hi\r\n"}, kNoCapabilities, {"GROUP g", "502 denied\r\n"}, {"QUIT", "205 bye\r\n"}}, 0},
        {"a letter to HEAD", {{"", "200 hi\r\n"}, kNoCapabilities, {"HEAD", "what?\r\n"}, {"QUIT", "205 bye\r\n"}}, 1},
        {"3xx to ARTICLE", {{"", "200 hi\r\n"}, kNoCapabilities, {"ARTICLE 5", "340 send it\r\n"}, {"QUIT", "205 bye\r\n"}}, 2},
        {"an over-long reply", {{"", "200 hi\r\n"}, kNoCapabilities, {"GROUP g", "211 " + kLong + "\r\n"}, {"QUIT", "205 bye\r\n"}},
         0},
        // Numbers that a long does not hold are refused, not wrapped round.
        {"a count past 31 bits", {{"", "200 hi\r\n"}, kNoCapabilities, {"GROUP g", "211 4294967298 1 2 g\r\n"}, {"QUIT", "205 bye\r\n"}},
         0},
        {"an article number past 31 bits",
         {{"", "200 hi\r\n"}, kNoCapabilities, {"HEAD", "221 18446744073709551621 <a@x>\r\nS: s\r\n.\r\n"}, {"QUIT", "205 bye\r\n"}},
         1},
        {"5xx to an OVER the server listed",
         {{"", "200 hi\r\n"}, {"CAPABILITIES", "101 list\r\nOVER\r\n.\r\n"}, {"OVER 1-5", "503 broken\r\n"},
          {"QUIT", "205 bye\r\n"}},
         3},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFiles tmp;
        ASSERT_FALSE(tmp.Path().empty());
        ScriptServer srv(c.script);
        NewsOwner owner;
        {
            CNNTP nntp;
            Open(nntp, owner, srv);
            char group[] = "g";
            if (c.op == 0) nntp.Group(owner.Hwnd(), kGroup, group);
            if (c.op == 1) nntp.Header(owner.Hwnd(), kHeader);
            if (c.op == 2) nntp.Article(owner.Hwnd(), kHeader, 5);
            if (c.op == 3) nntp.Overview(owner.Hwnd(), kHeader, 1, 5);
            ASSERT_TRUE(owner.WaitFor(2));
            Settle(srv);
            nntp.Quit(owner.Hwnd(), kQuit);  // stopped: ignored
            PumpUntil([] { return false; }, 5);
        }
        ASSERT_EQ(owner.notices.size(), 2u);
        EXPECT_EQ(owner.notices[1].msg, c.op == 0 ? kGroup : kHeader);
        EXPECT_EQ(owner.notices[1].result, CNNTP::RESULT_FATALERROR);
        EXPECT_EQ(owner.notices[1].lParam, 0);
        EXPECT_EQ(srv.Received().substr(srv.Received().size() - 6), "QUIT\r\n");
        EXPECT_TRUE(tmp.Empty());
    }
}

TEST_F(NntpTest, EveryByteOfALineIsStoredANulIncluded) {
    const char kHead[] = "Subject: a\0b\r\n.\0\r\n", kStored[] = "Subject: a\0b\r\n\0\r\n";
    const std::string head(kHead, sizeof kHead - 1);
    ScriptServer srv(std::vector<Step>{{"", "200 hi\r\n"}, kNoCapabilities,
                                       {"HEAD", "221 4 <a@x>\r\n" + head + ".\r\n"},
                                       {"QUIT", "205 bye\r\n"}},
                     2);
    NewsOwner owner;
    CNNTP nntp;
    Open(nntp, owner, srv);
    nntp.Header(owner.Hwnd(), kHeader);
    ASSERT_TRUE(owner.WaitFor(2));
    nntp.Quit(owner.Hwnd(), kQuit);
    ASSERT_TRUE(owner.WaitFor(3));
    Settle(srv);
    EXPECT_EQ(owner.notices[1].result, CNNTP::RESULT_SUCCESS);
    EXPECT_EQ(owner.notices[1].text, std::string(kStored, sizeof kStored - 1));
}

// An article cut short, whatever cut it, is not reported as retrieved and
// leaves no file behind: the server closing in its middle, the owner
// aborting, a server gone silent (after the limit; a connection at rest
// before it waits for its owner however long), the size limit, and a file
// that cannot be written whole (here: the file size limit).
TEST_F(NntpTest, AnArticleCutShortLeavesNoFile) {
    enum Cut { CLOSE, ABORT, SILENCE, SIZE_LIMIT, FILE_LIMIT };
    const std::vector<Step> kPart = {{"", "200 hi\r\n"}, kNoCapabilities,
                                     {"ARTICLE 9", "220 9 <a@x>\r\nSubject: s\r\n\r\npart"}};
    long iAll = 0;
    for (auto& s : kPart) iAll += static_cast<long>(s.reply.size());
    struct Case {
        const char* name;
        std::vector<Step> script;
        Cut cut;
        long iArticle;
        WPARAM result;  // of the article's notice, which an abort does not send
        int iError;     // the error it leaves, 0 for any
    } cases[] = {
        {"the server closes", kPart, CLOSE, 9, CNNTP::RESULT_FAILURE, 0},
        {"the owner aborts", kPart, ABORT, 9, 0, 0},
        {"a silent server",
         {{"", "200 hi\r\n"}, kNoCapabilities, {"GROUP g", "211 1 1 1 g\r\n"},
          {"ARTICLE 1", "220 1 <a@x>\r\nSubject: s\r\n\r\npart"}},
         SILENCE, 1, CNNTP::RESULT_FAILURE, WSAETIMEDOUT},
        // The connection ends with the operation.
        {"past the size limit",
         {{"", "200 hi\r\n"}, kNoCapabilities,
          {"ARTICLE 9", "220 9 <a@x>\r\nSubject: s\r\n\r\n" + std::string(100, 'x') + "\r\n.\r\n"}},
         SIZE_LIMIT, 9, CNNTP::RESULT_FAILURE, WSAEMSGSIZE},
        {"a file that cannot be written whole",
         {{"", "200 hi\r\n"}, kNoCapabilities,
          {"ARTICLE 5", "220 5 <a@x>\r\nSubject: a subject line\r\n\r\nbody\r\n.\r\n"},
          {"QUIT", "205 bye\r\n"}},
         FILE_LIMIT, 5, CNNTP::RESULT_FATALERROR, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFiles tmp;
        ASSERT_FALSE(tmp.Path().empty());
        ScriptServer srv(c.script, 0, c.cut == CLOSE ? iAll : -1);
        NewsOwner owner;
        size_t nBefore = 1;  // the connect's notice
        {
            CNNTP nntp;
            if (c.cut == SILENCE) nntp.SetTimeout(200);
            if (c.cut == SIZE_LIMIT) nntp.SetSizeLimit(64);
            Open(nntp, owner, srv);
            if (c.cut == SILENCE) {
                char group[] = "g";
                nntp.Group(owner.Hwnd(), kGroup, group);
                ASSERT_TRUE(owner.WaitFor(2));
                PumpUntil([] { return false; }, 500);
                EXPECT_EQ(owner.notices.size(), 2u);
                EXPECT_FALSE(srv.Over());
                nBefore = 2;
            }
            if (c.cut == FILE_LIMIT) {
                rlimit old{};
                getrlimit(RLIMIT_FSIZE, &old);
                void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
                rlimit small = old;
                small.rlim_cur = 10;
                setrlimit(RLIMIT_FSIZE, &small);
                nntp.Article(owner.Hwnd(), kHeader, c.iArticle);
                bool bNotified = owner.WaitFor(nBefore + 1);
                setrlimit(RLIMIT_FSIZE, &old);
                signal(SIGXFSZ, oldHandler);
                ASSERT_TRUE(bNotified);
            } else {
                nntp.Article(owner.Hwnd(), kHeader, c.iArticle);
            }
            if (c.cut == ABORT) {
                ASSERT_TRUE(PumpUntil([&] { return srv.Written() == iAll; }));
                PumpUntil([] { return false; }, 10);
                nntp.Abort(NULL, 0, FALSE);
                Settle(srv);
                EXPECT_EQ(owner.notices.size(), 1u);
            } else {
                ASSERT_TRUE(owner.WaitFor(nBefore + 1));
                if (c.iError) {
                    EXPECT_EQ(nntp.LastError(), c.iError);
                }
                Settle(srv);
                nntp.Quit(owner.Hwnd(), kQuit);  // stopped: no further message
                PumpUntil([] { return false; }, 10);
            }
        }
        if (c.cut != ABORT) {
            auto& n = owner.notices;
            ASSERT_EQ(n.size(), nBefore + 1);
            EXPECT_EQ(n.back().msg, kHeader);
            EXPECT_EQ(n.back().result, c.result);
            if (c.result == CNNTP::RESULT_FATALERROR) {
                EXPECT_EQ(n.back().lParam, 0);
            }
        }
        EXPECT_TRUE(tmp.Empty());
    }
}

TEST_F(NntpTest, GroupNamesThatWouldBreakTheCommandAreRefusedBeforeSending) {
    std::string longest(191, 'g'), tooLong(192, 'g');
    ScriptServer srv(std::vector<Step>{{"", "200 hi\r\n"}, kNoCapabilities, {"GROUP " + longest, "211 0 0 0\r\n"},
                                       {"QUIT", "205 bye\r\n"}});
    NewsOwner owner;
    CNNTP nntp;
    Open(nntp, owner, srv);
    size_t n = 1;
    for (std::string bad : {tooLong, std::string("g\r\nQUIT"), std::string("g\n"), std::string("")}) {
        nntp.Group(owner.Hwnd(), kGroup, bad.data());
        ASSERT_TRUE(owner.WaitFor(++n));
        EXPECT_EQ(owner.notices.back().result, CNNTP::RESULT_FAILURE);
    }
    PumpUntil([] { return false; }, 10);
    EXPECT_EQ(srv.Received(), "CAPABILITIES\r\n");
    nntp.Group(owner.Hwnd(), kGroup, longest.data());
    ASSERT_TRUE(owner.WaitFor(++n));
    EXPECT_EQ(owner.notices.back().result, CNNTP::RESULT_SUCCESS);
    nntp.Quit(owner.Hwnd(), kQuit);
    ASSERT_TRUE(owner.WaitFor(++n));
    Settle(srv);
    EXPECT_EQ(srv.Mismatch(), "");
}

// Overview ranges from a server that lists OVER: the lines as they came
// (a line far longer than the buffer cut to its start, the next one
// whole), a range without articles, a refusal that keeps the connection,
// in every cut of reads.
TEST_F(NntpTest, ListsOverviewRangesWhateverTheReadsLookLike) {
    const std::string kRefs(1500, 'r');
    const std::string kLongLine = "11\tlong\tl@x\tFri, 1 Mar 2024 10:00:00 +0000\t<11@x>\t" + kRefs + "\t99\t3";
    const std::string kLine = "12\tshort\ts@x\tFri, 1 Mar 2024 11:00:00 +0000\t<12@x>\t\t99\t3";
    std::vector<Step> script = {
        {"", "200 news ready\r\n"},
        {"CAPABILITIES", "101 list\r\nVERSION 2\r\nREADER\r\nOVER MSGID\r\n.\r\n"},
        {"GROUP g", "211 3 10 1500 g\r\n"},
        {"OVER 10-509", "224 overview\r\n" + kLongLine + "\r\n" + kLine + "\r\n.\r\n"},
        {"OVER 510-1009", "423 no articles in that range\r\n"},
        {"OVER 1010-1500", "412 no newsgroup selected\r\n"},
        {"QUIT", "205 bye\r\n"}};
    for (size_t iChunk : {size_t(7), size_t(500), size_t(0)}) {
        SCOPED_TRACE(iChunk);
        ScriptServer srv(script, iChunk);
        NewsOwner owner;
        CNNTP nntp;
        Open(nntp, owner, srv);
        EXPECT_TRUE(nntp.HasOverview());
        char group[] = "g";
        nntp.Group(owner.Hwnd(), kGroup, group);
        ASSERT_TRUE(owner.WaitFor(2));
        EXPECT_EQ(nntp.GroupFirst(), 10);
        EXPECT_EQ(nntp.GroupLast(), 1500);
        nntp.Overview(owner.Hwnd(), kHeader, 10, 509);
        ASSERT_TRUE(owner.WaitFor(3));
        nntp.Overview(owner.Hwnd(), kHeader, 510, 1009);
        ASSERT_TRUE(owner.WaitFor(4));
        nntp.Overview(owner.Hwnd(), kHeader, 1010, 1500);
        ASSERT_TRUE(owner.WaitFor(5));
        nntp.Quit(owner.Hwnd(), kQuit);
        ASSERT_TRUE(owner.WaitFor(6));
        Settle(srv);
        EXPECT_EQ(srv.Mismatch(), "");
        auto& n = owner.notices;
        ASSERT_EQ(n.size(), 6u);
        EXPECT_EQ(n[2].result, CNNTP::RESULT_SUCCESS);
        EXPECT_EQ(n[2].lArticle, 509);
        // The long line whole: its References are what threads are made of.
        EXPECT_EQ(n[2].text, kLongLine + "\r\n" + kLine + "\r\n");
        EXPECT_EQ(n[3].result, CNNTP::RESULT_SUCCESS);
        EXPECT_EQ(n[3].lParam, 0);
        EXPECT_EQ(n[4].result, CNNTP::RESULT_FAILURE);
        EXPECT_TRUE(nntp.HasOverview());
        EXPECT_EQ(n[5].result, CNNTP::RESULT_SUCCESS);
    }
}

// What the client keeps or reads of a reply is bounded. A capability line
// longer than the buffer is dropped and the list read on; a list of more
// lines than any server's fails the connect at once (its end may never
// come); an overview with more lines than its range has articles, or a
// line past the bound, ends the operation as an unusable reply does. Each
// failure gives the reason.
TEST_F(NntpTest, RepliesPastTheirBoundsAreDroppedOrFailWithTheReason) {
    // The second long line ends with its CR as the buffer's last byte.
    for (size_t iLong : {size_t(5000), size_t(CNNTP::MAX_REPLY_SIZE - 1)}) {
        SCOPED_TRACE(iLong);
        ScriptServer srv(std::vector<Step>{
            {"", "200 hi\r\n"},
            {"CAPABILITIES", "101 list\r\nX-" + std::string(iLong - 2, 'x') + "\r\nOVER\r\n.\r\n"},
            {"QUIT", "205 bye\r\n"}});
        NewsOwner owner;
        CNNTP nntp;
        Open(nntp, owner, srv);
        EXPECT_EQ(owner.notices[0].result, CNNTP::RESULT_SUCCESS) << nntp.States();
        EXPECT_TRUE(nntp.HasOverview());
        nntp.Quit(owner.Hwnd(), kQuit);
        ASSERT_TRUE(owner.WaitFor(2));
        Settle(srv);
        EXPECT_EQ(srv.Mismatch(), "");
    }
    std::string endless = "101 list\r\n";
    for (int i = 0; i < 1100; ++i) endless += "X-" + std::to_string(i) + "\r\n";
    for (const std::string& list : {endless, "101 list\r\nX-" + std::string(1100000, 'x') + "\r\n"}) {
        ScriptServer srv(std::vector<Step>{{"", "200 hi\r\n"}, {"CAPABILITIES", list + ".\r\n"}});
        NewsOwner owner;
        CNNTP nntp;
        Open(nntp, owner, srv);
        Settle(srv);
        ASSERT_EQ(owner.notices.size(), 1u);
        EXPECT_EQ(owner.notices[0].result, CNNTP::RESULT_FAILURE) << nntp.States();
        EXPECT_EQ(nntp.LastError(), ERR_LONGREPLY);
        EXPECT_EQ(srv.Received(), "CAPABILITIES\r\n");
    }
    struct Case {
        const char* name;
        std::string reply;
    } cases[] = {
        {"more lines than the range has articles", "224 overview\r\n1\ta\r\n2\tb\r\n3\tc\r\n.\r\n"},
        {"a line past the bound", "224 overview\r\n1\t" + std::string(70000, 'r') + "\r\n.\r\n"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFiles tmp;
        ScriptServer srv(std::vector<Step>{{"", "200 hi\r\n"},
                                           {"CAPABILITIES", "101 list\r\nOVER\r\n.\r\n"},
                                           {"OVER 1-2", c.reply},
                                           {"QUIT", "205 bye\r\n"}});
        NewsOwner owner;
        CNNTP nntp;
        Open(nntp, owner, srv);
        nntp.Overview(owner.Hwnd(), kHeader, 1, 2);
        ASSERT_TRUE(owner.WaitFor(2));
        Settle(srv);
        ASSERT_EQ(owner.notices.size(), 2u);
        EXPECT_EQ(owner.notices[1].result, CNNTP::RESULT_FATALERROR) << nntp.States();
        EXPECT_EQ(nntp.LastError(), ERR_LONGREPLY);
        EXPECT_EQ(srv.Mismatch(), "");
        EXPECT_TRUE(tmp.Empty());
    }
}

// A server that cannot list its capabilities may still know XOVER: its
// first answer decides, and one that does not know it is walked as before
// on the same connection. A server whose list lacks OVER is never asked.
TEST_F(NntpTest, XoverIsTriedOnlyWhereTheServerCouldNotSay) {
    struct Case {
        const char* name;
        std::vector<Step> script;
        bool bOverview;  // after the first Overview
        WPARAM result;
    } cases[] = {
        {"XOVER answered",
         {{"", "200 hi\r\n"}, kNoCapabilities, {"GROUP g", "211 1 5 5 g\r\n"},
          {"XOVER 5-5", "224 data follows\r\n5\ts\tf@x\td\t<5@x>\t\t9\t1\r\n.\r\n"},
          {"XOVER 5-5", "224 data follows\r\n.\r\n"}, {"QUIT", "205 bye\r\n"}},
         true, CNNTP::RESULT_SUCCESS},
        {"XOVER unknown",
         {{"", "200 hi\r\n"}, kNoCapabilities, {"GROUP g", "211 1 5 5 g\r\n"},
          {"XOVER 5-5", "500 What?\r\n"}, {"HEAD", "221 5 <5@x>\r\nSubject: s\r\n.\r\n"},
          {"QUIT", "205 bye\r\n"}},
         false, CNNTP::RESULT_FAILURE},
        {"listed without OVER",
         {{"", "200 hi\r\n"}, {"CAPABILITIES", "101 list\r\nVERSION 2\r\nOVERVIEW\r\n.\r\n"},
          {"GROUP g", "211 1 5 5 g\r\n"}, {"HEAD", "221 5 <5@x>\r\nSubject: s\r\n.\r\n"}, {"QUIT", "205 bye\r\n"}},
         false, CNNTP::RESULT_FAILURE},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptServer srv(c.script);
        NewsOwner owner;
        CNNTP nntp;
        Open(nntp, owner, srv);
        char group[] = "g";
        nntp.Group(owner.Hwnd(), kGroup, group);
        ASSERT_TRUE(owner.WaitFor(2));
        nntp.Overview(owner.Hwnd(), kHeader, 5, 5);
        ASSERT_TRUE(owner.WaitFor(3));
        EXPECT_EQ(owner.notices[2].result, c.result) << nntp.States();
        EXPECT_EQ(nntp.HasOverview(), c.bOverview);
        // The second request: the range again, or the walk's first header.
        if (c.bOverview)
            nntp.Overview(owner.Hwnd(), kHeader, 5, 5);
        else
            nntp.Header(owner.Hwnd(), kHeader);
        ASSERT_TRUE(owner.WaitFor(4));
        EXPECT_EQ(owner.notices[3].result, CNNTP::RESULT_SUCCESS);
        EXPECT_EQ(owner.notices[3].text, c.bOverview ? "" : "Subject: s\r\n");
        nntp.Quit(owner.Hwnd(), kQuit);
        ASSERT_TRUE(owner.WaitFor(5));
        Settle(srv);
        EXPECT_EQ(srv.Mismatch(), "");
        if (c.bOverview) {
            EXPECT_EQ(owner.notices[2].text, "5\ts\tf@x\td\t<5@x>\t\t9\t1\r\n");
        }
    }
}

// A line longer than the receive buffer is stored whole, in an article and
// in a header, whatever the reads look like. The buffer takes a long line
// in pieces of 1,000 bytes from its start: a last piece of a lone dot is no
// end of the article, and a piece that begins with a dot keeps it (only
// the line's start loses the dot that stuffing added).
TEST_F(NntpTest, LinesLongerThanTheBufferAreStoredWhole) {
    const std::string k1000(1000, 'a'), kDotLast = std::string(5000, 'b') + ".", kMillion(1000000, 'c');
    const std::string kStuffed = ".." + std::string(3000, 'd'), kDotPiece = std::string(1000, 'e') + "." + "ee";
    const std::string body = k1000 + "\r\n" + kDotLast + "\r\n" + kStuffed + "\r\nshort\r\n" + kDotPiece + "\r\n" +
                             kMillion + "\r\n";
    const std::string kHeaderLine = "References: " + std::string(2000, 'r');
    for (size_t iChunk : {size_t(997), size_t(4096), size_t(0)}) {
        SCOPED_TRACE(iChunk);
        TempFiles tmp;
        ScriptServer srv(std::vector<Step>{{"", "200 hi\r\n"}, kNoCapabilities,
                                           {"ARTICLE 5", "220 5 <a@x>\r\nSubject: s\r\n\r\n" + body + ".\r\n"},
                                           {"HEAD 6", "221 6 <b@x>\r\n" + kHeaderLine + "\r\n.\r\n"},
                                           {"QUIT", "205 bye\r\n"}},
                         iChunk);
        NewsOwner owner;
        CNNTP nntp;
        Open(nntp, owner, srv);
        nntp.Article(owner.Hwnd(), kHeader, 5);
        ASSERT_TRUE(owner.WaitFor(2, 20000));
        nntp.Header(owner.Hwnd(), kHeader, 6);
        ASSERT_TRUE(owner.WaitFor(3));
        nntp.Quit(owner.Hwnd(), kQuit);
        ASSERT_TRUE(owner.WaitFor(4));
        Settle(srv);
        EXPECT_EQ(srv.Mismatch(), "");
        auto& n = owner.notices;
        ASSERT_EQ(n[1].result, CNNTP::RESULT_SUCCESS) << nntp.States();
        EXPECT_TRUE(n[1].text == "Subject: s\r\n\r\n" + k1000 + "\r\n" + kDotLast + "\r\n" + kStuffed.substr(1) +
                                     "\r\nshort\r\n" + kDotPiece + "\r\n" + kMillion + "\r\n")
            << n[1].text.size();
        EXPECT_EQ(n[2].result, CNNTP::RESULT_SUCCESS);
        EXPECT_EQ(n[2].lArticle, 6);
        EXPECT_EQ(n[2].text, kHeaderLine + "\r\n");
    }
}

// Ranges asked for while the first is on its way go out at once: the
// server has each next command before it has finished the answer before
// it, and the answers come back one completion each, in order. Ranges
// for a server whose XOVER is untried wait for its first answer.
TEST_F(NntpTest, OverviewRangesArePipelined) {
    auto over = [](int first, int last) {
        std::string r = "224 overview\r\n";
        for (int i = first; i <= last; ++i) r += std::to_string(i) + "\ts" + std::to_string(i) + "\tf@x\td\t<" +
                                               std::to_string(i) + "@x>\t\t9\t1\r\n";
        return r + ".\r\n";
    };
    for (bool bListed : {true, false}) {
        SCOPED_TRACE(bListed);
        const char* cmd = bListed ? "OVER" : "XOVER";
        std::vector<Step> script = {{"", "200 hi\r\n"},
                                    bListed ? Step{"CAPABILITIES", "101 list\r\nOVER\r\n.\r\n"} : kNoCapabilities,
                                    {std::string(cmd) + " 1-100", over(1, 100)},
                                    {std::string(cmd) + " 101-200", "423 none there\r\n"},
                                    {std::string(cmd) + " 201-300", over(201, 300)},
                                    {"QUIT", "205 bye\r\n"}};
        ScriptServer srv(script, 512);
        NewsOwner owner;
        CNNTP nntp;
        Open(nntp, owner, srv);
        nntp.Overview(owner.Hwnd(), kHeader, 1, 100);
        nntp.Overview(owner.Hwnd(), kHeader, 101, 200);
        nntp.Overview(owner.Hwnd(), kHeader, 201, 300);
        ASSERT_TRUE(owner.WaitFor(4));
        nntp.Quit(owner.Hwnd(), kQuit);
        ASSERT_TRUE(owner.WaitFor(5));
        Settle(srv);
        EXPECT_EQ(srv.Mismatch(), "");
        auto& n = owner.notices;
        ASSERT_EQ(n.size(), 5u);
        EXPECT_EQ(n[1].lArticle, 100);
        EXPECT_EQ(n[1].text.substr(0, 3), "1\ts");
        EXPECT_EQ(n[2].result, CNNTP::RESULT_SUCCESS);
        EXPECT_EQ(n[2].lParam, 0);
        EXPECT_EQ(n[3].lArticle, 300);
        EXPECT_EQ(n[3].text.substr(0, 5), "201\ts");
        const long lFirstAnswered = BytesOf(script, 3);
        auto at = [&](const std::string& line) { return srv.ArrivalOf(line) ? srv.ArrivalOf(line)->iWritten : -1; };
        long lSecond = at(std::string(cmd) + " 101-200"), lThird = at(std::string(cmd) + " 201-300");
        if (bListed) {
            EXPECT_LT(lSecond, lFirstAnswered);
            EXPECT_LT(lThird, lFirstAnswered);
        } else {
            EXPECT_GE(lSecond, lFirstAnswered);
        }
    }
}

// The server's lists, its date and an article by its message id; a refusal
// of any leaves the connection usable, and a command or an id that would
// break the command line goes nowhere.
TEST_F(NntpTest, ListsDateAndArticleByMessageID) {
    const std::string kDescription(3000, 'w');
    ScriptServer srv(std::vector<Step>{
        {"", "200 hi\r\n"},
        kNoCapabilities,
        {"DATE", "111 20240301123456\r\n"},
        {"LIST ACTIVE", "215 list\r\nb.group 0000000012 0000000003 y\r\na.group 5 1 m\r\n.\r\n"},
        {"LIST NEWSGROUPS", "215 descriptions\r\na.group\t" + kDescription + "\r\n.\r\n"},
        {"LIST NEWSGROUPS c.*", "503 no descriptions here\r\n"},
        {"NEWGROUPS 240301 123456 GMT", "231 new\r\nc.group 1 1 y\r\n.\r\n"},
        {"ARTICLE <m@x.example>", "220 0 <m@x.example>\r\nSubject: by id\r\n\r\nbody\r\n.\r\n"},
        {"QUIT", "205 bye\r\n"}});
    NewsOwner owner;
    CNNTP nntp;
    Open(nntp, owner, srv);
    size_t n = 1;
    auto step = [&](const std::function<void()>& request) {
        request();
        EXPECT_TRUE(owner.WaitFor(++n)) << nntp.States();
        return owner.notices.back();
    };
    EXPECT_EQ(step([&] { nntp.Date(owner.Hwnd(), kHeader); }).result, CNNTP::RESULT_SUCCESS);
    EXPECT_STREQ(nntp.ServerDate(), "20240301123456");
    NewsNotice active = step([&] { nntp.List(owner.Hwnd(), kHeader, "LIST ACTIVE"); });
    EXPECT_EQ(active.result, CNNTP::RESULT_SUCCESS);
    EXPECT_EQ(active.lArticle, 0);
    EXPECT_EQ(active.text, "b.group 0000000012 0000000003 y\r\na.group 5 1 m\r\n");
    EXPECT_EQ(step([&] { nntp.List(owner.Hwnd(), kHeader, "LIST NEWSGROUPS"); }).text,
              "a.group\t" + kDescription + "\r\n");
    EXPECT_EQ(step([&] { nntp.List(owner.Hwnd(), kHeader, "LIST NEWSGROUPS c.*"); }).result, CNNTP::RESULT_FAILURE);
    EXPECT_STREQ(nntp.LastReply(), "503 no descriptions here");
    EXPECT_EQ(step([&] { nntp.List(owner.Hwnd(), kHeader, "NEWGROUPS 240301 123456 GMT"); }).text, "c.group 1 1 y\r\n");
    // Refused before anything is sent.
    EXPECT_EQ(step([&] { nntp.List(owner.Hwnd(), kHeader, "LIST ACTIVE\r\nQUIT"); }).result, CNNTP::RESULT_FAILURE);
    for (const char* pszBad : {"m@x.example", "<m @x>", "<m\r\n@x>", "<>"})
        EXPECT_EQ(step([&] { nntp.Article(owner.Hwnd(), kHeader, pszBad); }).result, CNNTP::RESULT_FAILURE) << pszBad;
    std::string tooLong = "<" + std::string(200, 'l') + "@x>";
    EXPECT_EQ(step([&] { nntp.Article(owner.Hwnd(), kHeader, tooLong.c_str()); }).result, CNNTP::RESULT_FAILURE);
    NewsNotice byId = step([&] { nntp.Article(owner.Hwnd(), kHeader, "<m@x.example>"); });
    EXPECT_EQ(byId.result, CNNTP::RESULT_SUCCESS);
    EXPECT_EQ(byId.lArticle, 0);
    EXPECT_EQ(byId.text, "Subject: by id\r\n\r\nbody\r\n");
    nntp.Quit(owner.Hwnd(), kQuit);
    ASSERT_TRUE(owner.WaitFor(++n));
    Settle(srv);
    EXPECT_EQ(srv.Mismatch(), "");
}

}  // namespace

// ---- posting ------------------------------------------------------------------

namespace {

const UINT kPost = WM_USER + 2;
const Step kPostCapabilities = {"CAPABILITIES", "101 list\r\nVERSION 2\r\nREADER\r\nPOST\r\n.\r\n"};
// What the client reads from the editor's file, and what the server must
// receive for it: every line with CR LF, a leading dot doubled.
const char kArticle[] = "From: me@example.org\nNewsgroups: test.post\nSubject: hi\n\n.dot first\n..two\nend\n";
const char kArticleOnTheWire[] =
    "From: me@example.org\r\nNewsgroups: test.post\r\nSubject: hi\r\n\r\n..dot first\r\n...two\r\nend\r\n.";

}  // namespace

// The post operation: the article after 340, its verdict; a refusal before
// or after the article leaves the connection usable with the server's
// reason; a sign-in asked for is made and POST sent again.
TEST_F(NntpTest, PostsAnArticleAndReportsTheServersVerdict) {
    struct Case {
        const char* name;
        std::vector<Step> middle;  // between the capabilities and QUIT
        bool bSignIn;
        WPARAM result;
        const char* reply;
    } cases[] = {
        {"posted", {{"POST", "340 send it\r\n"}, {kArticleOnTheWire, "240 article posted\r\n"}}, false,
         CNNTP::RESULT_SUCCESS, ""},
        {"posting not permitted", {{"POST", "440 posting not permitted\r\n"}}, false, CNNTP::RESULT_FAILURE,
         "440 posting not permitted"},
        {"refused after the article",
         {{"POST", "340 send it\r\n"}, {kArticleOnTheWire, "441 435 Duplicate\r\n"}}, false, CNNTP::RESULT_FAILURE,
         "441 435 Duplicate"},
        {"no POST at all", {{"POST", "500 what?\r\n"}}, false, CNNTP::RESULT_FAILURE, "500 what?"},
        {"sign-in asked for",
         {{"POST", "480 sign in first\r\n"},
          {"AUTHINFO USER kim", "381 more\r\n"},
          {"AUTHINFO PASS pw", "281 ok\r\n"},
          {"POST", "340 send it\r\n"},
          {kArticleOnTheWire, "240 article posted\r\n"}},
         true, CNNTP::RESULT_SUCCESS, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Step> script = {{"", "200 ready\r\n"}, kPostCapabilities};
        script.insert(script.end(), c.middle.begin(), c.middle.end());
        script.push_back({"QUIT", "205 bye\r\n"});
        for (size_t iChunk : {size_t(0), size_t(3)}) {
            ScriptServer srv(script, iChunk);
            NewsOwner owner;
            CNNTP nntp;
            if (c.bSignIn) nntp.SetSignIn("kim", "pw", TRUE);
            Open(nntp, owner, srv);
            EXPECT_TRUE(nntp.PostingAllowed());
            std::istringstream article(kArticle);
            nntp.PostArticle(owner.Hwnd(), kPost, &article);
            ASSERT_TRUE(owner.WaitFor(2));
            EXPECT_EQ(owner.notices[1].result, c.result) << nntp.States();
            EXPECT_STREQ(nntp.LastReply(), c.reply);
            // Whatever the verdict, the connection goes on.
            nntp.Quit(owner.Hwnd(), kQuit);
            ASSERT_TRUE(owner.WaitFor(3));
            EXPECT_EQ(owner.notices[2].result, CNNTP::RESULT_SUCCESS);
            Settle(srv);
            EXPECT_EQ(srv.Mismatch(), "");
            EXPECT_EQ(owner.notices.size(), 3u);
        }
    }
}

// A 201 greeting, or a list of capabilities without POST, says that the
// server takes no articles; a server that cannot list them is taken at its
// greeting's word.
TEST_F(NntpTest, SaysWhetherTheServerTakesArticles) {
    struct Case {
        const char* greeting;
        Step capabilities;
        bool bAllowed;
    } cases[] = {
        {"200 ready\r\n", kPostCapabilities, true},
        {"201 no posting\r\n", kPostCapabilities, false},
        {"200 ready\r\n", {"CAPABILITIES", "101 list\r\nVERSION 2\r\nREADER\r\n.\r\n"}, false},
        {"200 ready\r\n", kNoCapabilities, true},
        {"201 no posting\r\n", kNoCapabilities, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.greeting + c.capabilities.reply);
        ScriptServer srv({{"", c.greeting}, c.capabilities, {"QUIT", "205 bye\r\n"}});
        NewsOwner owner;
        CNNTP nntp;
        Open(nntp, owner, srv);
        EXPECT_EQ(nntp.PostingAllowed() != FALSE, c.bAllowed);
        nntp.Quit(owner.Hwnd(), kQuit);
        ASSERT_TRUE(owner.WaitFor(2));
        Settle(srv);
    }
}

// An article that cannot go whole never gets its end line: a line too long
// for the protocol, an article past the size limit. A connection that ends
// once the end line has left may have posted it: the failure says so.
TEST_F(NntpTest, AnArticleThatCannotGoWholeIsNeverEnded) {
    struct Case {
        const char* name;
        std::string article;
        DWORD dwLimit;
        int iError;
    } cases[] = {
        {"a line too long", "Subject: x\n\n" + std::string(999, 'x') + "\n", 0, 0},
        {"past the size limit", "Subject: x\n\n" + std::string(500, 'y') + "\n" + std::string(500, 'z') + "\n", 600,
         WSAEMSGSIZE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptServer srv({{"", "200 ready\r\n"}, kPostCapabilities, {"POST", "340 send it\r\n"}});
        NewsOwner owner;
        CNNTP nntp;
        nntp.SetSizeLimit(c.dwLimit);
        Open(nntp, owner, srv);
        std::istringstream article(c.article);
        nntp.PostArticle(owner.Hwnd(), kPost, &article);
        ASSERT_TRUE(owner.WaitFor(2));
        EXPECT_EQ(owner.notices[1].result, CNNTP::RESULT_FAILURE);
        if (c.iError) {
            EXPECT_EQ(nntp.LastError(), c.iError);
        }
        EXPECT_FALSE(nntp.Connected());
        Settle(srv);
        EXPECT_EQ(srv.Received().find("\r\n.\r\n"), std::string::npos);
    }
    {
        SCOPED_TRACE("closed before the verdict");
        ScriptServer srv({{"", "200 ready\r\n"}, kPostCapabilities, {"POST", "340 send it\r\n"}});
        NewsOwner owner;
        CNNTP nntp;
        Open(nntp, owner, srv);
        std::istringstream article(kArticle);
        nntp.PostArticle(owner.Hwnd(), kPost, &article);
        ASSERT_TRUE(PumpUntil([&] { return srv.Received().find(std::string(kArticleOnTheWire) + "\r\n") != std::string::npos; }));
        srv.ResetNow();
        ASSERT_TRUE(owner.WaitFor(2));
        EXPECT_EQ(owner.notices[1].result, CNNTP::RESULT_FAILURE);
        EXPECT_EQ(nntp.LastError(), ERR_UNCONFIRMED);
        Settle(srv);
    }
}
