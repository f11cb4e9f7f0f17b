// The news program's frame, in-process offscreen: start-up without a
// profile, the Configure dialog through the shared settings table, Open
// Group (twice, cancelled, empty), the menu rule, the accelerators, and the
// 16-bit limit of the article text.
#include "scriptserver.h"
#include "talebinfixture.h"

namespace {

using namespace talebintest;

class FrameTest : public TalebinTest {
protected:
    bool StartBare() { return StartTalebin(platform::AppInstance(), nullptr, SW_SHOWNORMAL); }
};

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
    std::ifstream in(Ini(), std::ios::binary);
    std::string ini((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(ini.find("[NNTP]"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Server=news.example.org"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Port=119"), std::string::npos) << ini;
}

TEST_F(FrameTest, OpenGroupOpensOneWindowPerUseAndNoneOnCancel) {
    Start(UnusedLoopbackPort());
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
    auto* pga = new GROUPANDARTICLE{new char[2]{'g', '\0'}, 1};
    HWND hwnd = CreateMDIChild(g_hClient, g_hInstance, g_szArticleClass, "Article", reinterpret_cast<LPARAM>(pga));
    ASSERT_TRUE(hwnd);
    EXPECT_EQ(GetMenu(g_hFrame), g_hArticleMenu);
    platform::SeamPushAnswer({IDYES, ""});
    SendMessage(g_hClient, WM_MDIDESTROY, HwndParam(hwnd), 0);
    EXPECT_EQ(GetMenu(g_hFrame), g_hFrameMenu);
}

TEST_F(FrameTest, ArticleTextFitsTheEditControl) {
    ASSERT_TRUE(StartBare());
    HWND hwndEdit = CreateWindow("EDIT", nullptr, WS_CHILD | ES_MULTILINE | ES_READONLY, 0, 0, 0, 0, g_hFrame,
                                 nullptr, g_hInstance, nullptr);
    fs::path file = m_dir / "article.txt";
    std::string text;
    for (int i = 0; text.size() < 70000; i++) text += "line " + std::to_string(i) + "\r\n";
    std::ofstream(file, std::ios::binary) << text;
    ASSERT_TRUE(PutFileIntoEditCtl(file.c_str(), hwndEdit));
#if defined(WIN16)
    EXPECT_EQ(GetWindowTextLength(hwndEdit), 65534);
#else
    EXPECT_EQ(GetWindowTextLength(hwndEdit), static_cast<int>(text.size()));
#endif
    EXPECT_FALSE(PutFileIntoEditCtl((m_dir / "missing.txt").c_str(), hwndEdit));
    DestroyWindow(hwndEdit);
}

}  // namespace
