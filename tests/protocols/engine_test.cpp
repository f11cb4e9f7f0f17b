// The POP3 and SMTP state machines driven through the stand-in transport:
// the test is the server, feeding replies in chosen pieces.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cpop3.h"
#include "csmtp.h"

namespace {

struct Pop3Owner : CPOP3Callback {
    int iCalls = 0;
    CPOP3::RESULT result = CPOP3::RESULT_ABORT;
    void SMTPCallback(int, CPOP3::RESULT r) override { ++iCalls; result = r; }
};


class Pop3Test : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/pop3test-XXXXXX";
        m_dir = mkdtemp(tmpl);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // Feeds the server's bytes in the given pieces, one read each.
    void Feed(CStreamSocket& sock, CStreamCallback* cb, const std::vector<std::string>& pieces) {
        for (const auto& p : pieces) {
            sock.m_incoming += p;
            cb->StreamCallback(0, CStreamCallback::SE_DATAREADY, 0, nullptr);
        }
    }
    std::string m_dir;
};

}  // namespace


namespace {

// One step of a scripted server: the command it expects (empty for the
// greeting) and the reply it gives.
struct Step {
    std::string command;
    std::string reply;
};

// Plays the script against the client through the stand-in transport,
// cutting each reply into reads of iChunk bytes; stops early (closing the
// connection) after iCutAfter steps when that is not negative. Returns the
// commands the client sent.
std::string Play(const std::vector<Step>& script, size_t iChunk, int iCutAfter = -1) {
    CConnMgr& cm = *CConnMgr::Latest();
    CStreamSocket& sock = *CStreamSocket::Latest();
    cm.Finish(CConnMgrCallback::OK_CONNECTED);
    size_t iSeen = 0;
    for (size_t i = 0; i < script.size(); ++i) {
        if (static_cast<int>(i) == iCutAfter) break;
        if (!script[i].command.empty()) {
            std::string want = script[i].command + "\r\n";
            if (sock.m_sent.compare(iSeen, want.size(), want) != 0) break;  // the client went elsewhere
            iSeen += want.size();
        }
        const std::string& r = script[i].reply;
        for (size_t at = 0; at < r.size() && !sock.m_bClosed; at += iChunk) {
            sock.m_incoming += r.substr(at, iChunk);
            sock.m_pCallback->StreamCallback(0, CStreamCallback::SE_DATAREADY, 0, nullptr);
        }
        if (sock.m_bClosed) break;
    }
    if (!sock.m_bClosed) sock.m_pCallback->StreamCallback(0, CStreamCallback::SE_CLOSE, 0, nullptr);
    return sock.m_sent;
}

const char kMsg1[] = "Subject: one\r\n\r\n..two dots\r\n.dot then text\r\nend\r\n";
const char kMsg1Stored[] = "Subject: one\r\n\r\n.two dots\r\ndot then text\r\nend\r\n";
const char kMsg2[] = "Subject: two\r\n\r\nline with a lone \r inside\r\n";

std::vector<Step> TwoMessages() {
    return {{"", "+OK ready\r\n"},
            {"USER alice", "+OK\r\n"},
            {"PASS secret", "+OK logged in\r\n"},
            {"STAT", "+OK 2 320\r\n"},
            {"RETR 1", std::string("+OK\r\n") + kMsg1 + ".\r\n"},
            {"DELE 1", "+OK\r\n"},
            {"RETR 2", std::string("+OK\r\n") + kMsg2 + ".\r\n"},
            {"DELE 2", "+OK\r\n"},
            {"QUIT", "+OK bye\r\n"}};
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST_F(Pop3Test, RetrievesAndDeletesEveryMessageWhateverTheReadsLookLike) {
    for (size_t iChunk : {size_t(1), size_t(2), size_t(7), size_t(4096)}) {
        SCOPED_TRACE(iChunk);
        Pop3Owner owner;
        CStringList files;
        CPOP3WithCallback pop(&owner, 7);
        pop.RetrieveMessages("127.0.0.1", 110, "alice", "secret", m_dir.c_str(), &files);
        std::string sent = Play(TwoMessages(), iChunk);
        EXPECT_EQ(sent, "USER alice\r\nPASS secret\r\nSTAT\r\nRETR 1\r\nDELE 1\r\nRETR 2\r\nDELE 2\r\nQUIT\r\n");
        EXPECT_EQ(owner.iCalls, 1);
        EXPECT_EQ(owner.result, CPOP3::RESULT_SUCCESS);
        ASSERT_EQ(files.m_items.size(), 2u);
        EXPECT_EQ(ReadAll(m_dir + "/" + files.m_items[0]), kMsg1Stored);
        EXPECT_EQ(ReadAll(m_dir + "/" + files.m_items[1]), kMsg2);
        for (auto& f : files.m_items) std::filesystem::remove(m_dir + "/" + f);
    }
}

// After a cut at every step, the list names exactly the messages whose DELE
// was acknowledged, each such file is complete, and one notice arrives.
TEST_F(Pop3Test, ACutAnywhereLeavesAnExactList) {
    auto script = TwoMessages();
    for (int iCut = 0; iCut <= static_cast<int>(script.size()); ++iCut) {
        SCOPED_TRACE(iCut);
        Pop3Owner owner;
        CStringList files;
        {
            CPOP3WithCallback pop(&owner, 0);
            pop.RetrieveMessages("127.0.0.1", 110, "alice", "secret", m_dir.c_str(), &files);
            Play(script, 5, iCut);
        }
        size_t iAcked = iCut > 7 ? 2 : iCut > 5 ? 1 : 0;
        EXPECT_EQ(files.m_items.size(), iAcked);
        EXPECT_EQ(owner.iCalls, 1);
        EXPECT_EQ(owner.result, iCut > 7 ? CPOP3::RESULT_SUCCESS : CPOP3::RESULT_FAILURE);
        const char* want[] = {kMsg1Stored, kMsg2};
        for (size_t i = 0; i < files.m_items.size(); ++i)
            EXPECT_EQ(ReadAll(m_dir + "/" + files.m_items[i]), want[i]);
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directory(m_dir);
    }
}

TEST_F(Pop3Test, FailuresEndTheExchangeWithoutDeleting) {
    struct Case {
        const char* name;
        std::vector<Step> script;
        std::string sent;
    } cases[] = {
        {"wrong password",
         {{"", "+OK\r\n"}, {"USER alice", "+OK\r\n"}, {"PASS secret", "-ERR no\r\n"}, {"QUIT", "+OK\r\n"}},
         "USER alice\r\nPASS secret\r\nQUIT\r\n"},
        {"line longer than the buffer",
         {{"", "+OK\r\n"}, {"USER alice", "+OK\r\n"}, {"PASS secret", "+OK\r\n"}, {"STAT", "+OK 1 5000\r\n"},
          {"RETR 1", "+OK\r\n" + std::string(1500, 'x') + "\r\n.\r\n"}, {"QUIT", "+OK\r\n"}},
         "USER alice\r\nPASS secret\r\nSTAT\r\nRETR 1\r\nQUIT\r\n"},
        {"STAT without a count",
         {{"", "+OK\r\n"}, {"USER alice", "+OK\r\n"}, {"PASS secret", "+OK\r\n"}, {"STAT", "+OK\r\n"}},
         "USER alice\r\nPASS secret\r\nSTAT\r\n"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pop3Owner owner;
        CStringList files;
        CPOP3WithCallback pop(&owner, 0);
        pop.RetrieveMessages("127.0.0.1", 110, "alice", "secret", m_dir.c_str(), &files);
        EXPECT_EQ(Play(c.script, 300), c.sent);
        EXPECT_EQ(owner.iCalls, 1);
        EXPECT_EQ(owner.result, CPOP3::RESULT_FAILURE);
        EXPECT_TRUE(files.m_items.empty());
    }
}

TEST_F(Pop3Test, ABrokenReceiveFailsTheExchangeNotTheProgram) {
    Pop3Owner owner;
    CStringList files;
    CPOP3WithCallback pop(&owner, 0);
    pop.RetrieveMessages("127.0.0.1", 110, "alice", "secret", m_dir.c_str(), &files);
    CConnMgr::Latest()->Finish(CConnMgrCallback::OK_CONNECTED);
    CStreamSocket& sock = *CStreamSocket::Latest();
    sock.m_iReceiveError = WSAECONNRESET;
    sock.m_pCallback->StreamCallback(0, CStreamCallback::SE_DATAREADY, 0, nullptr);
    EXPECT_EQ(owner.iCalls, 1);
    EXPECT_EQ(owner.result, CPOP3::RESULT_FAILURE);
    EXPECT_EQ(pop.LastError(), WSAECONNRESET);
}

TEST_F(Pop3Test, ArgumentsThatWouldBreakACommandAreRefusedBeforeConnecting) {
    std::string longName(193, 'a'), longDir(247, 'd');
    struct Case {
        const char *user, *password, *dir;
    } cases[] = {{"alice\r\nDELE 1", "pw", nullptr},
                 {"alice", "pw\nDELE 1", nullptr},
                 {longName.c_str(), "pw", nullptr},
                 {"alice", longName.c_str(), nullptr},
                 {"alice", "pw", longDir.c_str()}};
    for (auto& c : cases) {
        Pop3Owner owner;
        CStringList files;
        CPOP3WithCallback pop(&owner, 0);
        pop.RetrieveMessages("127.0.0.1", 110, c.user, c.password, c.dir ? c.dir : m_dir.c_str(), &files);
        EXPECT_FALSE(CConnMgr::Latest()->m_bBusy);
        EXPECT_TRUE(CStreamSocket::Latest()->m_sent.empty());
        EXPECT_EQ(owner.iCalls, 1);
        EXPECT_EQ(owner.result, CPOP3::RESULT_FAILURE);
    }
}

TEST_F(Pop3Test, AnUnwritableDirectoryKeepsTheMessageOnTheServer) {
    Pop3Owner owner;
    CStringList files;
    CPOP3WithCallback pop(&owner, 0);
    std::string missing = m_dir + "/no/such/dir";
    pop.RetrieveMessages("127.0.0.1", 110, "alice", "secret", missing.c_str(), &files);
    std::string sent = Play(TwoMessages(), 100);
    EXPECT_EQ(sent, "USER alice\r\nPASS secret\r\nSTAT\r\nQUIT\r\n");
    EXPECT_EQ(owner.result, CPOP3::RESULT_FAILURE);
}

namespace {

struct SmtpOwner : CSMTPCallback {
    int iCalls = 0;
    CSMTP::RESULT result = CSMTP::RESULT_ABORT;
    void SMTPCallback(int, CSMTP::RESULT r) override { ++iCalls; result = r; }
};

}  // namespace

TEST(SmtpEngineTest, SendsTheTextDotStuffedAndSevenBitAfterMultiLineReplies) {
    SmtpOwner owner;
    CAddrList rcpts;
    rcpts.Add("a@x.org");
    rcpts.Add("b@y.org");
    std::istringstream text("Subject: t\n\n.\n.lead\ncaf\xe9\nlast without newline");
    CSMTPWithCallback smtp(&owner, 0);
    smtp.SendMessage("127.0.0.1", 25, &text, "me@z.org", &rcpts);
    char host[80];
    gethostname(host, sizeof host);
    std::vector<Step> script = {{"", "220-first\r\n220-second\r\n220 ready\r\n"},
                                {std::string("HELO ") + host, "250-hello\r\n250-SIZE 1000\r\n250 OK\r\n"},
                                {"MAIL FROM:<me@z.org>", "250 OK\r\n"},
                                {"RCPT TO:<a@x.org>", "250 OK\r\n"},
                                {"RCPT TO:<b@y.org>", "250 OK\r\n"},
                                {"DATA", "354 go\r\n"},
                                {"Subject: t\r\n\r\n..\r\n..lead\r\ncafi\r\nlast without newline\r\n.", "250 kept\r\n"},
                                {"QUIT", "221 bye\r\n"}};
    Play(script, 3);
    EXPECT_EQ(owner.iCalls, 1);
    EXPECT_EQ(owner.result, CSMTP::RESULT_SUCCESS);
    EXPECT_EQ(CStreamSocket::Latest()->m_sent.substr(CStreamSocket::Latest()->m_sent.size() - 6), "QUIT\r\n");
}

TEST(SmtpEngineTest, AReplyThatIsNoReplyFailsTheExchangeAfterQuit) {
    SmtpOwner owner;
    CAddrList rcpts;
    rcpts.Add("a@x.org");
    std::istringstream text("hi\n");
    CSMTPWithCallback smtp(&owner, 0);
    smtp.SendMessage("127.0.0.1", 25, &text, "me@z.org", &rcpts);
    std::string sent = Play({{"", "220 ready\r\n"}, {"", "hello there\r\n"}, {"QUIT", "221 bye\r\n"}}, 100);
    EXPECT_EQ(sent.substr(sent.size() - 6), "QUIT\r\n");
    EXPECT_EQ(owner.iCalls, 1);
    EXPECT_EQ(owner.result, CSMTP::RESULT_FAILURE);
}

TEST(SmtpEngineTest, AQueuedLineHoldsBackTheNextUntilItIsSent) {
    SmtpOwner owner;
    CAddrList rcpts;
    rcpts.Add("a@x.org");
    std::istringstream text(".one\ntwo\n");
    CSMTPWithCallback smtp(&owner, 0);
    smtp.SendMessage("127.0.0.1", 25, &text, "me@z.org", &rcpts);
    CConnMgr::Latest()->Finish(CConnMgrCallback::OK_CONNECTED);
    CStreamSocket& sock = *CStreamSocket::Latest();
    auto reply = [&](const char* r) {
        sock.m_incoming += r;
        sock.m_pCallback->StreamCallback(0, CStreamCallback::SE_DATAREADY, 0, nullptr);
    };
    for (const char* r : {"220 hi\r\n", "250 hi\r\n", "250 ok\r\n", "250 ok\r\n"}) reply(r);
    sock.m_bQueueSends = true;
    sock.m_sent.clear();
    reply("354 go\r\n");
    EXPECT_EQ(sock.m_sent, "..one\r\n");
    char* pLine = sock.m_pQueued;
    // The report for the one-character "." changes nothing.
    static char other[] = ".";
    sock.m_pCallback->StreamCallback(0, CStreamCallback::SE_DATASENT, 0, other);
    EXPECT_EQ(sock.m_sent, "..one\r\n");
    sock.m_bQueueSends = false;
    sock.m_pCallback->StreamCallback(0, CStreamCallback::SE_DATASENT, 0, pLine);
    EXPECT_EQ(sock.m_sent, "..one\r\ntwo\r\n.\r\n");
    reply("250 kept\r\n");
    reply("221 bye\r\n");
    EXPECT_EQ(owner.iCalls, 1);
    EXPECT_EQ(owner.result, CSMTP::RESULT_SUCCESS);
}

TEST(SmtpEngineTest, AddressesThatWouldBreakACommandAreRefusedBeforeConnecting) {
    for (const char* bad : {"me@z.org>\r\nRCPT TO:<evil@x.org", "x\n"}) {
        SmtpOwner owner;
        CAddrList rcpts;
        rcpts.Add(bad);
        std::istringstream text("hi\n");
        CSMTPWithCallback smtp(&owner, 0);
        smtp.SendMessage("127.0.0.1", 25, &text, "me@z.org", &rcpts);
        EXPECT_FALSE(CConnMgr::Latest()->m_bBusy);
        EXPECT_EQ(owner.iCalls, 1);
        EXPECT_EQ(owner.result, CSMTP::RESULT_FAILURE);
    }
}
