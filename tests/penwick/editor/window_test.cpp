// The editor window and the addressing dialog in the running program: keys
// and commands, the checks before a send, the sending state, a failed send,
// closing during a send, a temporary file that cannot be written, and
// UUENCODE... .
#include <sys/resource.h>
#include <sys/stat.h>

#include <QClipboard>
#include <QGuiApplication>

#include <csignal>

#include "editctl.h"
#include "editorfixture.h"
#include "penwickr.h"
#include "security.h"
#include "tlspeer.h"

namespace {

using namespace editortest;

const char kCouldNotSend[] =
    "Could not send message!  Check configuration and addressing information and try again.";

class EditorWindow : public Editor {};

bool SendGrayed() { return (GetMenuState(g_hEditorMenu, IDM_MAIL_SEND, MF_BYCOMMAND) & MF_GRAYED) != 0; }

TEST_F(EditorWindow, NewEditorIsTitledCountedFocusedAndHasTheEditorMenu) {
    StartWith(25);
    HWND a = NewEditor();
    ASSERT_NE(a, nullptr);
    int n = 0;
    ASSERT_EQ(std::sscanf(Title(a).c_str(), "New Message %d", &n), 1) << Title(a);
    EXPECT_EQ(Title(a), "New Message " + std::to_string(n));
    EXPECT_EQ(GetMenu(g_hFrame), g_hEditorMenu);
    EXPECT_EQ(GetFocus(), Edit(a));
    EXPECT_FALSE(SendGrayed());
    HWND b = NewEditor();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Title(b), "New Message " + std::to_string(n + 1));
    Command(IDM_WINDOW_CLOSEALL);  // nothing is sending: no question
    EXPECT_FALSE(IsWindow(a));
    EXPECT_FALSE(IsWindow(b));
    EXPECT_TRUE(AllBoxes().empty());
    EXPECT_EQ(GetMenu(g_hFrame), g_hFrameMenu);
}

// Typed keys go through the frame's accelerators: Ctrl+X, C, V become the
// Edit commands, and the Delete key and Ctrl+Z reach the text as delete and
// undo.
TEST_F(EditorWindow, EditingKeysReachTheText) {
    StartWith(25);
    HWND hwnd = NewEditor();
    ASSERT_NE(hwnd, nullptr);
    HWND hwndEdit = Edit(hwnd);
    Type(hwndEdit, "abcdef\nxyz");
    ASSERT_EQ(Text(hwndEdit), "abcdef\r\nxyz");
    auto key = [&](int vk, bool ctrl, const std::string& want) {
        platform::UiPostKey(hwndEdit, vk, false, ctrl);
        EXPECT_TRUE(Pump([&] { return Text(hwndEdit) == want; }, 3000)) << vk << ": " << Text(hwndEdit);
    };
    EditSetSel(hwndEdit, 1, 3);  // "bc"
    key('X', true, "adef\r\nxyz");
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "bc");
    EditSetSel(hwndEdit, 0, 0);
    key('V', true, "bcadef\r\nxyz");
    EditSetSel(hwndEdit, 0, 2);
    platform::UiPostKey(hwndEdit, 'C', false, true);
    Pump([] { return false; }, 100);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "bc");
    // Delete: the selection, else the character after the caret, else at
    // a line's end the line break; nothing at the very end.
    key(VK_DELETE, false, "adef\r\nxyz");
    EditSetSel(hwndEdit, 1, 1);
    key(VK_DELETE, false, "aef\r\nxyz");
    EditSetSel(hwndEdit, 3, 3);
    key(VK_DELETE, false, "aefxyz");
    EditSetSel(hwndEdit, 6, 6);
    platform::UiPostKey(hwndEdit, VK_DELETE);
    Pump([] { return false; }, 100);
    EXPECT_EQ(Text(hwndEdit), "aefxyz");
    key('Z', true, "aef\r\nxyz");
    EXPECT_TRUE(AllBoxes().empty());
    // An accented letter goes whole, however many bytes it takes.
    SetText(hwndEdit, Eight("a\xe9z"));
    EditSetSel(hwndEdit, 1, 1);
    key(VK_DELETE, false, "az");
    // Punctuation is typed, not taken for the keys that share its code
    // ('.' with Delete, '(' with Down).
    SetText(hwndEdit, "");
    const std::string punctuation = "a.b(c)-d,e'f%g&h!i#j$k\"l";
    Type(hwndEdit, punctuation);
    EXPECT_EQ(Text(hwndEdit), punctuation);
}

TEST_F(EditorWindow, SendWithoutSettingsSaysSoAndOpensNoDialog) {
    StartWith(25, 110, "user", false);
    ASSERT_FALSE(g_bConfigured);
    HWND hwnd = NewEditor();
    ASSERT_NE(hwnd, nullptr);
    EXPECT_FALSE(Send(hwnd, {"a@example.org", "", "", ""}));
    EXPECT_EQ(AllBoxes(),
              std::vector<std::string>{"Can't Send Message|You must configure the mail parameters before sending mail."});
    EXPECT_EQ(LastIcon(), static_cast<unsigned long>(MB_ICONSTOP));
    for (const auto& b : platform::SeamShown()) EXPECT_NE(b.kind, "DialogBox");
}

// Every early end leaves the window as it was: idle, its title and text
// unchanged, no temporary file, and Send can be chosen again.
TEST_F(EditorWindow, EarlyEndsLeaveTheWindowAsItWas) {
    Port port;
    StartWith(port.Number());
    HWND hwnd = NewEditor();
    ASSERT_NE(hwnd, nullptr);
    SetText(Edit(hwnd), "Hello");
    const std::string title = Title(hwnd);
    const std::string tooLong = std::string(73, 'x') + "@example.org";
    struct {
        Addressing a;
        bool bConfirmed;
        int iRefusedField;  // the field that keeps the dialog open
        const char* box;    // then shown, or null
    } cases[] = {
        {{tooLong, "", "", ""}, false, IDC_ADDR_TO, nullptr},
        {{"ok@example.org", "fine@example.org, " + tooLong, "", ""}, false, IDC_ADDR_CC, nullptr},
        // An address that does not read is named before anything is sent.
        {{"ok@example.org", "Sales Team, fine@example.org", "", ""}, false, IDC_ADDR_CC,
         "The address \"Sales Team\" cannot be read.  An address is written name@example.org, or Name "
         "<name@example.org>; several are separated by commas or put on lines of their own."},
        {{std::string(67, 'y') + "@example.org", "", "", "/no/such/file"}, true, 0, "Attachment file can't be opened."},
        {{"", " , \r\n ,", "Subject", ""}, true, 0, "You must supply at least one destination address."},
        {{"", "", "", ""}, true, 0, "You must supply at least one destination address."},
    };
    for (const auto& c : cases) {
        platform::SeamClear();
        int iRefused = 0;
        EXPECT_EQ(Send(hwnd, c.a, &iRefused), c.bConfirmed) << c.a.to;
        EXPECT_EQ(iRefused, c.iRefusedField) << c.a.to;
        if (c.box) {
            EXPECT_EQ(AllBoxes(), std::vector<std::string>{std::string("Can't Send Message|") + c.box});
            EXPECT_EQ(LastIcon(), static_cast<unsigned long>(MB_ICONSTOP));
        } else {
            EXPECT_TRUE(AllBoxes().empty());
        }
        EXPECT_FALSE(Data(hwnd)->bSending);
        EXPECT_EQ(Title(hwnd), title);
        EXPECT_EQ(Text(Edit(hwnd)), "Hello");
        EXPECT_FALSE(IsIconic(hwnd));
        EXPECT_FALSE(SendGrayed());
        EXPECT_TRUE(TempDirEmpty());
    }
}

TEST_F(EditorWindow, TooLongAddressIsSelectedInItsField) {
    StartWith(25);
    HWND hwnd = NewEditor();
    ASSERT_NE(hwnd, nullptr);
    const std::string tooLong = "to@example.org, " + std::string(68, 'z') + "@example.org";
    long iStart = -1, iEnd = -1;
    platform::SeamSetOnDialog([&](HWND hDlg) {
        SetDlgItemText(hDlg, IDC_ADDR_TO, tooLong.c_str());
        SendMessage(hDlg, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(IsWindowVisible(hDlg));
        EXPECT_EQ(GetFocus(), GetDlgItem(hDlg, IDC_ADDR_TO));
        LRESULT lr = SendDlgItemMessage(hDlg, IDC_ADDR_TO, EM_GETSEL, 0, 0);
        iStart = LOWORD(lr);
        iEnd = HIWORD(lr);
        SendMessage(hDlg, WM_COMMAND, IDCANCEL, 0);
    });
    SendMessage(hwnd, WM_COMMAND, IDM_MAIL_SEND, 0);
    EXPECT_EQ(iStart, 0);
    EXPECT_EQ(iEnd, static_cast<long>(tooLong.size()));
}

TEST_F(EditorWindow, DialogStartsEmptyOrWithTheGivenAddressingAndBrowseFillsTheAttachment) {
    StartWith(25);
    HWND plain = NewEditor();
    ASSERT_NE(plain, nullptr);
    HWND preset = NewMessageEditor("ann@example.org", "bob@example.org", "Hi there", "Line 1\nLine 2");
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(Text(Edit(preset)), "Line 1\r\nLine 2");
    struct {
        HWND hwnd;
        std::vector<std::string> fields;  // To, Cc, Subject, Attachment
    } cases[] = {{plain, {"", "", "", ""}}, {preset, {"ann@example.org", "bob@example.org", "Hi there", ""}}};
    for (const auto& c : cases) {
        std::vector<std::string> seen, afterBrowse, afterCancel;
        platform::SeamSetOnDialog([&](HWND hDlg) {
            EXPECT_EQ(GetFocus(), GetDlgItem(hDlg, IDC_ADDR_TO));
            for (int id : {IDC_ADDR_TO, IDC_ADDR_CC, IDC_ADDR_SUBJECT, IDC_ADDR_ATTACHMENT})
                seen.push_back(Text(GetDlgItem(hDlg, id)));
            platform::SeamPushAnswer({1, "/tmp/some file.bin"});
            SendMessage(hDlg, WM_COMMAND, IDC_ADDR_BROWSE, 0);
            afterBrowse.push_back(Text(GetDlgItem(hDlg, IDC_ADDR_ATTACHMENT)));
            platform::SeamPushAnswer({0, ""});
            SendMessage(hDlg, WM_COMMAND, IDC_ADDR_BROWSE, 0);
            afterCancel.push_back(Text(GetDlgItem(hDlg, IDC_ADDR_ATTACHMENT)));
            SendMessage(hDlg, WM_COMMAND, IDCANCEL, 0);
        });
        platform::SeamClear();
        SendMessage(c.hwnd, WM_COMMAND, IDM_MAIL_SEND, 0);
        EXPECT_EQ(seen, c.fields);
        EXPECT_EQ(afterBrowse, std::vector<std::string>{"/tmp/some file.bin"});
        EXPECT_EQ(afterCancel, std::vector<std::string>{"/tmp/some file.bin"});
        std::vector<std::string> kinds;
        for (const auto& b : platform::SeamShown())
            if (b.kind != "DialogBox") kinds.push_back(b.kind + "|" + b.caption);
        EXPECT_EQ(kinds, (std::vector<std::string>{"GetOpenFileName|Attach File", "GetOpenFileName|Attach File"}));
        EXPECT_TRUE(TempDirEmpty());
    }
}

// A send to a server that refuses: the sending state while it runs, then
// the failure, after which the window is back with its text and can send
// again.
TEST_F(EditorWindow, FailedSendRestoresTheWindowWithItsText) {
    Port port;
    port.Close();
    StartWith(port.Number());
    HWND other = NewEditor();
    HWND hwnd = NewEditor();
    ASSERT_TRUE(other && hwnd);
    SetText(Edit(hwnd), "Keep me");
    const std::string title = Title(hwnd);
    ASSERT_TRUE(Send(hwnd, {"a@example.org", "", "Subject", ""}));
    ASSERT_TRUE(Data(hwnd)->bSending);
    EXPECT_EQ(Title(hwnd), title + ": Sending...");
    EXPECT_TRUE(IsIconic(hwnd));
    EXPECT_EQ(GetMDIActiveChild(g_hClient), other);
    EXPECT_FALSE(SendGrayed());
    SendMessage(g_hClient, WM_MDIACTIVATE, reinterpret_cast<UINT_PTR>(hwnd), 0);
    EXPECT_TRUE(SendGrayed());
    // Send is refused while the window sends, also when it comes anyway.
    SendMessage(hwnd, WM_COMMAND, IDM_MAIL_SEND, 0);
    for (const auto& b : platform::SeamShown()) EXPECT_EQ(b.kind, "DialogBox");
    EXPECT_FALSE(TempDirEmpty());

    ASSERT_TRUE(Pump([] { return !AllBoxes().empty(); }));
    EXPECT_EQ(AllBoxes(),
              std::vector<std::string>{std::string("Error|") + kCouldNotSend + "\r\nThe connection was refused."});
    EXPECT_EQ(LastIcon(), static_cast<unsigned long>(MB_ICONEXCLAMATION));
    EXPECT_FALSE(Data(hwnd)->bSending);
    EXPECT_EQ(Title(hwnd), title);
    EXPECT_FALSE(IsIconic(hwnd));
    EXPECT_EQ(GetMDIActiveChild(g_hClient), hwnd);
    EXPECT_FALSE(SendGrayed());
    EXPECT_EQ(Text(Edit(hwnd)), "Keep me");
    EXPECT_TRUE(TempDirEmpty());
    EXPECT_EQ(Data(hwnd)->pcsmtp, nullptr);

    platform::SeamClear();
    ASSERT_TRUE(Send(hwnd, {"a@example.org", "", "", ""}));
    EXPECT_TRUE(Data(hwnd)->bSending);
    ASSERT_TRUE(Pump([] { return !AllBoxes().empty(); }));
}

// The second line names the server and the reason; nothing of the message
// reached the server.
TEST_F(EditorWindow, AnUntrustedSmtpCertificateIsReportedWithTheServer) {
    ASSERT_TRUE(harness::TrustTestCA());
    harness::TlsPeer front("rogue", harness::TlsPeer::ECHO);
    StartWith(front.Port());
    g_ushSMTPSecurity = SECURITY_TLS;
    HWND hwnd = NewEditor();
    ASSERT_TRUE(hwnd);
    platform::SeamCaptureDebug(true);
    ASSERT_TRUE(Send(hwnd, {"a@example.org", "", "Subject", ""}));
    ASSERT_TRUE(Pump([] { return !AllBoxes().empty(); }));
    // The box has the words; the error's number goes to the debug output.
    EXPECT_EQ(AllBoxes(), std::vector<std::string>{std::string("Error|") + kCouldNotSend +
                                                   "\r\n127.0.0.1: The server's certificate comes from an "
                                                   "authority that is not trusted."});
    EXPECT_NE(platform::SeamTakeDebug().find("127.0.0.1: secure connection failed: [10151] "), std::string::npos);
    platform::SeamCaptureDebug(false);
    EXPECT_EQ(front.PlainBytes(), 0);
    EXPECT_TRUE(TempDirEmpty());
}

// A server that takes the connection and then says nothing ends the send
// after the profile's limit, and the box says so; the text stays.
TEST_F(EditorWindow, ASilentServerEndsTheSendAfterTheTimeout) {
    Port port;  // listens, never answers
    StartWith(port.Number());
    g_ushSMTPTimeout = 1;
    HWND hwnd = NewEditor();
    ASSERT_TRUE(hwnd);
    SetText(Edit(hwnd), "Keep me");
    ASSERT_TRUE(Send(hwnd, {"a@example.org", "", "Subject", ""}));
    ASSERT_TRUE(Data(hwnd)->bSending);
    ASSERT_TRUE(Pump([] { return !AllBoxes().empty(); }));
    EXPECT_EQ(AllBoxes(),
              std::vector<std::string>{std::string("Error|") + kCouldNotSend + "\r\nThe server did not answer."});
    EXPECT_FALSE(Data(hwnd)->bSending);
    EXPECT_EQ(Text(Edit(hwnd)), "Keep me");
    EXPECT_TRUE(TempDirEmpty());
}

TEST_F(EditorWindow, CloseDuringSendAsksAndYesStopsItAndRemovesTheFile) {
    Port port;  // listens, never answers
    StartWith(port.Number());
    HWND hwnd = NewEditor();
    ASSERT_NE(hwnd, nullptr);
    SetText(Edit(hwnd), "Text");
    ASSERT_TRUE(Send(hwnd, {"a@example.org", "", "", ""}));
    ASSERT_TRUE(Data(hwnd)->bSending);
    std::string tempFile = Data(hwnd)->pszTempFile;
    EXPECT_TRUE(fs::exists(tempFile));
    // The temporary file holds the whole message: it is the user's alone.
    struct stat st {};
    ASSERT_EQ(stat(tempFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(fs::path(tempFile).parent_path(), TempDir());
    EXPECT_EQ(fs::path(tempFile).filename().string().find_first_of("~M"), 0u) << tempFile;

    // The message stopped is not sent: its text is asked about next (and
    // here dropped).
    const std::string question = "Close Anyway?|Message still being sent.  Close anyway?";
    const std::string draft = "Save Draft?|Save this message as a draft?";
    // File > Close, the close box and Ctrl+F4 ask alike; No keeps the send.
    const std::function<void()> closeMenu = [&] { Command(IDM_FILE_CLOSE); };
    const std::function<void()> closeBox = [&] { SendMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0); };
    const std::function<void()> ctrlF4 = [&] {
        platform::UiPostKey(hwnd, VK_F4, false, true);
        Pump([] { return !AllBoxes().empty(); }, 3000);
    };
    const struct {
        const std::function<void()>& close;
        int answer;
    } ways[] = {{closeMenu, IDNO}, {closeBox, IDNO}, {ctrlF4, IDNO}, {ctrlF4, IDYES}};
    for (const auto& way : ways) {
        int answer = way.answer;
        platform::SeamClear();
        platform::SeamPushAnswer({answer, ""});
        if (answer == IDYES) platform::SeamPushAnswer({IDNO, ""});
        SendMessage(g_hClient, WM_MDIACTIVATE, reinterpret_cast<UINT_PTR>(hwnd), 0);
        way.close();
        std::vector<std::string> want{question};
        if (answer == IDYES) want.push_back(draft);
        EXPECT_EQ(AllBoxes(), want);
        EXPECT_EQ(LastIcon(), static_cast<unsigned long>(MB_ICONQUESTION));
        EXPECT_EQ(IsWindow(hwnd) != FALSE, answer == IDNO);
        EXPECT_EQ(fs::exists(tempFile), answer == IDNO);
    }
    Pump([] { return false; }, 100);
    EXPECT_TRUE(AllBoxes().size() == 2u);  // no completion after the window went
    EXPECT_TRUE(fs::is_empty(m_dir / "drafts"));
}

// A temporary file that cannot be written whole is never sent: the user is
// told, the file is removed and the window stays as it was.
TEST_F(EditorWindow, WriteErrorOnTheTemporaryFileStopsTheSend) {
    Port port;
    StartWith(port.Number());
    HWND hwnd = NewEditor();
    ASSERT_NE(hwnd, nullptr);
    SetText(Edit(hwnd), "Text");
    WriteFile(m_dir / "big.bin", std::string(200000, 'b'));
    const std::string title = Title(hwnd);

    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 65536;
    setrlimit(RLIMIT_FSIZE, &small);
    bool bConfirmed = Send(hwnd, {"a@example.org", "", "", (m_dir / "big.bin").string()});
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(bConfirmed);
    auto boxes = AllBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Can't Send Message|The message could not be written", 0), 0u) << boxes[0];
    EXPECT_FALSE(Data(hwnd)->bSending);
    EXPECT_EQ(Title(hwnd), title);
    EXPECT_FALSE(IsIconic(hwnd));
    EXPECT_TRUE(TempDirEmpty());
}

TEST_F(EditorWindow, UuencodeInsertsTheFileBeforeTheCaretsLine) {
    StartWith(25);
    HWND hwnd = NewEditor();
    ASSERT_NE(hwnd, nullptr);
    HWND hwndEdit = Edit(hwnd);
    WriteFile(m_dir / "cat.txt", "cat");
    fs::create_directory(m_dir / "folder");
    struct {
        platform::ScriptedAnswer answer;
        std::string text;  // afterwards
        std::vector<std::string> boxes;
    } cases[] = {
        {{1, (m_dir / "cat.txt").string()}, "one\r\nbegin 600 cat.txt\r\n#8V%T\r\n`\r\nend\r\ntwo three\r\nfour", {}},
        {{0, ""}, "one\r\ntwo three\r\nfour", {}},
        {{1, (m_dir / "folder").string()}, "", {"Error|An error occurred during encoding."}},
    };
    for (const auto& c : cases) {
        SetText(hwndEdit, "one\r\ntwo three\r\nfour");
        EditSetSel(hwndEdit, 9, 9);  // after "two"
        platform::SeamClear();
        platform::SeamPushAnswer(c.answer);
        SendMessage(hwnd, WM_COMMAND, IDM_MAIL_UUENCODE, 0);
        if (!c.text.empty()) {
            EXPECT_EQ(Text(hwndEdit), c.text);
        }
        EXPECT_EQ(AllBoxes(), c.boxes);
        // Typing goes on where it was.
        if (c.answer.result == 1 && c.boxes.empty()) {
            SendMessage(hwndEdit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("X"));
            EXPECT_NE(Text(hwndEdit).find("end\r\nXtwo three"), std::string::npos);
        }
    }
}

#if defined(WIN16)
// The 16-bit edit control holds 64 KB: a file too large for what is left
// is inserted as far as it fits, and the user hears of it once.
TEST_F(EditorWindow, UuencodeIntoAFullEditorSaysSoOnce) {
    StartWith(25);
    HWND hwnd = NewEditor();
    ASSERT_NE(hwnd, nullptr);
    HWND hwndEdit = Edit(hwnd);
    SetText(hwndEdit, std::string(60000, 'x'));
    WriteFile(m_dir / "big.bin", std::string(20000, 'b'));
    EditSetSel(hwndEdit, 0, 0);
    platform::SeamClear();
    platform::SeamPushAnswer({1, (m_dir / "big.bin").string()});
    SendMessage(hwnd, WM_COMMAND, IDM_MAIL_UUENCODE, 0);
    EXPECT_EQ(AllBoxes(), std::vector<std::string>{"Error|Editor out of space."});
    std::string text = Text(hwndEdit);
    EXPECT_EQ(text.rfind("begin 600 big.bin\r\nM", 0), 0u);
    EXPECT_GT(text.size(), 65000u);
    EXPECT_EQ(text.substr(text.size() - 60000), std::string(60000, 'x'));
}
#endif

}  // namespace
