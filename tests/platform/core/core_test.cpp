// Windows, the message queue and the reactor of the layer's core.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/reactor.h"
#include "platform/window.h"
#include "win/testseam.h"
#include "windows.h"

namespace {

// Drives the window, queue, reactor, timer and scripted-box calls end to end and compares what
// comes back with exact expected values. Window procedures append what they receive to the shared
// vectors g_log and g_timers, which tests clear before the part they measure, since both outlive a
// single test. Posted messages, timers and descriptors make progress only while a test pumps,
// through GetMessage or platform::PumpMessagesUntil, whereas SendMessage and DestroyWindow reach
// the procedure directly. Reactor callbacks capture test locals by reference, so they must have
// run or been removed before the test returns.
std::vector<std::string> g_log;

// The 7 returned for WM_USER + 5 is an arbitrary marker: seeing it come back from SendMessage
// proves the result travelled from this procedure and not from DefWindowProc. Logging the control
// id on destroy tells parent from child.
LRESULT LoggingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE: g_log.push_back("create"); return 0;
    case WM_DESTROY: g_log.push_back("destroy " + std::to_string(GetDlgCtrlID(hwnd))); return 0;
    case WM_USER + 5: g_log.push_back("user5 " + std::to_string(wParam) + " " + std::to_string(lParam)); return 7;
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

LRESULT RefusingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Returning -1 from WM_CREATE vetoes the window, so CreateWindow yields null.
    if (msg == WM_CREATE) return -1;
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// The result of RegisterClass is ignored because several tests may register the same name in one
// process. Callers sharing a name must therefore pass the same procedure and extra size, as both
// users of LogWnd do.
void RegisterOnce(const char* name, WNDPROC proc, int extra) {
    WNDCLASS wc{};
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = extra;
    wc.hInstance = platform::AppInstance();
    wc.lpszClassName = name;
    RegisterClass(&wc);
}

TEST(CoreWindow, CreateSendDestroyAndExtraBytes) {
    RegisterOnce("LogWnd", LoggingProc, sizeof(void*));
    g_log.clear();
    // The class was registered as "LogWnd", so the lower-case name also checks that lookup ignores
    // case.
    HWND top = CreateWindow("logwnd", "Title", 0, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, nullptr, nullptr,
                            platform::AppInstance(), nullptr);
    ASSERT_NE(top, nullptr);
    EXPECT_LE(reinterpret_cast<uintptr_t>(top), 0xffffu) << "handles fit in 16 bits";
    // For a child window the menu argument carries the control id, here 42, which GetDlgItem and
    // the destroy log then use.
    HWND kid = CreateWindow("LogWnd", "", WS_CHILD, 0, 0, 10, 10, top, reinterpret_cast<HMENU>(42),
                            platform::AppInstance(), nullptr);
    ASSERT_NE(kid, nullptr);
    EXPECT_EQ(GetDlgItem(top, 42), kid);
    EXPECT_EQ(GetParent(kid), top);

    int record = 5;
    SetWindowLongPtr(top, 0, reinterpret_cast<LONG_PTR>(&record));
    EXPECT_EQ(reinterpret_cast<int*>(GetWindowLongPtr(top, 0)), &record);
    // The class reserved sizeof(void*) extra bytes; with 8-byte pointers, offset 8 is the first
    // one past them and reads as 0.
    EXPECT_EQ(GetWindowLongPtr(top, 8), 0) << "outside the extra bytes";

    // Three bytes hold two characters and the terminator, so "Title" is cut to "Ti" and the count
    // returned excludes the terminator.
    char title[3];
    EXPECT_EQ(GetWindowText(top, title, sizeof title), 2);
    EXPECT_STREQ(title, "Ti");
    EXPECT_EQ(SendMessage(top, WM_USER + 5, 3, 4), 7);

    EXPECT_TRUE(DestroyWindow(top));
    EXPECT_FALSE(IsWindow(top));
    EXPECT_FALSE(IsWindow(kid));
    // The parent hears WM_DESTROY before its child; the top window has no control id and logs 0.
    std::vector<std::string> want{"create", "create", "user5 3 4", "destroy 0", "destroy 42"};
    EXPECT_EQ(g_log, want);
    EXPECT_EQ(SendMessage(top, WM_USER + 5, 0, 0), 0) << "a dead window answers nothing";
}

TEST(CoreWindow, CreateRefusedByWmCreate) {
    RegisterOnce("Refuser", RefusingProc, 0);
    EXPECT_EQ(CreateWindow("Refuser", "", 0, 0, 0, 0, 0, nullptr, nullptr, platform::AppInstance(), nullptr),
              nullptr);
    EXPECT_EQ(CreateWindow("NoSuchClass", "", 0, 0, 0, 0, 0, nullptr, nullptr, platform::AppInstance(), nullptr),
              nullptr);
}

TEST(CoreQueue, PostedMessagesArriveInOrderThenQuit) {
    RegisterOnce("LogWnd", LoggingProc, sizeof(void*));
    HWND w = CreateWindow("LogWnd", "", 0, 0, 0, 0, 0, nullptr, nullptr, platform::AppInstance(), nullptr);
    // Clearing after the window exists keeps its "create" entry out of the comparison.
    g_log.clear();
    for (int i = 0; i < 3; ++i) PostMessage(w, WM_USER + 5, i, 10 + i);
    // Quit is held back until the posted messages are drained, then GetMessage returns 0 and
    // wParam carries the exit code 9.
    PostQuitMessage(9);
    MSG m;
    while (GetMessage(&m, nullptr, 0, 0)) DispatchMessage(&m);
    EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(m.wParam, 9u);
    std::vector<std::string> want{"user5 0 10", "user5 1 11", "user5 2 12"};
    EXPECT_EQ(g_log, want);
    EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    DestroyWindow(w);
    EXPECT_FALSE(PostMessage(w, WM_USER, 0, 0)) << "posting to a destroyed window fails";
}

TEST(CoreReactor, DescriptorAndDeadlineWakeTheLoop) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int reads = 0;
    // One byte is read per call although two are written, so reaching reads == 2 requires a second
    // wake-up for data still waiting in the pipe.
    ASSERT_TRUE(platform::ReactorWatch(fds[0], platform::kReadable, [&](int fd, uint32_t) {
        char c;
        if (read(fd, &c, 1) == 1) ++reads;
    }));
    bool fired = false;
    platform::ReactorAddTimer(30, [&] { fired = true; });
    // Due at 10 ms, before the 30 ms timer the pump waits for, so a failed cancel would show up.
    uint64_t cancelled = platform::ReactorAddTimer(10, [&] { ADD_FAILURE() << "cancelled timer ran"; });
    platform::ReactorCancelTimer(cancelled);
    ASSERT_EQ(write(fds[1], "ab", 2), 2);
    EXPECT_TRUE(platform::PumpMessagesUntil([&] { return reads == 2 && fired; }, 2000));
    platform::ReactorUnwatch(fds[0]);
    close(fds[0]);
    close(fds[1]);
}

// A held clock stands still until moved; a pump that has nothing left to
// run moves it from one deadline to the next in no real time, in order,
// window timers and message times with it. Released, it goes on from where
// it stood.
TEST(CoreReactor, AHeldClockPassesOnlyWhenNothingElseIsLeft) {
    RegisterOnce("ClockWnd", DefWindowProc, 0);
    HWND w = CreateWindow("ClockWnd", "", 0, 0, 0, 0, 0, nullptr, nullptr, platform::AppInstance(), nullptr);
    ASSERT_NE(w, nullptr);
    platform::ClockHold();
    DWORD t0 = GetTickCount();
    std::vector<std::string> order;
    // The longer timer is added first, so the expected order can only come from deadlines, not
    // from insertion.
    platform::ReactorAddTimer(120000, [&] { order.push_back("two minutes " + std::to_string(GetTickCount() - t0)); });
    platform::ReactorAddTimer(60000, [&] { order.push_back("a minute " + std::to_string(GetTickCount() - t0)); });
    // A timer that makes itself again at once does not keep the clock still
    // for ever, nor the reactor in one turn.
    bool stop = false;
    // The lambda names itself through a reference, so the variable must outlive every pending
    // copy; stop breaks the chain.
    std::function<void()> again = [&] {
        if (!stop) platform::ReactorAddTimer(0, again);
    };
    platform::ReactorAddTimer(0, again);
    ASSERT_EQ(SetTimer(w, 7, 45000, nullptr), 7u);
    int ticks = 0;
    auto realStart = std::chrono::steady_clock::now();
    EXPECT_TRUE(platform::PumpMessagesUntil([&] {
        MSG m;
        while (PeekMessage(&m, w, WM_TIMER, WM_TIMER, PM_REMOVE)) {
            ++ticks;
            // Tick 1 must be stamped 45000 and tick 2 90000; a third would fall at 135000, past
            // the end at 120000, hence two ticks.
            EXPECT_EQ(m.time - t0, static_cast<DWORD>(45000 * ticks));
        }
        return order.size() == 2;
    }, 200000));
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(2));
    EXPECT_EQ(order, (std::vector<std::string>{"a minute 60000", "two minutes 120000"}));
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(GetTickCount() - t0, 120000u);
    KillTimer(w, 7);
    stop = true;
    // Lets the pending zero-delay callback run, see stop and not add itself again while the locals
    // it refers to still exist.
    platform::PumpMessagesUntil([] { return false; }, 1);  // the last of them
    DWORD held = GetTickCount();
    platform::ClockRelease();
    EXPECT_GE(GetTickCount(), held) << "never back";
    bool fired = false;
    platform::ReactorAddTimer(20, [&] { fired = true; });
    EXPECT_TRUE(platform::PumpMessagesUntil([&] { return fired; }, 2000)) << "the system's clock again";
    DestroyWindow(w);
}

std::vector<WPARAM> g_timers;

LRESULT TimerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_TIMER) g_timers.push_back(wParam);
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// A timer posts WM_TIMER with its id each period until it is killed or its
// window is gone; setting it again changes its period.
TEST(CoreTimer, PeriodicUntilKilledOrTheWindowIsGone) {
    RegisterOnce("TimerWnd", TimerProc, 0);
    HWND w = CreateWindow("TimerWnd", "", 0, 0, 0, 0, 0, nullptr, nullptr, platform::AppInstance(), nullptr);
    g_timers.clear();
    EXPECT_EQ(SetTimer(w, 7, 20, nullptr), 7u);
    EXPECT_EQ(SetTimer(w, 8, 5000, nullptr), 8u);
    // Three 20 ms periods pass well before timer 8's 5000 ms, so only id 7 may appear.
    EXPECT_TRUE(platform::PumpMessagesUntil([] { return g_timers.size() >= 3; }, 2000));
    EXPECT_EQ(g_timers, std::vector<WPARAM>(g_timers.size(), 7));
    EXPECT_TRUE(KillTimer(w, 7));
    EXPECT_FALSE(KillTimer(w, 7));
    // Drains any WM_TIMER posted before the kill; after the clear, another 60 ms, three old
    // periods, must stay silent.
    platform::PumpMessagesUntil([] { return false; }, 60);
    g_timers.clear();
    platform::PumpMessagesUntil([] { return false; }, 60);
    EXPECT_TRUE(g_timers.empty());
    SetTimer(w, 8, 10, nullptr);  // from 5 s to 10 ms
    EXPECT_TRUE(platform::PumpMessagesUntil([] { return !g_timers.empty(); }, 2000));
    DestroyWindow(w);
    platform::PumpMessagesUntil([] { return false; }, 30);
    EXPECT_FALSE(KillTimer(w, 8)) << "the timer went with its window";
    EXPECT_EQ(SetTimer(nullptr, 1, 10, nullptr), 0u);
}

TEST(CoreSeam, ScriptedBoxesAndDebugCapture) {
    // Empties earlier records so that the count of two shown boxes is exact.
    platform::SeamClear();
    platform::SeamBeginScript();
    // One answer is queued for two boxes: the first consumes IDNO, the second finds none.
    platform::SeamPushAnswer({IDNO, ""});
    EXPECT_EQ(MessageBox(nullptr, "Really?", "Question", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(MessageBox(nullptr, "Fine.", "Note", MB_OK), IDOK) << "an empty script takes the default";
    platform::SeamEndScript();
    ASSERT_EQ(platform::SeamShown().size(), 2u);
    EXPECT_EQ(platform::SeamShown()[0].caption, "Question");
    EXPECT_EQ(platform::SeamShown()[0].text, "Really?");

    platform::SeamCaptureDebug(true);
    OutputDebugString("one\n");
    OutputDebugString("two\n");
    EXPECT_EQ(platform::SeamTakeDebug(), "one\ntwo\n");
    platform::SeamCaptureDebug(false);
}

}  // namespace
