// Shared set-up of the protocol tests.
#include "protocols_env.h"

#include <memory>

#include <gtest/gtest.h>

#include "cwinsock.h"
#include "platform/window.h"
#include "win/testseam.h"

namespace {

std::unique_ptr<CWinsock> s_ws;

// Everything EnsureWinsock made goes again after the last test, as a
// program's end would take it.
class WinsockEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        if (HWND hwnd = WSCGetEventWindow()) DestroyWindow(hwnd);
        s_ws.reset();
    }
};

const int kEnvironment = (::testing::AddGlobalTestEnvironment(new WinsockEnvironment), 0);

}  // namespace

void EnsureWinsock() {
    if (!s_ws) s_ws = std::make_unique<CWinsock>(0x0101, 0x0101);
    if (!WSCGetEventWindow()) WSCCreateEventWindow(platform::AppInstance(), NULL);
}

