// CPOP3 against scripted servers on loopback: replies in every cut of reads,
// a cut of the connection after every byte, and the failures a real server
// will not produce on request.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <ctime>
#include <fstream>
#include <vector>

#include "cpop3.h"
#include "loopback.h"
#include "heldclock.h"
#include "owners.h"
#include "platform/window.h"
#include "protocols_env.h"
#include "scriptserver.h"
#include "win/testseam.h"

namespace {

// The cases play a script of expected commands and canned replies through a loopback server, start
// a retrieval against it and pump messages until the owner has its notice and the connection is
// over. Then they compare what the server received, the notices, the list of stored names and the
// files on disk. The fixture supplies the folder, the owner and a list; cases that loop reset the
// owner and empty the folder between rounds, because both would otherwise carry over.
const char kMsg1[] = "Subject: one\r\n\r\n..two dots\r\n.dot then text\r\nend\r\n";
// One leading dot is taken off each line that starts with one: "..two dots" becomes ".two dots"
// and ".dot then text" becomes "dot then text". The text is 49 bytes on the wire and 47 on disk, a
// difference the size limit case relies on.
const char kMsg1Stored[] = "Subject: one\r\n\r\n.two dots\r\ndot then text\r\nend\r\n";
// No line starts with a dot, so the wire form is also the stored form and files are compared with
// it directly. The lone CR must not be taken for the end of a line.
const char kMsg2[] = "Subject: two\r\n\r\nline with a lone \r inside\r\n";

const char kMsg3[] = "Subject: three\r\n\r\nthree\r\n";

// A server that does not know CAPA, and one that lists PIPELINING.
std::vector<Step> Login(const char* pszCapa = "-ERR unknown command\r\n") {
    // The step with the empty command is the greeting, which the server sends unasked. Cases
    // append their own steps from STAT on, so a changed login here changes the expected commands
    // in all of them.
    return {{"", "+OK ready\r\n"}, {"CAPA", pszCapa}, {"USER alice", "+OK\r\n"}, {"PASS secret", "+OK logged in\r\n"}};
}
const char kPipelining[] = "+OK list\r\nTOP\r\nUIDL\r\nPIPELINING\r\n.\r\n";

std::vector<Step> TwoMessages(const char* pszCapa = "-ERR unknown command\r\n") {
    auto s = Login(pszCapa);
    // The 320 of STAT does not match the messages, which make 49 + 43 = 92 bytes. Retrieval has to
    // go by the count of messages and the closing dot, not by that size.
    s.insert(s.end(), {{"STAT", "+OK 2 320\r\n"},
                       {"RETR 1", std::string("+OK\r\n") + kMsg1 + ".\r\n"},
                       {"DELE 1", "+OK\r\n"},
                       {"RETR 2", std::string("+OK\r\n") + kMsg2 + ".\r\n"},
                       {"DELE 2", "+OK\r\n"},
                       {"QUIT", "+OK bye\r\n"}});
    return s;
}

// The same with the commands sent ahead: both RETRs, then both DELEs once
// both messages are stored.
std::vector<Step> TwoMessagesPipelined(const char* pszSecondDele = "+OK\r\n") {
    // An empty pszSecondDele leaves DELE 2 without an answer, which the abort case needs to stop
    // the client between sending a DELE and hearing of it.
    auto s = Login(kPipelining);
    s.insert(s.end(), {{"STAT", "+OK 2 320\r\n"},
                       {"RETR 1", std::string("+OK\r\n") + kMsg1 + ".\r\n"},
                       {"RETR 2", std::string("+OK\r\n") + kMsg2 + ".\r\n"},
                       {"DELE 1", "+OK\r\n"},
                       {"DELE 2", pszSecondDele},
                       {"QUIT", "+OK bye\r\n"}});
    return s;
}

// First and Next step through the list by a position the list itself keeps, and a null pointer
// ends the walk. The copy gives the cases something they can index and compare.
std::vector<std::string> Items(CStringList& list) {
    std::vector<std::string> v;
    for (char* p = list.First(); p; p = list.Next()) v.push_back(p);
    return v;
}

class Pop3Test : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureWinsock();
        // Each case gets a folder of its own. A failed assertion in SetUp keeps the case's body
        // from running, so nothing is stored under an empty path.
        m_dir = MakeTempDir("pop3test");
        ASSERT_FALSE(m_dir.empty());
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // Runs one retrieval against srv until the notice has come and the
    // connection is over, then a little longer to catch a second notice.
    void Run(ScriptServer& srv, const char* user = "alice", const char* password = "secret",
             const char* dir = nullptr) {
        CPOP3WithCallback pop(&owner, 7);
        pop.RetrieveMessages("127.0.0.1", srv.Port(), user, password, dir ? dir : m_dir.c_str(), &files);
        EXPECT_TRUE(PumpUntil([&] { return owner.iCalls > 0 && (srv.Over() || !srv.Accepted()); }));
        PumpUntil([] { return false; }, 5);
        states = pop.States();
    }
    std::vector<std::string> Files() { return Items(files); }
    size_t FilesOnDisk() {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(m_dir), {}));
    }

    std::string m_dir;
    Pop3Owner owner;
    CStringList files;
    std::string states;  // where the last exchange went, for a failure's report
};

TEST_F(Pop3Test, RetrievesAndDeletesEveryMessageWhateverTheReadsLookLike) {
    const std::string kLogin = "CAPA\r\nUSER alice\r\nPASS secret\r\nSTAT\r\n";
    struct Case {
        const char* name;
        std::vector<Step> script;
        std::string sent;
    } cases[] = {
        {"one command at a time", TwoMessages(), kLogin + "RETR 1\r\nDELE 1\r\nRETR 2\r\nDELE 2\r\nQUIT\r\n"},
        {"capabilities without PIPELINING", TwoMessages("+OK\r\nUIDL\r\nPIPELININGS\r\n.\r\n"),
         kLogin + "RETR 1\r\nDELE 1\r\nRETR 2\r\nDELE 2\r\nQUIT\r\n"},
        {"pipelined", TwoMessagesPipelined(), kLogin + "RETR 1\r\nRETR 2\r\nDELE 1\r\nDELE 2\r\nQUIT\r\n"},
    };
    // One byte per read splits every CR LF between two reads.
    for (auto& c : cases) {
        for (size_t iChunk : {size_t(1), size_t(2), size_t(7), size_t(0)}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(iChunk));
            owner = Pop3Owner();
            CStringList fresh;
            ScriptServer srv(c.script, iChunk);
            {
                CPOP3WithCallback pop(&owner, 7);
                pop.RetrieveMessages("127.0.0.1", srv.Port(), "alice", "secret", m_dir.c_str(), &fresh);
                ASSERT_TRUE(PumpUntil([&] { return owner.iCalls > 0 && srv.Over(); }));
                states = pop.States();
            }
            EXPECT_EQ(srv.Mismatch(), "");
            EXPECT_EQ(srv.Received(), c.sent);
            EXPECT_EQ(owner.iCalls, 1) << states;
            EXPECT_EQ(owner.result, CPOP3::RESULT_SUCCESS) << states;
            auto names = Items(fresh);
            ASSERT_EQ(names.size(), 2u);
            for (auto& n : names) EXPECT_EQ(n.size(), 12u) << n;
            EXPECT_EQ(ReadFile(m_dir + "/" + names[0]), kMsg1Stored);
            EXPECT_EQ(ReadFile(m_dir + "/" + names[1]), kMsg2);
            for (auto& n : names) std::filesystem::remove(m_dir + "/" + n);
        }
    }
}

// The server goes away after every possible number of bytes: the list names
// exactly the messages whose DELE was acknowledged, each listed file is
// complete, and exactly one notice arrives.
TEST_F(Pop3Test, ACutAfterAnyByteLeavesAnExactList) {
    for (auto script : {TwoMessages(), TwoMessagesPipelined()}) {
        std::vector<long> ackEnds;  // reply bytes up to the end of each DELE's +OK
        long iTotal = 0;
        for (auto& s : script) {
            iTotal += static_cast<long>(s.reply.size());
            if (s.command.rfind("DELE", 0) == 0) ackEnds.push_back(iTotal);
        }
        const char* want[] = {kMsg1Stored, kMsg2};
        for (long iCut = 0; iCut <= iTotal; ++iCut) {
            SCOPED_TRACE((script[5].command == "DELE 1" ? "one at a time, cut after " : "pipelined, cut after ") +
                         std::to_string(iCut));
            owner = Pop3Owner();
            CStringList fresh;
            ScriptServer srv(script, 0, iCut);
            {
                CPOP3WithCallback pop(&owner, 0);
                pop.RetrieveMessages("127.0.0.1", srv.Port(), "alice", "secret", m_dir.c_str(), &fresh);
                ASSERT_TRUE(PumpUntil([&] { return owner.iCalls > 0 && srv.Over(); }));
                states = pop.States();
                PumpUntil([] { return false; }, 2);
            }
            size_t iAcked = 0;
            for (long e : ackEnds) iAcked += iCut >= e;
            auto names = Items(fresh);
            ASSERT_EQ(names.size(), iAcked);
            EXPECT_EQ(owner.iCalls, 1) << states;
            EXPECT_EQ(owner.result, iAcked == 2 ? CPOP3::RESULT_SUCCESS : CPOP3::RESULT_FAILURE) << states;
            for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(ReadFile(m_dir + "/" + names[i]), want[i]);
            std::filesystem::remove_all(m_dir);
            std::filesystem::create_directory(m_dir);
        }
    }
}

TEST_F(Pop3Test, FailuresEndTheExchangeWithoutDeleting) {
    auto with = [](std::vector<Step> tail) {
        auto s = Login();
        s.insert(s.end(), tail.begin(), tail.end());
        return s;
    };
    struct Case {
        const char* name;
        std::vector<Step> script;
        std::string sent;
        size_t iFilesOnDisk;  // a message that is not listed leaves none
    } cases[] = {
        {"wrong password",
         {{"", "+OK\r\n"}, {"CAPA", "-ERR\r\n"}, {"USER alice", "+OK\r\n"}, {"PASS secret", "-ERR no\r\n"},
          {"QUIT", "+OK\r\n"}},
         "CAPA\r\nUSER alice\r\nPASS secret\r\nQUIT\r\n", 0},
        {"unknown user", {{"", "+OK\r\n"}, {"CAPA", "-ERR\r\n"}, {"USER alice", "-ERR who\r\n"}, {"QUIT", "+OK\r\n"}},
         "CAPA\r\nUSER alice\r\nQUIT\r\n", 0},
        {"negative greeting, then a refusal",
         {{"", "-ERR busy\r\n"}, {"CAPA", "-ERR busy\r\n"}, {"USER alice", "-ERR busy\r\n"}, {"QUIT", "+OK\r\n"}},
         "CAPA\r\nUSER alice\r\nQUIT\r\n", 0},
        {"STAT without a count", with({{"STAT", "+OK\r\n"}}), "CAPA\r\nUSER alice\r\nPASS secret\r\nSTAT\r\n", 0},
        {"STAT in lower case", with({{"STAT", "+ok 1 20\r\n"}}), "CAPA\r\nUSER alice\r\nPASS secret\r\nSTAT\r\n", 0},
        // Counts no int holds are refused, not wrapped round to a small one.
        {"STAT count past 32 bits", with({{"STAT", "+OK 4294967298 100\r\n"}}),
         "CAPA\r\nUSER alice\r\nPASS secret\r\nSTAT\r\n", 0},
        {"STAT count past 31 bits", with({{"STAT", "+OK 2147483648 100\r\n"}}),
         "CAPA\r\nUSER alice\r\nPASS secret\r\nSTAT\r\n", 0},
        {"STAT count of twenty digits", with({{"STAT", "+OK 18446744073709551618 1\r\n"}}),
         "CAPA\r\nUSER alice\r\nPASS secret\r\nSTAT\r\n", 0},
        {"STAT count with a sign", with({{"STAT", "+OK -1 1\r\n"}}), "CAPA\r\nUSER alice\r\nPASS secret\r\nSTAT\r\n", 0},
        {"refused RETR", with({{"STAT", "+OK 1 20\r\n"}, {"RETR 1", "-ERR gone\r\n"}, {"QUIT", "+OK\r\n"}}),
         "CAPA\r\nUSER alice\r\nPASS secret\r\nSTAT\r\nRETR 1\r\nQUIT\r\n", 0},
        // The message stays on the server, and without an id nothing would
        // know it again: it leaves the list, file and all.
        {"refused DELE",
         with({{"STAT", "+OK 1 20\r\n"}, {"RETR 1", "+OK\r\nhi\r\n.\r\n"}, {"DELE 1", "-ERR locked\r\n"},
               {"QUIT", "+OK\r\n"}}),
         "CAPA\r\nUSER alice\r\nPASS secret\r\nSTAT\r\nRETR 1\r\nDELE 1\r\nQUIT\r\n", 0},
        {"a reply that is no reply", with({{"STAT", "hello there\r\n"}, {"QUIT", "+OK\r\n"}}),
         "CAPA\r\nUSER alice\r\nPASS secret\r\nSTAT\r\nQUIT\r\n", 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        owner = Pop3Owner();
        CStringList fresh;
        ScriptServer srv(c.script);
        {
            CPOP3WithCallback pop(&owner, 0);
            pop.RetrieveMessages("127.0.0.1", srv.Port(), "alice", "secret", m_dir.c_str(), &fresh);
            ASSERT_TRUE(PumpUntil([&] { return owner.iCalls > 0 && srv.Over(); }));
            states = pop.States();
        }
        EXPECT_EQ(srv.Received(), c.sent);
        EXPECT_EQ(owner.iCalls, 1) << states;
        EXPECT_EQ(owner.result, CPOP3::RESULT_FAILURE) << states;
        EXPECT_TRUE(Items(fresh).empty());
        EXPECT_EQ(FilesOnDisk(), c.iFilesOnDisk);
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directory(m_dir);
    }
}

// A NUL is a byte like any other: the line is stored whole, and a dot
// followed by a NUL is text, not the end of the message.
TEST_F(Pop3Test, EveryByteOfALineIsStoredANulIncluded) {
    const char kBody[] = "before\0after\r\n.\0\r\n\0\r\n", kStored[] = "before\0after\r\n\0\r\n\0\r\n";
    const std::string body(kBody, sizeof kBody - 1);
    auto s = Login();
    s.insert(s.end(), {{"STAT", "+OK 1 20\r\n"},
                       {"RETR 1", "+OK\r\n" + body + ".\r\n"},
                       {"DELE 1", "+OK\r\n"},
                       {"QUIT", "+OK\r\n"}});
    ScriptServer srv(s, 3);
    Run(srv);
    EXPECT_EQ(srv.Mismatch(), "");
    EXPECT_EQ(owner.result, CPOP3::RESULT_SUCCESS) << states;
    auto names = Files();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(ReadFile(m_dir + "/" + names[0]), std::string(kStored, sizeof kStored - 1));
}

// A server that goes silent ends the exchange after the limit, wherever it
// stops; one that keeps talking, however slowly in all, does not.
TEST_F(Pop3Test, ASilentServerTimesOutAndASlowOneDoesNot) {
    const DWORD kLimit = 300;
    auto with = [](std::vector<Step> tail) {
        auto s = Login();
        s.insert(s.end(), tail.begin(), tail.end());
        return s;
    };
    const std::string kBody = "Subject: slow\r\n\r\n" + std::string(80, 's') + "\r\n";
    struct Case {
        const char* name;
        std::vector<Step> script;
        size_t iChunk;
        CPOP3::RESULT result;
        size_t iListed;
    } cases[] = {
        {"no greeting", {{"", ""}}, 0, CPOP3::RESULT_FAILURE, 0},
        {"silent in the middle of a message",
         with({{"STAT", "+OK 1 99\r\n"}, {"RETR 1", "+OK\r\nSubject: cut\r\n"}, {"QUIT", "+OK\r\n"}}), 0,
         CPOP3::RESULT_FAILURE, 0},
        // QUIT goes out, and removes the message whose DELE is unanswered.
        {"DELE unanswered",
         with({{"STAT", "+OK 1 99\r\n"}, {"RETR 1", "+OK\r\n" + kBody + ".\r\n"}, {"DELE 1", ""},
               {"QUIT", "+OK\r\n"}}), 0, CPOP3::RESULT_FAILURE, 1},
        {"DELE unanswered, pipelined",
         [&] {
             auto s = Login(kPipelining);
             s.insert(s.end(), {{"STAT", "+OK 1 99\r\n"}, {"RETR 1", "+OK\r\n" + kBody + ".\r\n"}, {"DELE 1", ""},
                                {"QUIT", "+OK\r\n"}});
             return s;
         }(),
         0, CPOP3::RESULT_FAILURE, 1},
        {"QUIT unanswered", with({{"STAT", "+OK 0 0\r\n"}, {"QUIT", ""}}), 0, CPOP3::RESULT_SUCCESS, 0},
        {"a slow trickle, 40 ms a piece",
         with({{"STAT", "+OK 1 99\r\n"}, {"RETR 1", "+OK\r\n" + kBody + ".\r\n"}, {"DELE 1", "+OK\r\n"},
               {"QUIT", "+OK\r\n"}}), 16, CPOP3::RESULT_SUCCESS, 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        owner = Pop3Owner();
        CStringList fresh;
        ScriptServer srv(c.script, c.iChunk);
        srv.Pace(40);
        int iError = 0;
        {
            CPOP3WithCallback pop(&owner, 0);
            pop.SetTimeout(kLimit);
            pop.RetrieveMessages("127.0.0.1", srv.Port(), "alice", "secret", m_dir.c_str(), &fresh);
            ASSERT_TRUE(PumpUntil([&] { return owner.iCalls > 0; }, 10000));
            states = pop.States();
            iError = pop.LastError();
        }
        EXPECT_TRUE(PumpUntil([&] { return srv.Over(); }));
        EXPECT_EQ(owner.iCalls, 1) << states;
        EXPECT_EQ(owner.result, c.result) << states;
        if (c.result == CPOP3::RESULT_FAILURE) {
            EXPECT_EQ(iError, WSAETIMEDOUT);
        }
        EXPECT_EQ(Items(fresh).size(), c.iListed);
        // The session ends with QUIT even so, not waited for.
        std::string got = srv.Received();
        EXPECT_TRUE(got.size() >= 6 && got.compare(got.size() - 6, 6, "QUIT\r\n") == 0) << got;
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directory(m_dir);
    }
}

// The limit is on each silence, not on the whole exchange: a message that
// trickles in is waited for however long it takes in all, a server that
// falls silent for longer than the limit is not. The clock is held, so
// that the minutes pass in no time.
TEST_F(Pop3Test, ATrickleIsWaitedForAndALongSilenceIsNot) {
    HeldClock clock;
    const DWORD kLimit = 60000;
    auto s = Login();
    s.insert(s.end(), {{"STAT", "+OK 1 99\r\n"},
                       {"RETR 1", std::string("+OK\r\n") + kMsg1 + ".\r\n"},
                       {"DELE 1", "+OK\r\n"},
                       {"QUIT", "+OK\r\n"}});
    struct Case {
        const char* name;
        int iPaceMs;  // between two pieces of four bytes
        CPOP3::RESULT result;
        size_t iListed;
    } cases[] = {
        {"every gap under the limit", 50000, CPOP3::RESULT_SUCCESS, 1},
        {"one silence past the limit", 70000, CPOP3::RESULT_FAILURE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owner = Pop3Owner();
        CStringList fresh;
        ScriptServer srv(s, 4);
        srv.Pace(c.iPaceMs);
        int iError = 0;
        DWORD dwStart = GetTickCount();
        {
            CPOP3WithCallback pop(&owner, 0);
            pop.SetTimeout(kLimit);
            pop.RetrieveMessages("127.0.0.1", srv.Port(), "alice", "secret", m_dir.c_str(), &fresh);
            ASSERT_TRUE(PumpUntil([&] { return owner.iCalls > 0; }, 24 * 3600 * 1000));
            states = pop.States();
            iError = pop.LastError();
        }
        EXPECT_EQ(owner.result, c.result) << states;
        EXPECT_EQ(Items(fresh).size(), c.iListed);
        if (c.result == CPOP3::RESULT_SUCCESS)
            EXPECT_GT(GetTickCount() - dwStart, 10 * kLimit) << "the trickle outlasted the limit many times";
        else
            EXPECT_EQ(iError, WSAETIMEDOUT);
        PumpUntil([&] { return srv.Over(); }, 1000);
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directory(m_dir);
    }
}

// A message that grows past the size limit is not stored and stays on the
// server; the rest of it is read, and QUIT makes the DELEs before it count.
// One of exactly the limit is kept.
TEST_F(Pop3Test, AMessagePastTheSizeLimitIsDroppedAndStaysOnTheServer) {
    const std::string kBig = "Subject: big\r\n\r\n" + std::string(400, 'b') + "\r\n";
    auto s = Login();
    s.insert(s.end(), {{"STAT", "+OK 2 999\r\n"},
                       {"RETR 1", std::string("+OK\r\n") + kMsg1 + ".\r\n"},
                       {"DELE 1", "+OK\r\n"},
                       {"RETR 2", "+OK\r\n" + kBig + ".\r\n"},
                       {"QUIT", "+OK\r\n"}});
    ScriptServer srv(s);
    int iError = 0;
    {
        CPOP3WithCallback pop(&owner, 0);
        pop.SetSizeLimit(sizeof kMsg1Stored - 1);
        pop.RetrieveMessages("127.0.0.1", srv.Port(), "alice", "secret", m_dir.c_str(), &files);
        ASSERT_TRUE(PumpUntil([&] { return owner.iCalls > 0 && srv.Over(); }));
        states = pop.States();
        iError = pop.LastError();
    }
    EXPECT_EQ(owner.iCalls, 1) << states;
    EXPECT_EQ(owner.result, CPOP3::RESULT_FAILURE) << states;
    EXPECT_EQ(iError, WSAEMSGSIZE);
    auto names = Files();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(ReadFile(m_dir + "/" + names[0]), kMsg1Stored);
    EXPECT_EQ(FilesOnDisk(), 1u);
    EXPECT_EQ(srv.Received().find("DELE 2"), std::string::npos);
    EXPECT_EQ(srv.Mismatch(), "");
    EXPECT_EQ(srv.Received(), "CAPA\r\nUSER alice\r\nPASS secret\r\nSTAT\r\nRETR 1\r\nDELE 1\r\nRETR 2\r\nQUIT\r\n");
}

// With a file of remembered ids: a message stored before is deleted, not
// fetched; ids the server no longer lists are dropped; a listing that
// cannot be trusted, or a server without UIDL, leaves retrieval as it was.
TEST_F(Pop3Test, RememberedIdsSkipWhatWasStoredBefore) {
    auto with = [](std::vector<Step> tail) {
        auto s = Login();
        s.insert(s.end(), tail.begin(), tail.end());
        return s;
    };
    const std::vector<Step> kBoth = {{"RETR 1", std::string("+OK\r\n") + kMsg1 + ".\r\n"}, {"DELE 1", "+OK\r\n"},
                                     {"RETR 2", std::string("+OK\r\n") + kMsg2 + ".\r\n"}, {"DELE 2", "+OK\r\n"},
                                     {"QUIT", "+OK\r\n"}};
    auto then = [&](std::vector<Step> s) {
        s.insert(s.end(), kBoth.begin(), kBoth.end());
        return s;
    };
    struct Case {
        const char* name;
        std::string before;  // the file's contents
        std::vector<Step> script;
        size_t iListed;
        std::string after;
    } cases[] = {
        {"one stored before, one gone from the server", "gone\nid-a\n",
         with({{"STAT", "+OK 2 99\r\n"}, {"UIDL", "+OK\r\n1 id-a\r\n2 id-b\r\n.\r\n"}, {"DELE 1", "+OK\r\n"},
               {"RETR 2", std::string("+OK\r\n") + kMsg2 + ".\r\n"}, {"DELE 2", "+OK\r\n"}, {"QUIT", "+OK\r\n"}}),
         1, "id-a\nid-b\n"},
        {"a line cut short is not an id", "id-a", then(with({{"STAT", "+OK 2 99\r\n"},
                                                            {"UIDL", "+OK\r\n1 id-a\r\n2 id-b\r\n.\r\n"}})),
         2, "id-a\nid-b\n"},
        {"no UIDL", "id-a\n", then(with({{"STAT", "+OK 2 99\r\n"}, {"UIDL", "-ERR unknown command\r\n"}})), 2,
         "id-a\n"},
        {"two messages with one id", "id-a\n",
         then(with({{"STAT", "+OK 2 99\r\n"}, {"UIDL", "+OK\r\n1 id-a\r\n2 id-a\r\n.\r\n"}})), 2, "id-a\n"},
        {"a message without an id", "id-a\n",
         then(with({{"STAT", "+OK 2 99\r\n"}, {"UIDL", "+OK\r\n1 id-a\r\n.\r\n"}})), 2, "id-a\n"},
        {"a number beyond the count", "id-a\n",
         then(with({{"STAT", "+OK 2 99\r\n"}, {"UIDL", "+OK\r\n1 id-a\r\n3 id-b\r\n.\r\n"}})), 2, "id-a\n"},
        {"an empty mailbox forgets every id", "id-a\nid-b\n", with({{"STAT", "+OK 0 0\r\n"}, {"QUIT", "+OK\r\n"}}),
         0, ""},
        // Real servers give ids longer than the 70 characters of RFC 1939:
        // each still protects its message.
        {"ids of 300 characters", std::string(300, 'a') + "\n",
         with({{"STAT", "+OK 2 99\r\n"},
               {"UIDL", "+OK\r\n1 " + std::string(300, 'a') + "\r\n2 " + std::string(300, 'b') + "\r\n.\r\n"},
               {"DELE 1", "+OK\r\n"}, {"RETR 2", std::string("+OK\r\n") + kMsg2 + ".\r\n"}, {"DELE 2", "+OK\r\n"},
               {"QUIT", "+OK\r\n"}}),
         1, std::string(300, 'a') + "\n" + std::string(300, 'b') + "\n"},
    };
    const std::string seen = m_dir + "/uidl.txt", messages = m_dir + "/messages";
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directory(messages);
        { std::ofstream(seen, std::ios::binary) << c.before; }
        owner = Pop3Owner();
        CStringList fresh;
        ScriptServer srv(c.script);
        {
            CPOP3WithCallback pop(&owner, 0);
            pop.SetSeenIdsFile(seen.c_str());
            pop.RetrieveMessages("127.0.0.1", srv.Port(), "alice", "secret", messages.c_str(), &fresh);
            ASSERT_TRUE(PumpUntil([&] { return owner.iCalls > 0 && srv.Over(); }));
            states = pop.States();
        }
        EXPECT_EQ(srv.Mismatch(), "");
        EXPECT_EQ(owner.result, CPOP3::RESULT_SUCCESS) << states;
        EXPECT_EQ(Items(fresh).size(), c.iListed);
        // Order within the file is not kept; the set is what counts.
        std::string after = ReadFile(seen);
        std::vector<std::string> got, want;
        for (auto* v : {&after, &c.after}) {
            std::vector<std::string>& out = v == &after ? got : want;
            for (size_t i = 0, j; (j = v->find('\n', i)) != std::string::npos; i = j + 1) out.push_back(v->substr(i, j - i));
            std::sort(out.begin(), out.end());
        }
        EXPECT_EQ(got, want);
        std::filesystem::remove_all(messages);
    }
}

TEST_F(Pop3Test, AnEmptyMailboxSucceedsWithAnEmptyList) {
    auto s = Login();
    s.insert(s.end(), {{"STAT", "+OK 0 0\r\n"}, {"QUIT", "+OK\r\n"}});
    ScriptServer srv(s);
    Run(srv);
    EXPECT_EQ(srv.Received(), "CAPA\r\nUSER alice\r\nPASS secret\r\nSTAT\r\nQUIT\r\n");
    EXPECT_EQ(owner.iCalls, 1) << states;
    EXPECT_EQ(owner.result, CPOP3::RESULT_SUCCESS) << states;
    EXPECT_TRUE(Files().empty());
}

TEST_F(Pop3Test, AResetConnectionFailsTheExchangeNotTheProgram) {
    auto s = Login();
    s.insert(s.end(), {{"STAT", "+OK 1 20\r\n"}, {"RETR 1", "+OK\r\npart of a mess"}});
    long iCut = 0;
    for (auto& st : s) iCut += static_cast<long>(st.reply.size());
    ScriptServer srv(s, 0, iCut);
    srv.ResetOnCut();
    Run(srv);
    EXPECT_EQ(owner.iCalls, 1) << states;
    EXPECT_EQ(owner.result, CPOP3::RESULT_FAILURE) << states;
    EXPECT_TRUE(Files().empty());
    EXPECT_EQ(srv.Received().find("DELE"), std::string::npos);
}

TEST_F(Pop3Test, ArgumentsThatWouldBreakACommandAreRefusedBeforeConnecting) {
    std::string longName(193, 'a'), longestName(192, 'a'), longDir(247, 'd');
    struct Case {
        const char *user, *password, *dir;
    } cases[] = {{"alice\r\nDELE 1", "pw", nullptr},
                 {"alice", "pw\nDELE 1", nullptr},
                 {"alice", "pw\r", nullptr},
                 {longName.c_str(), "pw", nullptr},
                 {"alice", longName.c_str(), nullptr},
                 {"alice", "pw", longDir.c_str()}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.user);
        owner = Pop3Owner();
        ScriptServer srv(std::vector<Step>{{"", "+OK\r\n"}});
        CPOP3WithCallback pop(&owner, 0);
        pop.RetrieveMessages("127.0.0.1", srv.Port(), c.user, c.password, c.dir ? c.dir : m_dir.c_str(), &files);
        EXPECT_EQ(owner.iCalls, 1) << states;
        EXPECT_EQ(owner.result, CPOP3::RESULT_FAILURE) << states;
        PumpUntil([] { return false; }, 20);
        EXPECT_FALSE(srv.Accepted());
    }
    // The longest values that fit go out whole.
    ScriptServer srv(std::vector<Step>{{"", "+OK\r\n"}, {"CAPA", "-ERR\r\n"}, {"USER " + longestName, "+OK\r\n"}, {"PASS " + longestName, "-ERR\r\n"},
                      {"QUIT", "+OK\r\n"}});
    owner = Pop3Owner();
    Run(srv, longestName.c_str(), longestName.c_str());
    EXPECT_EQ(srv.Mismatch(), "");
    EXPECT_EQ(srv.Received().size(), 6 + 2 * (5 + 192 + 2) + 6);
}

TEST_F(Pop3Test, AnUnwritableDirectoryKeepsTheMessageOnTheServer) {
    auto s = Login();
    s.insert(s.end(), {{"STAT", "+OK 1 20\r\n"}, {"QUIT", "+OK\r\n"}});
    ScriptServer srv(s);
    std::string missing = m_dir + "/no/such/dir";
    Run(srv, "alice", "secret", missing.c_str());
    EXPECT_EQ(srv.Received(), "CAPA\r\nUSER alice\r\nPASS secret\r\nSTAT\r\nQUIT\r\n");
    EXPECT_EQ(owner.result, CPOP3::RESULT_FAILURE) << states;
    EXPECT_TRUE(Files().empty());
}

TEST_F(Pop3Test, ARefusedConnectionFailsOnce) {
    CPOP3WithCallback pop(&owner, 0);
    pop.RetrieveMessages("127.0.0.1", harness::UnusedLoopbackPort(), "alice", "secret", m_dir.c_str(), &files);
    ASSERT_TRUE(PumpUntil([&] { return owner.iCalls > 0; }));
    states = pop.States();
    PumpUntil([] { return false; }, 20);
    EXPECT_EQ(owner.iCalls, 1) << states;
    EXPECT_EQ(owner.result, CPOP3::RESULT_FAILURE) << states;
    EXPECT_EQ(pop.LastError(), WSAECONNREFUSED);
}

TEST_F(Pop3Test, AbortTellsTheOwnerOnlyWhenAskedTo) {
    {
        // While connecting, without a notice.
        ScriptServer srv(std::vector<Step>{{"", "+OK\r\n"}});
        CPOP3WithCallback pop(&owner, 0);
        pop.RetrieveMessages("127.0.0.1", srv.Port(), "alice", "secret", m_dir.c_str(), &files);
        pop.Abort(FALSE);
        PumpUntil([] { return false; }, 20);
        EXPECT_EQ(owner.iCalls, 0) << states;
    }
    {
        // Waiting for the password's reply, with one.
        ScriptServer srv(std::vector<Step>{{"", "+OK\r\n"}, {"CAPA", "-ERR\r\n"}, {"USER alice", "+OK\r\n"}});
        CPOP3WithCallback pop(&owner, 0);
        pop.RetrieveMessages("127.0.0.1", srv.Port(), "alice", "secret", m_dir.c_str(), &files);
        ASSERT_TRUE(PumpUntil([&] { return srv.Received().find("PASS") != std::string::npos; }));
        pop.Abort(TRUE);
        EXPECT_EQ(owner.iCalls, 1) << states;
        EXPECT_EQ(owner.result, CPOP3::RESULT_ABORT) << states;
        EXPECT_TRUE(PumpUntil([&] { return srv.Over(); }));
        pop.Abort(TRUE);  // stopped: nothing more
        EXPECT_EQ(owner.iCalls, 1) << states;
    }
    {
        CPOP3WithCallback never(&owner, 0);  // destroyed unstarted
    }
    EXPECT_EQ(owner.iCalls, 1) << states;
}

// An abort ends the session with QUIT, which makes the server remove what
// DELE marked: a message whose DELE is on its way when the owner aborts is
// removed with the others, so its stored file must be in the owner's list;
// so must every message of a pipelined batch whose DELEs went out.
TEST_F(Pop3Test, AnAbortWhileDeleIsUnansweredListsThatMessage) {
    auto serial = Login();
    serial.insert(serial.end(), {{"STAT", "+OK 2 40\r\n"},
                                 {"RETR 1", std::string("+OK\r\n") + kMsg1 + ".\r\n"},
                                 {"DELE 1", "+OK\r\n"},
                                 {"RETR 2", std::string("+OK\r\n") + kMsg2 + ".\r\n"},
                                 {"DELE 2", ""},
                                 {"QUIT", "+OK bye\r\n"}});
    for (auto s : {serial, TwoMessagesPipelined("")}) {
        SCOPED_TRACE(s[1].reply);
        CStringList files;
        ScriptServer srv(s);
        CPOP3WithCallback pop(&owner, 0);
        pop.RetrieveMessages("127.0.0.1", srv.Port(), "alice", "secret", m_dir.c_str(), &files);
        ASSERT_TRUE(PumpUntil([&] { return srv.Received().find("DELE 2\r\n") != std::string::npos; }));
        pop.Abort(FALSE);
        EXPECT_TRUE(PumpUntil([&] { return srv.Over(); }));
        EXPECT_EQ(srv.Mismatch(), "");
        EXPECT_EQ(srv.Received().substr(srv.Received().size() - 14), "DELE 2\r\nQUIT\r\n");
        EXPECT_EQ(owner.iCalls, 0) << states;
        auto names = Items(files);
        ASSERT_EQ(names.size(), 2u);
        EXPECT_EQ(ReadFile(m_dir + "/" + names[0]), kMsg1Stored);
        EXPECT_EQ(ReadFile(m_dir + "/" + names[1]), kMsg2);
    }
}

// With PIPELINING the RETRs go out together, before any reply, and the
// DELEs only once every message of the batch has been read (and stored):
// the server, writing each piece only after the client has read the one
// before, sees when each command was sent.
TEST_F(Pop3Test, PipelinedRetrsGoAheadAndDelesFollowTheWholeBatch) {
    auto s = Login(kPipelining);
    s.insert(s.end(), {{"STAT", "+OK 3 99\r\n"},
                       {"RETR 1", std::string("+OK\r\n") + kMsg1 + ".\r\n"},
                       {"RETR 2", std::string("+OK\r\n") + kMsg2 + ".\r\n"},
                       {"RETR 3", std::string("+OK\r\n") + kMsg3 + ".\r\n"},
                       {"DELE 1", "+OK\r\n"},
                       {"DELE 2", "+OK\r\n"},
                       {"DELE 3", "+OK\r\n"},
                       {"QUIT", "+OK bye\r\n"}});
    long iRetrReplies = 0;  // reply bytes up to the end of the last message
    for (size_t i = 0; s[i].command != "DELE 1"; ++i) iRetrReplies += static_cast<long>(s[i].reply.size());
    ScriptServer srv(s, 5);
    Run(srv);
    EXPECT_EQ(srv.Mismatch(), "");
    EXPECT_EQ(srv.Received(), "CAPA\r\nUSER alice\r\nPASS secret\r\nSTAT\r\nRETR 1\r\nRETR 2\r\nRETR 3\r\nDELE 1\r\nDELE 2\r\n"
                              "DELE 3\r\nQUIT\r\n");
    EXPECT_EQ(owner.result, CPOP3::RESULT_SUCCESS) << states;
    auto at = [&](const char* line) { return srv.ArrivalOf(line) ? srv.ArrivalOf(line)->iWritten : -1; };
    EXPECT_EQ(at("RETR 3"), at("RETR 1"));
    EXPECT_EQ(at("DELE 3"), at("DELE 1"));
    EXPECT_GE(at("DELE 1"), iRetrReplies);
    auto names = Files();
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(ReadFile(m_dir + "/" + names[0]), kMsg1Stored);
    EXPECT_EQ(ReadFile(m_dir + "/" + names[1]), kMsg2);
    EXPECT_EQ(ReadFile(m_dir + "/" + names[2]), kMsg3);
}

// However many messages STAT claims, the commands in flight stay bounded;
// a refused RETR stops the window, and the RETRs already sent are
// answered before QUIT.
TEST_F(Pop3Test, TheWindowIsBoundedWhateverTheCountAndARefusalStopsIt) {
    auto s = Login(kPipelining);
    s.push_back({"STAT", "+OK " + std::to_string(INT_MAX_TARGET) + " 1\r\n"});
    for (int i = 1; i <= CPOP3::PIPELINE_WINDOW; ++i) s.push_back({"RETR " + std::to_string(i), "-ERR no such message\r\n"});
    s.push_back({"QUIT", "+OK\r\n"});
    ScriptServer srv(s);
    int iRetrs = 0;
    {
        CPOP3WithCallback pop(&owner, 0);
        pop.RetrieveMessages("127.0.0.1", srv.Port(), "alice", "secret", m_dir.c_str(), &files);
        ASSERT_TRUE(PumpUntil([&] { return owner.iCalls > 0 && srv.Over(); }));
        states = pop.States();
        EXPECT_STREQ(pop.LastReply(), "no such message");
    }
    EXPECT_EQ(srv.Mismatch(), "");
    for (const auto& a : srv.Arrivals()) {
        if (a.line.rfind("RETR", 0) != 0) continue;
        ++iRetrs;
        EXPECT_EQ(a.iWritten, srv.ArrivalOf("RETR 1")->iWritten) << a.line << " was sent after a reply";
    }
    EXPECT_EQ(iRetrs, CPOP3::PIPELINE_WINDOW);
    EXPECT_EQ(owner.result, CPOP3::RESULT_FAILURE) << states;
    EXPECT_TRUE(Files().empty());
}

// A refusal or a message that cannot be stored in the middle of a pipelined
// run: what came before it is stored and deleted, nothing after it is
// asked for, and the DELEs already sent count.
TEST_F(Pop3Test, PipelinedFailuresKeepWhatCameBefore) {
    const std::string kBig = "Subject: big\r\n\r\n" + std::string(400, 'b') + "\r\n";
    auto retr = [](int i, const std::string& text) { return Step{"RETR " + std::to_string(i), "+OK\r\n" + text + ".\r\n"}; };
    auto ok = [](const char* command) { return Step{command, "+OK\r\n"}; };
    struct Case {
        const char* name;
        const char* ids;  // the file of ids before, or none
        std::vector<Step> tail;  // after STAT
        std::string sent;        // from STAT on
        std::vector<std::string> listed;
        size_t iFilesOnDisk;
        CPOP3::RESULT result;
        bool bLimit = false;  // the size limit below kBig
    } cases[] = {
        {"a refused RETR", nullptr,
         {retr(1, kMsg1), {"RETR 2", "-ERR gone\r\n"}, retr(3, kMsg3), ok("DELE 1"), ok("QUIT")},
         "STAT\r\nRETR 1\r\nRETR 2\r\nRETR 3\r\nDELE 1\r\nQUIT\r\n", {kMsg1Stored}, 1, CPOP3::RESULT_FAILURE},
        // The refused message stays on the server and, without an id, leaves
        // the list, file and all.
        {"a refused DELE", nullptr,
         {retr(1, kMsg1), retr(2, kMsg2), retr(3, kMsg3), ok("DELE 1"), {"DELE 2", "-ERR locked\r\n"}, ok("DELE 3"),
          ok("QUIT")},
         "STAT\r\nRETR 1\r\nRETR 2\r\nRETR 3\r\nDELE 1\r\nDELE 2\r\nDELE 3\r\nQUIT\r\n", {kMsg1Stored, kMsg3}, 2,
         CPOP3::RESULT_FAILURE},
        // With ids each is listed once its id is remembered.
        {"a refused DELE, with ids", "",
         {{"UIDL", "+OK\r\n1 a\r\n2 b\r\n3 c\r\n.\r\n"}, retr(1, kMsg1), retr(2, kMsg2), retr(3, kMsg3), ok("DELE 1"),
          {"DELE 2", "-ERR locked\r\n"}, ok("DELE 3"), ok("QUIT")},
         "STAT\r\nUIDL\r\nRETR 1\r\nRETR 2\r\nRETR 3\r\nDELE 1\r\nDELE 2\r\nDELE 3\r\nQUIT\r\n", {kMsg1Stored, kMsg2, kMsg3},
         3, CPOP3::RESULT_FAILURE},
        {"a stored message is deleted ahead", "b\n",
         {{"UIDL", "+OK\r\n1 a\r\n2 b\r\n3 c\r\n.\r\n"}, retr(1, kMsg1), ok("DELE 2"), retr(3, kMsg3), ok("DELE 1"),
          ok("DELE 3"), ok("QUIT")},
         "STAT\r\nUIDL\r\nRETR 1\r\nDELE 2\r\nRETR 3\r\nDELE 1\r\nDELE 3\r\nQUIT\r\n", {kMsg1Stored, kMsg3}, 2,
         CPOP3::RESULT_SUCCESS},
        // The message past the limit and those after it are read, not
        // stored; the one before is listed and deleted, with QUIT.
        {"past the size limit", nullptr, {retr(1, kMsg1), retr(2, kBig), retr(3, kMsg3), ok("DELE 1"), ok("QUIT")},
         "STAT\r\nRETR 1\r\nRETR 2\r\nRETR 3\r\nDELE 1\r\nQUIT\r\n", {kMsg1Stored}, 1, CPOP3::RESULT_FAILURE, true},
    };
    const std::string seen = m_dir + "/uidl.txt", messages = m_dir + "/messages";
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directory(messages);
        if (c.ids) std::ofstream(seen, std::ios::binary) << c.ids;
        auto s = Login(kPipelining);
        s.push_back({"STAT", "+OK 3 99\r\n"});
        s.insert(s.end(), c.tail.begin(), c.tail.end());
        owner = Pop3Owner();
        CStringList fresh;
        ScriptServer srv(s);
        {
            CPOP3WithCallback pop(&owner, 0);
            if (c.ids) pop.SetSeenIdsFile(seen.c_str());
            if (c.bLimit) pop.SetSizeLimit(static_cast<DWORD>(kBig.size() - 1));
            pop.RetrieveMessages("127.0.0.1", srv.Port(), "alice", "secret", messages.c_str(), &fresh);
            ASSERT_TRUE(PumpUntil([&] { return owner.iCalls > 0 && srv.Over(); }));
        }
        EXPECT_EQ(srv.Received(), "CAPA\r\nUSER alice\r\nPASS secret\r\n" + c.sent);
        if (c.ids) {
            // UIDL goes with STAT, before STAT's reply.
            ASSERT_NE(srv.ArrivalOf("UIDL"), nullptr);
            EXPECT_EQ(srv.ArrivalOf("UIDL")->iWritten, srv.ArrivalOf("STAT")->iWritten);
        }
        EXPECT_EQ(owner.iCalls, 1) << states;
        EXPECT_EQ(owner.result, c.result) << states;
        std::vector<std::string> texts;
        for (auto& n : Items(fresh)) texts.push_back(ReadFile(messages + "/" + n));
        EXPECT_EQ(texts, c.listed);
        EXPECT_EQ(static_cast<size_t>(std::distance(std::filesystem::directory_iterator(messages), {})), c.iFilesOnDisk);
        std::filesystem::remove_all(messages);
        std::filesystem::remove(seen);
    }
}

// A server that pipelines gets USER, PASS, STAT (and UIDL, with ids) in one
// write; QUIT goes in the write of the last DELEs where ids tell the next
// session what a lost DELE reply did, and after their replies where none
// would. After a refusal the replies still due are read before QUIT's.
TEST_F(Pop3Test, APipeliningServerGetsTheSignInInOneWriteAndQuitWithTheDeles) {
    auto ok = [](const char* command) { return Step{command, "+OK\r\n"}; };
    auto retr = [](int i) { return Step{"RETR " + std::to_string(i), std::string("+OK\r\n") + (i == 1 ? kMsg1 : kMsg2) + ".\r\n"}; };
    const Step kQuitLate = {"QUIT", "+OK bye\r\n", 150};
    struct Case {
        const char* name;
        bool bIds;
        std::vector<Step> tail;  // after CAPA
        std::vector<std::string> together;  // sent in one write with the first
        const char* quitWith;  // QUIT sent in the write of this line; "" after every reply; null: either
        size_t iListed;
    } cases[] = {
        {"with ids", true,
         {ok("USER alice"), ok("PASS secret"), {"STAT", "+OK 2 99\r\n"}, {"UIDL", "+OK\r\n1 a\r\n2 b\r\n.\r\n"}, retr(1),
          retr(2), ok("DELE 1"), ok("DELE 2"), ok("QUIT")},
         {"USER alice", "PASS secret", "STAT", "UIDL"}, "DELE 1", 2},
        {"without ids", false,
         {ok("USER alice"), ok("PASS secret"), {"STAT", "+OK 2 99\r\n"}, retr(1), retr(2), ok("DELE 1"), ok("DELE 2"), ok("QUIT")},
         {"USER alice", "PASS secret", "STAT"}, "", 2},
        {"a refused password, with ids", true,
         {ok("USER alice"), {"PASS secret", "-ERR no\r\n"}, {"STAT", "-ERR no\r\n"}, {"UIDL", "-ERR no\r\n"}, kQuitLate},
         {"USER alice", "PASS secret", "STAT", "UIDL"}, nullptr, 0},
        {"a refused name", false,
         {{"USER alice", "-ERR who\r\n"}, {"PASS secret", "-ERR no\r\n"}, {"STAT", "-ERR no\r\n"}, kQuitLate},
         {"USER alice", "PASS secret", "STAT"}, nullptr, 0},
    };
    const std::string seen = m_dir + "/uidl.txt", messages = m_dir + "/messages";
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directory(messages);
        WriteFile(seen, "");
        std::vector<Step> s = {{"", "+OK ready\r\n"}, {"CAPA", kPipelining}};
        s.insert(s.end(), c.tail.begin(), c.tail.end());
        owner = Pop3Owner();
        CStringList fresh;
        ScriptServer srv(s, 5);
        DWORD dwStart = GetTickCount();
        {
            CPOP3WithCallback pop(&owner, 0);
            if (c.bIds) pop.SetSeenIdsFile(seen.c_str());
            pop.RetrieveMessages("127.0.0.1", srv.Port(), "alice", "secret", messages.c_str(), &fresh);
            ASSERT_TRUE(PumpUntil([&] { return owner.iCalls > 0 && srv.Over(); }));
            states = pop.States();
        }
        EXPECT_EQ(srv.Mismatch(), "");
        EXPECT_EQ(owner.iCalls, 1) << states;
        EXPECT_EQ(owner.result, c.iListed > 0 ? CPOP3::RESULT_SUCCESS : CPOP3::RESULT_FAILURE) << states;
        EXPECT_EQ(Items(fresh).size(), c.iListed);
        auto at = [&](const std::string& line) { return srv.ArrivalOf(line) ? srv.ArrivalOf(line)->iWritten : -1; };
        for (auto& line : c.together) EXPECT_EQ(at(line), at(c.together[0])) << line;
        if (c.quitWith && *c.quitWith) {
            EXPECT_EQ(at("QUIT"), at(c.quitWith));
        } else if (c.quitWith) {
            EXPECT_EQ(at("QUIT"), srv.Written() - static_cast<long>(s.back().reply.size())) << "QUIT before a reply";
        } else {
            EXPECT_GE(GetTickCount() - dwStart, static_cast<DWORD>(kQuitLate.iDelayMs)) << "QUIT's reply unread";
        }
        std::filesystem::remove_all(messages);
    }
}

// The RETRs ahead are as many as WINDOW_BYTES holds of messages of the
// mean size STAT gives; the window is topped up as messages arrive.
TEST_F(Pop3Test, TheWindowHoldsWhatTheMeanSizeOfAMessageFills) {
    const unsigned long kMean[] = {CPOP3::WINDOW_BYTES / 2 + 1, CPOP3::WINDOW_BYTES / 3 + 1, 1000};
    const int kAheadOfTheFirst[] = {0, 1, 2};  // RETRs sent with RETR 1
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(kMean[i]);
        auto s = Login(kPipelining);
        s.insert(s.end(), {{"STAT", "+OK 3 " + std::to_string(3 * kMean[i]) + "\r\n"},
                           {"RETR 1", std::string("+OK\r\n") + kMsg1 + ".\r\n"},
                           {"RETR 2", std::string("+OK\r\n") + kMsg2 + ".\r\n"},
                           {"RETR 3", std::string("+OK\r\n") + kMsg3 + ".\r\n"},
                           {"DELE 1", "+OK\r\n"}, {"DELE 2", "+OK\r\n"}, {"DELE 3", "+OK\r\n"}, {"QUIT", "+OK\r\n"}});
        owner = Pop3Owner();
        while (char* p = files.First()) files.Delete(p);
        ScriptServer srv(s, 5);
        Run(srv);
        EXPECT_EQ(srv.Mismatch(), "");
        EXPECT_EQ(owner.result, CPOP3::RESULT_SUCCESS) << states;
        EXPECT_EQ(Files().size(), 3u);
        long iFirst = srv.ArrivalOf("RETR 1")->iWritten;
        for (int n = 2; n <= 3; ++n) {
            long iAt = srv.ArrivalOf("RETR " + std::to_string(n))->iWritten;
            if (n - 1 <= kAheadOfTheFirst[i])
                EXPECT_EQ(iAt, iFirst) << n;
            else
                EXPECT_GT(iAt, iFirst) << n;
        }
        for (auto& n : Files()) std::filesystem::remove(m_dir + "/" + n);
    }
}

// Retrievals started in the same second draw the same letters: the names
// the directory holds are drawn again, and no message overwrites another.
TEST_F(Pop3Test, RetrievalsInTheSameSecondNeverShareAName) {
    auto one = [](const char* text) {
        auto s = Login();
        s.insert(s.end(), {{"STAT", "+OK 1 9\r\n"}, {"RETR 1", std::string("+OK\r\n") + text + ".\r\n"}, {"DELE 1", "+OK\r\n"},
                           {"QUIT", "+OK\r\n"}});
        return s;
    };
    bool bSameSecond = false;
    for (int iTry = 0; iTry < 5 && !bSameSecond; ++iTry) {
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directory(m_dir);
        while (char* p = files.First()) files.Delete(p);
        std::time_t start = std::time(nullptr);
        for (const char* text : {kMsg1, kMsg2}) {
            owner = Pop3Owner();
            ScriptServer srv(one(text));
            Run(srv);
            EXPECT_EQ(owner.result, CPOP3::RESULT_SUCCESS) << states;
        }
        bSameSecond = std::time(nullptr) == start;
    }
    ASSERT_TRUE(bSameSecond) << "no two retrievals within one second";
    auto names = Files();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_NE(names[0], names[1]);
    EXPECT_EQ(ReadFile(m_dir + "/" + names[0]), kMsg1Stored);
    EXPECT_EQ(ReadFile(m_dir + "/" + names[1]), kMsg2);
}

// The owner's form: the notice is a posted message to its window.
LRESULT CALLBACK RecordingWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The window procedure has no object to record into, so the pairs of wParam and lParam go to a
// global, which the case clears before it starts.
std::vector<std::pair<WPARAM, LPARAM>> g_notices;
LRESULT CALLBACK RecordingWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_USER) g_notices.emplace_back(wParam, lParam);
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

TEST_F(Pop3Test, WithWinMsgPostsTheResultToTheOwnersWindow) {
    WNDCLASS wc{};
    wc.lpfnWndProc = RecordingWndProc;
    wc.hInstance = platform::AppInstance();
    wc.lpszClassName = "Pop3Owner";
    RegisterClass(&wc);
    HWND hwnd = CreateWindow("Pop3Owner", "", 0, 0, 0, 0, 0, nullptr, nullptr, platform::AppInstance(), nullptr);
    ASSERT_NE(hwnd, nullptr);
    auto s = Login();
    s.insert(s.end(), {{"STAT", "+OK 0 0\r\n"}, {"QUIT", "+OK\r\n"}});
    ScriptServer srv(s);
    g_notices.clear();
    // The last argument comes back as wParam of the posted message, with the result in lParam, so
    // one window can tell several retrievals apart.
    auto* pop = new CPOP3WithWinMsg(hwnd, WM_USER, 5);
    pop->RetrieveMessages("127.0.0.1", srv.Port(), "alice", "secret", m_dir.c_str(), &files);
    ASSERT_TRUE(PumpUntil([&] { return !g_notices.empty() && srv.Over(); }));
    delete pop;  // as the owner does while handling the notice
    // Messages are pumped once more after the deletion, so that a second notice posted by then
    // would be recorded and break the count below.
    PumpUntil([] { return false; }, 10);
    ASSERT_EQ(g_notices.size(), 1u);
    EXPECT_EQ(g_notices[0].first, 5u);
    EXPECT_EQ(g_notices[0].second, CPOP3::RESULT_SUCCESS);
    DestroyWindow(hwnd);
}

}  // namespace

namespace {

// The reply buffer bounds what is read as a reply, not what is stored: a
// line of any length is kept whole, its dot unstuffed once, and a piece of
// it that looks like the end of the message is text. The size limit
// still counts every byte, and a line far past it ends the session at
// once.
TEST_F(Pop3Test, LinesOfAnyLengthAreStoredWhole) {
    auto line = [](size_t n, char c = 'x') { return std::string(n, c); };
    const std::string kMillion = line(1000000, 'm');
    struct Case {
        const char* name;
        std::string body;    // as the server sends it, dot-stuffed
        std::string stored;  // "" : the same
        std::vector<size_t> chunks;
    } cases[] = {
        {"999, 1000 and 1001 characters", line(999) + "\r\n" + line(1000) + "\r\n" + line(1001) + "\r\n", "", {0, 3, 1000}},
        {"10,000 characters", "Subject: wide\r\n\r\n" + line(10000, 'w') + "\r\nend\r\n", "", {0, 1001}},
        {"1,000,000 characters", "Subject: html\r\n\r\n" + kMillion + "\r\n", "", {0}},
        {"a long line begins with two dots", ".." + line(3000) + "\r\n", "." + line(3000) + "\r\n", {0, 7}},
        {"a piece of it is a dot alone", line(1000) + ".\r\n" + line(2000) + ".\r\n", "", {0, 1000}},
        {"a CR where a piece ends", line(999) + "\ry\r\n" + line(2000) + "\r\r\n", "", {0, 1000}},
        {"a NUL in it", line(1500) + std::string(1, '\0') + line(1500) + "\r\n", "", {0}},
    };
    for (bool bPipelined : {false, true}) {
        for (auto& c : cases) {
            for (size_t iChunk : c.chunks) {
                SCOPED_TRACE(std::string(bPipelined ? "pipelined, " : "one at a time, ") + c.name + ", pieces of " +
                             std::to_string(iChunk));
                auto s = Login(bPipelined ? kPipelining : "-ERR\r\n");
                s.insert(s.end(), {{"STAT", "+OK 1 99\r\n"},
                                   {"RETR 1", "+OK\r\n" + c.body + ".\r\n"},
                                   {"DELE 1", "+OK\r\n"},
                                   {"QUIT", "+OK\r\n"}});
                owner = Pop3Owner();
                while (char* p = files.First()) files.Delete(p);
                ScriptServer srv(s, iChunk);
                Run(srv);
                EXPECT_EQ(srv.Mismatch(), "");
                EXPECT_EQ(owner.result, CPOP3::RESULT_SUCCESS) << states;
                auto names = Files();
                ASSERT_EQ(names.size(), 1u);
                EXPECT_TRUE(ReadFile(m_dir + "/" + names[0]) == (c.stored.empty() ? c.body : c.stored));
                std::filesystem::remove(m_dir + "/" + names[0]);
            }
        }
    }
}

TEST_F(Pop3Test, TheSizeLimitBoundsALongLineAndOneWithoutEnd) {
    const std::string kLine(300000, 'l');
    struct Case {
        const char* name;
        DWORD dwLimit;
        const char* tail;  // what the client sends after RETR 1
    } cases[] = {
        // Read to its end unstored, then QUIT.
        {"past the limit", 200000, "QUIT\r\n"},
        // More than twice the limit: closed at once.
        {"far past the limit", 100000, ""},
    };
    for (bool bPipelined : {false, true}) {
        for (auto& c : cases) {
            SCOPED_TRACE(std::string(bPipelined ? "pipelined, " : "one at a time, ") + c.name);
            auto s = Login(bPipelined ? kPipelining : "-ERR\r\n");
            s.insert(s.end(), {{"STAT", "+OK 1 99\r\n"}, {"RETR 1", "+OK\r\n" + kLine + "\r\n.\r\n"}, {"QUIT", "+OK\r\n"}});
            owner = Pop3Owner();
            ScriptServer srv(s);
            int iError = 0;
            {
                CPOP3WithCallback pop(&owner, 0);
                pop.SetSizeLimit(c.dwLimit);
                pop.RetrieveMessages("127.0.0.1", srv.Port(), "alice", "secret", m_dir.c_str(), &files);
                ASSERT_TRUE(PumpUntil([&] { return owner.iCalls > 0 && srv.Over(); }));
                states = pop.States();
                iError = pop.LastError();
            }
            EXPECT_EQ(owner.iCalls, 1) << states;
            EXPECT_EQ(owner.result, CPOP3::RESULT_FAILURE) << states;
            EXPECT_EQ(iError, WSAEMSGSIZE);
            EXPECT_EQ(srv.Received(), std::string("CAPA\r\nUSER alice\r\nPASS secret\r\nSTAT\r\nRETR 1\r\n") + c.tail);
            EXPECT_TRUE(Files().empty());
            EXPECT_EQ(FilesOnDisk(), 0u);
        }
    }
}

// A reply kept whole has bounds in length and in lines. Past a listing's
// bounds the session goes on without that listing (no capabilities, no
// ids); a reply that cannot be read, or a listing without end, ends the
// session with its reason.
TEST_F(Pop3Test, OverlongRepliesDropTheirListingOrEndWithTheReason) {
    const std::string kLine(2000, 'z');
    auto capa = [](int iLines, const std::string& extra) {
        std::string r = "+OK\r\nUIDL\r\nPIPELINING\r\n" + extra;
        for (int i = 0; i < iLines; ++i) r += "X-CAPA-" + std::to_string(i) + "\r\n";
        return r + ".\r\n";
    };
    std::string kManyIds = "+OK\r\n";
    for (int i = 1; i <= 100; ++i) kManyIds += "1 id" + std::to_string(i) + "\r\n";
    kManyIds += ".\r\n";
    const std::vector<Step> kOneByOne = {{"RETR 1", std::string("+OK\r\n") + kMsg1 + ".\r\n"}, {"DELE 1", "+OK\r\n"},
                                         {"QUIT", "+OK\r\n"}};
    auto login = [](const std::string& capa) {
        return std::vector<Step>{{"", "+OK ready\r\n"}, {"CAPA", capa}, {"USER alice", "+OK\r\n"}, {"PASS secret", "+OK\r\n"}};
    };
    auto then = [&](std::vector<Step> s, const std::vector<Step>& tail) {
        s.insert(s.end(), tail.begin(), tail.end());
        return s;
    };
    const std::vector<Step> kNoIds = {{"STAT", "+OK 1 9\r\n"}, {"UIDL", "-ERR\r\n"}};
    struct Case {
        const char* name;
        std::vector<Step> script;
        int iError;  // 0: the retrieval succeeds
        std::string sent;  // what the client sends after the login (or the greeting)
    } cases[] = {
        {"a greeting too long to read", {{"", "+OK " + kLine + "\r\n"}, {"QUIT", "+OK\r\n"}}, ERR_LONGREPLY,
         "QUIT\r\n"},
        // As without CAPA: one command at a time, though PIPELINING was listed.
        {"a CAPA line too long", then(then(login(capa(0, kLine + "\r\n")), kNoIds), kOneByOne), 0,
         "STAT\r\nUIDL\r\nRETR 1\r\nDELE 1\r\nQUIT\r\n"},
        {"more capabilities than a server has", then(then(login(capa(70, "")), kNoIds), kOneByOne), 0,
         "STAT\r\nUIDL\r\nRETR 1\r\nDELE 1\r\nQUIT\r\n"},
        {"a capability list without end", then(login(capa(1200, "")), {{"QUIT", "+OK\r\n"}}), ERR_LONGREPLY,
         "CAPA\r\nQUIT\r\n"},
        {"a STAT reply too long", then(login("-ERR\r\n"), {{"STAT", "+OK 1 " + kLine + "\r\n"}, {"QUIT", "+OK\r\n"}}),
         ERR_LONGREPLY, "STAT\r\nQUIT\r\n"},
        {"an id too long", then(then(login("-ERR\r\n"), {{"STAT", "+OK 1 9\r\n"}, {"UIDL", "+OK\r\n1 " + kLine + "\r\n.\r\n"}}),
                                kOneByOne),
         0, "STAT\r\nUIDL\r\nRETR 1\r\nDELE 1\r\nQUIT\r\n"},
        {"an id listing without end", then(login("-ERR\r\n"), {{"STAT", "+OK 1 9\r\n"}, {"UIDL", kManyIds}, {"QUIT", "+OK\r\n"}}),
         ERR_LONGREPLY, "STAT\r\nUIDL\r\nQUIT\r\n"},
        {"a RETR reply too long", then(login("-ERR\r\n"), {{"STAT", "+OK 1 9\r\n"}, {"UIDL", "-ERR\r\n"},
                                                           {"RETR 1", "+OK " + kLine + "\r\n"}, {"QUIT", "+OK\r\n"}}),
         ERR_LONGREPLY, "STAT\r\nUIDL\r\nRETR 1\r\nQUIT\r\n"},
        // With commands in flight the session ends at once.
        {"a pipelined RETR reply too long", then(login(kPipelining), {{"STAT", "+OK 1 9\r\n"}, {"UIDL", "-ERR\r\n"},
                                                                        {"RETR 1", "+OK " + kLine + "\r\n"}}),
         ERR_LONGREPLY, "STAT\r\nUIDL\r\nRETR 1\r\n"},
    };
    const std::string seen = m_dir + "/uidl.txt";
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(seen, "");
        owner = Pop3Owner();
        CStringList fresh;
        ScriptServer srv(c.script);
        int iError = 0;
        {
            CPOP3WithCallback pop(&owner, 0);
            pop.SetSeenIdsFile(seen.c_str());
            pop.RetrieveMessages("127.0.0.1", srv.Port(), "alice", "secret", m_dir.c_str(), &fresh);
            ASSERT_TRUE(PumpUntil([&] { return owner.iCalls > 0 && srv.Over(); }));
            states = pop.States();
            PumpUntil([] { return false; }, 5);
            iError = pop.LastError();
        }
        EXPECT_EQ(owner.iCalls, 1) << states;
        EXPECT_EQ(srv.Mismatch(), "");
        std::string got = srv.Received();
        size_t at = got.find("PASS secret\r\n");
        EXPECT_EQ(at == std::string::npos ? got : got.substr(at + 13), c.sent);
        if (c.iError == 0) {
            EXPECT_EQ(owner.result, CPOP3::RESULT_SUCCESS) << states;
            EXPECT_EQ(Items(fresh).size(), 1u);
        } else {
            EXPECT_EQ(owner.result, CPOP3::RESULT_FAILURE) << states;
            EXPECT_EQ(iError, c.iError);
        }
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directory(m_dir);
    }
}

}  // namespace

namespace {

// Mail left on the server: a message is fetched once, kept there until its
// days are over, and then deleted without being fetched again; a server
// without ids cannot keep it apart, so it is deleted as before, and the
// owner is told. Both ways of the exchange.
TEST_F(Pop3Test, MailLeftOnTheServerIsFetchedOnceAndDeletedWhenItsDaysAreOver) {
    const long kDay = 86400, kNow = 20000 * kDay;
    auto retr = [](int i) { return Step{"RETR " + std::to_string(i), std::string("+OK\r\n") + (i == 1 ? kMsg1 : kMsg2) + ".\r\n"}; };
    auto ok = [](const char* command) { return Step{command, "+OK\r\n"}; };
    const Step kIds = {"UIDL", "+OK\r\n1 a\r\n2 b\r\n.\r\n"};
    struct Case {
        const char* name;
        std::string before;       // the ids file
        std::vector<Step> tail;   // after STAT
        size_t iListed;
        std::string after;        // the ids file afterwards, sorted
        bool bCouldNotLeave;
        bool bPipelinedOrder;     // the tail differs when pipelined
    } cases[] = {
        {"new messages are fetched, not deleted", "", {kIds, retr(1), retr(2), ok("QUIT")}, 2,
         "a " + std::to_string(kNow) + "\nb " + std::to_string(kNow) + "\n", false, false},
        {"one fetched before stays", "a " + std::to_string(kNow - kDay) + "\n", {kIds, retr(2), ok("QUIT")}, 1,
         "a " + std::to_string(kNow - kDay) + "\nb " + std::to_string(kNow) + "\n", false, false},
        // An ids file of an older version has no dates: its days start now.
        {"one fetched before without its date stays", "a\n", {kIds, retr(2), ok("QUIT")}, 1,
         "a " + std::to_string(kNow) + "\nb " + std::to_string(kNow) + "\n", false, false},
        {"one whose days are over is deleted", "a " + std::to_string(kNow - 5 * kDay) + "\n",
         {kIds, ok("DELE 1"), retr(2), ok("QUIT")}, 1, "a " + std::to_string(kNow - 5 * kDay) + "\nb " + std::to_string(kNow) + "\n",
         false, false},
        {"without ids, as before", "", {{"UIDL", "-ERR\r\n"}, retr(1), ok("DELE 1"), retr(2), ok("DELE 2"), ok("QUIT")}, 2, "",
         true, false},
        {"without ids, as before, pipelined", "", {{"UIDL", "-ERR\r\n"}, retr(1), retr(2), ok("DELE 1"), ok("DELE 2"), ok("QUIT")},
         2, "", true, true},
    };
    const std::string seen = m_dir + "/uidl.txt", messages = m_dir + "/messages";
    for (bool bPipelined : {false, true}) {
        for (auto& c : cases) {
            if (c.bCouldNotLeave && c.bPipelinedOrder != bPipelined) continue;
            SCOPED_TRACE(std::string(bPipelined ? "pipelined, " : "one at a time, ") + c.name);
            std::filesystem::create_directory(messages);
            WriteFile(seen, c.before);
            auto s = Login(bPipelined ? kPipelining : "-ERR\r\n");
            s.push_back({"STAT", "+OK 2 99\r\n"});
            s.insert(s.end(), c.tail.begin(), c.tail.end());
            owner = Pop3Owner();
            CStringList fresh;
            ScriptServer srv(s);
            BOOL bCouldNotLeave = FALSE;
            {
                CPOP3WithCallback pop(&owner, 0);
                pop.SetSeenIdsFile(seen.c_str());
                pop.SetLeaveOnServer(TRUE, 5, kNow);
                pop.RetrieveMessages("127.0.0.1", srv.Port(), "alice", "secret", messages.c_str(), &fresh);
                ASSERT_TRUE(PumpUntil([&] { return owner.iCalls > 0 && srv.Over(); }));
                bCouldNotLeave = pop.CouldNotLeave();
            }
            EXPECT_EQ(srv.Mismatch(), "");
            EXPECT_EQ(owner.result, CPOP3::RESULT_SUCCESS) << states;
            EXPECT_EQ(Items(fresh).size(), c.iListed);
            EXPECT_EQ(bCouldNotLeave, c.bCouldNotLeave);
            if (!c.bCouldNotLeave) {
                std::string after = ReadFile(seen);
                std::vector<std::string> lines;
                for (size_t i = 0, j; (j = after.find('\n', i)) != std::string::npos; i = j + 1)
                    lines.push_back(after.substr(i, j - i + 1));
                std::sort(lines.begin(), lines.end());
                std::string sorted;
                for (auto& l : lines) sorted += l;
                EXPECT_EQ(sorted, c.after);
            }
            std::filesystem::remove_all(messages);
        }
    }
}

}  // namespace

namespace {

// Mail kept on the server is told from new mail by the ids file alone: when
// that file cannot be written the session ends with the disk's reason, and
// nothing is fetched again or deleted.
TEST_F(Pop3Test, MailLeftOnTheServerIsNotFetchedAgainWhenTheIdsFileCannotBeWritten) {
    const std::string seen = m_dir + "/uidl.txt";
    WriteFile(seen, "gone 100\na 100\n");
    auto s = Login();
    s.insert(s.end(), {{"STAT", "+OK 1 99\r\n"}, {"UIDL", "+OK\r\n1 a\r\n.\r\n"}, {"QUIT", "+OK\r\n"}});
    ScriptServer srv(s);
    DWORD dwError = 0;
    {
        CPOP3WithCallback pop(&owner, 0);
        pop.SetSeenIdsFile(seen.c_str());
        pop.SetLeaveOnServer(TRUE, 0, 200);
        platform::SeamFailFileOp(1, ENOSPC, true);
        pop.RetrieveMessages("127.0.0.1", srv.Port(), "alice", "secret", m_dir.c_str(), &files);
        ASSERT_TRUE(PumpUntil([&] { return owner.iCalls > 0 && srv.Over(); }));
        platform::SeamFailFileOp(0, 0);
        dwError = pop.StoreError();
    }
    EXPECT_EQ(srv.Mismatch(), "");
    EXPECT_EQ(owner.result, CPOP3::RESULT_FAILURE) << states;
    EXPECT_EQ(dwError, static_cast<DWORD>(ERROR_DISK_FULL));
    EXPECT_EQ(ReadFile(seen), "gone 100\na 100\n");
}

}  // namespace
