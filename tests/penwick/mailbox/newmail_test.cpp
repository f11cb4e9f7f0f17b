// New mail without asking, against the harness's POP3 server: a check
// every second brings what arrives into the mailbox without a box, shows
// the count in the frame's title and sends one notification per retrieval
// to a notification service on a private session bus; without a stored
// password no check runs and nothing asks for one.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "heldclock.h"
#include "mailboxfixture.h"
#include "mailcheck.h"
#include "servers.h"
#include "testkeyring.h"

namespace {

using namespace mailboxtest;

const int kServers = (harness::UseServers(harness::Servers::POP3), 0);

std::string FrameTitle() {
    char sz[256] = "";
    GetWindowText(g_hFrame, sz, sizeof sz);
    return sz;
}

// The file's bytes; empty while it is not there.
std::string Slurp(const fs::path& path) { return fs::exists(path) ? ReadFile(path) : std::string(); }

class NewMail : public MailboxWindow {
protected:
    void TearDown() override {
        SetMailCheckPeriod(0);
        StopService();
        MailboxWindow::TearDown();
        m_env.clear();
        m_bus.Stop();
    }

    // Holds once n more retrievals have ended in the window.
    static std::function<bool()> RetrievalsEnded(HWND hwnd, int n) {
        auto seen = std::make_shared<std::pair<bool, int>>(false, 0);  // retrieving at the last look, ended
        return [=] {
            bool bNow = MailboxData(hwnd)->bRetrieving;
            if (seen->first && !bNow) ++seen->second;
            seen->first = bNow;
            return seen->second >= n;
        };
    }

    std::string NewUser() {
        static int s_iUsers = 0;
        std::string user = "nm" + std::to_string(++s_iUsers) + "x" + std::to_string(getpid());
        EXPECT_TRUE(harness::Shared().AddMailbox(user, "pw-" + user));
        return user;
    }

    // A session bus of the test's own, with the notification service on it
    // when bService.
    void StartBus(bool bService) {
        std::string why;
        ASSERT_TRUE(m_bus.Start(&why, false)) << why;
        // Only the bus is the test's: the settings stay in the window's folder.
        m_env.emplace_back(new ScopedEnv("HOME", m_settings.Root()));
        m_env.emplace_back(new ScopedEnv("XDG_CONFIG_HOME", m_settings.ConfigDir()));
        m_env.emplace_back(new ScopedEnv("XDG_DATA_HOME", m_settings.DataDir()));
        if (!bService) return;
        m_notes = fs::path(m_bus.Root()) / "notifications.txt";
        m_servicePid = fork();
        m_bServiceIsChild = true;
        if (m_servicePid == 0) {
            execl(TEST_NOTIFY_SERVICE, TEST_NOTIFY_SERVICE, m_notes.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(m_servicePid, 0);
        ASSERT_TRUE(Pump([&] { return Slurp(m_notes).find("ready\n") != std::string::npos; }, 10000));
    }

    void StopService() {
        if (m_servicePid <= 0) return;
        kill(m_servicePid, SIGTERM);
        if (m_bServiceIsChild) {
            waitpid(m_servicePid, nullptr, 0);
        } else {
            // The bus's child: gone once it no longer answers a signal.
            for (int i = 0; i < 500 && kill(m_servicePid, 0) == 0; ++i) usleep(10000);
        }
        m_servicePid = -1;
    }

    // A bus method of its own, called with dbus-send; its answer.
    static std::string BusCall(const std::string& strMethod, const std::vector<std::string>& args = {}) {
        std::vector<std::string> argv = {"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                         "/org/freedesktop/DBus", "org.freedesktop.DBus." + strMethod};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string out;
        EXPECT_EQ(testkeyring::RunCapture(argv, "", &out), 0) << strMethod;
        return out;
    }

    // The notifications sent, one line each.
    std::vector<std::string> Notes() {
        std::vector<std::string> v;
        std::istringstream in(Slurp(m_notes));
        for (std::string line; std::getline(in, line);)
            if (line != "ready") v.push_back(line);
        return v;
    }

    testkeyring::TestKeyring m_bus;
    std::vector<std::unique_ptr<ScopedEnv>> m_env;
    fs::path m_notes;
    pid_t m_servicePid = -1;
    bool m_bServiceIsChild = true;
};

TEST_F(NewMail, ACheckEverySecondShowsTheCountAndNotifiesOnce) {
    StartBus(true);
    std::string user = NewUser();
    ASSERT_TRUE(harness::Shared().Deliver(user, Message("Ann Example <ann@example.org>", "Lunch on Friday",
                                                        "Wed, 5 Mar 1997 10:00:00 +0000")));
    ASSERT_TRUE(harness::Shared().Deliver(user, Message("=?utf-8?q?J=C3=B6rg?= <j@example.de>", "Angebot",
                                                        "Wed, 5 Mar 1997 11:00:00 +0000")));
    ASSERT_TRUE(harness::Shared().Deliver(user, Message("cy@example.org", "Minutes", "Wed, 5 Mar 1997 12:00:00 +0000")));
    ASSERT_TRUE(harness::Shared().Deliver(user, Message("dee@example.org", "Fourth", "Wed, 5 Mar 1997 13:00:00 +0000")));
    Start(harness::Shared().Pop3Port(), user, "pw-" + user);
    SetMailCheckPeriod(1000);
    HWND hwnd = OpenMailbox();
    ASSERT_NE(hwnd, nullptr);
    ASSERT_TRUE(Pump([&] { return FrameTitle().find(" - 4 new") != std::string::npos; }, 10000)) << FrameTitle();
    EXPECT_EQ(FrameTitle(), std::string(g_szFullAppName) + " - 4 new");
    EXPECT_EQ(Lines(hwnd).size(), 4u);
    EXPECT_TRUE(harness::Shared().Mailbox(user).empty());
    EXPECT_TRUE(platform::SeamShown().empty());  // no box, no dialog
    ASSERT_TRUE(Pump([&] { return !Notes().empty(); }, 5000));
    // The checks that follow (more often from now on) bring nothing: no
    // more notifications.
    SetMailCheckPeriod(200);
    ASSERT_TRUE(Pump(RetrievalsEnded(hwnd, 2), 10000));
    // A notification on its way has time to arrive.
    EXPECT_FALSE(Pump([&] { return Notes().size() > 1; }, 300));
    std::vector<std::string> notes = Notes();
    ASSERT_EQ(notes.size(), 1u);
    // The desktop gets UTF-8 from either build.
    EXPECT_EQ(notes[0], std::string(g_szFullAppName) +
                            "\t4 new messages\tAnn Example: Lunch on Friday\\nJ\xc3\xb6rg: Angebot\\n"
                            "cy@example.org: Minutes\\n(and 1 more)");
    EXPECT_TRUE(platform::SeamShown().empty());

    // More mail adds to the count; viewing the mailbox's mail clears it.
    ASSERT_TRUE(harness::Shared().Deliver(user, Message("eve@example.org", "Fifth", "Wed, 5 Mar 1997 14:00:00 +0000")));
    ASSERT_TRUE(Pump([&] { return FrameTitle().find(" - 5 new") != std::string::npos; }, 10000)) << FrameTitle();
    ASSERT_TRUE(Pump([&] { return Notes().size() == 2u; }, 5000));
    EXPECT_EQ(Notes()[1], std::string(g_szFullAppName) + "\t1 new message\teve@example.org: Fifth");
}

TEST_F(NewMail, NothingIsShownWhereNoNotificationServiceAnswers) {
    StartBus(false);
    std::string user = NewUser();
    Start(harness::Shared().Pop3Port(), user, "pw-" + user);
    SetMailCheckPeriod(1000);
    HWND hwnd = OpenMailbox();
    ASSERT_NE(hwnd, nullptr);
    ASSERT_TRUE(harness::Shared().Deliver(user, Message("ann@example.org", "Hello", "Wed, 5 Mar 1997 10:00:00 +0000")));
    ASSERT_TRUE(Pump([&] { return FrameTitle().find(" - 1 new") != std::string::npos; }, 10000)) << FrameTitle();
    EXPECT_EQ(Lines(hwnd).size(), 1u);
    EXPECT_TRUE(platform::SeamShown().empty());
}

// A desktop whose bus starts the notification service only when the first
// notification is sent to it: that notification starts it and is shown.
TEST_F(NewMail, AServiceTheBusStartsOnDemandIsNotified) {
    StartBus(false);
    m_notes = fs::path(m_bus.Root()) / "notifications.txt";
    fs::path services = fs::path(m_bus.DataDir()) / "dbus-1" / "services";
    fs::create_directories(services);
    WriteFile(services / "org.freedesktop.Notifications.service",
              "[D-BUS Service]\nName=org.freedesktop.Notifications\nExec=" TEST_NOTIFY_SERVICE " " + m_notes.string() +
                  "\n");
    BusCall("ReloadConfig");
    std::string user = NewUser();
    ASSERT_TRUE(harness::Shared().Deliver(user, Message("ann@example.org", "Hello", "Wed, 5 Mar 1997 10:00:00 +0000")));
    Start(harness::Shared().Pop3Port(), user, "pw-" + user);
    SetMailCheckPeriod(200);
    HWND hwnd = OpenMailbox();
    ASSERT_NE(hwnd, nullptr);
    ASSERT_TRUE(Pump([&] { return FrameTitle().find(" - 1 new") != std::string::npos; }, 10000)) << FrameTitle();
    bool bNotified = Pump([&] { return !Notes().empty(); }, 5000);
    // The service the bus started is stopped with the test.
    std::string pid = BusCall("GetConnectionUnixProcessID", {"string:org.freedesktop.Notifications"});
    if (size_t at = pid.find("uint32 "); at != std::string::npos) {
        m_servicePid = static_cast<pid_t>(std::atoi(pid.c_str() + at + 7));
        m_bServiceIsChild = false;
    }
    ASSERT_TRUE(bNotified);
    EXPECT_EQ(Notes(), std::vector<std::string>{std::string(g_szFullAppName) + "\t1 new message\tann@example.org: Hello"});
}

TEST_F(NewMail, WithoutAStoredPasswordNoCheckRunsAndNothingAsks) {
    std::string user = NewUser();
    Start(harness::Shared().Pop3Port(), user, "");
    ASSERT_TRUE(harness::Shared().Deliver(user, Message("ann@example.org", "Hello", "Wed, 5 Mar 1997 10:00:00 +0000")));
    SetMailCheckPeriod(200);
    HWND hwnd = OpenMailbox();
    ASSERT_NE(hwnd, nullptr);
    ASSERT_TRUE(Pump([&] { return FrameTitle().find("not checked") != std::string::npos; }, 5000)) << FrameTitle();
    EXPECT_EQ(FrameTitle(), std::string(g_szFullAppName) + " - New mail not checked: no POP password is stored");
    Pump([] { return false; }, 500);
    EXPECT_TRUE(platform::SeamShown().empty());  // no password dialog of its own accord
    EXPECT_FALSE(MailboxData(hwnd)->bRetrieving);
    EXPECT_EQ(harness::Shared().Mailbox(user).size(), 1u);
}

// Minutes are longer than a window timer of the 16-bit build can run
// (65,535 ms): the check still comes when the minutes set have passed, not
// when what 16 bits keep of them has.
TEST_F(NewMail, TheCheckComesAfterTheMinutesSet) {
    std::string user = NewUser();
    Start(harness::Shared().Pop3Port(), user, "pw-" + user, "CheckMinutes=2\r\n");
    ASSERT_EQ(g_ushCheckMinutes, 2u);
    HWND hwnd = nullptr;
    {
        HeldClock clock;
        hwnd = OpenMailbox();
        ASSERT_NE(hwnd, nullptr);
        auto retrieving = [&] { return MailboxData(hwnd)->bRetrieving != FALSE; };
        EXPECT_FALSE(PumpUntil(retrieving, 119000));
        EXPECT_TRUE(PumpUntil(retrieving, 2000));
    }
    ASSERT_TRUE(Pump([&] { return !MailboxData(hwnd)->bRetrieving; }, 10000));
}

TEST_F(NewMail, NoCheckRunsWhenTheSettingIsNever) {
    std::string user = NewUser();
    Start(harness::Shared().Pop3Port(), user, "pw-" + user);
    ASSERT_EQ(g_ushCheckMinutes, 0u);
    HWND hwnd = OpenMailbox();
    ASSERT_NE(hwnd, nullptr);
    ASSERT_TRUE(harness::Shared().Deliver(user, Message("ann@example.org", "Hello", "Wed, 5 Mar 1997 10:00:00 +0000")));
    {
        // Hours pass on the layer's clock, which no check interrupts.
        HeldClock clock;
        PumpUntil([] { return false; }, 4 * 3600 * 1000);
    }
    EXPECT_FALSE(MailboxData(hwnd)->bRetrieving);
    EXPECT_EQ(Lines(hwnd).size(), 0u);
    EXPECT_EQ(FrameTitle(), g_szFullAppName);
}

}  // namespace
