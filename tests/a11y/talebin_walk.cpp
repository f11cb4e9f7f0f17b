// The news program as a screen reader reads it: every window and dialog
// walked over AT-SPI while it is shown.
#include "scriptserver.h"
#include "talebinfixture.h"
#include "talebinr.h"
#include "walker.h"

namespace {

using namespace talebintest;
using a11ytest::Node;

class TalebinWalk : public TalebinTest {
protected:
    // The toolkit joins the accessibility bus before the fixture turns the
    // desktop bus away from the credential store.
    static void SetUpTestSuite() { a11ytest::JoinAccessibilityBus(); }

    static Node Walk(const std::vector<HWND>& windows) {
        Node root;
        std::string error;
        EXPECT_TRUE(a11ytest::WalkProgram(&root, &error)) << error;
        std::string all;
        for (const std::string& p : a11ytest::Problems(root, windows)) all += "\n  " + p;
        EXPECT_TRUE(all.empty()) << all;
        return root;
    }

    static void WalkDialog(UINT command, const char* caption) {
        bool walked = false;
        platform::SeamSetOnDialog([&](HWND dlg) {
            char sz[64] = "";
            GetWindowText(dlg, sz, sizeof sz);
            EXPECT_STREQ(sz, caption);
            Walk({dlg});
            walked = true;
            EndDialog(dlg, 0);
        });
        SendMessage(g_hFrame, WM_COMMAND, command, 0);
        platform::SeamSetOnDialog(nullptr);
        EXPECT_TRUE(walked) << caption;
    }
};

std::string Head(int n, const std::string& from, const std::string& subject) {
    return "221 " + std::to_string(n) + " <" + std::to_string(n) + "@x> head\r\nFrom: " + from +
           "\r\nSubject: " + subject + "\r\nDate: Fri, 1 Mar 2024 10:00:00 +0000\r\n.\r\n";
}

TEST_F(TalebinWalk, EveryWindowAndDialogIsNamedInItsRoles) {
    ScriptServer group({{"", "200 news ready\r\n"},
                        {"CAPABILITIES", "500 What?\r\n"},
                        {"GROUP g", "211 2 1 2 g\r\n"},
                        {"XOVER 1-2", "500 What?\r\n"},
                        {"HEAD", Head(1, "Ann Lee <ann@example.org>", "Lunch")},
                        {"NEXT", "223 2 <2@x> next\r\n"},
                        {"HEAD", Head(2, "bob@example.org", "Minutes")},
                        {"NEXT", "421 no next article\r\n"},
                        {"QUIT", "205 bye\r\n"}});
    Start(group.Port(), "\r\n[UserInfo]\r\nName=Ann Lee\r\nAddress=ann@example.org\r\n");
    Walk({});
    WalkDialog(IDM_NEWS_CONFIGURE, "Configure");
    WalkDialog(IDM_FILE_OPENGROUP, "Open Group");

    HWND hwndGroup = CreateMDIChild(g_hClient, g_hInstance, g_szGroupClass, "g", 0);
    ASSERT_TRUE(PumpGroup(hwndGroup));
    ASSERT_TRUE(IsWindow(hwndGroup)) << group.Mismatch();
    Node listed = Walk({hwndGroup});
    EXPECT_EQ(a11ytest::FindRole(listed, "list item").size(), 2u);

    ScriptServer article({{"", "200 news ready\r\n"},
                          {"CAPABILITIES", "500 What?\r\n"},
                          {"GROUP g", "211 2 1 2 g\r\n"},
                          {"ARTICLE 1", "220 1 <1@x> article\r\nSubject: Lunch\r\n\r\nAt noon.\r\n.\r\n"},
                          {"QUIT", "205 bye\r\n"}});
    g_ushNNTPPort = article.Port();
    SendMessage(Group(hwndGroup)->hwndLB, LB_SETCURSEL, 0, 0);
    SendMessage(g_hFrame, WM_COMMAND, IDM_NEWS_VIEWARTICLE, 0);
    HWND hwndArticle = GetMDIActiveChild(g_hClient);
    ASSERT_NE(hwndArticle, hwndGroup);
    ASSERT_TRUE(PumpArticle(hwndArticle));
    Walk({hwndGroup, hwndArticle});

    // The article editor, its posting dialog, and Open Draft over the
    // draft it leaves.
    SendMessage(g_hFrame, WM_COMMAND, IDM_FILE_NEWARTICLE, 0);
    HWND hwndEditor = GetMDIActiveChild(g_hClient);
    ASSERT_NE(hwndEditor, hwndArticle);
    Walk({hwndGroup, hwndArticle, hwndEditor});
    WalkDialog(IDM_NEWS_SEND, "Post Article");
    HWND hwndEdit = GetWindow(hwndEditor, GW_CHILD);
    SetWindowText(hwndEdit, "A draft.");
    SendMessage(hwndEdit, EM_SETMODIFY, TRUE, 0);
    platform::SeamPushAnswer({IDYES, ""});
    SendMessage(hwndEditor, WM_CLOSE, 0, 0);
    ASSERT_FALSE(IsWindow(hwndEditor));
    WalkDialog(IDM_FILE_OPENDRAFT, "Open Draft");
}

}  // namespace
