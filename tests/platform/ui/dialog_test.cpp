// Modal dialogs from a template, message boxes, and the loop that keeps
// running while they are open.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <unistd.h>

#include <string>

#include "platform/reactor.h"
#include "uitest.h"
#include "uitestres.h"

namespace {

struct Seen {
    std::string name;
    UINT port = 0;
    BOOL portOk = FALSE;
    int inits = 0;
} g_seen;

INT_PTR CALLBACK DlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        ++g_seen.inits;
        SetDlgItemText(dlg, IDC_NAME, reinterpret_cast<const char*>(lParam));
        SetDlgItemInt(dlg, IDC_PORT, 110, FALSE);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: {
            char buf[64];
            GetDlgItemText(dlg, IDC_NAME, buf, sizeof buf);
            g_seen.name = buf;
            g_seen.port = GetDlgItemInt(dlg, IDC_PORT, &g_seen.portOk, FALSE);
            EndDialog(dlg, IDOK);
            return TRUE;
        }
        case IDCANCEL: EndDialog(dlg, IDCANCEL); return TRUE;
        case IDC_DEFAULT: SetDlgItemInt(dlg, IDC_PORT, 25, FALSE); return TRUE;
        default: return FALSE;
        }
    default: return FALSE;
    }
}

class Dialogs : public UiTest {
protected:
    void SetUp() override { g_seen = Seen{}; }
    INT_PTR Run(const char* name = "news.example") {
        return DialogBoxParam(platform::AppInstance(), "TESTDLG", nullptr, DlgProc, reinterpret_cast<LPARAM>(name));
    }
};

TEST_F(Dialogs, EnterPressesTheDefaultButton) {
    HWND seenDlg = nullptr;
    platform::SeamSetOnDialog([&](HWND dlg) {
        seenDlg = dlg;
        char buf[64];
        GetDlgItemText(dlg, IDC_NAME, buf, sizeof buf);
        EXPECT_STREQ(buf, "news.example") << "WM_INITDIALOG filled the controls";
        SetDlgItemText(dlg, IDC_NAME, "mail.example");
        platform::UiScreenshot(dlg, (std::string(TEST_BINARY_DIR) + "/ui_dialog.png").c_str());
        SendDlgItemMessage(dlg, IDC_DEFAULT, BM_SETSTYLE, BS_PUSHBUTTON, 0);  // harmless restyle
        platform::UiPostKey(GetDlgItem(dlg, IDC_NAME), VK_RETURN);
    });
    EXPECT_EQ(Run(), IDOK);
    EXPECT_EQ(g_seen.inits, 1);
    EXPECT_EQ(g_seen.name, "mail.example");
    EXPECT_TRUE(g_seen.portOk);
    EXPECT_EQ(g_seen.port, 110u);
    EXPECT_FALSE(IsWindow(seenDlg)) << "the dialog is gone when DialogBox returns";
    ASSERT_FALSE(platform::SeamShown().empty());
    EXPECT_EQ(platform::SeamShown().back().kind, "DialogBox");
    EXPECT_EQ(platform::SeamShown().back().caption, "Test Settings");
}

TEST_F(Dialogs, EscapeCancelsAndButtonsAreCommands) {
    platform::SeamSetOnDialog([&](HWND dlg) {
        SendMessage(GetDlgItem(dlg, IDC_DEFAULT), WM_NULL, 0, 0);
        SendDlgItemMessage(dlg, IDC_DEFAULT, WM_NULL, 0, 0);
        // The Default button through its click, then Escape.
        auto* button = qobject_cast<QAbstractButton*>(platform::UiWidget(GetDlgItem(dlg, IDC_DEFAULT)));
        ASSERT_NE(button, nullptr);
        button->click();
        BOOL ok;
        EXPECT_EQ(GetDlgItemInt(dlg, IDC_PORT, &ok, FALSE), 25u);
        platform::UiPostKey(GetDlgItem(dlg, IDC_PORT), VK_ESCAPE);
    });
    EXPECT_EQ(Run(), IDCANCEL);
    EXPECT_EQ(g_seen.name, "") << "OK never ran";
}

// A dialog owned by a child window (the mailbox window's password prompt)
// disables the child's top-level window, not the child: the child's
// controls keep their look behind the dialog, and all is enabled after it.
TEST_F(Dialogs, OwnedByAChildItDisablesTheTopLevelWindowOnly) {
    HWND top = CreateWindow("STATIC", "Top", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                            platform::AppInstance(), nullptr);
    ASSERT_NE(top, nullptr);
    HWND child = CreateWindow("LISTBOX", "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 100, top, nullptr,
                              platform::AppInstance(), nullptr);
    ASSERT_NE(child, nullptr);
    ShowWindow(top, SW_SHOW);
    bool topEnabled = true, childEnabled = false, childDrawnEnabled = false;
    platform::SeamSetOnDialog([&](HWND dlg) {
        topEnabled = IsWindowEnabled(top);
        childEnabled = IsWindowEnabled(child);
        childDrawnEnabled = platform::UiWidget(child)->isEnabled();
        SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(DialogBoxParam(platform::AppInstance(), "TESTDLG", child, DlgProc,
                             reinterpret_cast<LPARAM>("news.example")),
              IDCANCEL);
    EXPECT_FALSE(topEnabled);
    EXPECT_TRUE(childEnabled);
    EXPECT_TRUE(childDrawnEnabled);
    EXPECT_TRUE(IsWindowEnabled(top));
    EXPECT_TRUE(platform::UiWidget(child)->isEnabled());
    DestroyWindow(top);
}

TEST_F(Dialogs, TabMovesThroughTheTabStops) {
    std::vector<int> focus;
    platform::SeamSetOnDialog([&](HWND dlg) {
        HWND name = GetDlgItem(dlg, IDC_NAME);
        focus.push_back(GetDlgCtrlID(GetFocus()));
        platform::UiPostKey(name, VK_TAB);
        RunLoop([&] { return GetFocus() != name; }, nullptr, nullptr, nullptr, 1000);
        focus.push_back(GetDlgCtrlID(GetFocus()));
        platform::UiPostKey(GetFocus(), VK_TAB, true);
        RunLoop([&] { return GetFocus() == name; }, nullptr, nullptr, nullptr, 1000);
        focus.push_back(GetDlgCtrlID(GetFocus()));
        EXPECT_TRUE(IsWindowVisible(dlg));
        EndDialog(dlg, 7);
        // Ended, the dialog is hidden at once, though it lives until its loop returns.
        EXPECT_TRUE(IsWindow(dlg));
        EXPECT_FALSE(IsWindowVisible(dlg));
    });
    EXPECT_EQ(Run(), 7);
    EXPECT_EQ(focus, (std::vector<int>{IDC_NAME, IDC_PORT, IDC_NAME}));
}

TEST_F(Dialogs, DlgItemIntsAsThePersonalityHoldsThem) {
    platform::SeamSetOnDialog([&](HWND dlg) {
        struct Case { const char* text; BOOL isSigned; BOOL ok; UINT value; };
        const Case cases[] = {
            {"110", FALSE, TRUE, 110},
            {" 42 ", FALSE, TRUE, 42},
            {"-5", TRUE, TRUE, static_cast<UINT>(-5)},
            {"-5", FALSE, FALSE, 0},
            {"abc", FALSE, FALSE, 0},
            {"", FALSE, FALSE, 0},
            {"12x", FALSE, FALSE, 0},
#if defined(WIN16)
            {"65535", FALSE, TRUE, 65535},
            {"70000", FALSE, FALSE, 0},
            {"40000", TRUE, FALSE, 0},
#else
            {"70000", FALSE, TRUE, 70000},
            {"4294967296", FALSE, FALSE, 0},
#endif
        };
        for (const Case& c : cases) {
            SetDlgItemText(dlg, IDC_PORT, c.text);
            BOOL ok = -1;
            UINT v = GetDlgItemInt(dlg, IDC_PORT, &ok, c.isSigned);
            EXPECT_EQ(ok, c.ok) << c.text;
            EXPECT_EQ(v, c.value) << c.text;
        }
        EndDialog(dlg, IDOK);
    });
    EXPECT_EQ(Run(), IDOK);
}

// A window that counts what reaches it while a modal thing is up.
int g_posted = 0;
LRESULT CounterProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_USER + 7) {
        ++g_posted;
        return 0;
    }
    return DefWindowProc(h, msg, wParam, lParam);
}

HWND MakeCounter() {
    WNDCLASS wc{};
    wc.lpfnWndProc = CounterProc;
    wc.hInstance = platform::AppInstance();
    wc.lpszClassName = "COUNTER";
    RegisterClass(&wc);
    return CreateWindow("COUNTER", "", 0, 0, 0, 0, 0, nullptr, nullptr, platform::AppInstance(), nullptr);
}

struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(pipe(fds), 0); }
    ~Pipe() {
        platform::ReactorUnwatch(fds[0]);
        close(fds[0]);
        close(fds[1]);
    }
};

TEST_F(Dialogs, PostedMessagesAndSocketEventsFlowWhileADialogIsOpen) {
    HWND counter = MakeCounter();
    g_posted = 0;
    Pipe p;
    bool readable = false;
    ASSERT_TRUE(platform::ReactorWatch(p.fds[0], platform::kReadable, [&](int fd, uint32_t) {
        char c;
        if (read(fd, &c, 1) == 1) readable = true;
    }));
    HWND dialog = nullptr;
    std::function<void()> check;
    platform::SeamSetOnDialog([&](HWND dlg) {
        dialog = dlg;
        PostMessage(counter, WM_USER + 7, 0, 0);
        ASSERT_EQ(write(p.fds[1], "x", 1), 1);
        // Both are handled by the dialog's own loop; a timer of the reactor
        // then closes it (or gives up after two seconds).
        check = [&, tries = 0]() mutable {
            if (g_posted && readable) EndDialog(dialog, IDOK);
            else if (++tries > 400) EndDialog(dialog, IDABORT);
            else platform::ReactorAddTimer(5, check);
        };
        platform::ReactorAddTimer(5, check);
    });
    EXPECT_EQ(Run(), IDOK);
    EXPECT_EQ(g_posted, 1);
    EXPECT_TRUE(readable);
}

TEST_F(Dialogs, ARealMessageBoxKeepsTheLoopRunningAndAnswersItsButton) {
    HWND counter = MakeCounter();
    g_posted = 0;
    // No script: the toolkit's box is shown. A timer of the reactor finds it
    // once the posted message was handled and presses "No".
    PostMessage(counter, WM_USER + 7, 0, 0);
    std::function<void()> press = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (g_posted && box) {
            box->button(QMessageBox::No)->click();
            return;
        }
        platform::ReactorAddTimer(5, press);
    };
    platform::ReactorAddTimer(5, press);
    EXPECT_EQ(MessageBox(counter, "Retrieving mail.  Close anyway?", "Close Anyway?", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(g_posted, 1);
}

}  // namespace
