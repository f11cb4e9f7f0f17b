// Modal dialogs from a template, message boxes, and the loop that keeps
// running while they are open.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <unistd.h>

#include <string>

#include "platform/reactor.h"
#include "uitest.h"
#include "uitestres.h"

namespace {

// Runs modal dialogs and a message box and checks what comes back from them. A dialog test hands a
// callback to platform::SeamSetOnDialog, then blocks in DialogBoxParam; the callback reads or
// drives the open dialog's controls and sets its end in motion. DlgProc leaves what it saw in
// g_seen, which a test can read once the call has returned. The callback must be set before the
// dialog opens, because nothing after that call runs until the dialog ends. The last two tests
// also post to a counting window, to show that messages are still dispatched meanwhile.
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
    // g_seen is global and outlives each test, so the counts and texts of the one before are
    // cleared here.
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
        // A text other than the one passed in proves that OK reads the control and not the initial
        // parameter.
        SetDlgItemText(dlg, IDC_NAME, "mail.example");
        platform::UiScreenshot(dlg, (std::string(TEST_BINARY_DIR) + "/ui_dialog.png").c_str());
        SendDlgItemMessage(dlg, IDC_DEFAULT, BM_SETSTYLE, BS_PUSHBUTTON, 0);  // harmless restyle
        // The key is posted, so it waits for a message loop. Enter in the edit field then arrives
        // in DlgProc as WM_COMMAND with IDOK.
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
        // The click must have gone through DlgProc by the time it returns: the port goes from 110
        // to 25 with no loop run in between.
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
    // Each flag starts as the opposite of what is expected, so the test fails if the callback
    // never runs.
    bool topEnabled = true, childEnabled = false, childDrawnEnabled = false;
    platform::SeamSetOnDialog([&](HWND dlg) {
        topEnabled = IsWindowEnabled(top);
        childEnabled = IsWindowEnabled(child);
        // Qt reports a widget as disabled when its parent is, so this differs from the window's
        // own flag above if the top-level widget was disabled as a whole.
        childDrawnEnabled = platform::UiWidget(child)->isEnabled();
        SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
    });
    // Called directly because Run() passes no owner, and the owner is the point here.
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
        // A nested loop inside the callback: the posted Tab is handled only while messages are
        // pumped, and the focus is read once it has moved.
        RunLoop([&] { return GetFocus() != name; }, nullptr, nullptr, nullptr, 1000);
        focus.push_back(GetDlgCtrlID(GetFocus()));
        // The third argument holds Shift down, so this Tab goes backwards.
        platform::UiPostKey(GetFocus(), VK_TAB, true);
        RunLoop([&] { return GetFocus() == name; }, nullptr, nullptr, nullptr, 1000);
        focus.push_back(GetDlgCtrlID(GetFocus()));
        EXPECT_TRUE(IsWindowVisible(dlg));
        // DlgProc never ends the dialog with 7, so getting it from Run() shows that the value
        // given here is passed through.
        EndDialog(dlg, 7);
        // Ended, the dialog is hidden at once, though it lives until its loop returns.
        EXPECT_TRUE(IsWindow(dlg));
        EXPECT_FALSE(IsWindowVisible(dlg));
    });
    EXPECT_EQ(Run(), 7);
    EXPECT_EQ(focus, (std::vector<int>{IDC_NAME, IDC_PORT, IDC_NAME}));
}

// The keys dialog: a label and its edit, a radio group in a group box
// (TLS checked), a check box, a multi-line edit, OK and Cancel.
struct Keys {
    std::vector<std::string> clicks;  // BN_CLICKED, by control id
} g_keys;

INT_PTR CALLBACK KeysProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_INITDIALOG) {
        CheckRadioButton(dlg, IDC_SECNONE, IDC_SECSTARTTLS, IDC_SECTLS);
        return TRUE;
    }
    if (msg != WM_COMMAND) return FALSE;
    UINT id = LOWORD(wParam);
    if (id == IDOK || id == IDCANCEL) {
        EndDialog(dlg, static_cast<INT_PTR>(id));
        return TRUE;
    }
    if (HIWORD(wParam) == BN_CLICKED) g_keys.clicks.push_back(std::to_string(id));
    return FALSE;
}

// The dialog's own loop, as DialogBox runs it: the dialog keys first.
bool DialogLoop(HWND dlg, const std::function<bool()>& done) {
    DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > 2000) return false;
        MSG m;
        if (!PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            platform::Ui()->Wait(10);
            continue;
        }
        if (IsDialogMessage(dlg, &m)) continue;
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    return true;
}

// A key on the focused control, then the loop until the focus moved (or a
// while, when it is to stay).
HWND KeyOn(HWND dlg, int id, int vk, bool shift = false, bool ctrl = false) {
    HWND from = GetDlgItem(dlg, id);
    SetFocus(from);
    platform::UiPostKey(from, vk, shift, ctrl);
    DialogLoop(dlg, [&] { return GetFocus() != from; });
    return GetFocus();
}

INT_PTR RunKeys(const std::function<void(HWND)>& test) {
    g_keys = Keys{};
    platform::SeamSetOnDialog([&](HWND dlg) {
        test(dlg);
        if (IsWindow(dlg) && IsWindowVisible(dlg)) EndDialog(dlg, 99);
    });
    return DialogBoxParam(platform::AppInstance(), "KEYSDLG", nullptr, KeysProc, 0);
}

// Tab and Shift+Tab from every control go to the next and the previous
// stop in the template's order; the radio group is one stop, entered on
// its checked button, left from any of its buttons.
TEST_F(Dialogs, TabAndShiftTabFromEveryControlReachTheNextStop) {
    struct Case {
        int from, tab, backTab;
    } const cases[] = {
        {IDC_HOST, IDC_SECTLS, IDCANCEL},   {IDC_SECNONE, IDC_PLAIN, IDC_HOST},
        {IDC_SECTLS, IDC_PLAIN, IDC_HOST},  {IDC_SECSTARTTLS, IDC_PLAIN, IDC_HOST},
        {IDC_PLAIN, IDC_NOTES, IDC_SECTLS}, {IDC_NOTES, IDOK, IDC_PLAIN},
        {IDOK, IDCANCEL, IDC_NOTES},        {IDCANCEL, IDC_HOST, IDOK},
    };
    RunKeys([&](HWND dlg) {
        for (const Case& c : cases) {
            EXPECT_EQ(GetDlgCtrlID(KeyOn(dlg, c.from, VK_TAB)), c.tab) << "Tab from " << c.from;
            EXPECT_EQ(GetDlgCtrlID(KeyOn(dlg, c.from, VK_TAB, true)), c.backTab) << "Shift+Tab from " << c.from;
        }
        // A full round from the first stop meets every stop once.
        std::vector<int> round;
        HWND at = GetDlgItem(dlg, IDC_HOST);
        for (int i = 0; i < 6; ++i) round.push_back(GetDlgCtrlID(at = KeyOn(dlg, GetDlgCtrlID(at), VK_TAB)));
        EXPECT_EQ(round, (std::vector<int>{IDC_SECTLS, IDC_PLAIN, IDC_NOTES, IDOK, IDCANCEL, IDC_HOST}));
    });
}

TEST_F(Dialogs, ArrowsMoveAndCheckWithinTheRadioGroup) {
    RunKeys([&](HWND dlg) {
        auto checked = [&] {
            std::vector<int> v;
            for (int id : {IDC_SECNONE, IDC_SECTLS, IDC_SECSTARTTLS})
                if (IsDlgButtonChecked(dlg, id)) v.push_back(id);
            return v;
        };
        struct Step {
            int from, vk, to;
        } const steps[] = {
            {IDC_SECTLS, VK_DOWN, IDC_SECSTARTTLS},
            {IDC_SECSTARTTLS, VK_RIGHT, IDC_SECNONE},  // wraps within the group
            {IDC_SECNONE, VK_UP, IDC_SECSTARTTLS},
            {IDC_SECSTARTTLS, VK_LEFT, IDC_SECTLS},
        };
        for (const Step& s : steps) {
            EXPECT_EQ(GetDlgCtrlID(KeyOn(dlg, s.from, s.vk)), s.to);
            EXPECT_EQ(checked(), std::vector<int>{s.to});
        }
        EXPECT_EQ(g_keys.clicks, (std::vector<std::string>{std::to_string(IDC_SECSTARTTLS), std::to_string(IDC_SECNONE),
                                                           std::to_string(IDC_SECSTARTTLS), std::to_string(IDC_SECTLS)}));
        // An arrow in an edit is the edit's: the focus has not moved once
        // a character typed after it has arrived.
        HWND host = GetDlgItem(dlg, IDC_HOST);
        SetWindowText(host, "");
        SetFocus(host);
        platform::UiPostKey(host, VK_DOWN);
        platform::UiPostChar(host, 'x');
        EXPECT_TRUE(DialogLoop(dlg, [&] { return GetWindowTextLength(host) == 1; }));
        EXPECT_EQ(GetFocus(), host);
        // A click checks one button of the group only.
        qobject_cast<QAbstractButton*>(platform::UiWidget(GetDlgItem(dlg, IDC_SECNONE)))->click();
        EXPECT_EQ(checked(), std::vector<int>{IDC_SECNONE});
        // The program may still clear the group.
        CheckDlgButton(dlg, IDC_SECNONE, BST_UNCHECKED);
        EXPECT_TRUE(checked().empty());
    });
}

// Enter presses the default button from an edit, the focused button from a
// button; Ctrl+Enter in a multi-line edit breaks the line and leaves the
// dialog open.
TEST_F(Dialogs, CtrlEnterBreaksTheLineWhereEnterIsTheDialogs) {
    EXPECT_EQ(RunKeys([&](HWND dlg) {
                  HWND notes = GetDlgItem(dlg, IDC_NOTES);
                  SetWindowText(notes, "one");
                  SetFocus(notes);
                  platform::UiPostKey(notes, VK_END);
                  platform::UiPostKey(notes, VK_RETURN, false, true);
                  platform::UiPostChar(notes, 't');
                  DialogLoop(dlg, [&] { return GetWindowTextLength(notes) == 6; });
                  char buf[32];
                  GetWindowText(notes, buf, sizeof buf);
                  EXPECT_STREQ(buf, "one\r\nt");
                  EXPECT_TRUE(IsWindowVisible(dlg));
                  platform::UiPostKey(notes, VK_RETURN);
                  DialogLoop(dlg, [&] { return !IsWindowVisible(dlg); });
              }),
              IDOK);
    EXPECT_EQ(RunKeys([&](HWND dlg) {
                  HWND cancel = GetDlgItem(dlg, IDCANCEL);
                  SetFocus(cancel);
                  platform::UiPostKey(cancel, VK_RETURN);
                  DialogLoop(dlg, [&] { return !IsWindowVisible(dlg); });
              }),
              IDCANCEL);
}

QAccessible::Role RoleOf(HWND h) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(platform::UiWidget(h));
    return a ? a->role() : QAccessible::NoRole;
}

// What a screen reader is told: an edit is named by the label before it
// (and follows its text), the auto radio buttons are radio buttons, the
// group box holds the controls inside it, which keep their places.
TEST_F(Dialogs, ControlsAreNamedAndGroupedAsTheTemplateSays) {
    RunKeys([&](HWND dlg) {
        HWND host = GetDlgItem(dlg, IDC_HOST);
        EXPECT_EQ(platform::UiWidget(host)->accessibleName(), QString("Host"));
        EXPECT_EQ(platform::UiWidget(GetDlgItem(dlg, IDC_NOTES))->accessibleName(), QString("Notes"));
        EXPECT_EQ(qobject_cast<QLabel*>(platform::UiWidget(GetDlgItem(dlg, IDC_HOSTLABEL)))->buddy(),
                  platform::UiWidget(host));
        SetDlgItemText(dlg, IDC_HOSTLABEL, "&Server name");
        EXPECT_EQ(platform::UiWidget(host)->accessibleName(), QString("Server name"));

        for (int id : {IDC_SECNONE, IDC_SECTLS, IDC_SECSTARTTLS}) {
            HWND radio = GetDlgItem(dlg, id);
            EXPECT_EQ(RoleOf(radio), QAccessible::RadioButton) << id;
            QWidget* w = platform::UiWidget(radio);
            EXPECT_TRUE(qobject_cast<QGroupBox*>(w->parentWidget())) << id << " is inside the group box";
        }
        EXPECT_EQ(RoleOf(GetDlgItem(dlg, IDC_PLAIN)), QAccessible::CheckBox);
        EXPECT_FALSE(qobject_cast<QGroupBox*>(platform::UiWidget(GetDlgItem(dlg, IDC_PLAIN))->parentWidget()));

        // Places stay in the dialog's coordinates, whatever holds the widget.
        HWND tls = GetDlgItem(dlg, IDC_SECTLS);
        MoveWindow(tls, 30, 40, 50, 12, TRUE);
        RECT rc;
        GetWindowRect(tls, &rc);
        EXPECT_EQ(rc.left, 30);
        EXPECT_EQ(rc.top, 40);
        EXPECT_EQ(platform::UiWidget(tls)->mapTo(platform::UiWidget(dlg), QPoint(0, 0)), QPoint(30, 40));
    });
}

TEST_F(Dialogs, DlgItemIntsAsThePersonalityHoldsThem) {
    platform::SeamSetOnDialog([&](HWND dlg) {
        struct Case { const char* text; BOOL isSigned; BOOL ok; UINT value; };
        // A failed conversion gives 0 and FALSE. The last rows probe the range: the 16-bit build
        // takes 65535 but refuses 70000, and refuses a signed 40000 for being over 32767; the
        // other build refuses 4294967296, one more than 32 bits hold.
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
            // -1 is neither TRUE nor FALSE, so a flag the call left untouched fails the comparison
            // in every row.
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
    // The result is not checked: both tests that use the counter register the class, and
    // CreateWindow only needs the name to be known.
    RegisterClass(&wc);
    return CreateWindow("COUNTER", "", 0, 0, 0, 0, 0, nullptr, nullptr, platform::AppInstance(), nullptr);
}

struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(pipe(fds), 0); }
    ~Pipe() {
        // Unwatched before it is closed, or the reactor would hold a descriptor number the system
        // may give to another file.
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
        // Kept outside the callback because check runs from a timer after the callback has
        // returned, when its parameter dlg no longer exists.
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
            // Needs both the handled message and a visible box; until then the timer is set again.
            // The click ends MessageBox with IDNO.
            box->button(QMessageBox::No)->click();
            return;
        }
        platform::ReactorAddTimer(5, press);
    };
    // Set before MessageBox, which blocks. press refers to itself by reference, and stays alive
    // because this function is still waiting in that call.
    platform::ReactorAddTimer(5, press);
    EXPECT_EQ(MessageBox(counter, "Retrieving mail.  Close anyway?", "Close Anyway?", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(g_posted, 1);
}

}  // namespace
