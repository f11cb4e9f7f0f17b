// The message queue: posting, the message loop calls, and waiting in the
// reactor (or in the UI half, which waits on the reactor's behalf).
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <deque>

#include "platform/clock.h"
#include "platform/reactor.h"
#include "platform/window.h"
#include "win/testseam.h"

using namespace platform;

namespace {

std::deque<MSG>& Queue() {
    static auto& q = *new std::deque<MSG>;  // outlives globals that post while ending
    return q;
}

bool sg_quitPosted = false;
int sg_quitCode = 0;

bool Matches(const MSG& m, HWND hwnd, UINT lo, UINT hi) {
    if (hwnd && m.hwnd != hwnd) return false;
    if (lo == 0 && hi == 0) return true;
    return m.message >= lo && m.message <= hi;
}

// Take the first queued message that passes the filter.
bool Take(LPMSG out, HWND hwnd, UINT lo, UINT hi, bool remove) {
    auto& q = Queue();
    for (auto it = q.begin(); it != q.end(); ++it) {
        if (!Matches(*it, hwnd, lo, hi)) continue;
        if (out) *out = *it;
        if (remove) q.erase(it);
        return true;
    }
    if (sg_quitPosted && ((lo == 0 && hi == 0) || (WM_QUIT >= lo && WM_QUIT <= hi))) {
        if (out) {
            *out = MSG{};
            out->message = WM_QUIT;
            out->wParam = static_cast<WPARAM>(sg_quitCode);
        }
        if (remove) sg_quitPosted = false;
        return true;
    }
    return false;
}

using Clock = std::chrono::steady_clock;
Clock::time_point sg_lastTurn;  // when the events were last looked at

// Run what is ready now without waiting.
void PollEvents() {
    if (Ui())
        Ui()->Poll();
    else
        ReactorRunOnce(0);
    sg_lastTurn = Clock::now();
}

void WaitEvents(int timeoutMs) {
    if (Ui())
        Ui()->Wait(timeoutMs);
    else
        ReactorRunOnce(timeoutMs);
    sg_lastTurn = Clock::now();
}

// GetMessage lets the toolkit and the sockets have their turn before it
// takes a queued message, so that a busy queue does not keep input and
// the network waiting; a turn taken within the last millisecond is recent
// enough. A conversation of posted completions (a socket's notice, the
// client's, the next request) then costs no look per message.
bool TurnDue() { return Clock::now() - sg_lastTurn >= std::chrono::milliseconds(1); }

}  // namespace

DWORD GetTickCount(void) { return static_cast<DWORD>(ClockNowMs()); }

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (hwnd && !FindWindowRecord(hwnd)) return FALSE;
    MSG m{};
    m.hwnd = hwnd;
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = GetTickCount();
    Queue().push_back(m);
    return TRUE;
}

void PostQuitMessage(int code) {
    sg_quitPosted = true;
    sg_quitCode = code;
}

BOOL PeekMessage(LPMSG msg, HWND hwnd, UINT lo, UINT hi, UINT remove) {
    if (Take(msg, hwnd, lo, hi, (remove & PM_REMOVE) != 0)) return TRUE;
    PollEvents();
    return Take(msg, hwnd, lo, hi, (remove & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL GetMessage(LPMSG msg, HWND hwnd, UINT lo, UINT hi) {
    MSG m{};
    if (TurnDue()) PollEvents();
    while (!Take(&m, hwnd, lo, hi, true)) WaitEvents(-1);
    if (msg) *msg = m;
    return m.message == WM_QUIT ? FALSE : TRUE;
}

BOOL TranslateMessage(const MSG* msg) {
    // Key presses that the UI half turns into WM_KEYDOWN carry the character
    // it produced in the high bits of lParam's spare word; post it as WM_CHAR.
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
    unsigned ch = static_cast<unsigned>((static_cast<uint64_t>(msg->lParam) >> 32) & 0xff);
    if (ch == 0) return FALSE;
    // The character's bits are cleared; the modifiers and the key event's
    // number stay, so the control can act on the WM_CHAR (platform/menu.h).
    LPARAM rest = static_cast<LPARAM>(static_cast<uint64_t>(msg->lParam) & ~(uint64_t{0xff} << 32));
    // The character goes ahead of the key input still queued, as posted
    // messages go ahead of input on the platform: keys keep their order.
    MSG c{};
    c.hwnd = msg->hwnd;
    c.message = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    c.wParam = ch;
    c.lParam = rest;
    c.time = GetTickCount();
    auto& q = Queue();
    auto input = std::find_if(q.begin(), q.end(), [](const MSG& m) { return m.message >= WM_KEYDOWN && m.message <= WM_SYSCHAR + 1; });
    q.insert(input, c);
    return TRUE;
}

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg || !msg->hwnd) return 0;
    return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

namespace {

enum class Turn { Queued, Ran, Idle };

// A look at the events: it queued a message, or ran a handler only, or
// found nothing to run.
Turn LookAtEvents() {
    uint64_t before = ReactorHandlersRun();
    PollEvents();
    if (!Queue().empty() || sg_quitPosted) return Turn::Queued;
    return ReactorHandlersRun() != before ? Turn::Ran : Turn::Idle;
}

// Under a held clock nothing comes by waiting. A look that queues no
// message lets a millisecond pass, so that a loop of handlers alone ends;
// one that finds nothing to run lets the time pass to the next deadline (at
// most to the pump's end). Bytes that a peer in this process has just
// written may still be on their way through the kernel: they get a second
// look first, and bytes that a socket holds back are waited for in real
// time, as they come without the clock.
void StepHeldClock(int leftMs) {
    Turn t = LookAtEvents();
    if (t == Turn::Idle) {
        sched_yield();
        t = LookAtEvents();
    }
    if (t == Turn::Idle && ReactorBytesHeldBack()) {
        WaitEvents(5);
        return;
    }
    if (t == Turn::Queued) return;
    int next = ReactorNextTimeoutMs();
    if (t == Turn::Ran || next == 0) next = 1;
    ClockAdvance(next < 0 || next > leftMs ? leftMs : next);
}

}  // namespace

namespace platform {

bool PumpMessagesUntil(const std::function<bool()>& done, int timeoutMs) {
    const DWORD start = GetTickCount();
    // A held clock moves only when the pump is idle: the limit holds in
    // real time as well.
    const Clock::time_point realEnd = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        DWORD elapsed = GetTickCount() - start;
        if (static_cast<int>(elapsed) >= timeoutMs || Clock::now() >= realEnd) return done();
        MSG m;
        if (Take(&m, nullptr, 0, 0, true)) {
            if (m.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(m.wParam));
                return done();
            }
            TranslateMessage(&m);
            DispatchMessage(&m);
            continue;
        }
        int left = timeoutMs - static_cast<int>(elapsed);
        if (ClockHeld())
            StepHeldClock(left);
        else
            WaitEvents(left < 20 ? left : 20);
    }
    return true;
}

}  // namespace platform
