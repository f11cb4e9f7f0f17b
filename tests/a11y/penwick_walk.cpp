// The mail program as a screen reader reads it: every window and dialog
// walked over AT-SPI while it is shown.
#include <QApplication>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "mailboxfixture.h"
#include "platform/reactor.h"
#include "mailpass.h"
#include "penwickr.h"
#include "walker.h"

namespace {

using namespace mailboxtest;
using a11ytest::Node;

bool sg_boxWalked = false;

LRESULT CALLBACK BoxWalkProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != WM_USER) return DefWindowProc(hwnd, msg, wParam, lParam);
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return 0;
    a11ytest::Node root;
    std::string error;
    EXPECT_TRUE(a11ytest::WalkProgram(&root, &error)) << error;
    std::string all;
    for (const std::string& p : a11ytest::Problems(root, {})) all += "\n  " + p;
    EXPECT_TRUE(all.empty()) << all;
    std::vector<const a11ytest::Node*> buttons = a11ytest::FindRole(root, "push button");
    EXPECT_TRUE(std::any_of(buttons.begin(), buttons.end(), [](const a11ytest::Node* b) { return b->name == "OK"; }));
    sg_boxWalked = true;
    box->defaultButton() ? box->defaultButton()->click() : box->accept();
    return 0;
}

class PenwickWalk : public MailboxWindow {
protected:
    // The toolkit joins the accessibility bus before the fixture turns the
    // desktop bus away from the credential store.
    static void SetUpTestSuite() { a11ytest::JoinAccessibilityBus(); }

    // The whole program read, with these windows' controls in their roles.
    static Node Walk(const std::vector<HWND>& windows) {
        Node root;
        std::string error;
        EXPECT_TRUE(a11ytest::WalkProgram(&root, &error)) << error;
        std::string all;
        for (const std::string& p : a11ytest::Problems(root, windows)) all += "\n  " + p;
        EXPECT_TRUE(all.empty()) << all;
        return root;
    }

    // A dialog walked while it is up, then cancelled.
    static void WalkDialog(const std::function<void()>& open, const char* caption) {
        bool walked = false;
        platform::SeamSetOnDialog([&](HWND dlg) {
            char sz[64] = "";
            GetWindowText(dlg, sz, sizeof sz);
            EXPECT_STREQ(sz, caption);
            Walk({dlg});
            walked = true;
            EndDialog(dlg, 0);
        });
        open();
        platform::SeamSetOnDialog(nullptr);
        EXPECT_TRUE(walked) << caption;
    }
};

TEST_F(PenwickWalk, EveryWindowAndDialogIsNamedInItsRoles) {
    fs::create_directory(MessagesDir());
    WriteFile(MessagesDir() / "m1.txt", Message("Ann Lee <ann@example.org>", "Lunch", "Fri, 1 Mar 2024 10:00:00 +0000"));
    WriteFile(MessagesDir() / "m2.txt", Message("bob@example.org", "Minutes", "Sat, 2 Mar 2024 10:00:00 +0000"));
    WriteFile(MailboxFile(), Record("m1.txt", "Ann Lee <ann@example.org>", "Lunch", 1709287200) +
                                 Record("m2.txt", "bob@example.org", "Minutes", 1709373600));
    Start(110, "user", "pw");
    Node frame = Walk({});
    // Menu items are named without their keys, which are their shortcut.
    bool cascade = false;
    for (const Node* item : a11ytest::FindRole(frame, "menu item"))
        if (item->name == "Cascade") cascade = !item->keys.empty();
    EXPECT_TRUE(cascade) << "Cascade is read with its keys";

    HWND mailbox = OpenMailbox();
    ASSERT_NE(mailbox, nullptr);
    Node listed = Walk({mailbox});
    EXPECT_EQ(a11ytest::FindRole(listed, "list item").size(), 2u);
    WalkDialog([] { SendMessage(g_hFrame, WM_COMMAND, IDM_EDIT_FIND, 0); }, "Find");

    SendMessage(ListBox(mailbox), LB_SETCURSEL, 0, 0);
    Command(IDM_MAIL_VIEW);
    HWND viewer = GetMDIActiveChild(g_hClient);
    ASSERT_NE(viewer, mailbox);
    Walk({mailbox, viewer});

    Command(IDM_FILE_NEWMESSAGE);
    HWND editor = GetMDIActiveChild(g_hClient);
    Walk({mailbox, viewer, editor});

    WalkDialog([] { SendMessage(g_hFrame, WM_COMMAND, IDM_MAIL_CONFIGURE, 0); }, "Configure");
    WalkDialog([&] { SendMessage(editor, WM_COMMAND, IDM_MAIL_SEND, 0); }, "Addressing Information");
    WalkDialog([] { AskPOPPassword(g_hFrame); }, "POP Password");

    // Open Draft lists the draft the editor leaves when it is closed.
    HWND hwndEdit = GetWindow(editor, GW_CHILD);
    SetWindowText(hwndEdit, "A draft.");
    SendMessage(hwndEdit, EM_SETMODIFY, TRUE, 0);
    platform::SeamPushAnswer({IDYES, ""});
    SendMessage(editor, WM_CLOSE, 0, 0);
    ASSERT_FALSE(IsWindow(editor));
    WalkDialog([] { SendMessage(g_hFrame, WM_COMMAND, IDM_FILE_OPENDRAFT, 0); }, "Open Draft");

    // A message box, the toolkit's own, walked while it is up: a timer of
    // the reactor finds it and has a window of the test walk it from the
    // box's loop, then press its button.
    platform::SeamEndScript();
    HWND walker = CreateWindow("STATIC", "", 0, 0, 0, 0, 0, nullptr, nullptr, platform::AppInstance(), nullptr);
    SetWindowLongPtr(walker, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BoxWalkProc));
    std::function<void()> find = [&] {
        if (qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) PostMessage(walker, WM_USER, 0, 0);
        else platform::ReactorAddTimer(10, find);
    };
    platform::ReactorAddTimer(10, find);
    sg_boxWalked = false;
    Command(IDM_HELP_ABOUT);
    EXPECT_TRUE(sg_boxWalked);
    DestroyWindow(walker);
    platform::SeamBeginScript();
}

}  // namespace
