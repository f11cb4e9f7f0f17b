// What the window system tests share: the toolkit set up once, and a
// message loop that translates keys as a program's loop does.
#pragma once
#include <gtest/gtest.h>

#include <functional>

#include "platform/ui.h"
#include "platform/window.h"
#include "win/testseam.h"
#include "windows.h"

class UiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { platform::UiSetUpForTests(); }
    void TearDown() override {
        platform::SeamEndScript();
        platform::SeamClear();
        for (HWND h : platform::AllWindows())
            if (IsWindow(h) && !GetParent(h)) DestroyWindow(h);
    }
};

// The program's loop: MDI keys, then the accelerators, then translate and
// dispatch; until done() or the time is up.
inline bool RunLoop(const std::function<bool()>& done, HWND client = nullptr, HWND frame = nullptr,
                    HACCEL accel = nullptr, int timeoutMs = 3000) {
    DWORD start = GetTickCount();
    while (!done()) {
        if (static_cast<int>(GetTickCount() - start) > timeoutMs) return false;
        MSG m;
        if (!PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            platform::Ui()->Wait(10);
            continue;
        }
        if (m.message == WM_QUIT) return done();
        if (client && TranslateMDISysAccel(client, &m)) continue;
        if (frame && accel && TranslateAccelerator(frame, accel, &m)) continue;
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    return true;
}

inline void Settle() { RunLoop([] { return false; }, nullptr, nullptr, nullptr, 30); }
