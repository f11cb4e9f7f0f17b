// Shared set-up of the transport tests.
#include "transport_env.h"

#include <cstdio>
#include <memory>

#include "cwinsock.h"
#include "platform/window.h"
#include "win/testseam.h"

// Creates the event window and a shared CWinsock when they are not there yet, so tests may call
// these repeatedly, and copies shown boxes to stderr.
void EnsureEventWindow() {
    if (!WSCGetEventWindow()) WSCCreateEventWindow(platform::AppInstance(), NULL);
}

void EnsureTransport() {
    static std::unique_ptr<CWinsock> s_ws;
    // Static, so later calls reuse the first object.
    if (!s_ws) s_ws = std::make_unique<CWinsock>(0x0101, 0x0101);
    EnsureEventWindow();
}

void EchoBoxesToStderr() {
    platform::SeamBeginScript();
    platform::SeamSetOnShow([](const platform::ShownBox& box) {
        std::fprintf(stderr, "%s: %s\n", box.caption.c_str(), box.text.c_str());
        std::fflush(stderr);
    });
}
