// A program's Winsock start-up is a global object: it stops Windows Sockets
// after every function-local object of the layer would have been destroyed.
// With a lookup and a socket still open at exit, that must be clean (the
// sanitizer build reports any use of freed memory when the process ends).
#include <gtest/gtest.h>

#include "cwinsock.h"
#include "platform/window.h"
#include "winsock.h"

namespace {

CWinsock g_wsExitWinsock(0x0101, 0x0101);

TEST(WinsockStartup, ExitWithALookupAndASocketStillOpen) {
    ASSERT_EQ(g_wsExitWinsock.LastError(), 0);
    ASSERT_TRUE(WSCCreateEventWindow(platform::AppInstance(), nullptr));
    static char buf[MAXGETHOSTSTRUCT];
    // The name server named in the environment never answers before exit.
    HANDLE h = WSAAsyncGetHostByName(WSCGetEventWindow(), WM_USER + 1, "pending.example.test", buf, sizeof buf);
    EXPECT_NE(h, nullptr);
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_NE(s, INVALID_SOCKET);
    EXPECT_EQ(WSAAsyncSelect(s, WSCGetEventWindow(), WM_USER + 6, FD_READ | FD_CLOSE), 0);
}

}  // namespace
