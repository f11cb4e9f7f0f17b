// What the mailbox window tests share: the mail program started in-process
// on the window system, in a private working folder with a private profile,
// and the few looks into the window that the tests need.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "files.h"
#include "mailbox.h"
#include "penwick.h"
#include "penwickg.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "pump.h"
#include "settings.h"
#include "win/credstore.h"
#include "win/testseam.h"

namespace mailboxtest {

namespace fs = std::filesystem;

// A message as a server holds it, with CR LF line ends.
inline std::string Message(const std::string& from, const std::string& subject, const std::string& date) {
    std::string m = "From: " + from + "\r\nSubject: " + subject + "\r\n";
    if (!date.empty()) m += "Date: " + date + "\r\n";
    return m + "\r\nThe body of " + subject + ".\r\n";
}

// One list-file record.
inline std::string Record(const std::string& file, const std::string& from, const std::string& subject,
                          long time) {
    return file + "\r\n" + from + "\r\n" + subject + "\r\n" + std::to_string(time) + "\r\n";
}

class MailboxWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_settings.Root().empty());
        m_oldCwd = fs::current_path();
        fs::current_path(m_dir);
        fs::create_directory(m_settings.ConfigDir());
        CredStoreDelete(g_szPasswordService, g_szPasswordAccount);
        platform::UiSetUpForTests();
        platform::SeamBeginScript();
        platform::SeamClear();
    }

    void TearDown() override {
        Stop();
        platform::SeamSetOnShow(nullptr);
        platform::SeamSetOnDialog(nullptr);
        platform::SeamEndScript();
        platform::SeamClear();
        fs::current_path(m_oldCwd);
    }

    fs::path MessagesDir() const { return m_dir / "messages"; }
    fs::path MailboxFile() const { return m_dir / "mailbox.txt"; }

    // Starts the program with a profile that points at this POP3 server;
    // popExtra: more lines of the POP section.
    void Start(unsigned short ushPort, const std::string& user, const std::string& password,
               const std::string& popExtra = "") {
        WriteFile(m_dir / "config" / "penwick.ini",
                   "[SMTP]\r\nServer=127.0.0.1\r\nPort=25\r\n[POP]\r\nServer=127.0.0.1\r\nPort=" +
                       std::to_string(ushPort) + "\r\nMailbox=" + user + "\r\nPassword=" + password + "\r\n" +
                       popExtra + "[UserInfo]\r\nName=Test User\r\nAddress=test@localhost\r\n");
        CredStoreDelete(g_szPasswordService, g_szPasswordAccount);  // the session's, from a start before
        ASSERT_TRUE(StartPenwick(platform::AppInstance(), nullptr, SW_SHOWNORMAL));
        platform::SeamClear();  // the notice that the password is kept for the session only
    }

    void Stop() {
        if (IsWindow(g_hFrame)) DestroyWindow(g_hFrame);
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {}
        if (g_hInstance) EndPenwick(g_hInstance);
        UnregisterClass(g_szFrameClass, g_hInstance);
        UnregisterClass(g_szMailboxClass, g_hInstance);
        UnregisterClass(g_szViewerClass, g_hInstance);
        UnregisterClass(g_szEditorClass, g_hInstance);
        g_hFrame = g_hClient = nullptr;
    }

    void Command(UINT id) { SendMessage(g_hFrame, WM_COMMAND, id, 0); }

    HWND OpenMailbox() {
        Command(IDM_FILE_OPENMAILBOX);
        HWND hwnd = GetMDIActiveChild(g_hClient);
        return hwnd && MailboxData(hwnd) ? hwnd : nullptr;
    }

    static MAILBOXDATA* MailboxData(HWND hwnd) {
        return reinterpret_cast<MAILBOXDATA*>(GetWindowLongPtr(hwnd, 0));
    }
    static HWND ListBox(HWND hwnd) { return MailboxData(hwnd)->hwndLB; }

    static std::vector<std::string> Lines(HWND hwnd) {
        std::vector<std::string> v;
        HWND hwndLB = ListBox(hwnd);
        int n = static_cast<int>(SendMessage(hwndLB, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; i++) {
            char sz[SUMMARYLINESIZE + 1] = {};
            SendMessage(hwndLB, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(sz));
            v.push_back(sz);
        }
        return v;
    }

    // The subject column of every line, in order: enough to see the order.
    static std::vector<std::string> Subjects(HWND hwnd) {
        std::vector<std::string> v;
        for (const std::string& line : Lines(hwnd)) {
            std::string s = line.substr(9 + 2 + 20 + 2);
            s.erase(s.find_last_not_of(' ') + 1);
            v.push_back(s);
        }
        return v;
    }

    static bool Grayed(HMENU hMenu, UINT id) { return (GetMenuState(hMenu, id, MF_BYCOMMAND) & MF_GRAYED) != 0; }

    // The boxes shown with this caption, as "text".
    static std::vector<std::string> Boxes(const std::string& caption) {
        std::vector<std::string> v;
        for (const auto& b : platform::SeamShown())
            if (b.kind == "MessageBox" && b.caption == caption) v.push_back(b.text);
        return v;
    }
    static bool PopBoxShown() { return !Boxes("POP Result").empty() || !Boxes("POP Error").empty(); }

    // The program's own loop turns, bounded.
    static bool Pump(const std::function<bool()>& done, int timeoutMs = 10000) {
        return PumpProgram(TranslateAndDispatch, done, timeoutMs);
    }

    // The working folder (messages, mailbox.txt) with the settings in
    // "config"; no credential store answers: the password is kept for the
    // session.
    PrivateSettings m_settings{"penwick-mailbox"};
    ScopedEnv m_noBus{"DBUS_SESSION_BUS_ADDRESS", m_settings.NoBusAddress()};
    fs::path m_dir = m_settings.Root();
    fs::path m_oldCwd;
};

}  // namespace mailboxtest
