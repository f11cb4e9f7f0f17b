// What a retrieval leaves in the messages directory: the listed files and
// at most the one message that was being stored when it ended, never an
// extra file made ahead for a message that was not retrieved.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <win/textfile.h>

#include "cpop3.h"
#include "owners.h"
#include "protocols_env.h"
#include "scriptserver.h"

namespace {

std::vector<Step> ThreeMessages(const char* pszSecondDele) {
    return {{"", "+OK ready\r\n"},
            {"CAPA", "-ERR\r\n"},
            {"USER alice", "+OK\r\n"},
            {"PASS secret", "+OK\r\n"},
            {"STAT", "+OK 3 60\r\n"},
            {"RETR 1", "+OK\r\nSubject: one\r\n\r\nbody one\r\n.\r\n"},
            {"DELE 1", "+OK\r\n"},
            {"RETR 2", "+OK\r\nSubject: two\r\n\r\nbody two\r\n.\r\n"},
            {"DELE 2", pszSecondDele},
            {"RETR 3", "+OK\r\nSubject: three\r\n\r\nbody three\r\n.\r\n"},
            {"DELE 3", "+OK\r\n"},
            {"QUIT", "+OK bye\r\n"}};
}

class Pop3Store : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureWinsock();
        m_dir = MakeTempDir("pop3store");
        ASSERT_FALSE(m_dir.empty());
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    size_t FilesOnDisk() {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(m_dir), {}));
    }
    size_t Count(CStringList& list) {
        size_t n = 0;
        for (char* p = list.First(); p; p = list.Next()) ++n;
        return n;
    }
    void Empty() {
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directory(m_dir);
    }

    std::string m_dir;
};

// The connection ends after every possible number of reply bytes.
TEST_F(Pop3Store, ACutLeavesNoFileBeyondTheMessageInProgress) {
    auto script = ThreeMessages("+OK\r\n");
    long iTotal = 0;
    for (auto& s : script) iTotal += static_cast<long>(s.reply.size());
    for (long iCut = 0; iCut <= iTotal; ++iCut) {
        SCOPED_TRACE(iCut);
        Pop3Owner owner;
        CStringList files;
        ScriptServer srv(script, 0, iCut);
        {
            CPOP3WithCallback pop(&owner, 0);
            pop.RetrieveMessages("127.0.0.1", srv.Port(), "alice", "secret", m_dir.c_str(), &files);
            ASSERT_TRUE(PumpUntil([&] { return owner.iCalls > 0 && srv.Over(); }));
        }
        size_t iListed = Count(files);
        EXPECT_GE(FilesOnDisk(), iListed);
        EXPECT_LE(FilesOnDisk(), iListed + 1);
        // What is on disk is whole messages under their names; the one in
        // progress at the cut is gone.
        for (const auto& e : std::filesystem::directory_iterator(m_dir)) {
            EXPECT_EQ(e.path().extension(), ".txt") << e.path();
            std::string text = ReadFile(e.path());
            EXPECT_TRUE(text.ends_with("body one\r\n") || text.ends_with("body two\r\n") ||
                        text.ends_with("body three\r\n"))
                << e.path();
        }
        if (iCut == iTotal) {
            EXPECT_EQ(FilesOnDisk(), 3u);
        }
        Empty();
    }
}

TEST_F(Pop3Store, ARefusedDeleteOrAnAbortLeavesNoFileAhead) {
    {
        // The second message stays on the server and leaves no file; the
        // third was never asked for.
        Pop3Owner owner;
        CStringList files;
        ScriptServer srv(ThreeMessages("-ERR locked\r\n"));
        CPOP3WithCallback pop(&owner, 0);
        pop.RetrieveMessages("127.0.0.1", srv.Port(), "alice", "secret", m_dir.c_str(), &files);
        ASSERT_TRUE(PumpUntil([&] { return owner.iCalls > 0 && srv.Over(); }));
        EXPECT_EQ(owner.result, CPOP3::RESULT_FAILURE);
        EXPECT_EQ(srv.Received(), "CAPA\r\nUSER alice\r\nPASS secret\r\nSTAT\r\nRETR 1\r\nDELE 1\r\nRETR 2\r\nDELE 2\r\nQUIT\r\n");
        EXPECT_EQ(Count(files), 1u);
        EXPECT_EQ(FilesOnDisk(), 1u);
    }
    Empty();
    {
        // Aborted once the first message is listed, while the second is
        // being fetched.
        Pop3Owner owner;
        CStringList files;
        ScriptServer srv(ThreeMessages("+OK\r\n"));
        CPOP3WithCallback pop(&owner, 0);
        pop.RetrieveMessages("127.0.0.1", srv.Port(), "alice", "secret", m_dir.c_str(), &files);
        ASSERT_TRUE(PumpUntil([&] { return files.First() != nullptr; }));
        pop.Abort(TRUE);
        EXPECT_EQ(owner.result, CPOP3::RESULT_ABORT);
        EXPECT_EQ(Count(files), 1u);
        EXPECT_LE(FilesOnDisk(), 2u);
    }
}

// A message half written by a run that was killed is removed by the next
// retrieval however recent it is (the program holds its store, so no other
// retrieval can be writing it); every file under a message's name, and
// every file not named like a message, stays.
TEST_F(Pop3Store, PartialFilesOfAnEarlierRunAreRemoved) {
    namespace fs = std::filesystem;
    const fs::path dir(m_dir);
    for (const char* name : {"abcdefgh.tmp", "qrstuvwx.tmp", "hijklmno.txt", "ABCDEFGH.tmp", "notes.tmp"})
        WriteFile(dir / name, "From: x\r\n\r\nhalf");
    Pop3Owner owner;
    CStringList files;
    ScriptServer srv({{"", "+OK ready\r\n"},
                      {"CAPA", "-ERR\r\n"},
                      {"USER alice", "+OK\r\n"},
                      {"PASS secret", "+OK\r\n"},
                      {"STAT", "+OK 0 0\r\n"},
                      {"QUIT", "+OK bye\r\n"}});
    CPOP3WithCallback pop(&owner, 0);
    pop.RetrieveMessages("127.0.0.1", srv.Port(), "alice", "secret", m_dir.c_str(), &files);
    ASSERT_TRUE(PumpUntil([&] { return owner.iCalls > 0 && srv.Over(); }));
    EXPECT_EQ(owner.result, CPOP3::RESULT_SUCCESS);
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"hijklmno.txt", "ABCDEFGH.tmp", "notes.tmp"}));
}

TEST(SyncDirectory, SucceedsOnADirectoryOnly) {
    std::string dir = MakeTempDir("syncdir");
    ASSERT_FALSE(dir.empty());
    WriteFile(dir + "/file", "x");
    EXPECT_TRUE(SyncDirectory(dir.c_str()));
    EXPECT_FALSE(SyncDirectory((dir + "/file").c_str()));
    EXPECT_FALSE(SyncDirectory((dir + "/missing").c_str()));
    EXPECT_FALSE(SyncDirectory(nullptr));
    std::filesystem::remove_all(dir);
}

}  // namespace
