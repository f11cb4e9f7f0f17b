// Window timers over the reactor's deadlines: each period a timer posts
// WM_TIMER (wParam: its id) to its window, until KillTimer or until the
// window is gone. Only window timers are kept; a timer procedure is not
// supported, and SetTimer with one fails.
#include <windows.h>

#include <map>
#include <utility>

#include "platform/reactor.h"

namespace {

// Windows' shortest period; a smaller one is raised to it.
const UINT kMinimumElapse = 10;

struct Timer {
    uint64_t uReactorId;
    UINT uElapse;
};

using Key = std::pair<HWND, UINT_PTR>;

std::map<Key, Timer>& Timers() {
    static std::map<Key, Timer> timers;
    return timers;
}

void Arm(const Key& key) {
    Timer& t = Timers()[key];
    t.uReactorId = platform::ReactorAddTimer(t.uElapse, [key] {
        auto it = Timers().find(key);
        if (it == Timers().end()) return;
        if (!PostMessage(key.first, WM_TIMER, static_cast<WPARAM>(key.second), 0)) {
            Timers().erase(it);  // the window is gone
            return;
        }
        Arm(key);
    });
}

}  // namespace

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
    if (hWnd == NULL || lpTimerFunc != NULL || !IsWindow(hWnd)) return 0;
    Key key(hWnd, nIDEvent);
    auto it = Timers().find(key);
    if (it != Timers().end()) platform::ReactorCancelTimer(it->second.uReactorId);
    Timers()[key].uElapse = uElapse < kMinimumElapse ? kMinimumElapse : uElapse;
    Arm(key);
    return nIDEvent == 0 ? 1 : nIDEvent;
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
    auto it = Timers().find(Key(hWnd, uIDEvent));
    if (it == Timers().end()) return FALSE;
    platform::ReactorCancelTimer(it->second.uReactorId);
    Timers().erase(it);
    return TRUE;
}
