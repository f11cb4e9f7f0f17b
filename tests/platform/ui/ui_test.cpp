// The frame, the MDI client and its children, menus and accelerators.
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/menu.h"
#include "uitest.h"
#include "uitestres.h"

namespace {

// Builds a frame window with an MDI client and children, drives it with sent messages, posted keys
// and toolkit events, and compares what the windows were told with a text log. FrameProc and
// ChildProc append a line to g_log for the messages of interest, and a test takes the log, which
// empties it, before the next step. The fixture has to set g_windowMenu before it creates the
// frame, because the frame's WM_CREATE builds the client from it and stores the result in
// g_client. What is posted takes effect once RunLoop or Settle has run. The last test needs no
// window and reads menus, accelerators and an icon straight from the resources.
struct Log {
    std::vector<std::string> lines;
    // The exchange leaves an empty vector behind, so the next look at the log sees just what came
    // after this call.
    std::vector<std::string> Take() { return std::exchange(lines, {}); }
} g_log;

// Set by the WM_CREATE of each new frame. The tests send their WM_MDI messages here.
HWND g_client = nullptr;
// Borrowed from the fixture's menu bar, not owned: destroying the bar destroys this pop-up too.
HMENU g_windowMenu = nullptr;

// A handle as a decimal number, the same text std::to_string gives for a handle carried in wParam
// or lParam, so log lines compare as strings. A null handle gives "0".
std::string H(HWND h) { return std::to_string(reinterpret_cast<uintptr_t>(h)); }

LRESULT FrameProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE: {
        // The children get command ids from 1000 up in the Window menu, the second one 1001. The
        // program's own command ids must stay below that, and WindowList tells the two kinds apart
        // by it.
        CLIENTCREATESTRUCT ccs{g_windowMenu, 1000};
        // No size is needed here, since DefFrameProc stretches the client when the frame gets its
        // WM_SIZE. The struct may be a local: the client reads it during CreateWindow.
        g_client = CreateWindow("MDICLIENT", nullptr, WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0, 0, 0, h,
                                reinterpret_cast<HMENU>(1), platform::AppInstance(), &ccs);
        // A -1 from WM_CREATE makes the frame's CreateWindow return null, which SetUp's assertion
        // then reports.
        return g_client ? 0 : -1;
    }
    case WM_COMMAND:
#if defined(WIN16)
        // The 16-bit message has the id alone in wParam and the notification code in the high word
        // of lParam; the 32-bit one packs both into wParam. Either way the line reads id, then
        // code: 0 from a menu, 1 from an accelerator.
        g_log.lines.push_back("command " + std::to_string(wParam) + " " + std::to_string(HIWORD(lParam)));
#else
        g_log.lines.push_back("command " + std::to_string(LOWORD(wParam)) + " " + std::to_string(HIWORD(wParam)));
#endif
        // Logged, but not consumed: DefFrameProc must still see the command, because an id from
        // the Window menu's list is its cue to activate that child.
        break;
    default: break;
    }
    return DefFrameProc(h, g_client, msg, wParam, lParam);
}

// The window procedure of the MDI children. Size, close and destroy are logged and then passed on,
// since DefMDIChildProc does the real work, such as destroying the child on WM_CLOSE.
LRESULT ChildProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
        // For an MDI child lpCreateParams points to the MDICREATESTRUCT of the WM_MDICREATE call,
        // so the title is reached through two structs. A child created without one is logged as
        // "?".
        auto* mcs = static_cast<MDICREATESTRUCT*>(cs->lpCreateParams);
        g_log.lines.push_back(std::string("create ") + (mcs ? mcs->szTitle : "?"));
        return 0;
    }
    case WM_MDIACTIVATE:
#if defined(WIN16)
        // 16-bit form: wParam says whether this child is the one being activated, the low word of
        // lParam is the activated child and the high word the deactivated one.
        g_log.lines.push_back("activate " + H(h) + " " + std::to_string(wParam) + " " + std::to_string(LOWORD(lParam)) +
                              " " + std::to_string(HIWORD(lParam)));
#else
        // 32-bit form: wParam is the deactivated child, lParam the activated one, and there is no
        // flag.
        g_log.lines.push_back("activate " + H(h) + " " + std::to_string(wParam) + " " + std::to_string(lParam));
#endif
        return 0;
    case WM_SIZE: g_log.lines.push_back("size " + H(h)); break;
    case WM_CLOSE: g_log.lines.push_back("close " + H(h)); break;
    case WM_DESTROY: g_log.lines.push_back("destroy " + H(h)); break;
    default: break;
    }
    return DefMDIChildProc(h, msg, wParam, lParam);
}

// A fresh menu, accelerator table and frame for each test. The helpers create children, ask the
// client for the active one and turn the Window menu into text that can be compared.
class Mdi : public UiTest {
protected:
    void SetUp() override {
        // Window classes last as long as the process, and registering a name twice fails, so the
        // static outlives the fixture objects and lets just the first test register.
        static bool registered = false;
        if (!registered) {
            WNDCLASS wc{};
            wc.lpfnWndProc = FrameProc;
            wc.hInstance = platform::AppInstance();
            wc.hIcon = LoadIcon(platform::AppInstance(), "APPICON");
            wc.lpszClassName = "TESTFRAME";
            ASSERT_TRUE(RegisterClass(&wc));
            // The struct is reused: the child class differs from the frame class in its procedure
            // and name, and shares instance and icon.
            wc.lpfnWndProc = ChildProc;
            wc.lpszClassName = "TESTCHILD";
            ASSERT_TRUE(RegisterClass(&wc));
            registered = true;
        }
        // Loaded anew for each test, because tests gray and enable items in it and TearDown
        // destroys it.
        menu = LoadMenu(platform::AppInstance(), "TESTMENU");
        ASSERT_NE(menu, nullptr);
        // The third pop-up, "&Window". This must come before CreateWindow, whose WM_CREATE passes
        // it to the client.
        g_windowMenu = GetSubMenu(menu, 2);
        accel = LoadAccelerators(platform::AppInstance(), "TESTACCEL");
        ASSERT_NE(accel, nullptr);
        frame = CreateWindow("TESTFRAME", "Frame", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, 0, 640, 480,
                             nullptr, menu, platform::AppInstance(), nullptr);
        ASSERT_NE(frame, nullptr);
        ShowWindow(frame, SW_SHOWNORMAL);
        Settle();
        // Creating and showing the frame may log lines of its own; dropping them lets a test start
        // with an empty log.
        g_log.Take();
    }
    void TearDown() override {
        // The base class goes first, so the menu is still valid while it tears down.
        UiTest::TearDown();
        DestroyMenu(menu);
    }
    // Sends WM_MDICREATE, so the child's WM_CREATE and its activation are already logged when this
    // returns, and the struct and title need to live just for the call. Place and size are left to
    // the client. The result is null if the child could not be made.
    HWND NewChild(const char* title) {
        MDICREATESTRUCT mcs{"TESTCHILD", title, platform::AppInstance(), CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, 0, 0};
        return reinterpret_cast<HWND>(SendMessage(g_client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
    }
    // The low word is the handle; in the 16-bit result the high word holds the maximized flag and
    // has to be cut off. The 32-bit build takes the same path, which relies on handle values that
    // fit in 16 bits.
    HWND Active() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(LOWORD(SendMessage(g_client, WM_MDIGETACTIVE, 0, 0)))); }
    // The children listed in the Window menu, as "1001 &2 Two *": command id, text, and a star for
    // the checked item, which is the active child.
    std::vector<std::string> WindowList() {
        std::vector<std::string> out;
        for (int i = 0; i < GetMenuItemCount(g_windowMenu); ++i) {
            UINT id = GetMenuItemID(g_windowMenu, i);
            // Ids below 1000 are the script's own items and separators. A pop-up reports -1, which
            // as a UINT is far above 1000 and needs its own test.
            if (id < 1000 || id == static_cast<UINT>(-1)) continue;
            char text[64];
            GetMenuString(g_windowMenu, i, text, sizeof text, MF_BYPOSITION);
            bool checked = GetMenuState(g_windowMenu, i, MF_BYPOSITION) & MF_CHECKED;
            out.push_back(std::to_string(id) + " " + text + (checked ? " *" : ""));
        }
        return out;
    }
    // The activation message as the personality packs it.
    static std::string Activation(HWND to, HWND activated, HWND deactivated) {
#if defined(WIN16)
        return "activate " + H(to) + " " + (to == activated ? "1" : "0") + " " + H(activated) + " " + H(deactivated);
#else
        return "activate " + H(to) + " " + H(deactivated) + " " + H(activated);
#endif
    }
    // The lines that start with the prefix, in their order. Searching backwards from position 0
    // can match at the very start and nowhere else, so this is a starts-with test.
    static std::vector<std::string> Only(const std::vector<std::string>& v, const std::string& prefix) {
        std::vector<std::string> out;
        for (const auto& s : v)
            if (s.rfind(prefix, 0) == 0) out.push_back(s);
        return out;
    }
    HMENU menu = nullptr;
    HACCEL accel = nullptr;
    HWND frame = nullptr;
};

TEST_F(Mdi, ActivationGoesToBothChildrenAndTheWindowMenuFollows) {
    HWND one = NewChild("One");
    ASSERT_NE(one, nullptr);
    HWND two = NewChild("Two");
    ASSERT_NE(two, nullptr);
    // One is activated with nothing to deactivate. When Two arrives, its WM_CREATE comes first,
    // then One hears that it lost the activation, then Two that it gained it.
    std::vector<std::string> want{"create One", Activation(one, one, nullptr), "create Two",
                                  Activation(one, two, one), Activation(two, two, one)};
    std::vector<std::string> log = g_log.Take();
    // Sizing during creation is not what is tested here, so those lines are taken out and the rest
    // keep their order.
    log.erase(std::remove_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("size", 0) == 0; }),
              log.end());
    EXPECT_EQ(log, want) << "the child's WM_CREATE sees the MDICREATESTRUCT; each change tells both children";
    EXPECT_EQ(Active(), two);
    EXPECT_EQ(WindowList(), (std::vector<std::string>{"1000 &1 One", "1001 &2 Two *"}));

    // Choosing a child in the Window menu posts its command; the frame's default activates it.
    ASSERT_TRUE(platform::UiChooseMenuItem(frame, 1000));
    ASSERT_TRUE(RunLoop([&] { return Active() == one; }));
    EXPECT_EQ(Only(g_log.Take(), "activate"), (std::vector<std::string>{Activation(two, one, two), Activation(one, one, two)}));
    EXPECT_EQ(WindowList(), (std::vector<std::string>{"1000 &1 One *", "1001 &2 Two"}));

    // Destroying the active child through the client tells it, then activates the other.
    SendMessage(g_client, WM_MDIDESTROY, reinterpret_cast<uintptr_t>(one), 0);
    EXPECT_FALSE(IsWindow(one));
    EXPECT_EQ(Only(g_log.Take(), "activate"), (std::vector<std::string>{Activation(one, two, one), Activation(two, two, one)}));
    // The numbering closes up: with One gone, Two moves from id 1001 and "&2" to id 1000 and "&1".
    EXPECT_EQ(WindowList(), (std::vector<std::string>{"1000 &1 Two *"}));
    SendMessage(g_client, WM_MDIDESTROY, reinterpret_cast<uintptr_t>(two), 0);
    // The last child has no successor, so it is told of its deactivation with a null handle as the
    // activated child, and no second message follows.
    EXPECT_EQ(Only(g_log.Take(), "activate"), (std::vector<std::string>{Activation(two, nullptr, two)}));
    EXPECT_EQ(Active(), nullptr);
    EXPECT_TRUE(WindowList().empty());
}

TEST_F(Mdi, TileAndCascadeResizeEveryChild) {
    HWND one = NewChild("One"), two = NewChild("Two");
    Settle();
    // Drops the size lines from creating the children, so those found below come from tiling.
    g_log.Take();
    SendMessage(g_client, WM_MDITILE, 0, 0);
    Settle();
    std::vector<std::string> sizes = Only(g_log.Take(), "size");
    EXPECT_NE(std::find(sizes.begin(), sizes.end(), "size " + H(one)), sizes.end());
    EXPECT_NE(std::find(sizes.begin(), sizes.end(), "size " + H(two)), sizes.end());
    RECT a, b;
    GetWindowRect(one, &a);
    GetWindowRect(two, &b);
    // Two rectangles overlap if each starts before the other ends, on both axes. The comparisons
    // are strict, so tiles that merely touch, with a.right equal to b.left, do not count.
    bool overlap = a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    EXPECT_FALSE(overlap) << "tiled children share no area";

    SendMessage(g_client, WM_MDICASCADE, 0, 0);
    Settle();
    GetWindowRect(one, &a);
    GetWindowRect(two, &b);
    EXPECT_NE(a.left, b.left);
    EXPECT_NE(a.top, b.top);
    EXPECT_EQ(a.right - a.left, b.right - b.left) << "cascaded children are alike in size";

    // The frame's WM_SIZE makes the client cover the frame's client area.
    RECT fc, cc;
    GetClientRect(frame, &fc);
    GetClientRect(g_client, &cc);
    // A client rectangle starts at 0,0, so right and bottom are the width and height and are
    // enough to compare.
    EXPECT_EQ(fc.right, cc.right);
    EXPECT_EQ(fc.bottom, cc.bottom);
}

// Cascade gives every child a size to work in, whatever size it had: all
// alike, the deepest reaching the client's far corner, none below half the
// client; a maximized child is restored for it, an icon stays an icon, and
// the active child stays active, in front.
TEST_F(Mdi, CascadeGivesEveryChildASensibleSize) {
    HWND one = NewChild("One"), two = NewChild("Two"), three = NewChild("Three");
    Settle();
    // Deliberately poor sizes, 60 by 30 and 300 by 20: a cascade that kept them would fail the
    // half-client checks below.
    MoveWindow(one, 5, 5, 60, 30, TRUE);
    MoveWindow(two, 40, 40, 300, 20, TRUE);
    SendMessage(g_client, WM_MDIMAXIMIZE, reinterpret_cast<uintptr_t>(three), 0);
    Settle();
    SendMessage(g_client, WM_MDICASCADE, 0, 0);
    Settle();
    RECT client;
    GetClientRect(g_client, &client);
    std::vector<RECT> r(3);
    GetWindowRect(one, &r[0]);
    GetWindowRect(two, &r[1]);
    GetWindowRect(three, &r[2]);
    EXPECT_FALSE(IsZoomed(three));
    EXPECT_EQ(Active(), three);
    // The step is measured from the result, not assumed. If it were 24, the three children would
    // have to start at 0, 24 and 48 on both axes.
    int step = r[1].left - r[0].left;
    EXPECT_GT(step, 8) << "a title bar apart";
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r[i].left, i * step);
        EXPECT_EQ(r[i].top, i * step);
        EXPECT_EQ(r[i].right - r[i].left, r[0].right - r[0].left);
        EXPECT_EQ(r[i].bottom - r[i].top, r[0].bottom - r[0].top);
        EXPECT_GE(r[i].right - r[i].left, client.right / 2);
        EXPECT_GE(r[i].bottom - r[i].top, client.bottom / 2);
    }
    // Three is the deepest, at two steps in. With a client 620 wide and a step of 24, the common
    // width would be 620 - 48 = 572.
    EXPECT_EQ(r[2].right, client.right);
    EXPECT_EQ(r[2].bottom, client.bottom);

    // With more children than fit, the cascade starts again at the top left
    // and no child shrinks below half the client.
    std::vector<HWND> more;
    // Fifteen children in all. If each went one step deeper without a restart, the later ones
    // would have to pass the client's edge or shrink, and the loop below rules out both.
    for (int i = 0; i < 12; ++i) more.push_back(NewChild("More"));
    SendMessage(g_client, WM_MDICASCADE, 0, 0);
    Settle();
    for (HWND h : more) {
        RECT m;
        GetWindowRect(h, &m);
        EXPECT_GE(m.right - m.left, client.right / 2);
        EXPECT_GE(m.bottom - m.top, client.bottom / 2);
        EXPECT_LE(m.right, client.right);
        EXPECT_LE(m.bottom, client.bottom);
    }
}

// The same with the active child maximized, where the 16-bit
// WM_MDIGETACTIVE carries the flag beside the handle.
TEST_F(Mdi, CtrlF6AndCtrlF4TravelThroughTheLoop) {
    // Both passes use the same frame, so each ends by destroying its children and the next starts
    // with none.
    for (bool maximized : {false, true}) {
        SCOPED_TRACE(maximized ? "maximized" : "normal");
        HWND one = NewChild("One"), two = NewChild("Two"), three = NewChild("Three");
        ASSERT_EQ(Active(), three);
        if (maximized) {
            SendMessage(g_client, WM_MDIMAXIMIZE, reinterpret_cast<uintptr_t>(three), 0);
            ASSERT_TRUE(IsZoomed(three));
        }
        // Ctrl+F6 goes to the child behind the active one and sends that to
        // the back, so it walks through every child in turn.
        std::vector<HWND> seen;
        for (int i = 0; i < 3; ++i) {
            HWND before = Active();
            platform::UiPostKey(before, VK_F6, false, true);
            // In Win32 the message loop translates this key, not a window procedure, so RunLoop is
            // given the client, the frame and the accelerator table.
            ASSERT_TRUE(RunLoop([&] { return Active() != before; }, g_client, frame, accel));
            seen.push_back(Active());
        }
        // From front to back the children start as three, two, one. The first key sends three to
        // the back and shows two, the second shows one, the third is back at three, which the
        // Ctrl+F4 step below needs to be active.
        EXPECT_EQ(seen, (std::vector<HWND>{two, one, three}));
        // The maximized state has to survive the round. IsZoomed returns a BOOL, so it is turned
        // into a bool before the comparison.
        EXPECT_EQ(IsZoomed(three) != FALSE, maximized);
        g_log.Take();
        // Ctrl+F4 closes the active child: WM_CLOSE, whose default destroys it.
        platform::UiPostKey(three, VK_F4, false, true);
        ASSERT_TRUE(RunLoop([&] { return !IsWindow(three); }, g_client, frame, accel));
        std::vector<std::string> log = g_log.Take();
        EXPECT_NE(std::find(log.begin(), log.end(), "close " + H(three)), log.end());
        EXPECT_NE(std::find(log.begin(), log.end(), "destroy " + H(three)), log.end());
        EXPECT_TRUE(IsWindow(one) && IsWindow(two));
        SendMessage(g_client, WM_MDIDESTROY, reinterpret_cast<uintptr_t>(one), 0);
        SendMessage(g_client, WM_MDIDESTROY, reinterpret_cast<uintptr_t>(two), 0);
    }
}

// Alt+- opens the active child's system menu, whose items are the child's
// system commands, chosen by their letters as in any menu.
TEST_F(Mdi, AltMinusOpensTheChildsSystemMenu) {
    HWND one = NewChild("One"), two = NewChild("Two");
    Settle();
    // Posts Alt+- and runs the loop until a pop-up is up. The condition itself stores the menu it
    // found, so a wait that ends without one returns null. The local name hides the fixture's menu
    // handle.
    auto open = [&](HWND child) -> QMenu* {
        platform::UiPostKey(child, VK_OEM_MINUS, false, false, true);
        QMenu* menu = nullptr;
        RunLoop([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }, g_client,
                frame, accel);
        return menu;
    };
    auto items = [](QMenu* menu) {
        std::vector<std::string> v;
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) v.push_back(a->text().toStdString() + (a->isEnabled() ? "" : " (grayed)"));
        return v;
    };
    // Sends the letter straight to the open menu, which matches it with the one after the
    // ampersand: N for "Mi&nimize", R for "&Restore", T for "Nex&t".
    auto choose = [&](QMenu* menu, int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(QChar(key).toLower()));
        QCoreApplication::sendEvent(menu, &press);
    };
    QMenu* menu = open(two);
    ASSERT_NE(menu, nullptr);
    // A child in its normal state has nothing to restore, so that item is gray. For an icon,
    // Restore is enabled while Size and Minimize are gray.
    EXPECT_EQ(items(menu), (std::vector<std::string>{"&Restore (grayed)", "&Move", "&Size", "Mi&nimize", "Ma&ximize",
                                                      "&Close", "Nex&t"}));
    choose(menu, Qt::Key_N);
    ASSERT_TRUE(RunLoop([&] { return IsIconic(two); }, g_client, frame, accel));
    Settle();

    // The icon's menu restores it; Next goes on to the other child.
    menu = open(two);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(items(menu), (std::vector<std::string>{"&Restore", "&Move", "&Size (grayed)", "Mi&nimize (grayed)",
                                                      "Ma&ximize", "&Close", "Nex&t"}));
    choose(menu, Qt::Key_R);
    ASSERT_TRUE(RunLoop([&] { return !IsIconic(two); }, g_client, frame, accel));
    // Makes sure that Two is the active child again, so that Next has to move the activation to
    // One.
    SendMessage(g_client, WM_MDIACTIVATE, static_cast<WPARAM>(reinterpret_cast<uintptr_t>(two)), 0);
    menu = open(two);
    ASSERT_NE(menu, nullptr);
    choose(menu, Qt::Key_T);
    EXPECT_TRUE(RunLoop([&] { return Active() == one; }, g_client, frame, accel));
}

// Tile, Cascade and Arrange Icons leave the icons in a row along the
// client's bottom edge, uncovered by the other children and in front.
TEST_F(Mdi, ArrangingLeavesTheIconsInSightInFront) {
    HWND one = NewChild("One"), two = NewChild("Two"), three = NewChild("Three");
    Settle();
    SendMessage(one, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(RunLoop([&] { return IsIconic(one); }, g_client, frame, accel));
    // The stacking order and the viewport's height are read from the toolkit's own area widget.
    auto* area = qobject_cast<QMdiArea*>(platform::UiWidget(g_client));
    ASSERT_NE(area, nullptr);
    // The arrangements run one after another on the same windows, so each has to cope with the
    // layout the one before it left.
    for (UINT msg : {WM_MDITILE, WM_MDICASCADE, WM_MDIICONARRANGE}) {
        // A child raised over the icon, as a click would.
        platform::UiWidget(two)->raise();
        SendMessage(g_client, msg, 0, 0);
        Settle();
        RECT icon, client;
        GetWindowRect(one, &icon);
        GetClientRect(g_client, &client);
        EXPECT_EQ(icon.left, 0) << msg;
        EXPECT_EQ(icon.bottom, area->viewport()->height()) << msg;
        for (HWND other : {two, three}) {
            RECT r;
            GetWindowRect(other, &r);
            bool overlap = r.left < icon.right && icon.left < r.right && r.top < icon.bottom && icon.top < r.bottom;
            // Arrange Icons moves the icons and leaves the other children where they are, so one
            // of them may lie behind the icon. Tile and Cascade place the children themselves and
            // must keep clear of it.
            EXPECT_TRUE(msg == WM_MDIICONARRANGE || !overlap) << msg << ": the icon is covered";
        }
        // The toolkit lists the stacking order from the bottom up, so the last entry is the window
        // in front.
        EXPECT_EQ(area->subWindowList(QMdiArea::StackingOrder).back(), platform::UiWidget(one))
            << msg << ": the icon is in front";
    }
}

TEST_F(Mdi, TheChildsCloseBoxSendsWmCloseWhoseDefaultDestroys) {
    HWND one = NewChild("One");
    auto* sub = qobject_cast<QMdiSubWindow*>(platform::UiWidget(one));
    ASSERT_NE(sub, nullptr);
    g_log.Take();
    // Closes the toolkit's window, as its close box does, instead of sending WM_CLOSE; the message
    // has to come out of that.
    sub->close();
    ASSERT_TRUE(RunLoop([&] { return !IsWindow(one); }));
    std::vector<std::string> log = g_log.Take();
    // The whole list is compared, so a second WM_CLOSE or WM_DESTROY for the same child would fail
    // too.
    EXPECT_EQ(Only(log, "close"), (std::vector<std::string>{"close " + H(one)}));
    EXPECT_EQ(Only(log, "destroy"), (std::vector<std::string>{"destroy " + H(one)}));
}

TEST_F(Mdi, MenuItemsAndAcceleratorsReachTheFrameAsCommands) {
    ASSERT_TRUE(platform::UiChooseMenuItem(frame, IDM_NEW));
    EXPECT_FALSE(platform::UiChooseMenuItem(frame, IDM_CLOSE)) << "grayed in the script";
    RunLoop([&] { return !g_log.lines.empty(); });
    // Exactly one line: New arrived with code 0 for a menu, and the refused choice of the grayed
    // Close added nothing.
    EXPECT_EQ(g_log.Take(), (std::vector<std::string>{"command 10 0"}));

    // Looking up by command also searches the pop-ups, so the bar's handle will do although Close
    // sits in the File menu.
    EnableMenuItem(menu, IDM_CLOSE, MF_BYCOMMAND | MF_ENABLED);
    DrawMenuBar(frame);
    EXPECT_TRUE(platform::UiChooseMenuItem(frame, IDM_CLOSE));
    RunLoop([&] { return !g_log.lines.empty(); });
    EXPECT_EQ(g_log.Take(), (std::vector<std::string>{"command 13 0"}));

    // A virtual-key accelerator with Shift, and a character one ("^C").
    platform::UiPostKey(frame, VK_F5, true);
    ASSERT_TRUE(RunLoop([&] { return !g_log.lines.empty(); }, g_client, frame, accel));
    // The trailing 1 marks an accelerator; the same command chosen from the menu would end in 0.
    EXPECT_EQ(g_log.Take(), (std::vector<std::string>{"command 40 1"}));
    platform::UiPostKey(frame, 'C', false, true);
    ASSERT_TRUE(RunLoop([&] { return !g_log.lines.empty(); }, g_client, frame, accel));
    EXPECT_EQ(g_log.Take(), (std::vector<std::string>{"command 22 1"}));
    // F5 without Shift is no accelerator; a grayed command's accelerator is swallowed.
    EnableMenuItem(menu, IDM_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    platform::UiPostKey(frame, VK_F5);
    platform::UiPostKey(frame, 'W', false, true);
    // No command is expected, so there is no condition to wait for. Settle lets both keys be
    // handled before the log is checked.
    Settle();
    EXPECT_TRUE(g_log.Take().empty());

    // The bar shows the script's texts with their accelerator texts beside
    // them: an item's name is its text before the tab, its keys a shortcut.
    auto* mw = qobject_cast<QMainWindow*>(platform::UiWidget(frame));
    ASSERT_NE(mw, nullptr);
    QList<QAction*> bar = mw->menuBar()->actions();
    ASSERT_EQ(bar.size(), 3);
    EXPECT_EQ(bar[2]->text(), QString("&Window"));
    QAction* cascade = bar[2]->menu()->actions()[0];
    EXPECT_EQ(cascade->text(), QString("&Cascade"));
    EXPECT_EQ(cascade->shortcut(), QKeySequence("Shift+F5"));
}

// The texts the frame's bar shows, each pop-up as it would open.
std::vector<std::string> DrawnMenu(HWND frame) {
    std::vector<std::string> out;
    auto* mw = qobject_cast<QMainWindow*>(platform::UiWidget(frame));
    if (!mw) return out;
    for (QAction* top : mw->menuBar()->actions()) {
        out.push_back(top->text().toStdString() + (top->isEnabled() ? "" : " (grayed)"));
        if (!top->menu()) continue;
        // Announces the opening without showing anything, so a menu that is brought up to date
        // when it opens has its current items before they are read.
        emit top->menu()->aboutToShow();
        for (QAction* a : top->menu()->actions())
            if (!a->isSeparator()) out.push_back("  " + a->text().toStdString());
    }
    return out;
}

// A child's title changes often (a percentage): the Window menu shows the
// new one when it opens, and a change of the bar's own items is drawn.
TEST_F(Mdi, TheDrawnMenuFollowsTitlesAndTheBarsItems) {
    HWND one = NewChild("One");
    ASSERT_NE(one, nullptr);
    SetWindowText(one, "One : 50%");
    std::vector<std::string> drawn = DrawnMenu(frame);
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), "  &1 One : 50%"), drawn.end()) << ::testing::PrintToString(drawn);
    SetWindowText(one, "One : 100%");
    drawn = DrawnMenu(frame);
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), "  &1 One : 100%"), drawn.end()) << ::testing::PrintToString(drawn);

    // By position, because a pop-up on the bar has no command id to look it up by.
    EnableMenuItem(menu, 0, MF_BYPOSITION | MF_GRAYED);
    DrawMenuBar(frame);
    drawn = DrawnMenu(frame);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn[0], "&File (grayed)");
    EnableMenuItem(menu, 0, MF_BYPOSITION | MF_ENABLED);
    DrawMenuBar(frame);
    EXPECT_EQ(DrawnMenu(frame)[0], "&File");
    SendMessage(g_client, WM_MDIDESTROY, reinterpret_cast<uintptr_t>(one), 0);
}

// A child that counts its progress in its title changes it faster than
// anyone reads: the caption shows a change after a quiet spell at once and
// the latest of a burst soon after, while the window's text is the latest
// at once.
TEST_F(Mdi, ACaptionShowsTheLatestTitle) {
    HWND one = NewChild("One");
    ASSERT_NE(one, nullptr);
    // Reads the title the widget shows, which may lag behind the text GetWindowText returns.
    auto caption = [&] { return platform::UiWidget(one)->windowTitle().toStdString(); };
    Settle();
    SetWindowText(one, "One : 1%");
    EXPECT_EQ(caption(), "One : 1%");
    // Ninety-nine changes without a turn of the loop in between, so a delayed caption has no
    // chance to catch up until the RunLoop below.
    for (int i = 2; i <= 100; ++i) SetWindowText(one, ("One : " + std::to_string(i) + "%").c_str());
    char text[32];
    GetWindowText(one, text, sizeof text);
    EXPECT_STREQ(text, "One : 100%");
    EXPECT_TRUE(RunLoop([&] { return caption() == "One : 100%"; })) << caption();
    SendMessage(g_client, WM_MDIDESTROY, reinterpret_cast<uintptr_t>(one), 0);
}

TEST_F(Mdi, ScreenshotOfTheFrame) {
    NewChild("One");
    NewChild("Two");
    Settle();
    // The name differs between the 16-bit and 32-bit builds, so one does not overwrite the picture
    // of the other in a shared directory.
    std::string path = std::string(TEST_BINARY_DIR) + "/ui_frame" +
#if defined(WIN16)
                       "16.png";
#else
                       "32.png";
#endif
    ASSERT_TRUE(platform::UiScreenshot(frame, path.c_str()));
    std::ifstream f(path, std::ios::binary);
    char sig[8] = {};
    f.read(sig, 8);
    // A PNG file has these letters at bytes 1 to 3, after one non-text byte. The buffer starts
    // zeroed, so a missing or too short file fails the comparison.
    EXPECT_EQ(std::string(sig + 1, 3), "PNG");
}

TEST(Resources, MenusAndAcceleratorsFromTheScript) {
    // The name is in lower case here and in upper case in the fixture: resource names are found
    // whatever their case.
    HMENU m = LoadMenu(platform::AppInstance(), "testmenu");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(GetMenuItemCount(m), 3);
    HMENU file = GetSubMenu(m, 0);
    ASSERT_EQ(GetMenuItemCount(file), 4);
    EXPECT_EQ(GetMenuItemID(file, 0), static_cast<UINT>(IDM_NEW));
    EXPECT_TRUE(GetMenuState(file, IDM_CLOSE, MF_BYCOMMAND) & MF_GRAYED);
    // By position, as a separator has no command id of its own to search for.
    EXPECT_TRUE(GetMenuState(file, 2, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_TRUE(GetMenuState(m, IDM_COPY, MF_BYCOMMAND) & MF_CHECKED);
    char text[32];
    GetMenuString(m, IDM_TILE, text, sizeof text, MF_BYCOMMAND);
    // The menu's stored text keeps the tab and the key name; splitting them into text and shortcut
    // is left to the drawn bar.
    EXPECT_STREQ(text, "&Tile\tShift+F4");
    // Returns the state before the change, so this also confirms that the script's check mark was
    // still there.
    EXPECT_EQ(CheckMenuItem(m, IDM_COPY, MF_BYCOMMAND | MF_UNCHECKED), static_cast<DWORD>(MF_CHECKED));
    EXPECT_EQ(EnableMenuItem(m, 999, MF_BYCOMMAND), static_cast<UINT>(-1));
    EXPECT_TRUE(DestroyMenu(m));
    // The handle is dead after the first call, and a second destroy must report failure.
    EXPECT_FALSE(DestroyMenu(m));
    EXPECT_EQ(GetMenuItemCount(file), -1) << "pop-ups go with their bar";

    platform::AccelTable* t = platform::FindAccelTable(LoadAccelerators(platform::AppInstance(), "TESTACCEL"));
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->entries.size(), 5u);
    // A character entry: "^C" is stored as the control character 3, the code Ctrl+C types, with no
    // virtual-key flag. The F5 entry below holds a key code and its Shift flag instead.
    EXPECT_EQ(t->entries[0].key, 3);
    EXPECT_EQ(t->entries[0].fVirt, 0);
    EXPECT_EQ(t->entries[2].key, VK_F5);
    EXPECT_EQ(t->entries[2].fVirt, FVIRTKEY | FSHIFT);
    EXPECT_EQ(LoadMenu(platform::AppInstance(), "NOSUCHMENU"), nullptr);

    const platform::GdiObject* icon = platform::FindGdiObject(LoadIcon(platform::AppInstance(), "APPICON"));
    ASSERT_NE(icon, nullptr);
    // Makes sure that the bytes read on the next line exist.
    ASSERT_GT(icon->size, 8u);
    EXPECT_EQ(std::string(static_cast<const char*>(icon->data) + 1, 3), "PNG");
}

}  // namespace
