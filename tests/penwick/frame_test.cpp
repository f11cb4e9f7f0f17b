// Tests of the mail program's frame, run in-process on the real window
// system (offscreen): start-up with and without a profile, the menu rule,
// window arrangement and closing, the Configure dialog and the password.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cwinsock.h"
#include "files.h"
#include "mailedit.h"
#include "penwick.h"
#include "penwickg.h"
#include "penwickr.h"
#include "security.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "pump.h"
#include "settings.h"
#include "win/credstore.h"
#include "win/testseam.h"

namespace fs = std::filesystem;

namespace {

// Start registers this name, NewChild creates by it and Stop unregisters it, so the three must go
// on sharing the one constant.
const char kTestChildClass[] = "PENWICKTESTCHILD";

// A child that follows the menu rule with the editor's bar, records the
// commands forwarded to it and agrees to close unless told not to.
struct ChildLog {
    std::vector<UINT> commands;
    std::vector<HWND> refusing;
};
// Kept outside the fixture because a window procedure gets no pointer to the running test. SetUp
// puts a fresh log here, so neither commands nor refusals pass from one test to the next.
ChildLog sg_child;

LRESULT TestChildProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_MDIACTIVATE:
        // On a switch between children, the one losing activation gets this message before the one
        // gaining it. The frame's bar is therefore set first and the editor's bar last. When the
        // last child closes nothing follows, and the frame's bar stays.
        if (IsMDIActivation(hwnd, wParam, lParam))
            SetFrameMenu(g_hEditorMenu, g_hEditorWindowMenu);
        else
            SetFrameMenu(g_hFrameMenu, g_hFrameWindowMenu);
        return 0;
    case WM_COMMAND: sg_child.commands.push_back(LOWORD(wParam)); return 0;
    // FALSE keeps the window open. The close-all and exit tests put a handle in the refusing list
    // to play a child that will not close.
    case WM_QUERYENDSESSION:
        for (HWND h : sg_child.refusing)
            if (h == hwnd) return FALSE;
        return TRUE;
    }
    // The MDI default procedure, not DefWindowProc, has to get the rest: it does a child's share
    // of activating, maximizing and closing.
    return DefMDIChildProc(hwnd, msg, wParam, lParam);
}

// SetUp prepares the folder and the dialog script but does not start the program. Each test calls
// Start itself, so that it can first write a profile or change the environment that start-up
// reads.
class PenwickFrame : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_settings.Root().empty());
        m_oldCwd = fs::current_path();
        // The program takes its message folder and mailbox file from the working directory, as
        // StartsWithoutProfile checks, so the directory must be changed before Start. TearDown
        // goes back to the old one.
        fs::current_path(m_dir);
        fs::create_directory(m_settings.ConfigDir());
        // A password kept for the session by an earlier test is forgotten.
        CredStoreDelete(g_szPasswordService, g_szPasswordAccount);
        platform::UiSetUpForTests();
        platform::SeamBeginScript();
        platform::SeamClear();
        sg_child = ChildLog{};
    }

    void TearDown() override {
        Stop();
        platform::SeamSetOnDialog(nullptr);
        platform::SeamEndScript();
        fs::current_path(m_oldCwd);
    }

    fs::path Ini() const { return m_dir / "config" / "penwick.ini"; }

    void WriteIni(const std::string& text) { WriteFile(Ini(), text); }

    // The test child's class is registered only after StartPenwick has succeeded, because it is
    // registered under g_hInstance, as Stop unregisters it. Tests wrap the call in ASSERT_TRUE,
    // since nothing after a failed start would mean anything.
    bool Start() {
        if (!StartPenwick(platform::AppInstance(), nullptr, SW_SHOWNORMAL)) return false;
        WNDCLASS wc{};
        wc.lpfnWndProc = TestChildProc;
        wc.cbWndExtra = sizeof(void*);
        wc.hInstance = g_hInstance;
        wc.lpszClassName = kTestChildClass;
        RegisterClass(&wc);
        return true;
    }

    // Some tests call this midway to restart the program on the same profile, and TearDown calls
    // it again at the end. The frame may also be gone already through File Exit, hence the
    // IsWindow check.
    void Stop() {
        if (IsWindow(g_hFrame)) {
            sg_child.refusing.clear();
            DestroyWindow(g_hFrame);
        }
        MSG msg;
        // Closing the frame leaves a WM_QUIT in the queue, as the exit test shows. Left there, it
        // would end the message loop of the next start, so the queue is emptied here.
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {}
        if (g_hInstance) EndPenwick(g_hInstance);
        // Classes can only go once their windows are destroyed, so this comes after DestroyWindow.
        // It must be done because registering a name that still exists fails, and the next Start
        // registers this one again.
        UnregisterClass(kTestChildClass, g_hInstance);
        UnregisterClass(g_szFrameClass, g_hInstance);
        UnregisterClass(g_szMailboxClass, g_hInstance);
        UnregisterClass(g_szViewerClass, g_hInstance);
        UnregisterClass(g_szEditorClass, g_hInstance);
        // Window handles can be used again by the system. Cleared, these cannot make the next Stop
        // take a stranger's window for the frame.
        g_hFrame = g_hClient = nullptr;
    }

    // The request goes to the MDI client, which makes the child, places it and activates it, so
    // the child gets WM_MDIACTIVATE before this returns. The result is null if the window could
    // not be made.
    HWND NewChild(const char* title) {
        MDICREATESTRUCT mcs{kTestChildClass, title, g_hInstance, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, 0, 0};
        return reinterpret_cast<HWND>(SendMessage(g_hClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
    }

    // Only the client's direct children are counted: GW_CHILD gives the topmost one and
    // GW_HWNDNEXT walks its siblings, without going down into any of them.
    int Children() {
        int n = 0;
        for (HWND h = GetWindow(g_hClient, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) n++;
        return n;
    }

    // The seam's list holds dialogs as well as message boxes, so the kind is checked beside the
    // caption. The count covers what was shown since the last SeamClear.
    int Warnings() {
        int n = 0;
        for (const auto& b : platform::SeamShown())
            if (b.kind == "MessageBox" && b.caption == "Warning") n++;
        return n;
    }

    // The working folder with the settings in "config"; no credential
    // store answers here: the session-only case.
    PrivateSettings m_settings{"penwick-frame"};
    // Members are initialized in the order they are declared, so m_settings must stay above this
    // line and m_dir: both take their values from it.
    ScopedEnv m_noBus{"DBUS_SESSION_BUS_ADDRESS", m_settings.NoBusAddress()};
    fs::path m_dir = m_settings.Root();
    fs::path m_oldCwd;
};

// A complete set of values that the dialog accepts. The ports 2525 and 1100 differ from the
// defaults 25 and 110, so a test can tell an entered port from one that was merely left alone.
struct ConfigureInput {
    const char* smtpServer = "smtp.example.org";
    const char* smtpPort = "2525";
    const char* popServer = "pop.example.org";
    const char* popPort = "1100";
    const char* mailbox = "pat";
    const char* password = "s3cret pass";
    const char* name = "Pat Smith";
    const char* address = "pat@example.org";
};

// Only these eight fields are written. The security buttons, the SMTP sign-in, the leave-on-server
// box and the check interval keep what the dialog loaded, unless the test sets them itself.
void Fill(HWND hDlg, const ConfigureInput& in) {
    SetDlgItemText(hDlg, IDC_SMTPSERVER, in.smtpServer);
    SetDlgItemText(hDlg, IDC_SMTPPORT, in.smtpPort);
    SetDlgItemText(hDlg, IDC_POPSERVER, in.popServer);
    SetDlgItemText(hDlg, IDC_POPPORT, in.popPort);
    SetDlgItemText(hDlg, IDC_POPMAILBOX, in.mailbox);
    SetDlgItemText(hDlg, IDC_POPPASSWORD, in.password);
    SetDlgItemText(hDlg, IDC_USERNAME, in.name);
    SetDlgItemText(hDlg, IDC_USERADDRESS, in.address);
}

}  // namespace

// First in the suite: the notice that the password is kept for the session
// only comes once per run of the program.
TEST_F(PenwickFrame, PasswordWithoutStoreStaysOutOfTheProfile) {
    ASSERT_TRUE(Start());
    int confirms = 0;
    // The hook runs while the modal dialog is open and has to end it. The SendMessage that opened
    // Configure returns after that, so the checks below it see the finished result.
    platform::SeamSetOnDialog([&](HWND hDlg) {
        Fill(hDlg, ConfigureInput{});
        SendMessage(hDlg, WM_COMMAND, IDOK, 0);
        confirms++;
    });
    SendMessage(g_hFrame, WM_COMMAND, IDM_MAIL_CONFIGURE, 0);
    // The same password is confirmed a second time to show that the notice is not repeated: two
    // confirmations, one warning.
    SendMessage(g_hFrame, WM_COMMAND, IDM_MAIL_CONFIGURE, 0);
    EXPECT_EQ(confirms, 2);
    EXPECT_STREQ(g_pszPassword, "s3cret pass");
    std::string ini = ReadFile(Ini());
    // Both the value and the key name are looked for, so that a password written in some changed
    // form under its key would be noticed too.
    EXPECT_EQ(ini.find("s3cret"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("Password"), std::string::npos) << ini;
    EXPECT_EQ(Warnings(), 1);
}

TEST_F(PenwickFrame, StartsWithoutProfile) {
    ASSERT_TRUE(Start());
    EXPECT_FALSE(g_bConfigured);
    EXPECT_EQ(g_ushSMTPPort, 25);
    EXPECT_EQ(g_ushPOPPort, 110);
    for (const char* psz : {g_pszSMTPServer, g_pszPOPServer, g_pszMailbox, g_pszPassword, g_pszUserName,
                            g_pszUserAddress}) {
        ASSERT_NE(psz, nullptr);
        EXPECT_STREQ(psz, "");
    }
    EXPECT_EQ(GetMenu(g_hFrame), g_hFrameMenu);
    char szTitle[64];
    GetWindowText(g_hFrame, szTitle, sizeof szTitle);
    EXPECT_STREQ(szTitle, g_szFullAppName);
    EXPECT_TRUE(fs::is_directory(m_dir / "messages"));
    // The system reports the working directory with links resolved, while the test's own path may
    // lead through one. Without canonical the two could differ for the same folder.
    EXPECT_EQ(std::string(g_szMessageDir), (fs::canonical(m_dir) / "messages").string());
    EXPECT_EQ(std::string(g_szMailboxFile), (fs::canonical(m_dir) / "mailbox.txt").string());
    EXPECT_TRUE(platform::SeamShown().empty());
}

TEST_F(PenwickFrame, StartsWithProfile) {
    const std::string longServer(100, 's');
    // A port must lie in 1 to 65535. 0 and 70000 both fall back to 25 and leave the program
    // unconfigured, although the other fields are complete. Cut to 16 bits, 70000 would have
    // passed as 4464, so the range must be checked on the full number.
    struct {
        std::string smtpPort;
        unsigned short ushSMTPPort;
        BOOL bConfigured;
    } cases[] = {{"587", 587, TRUE}, {"0", 25, FALSE}, {"70000", 25, FALSE}};
    for (const auto& c : cases) {
        // The profile is written anew each round because start-up takes the password out of it.
        // Without this the second round would no longer test the move.
        WriteIni("[SMTP]\r\nServer=" + longServer + "\r\nPort=" + c.smtpPort +
                 "\r\n[POP]\r\nServer=pop.example.org\r\nPort=995\r\nMailbox=pat\r\nPassword=old\r\n"
                 "[UserInfo]\r\nName=Pat Smith\r\nAddress=pat@example.org\r\n");
        ASSERT_TRUE(Start());
        EXPECT_EQ(g_bConfigured, c.bConfigured) << c.smtpPort;
        EXPECT_EQ(g_ushSMTPPort, c.ushSMTPPort) << c.smtpPort;
        EXPECT_EQ(g_pszSMTPServer, longServer);
        EXPECT_EQ(g_ushPOPPort, 995);
        EXPECT_STREQ(g_pszMailbox, "pat");
        EXPECT_STREQ(g_pszUserAddress, "pat@example.org");
        // The password an older configuration left is used and moved out
        // of the file.
        EXPECT_STREQ(g_pszPassword, "old");
        EXPECT_EQ(ReadFile(Ini()).find("Password"), std::string::npos);
        Stop();
    }
}

TEST_F(PenwickFrame, ConfigureRefusesBadFieldsWithTheErrorFocus) {
    WriteIni("[POP]\r\nPort=110\r\n");
    ASSERT_TRUE(Start());
    // One wrong value per row. For the ports these are just above the range (65536), zero,
    // negative, empty, not a number, digits followed by a letter, and a zero hidden among blanks
    // and more zeros.
    struct {
        int id;
        const char* text;
    } bad[] = {
        {IDC_SMTPSERVER, ""}, {IDC_SMTPPORT, "70000"}, {IDC_SMTPPORT, "abc"}, {IDC_SMTPPORT, ""},
        {IDC_SMTPPORT, "-1"}, {IDC_SMTPPORT, "0"},     {IDC_POPSERVER, ""},    {IDC_POPPORT, "65536"},
        {IDC_POPPORT, "12x"}, {IDC_POPPORT, " 00 "},
        {IDC_POPMAILBOX, ""}, {IDC_POPPASSWORD, ""},   {IDC_USERNAME, ""},     {IDC_USERADDRESS, ""},
    };
    bool shown = false;
    platform::SeamSetOnDialog([&](HWND hDlg) {
        shown = true;
        EXPECT_EQ(GetDlgItemInt(hDlg, IDC_SMTPPORT, nullptr, FALSE), 25u);
        for (const auto& b : bad) {
            // All fields are made good again before one is spoiled, so a refusal and the focus can
            // only come from the field of this row.
            Fill(hDlg, ConfigureInput{});
            SetDlgItemText(hDlg, b.id, b.text);
            SendMessage(hDlg, WM_COMMAND, IDOK, 0);
            // Still open: an ended dialog is hidden until its loop returns.
            ASSERT_TRUE(IsWindowVisible(hDlg)) << b.id << " " << b.text;
            EXPECT_EQ(GetFocus(), GetDlgItem(hDlg, b.id)) << b.id << " " << b.text;
        }
        Fill(hDlg, ConfigureInput{});
        // 65535 is the highest port and must pass, where 65536 in the table above was refused.
        SetDlgItemText(hDlg, IDC_SMTPPORT, "65535");
        SendMessage(hDlg, WM_COMMAND, IDOK, 0);
    });
    SendMessage(g_hFrame, WM_COMMAND, IDM_MAIL_CONFIGURE, 0);
    // Every check in the hook would be skipped without notice if the dialog never opened; this
    // flag rules that out.
    ASSERT_TRUE(shown);
    EXPECT_TRUE(g_bConfigured);
    EXPECT_STREQ(g_pszSMTPServer, "smtp.example.org");
    EXPECT_EQ(g_ushSMTPPort, 65535);
    EXPECT_EQ(g_ushPOPPort, 1100);
    EXPECT_STREQ(g_pszUserName, "Pat Smith");
    std::string ini = ReadFile(Ini());
    for (const char* want : {"Server=smtp.example.org", "Port=65535", "Server=pop.example.org", "Port=1100",
                             "Mailbox=pat", "Name=Pat Smith", "Address=pat@example.org"})
        EXPECT_NE(ini.find(want), std::string::npos) << want << " in " << ini;
    EXPECT_EQ(ini.find("s3cret"), std::string::npos);
}

TEST_F(PenwickFrame, ConfigureThatCannotBeSavedSaysSo) {
    // The settings folder cannot be made: a file stands in its place.
    WriteFile(m_dir / "blocked", "x");
    // It must be set before Start, so that the whole run of the program sees the blocked folder.
    ScopedEnv blocked{"XDG_CONFIG_HOME", (m_dir / "blocked").string()};
    ASSERT_TRUE(Start());
    platform::SeamSetOnDialog([&](HWND hDlg) {
        Fill(hDlg, ConfigureInput{});
        SendMessage(hDlg, WM_COMMAND, IDOK, 0);
    });
    SendMessage(g_hFrame, WM_COMMAND, IDM_MAIL_CONFIGURE, 0);
    // The session goes on with what was entered, and the user knows it.
    EXPECT_TRUE(g_bConfigured);
    EXPECT_STREQ(g_pszSMTPServer, "smtp.example.org");
    int told = 0;
    // Other boxes may come up as well, such as the one about the password, so this one is picked
    // out by its text.
    for (const auto& b : platform::SeamShown())
        if (b.kind == "MessageBox" && b.text.find("could not be saved") != std::string::npos) told++;
    EXPECT_EQ(told, 1);
}

TEST_F(PenwickFrame, ConfigureDefaultThenCancelChangesNothing) {
    WriteIni("[POP]\r\nPort=995\r\n");
    ASSERT_TRUE(Start());
    // Read after Start, so that anything start-up itself writes to the profile is not blamed on
    // the dialog.
    std::string before = ReadFile(Ini());
    platform::SeamSetOnDialog([&](HWND hDlg) {
        SendMessage(hDlg, WM_COMMAND, IDC_POPDEFAULT, 0);
        EXPECT_EQ(GetDlgItemInt(hDlg, IDC_POPPORT, nullptr, FALSE), 110u);
        SendMessage(hDlg, WM_COMMAND, IDCANCEL, 0);
    });
    SendMessage(g_hFrame, WM_COMMAND, IDM_MAIL_CONFIGURE, 0);
    // Default had put 110 into the dialog's field, but the port in use stays the 995 of the
    // profile, because only OK takes the fields over.
    EXPECT_EQ(g_ushPOPPort, 995);
    EXPECT_FALSE(g_bConfigured);
    EXPECT_EQ(ReadFile(Ini()), before);
}

// A mode's radio button brings its port where the field holds a mode's
// port; a port of the user's own stays. The SMTP password goes where the
// POP password goes, never into the profile.
TEST_F(PenwickFrame, ConfigureSecurityModesBringTheirPortsAndKeepTheSignIn) {
    ASSERT_TRUE(Start());
    platform::SeamSetOnDialog([&](HWND hDlg) {
        EXPECT_EQ(IsDlgButtonChecked(hDlg, IDC_POPSECNONE), static_cast<UINT>(BST_CHECKED));
        Fill(hDlg, ConfigureInput{});
        // Fill left 1100 here, which counts as the user's own port and would stay. 110 belongs to
        // a mode, so the buttons may replace it: 110 becomes 995, then 110, then 995 again.
        SetDlgItemText(hDlg, IDC_POPPORT, "110");
        const struct {
            int button, expected;
        } pop[] = {{IDC_POPSECTLS, 995}, {IDC_POPSECSTLS, 110}, {IDC_POPSECTLS, 995}};
        for (auto c : pop) {
            SendMessage(hDlg, WM_COMMAND, c.button, 0);
            EXPECT_EQ(GetDlgItemInt(hDlg, IDC_POPPORT, nullptr, FALSE), static_cast<UINT>(c.expected));
        }
        EXPECT_EQ(IsDlgButtonChecked(hDlg, IDC_POPSECSTLS), static_cast<UINT>(BST_UNCHECKED));
        // 2525 is the user's own: it stays until Default asks for the mode's.
        SendMessage(hDlg, WM_COMMAND, IDC_SMTPSECSTARTTLS, 0);
        EXPECT_EQ(GetDlgItemInt(hDlg, IDC_SMTPPORT, nullptr, FALSE), 2525u);
        SendMessage(hDlg, WM_COMMAND, IDC_SMTPDEFAULT, 0);
        EXPECT_EQ(GetDlgItemInt(hDlg, IDC_SMTPPORT, nullptr, FALSE), 587u);
        SetDlgItemText(hDlg, IDC_SMTPUSER, "pat");
        SetDlgItemText(hDlg, IDC_SMTPPASSWORD, "smtp-secret");
        CheckDlgButton(hDlg, IDC_SMTPPLAINSIGNIN, BST_CHECKED);
        SendMessage(hDlg, WM_COMMAND, IDOK, 0);
    });
    SendMessage(g_hFrame, WM_COMMAND, IDM_MAIL_CONFIGURE, 0);
    EXPECT_EQ(g_ushPOPSecurity, SECURITY_TLS);
    EXPECT_EQ(g_ushPOPPort, 995);
    EXPECT_EQ(g_ushSMTPSecurity, SECURITY_STARTTLS);
    EXPECT_EQ(g_ushSMTPPort, 587);
    EXPECT_STREQ(g_pszSMTPUser, "pat");
    EXPECT_STREQ(g_pszSMTPPassword, "smtp-secret");
    EXPECT_EQ(g_ushSMTPPlainSignIn, 1);
    std::string ini = ReadFile(Ini());
    EXPECT_EQ(ini.find("smtp-secret"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Security=2"), std::string::npos) << ini;
    EXPECT_NE(ini.find("User=pat"), std::string::npos) << ini;
    // The next start reads them back; a mode it does not know is none.
    Stop();
    // TLS is stored as 1 and STARTTLS as 2, so at this point only the POP entry reads
    // "Security=1". The 10 is the length of that text. An unknown 7 then loads as no security for
    // POP, while SMTP keeps its mode.
    ini.replace(ini.find("Security=1"), 10, "Security=7");
    WriteIni(ini);
    ASSERT_TRUE(Start());
    EXPECT_EQ(g_ushPOPSecurity, SECURITY_NONE);
    EXPECT_EQ(g_ushSMTPSecurity, SECURITY_STARTTLS);
    EXPECT_EQ(g_ushSMTPPlainSignIn, 1);
    EXPECT_TRUE(g_bConfigured);
}

// Mail left on the server and the check for new mail are chosen in
// Configure and kept in the profile; the user hears what leaving mail
// needs of the server when turning it on, and only then.
TEST_F(PenwickFrame, ConfigureKeepsMailOnTheServerAndChecksForNewMail) {
    ASSERT_TRUE(Start());
    struct {
        UINT uLeave;
        const char* removeAfter;
        const char* checkMinutes;
        bool bTold;
    } steps[] = {
        {BST_CHECKED, "14", "5", true},     // turned on
        {BST_CHECKED, "30", "0", false},    // on already
        {BST_UNCHECKED, "0", "0", false},   // turned off
        {BST_CHECKED, "0", "65535", true},  // on again
    };
    for (const auto& st : steps) {
        SCOPED_TRACE(std::string("leave ") + (st.uLeave == BST_CHECKED ? "on" : "off") + ", " + st.removeAfter +
                     " days, every " + st.checkMinutes + " minutes");
        // The boxes of the step before must go, or its notice would be counted again in this one.
        platform::SeamClear();
        platform::SeamSetOnDialog([&](HWND hDlg) {
            Fill(hDlg, ConfigureInput{});
            CheckDlgButton(hDlg, IDC_POPLEAVE, st.uLeave);
            SetDlgItemText(hDlg, IDC_POPREMOVEAFTER, st.removeAfter);
            SetDlgItemText(hDlg, IDC_CHECKMINUTES, st.checkMinutes);
            SendMessage(hDlg, WM_COMMAND, IDOK, 0);
        });
        SendMessage(g_hFrame, WM_COMMAND, IDM_MAIL_CONFIGURE, 0);
        int iTold = 0;
        for (const auto& b : platform::SeamShown())
            if (b.kind == "MessageBox" && b.caption == "Leave Messages on the Server") {
                ++iTold;
                EXPECT_NE(b.text.find("unique id (UIDL)"), std::string::npos) << b.text;
            }
        EXPECT_EQ(iTold, st.bTold ? 1 : 0);
        EXPECT_EQ(g_ushPOPLeave, st.uLeave == BST_CHECKED ? 1 : 0);
        EXPECT_EQ(g_ushPOPRemoveAfter, std::stoi(st.removeAfter));
        EXPECT_EQ(g_ushCheckMinutes, std::stoi(st.checkMinutes));
        // The next start reads them back as they were chosen.
        Stop();
        ASSERT_TRUE(Start());
        EXPECT_EQ(g_ushPOPLeave, st.uLeave == BST_CHECKED ? 1 : 0);
        EXPECT_EQ(g_ushPOPRemoveAfter, std::stoi(st.removeAfter));
        EXPECT_EQ(g_ushCheckMinutes, std::stoi(st.checkMinutes));
    }
    // Days and minutes that are no number stay in the dialog, where the
    // user can see what is wrong.
    for (int id : {IDC_POPREMOVEAFTER, IDC_CHECKMINUTES})
        for (const char* bad : {"", "x", "-1", "65536"}) {
            SCOPED_TRACE(std::to_string(id) + " \"" + bad + "\"");
            bool bStayed = false;
            platform::SeamSetOnDialog([&](HWND hDlg) {
                Fill(hDlg, ConfigureInput{});
                SetDlgItemText(hDlg, id, bad);
                SendMessage(hDlg, WM_COMMAND, IDOK, 0);
                // This has to be noted before the Cancel below, which closes the dialog whether
                // the value was refused or not.
                bStayed = IsWindowVisible(hDlg) && GetFocus() == GetDlgItem(hDlg, id);
                SendMessage(hDlg, WM_COMMAND, IDCANCEL, 0);
            });
            SendMessage(g_hFrame, WM_COMMAND, IDM_MAIL_CONFIGURE, 0);
            EXPECT_TRUE(bStayed);
        }
    // The last good step chose 65535, and none of the eight cancelled attempts has changed it.
    EXPECT_EQ(g_ushCheckMinutes, 65535);
}

TEST_F(PenwickFrame, MenuFollowsTheActiveChild) {
    ASSERT_TRUE(Start());
    HWND a = NewChild("A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(GetMenu(g_hFrame), g_hEditorMenu);
    SendMessage(g_hFrame, WM_COMMAND, IDM_FILE_CLOSE, 0);
    EXPECT_FALSE(IsWindow(a));
    EXPECT_EQ(GetMenu(g_hFrame), g_hFrameMenu);
    // With no child, a child's command does nothing.
    SendMessage(g_hFrame, WM_COMMAND, IDM_MAIL_DELETE, 0);
    EXPECT_TRUE(sg_child.commands.empty());
}

TEST_F(PenwickFrame, CascadeTileAndCloseAll) {
    ASSERT_TRUE(Start());
    HWND a = NewChild("A"), b = NewChild("B"), c = NewChild("C");
    ASSERT_TRUE(a && b && c);
    SendMessage(g_hFrame, WM_COMMAND, IDM_WINDOW_TILE, 0);
    RECT ra, rb;
    GetWindowRect(a, &ra);
    GetWindowRect(b, &rb);
    // Two rectangles overlap when they cross both horizontally and vertically. The comparisons are
    // strict, so tiles that merely share an edge do not count.
    bool overlap = ra.left < rb.right && rb.left < ra.right && ra.top < rb.bottom && rb.top < ra.bottom;
    EXPECT_FALSE(overlap);
    SendMessage(g_hFrame, WM_COMMAND, IDM_WINDOW_CASCADE, 0);
    GetWindowRect(a, &ra);
    GetWindowRect(b, &rb);
    EXPECT_NE(ra.left, rb.left);
    EXPECT_NE(ra.top, rb.top);
    // The middle child refuses, which shows that a refusal spares that child alone: those made
    // before and after it still close.
    sg_child.refusing = {b};
    SendMessage(g_hFrame, WM_COMMAND, IDM_WINDOW_CLOSEALL, 0);
    EXPECT_FALSE(IsWindow(a));
    EXPECT_TRUE(IsWindow(b));
    EXPECT_FALSE(IsWindow(c));
    EXPECT_EQ(Children(), 1);
}

TEST_F(PenwickFrame, ExitWithARefusingChildKeepsRunning) {
    ASSERT_TRUE(Start());
    HWND a = NewChild("A"), b = NewChild("B");
    ASSERT_TRUE(a && b);
    sg_child.refusing = {a};
    SendMessage(g_hFrame, WM_COMMAND, IDM_FILE_EXIT, 0);
    ASSERT_TRUE(IsWindow(g_hFrame));
    EXPECT_TRUE(IsWindow(a));
    // The child that agreed is closed even though the exit as a whole fails; only the frame and
    // the refusing child remain.
    EXPECT_FALSE(IsWindow(b));
    sg_child.refusing.clear();
    SendMessage(g_hFrame, WM_COMMAND, IDM_FILE_EXIT, 0);
    EXPECT_FALSE(IsWindow(g_hFrame));
    MSG msg;
    bool quit = false;
    // PeekMessage returns true for WM_QUIT as well, unlike GetMessage, so the loop sees it and
    // still empties the queue. The exit code has to be 0.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        if (msg.message == WM_QUIT) quit = msg.wParam == 0;
    EXPECT_TRUE(quit);
}

TEST_F(PenwickFrame, NewMessageTitlesCount) {
    ASSERT_TRUE(Start());
    // The editor's class is the test child's stand-in here.
    WNDCLASS wc{};
    wc.lpfnWndProc = TestChildProc;
    wc.hInstance = g_hInstance;
    wc.lpszClassName = g_szEditorClass;
    // Registering fails if the name is already taken. The result is kept so that the test later
    // removes only a class it registered itself.
    bool registered = RegisterClass(&wc) != 0;
    SendMessage(g_hFrame, WM_COMMAND, IDM_FILE_NEWMESSAGE, 0);
    // The first message is closed before the second is opened, yet the second is still number 2:
    // the count goes by messages made, not by messages open.
    SendMessage(g_hFrame, WM_COMMAND, IDM_FILE_CLOSE, 0);
    SendMessage(g_hFrame, WM_COMMAND, IDM_FILE_NEWMESSAGE, 0);
    HWND hwnd = GetMDIActiveChild(g_hClient);
    ASSERT_NE(hwnd, nullptr);
    char szTitle[32];
    GetWindowText(hwnd, szTitle, sizeof szTitle);
    EXPECT_STREQ(szTitle, "New Message 2");
    if (registered) {
        // The window must close first, since a class with a window still open cannot be
        // unregistered.
        SendMessage(g_hFrame, WM_COMMAND, IDM_WINDOW_CLOSEALL, 0);
        UnregisterClass(g_szEditorClass, g_hInstance);
    }
}

TEST_F(PenwickFrame, AcceleratorsReachTheActiveChild) {
    ASSERT_TRUE(Start());
    HWND a = NewChild("A");
    ASSERT_NE(a, nullptr);
    const struct {
        int vk;
        bool shift, ctrl;
        UINT id;
    } keys[] = {{VK_DELETE, false, false, IDM_MAIL_DELETE}, {'C', false, true, IDM_EDIT_COPY},
                {'R', false, true, IDM_MAIL_REPLY},        {'R', true, true, IDM_MAIL_REPLYALL},
                {'L', false, true, IDM_MAIL_FORWARD}};
    for (const auto& k : keys) {
        // The key is posted to the child and taken out by the program's own loop, which turns it
        // into a command for the frame. The frame then forwards it to the active child, where the
        // log records it.
        platform::UiPostKey(a, k.vk, k.shift, k.ctrl);
        ASSERT_TRUE(PumpProgram(TranslateAndDispatch, [] { return !sg_child.commands.empty(); }, 2000)) << k.id;
        EXPECT_EQ(sg_child.commands, std::vector<UINT>{k.id});
        // Left in place, this command would end the next key's wait at once.
        sg_child.commands.clear();
    }
    // Shift+F5 is the frame's own Cascade: nothing reaches the child.
    platform::UiPostKey(a, VK_F5, true);
    // The condition is never true, so the pump runs its full time and a command wrongly forwarded
    // would have the chance to arrive.
    PumpProgram(TranslateAndDispatch, [] { return false; }, 100);
    EXPECT_TRUE(sg_child.commands.empty());
}

// The MDI keys go through the program's loop, also while the active child
// is maximized (the 16-bit WM_MDIGETACTIVE carries the flag beside it).
TEST_F(PenwickFrame, CtrlF6AndCtrlF4ReachAMaximizedChild) {
    ASSERT_TRUE(Start());
    HWND a = NewChild("A"), b = NewChild("B");
    ASSERT_TRUE(a && b);
    SendMessage(g_hClient, WM_MDIMAXIMIZE, reinterpret_cast<uintptr_t>(b), 0);
    ASSERT_TRUE(IsZoomed(b));
    platform::UiPostKey(b, VK_F6, false, true);
    // With two children, Ctrl+F6 from B can only lead to A. Ctrl+F4 then has to close A, the newly
    // active one, and leave B.
    EXPECT_TRUE(PumpProgram(TranslateAndDispatch, [&] { return GetMDIActiveChild(g_hClient) == a; }, 2000));
    platform::UiPostKey(a, VK_F4, false, true);
    EXPECT_TRUE(PumpProgram(TranslateAndDispatch, [&] { return !IsWindow(a); }, 2000));
    EXPECT_TRUE(IsWindow(b));
}

// The Winsock error texts are among the program's own resources: a failure
// names its cause rather than "Unknown Error".
TEST_F(PenwickFrame, WinsockErrorsShowTheirText) {
    ASSERT_TRUE(Start());
    platform::SeamClear();
    const struct {
        int iError;
        const char* text;
    } cases[] = {{0, "[0] No Error"},
                 {WSAECONNREFUSED, "[10061] Connection refused"},
                 {WSAHOST_NOT_FOUND, "[11001] Host not found"},
                 {WSAEAFNOSUPPORT, "[10047] Address family not supported by protocol family"}};
    for (const auto& c : cases) {
        platform::SeamClear();
        ReportWSAError("Error: Can't startup Winsock.", c.iError, nullptr, g_hInstance);
        // Stops the test before the index below could reach into an empty list.
        ASSERT_EQ(platform::SeamShown().size(), 1u);
        EXPECT_EQ(platform::SeamShown()[0].caption, "Winsock Error");
        EXPECT_EQ(platform::SeamShown()[0].text, std::string("Error: Can't startup Winsock.\r\n") + c.text + ".");
    }
}

static std::string WindowText(HWND hwnd) {
    // The extra character is for the terminating zero that GetWindowText writes. It returns the
    // length without it, so the resize drops it again: "Zoo" needs a buffer of 4 and ends as 3
    // characters.
    std::string text(static_cast<size_t>(GetWindowTextLength(hwnd)) + 1, '\0');
    text.resize(static_cast<size_t>(GetWindowText(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

// A mailto: link on the command line opens an editor addressed by it: the
// text is its body and the addressing dialog starts with its fields, none
// of which can carry a line into the headers.
TEST_F(PenwickFrame, MailtoCommandLineOpensAnAddressedEditor) {
    ASSERT_TRUE(Start());
    g_bConfigured = TRUE;
    // Anything that is not a mailto: link, empty and blank lines included, gives null and opens no
    // window.
    for (const char* line : {"", "  ", "http://example.org/", "--store x"})
        EXPECT_EQ(OpenCommandLineMessage(line), nullptr) << line;
    EXPECT_EQ(GetMDIActiveChild(g_hClient), nullptr);

    HWND hwnd = OpenCommandLineMessage(
        "mailto:ann@example.org,bob@example.org?cc=carl@example.org"
        "&subject=Hi%0D%0ABcc:%20eve@example.org&bcc=eve@example.org&body=Line%201%0ALine%202");
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(GetMDIActiveChild(g_hClient), hwnd);
    char szClass[32] = "";
    GetClassName(hwnd, szClass, sizeof szClass);
    EXPECT_STREQ(szClass, g_szEditorClass);
    // The link's %0A is a bare line feed; the editor has to receive it as a carriage return and
    // line feed.
    EXPECT_EQ(WindowText(GetDlgItem(hwnd, EDITCTLID)), "Line 1\r\nLine 2");

    std::vector<std::string> fields;
    platform::SeamSetOnDialog([&](HWND hDlg) {
        for (int id : {IDC_ADDR_TO, IDC_ADDR_CC, IDC_ADDR_SUBJECT, IDC_ADDR_ATTACHMENT})
            fields.push_back(WindowText(GetDlgItem(hDlg, id)));
        SendMessage(hDlg, WM_COMMAND, IDCANCEL, 0);
    });
    SendMessage(hwnd, WM_COMMAND, IDM_MAIL_SEND, 0);
    EXPECT_EQ(fields, (std::vector<std::string>{"ann@example.org, bob@example.org", "carl@example.org",
                                                "Hi Bcc: eve@example.org", ""}));
}
