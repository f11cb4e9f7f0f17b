// The mailbox window without a real server: opening, viewing, deleting, and
// retrievals that a scripted POP3 server breaks off or keeps waiting.
#include <algorithm>
#include <memory>
#include <win/credstore.h>

#include "mailboxfixture.h"
#include "platform/netfault.h"
#include "pop3script.h"
#include "security.h"
#include "tlspeer.h"
#include "utility.h"

namespace {

using namespace mailboxtest;

const long kJan1 = 852076800;   // 1 January 1997 00:00:00 UT
const long kMar5 = 857520000;   // 5 March 1997 00:00:00 UT
// 1 January plus 31 days of 86400 seconds: 852076800 + 2678400, that is 1 February 1997 00:00:00
// UT. It lies between the other two times, so a February record sorts into the middle of the list.
const long kFeb1 = 854755200;

// The viewer's class, standing in for the viewer: it records the file name
// it was given and frees it, as the viewer does.
std::vector<std::string> sg_viewed;

// For an MDI child, WM_CREATE carries the CREATESTRUCT, whose lpCreateParams points to the
// MDICREATESTRUCT, whose lParam is the value the opener passed. Here that is a file name allocated
// with new[]. Ownership passes to this window procedure, so one opened viewer means one entry in
// sg_viewed and one delete[].
LRESULT StandInViewerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CREATE) {
        auto* lpcs = reinterpret_cast<LPCREATESTRUCT>(lParam);
        auto* lpmcs = static_cast<LPMDICREATESTRUCT>(lpcs->lpCreateParams);
        char* pszFileName = reinterpret_cast<char*>(lpmcs->lParam);
        // The string is copied into the vector here, so this has to come before the delete[] that
        // ends the buffer's life.
        sg_viewed.push_back(pszFileName);
        delete[] pszFileName;
        return 0;
    }
    return DefMDIChildProc(hwnd, msg, wParam, lParam);
}

// A double click on the list box, as the list box reports it.
void DoubleClick(HWND hwnd, HWND hwndLB) {
#if defined(WIN16)
    // In 16-bit Windows the control id fills wParam, and lParam holds the window handle in its low
    // word and the notification code in its high word.
    SendMessage(hwnd, WM_COMMAND, LBCTLID, MAKELPARAM(reinterpret_cast<UINT_PTR>(hwndLB), LBN_DBLCLK));
#else
    // In 32-bit Windows the handle needs the whole of lParam, so the notification code moves to
    // the high word of wParam beside the control id.
    SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(LBCTLID, LBN_DBLCLK), reinterpret_cast<LPARAM>(hwndLB));
#endif
}

// Three messages served one after another; the script stops after the
// second DELE is acknowledged, so the client's RETR 3 waits for ever
// unless the connection is cut there.
std::vector<Pop3Step> ThreeMessagesUpToSecondDele() {
    // Each step pairs what the client must send with the reply; the first has no client text
    // because a POP3 server speaks first. The dates run against the order of arrival: First is of
    // 2 March and Second of 1 March, so the sorted list shows Second above First.
    return {{"", "+OK ready\r\n"},
            {"CAPA", "-ERR\r\n"},
            {"USER pat", "+OK\r\n"},
            {"PASS secret", "+OK\r\n"},
            {"STAT", "+OK 3 600\r\n"},
            {"UIDL", "+OK\r\n1 id-one\r\n2 id-two\r\n3 id-three\r\n.\r\n"},
            {"RETR 1", "+OK\r\n" + Message("Ann", "First", "Sun, 2 Mar 1997 10:00:00 +0000") + ".\r\n"},
            {"DELE 1", "+OK\r\n"},
            {"RETR 2", "+OK\r\n" + Message("Bob", "Second", "Sat, 1 Mar 1997 10:00:00 +0000") + ".\r\n"},
            {"DELE 2", "+OK\r\n"}};
}

class Window : public MailboxWindow {
protected:
    // UnregisterClass fails while a window of the class still exists, so it runs after the base
    // teardown. sg_viewed is shared by the tests in this process and would otherwise carry names
    // into the next one.
    void TearDown() override {
        MailboxWindow::TearDown();
        UnregisterClass(g_szViewerClass, platform::AppInstance());
        sg_viewed.clear();
    }

    // Three stored messages with their files.
    void ThreeStored() {
        fs::create_directories(MessagesDir());
        WriteFile(MailboxFile(), Record("march.txt", "Ann", "March", kMar5) +
                                      Record("january.txt", "Bob", "January", kJan1) +
                                      Record("february.txt", "Cy", "February", kFeb1));
        for (const char* name : {"march.txt", "january.txt", "february.txt"})
            WriteFile(MessagesDir() / name, Message("x", name, ""));
    }

    // RegisterClass refuses a name that is already registered for the instance, so any viewer
    // class under this name is removed first. The callers do this after Start and before the first
    // viewer is opened. A failed ASSERT here only leaves this helper; the calling test is marked
    // failed but goes on.
    void RegisterStandInViewer() {
        UnregisterClass(g_szViewerClass, g_hInstance);
        WNDCLASS wc{};
        wc.lpfnWndProc = StandInViewerProc;
        wc.hInstance = g_hInstance;
        wc.lpszClassName = g_szViewerClass;
        ASSERT_TRUE(RegisterClass(&wc));
    }

    // A record is four lines: file name, sender, subject and time. Three records give 12 line ends
    // and 12 / 4 = 3. An incomplete record at the end would be rounded away.
    size_t RecordsInListFile() {
        std::string list = ReadFile(MailboxFile());
        return static_cast<size_t>(std::count(list.begin(), list.end(), '\n')) / 4;
    }
};

// The pass without a list file has to come first, because ThreeStored leaves its files in place
// for the rest of the test. Each pass starts and stops the program, so the second one reads the
// list file afresh.
TEST_F(Window, OpensWithAndWithoutTheListFileAndGraysOpenMailboxMeanwhile) {
    for (bool bListFile : {false, true}) {
        if (bListFile) ThreeStored();
        Start(110, "pat", "secret");
        // The command appears in four menus, and the frame swaps between them as windows become
        // active. Its state must therefore change in each one, not only in the menu now shown.
        HMENU menus[] = {g_hFrameMenu, g_hMailboxMenu, g_hViewerMenu, g_hEditorMenu};
        for (HMENU h : menus) EXPECT_FALSE(Grayed(h, IDM_FILE_OPENMAILBOX));
        HWND hwnd = OpenMailbox();
        ASSERT_NE(hwnd, nullptr);
        char szTitle[32];
        GetWindowText(hwnd, szTitle, sizeof szTitle);
        EXPECT_STREQ(szTitle, "Mailbox");
        EXPECT_EQ(GetMenu(g_hFrame), g_hMailboxMenu);
        for (HMENU h : menus) EXPECT_TRUE(Grayed(h, IDM_FILE_OPENMAILBOX));
        EXPECT_FALSE(Grayed(g_hMailboxMenu, IDM_MAIL_RETRIEVE));
        if (bListFile) {
            EXPECT_EQ(Subjects(hwnd), (std::vector<std::string>{"January", "February", "March"}));
            // The date column is nine characters and two spaces, which makes the 11 compared here.
            EXPECT_EQ(Lines(hwnd)[0].substr(0, 11), "01-Jan-97  ");
        } else {
            EXPECT_TRUE(Lines(hwnd).empty());
            // Opening an empty mailbox must not create the list file as a side effect.
            EXPECT_FALSE(fs::exists(MailboxFile()));
        }
        Command(IDM_FILE_CLOSE);
        EXPECT_FALSE(IsWindow(hwnd));
        EXPECT_EQ(GetMenu(g_hFrame), g_hFrameMenu);
        for (HMENU h : menus) EXPECT_FALSE(Grayed(h, IDM_FILE_OPENMAILBOX));
        EXPECT_TRUE(platform::SeamShown().empty());
        Stop();
    }
}

TEST_F(Window, ViewAndDeleteWithoutASelectionSayWhoops) {
    ThreeStored();
    const std::string before = ReadFile(MailboxFile());
    Start(110, "pat", "secret");
    RegisterStandInViewer();
    HWND hwnd = OpenMailbox();
    ASSERT_NE(hwnd, nullptr);
    // Opening selects the first line, so the selection has to be taken away; an index of -1 does
    // that.
    SendMessage(ListBox(hwnd), LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    for (UINT id : {IDM_MAIL_VIEW, IDM_MAIL_DELETE}) {
        // Clearing before each command lets the checks below expect exactly one box for this
        // command alone.
        platform::SeamClear();
        Command(id);
        EXPECT_EQ(Boxes("Whoops!"), std::vector<std::string>{"You must make a selection first."}) << id;
        ASSERT_EQ(platform::SeamShown().size(), 1u);
        EXPECT_EQ(platform::SeamShown()[0].flags & MB_ICONSTOP, static_cast<unsigned long>(MB_ICONSTOP));
    }
    EXPECT_TRUE(sg_viewed.empty());
    EXPECT_EQ(Lines(hwnd).size(), 3u);
    EXPECT_EQ(ReadFile(MailboxFile()), before);
    EXPECT_EQ(GetMDIActiveChild(g_hClient), hwnd);
}

// The first line is selected on opening, so the keys work on the list at
// once; Enter opens the selected message as a double click does.
TEST_F(Window, FirstLineSelectedOnOpeningAndEnterOpensTheSelection) {
    ThreeStored();
    Start(110, "pat", "secret");
    RegisterStandInViewer();
    HWND hwnd = OpenMailbox();
    ASSERT_NE(hwnd, nullptr);
    HWND hwndLB = ListBox(hwnd);
    EXPECT_EQ(SendMessage(hwndLB, LB_GETCURSEL, 0, 0), 0);
    struct {
        int vk;
        std::vector<std::string> viewed;  // after the key
    } keys[] = {{VK_RETURN, {"january.txt"}},
                {VK_DOWN, {"january.txt"}},
                {VK_DOWN, {"january.txt"}},
                {VK_RETURN, {"january.txt", "march.txt"}},
                {VK_HOME, {"january.txt", "march.txt"}},
                {VK_RETURN, {"january.txt", "march.txt", "january.txt"}}};
    for (const auto& k : keys) {
        // Each viewer takes the focus; the keys go to the list again.
        SendMessage(g_hClient, WM_MDIACTIVATE, static_cast<WPARAM>(reinterpret_cast<UINT_PTR>(hwnd)), 0);
        // The selection is read before the key is posted, because the key is handled only later,
        // inside Pump. A movement key counts as done when the selection differs from this value;
        // Enter does not move it, so there the number of viewed names is the signal.
        LRESULT before = SendMessage(hwndLB, LB_GETCURSEL, 0, 0);
        platform::UiPostKey(hwndLB, k.vk);
        ASSERT_TRUE(Pump([&] {
            return sg_viewed.size() == k.viewed.size() && (k.vk == VK_RETURN ||
                                                           SendMessage(hwndLB, LB_GETCURSEL, 0, 0) != before);
        }, 3000)) << k.vk;
        EXPECT_EQ(sg_viewed, k.viewed);
    }
    EXPECT_EQ(SendMessage(hwndLB, LB_GETCURSEL, 0, 0), 0);
    EXPECT_TRUE(platform::SeamShown().empty());
}

TEST_F(Window, DeleteKeyDeletesTheSelectedMessageAndItsFile) {
    ThreeStored();
    Start(110, "pat", "secret");
    HWND hwnd = OpenMailbox();
    ASSERT_NE(hwnd, nullptr);
    // February, the middle line; then January, whose file is gone already.
    fs::remove(MessagesDir() / "january.txt");
    struct {
        int iIndex;
        const char* file;
        std::vector<std::string> left;
    } cases[] = {{1, "february.txt", {"January", "March"}}, {0, "january.txt", {"March"}}};
    for (const auto& c : cases) {
        // A deletion leaves no line selected, as checked below, so each case sets its own
        // selection.
        SendMessage(ListBox(hwnd), LB_SETCURSEL, static_cast<WPARAM>(c.iIndex), 0);
        size_t n = Lines(hwnd).size();
        platform::UiPostKey(ListBox(hwnd), VK_DELETE);
        ASSERT_TRUE(Pump([&] { return Lines(hwnd).size() < n; }, 3000)) << c.file;
        EXPECT_EQ(Subjects(hwnd), c.left);
        EXPECT_FALSE(fs::exists(MessagesDir() / c.file));
        EXPECT_EQ(SendMessage(ListBox(hwnd), LB_GETCURSEL, 0, 0), LB_ERR);
        std::string list = ReadFile(MailboxFile());
        EXPECT_EQ(list.find(c.file), std::string::npos) << list;
        EXPECT_EQ(RecordsInListFile(), c.left.size());
    }
    EXPECT_TRUE(fs::exists(MessagesDir() / "march.txt"));
    EXPECT_TRUE(platform::SeamShown().empty());
}

TEST_F(Window, ViewAndDoubleClickOpenAViewerOnTheBareFileName) {
    ThreeStored();
    Start(110, "pat", "secret");
    RegisterStandInViewer();
    HWND hwnd = OpenMailbox();
    ASSERT_NE(hwnd, nullptr);
    SendMessage(ListBox(hwnd), LB_SETCURSEL, 2, 0);
    Command(IDM_MAIL_VIEW);
    HWND hwndViewer = GetMDIActiveChild(g_hClient);
    ASSERT_NE(hwndViewer, hwnd);
    char szTitle[32];
    GetWindowText(hwndViewer, szTitle, sizeof szTitle);
    EXPECT_STREQ(szTitle, "Viewer");
    // The new viewer has become the active child, so the mailbox is made active again before the
    // next choice.
    SendMessage(g_hClient, WM_MDIACTIVATE, static_cast<WPARAM>(reinterpret_cast<UINT_PTR>(hwnd)), 0);
    SendMessage(ListBox(hwnd), LB_SETCURSEL, 0, 0);
    DoubleClick(hwnd, ListBox(hwnd));
    DoubleClick(hwnd, ListBox(hwnd));
    EXPECT_EQ(sg_viewed, (std::vector<std::string>{"march.txt", "january.txt", "january.txt"}));
}

TEST_F(Window, BrokenRetrievalKeepsWhatWasStoredAndDeleted) {
    auto script = ThreeMessagesUpToSecondDele();
    // The second argument is the index of the step after which the server cuts the connection. The
    // script has 10 steps, so 9 is the last one, DELE 2: two messages are stored and deleted, and
    // the third never arrives.
    Pop3Script srv(script, static_cast<int>(script.size()) - 1);
    WriteFile(MailboxFile(), Record("kept.txt", "Kim", "Kept", kFeb1));
    Start(srv.Port(), "pat", "secret");
    HWND hwnd = OpenMailbox();
    ASSERT_NE(hwnd, nullptr);
    SendMessage(ListBox(hwnd), LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    Command(IDM_MAIL_RETRIEVE);
    ASSERT_TRUE(Pump(PopBoxShown));
    EXPECT_EQ(Boxes("POP Error"),
              std::vector<std::string>{"Error retrieving POP mail.\r\nThe connection was closed by the server."});
    EXPECT_TRUE(Boxes("POP Result").empty());
    EXPECT_EQ(Subjects(hwnd), (std::vector<std::string>{"Kept", "Second", "First"}));
    EXPECT_EQ(SendMessage(ListBox(hwnd), LB_GETCURSEL, 0, 0), 0);
    // One record from before and two retrieved: both messages are already deleted on the server,
    // so losing their records would lose the mail from the list.
    EXPECT_EQ(RecordsInListFile(), 3u);
    EXPECT_FALSE(Grayed(g_hMailboxMenu, IDM_MAIL_RETRIEVE));
    EXPECT_EQ(srv.Mismatch(), "");
}

// A loopback port on which nothing listens any more.
unsigned short RefusingPort() {
    // The port number is taken while the server still exists. The server is destroyed on return,
    // so a later connection to that port is refused.
    Pop3Script gone(std::vector<Pop3Step>{});
    return gone.Port();
}

// The box's first line is the same for every failure; the second says why.
TEST_F(Window, AFailedRetrievalSaysWhyOnASecondLine) {
    const std::vector<Pop3Step> kLogin = {{"", "+OK ready\r\n"}, {"CAPA", "-ERR\r\n"}, {"USER pat", "+OK\r\n"}, {"PASS secret", "+OK\r\n"}};
    auto with = [&](std::vector<Pop3Step> tail) {
        auto s = kLogin;
        s.insert(s.end(), tail.begin(), tail.end());
        return s;
    };
    std::string kHuge = Message("Ann", "Huge", "");
    while (kHuge.size() <= 1024 * 1024) kHuge += std::string(98, 'h') + "\r\n";
    struct Case {
        const char* name;
        std::vector<Pop3Step> script;  // empty: no server at all
        std::string reason;
        std::string popExtra;  // settings
        const char* silentName = nullptr;  // the server by this name, whose lookup is never answered
        bool bDiskFull = false;
    } cases[] = {
        // The limits come from the profile, in seconds and megabytes.
        {"a silent server", with({{"STAT", ""}}), "The server did not answer.", "Timeout=1\r\n"},
        {"a message past the size limit", with({{"STAT", "+OK 1 2000000\r\n"}, {"UIDL", "-ERR no ids\r\n"}, {"RETR 1", "+OK\r\n" + kHuge + ".\r\n"}, {"QUIT", "+OK\r\n"}}),
         "The message is larger than the size limit.", "SizeLimit=1\r\n"},
        {"the server's refusal",
         {{"", "+OK ready\r\n"}, {"CAPA", "-ERR\r\n"}, {"USER pat", "+OK\r\n"}, {"PASS secret", "-ERR [AUTH] Authentication failed.\r\n"},
          {"QUIT", "+OK\r\n"}},
         "[AUTH] Authentication failed.", ""},
        {"a bare refusal", {{"", "+OK ready\r\n"}, {"CAPA", "-ERR\r\n"}, {"USER pat", "-ERR\r\n"}, {"QUIT", "+OK\r\n"}}, "-ERR", ""},
        {"no server", {}, "The connection was refused.", ""},
        // The name server is to blame, not the mail server, which was
        // never reached; the lookup ends before the server's limit.
        {"a name server that never answers", {}, "The server name could not be looked up: the name server did not answer.",
         "Timeout=2\r\n", "pop.example.org"},
        {"a reply too long to read", with({{"STAT", "+OK 1 " + std::string(2000, '9') + "\r\n"}, {"QUIT", "+OK\r\n"}}),
         "The server sent an over-long reply.", ""},
        // Nothing is deleted on the server: the message stays there.
        {"a full disk",
         with({{"STAT", "+OK 1 20\r\n"}, {"UIDL", "-ERR no ids\r\n"},
               {"RETR 1", "+OK\r\n" + Message("Ann", "Kept", "") + ".\r\n"}, {"QUIT", "+OK\r\n"}}),
         "The disk is full.", "", nullptr, true},
    };
    platform::NetFaultSetLookupTimeout(300);
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Pop3Script> srv;
        if (!c.script.empty()) srv = std::make_unique<Pop3Script>(c.script);
        Start(srv ? srv->Port() : RefusingPort(), "pat", "secret", c.popExtra);
        if (c.silentName) {
            platform::NetFaultSilentLookup(c.silentName);
            delete[] g_pszPOPServer;
            g_pszPOPServer = DuplicateString(c.silentName);
        }
        HWND hwnd = OpenMailbox();
        ASSERT_NE(hwnd, nullptr);
        if (c.bDiskFull) platform::SeamFailFileOp(1, ENOSPC, true);
        Command(IDM_MAIL_RETRIEVE);
        ASSERT_TRUE(Pump(PopBoxShown));
        platform::SeamFailFileOp(0, 0);
        EXPECT_EQ(Boxes("POP Error"), std::vector<std::string>{"Error retrieving POP mail.\r\n" + c.reason});
        if (srv) {
            EXPECT_EQ(srv->Mismatch(), "");
        }
        Stop();
        platform::SeamClear();
        platform::NetFaultClear();
    }
    platform::NetFaultSetLookupTimeout(0);
}

// While mail arrives the title says how far the retrieval is; it is the
// window's own again once the retrieval ends.
TEST_F(Window, TheTitleShowsHowFarTheRetrievalIs) {
    auto stalled = ThreeMessagesUpToSecondDele();
    std::vector<Pop3Step> many = {{"", "+OK ready\r\n"}, {"CAPA", "-ERR\r\n"}, {"USER pat", "+OK\r\n"},
                                  {"PASS secret", "+OK\r\n"}, {"STAT", "+OK 2000 99999\r\n"}};
    struct {
        std::vector<Pop3Step> script;  // the server goes silent after it
        const char* waitFor;
        const char* title;
    } cases[] = {{stalled, "RETR 3\r\n", "Retrieving 2 of 3"}, {many, "UIDL\r\n", "Retrieving 0 of 2,000"}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.title);
        Pop3Script srv(c.script, static_cast<int>(c.script.size()) + 1);
        Start(srv.Port(), "pat", "secret");
        HWND hwnd = OpenMailbox();
        ASSERT_NE(hwnd, nullptr);
        Command(IDM_MAIL_RETRIEVE);
        ASSERT_TRUE(Pump([&] { return srv.Received().find(c.waitFor) != std::string::npos; }));
        char szTitle[64] = "";
        Pump([&] {
            GetWindowText(hwnd, szTitle, sizeof szTitle);
            return std::string(szTitle) == c.title;
        }, 1000);
        EXPECT_STREQ(szTitle, c.title);
        MailboxData(hwnd)->pcpop3->Abort(TRUE);
        ASSERT_TRUE(Pump(PopBoxShown));
        GetWindowText(hwnd, szTitle, sizeof szTitle);
        EXPECT_STREQ(szTitle, "Mailbox");
        Stop();
        platform::SeamClear();
    }
}

// Mail meant to stay on a server that gives no ids is deleted as before,
// and the user is told.
TEST_F(Window, MailThatCannotStayOnTheServerIsDeletedAndTheUserTold) {
    Pop3Script srv({{"", "+OK ready\r\n"},
                    {"CAPA", "-ERR\r\n"},
                    {"USER pat", "+OK\r\n"},
                    {"PASS secret", "+OK\r\n"},
                    {"STAT", "+OK 1 100\r\n"},
                    {"UIDL", "-ERR not here\r\n"},
                    {"RETR 1", "+OK\r\n" + Message("Ann", "Hello", "") + ".\r\n"},
                    {"DELE 1", "+OK\r\n"},
                    {"QUIT", "+OK\r\n"}});
    Start(srv.Port(), "pat", "secret", "LeaveOnServer=1\r\n");
    HWND hwnd = OpenMailbox();
    ASSERT_NE(hwnd, nullptr);
    Command(IDM_MAIL_RETRIEVE);
    ASSERT_TRUE(Pump(PopBoxShown));
    EXPECT_EQ(Boxes("POP Result"),
              std::vector<std::string>{"1 message retrieved.\r\nThe server gives no unique ids: the messages could "
                                       "not be left on it."});
    EXPECT_EQ(srv.Mismatch(), "");
}

// The size limit is set in megabytes: a message just under it is stored.
TEST_F(Window, AMessageJustUnderTheSizeLimitIsStored) {
    std::string big = Message("Ann", "Big", "");
    while (big.size() < 1024 * 1024 - 200) big += std::string(98, 'b') + "\r\n";
    Pop3Script srv({{"", "+OK ready\r\n"},
                    {"CAPA", "-ERR\r\n"},
                    {"USER pat", "+OK\r\n"},
                    {"PASS secret", "+OK\r\n"},
                    {"STAT", "+OK 1 1048000\r\n"},
                    {"UIDL", "-ERR no ids\r\n"},
                    {"RETR 1", "+OK\r\n" + big + ".\r\n"},
                    {"DELE 1", "+OK\r\n"},
                    {"QUIT", "+OK\r\n"}});
    Start(srv.Port(), "pat", "secret", "SizeLimit=1\r\n");
    HWND hwnd = OpenMailbox();
    ASSERT_NE(hwnd, nullptr);
    Command(IDM_MAIL_RETRIEVE);
    ASSERT_TRUE(Pump(PopBoxShown));
    EXPECT_EQ(Boxes("POP Result"), std::vector<std::string>{"1 message retrieved."});
    EXPECT_EQ(srv.Mismatch(), "");
}

// The user sees which server failed and why; the server behind the TLS
// front never hears the mailbox name or the password.
TEST_F(Window, AnUntrustedCertificateIsReportedWithTheServerAndNothingIsSent) {
    ASSERT_TRUE(harness::TrustTestCA());
    Pop3Script backend({{"", "+OK ready\r\n"}, {"CAPA", "-ERR\r\n"}, {"USER pat", "+OK\r\n"}}, 2);
    harness::TlsPeer front("rogue", harness::TlsPeer::FORWARD, backend.Port());
    Start(front.Port(), "pat", "secret");
    g_ushPOPSecurity = SECURITY_TLS;
    HWND hwnd = OpenMailbox();
    ASSERT_NE(hwnd, nullptr);
    Command(IDM_MAIL_RETRIEVE);
    ASSERT_TRUE(Pump(PopBoxShown));
    EXPECT_EQ(Boxes("POP Error"),
              std::vector<std::string>{"Error retrieving POP mail.\r\n127.0.0.1: The server's certificate comes "
                                       "from an authority that is not trusted."});
    EXPECT_EQ(backend.Received(), "");
    EXPECT_EQ(front.PlainBytes(), 0);
}

// Without a protected store the password lived for the last session only:
// the first retrieval asks for it, Cancel retrieves nothing, and the answer
// is used and kept for the session.
TEST_F(Window, NoPasswordKnownAsksAtTheFirstRetrieval) {
    Pop3Script srv({{"", "+OK ready\r\n"},
                    {"CAPA", "-ERR\r\n"},
                    {"USER pat", "+OK\r\n"},
                    {"PASS typed in", "+OK\r\n"},
                    {"STAT", "+OK 1 100\r\n"},
                    {"UIDL", "-ERR not here\r\n"},
                    {"RETR 1", "+OK\r\n" + Message("Ann", "Hello", "Sun, 2 Mar 1997 10:00:00 +0000") + ".\r\n"},
                    {"DELE 1", "+OK\r\n"},
                    {"QUIT", "+OK\r\n"}});
    Start(srv.Port(), "pat", "");
    HWND hwnd = OpenMailbox();
    ASSERT_NE(hwnd, nullptr);
    std::vector<std::string> prompts;
    int iAnswer = IDCANCEL;
    // The handler runs while the dialog is open and refers to iAnswer itself, so setting that
    // variable later changes the next answer. It types the password even when it cancels, which
    // shows that text entered before Cancel is not kept: the second attempt has to ask again.
    platform::SeamSetOnDialog([&](HWND hDlg) {
        char sz[128];
        GetDlgItemText(hDlg, IDC_PASSWORDPROMPT, sz, sizeof sz);
        prompts.push_back(sz);
        SetDlgItemText(hDlg, IDC_PASSWORDENTRY, "typed in");
        SendMessage(hDlg, WM_COMMAND, static_cast<WPARAM>(iAnswer), 0);
    });
    Command(IDM_MAIL_RETRIEVE);
    EXPECT_EQ(prompts.size(), 1u);
    EXPECT_FALSE(MailboxData(hwnd)->bRetrieving);
    EXPECT_FALSE(Grayed(g_hMailboxMenu, IDM_MAIL_RETRIEVE));
    EXPECT_TRUE(Boxes("POP Error").empty());

    iAnswer = IDOK;
    Command(IDM_MAIL_RETRIEVE);
    ASSERT_TRUE(Pump(PopBoxShown));
    EXPECT_EQ(Boxes("POP Result"), std::vector<std::string>{"1 message retrieved."});
    EXPECT_EQ(srv.Mismatch(), "");
    EXPECT_EQ(prompts, std::vector<std::string>(2, "Password for the mailbox \"pat\" on 127.0.0.1:"));
    EXPECT_STREQ(g_pszPassword, "typed in");
    char szKept[32];
    // The length returned leaves out the closing null: "typed in" is 8 characters.
    EXPECT_EQ(CredStoreRead(g_szPasswordService, g_szPasswordAccount, szKept, sizeof szKept), 8);
    EXPECT_STREQ(szKept, "typed in");
}

TEST_F(Window, CloseDuringRetrievalAsksAndYesAbortsKeepingWhatWasStored) {
    // No cut is given here, so after DELE 2 the connection stays open and RETR 3 stays unanswered.
    // This holds the retrieval in progress for as long as the test needs.
    Pop3Script srv(ThreeMessagesUpToSecondDele());
    fs::create_directories(MessagesDir());
    WriteFile(MailboxFile(), Record("kept.txt", "Kim", "Kept", kFeb1));
    WriteFile(MessagesDir() / "kept.txt", Message("Kim", "Kept", ""));
    Start(srv.Port(), "pat", "secret");
    RegisterStandInViewer();
    HWND hwnd = OpenMailbox();
    ASSERT_NE(hwnd, nullptr);
    Command(IDM_MAIL_RETRIEVE);
    // The client asks for message 3 only after DELE 2 was acknowledged, so from here on two
    // messages are stored and one is pending.
    ASSERT_TRUE(Pump([&] { return srv.Received().find("RETR 3\r\n") != std::string::npos; }));

    // Viewing stays available, and Retrieve stays grayed when the window
    // is active again.
    SendMessage(ListBox(hwnd), LB_SETCURSEL, 0, 0);
    Command(IDM_MAIL_VIEW);
    ASSERT_NE(GetMDIActiveChild(g_hClient), hwnd);
    EXPECT_EQ(sg_viewed, std::vector<std::string>{"kept.txt"});
    SendMessage(g_hClient, WM_MDIACTIVATE, static_cast<WPARAM>(reinterpret_cast<UINT_PTR>(hwnd)), 0);
    ASSERT_EQ(GetMDIActiveChild(g_hClient), hwnd);
    EXPECT_TRUE(Grayed(g_hMailboxMenu, IDM_MAIL_RETRIEVE));

    // No, to Exit and to Close: the program, the window and the retrieval
    // go on; Exit has closed the other window.
    platform::SeamClear();
    // Answers are queued before the commands, since each question is asked and answered inside
    // Command. The first No is for Exit, the second for Close.
    platform::SeamPushAnswer({IDNO, ""});
    platform::SeamPushAnswer({IDNO, ""});
    Command(IDM_FILE_EXIT);
    ASSERT_TRUE(IsWindow(g_hFrame));
    Command(IDM_FILE_CLOSE);
    ASSERT_EQ(Boxes("Close Anyway?"), std::vector<std::string>(2, "Retrieving mail.  Close anyway?"));
    EXPECT_EQ(platform::SeamShown()[0].flags & (MB_YESNO | MB_ICONQUESTION),
              static_cast<unsigned long>(MB_YESNO | MB_ICONQUESTION));
    ASSERT_TRUE(IsWindow(hwnd));
    // The mailbox is the first child of the client window and has no next sibling, so it is the
    // only one left: Exit closed the viewer before the mailbox refused.
    EXPECT_EQ(GetWindow(g_hClient, GW_CHILD), hwnd);
    EXPECT_EQ(GetWindow(hwnd, GW_HWNDNEXT), nullptr);
    EXPECT_TRUE(MailboxData(hwnd)->bRetrieving);
    EXPECT_TRUE(Grayed(g_hMailboxMenu, IDM_MAIL_RETRIEVE));
    EXPECT_FALSE(srv.Over());

    platform::SeamClear();
    platform::SeamPushAnswer({IDYES, ""});
    Command(IDM_FILE_CLOSE);
    EXPECT_FALSE(IsWindow(hwnd));
    ASSERT_TRUE(Pump([&] { return srv.Over(); }, 3000));
    // The condition never holds, so this simply runs the message loop for a while. A late error
    // box from the aborted retrieval would appear now, before the boxes are counted.
    Pump([] { return false; }, 50);
    EXPECT_EQ(platform::SeamShown().size(), 1u);  // the question only
    EXPECT_TRUE(Boxes("POP Error").empty());
    EXPECT_FALSE(Grayed(g_hFrameMenu, IDM_FILE_OPENMAILBOX));

    // The two messages are gone from the server: the list file keeps them,
    // each once.
    EXPECT_EQ(RecordsInListFile(), 3u);
    Command(IDM_WINDOW_CLOSEALL);
    // A newly opened window fills its list from the file, so this checks what was saved and not
    // what the closed window still held.
    hwnd = OpenMailbox();
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(Subjects(hwnd), (std::vector<std::string>{"Kept", "Second", "First"}));
}

}  // namespace

namespace {

// A notification from some other control, and a line of the list box that
// no summary backs, are programming errors: the assertions name them.
TEST_F(Window, ProgrammingErrorsStopWithTheirAssertion) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs the test again from its start and dies before it can
    // remove its folders: it makes them inside this test's own.
    fs::create_directory(m_dir / "child-tmp");
    ScopedEnv childTmp("TMPDIR", (m_dir / "child-tmp").string());
    ThreeStored();
    Start(110, "pat", "secret");
    HWND hwnd = OpenMailbox();
    ASSERT_NE(hwnd, nullptr);
    HWND hwndLB = ListBox(hwnd);
    EXPECT_DEATH(
        {
#if defined(WIN16)
            SendMessage(hwnd, WM_COMMAND, LBCTLID + 1, MAKELPARAM(reinterpret_cast<UINT_PTR>(hwndLB), LBN_DBLCLK));
#else
            SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(LBCTLID + 1, LBN_DBLCLK), reinterpret_cast<LPARAM>(hwndLB));
#endif
        },
        "Assertion failed: id == LBCTLID, file");
    EXPECT_DEATH(
        {
            SendMessage(hwndLB, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("no summary"));
            SendMessage(hwndLB, LB_SETCURSEL, 3, 0);
            Command(IDM_MAIL_DELETE);
        },
        "Assertion failed: psi != NULL, file");
}

}  // namespace
