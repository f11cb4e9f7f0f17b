// The order in which a retrieval makes a message durable and deletes it on
// the server, seen from outside the client: every fsync and every send of
// this program passes here first. And what the client asks of a mailbox
// lent to it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cpop3.h"
#include "msgfiles.h"
#include "owners.h"
#include "protocols_env.h"
#include "scriptserver.h"

namespace probe {
bool g_bOn = false;
std::vector<std::string> g_events;  // "sync <file name>" and "send <command line>"
}  // namespace probe

extern "C" int fsync(int fd) {
    using Fn = int (*)(int);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "fsync"));
    if (probe::g_bOn) {
        char link[64], path[4096];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        ssize_t n = readlink(link, path, sizeof path - 1);
        std::string name = n > 0 ? std::string(path, static_cast<size_t>(n)) : "?";
        probe::g_events.push_back("sync " + name.substr(name.find_last_of('/') + 1));
    }
    return real(fd);
}

extern "C" ssize_t send(int fd, const void* buf, size_t len, int flags) {
    using Fn = ssize_t (*)(int, const void*, size_t, int);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "send"));
    ssize_t r = real(fd, buf, len, flags);
    if (probe::g_bOn && r > 0) {
        std::string data(static_cast<const char*>(buf), static_cast<size_t>(r));
        for (size_t i = 0, j; (j = data.find("\r\n", i)) != std::string::npos; i = j + 2)
            probe::g_events.push_back("send " + data.substr(i, j - i));
    }
    return r;
}

namespace {

const char kPipelining[] = "+OK\r\nUIDL\r\nPIPELINING\r\n.\r\n";

std::vector<Step> ThreeMessages(bool bPipelined, bool bIds) {
    std::vector<Step> s = {{"", "+OK ready\r\n"},
                           {"CAPA", bPipelined ? kPipelining : "-ERR\r\n"},
                           {"USER alice", "+OK\r\n"},
                           {"PASS secret", "+OK\r\n"},
                           {"STAT", "+OK 3 99\r\n"}};
    if (bIds) s.push_back({"UIDL", "+OK\r\n1 id-1\r\n2 id-2\r\n3 id-3\r\n.\r\n"});
    auto retr = [](int i) {
        return Step{"RETR " + std::to_string(i), "+OK\r\nSubject: " + std::to_string(i) + "\r\n\r\nbody\r\n.\r\n"};
    };
    auto dele = [](int i) { return Step{"DELE " + std::to_string(i), "+OK\r\n"}; };
    if (bPipelined)
        s.insert(s.end(), {retr(1), retr(2), retr(3), dele(1), dele(2), dele(3)});
    else
        s.insert(s.end(), {retr(1), dele(1), retr(2), dele(2), retr(3), dele(3)});
    s.push_back({"QUIT", "+OK\r\n"});
    return s;
}

class Pop3Order : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureWinsock();
        m_dir = MakeTempDir("pop3order");
        ASSERT_FALSE(m_dir.empty());
        std::filesystem::create_directory(m_dir + "/messages");
    }
    void TearDown() override {
        probe::g_bOn = false;
        std::filesystem::remove_all(m_dir);
    }

    CPOP3::RESULT Retrieve(ScriptServer& srv, bool bIds, CPOP3Store* pStore, CStringList* pFiles) {
        Pop3Owner owner;
        CPOP3WithCallback pop(&owner, 0);
        if (bIds) pop.SetSeenIdsFile((m_dir + "/uidl.txt").c_str());
        pop.SetStore(pStore);
        pop.RetrieveMessages("127.0.0.1", srv.Port(), "alice", "secret", (m_dir + "/messages").c_str(), pFiles);
        EXPECT_TRUE(PumpUntil([&] { return owner.iCalls > 0 && srv.Over(); }));
        m_dwStoreError = pop.StoreError();
        EXPECT_EQ(owner.iCalls, 1);
        return owner.result;
    }

    std::string m_dir;
    DWORD m_dwStoreError = 0;
};

size_t IndexOf(const std::vector<std::string>& events, const std::string& event, size_t from = 0) {
    auto it = std::find(events.begin() + static_cast<long>(from), events.end(), event);
    return static_cast<size_t>(it - events.begin());
}

// Each message's file is synced, then its name made to last (the folder
// synced), then its id remembered (the ids file synced), and only then does
// its DELE leave for the server; both ways of the exchange, with and
// without ids.
TEST_F(Pop3Order, EachMessageIsOnDiskAndItsIdRememberedBeforeItsDeleIsSent) {
    for (bool bPipelined : {false, true}) {
        for (bool bIds : {false, true}) {
            SCOPED_TRACE(std::string(bPipelined ? "pipelined" : "one at a time") + (bIds ? ", ids" : ""));
            ScriptServer srv(ThreeMessages(bPipelined, bIds));
            CStringList files;
            probe::g_events.clear();
            probe::g_bOn = true;
            EXPECT_EQ(Retrieve(srv, bIds, nullptr, &files), CPOP3::RESULT_SUCCESS);
            probe::g_bOn = false;
            EXPECT_EQ(srv.Mismatch(), "");
            const auto& ev = probe::g_events;
            int i = 0;
            for (char* p = files.First(); p; p = files.Next()) {
                ++i;
                std::string partial(p);
                partial.replace(8, 4, ".tmp");
                size_t iDele = IndexOf(ev, "send DELE " + std::to_string(i));
                size_t iFile = IndexOf(ev, "sync " + partial);
                size_t iFolder = IndexOf(ev, "sync messages", iFile);
                ASSERT_LT(iDele, ev.size());
                EXPECT_LT(iFile, iDele) << p << " synced before its DELE";
                EXPECT_LT(iFolder, iDele) << p << "'s name synced before its DELE";
                if (bIds) {
                    EXPECT_LT(IndexOf(ev, "sync uidl.txt", iFolder), iDele) << "its id synced before its DELE";
                }
            }
            EXPECT_EQ(i, 3);
            std::filesystem::remove_all(m_dir + "/messages");
            std::filesystem::create_directory(m_dir + "/messages");
            std::filesystem::remove(m_dir + "/uidl.txt");
        }
    }
}

// A mailbox lent to the client: it is asked to list each batch before the
// batch's DELEs go, and whether it knows an id; when it cannot list, the
// retrieval stops with its reason and nothing of that batch is deleted.
class FakeStore : public CPOP3Store {
public:
    BOOL ListMessages(const NEWMESSAGE* p, int n) override {
        for (int i = 0; i < n; ++i) {
            calls.push_back(std::string("list ") + p[i].pszFileName + " " + p[i].pszId);
            EXPECT_TRUE(std::filesystem::exists(p[i].pszPartialPath)) << p[i].pszPartialPath;
        }
        if (iFailAt > 0 && --iFailAt == 0) {
            SetLastError(ERROR_DISK_FULL);
            return FALSE;
        }
        for (int i = 0; i < n; ++i) MoveFile(p[i].pszPartialPath, (dir + "/" + p[i].pszFileName).c_str());
        return TRUE;
    }
    void UnlistMessage(const char* pszFileName) override { calls.push_back(std::string("unlist ") + pszFileName); }
    BOOL ListsId(const char* pszId) override { return known == pszId; }

    std::string dir, known;
    int iFailAt = 0;  // the call that fails, counting from 1
    std::vector<std::string> calls;
};

TEST_F(Pop3Order, ALentStoreListsKnowsAndRefuses) {
    struct Case {
        const char* name;
        bool bPipelined, bIds;
        std::string known;
        int iFailAt;
        std::vector<std::string> deles;  // the DELEs the server received
        size_t iListCalls;
        DWORD dwStoreError;
    } cases[] = {
        {"a listed id is only deleted", false, true, "id-2", 0, {"DELE 1", "DELE 2", "DELE 3"}, 2, 0},
        {"a listed id is only deleted, pipelined", true, true, "id-2", 0, {"DELE 2", "DELE 1", "DELE 3"}, 2, 0},
        {"the second listing fails", false, true, "", 2, {"DELE 1"}, 2, ERROR_DISK_FULL},
        {"the listing fails, pipelined", true, false, "", 1, {}, 3, ERROR_DISK_FULL},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeStore store;
        store.dir = m_dir + "/messages";
        store.known = c.known;
        store.iFailAt = c.iFailAt;
        auto script = ThreeMessages(c.bPipelined, c.bIds);
        if (!c.known.empty()) {
            // The known message is not fetched: its DELE goes where its RETR
            // would have.
            auto retr = std::find_if(script.begin(), script.end(), [](const Step& s) { return s.command == "RETR 2"; });
            if (c.bPipelined) {
                *retr = {"DELE 2", "+OK\r\n"};
                script.erase(std::find_if(retr + 1, script.end(), [](const Step& s) { return s.command == "DELE 2"; }));
            } else {
                script.erase(retr);
            }
        }
        ScriptServer srv(script);
        CStringList files;
        CPOP3::RESULT result = Retrieve(srv, c.bIds, &store, &files);
        EXPECT_EQ(result, c.dwStoreError ? CPOP3::RESULT_FAILURE : CPOP3::RESULT_SUCCESS);
        EXPECT_EQ(m_dwStoreError, c.dwStoreError);
        std::vector<std::string> deles;
        for (const auto& a : srv.Arrivals())
            if (a.line.rfind("DELE", 0) == 0) deles.push_back(a.line);
        EXPECT_EQ(deles, c.deles);
        EXPECT_EQ(store.calls.size(), c.iListCalls);
        // What was not listed is gone from the folder: nothing half kept.
        size_t iFiles = 0;
        for (const auto& e : std::filesystem::directory_iterator(m_dir + "/messages")) {
            EXPECT_EQ(e.path().extension(), ".txt");
            ++iFiles;
        }
        EXPECT_EQ(iFiles, c.deles.size() - (c.known.empty() ? 0 : 1));
        std::filesystem::remove_all(m_dir + "/messages");
        std::filesystem::create_directory(m_dir + "/messages");
        std::filesystem::remove(m_dir + "/uidl.txt");
    }
}

// Without ids a refused DELE leaves the message on the server, and nothing
// would know it again: the store is told to let it go.
TEST_F(Pop3Order, WithoutIdsARefusedDeleUnlistsTheMessage) {
    for (bool bPipelined : {false, true}) {
        SCOPED_TRACE(bPipelined ? "pipelined" : "one at a time");
        auto script = ThreeMessages(bPipelined, false);
        for (auto& s : script)
            if (s.command == "DELE 2") s.reply = "-ERR locked\r\n";
        if (!bPipelined) script.erase(script.begin() + 9, script.end() - 1);  // no RETR 3 after the refusal
        FakeStore store;
        store.dir = m_dir + "/messages";
        ScriptServer srv(script);
        CStringList files;
        EXPECT_EQ(Retrieve(srv, false, &store, &files), CPOP3::RESULT_FAILURE);
        EXPECT_EQ(srv.Mismatch(), "");
        auto unlisted = std::count_if(store.calls.begin(), store.calls.end(),
                                      [](const std::string& s) { return s.rfind("unlist ", 0) == 0; });
        EXPECT_EQ(unlisted, 1);
        size_t iListed = 0;
        for (char* p = files.First(); p; p = files.Next()) ++iListed;
        EXPECT_EQ(iListed, bPipelined ? 2u : 1u);
        std::filesystem::remove_all(m_dir + "/messages");
        std::filesystem::create_directory(m_dir + "/messages");
    }
}

}  // namespace
