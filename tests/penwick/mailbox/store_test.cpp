// The mail store against what cuts a retrieval short: what a killed or an
// older program left, a full disk at any step, a second program on the
// same store. Against the harness's POP3 server, through a proxy where the
// server must seem to take one command at a time.
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "cutproxy.h"
#include "mailboxfixture.h"
#include "mailstore.h"
#include "servers.h"
#include "storetest.h"

namespace {

using namespace mailboxtest;
using storetest::Look;

const int kServers = (harness::UseServers(harness::Servers::POP3), 0);

const long kFeb1 = 854755200;

class Store : public MailboxWindow {
protected:
    std::string NewUser() {
        std::string user = "store" + std::to_string(++m_iUsers) + "x" + std::to_string(getpid());
        EXPECT_TRUE(harness::Shared().AddMailbox(user, "pw"));
        return user;
    }
    std::vector<std::string> Deliver(const std::string& user, const std::string& tag, int n) {
        std::vector<std::string> subjects;
        for (int i = 0; i < n; ++i) {
            subjects.push_back(tag + "-" + std::to_string(i));
            EXPECT_TRUE(harness::Shared().Deliver(user, Message("Ann", subjects.back(), "Wed, 5 Mar 1997 10:00:00 +0000")));
        }
        return subjects;
    }
    // Retrieve in the open mailbox window, then the loop until its box.
    void RunRetrieve() {
        platform::SeamClear();
        Command(IDM_MAIL_RETRIEVE);
        ASSERT_TRUE(Pump(PopBoxShown, 30000));
    }
    int m_iUsers = 0;
};

struct FILEAT {
    const char* name;
    std::string text;
};

// What a killed or older program left, set right when the mailbox opens:
// nothing lost, nothing listed twice, no file the list does not name.
TEST_F(Store, OpeningSetsRightWhatAKilledOrAnOlderProgramLeft) {
    const std::string a = Message("Ann", "Alpha", ""), b = Message("Bob", "Beta", ""), d = Message("Di", "Delta", "");
    struct Case {
        const char* name;
        std::string list;
        std::vector<FILEAT> files;
        std::vector<std::string> subjects;  // listed afterwards, in order
        std::vector<std::string> left;      // files afterwards
    } cases[] = {
        {"an append cut short", Record("aaaaaaaa.txt", "Ann", "Alpha", kFeb1) + "bbbbbbbb.txt\r\nBob\r\nBe",
         {{"aaaaaaaa.txt", a}, {"bbbbbbbb.tmp", b}}, {"Alpha"}, {"aaaaaaaa.txt"}},
        // Listed, but killed before it took its name: its DELE never went.
        {"a message listed under its partial name",
         Record("aaaaaaaa.txt", "Ann", "Alpha", kFeb1) + Record("bbbbbbbb.txt", "Bob", "Beta", kFeb1 + 1),
         {{"aaaaaaaa.txt", a}, {"bbbbbbbb.tmp", b}}, {"Alpha"}, {"aaaaaaaa.txt"}},
        {"a message half written", Record("aaaaaaaa.txt", "Ann", "Alpha", kFeb1),
         {{"aaaaaaaa.txt", a}, {"cccccccc.tmp", "From: x\r\n"}}, {"Alpha"}, {"aaaaaaaa.txt"}},
        // An older version listed a message only once the session ended:
        // this one may be gone from the server.
        {"an older store's message the list never named", Record("aaaaaaaa.txt", "Ann", "Alpha", kFeb1),
         {{"aaaaaaaa.txt", a}, {"dddddddd.txt", d}}, {"Delta", "Alpha"}, {"aaaaaaaa.txt", "dddddddd.txt"}},
        {"an older store's second copy of a listed message", Record("aaaaaaaa.txt", "Ann", "Alpha", kFeb1),
         {{"aaaaaaaa.txt", a}, {"eeeeeeee.txt", a}}, {"Alpha"}, {"aaaaaaaa.txt"}},
        {"a listed message whose file is gone", Record("ffffffff.txt", "Fay", "Gone", kFeb1), {}, {"Gone"}, {}},
        {"files not named like messages", "", {{"notes.txt", "x"}, {"ABCDEFGH.tmp", "x"}}, {}, {"ABCDEFGH.tmp", "notes.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(MessagesDir());
        fs::create_directories(MessagesDir());
        fs::remove(MailboxFile());
        if (!c.list.empty()) WriteFile(MailboxFile(), c.list);
        for (const FILEAT& f : c.files) WriteFile(MessagesDir() / f.name, f.text);
        Start(110, "pat", "secret");
        HWND hwnd = OpenMailbox();
        ASSERT_NE(hwnd, nullptr);
        EXPECT_EQ(Subjects(hwnd), c.subjects);
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(MessagesDir())) left.push_back(e.path().filename().string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, c.left);
        // The list file says the same, and reads again the same.
        Command(IDM_FILE_CLOSE);
        hwnd = OpenMailbox();
        EXPECT_EQ(Subjects(hwnd), c.subjects);
        EXPECT_TRUE(platform::SeamShown().empty());
        Stop();
    }
}

// A record's fourth line carries the message's id after its time; a list
// of the older form, without ids, still opens, and an id listed is known
// to the retrieval.
TEST_F(Store, RecordsKeepTheIdAndListsWithoutIdsStillOpen) {
    fs::create_directories(MessagesDir());
    WriteFile(MailboxFile(), Record("aaaaaaaa.txt", "Ann", "Alpha", kFeb1) +
                                 "bbbbbbbb.txt\r\nBob\r\nBeta\r\n854755201 1234.abc\r\n");
    WriteFile(MessagesDir() / "aaaaaaaa.txt", Message("Ann", "Alpha", ""));
    WriteFile(MessagesDir() / "bbbbbbbb.txt", Message("Bob", "Beta", ""));
    Start(110, "pat", "secret");
    HWND hwnd = OpenMailbox();
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(Subjects(hwnd), (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_EQ(Lines(hwnd)[1].substr(0, 9), "01-Feb-97");
    MAILBOXDATA* pmd = MailboxData(hwnd);
    SUMMARYINFO* psi = pmd->pslSummaryList->First();
    EXPECT_EQ(psi->pszId, nullptr);
    psi = pmd->pslSummaryList->Next();
    ASSERT_NE(psi->pszId, nullptr);
    EXPECT_STREQ(psi->pszId, "1234.abc");
    pmd->pStore->CollectIds();
    EXPECT_TRUE(pmd->pStore->ListsId("1234.abc"));
    EXPECT_FALSE(pmd->pStore->ListsId("1234"));
    EXPECT_TRUE(WriteMailboxFile(g_szMailboxFile, pmd->pslSummaryList));
    EXPECT_NE(ReadFile(MailboxFile()).find("\r\n854755201 1234.abc\r\n"), std::string::npos);
}

// The disk fills (or one write fails) at every step of a retrieval in
// turn, one command at a time and pipelined: the retrieval stops and says
// why, and a retrieval afterwards brings every message, each once, with no
// file the list does not name.
TEST_F(Store, AFullDiskAtAnyStepOfARetrievalKeepsEveryMessage) {
    CutProxy proxy(harness::Shared().Pop3Port());
    ASSERT_NE(proxy.Port(), 0);
    proxy.HidePipelining(true);
    struct Way {
        const char* name;
        unsigned short ushPort;
        bool bSticky;
    } ways[] = {{"pipelined, the disk full", harness::Shared().Pop3Port(), true},
                {"pipelined, one write failing", harness::Shared().Pop3Port(), false},
                {"one at a time, the disk full", proxy.Port(), true}};
    for (const Way& w : ways) {
        long lN = 1;
        for (; lN < 200; ++lN) {
            SCOPED_TRACE(std::string(w.name) + ", failing at operation " + std::to_string(lN));
            std::string user = NewUser();
            std::vector<std::string> sent = Deliver(user, "m" + std::to_string(lN), 3);
            Start(w.ushPort, user, "pw");
            HWND hwnd = OpenMailbox();
            ASSERT_NE(hwnd, nullptr);
            platform::SeamFailFileOp(lN, ENOSPC, w.bSticky);
            RunRetrieve();
            bool bHit = platform::SeamFileOpCount() >= lN;
            platform::SeamFailFileOp(0, 0);
            // The retrieval stops and says why; a failure once every message
            // is in leaves the list as appended, and says so.
            if (bHit && Boxes("POP Error").empty()) {
                EXPECT_EQ(Boxes("Error"), std::vector<std::string>{"Error: Could not save the mailbox list.  The list "
                                                                   "saved before this change was kept.\r\n"
                                                                   "The disk is full."});
            } else if (bHit) {
                EXPECT_EQ(Boxes("POP Error"), std::vector<std::string>{"Error retrieving POP mail.\r\nThe disk is full."});
            }
            // Closed and opened again: what the failure left is set right.
            Command(IDM_FILE_CLOSE);
            hwnd = OpenMailbox();
            ASSERT_NE(hwnd, nullptr);
            RunRetrieve();
            EXPECT_TRUE(Boxes("POP Error").empty()) << (Boxes("POP Error").empty() ? "" : Boxes("POP Error")[0]);
            storetest::STORE st = Look(m_dir);
            for (const std::string& s : sent) EXPECT_EQ(st.listed[s], 1) << s;
            EXPECT_EQ(st.listed.size(), sent.size());
            EXPECT_TRUE(st.unlisted.empty());
            EXPECT_TRUE(st.partial.empty());
            EXPECT_TRUE(st.missing.empty());
            EXPECT_TRUE(harness::Shared().Mailbox(user).empty());
            Stop();
            fs::remove_all(MessagesDir());
            fs::remove(MailboxFile());
            fs::remove(g_szSeenIdsFile);
            if (!bHit || HasFailure()) break;
        }
        EXPECT_GT(lN, 8) << w.name << ": a retrieval has more steps than that";
    }
}

// The disk fills, or a sync fails, at every file operation of a deletion
// and of the opening that lists an older store's files: the user is told,
// and once the disk is well again the mailbox opens with every message
// listed once (but the one deleted, when its deletion went through), no
// file unlisted and none missing.
TEST_F(Store, AFullDiskOrAFailingSyncAtTheOtherStepsLosesNothing) {
    const std::string kNotSaved =
        "Error: Could not save the mailbox list.  The list saved before this change was kept.\r\n";
    struct Fault {
        const char* name;
        int iErrno;
        bool bSticky;
        unsigned uKinds;
        const char* reason;  // the box's second line
    } faults[] = {{"the disk full", ENOSPC, true, 7, "The disk is full."},
                  {"a sync failing", EIO, false, 2, "The system cannot write to the specified device."}};
    struct Step {
        const char* name;
        std::vector<const char*> unlisted;  // of Alpha, Beta, Gamma, the files the list does not name
        bool bDelete;                       // the first line deleted once the mailbox is open
    } steps[] = {{"deleting a message", {}, true},
                 {"an older store's files joining the list", {"Beta", "Gamma"}, false}};
    for (const Fault& f : faults)
        for (const Step& step : steps)
            for (long lN = 1; lN < 50; ++lN) {
                SCOPED_TRACE(std::string(step.name) + ", " + f.name + " at operation " + std::to_string(lN));
                fs::remove_all(MessagesDir());
                fs::create_directories(MessagesDir());
                std::string list;
                std::vector<std::string> all = {"Alpha", "Beta", "Gamma"};
                for (size_t i = 0; i < all.size(); ++i) {
                    std::string name = std::string(8, static_cast<char>('a' + i)) + ".txt";
                    WriteFile(MessagesDir() / name, Message("Ann", all[i], ""));
                    if (std::find(step.unlisted.begin(), step.unlisted.end(), all[i]) == step.unlisted.end())
                        list += Record(name, "Ann", all[i], kFeb1 + static_cast<long>(i));
                }
                WriteFile(MailboxFile(), list);
                Start(110, "pat", "secret");
                platform::SeamFailFileOp(lN, f.iErrno, f.bSticky, f.uKinds);
                HWND hwnd = OpenMailbox();
                ASSERT_NE(hwnd, nullptr);
                if (step.bDelete) Command(IDM_MAIL_DELETE);
                bool bHit = platform::SeamFileOpCount() >= lN;
                platform::SeamFailFileOp(0, 0);
                EXPECT_EQ(Boxes("Error"),
                          bHit ? std::vector<std::string>{kNotSaved + f.reason} : std::vector<std::string>());
                // What the window shows stays true to the disk: a deletion
                // that was not saved is not shown as done.
                EXPECT_EQ(Subjects(hwnd).size(), step.bDelete && !bHit ? 2u : 3u);
                Command(IDM_FILE_CLOSE);
                platform::SeamClear();
                hwnd = OpenMailbox();
                ASSERT_NE(hwnd, nullptr);
                EXPECT_TRUE(platform::SeamShown().empty());
                storetest::STORE st = Look(m_dir);
                size_t iListed = 0;
                for (const std::string& subject : all) {
                    EXPECT_LE(st.listed[subject], 1) << subject;
                    iListed += st.listed[subject];
                }
                EXPECT_GE(iListed, step.bDelete ? 2u : 3u);
                EXPECT_EQ(Subjects(hwnd).size(), iListed);
                EXPECT_TRUE(st.unlisted.empty());
                EXPECT_TRUE(st.missing.empty());
                Stop();
                fs::remove(MailboxFile());
                if (!bHit || HasFailure()) break;
            }
}

// A second mail program on the same store is refused, while the first runs
// only; a first one that died leaves nothing in the way.
TEST_F(Store, ASecondProgramOnTheStoreIsRefused) {
    Start(110, "pat", "secret");
    const std::string kRefused = "The mail store " + fs::current_path().string() + " is in use by another Penwick.";
    std::string out;
    EXPECT_EQ(storetest::Run("start", &out), 3);
    EXPECT_NE(out.find(std::string(g_szFullAppName) + ": " + kRefused), std::string::npos) << out;
    Stop();
    EXPECT_EQ(storetest::Run("start", &out), 0) << out;

    int fd = -1;
    pid_t holder = storetest::Spawn("hold", &fd);
    storetest::REAPER reaper{{holder}};
    char buf[8] = {};
    ASSERT_GT(read(fd, buf, 5), 0);
    EXPECT_STREQ(buf, "held\n");
    EXPECT_EQ(storetest::Run("start", &out), 3);
    kill(holder, SIGKILL);
    int status = 0;
    waitpid(holder, &status, 0);
    close(fd);
    EXPECT_EQ(storetest::Run("start", &out), 0) << out;
}

// Two programs started on one store at the same instant: one holds it,
// the other is refused, every time.
TEST_F(Store, OfTwoProgramsStartedAtOnceOneIsRefused) {
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE("start " + std::to_string(i));
        int fds[2] = {-1, -1};
        pid_t pids[2] = {storetest::Spawn("hold", &fds[0]), storetest::Spawn("hold", &fds[1])};
        storetest::REAPER reaper{{pids[0], pids[1]}};
        // The refused one ends; the other holds until it is killed.
        int iEnded = -1, status = 0;
        for (int t = 0; t < 1000 && iEnded < 0; ++t) {
            for (int j = 0; j < 2 && iEnded < 0; ++j)
                if (waitpid(pids[j], &status, WNOHANG) == pids[j]) iEnded = j;
            if (iEnded < 0) usleep(10000);
        }
        ASSERT_GE(iEnded, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
        EXPECT_NE(storetest::ReadAll(fds[iEnded]).find("is in use by another Penwick."), std::string::npos);
        int iHolder = 1 - iEnded;
        char buf[8] = {};
        EXPECT_EQ(read(fds[iHolder], buf, 5), 5);
        EXPECT_STREQ(buf, "held\n");
        kill(pids[iHolder], SIGKILL);
        waitpid(pids[iHolder], &status, 0);
        close(fds[iHolder]);
    }
}

// Where no lock can be taken (here the lock file's name is a folder's),
// the program starts, but says that a second one would not be kept out.
TEST_F(Store, AStoreThatCannotBeLockedSaysSo) {
    fs::create_directory("penwick.lck");
    std::string out;
    EXPECT_EQ(storetest::Run("start", &out), 0) << out;
    EXPECT_NE(out.find(": The mail store " + fs::current_path().string() +
                       " cannot be locked: a second Penwick started on it would not be refused.||"),
              std::string::npos)
        << out;
    fs::remove("penwick.lck");
}

}  // namespace

