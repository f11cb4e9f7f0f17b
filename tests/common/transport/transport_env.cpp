// Shared set-up of the transport tests.
#include "transport_env.h"

#include <cstdio>
#include <cstdlib>

#include "cwinsock.h"
#include "platform/window.h"
#include "win/testseam.h"

// Kept in a global so that the leak checker counts it as reachable.
CWinsock* g_pTestWinsock = nullptr;

void EnsureEventWindow() {
    if (WSCGetEventWindow()) return;
    if (!WSCCreateEventWindow(platform::AppInstance(), NULL)) return;
    // A program leaves the event window to the end of the process; a test
    // process takes it down before the layer's window table goes, so that
    // the leak checker sees nothing left behind.
    std::atexit([] { DestroyWindow(WSCGetEventWindow()); });
}

void EnsureTransport() {
    // Never destroyed: the layer's reactor and lookup table come into being
    // after it and would be gone before its shutdown at exit. The start-up
    // and shutdown themselves are tested in their own process.
    if (!g_pTestWinsock) g_pTestWinsock = new CWinsock(0x0101, 0x0101);
    EnsureEventWindow();
}

void EchoBoxesToStderr() {
    platform::SeamBeginScript();
    platform::SeamSetOnShow([](const platform::ShownBox& box) {
        std::fprintf(stderr, "%s: %s\n", box.caption.c_str(), box.text.c_str());
        std::fflush(stderr);
    });
}
