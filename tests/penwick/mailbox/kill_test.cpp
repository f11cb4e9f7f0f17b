// The mail program killed (SIGKILL) at points spread over a whole retrieval
// of 200 messages from the harness's Dovecot, pipelined and one command at
// a time: by the server's bytes that reached it, after its own file
// operations (each write, sync and rename: a message's file, the list, the
// ids), after its DELEs and after QUIT. A clean retrieval follows each
// kill; over all points no message is lost or listed twice, and no file is
// left that the list does not name, nor any partial one. And the store's
// smaller steps killed at each of their own operations: between the
// renames of a batch, the list's last rewrite, a deletion, the opening
// that lists an older store's files, mail left on the server removed.
//
// PENWICK_KILL_POINTS sets the number of points (a few in the test suite;
// 200 or more by hand). PENWICK_KILLED_CHILD names another build of the
// helper (storechild.cpp) for the runs that are killed, so that a store of
// an older version, killed where it was, is set right by this one; a
// build without the file operations' seam is killed by the server's
// bytes and commands only.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cutproxy.h"
#include "pump.h"
#include "servers.h"
#include "settings.h"
#include "storetest.h"

namespace {

namespace fs = std::filesystem;
using storetest::Look;

const int kServers = (harness::UseServers(harness::Servers::POP3), 0);
const int kMessages = 200;

struct POINT {
    enum KIND { BYTES, FILEOP, DELE, QUIT } kind;
    long lAt;  // bytes, the operation's number, or the DELE's
    bool bPipelined;
};

std::string Describe(const POINT& p) {
    static const char* kKinds[] = {"server bytes", "file operation", "DELE", "QUIT"};
    return std::string(p.bPipelined ? "pipelined, " : "one at a time, ") + "after " + kKinds[p.kind] + " " +
           std::to_string(p.lAt);
}

class Kill : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_settings.Root().empty());
        m_oldCwd = fs::current_path();
        fs::current_path(m_settings.Root());
        fs::create_directory(m_settings.ConfigDir());
    }
    void TearDown() override { fs::current_path(m_oldCwd); }

    // A new mailbox on the server with 200 messages (or n); their subjects.
    std::vector<std::string> Fill(const std::string& user, int n = kMessages) {
        EXPECT_TRUE(harness::Shared().AddMailbox(user, "pw"));
        std::vector<std::string> subjects;
        for (int i = 0; i < n; ++i) {
            subjects.push_back(user + "-" + std::to_string(i));
            std::string body = "From: Ann <ann@example.org>\r\nSubject: " + subjects.back() +
                               "\r\nDate: Wed, 5 Mar 1997 10:00:00 +0000\r\n\r\n";
            for (int j = 0; j < 20; ++j) body += std::string(70, static_cast<char>('a' + (i + j) % 26)) + "\r\n";
            EXPECT_TRUE(harness::Shared().Deliver(user, body));
        }
        return subjects;
    }

    void Profile(unsigned short ushPort, const std::string& user) {
        m_ushPort = ushPort;
        m_user = user;
        WriteFile(m_settings.ConfigDir() + "/penwick.ini",
                  "[POP]\r\nServer=127.0.0.1\r\nPort=" + std::to_string(ushPort) + "\r\nMailbox=" + user +
                      "\r\nPassword=pw\r\n" + m_popExtra +
                      "[SMTP]\r\nServer=127.0.0.1\r\n[UserInfo]\r\nName=T\r\nAddress=t@localhost\r\n");
    }

    // The child's retrieval, with the reactor turning for the proxy; the
    // child is killed where the proxy is armed, or kills itself. The
    // profile is written anew each time: the program takes the password out
    // of it at its start.
    int RunChild(std::string* pOut, const std::string& mode = "retrieve", const char* pszChild = STORECHILD) {
        Profile(m_ushPort, m_user);
        int fd = -1;
        m_child = storetest::Spawn(mode, &fd, pszChild);
        int status = 0;
        bool bDone = PumpUntil([&] { return waitpid(m_child, &status, WNOHANG) == m_child; }, 120000);
        if (!bDone) {
            kill(m_child, SIGKILL);
            waitpid(m_child, &status, 0);
        }
        m_child = -1;
        *pOut = storetest::ReadAll(fd);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // A retrieval that runs to its end; the server may still hold the
    // mailbox of the session just killed for a moment.
    bool CleanRetrieval(std::string* pOut) {
        for (int i = 0; i < 20; ++i) {
            if (RunChild(pOut) == 0 && pOut->find("POP Error") == std::string::npos) return true;
            PumpUntil([] { return false; }, 100);
        }
        return false;
    }

    void Empty() {
        fs::remove_all("messages");
        for (const char* f : {"mailbox.txt", "uidl.txt", "mailbox.txt.new", "uidl.txt.new", "attach.txt"})
            fs::remove(f);
    }

    PrivateSettings m_settings{"penwick-kill"};
    ScopedEnv m_noBus{"DBUS_SESSION_BUS_ADDRESS", m_settings.NoBusAddress()};
    fs::path m_oldCwd;
    pid_t m_child = -1;
    unsigned short m_ushPort = 0;
    std::string m_user;
    std::string m_popExtra;  // more lines of the profile's POP section
};

TEST_F(Kill, NoMessageLostOrListedTwiceWhereverTheProgramIsKilled) {
    const char* pszPoints = std::getenv("PENWICK_KILL_POINTS");
    const int iPoints = pszPoints ? std::atoi(pszPoints) : 16;
    CutProxy proxy(harness::Shared().Pop3Port());
    ASSERT_NE(proxy.Port(), 0);
    proxy.OnCut([&] {
        if (m_child > 0) kill(m_child, SIGKILL);
    });

    // One whole retrieval each way measures what the points spread over.
    long lBytes[2] = {0, 0}, lOps[2] = {0, 0};
    int iUser = 0;
    for (bool bPipelined : {false, true}) {
        std::string user = "kill" + std::to_string(getpid()) + "n" + std::to_string(++iUser);
        Fill(user);
        proxy.HidePipelining(!bPipelined);
        proxy.Arm(-1, CutProxy::CLOSE);
        Profile(proxy.Port(), user);
        std::string out;
        ASSERT_TRUE(CleanRetrieval(&out)) << out;
        ASSERT_NE(out.find("POP Result: 200 messages retrieved."), std::string::npos) << out;
        lBytes[bPipelined] = proxy.Forwarded();
        lOps[bPipelined] = std::atol(out.c_str() + out.rfind("fileops ") + 8);
        ASSERT_GT(lOps[bPipelined], 10) << out;
        Empty();
    }

    std::vector<POINT> points;
    for (int i = 0; i < iPoints; ++i) {
        bool bPipelined = i % 2 == 1;
        int iSlot = i / 2, iSlots = (iPoints + 1) / 2;
        switch (i % 5) {
        case 0:
        case 1: points.push_back({POINT::BYTES, 1 + lBytes[bPipelined] * (iSlot + 1) / (iSlots + 1), bPipelined}); break;
        case 2:
        case 3: points.push_back({POINT::FILEOP, 1 + lOps[bPipelined] * (iSlot + 1) / (iSlots + 1), bPipelined}); break;
        default:
            points.push_back(iSlot % 3 == 2 ? POINT{POINT::QUIT, 1, bPipelined}
                                            : POINT{POINT::DELE, 1 + (kMessages - 1) * (iSlot % 3) / 2, bPipelined});
        }
    }

    long lLost = 0, lTwice = 0, lUnlisted = 0, lPartial = 0;
    for (const POINT& p : points) {
        SCOPED_TRACE(Describe(p));
        std::string user = "kill" + std::to_string(getpid()) + "n" + std::to_string(++iUser);
        std::vector<std::string> sent = Fill(user);
        proxy.HidePipelining(!p.bPipelined);
        if (p.kind == POINT::BYTES) proxy.Arm(p.lAt, CutProxy::CLOSE);
        else if (p.kind == POINT::DELE) proxy.ArmAfterCommand("DELE ", static_cast<int>(p.lAt));
        else if (p.kind == POINT::QUIT) proxy.ArmAfterCommand("QUIT", 1);
        else proxy.Arm(-1, CutProxy::CLOSE);
        Profile(proxy.Port(), user);
        std::string out;
        {
            std::unique_ptr<ScopedEnv> killAt;
            if (p.kind == POINT::FILEOP) killAt = std::make_unique<ScopedEnv>("PENWICK_KILL_AT_FILEOP", std::to_string(p.lAt));
            const char* pszKilled = std::getenv("PENWICK_KILLED_CHILD");
            RunChild(&out, "retrieve", pszKilled ? pszKilled : STORECHILD);
        }
        proxy.Arm(-1, CutProxy::CLOSE);
        ASSERT_TRUE(CleanRetrieval(&out)) << out;
        storetest::STORE st = Look(fs::current_path());
        for (const std::string& s : sent) {
            int n = st.listed.count(s) ? st.listed[s] : 0;
            lLost += n == 0;
            lTwice += n > 1;
        }
        lUnlisted += static_cast<long>(st.unlisted.size());
        lPartial += static_cast<long>(st.partial.size());
        EXPECT_TRUE(harness::Shared().Mailbox(user).empty());
        EXPECT_TRUE(st.missing.empty());
        Empty();
    }
    std::printf("%zu kill points: %ld lost, %ld listed twice, %ld unlisted files, %ld partial files\n", points.size(),
                lLost, lTwice, lUnlisted, lPartial);
    EXPECT_EQ(lLost, 0);
    EXPECT_EQ(lTwice, 0);
    EXPECT_EQ(lUnlisted, 0);
    EXPECT_EQ(lPartial, 0);
}

// The ids file with every message first fetched thirty days earlier, so
// that mail left on the server for a week is due to go.
void AgeIds(const fs::path& file) {
    std::string aged, ids = ReadFile(file);
    for (size_t i = 0, j; (j = ids.find('\n', i)) != std::string::npos; i = j + 1) {
        std::string line = ids.substr(i, j - i);
        size_t iBlank = line.find(' ');
        if (iBlank == std::string::npos) continue;
        long lFirst = std::atol(line.c_str() + iBlank + 1);
        aged += line.substr(0, iBlank) + ' ' + std::to_string(lFirst - 30 * 86400L) + '\n';
    }
    WriteFile(file, aged);
}

// The steps of the store that points spread over a whole retrieval seldom
// or never reach, each killed after every one of its own file operations in
// turn (or after its DELEs and its QUIT), then mail retrieved again:
// nothing lost (but the message being deleted), nothing listed twice, no
// file the list does not name, no partial file, nothing left on the
// server. In the test suite a few points of each step; every one with
// PENWICK_KILL_STEPS=all.
TEST_F(Kill, EveryOperationOfTheStoresOtherStepsKilled) {
    const char* pszSteps = std::getenv("PENWICK_KILL_STEPS");
    const bool bAll = pszSteps && std::string(pszSteps) == "all";
    CutProxy proxy(harness::Shared().Pop3Port());
    ASSERT_NE(proxy.Port(), 0);
    proxy.OnCut([&] {
        if (m_child > 0) kill(m_child, SIGKILL);
    });
    std::string out;
    auto Retrieved = [&] { ASSERT_TRUE(CleanRetrieval(&out)) << out; };
    struct STEP {
        const char* name;
        int iMessages;
        bool bPipelined;
        const char* popExtra;           // the profile's, for the whole step
        std::function<void()> prepare;  // the store made ready for the step
        const char* mode;               // what the killed program does
        int iKinds;                     // the operations counted (the seam's bits)
        int iLast;                      // only its last so many operations; 0: all
        bool bCommandsToo;              // killed after each DELE and after QUIT too
        int iMayGo;                     // messages that may be gone afterwards
    };
    const char* kLeave = "LeaveOnServer=1\r\nRemoveAfter=7\r\n";
    const STEP steps[] = {
        {"between the renames of a batch", 40, true, "", nullptr, "retrieve", 4, 0, false, 0},
        {"the list written once more at the end", 5, true, "", nullptr, "retrieve", 7, 5, false, 0},
        {"deleting a message", 3, false, "", Retrieved, "delete", 7, 0, false, 1},
        {"an older store's files joining the list at open", 3, false, "",
         [&] {
             Retrieved();
             fs::remove("mailbox.txt");
         },
         "open", 7, 0, false, 0},
        {"mail left on the server removed after its days", 3, true, kLeave,
         [&] {
             Retrieved();
             AgeIds("uidl.txt");
         },
         "retrieve", 7, 0, true, 0},
        // The ids the server no longer lists go when the next session
        // starts: with a new message, so that there is a listing.
        {"the ids of mail removed from the server dropped", 3, true, kLeave,
         [&] {
             Retrieved();
             AgeIds("uidl.txt");
             Retrieved();
             EXPECT_TRUE(harness::Shared().Deliver(m_user, "Subject: later\r\n\r\nlater\r\n"));
         },
         "retrieve", 7, 0, false, 0},
    };
    int iUser = 0;
    for (const STEP& step : steps) {
        SCOPED_TRACE(step.name);
        m_popExtra = step.popExtra;
        proxy.HidePipelining(!step.bPipelined);
        std::vector<std::string> sent;
        auto Prepare = [&] {
            std::string user = "steps" + std::to_string(getpid()) + "n" + std::to_string(++iUser);
            sent = Fill(user, step.iMessages);
            proxy.Arm(-1, CutProxy::CLOSE);
            Profile(proxy.Port(), user);
            if (step.prepare) step.prepare();
        };
        // The step once whole: how many operations it makes.
        long lOps = 0;
        {
            ScopedEnv kinds("PENWICK_KILL_KINDS", std::to_string(step.iKinds));
            Prepare();
            ASSERT_EQ(RunChild(&out, step.mode), 0) << out;
            lOps = std::atol(out.c_str() + out.rfind("fileops ") + 8);
            Empty();
        }
        std::vector<std::pair<std::string, long>> points;  // after a file operation, a DELE or QUIT, by number
        for (long l = step.iLast ? std::max(1L, lOps - step.iLast + 1) : 1; l <= lOps; ++l) points.push_back({"", l});
        if (step.bCommandsToo) {
            for (int i = 1; i <= step.iMessages; ++i) points.push_back({"DELE ", i});
            points.push_back({"QUIT", 1});
        }
        ASSERT_FALSE(points.empty());
        if (!bAll && points.size() > 3) {
            size_t n = points.size();
            points = {points[n / 2 - 1], points[n / 2], points[n - 1]};
        }
        std::printf("%s: %zu kill points\n", step.name, points.size());
        for (const auto& point : points) {
            SCOPED_TRACE("killed after " + (point.first.empty() ? "file operation " : point.first) +
                         std::to_string(point.second));
            Prepare();
            {
                std::unique_ptr<ScopedEnv> at, kinds;
                if (point.first.empty()) {
                    at = std::make_unique<ScopedEnv>("PENWICK_KILL_AT_FILEOP", std::to_string(point.second));
                    kinds = std::make_unique<ScopedEnv>("PENWICK_KILL_KINDS", std::to_string(step.iKinds));
                } else {
                    proxy.ArmAfterCommand(point.first, static_cast<int>(point.second));
                }
                EXPECT_EQ(RunChild(&out, step.mode), -1) << "not killed: " << out;
            }
            proxy.Arm(-1, CutProxy::CLOSE);
            Retrieved();
            storetest::STORE st = Look(fs::current_path());
            int iGone = 0;
            for (const std::string& s : sent) {
                int n = st.listed.count(s) ? st.listed[s] : 0;
                iGone += n == 0;
                EXPECT_LE(n, 1) << s;
            }
            EXPECT_LE(iGone, step.iMayGo);
            EXPECT_EQ(st.unlisted, std::vector<std::string>());
            EXPECT_EQ(st.partial, std::vector<std::string>());
            EXPECT_EQ(st.missing, std::vector<std::string>());
            for (const char* f : {"mailbox.txt.new", "uidl.txt.new"}) EXPECT_FALSE(fs::exists(f)) << f;
            // Only the message not due to go is left on the server.
            for (const std::string& m : harness::Shared().Mailbox(m_user))
                EXPECT_NE(m.find("Subject: later\r\n"), std::string::npos) << m;
            Empty();
            if (HasFailure()) return;
        }
    }
}

}  // namespace
