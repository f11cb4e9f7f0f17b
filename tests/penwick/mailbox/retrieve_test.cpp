// Retrieval into the mailbox window from the real POP3 server of the
// harness: the messages join the list in date order, the list file is
// rewritten, and the user is told what happened.
#include <algorithm>
#include <sstream>

#include "cstrlist.h"
#include "mailboxfixture.h"
#include "servers.h"

namespace {

using namespace mailboxtest;

const int kServers = (harness::UseServers(harness::Servers::POP3), 0);

// 1 February 1997 00:00:00 UT: between the messages of January and March.
const long kFeb1 = 854755200;

class Retrieve : public MailboxWindow {
protected:
    // A mailbox of its own on the shared server for every case.
    std::string NewUser() {
        std::string user = "user" + std::to_string(++m_iUsers) + "x" + std::to_string(getpid());
        EXPECT_TRUE(harness::Shared().AddMailbox(user, "pw-" + user));
        return user;
    }
    void StartFor(const std::string& user, const std::string& password) {
        Start(harness::Shared().Pop3Port(), user, password);
    }
    // Retrieve, then the loop until the report box.
    void RunRetrieve(HWND hwnd) {
        Command(IDM_MAIL_RETRIEVE);
        EXPECT_TRUE(Grayed(g_hMailboxMenu, IDM_MAIL_RETRIEVE));
        ASSERT_TRUE(Pump(PopBoxShown));
        EXPECT_FALSE(MailboxData(hwnd)->bRetrieving);
        EXPECT_FALSE(Grayed(g_hMailboxMenu, IDM_MAIL_RETRIEVE));
    }
    int m_iUsers = 0;
};

TEST_F(Retrieve, MessagesJoinInDateOrderAndAreCounted) {
    struct {
        std::vector<std::string> messages;
        const char* report;
        std::vector<std::string> subjects;  // the list afterwards
    } cases[] = {
        {{Message("Ann <ann@example.org>", "March", "Wed, 5 Mar 1997 10:00:00 +0000"),
          Message("Bob <bob@example.org>", "January", "Wed, 1 Jan 1997 10:00:00 +0000"),
          Message("Cy <cy@example.org>", "Undated", "")},
         "3 messages retrieved.",
         {"Undated", "January", "Kept", "March"}},
        {{Message("Dee <dee@example.org>", "Only one", "Mon, 10 Feb 1997 08:00:00 +0100")},
         "1 message retrieved.",
         {"Kept", "Only one"}},
    };
    for (const auto& c : cases) {
        std::string user = NewUser();
        for (const std::string& m : c.messages) ASSERT_TRUE(harness::Shared().Deliver(user, m));
        WriteFile(MailboxFile(), Record("kept.txt", "Kim", "Kept", kFeb1));
        StartFor(user, "pw-" + user);
        HWND hwnd = OpenMailbox();
        ASSERT_NE(hwnd, nullptr);
        SendMessage(MailboxData(hwnd)->hwndLB, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        platform::SeamCaptureDebug(true);
        RunRetrieve(hwnd);
        std::string trace = platform::SeamTakeDebug();
        platform::SeamCaptureDebug(false);

        EXPECT_EQ(Boxes("POP Result"), std::vector<std::string>{c.report});
        EXPECT_EQ(Subjects(hwnd), c.subjects);
        EXPECT_EQ(SendMessage(MailboxData(hwnd)->hwndLB, LB_GETCURSEL, 0, 0), 0);
        EXPECT_TRUE(harness::Shared().Mailbox(user).empty());
        // The list file now names every message, in list order, and each
        // named file holds its message.
        std::string list = ReadFile(MailboxFile());
        size_t at = 0;
        for (const std::string& s : c.subjects) {
            at = list.find("\r\n" + s + "\r\n", at);
            ASSERT_NE(at, std::string::npos) << s << " in\n" << list;
        }
        for (const auto& e : fs::directory_iterator(MessagesDir())) {
            std::string name = e.path().filename().string();
            EXPECT_NE(list.find(name + "\r\n"), std::string::npos) << name;
            EXPECT_NE(ReadFile(e.path()).find("\r\n\r\nThe body of "), std::string::npos);
        }
        EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(MessagesDir()), {})),
                  c.messages.size());
#if defined(WIN16)
        EXPECT_EQ(trace, "");
#else
        // The 32-bit build traces the connection manager's calls.
        EXPECT_NE(trace.find("Entering CConnMgr::Connect"), std::string::npos) << trace;
#endif
        Stop();
        fs::remove_all(MessagesDir());
        platform::SeamClear();
    }
}

// Five messages of every kind (plain, an attachment, a realistic one, two
// charsets) are stored exactly as the server holds them. The Windows build
// under Wine is held to the same files (tests/windows/wine-tests.sh).
TEST_F(Retrieve, TheFiveMessagesAreStoredByteForByte) {
    std::vector<std::string> fixtures;
    std::istringstream list(ReadFile(std::string(TEST_SOURCE_DIR) + "/tests/windows/five.txt"));
    for (std::string path; std::getline(list, path);) fixtures.push_back(ReadFile(std::string(TEST_SOURCE_DIR) + "/" + path));
    ASSERT_EQ(fixtures.size(), 5u);
    std::string user = NewUser();
    for (const std::string& m : fixtures) ASSERT_TRUE(harness::Shared().Deliver(user, m));
    StartFor(user, "pw-" + user);
    HWND hwnd = OpenMailbox();
    ASSERT_NE(hwnd, nullptr);
    RunRetrieve(hwnd);
    std::vector<std::string> stored;
    for (const auto& e : fs::directory_iterator(MessagesDir())) stored.push_back(ReadFile(e.path()));
    std::sort(stored.begin(), stored.end());
    std::sort(fixtures.begin(), fixtures.end());
    EXPECT_EQ(stored, fixtures);
    Stop();
    fs::remove_all(MessagesDir());
    platform::SeamClear();
}

TEST_F(Retrieve, EmptyServerLeavesTheListFileUntouched) {
    std::string user = NewUser();
    const std::string before = Record("kept.txt", "Kim", "Kept", kFeb1);
    WriteFile(MailboxFile(), before);
    fs::last_write_time(MailboxFile(), fs::file_time_type::clock::now() - std::chrono::hours(1));
    auto stamp = fs::last_write_time(MailboxFile());
    StartFor(user, "pw-" + user);
    HWND hwnd = OpenMailbox();
    ASSERT_NE(hwnd, nullptr);
    RunRetrieve(hwnd);
    EXPECT_EQ(Boxes("POP Result"), std::vector<std::string>{"No messages retrieved."});
    EXPECT_TRUE(Boxes("POP Error").empty());
    EXPECT_EQ(ReadFile(MailboxFile()), before);
    EXPECT_EQ(fs::last_write_time(MailboxFile()), stamp);
    EXPECT_EQ(Subjects(hwnd), std::vector<std::string>{"Kept"});
}

TEST_F(Retrieve, WrongPasswordIsReportedAndRetrieveCanBeChosenAgain) {
    std::string user = NewUser();
    ASSERT_TRUE(harness::Shared().Deliver(user, Message("Ann", "Waiting", "Wed, 5 Mar 1997 10:00:00 +0000")));
    StartFor(user, "not-the-password");
    HWND hwnd = OpenMailbox();
    ASSERT_NE(hwnd, nullptr);
    RunRetrieve(hwnd);
    // The server's own words say why.
    EXPECT_EQ(Boxes("POP Error"),
              std::vector<std::string>{"Error retrieving POP mail.\r\n[AUTH] Authentication failed."});
    EXPECT_TRUE(Lines(hwnd).empty());
    EXPECT_FALSE(fs::exists(MailboxFile()));
    EXPECT_EQ(harness::Shared().Mailbox(user).size(), 1u);
    EXPECT_TRUE(fs::is_empty(MessagesDir()));

    // With the right password the next try brings the message.
    delete[] g_pszPassword;
    std::string right = "pw-" + user;
    g_pszPassword = new char[right.size() + 1];
    std::copy(right.c_str(), right.c_str() + right.size() + 1, g_pszPassword);
    platform::SeamClear();
    RunRetrieve(hwnd);
    EXPECT_EQ(Boxes("POP Result"), std::vector<std::string>{"1 message retrieved."});
    EXPECT_EQ(Subjects(hwnd), std::vector<std::string>{"Waiting"});
}

time_t sg_now = 0;
time_t FakeClock(time_t* p) {
    if (p) *p = sg_now;
    return sg_now;
}

// Left on the server for five days, over a faked clock: each message is
// fetched once, stays on the server, and is deleted there once its five
// days are over; none comes twice.
TEST_F(Retrieve, MailLeftOnTheServerIsFetchedOnceAndRemovedAfterItsDays) {
    const time_t kDay = 86400, kStart = 9000 * kDay;
    std::string user = NewUser();
    for (const char* s : {"Alpha", "Beta"})
        ASSERT_TRUE(harness::Shared().Deliver(user, Message("Ann", s, "Wed, 5 Mar 1997 10:00:00 +0000")));
    g_pfnMailClock = FakeClock;
    Start(harness::Shared().Pop3Port(), user, "pw-" + user, "LeaveOnServer=1\r\nRemoveAfter=5\r\n");
    HWND hwnd = OpenMailbox();
    ASSERT_NE(hwnd, nullptr);
    // A message deleted in the window goes from the mailbox only: it stays
    // on the server for its days and is not fetched again.
    struct {
        time_t day;
        const char* deliver;  // before the retrieval, or none
        const char* remove;   // deleted in the window before it, or none
        const char* report;
        size_t iOnServer;  // afterwards
        std::vector<std::string> listed;
    } steps[] = {{0, nullptr, nullptr, "2 messages retrieved.", 2, {"Alpha", "Beta"}},
                 {3, "Gamma", "Alpha", "1 message retrieved.", 3, {"Beta", "Gamma"}},
                 {6, nullptr, nullptr, "No messages retrieved.", 1, {"Beta", "Gamma"}},
                 {9, nullptr, nullptr, "No messages retrieved.", 0, {"Beta", "Gamma"}}};
    for (const auto& st : steps) {
        SCOPED_TRACE("day " + std::to_string(st.day));
        if (st.deliver) {
            ASSERT_TRUE(harness::Shared().Deliver(user, Message("Ann", st.deliver, "Wed, 5 Mar 1997 10:00:00 +0000")));
        }
        if (st.remove) {
            std::vector<std::string> before = Subjects(hwnd);
            auto it = std::find(before.begin(), before.end(), st.remove);
            ASSERT_NE(it, before.end());
            SendMessage(ListBox(hwnd), LB_SETCURSEL, static_cast<WPARAM>(it - before.begin()), 0);
            Command(IDM_MAIL_DELETE);
            ASSERT_EQ(Subjects(hwnd).size(), before.size() - 1);
        }
        sg_now = kStart + st.day * kDay;
        platform::SeamClear();
        RunRetrieve(hwnd);
        EXPECT_EQ(Boxes("POP Result"), std::vector<std::string>{st.report});
        EXPECT_EQ(harness::Shared().Mailbox(user).size(), st.iOnServer);
        std::vector<std::string> subjects = Subjects(hwnd);
        std::sort(subjects.begin(), subjects.end());
        EXPECT_EQ(subjects, st.listed);
    }
    g_pfnMailClock = std::time;
}

// The server deletes what DELE marked only when the session ends with QUIT:
// a retrieval cut short by closing the window must still end the session,
// or the messages that joined the mailbox come a second time.
TEST_F(Retrieve, CloseDuringRetrievalKeepsEachMessageOnce) {
    std::string user = NewUser();
    for (const char* s : {"One", "Two", "Three"})
        ASSERT_TRUE(harness::Shared().Deliver(user, Message("Ann", s, "Wed, 5 Mar 1997 10:00:00 +0000")));
    StartFor(user, "pw-" + user);
    HWND hwnd = OpenMailbox();
    ASSERT_NE(hwnd, nullptr);
    Command(IDM_MAIL_RETRIEVE);
    ASSERT_TRUE(Pump([&] { return MailboxData(hwnd)->pslFileList->First() != nullptr; }));
    ASSERT_TRUE(MailboxData(hwnd)->bRetrieving);
    platform::SeamPushAnswer({IDYES, ""});
    Command(IDM_FILE_CLOSE);
    ASSERT_FALSE(IsWindow(hwnd));
    // The server has ended the session when its mailbox is no longer locked
    // and the marked messages are gone; give it a moment. What is gone is
    // what the mailbox kept (one message at a time from a server that
    // takes one command at a time, a whole batch from one that pipelines).
    Pump([&] { return harness::Shared().Mailbox(user).size() < 3; }, 3000);

    platform::SeamClear();
    hwnd = OpenMailbox();
    ASSERT_NE(hwnd, nullptr);
    std::vector<std::string> kept = Subjects(hwnd);
    EXPECT_FALSE(kept.empty());
    EXPECT_EQ(harness::Shared().Mailbox(user).size(), 3u - kept.size());
    RunRetrieve(hwnd);
    std::vector<std::string> subjects = Subjects(hwnd);
    std::sort(subjects.begin(), subjects.end());
    EXPECT_EQ(subjects, (std::vector<std::string>{"One", "Three", "Two"}));
    EXPECT_TRUE(harness::Shared().Mailbox(user).empty());
}

}  // namespace
