// The news program's frame, in-process offscreen: start-up without a
// profile, the Configure dialog through the shared settings table, Open
// Group (twice, cancelled, empty), the menu rule, the accelerators, and the
// 16-bit limit of the article text.
#include <sys/wait.h>
#include <unistd.h>

#include "loopback.h"
#include "scriptserver.h"
#include "security.h"
#include "storelock.h"
#include "win/credstore.h"
#include "talebinfixture.h"

namespace {

using namespace talebintest;

class FrameTest : public TalebinTest {
protected:
    bool StartBare() { return StartTalebin(platform::AppInstance(), nullptr, SW_SHOWNORMAL); }
};

// One news program per data folder: a second one on the folder is told
// why and does not start.
TEST_F(FrameTest, ASecondTalebinOnTheFolderIsRefused) {
    ASSERT_TRUE(StartBare());
    const std::string kRefused = "The news folder " + fs::current_path().string() + " is in use by another Talebin.";
    pid_t child = fork();
    if (child == 0) {
        // The child shares the parent's open lock file: it lets its copy go
        // and starts as a program of its own would.
        ReleaseDataFolder();
        platform::SeamClear();
        BOOL bStarted = StartTalebin(platform::AppInstance(), nullptr, SW_SHOWNORMAL);
        const auto& shown = platform::SeamShown();
        _exit(!bStarted && shown.size() == 1 && shown[0].text == kRefused ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(platform::SeamShown().empty());
}

TEST_F(FrameTest, WithoutProfileThePortIs119AndTheDialogSaysSo) {
    ASSERT_TRUE(StartBare());
    EXPECT_FALSE(g_bConfigured);
    EXPECT_STREQ(g_pszNNTPServer, "");
    EXPECT_EQ(g_ushNNTPPort, 119);
    std::string shownPort;
    platform::SeamSetOnDialog([&](HWND hDlg) {
        char sz[16] = {};
        GetDlgItemText(hDlg, IDC_NNTPPORT, sz, sizeof sz);
        shownPort = sz;
        SendMessage(hDlg, WM_COMMAND, IDCANCEL, 0);
    });
    Command(IDM_NEWS_CONFIGURE);
    EXPECT_EQ(shownPort, "119");
    EXPECT_FALSE(g_bConfigured);
    EXPECT_FALSE(fs::exists(Ini()));
}

TEST_F(FrameTest, ConfigureChecksItsFieldsAndWritesTheProfile) {
    ASSERT_TRUE(StartBare());
    std::vector<std::string> tries;
    platform::SeamSetOnDialog([&](HWND hDlg) {
        SetDlgItemText(hDlg, IDC_NNTPSERVER, "");
        SetDlgItemText(hDlg, IDC_NNTPPORT, "563");
        SendMessage(hDlg, WM_COMMAND, IDOK, 0);  // refused: no server
        tries.push_back(std::to_string(GetDlgCtrlID(GetFocus())));
        SetDlgItemText(hDlg, IDC_NNTPSERVER, "news.example.org");
        SetDlgItemText(hDlg, IDC_NNTPPORT, "70000");
        SendMessage(hDlg, WM_COMMAND, IDOK, 0);  // refused: no 16-bit port
        tries.push_back(std::to_string(GetDlgCtrlID(GetFocus())));
        SendMessage(hDlg, WM_COMMAND, IDC_NNTPDEFAULT, 0);
        SendMessage(hDlg, WM_COMMAND, IDOK, 0);
    });
    Command(IDM_NEWS_CONFIGURE);
    EXPECT_EQ(tries, (std::vector<std::string>{std::to_string(IDC_NNTPSERVER), std::to_string(IDC_NNTPPORT)}));
    EXPECT_TRUE(g_bConfigured);
    EXPECT_STREQ(g_pszNNTPServer, "news.example.org");
    EXPECT_EQ(g_ushNNTPPort, 119);
    const std::string ini = ReadFile(Ini());
    EXPECT_NE(ini.find("[NNTP]"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Server=news.example.org"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Port=119"), std::string::npos) << ini;
}

// TLS brings port 563; the sign-in name goes to the profile, its password
// to the credential store (here the session's), never to the profile.
TEST_F(FrameTest, ConfigureKeepsTheSecurityAndTheSignIn) {
    ASSERT_TRUE(StartBare());
    platform::SeamSetOnDialog([&](HWND hDlg) {
        SetDlgItemText(hDlg, IDC_NNTPSERVER, "news.example.org");
        SendMessage(hDlg, WM_COMMAND, IDC_NNTPSECTLS, 0);
        EXPECT_EQ(GetDlgItemInt(hDlg, IDC_NNTPPORT, nullptr, FALSE), 563u);
        SetDlgItemText(hDlg, IDC_NNTPUSER, "reader");
        SetDlgItemText(hDlg, IDC_NNTPPASSWORD, "news-secret");
        SendMessage(hDlg, WM_COMMAND, IDOK, 0);
    });
    Command(IDM_NEWS_CONFIGURE);
    EXPECT_EQ(g_ushNNTPSecurity, SECURITY_TLS);
    EXPECT_EQ(g_ushNNTPPort, 563);
    EXPECT_STREQ(g_pszNNTPUser, "reader");
    EXPECT_STREQ(g_pszNNTPPassword, "news-secret");
    const std::string ini = ReadFile(Ini());
    EXPECT_NE(ini.find("Security=1"), std::string::npos) << ini;
    EXPECT_NE(ini.find("User=reader"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("news-secret"), std::string::npos) << ini;
    CredStoreDelete(g_szAppName, "NNTP");  // the session's copy
}

TEST_F(FrameTest, OpenGroupOpensOneWindowPerUseAndNoneOnCancel) {
    Start(harness::UnusedLoopbackPort());
    HWND a = OpenGroup("comp.lang.c");
    HWND b = OpenGroup("comp.lang.c");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(Group(a)->pszGroupName, std::string("comp.lang.c"));
    EXPECT_EQ(Group(b)->pszGroupName, std::string("comp.lang.c"));
    EXPECT_EQ(GetMenu(g_hFrame), g_hGroupMenu);
    EXPECT_EQ(g_pszGroup, nullptr);

    // Cancel, and OK on an empty name (refused, then cancelled): no window.
    int iRefused = 0;
    platform::SeamSetOnDialog([&](HWND hDlg) {
        SendMessage(hDlg, WM_COMMAND, IDOK, 0);
        iRefused += IsWindow(hDlg) ? 1 : 0;
        SendMessage(hDlg, WM_COMMAND, IDCANCEL, 0);
    });
    Command(IDM_FILE_OPENGROUP);
    EXPECT_EQ(iRefused, 1);
    EXPECT_EQ(g_pszGroup, nullptr);
    EXPECT_EQ(GetMDIActiveChild(g_hClient), b);
}

TEST_F(FrameTest, AcceleratorsHaveNoDeleteAndMenusFollowTheChild) {
    ASSERT_TRUE(StartBare());
    EXPECT_EQ(GetMenu(g_hFrame), g_hFrameMenu);
    MSG msg{g_hFrame, WM_KEYDOWN, VK_DELETE, 0, 0, {0, 0}};
    EXPECT_FALSE(TranslateAccelerator(g_hFrame, g_hAccel, &msg));
    auto* pga = new GROUPANDARTICLE{new char[2]{'g', '\0'}, 1, nullptr, nullptr};
    HWND hwnd = CreateMDIChild(g_hClient, g_hInstance, g_szArticleClass, "Article", reinterpret_cast<LPARAM>(pga));
    ASSERT_TRUE(hwnd);
    EXPECT_EQ(GetMenu(g_hFrame), g_hArticleMenu);
    platform::SeamPushAnswer({IDYES, ""});
    SendMessage(g_hClient, WM_MDIDESTROY, HwndParam(hwnd), 0);
    EXPECT_EQ(GetMenu(g_hFrame), g_hFrameMenu);
}

// The text shown: the reader's header fields, then the body; the 16-bit
// control holds 65,534 bytes, and a longer article says it was cut.
TEST_F(FrameTest, ArticleTextFitsTheEditControl) {
    ASSERT_TRUE(StartBare());
    HWND hwndEdit = CreateWindow("EDIT", nullptr, WS_CHILD | ES_MULTILINE | ES_READONLY, 0, 0, 0, 0, g_hFrame, nullptr,
                                 g_hInstance, nullptr);
    fs::path file = m_dir / "article.txt";
    std::string text = "From: a@example.org\r\nSubject: long\r\n\r\n";
    for (int i = 0; text.size() < 70000; i++) text += "line " + std::to_string(i) + "\r\n";
    WriteFile(file, "Path: x!not-for-mail\r\n" + text);
    ASSERT_TRUE(PutFileIntoEditCtl(file.c_str(), hwndEdit));
    std::string shown(static_cast<size_t>(GetWindowTextLength(hwndEdit)) + 1, '\0');
    shown.resize(static_cast<size_t>(GetWindowText(hwndEdit, shown.data(), static_cast<int>(shown.size()))));
#if defined(WIN16)
    EXPECT_EQ(shown.size(), 65534u);
    const std::string notice = "\r\n*** The article is longer than 65,534 bytes and was cut here. ***\r\n";
    ASSERT_GT(shown.size(), notice.size());
    EXPECT_EQ(shown.substr(shown.size() - notice.size()), notice);
    EXPECT_EQ(shown.substr(0, 1000), text.substr(0, 1000));
#else
    EXPECT_EQ(shown, text);
#endif
    EXPECT_FALSE(PutFileIntoEditCtl((m_dir / "missing.txt").c_str(), hwndEdit));
    DestroyWindow(hwndEdit);
}

// Articles are MIME too: each body decoded from its transfer encoding; the
// 32-bit build converts it from its charset and decodes the header words,
// the 16-bit build shows the decoded bytes as they are. All Headers shows
// every field.
TEST_F(FrameTest, ArticleIsShownDecoded) {
    ASSERT_TRUE(StartBare());
    HWND hwndEdit = CreateWindow("EDIT", nullptr, WS_CHILD | ES_MULTILINE | ES_READONLY, 0, 0, 0, 0, g_hFrame, nullptr,
                                 g_hInstance, nullptr);
    const std::string head =
        "Path: a!b\r\nFrom: =?utf-8?q?J=C3=B6rg?= <j@example.de>\r\nNewsgroups: de.test\r\n"
        "Subject: =?iso-8859-1?q?Gr=FC=DFe?=\r\nMessage-ID: <1@x>\r\nMIME-Version: 1.0\r\n";
    const std::string shownHead32 =
        "From: J\xc3\xb6rg <j@example.de>\r\nNewsgroups: de.test\r\n"
        "Subject: Gr\xc3\xbc\xc3\x9f"
        "e\r\n\r\n";
    const std::string shownHead16 =
        "From: =?utf-8?q?J=C3=B6rg?= <j@example.de>\r\nNewsgroups: de.test\r\n"
        "Subject: =?iso-8859-1?q?Gr=FC=DFe?=\r\n\r\n";
    struct Case {
        const char* name;
        std::string body;  // Content fields, blank line and body
        std::string shown32, shown16;
    } cases[] = {
        {"8bit KOI8-R", "Content-Type: text/plain; charset=KOI8-R\r\n\r\n\xf0\xd2\xc9\xd7\xc5\xd4\r\n",
         "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\r\n", "\xf0\xd2\xc9\xd7\xc5\xd4\r\n"},
        {"quoted-printable ISO-8859-1",
         "Content-Type: text/plain; charset=ISO-8859-1\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
         "Gr=FC=DFe aus K=F6ln, ein sehr langer Satz der =\r\nweitergeht.\r\n",
         "Gr\xc3\xbc\xc3\x9f"
         "e aus K\xc3\xb6ln, ein sehr langer Satz der weitergeht.\r\n",
         "Gr\xfc\xdf"
         "e aus K\xf6ln, ein sehr langer Satz der weitergeht.\r\n"},
        {"base64 UTF-8",
         "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n"
         "0J/RgNC40LLQtdGCLCDOus6xzrvOt868zq3Pgc6xIQ0K\r\n",
         "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82, "
         "\xce\xba\xce\xb1\xce\xbb\xce\xb7\xce\xbc\xce\xad\xcf\x81\xce\xb1!\r\n",
         "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82, "
         "\xce\xba\xce\xb1\xce\xbb\xce\xb7\xce\xbc\xce\xad\xcf\x81\xce\xb1!\r\n"},
        {"quoted-printable windows-1252",
         "Content-Type: text/plain; charset=windows-1252\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
         "=93quoted=94 =80 5\r\n",
         "\xe2\x80\x9cquoted\xe2\x80\x9d \xe2\x82\xac 5\r\n", "\x93quoted\x94 \x80 5\r\n"},
        {"multipart with an attachment",
         "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\npreamble\r\n--b\r\n"
         "Content-Type: text/plain; charset=us-ascii\r\n\r\nSee the picture.\r\n--b\r\n"
         "Content-Type: image/png; name=\"p.png\"\r\nContent-Transfer-Encoding: base64\r\n\r\niVBORw0KGgo=\r\n"
         "--b--\r\n",
         "See the picture.\r\n\r\n*** NON-TEXT DATA: image/png ***\r\n",
         "See the picture.\r\n\r\n*** NON-TEXT DATA: image/png ***\r\n"},
    };
    fs::path file = m_dir / "article.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(file, head + c.body);
        for (BOOL bAll : {FALSE, TRUE}) {
            ASSERT_TRUE(PutFileIntoEditCtl(file.c_str(), hwndEdit, bAll));
            std::string shown(static_cast<size_t>(GetWindowTextLength(hwndEdit)) + 1, '\0');
            shown.resize(static_cast<size_t>(GetWindowText(hwndEdit, shown.data(), static_cast<int>(shown.size()))));
#if defined(WIN16)
            const std::string& body = c.shown16;
            const std::string& shownHead = shownHead16;
#else
            const std::string& body = c.shown32;
            const std::string& shownHead = shownHead32;
#endif
            if (!bAll) {
                EXPECT_EQ(shown, shownHead + body);
                continue;
            }
            EXPECT_EQ(shown.compare(0, 11, "Path: a!b\r\n"), 0) << shown;
            EXPECT_NE(shown.find("Message-ID: <1@x>\r\n"), std::string::npos) << shown;
            EXPECT_EQ(shown.substr(shown.size() - body.size()), body);
        }
    }
    DestroyWindow(hwndEdit);
}

}  // namespace
