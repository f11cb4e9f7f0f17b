// CWinsock: start-up, the version check, and shutdown with its failure box.
// In its own process: Windows Sockets is started here and nowhere else.
#include <gtest/gtest.h>

#include "cwinsock.h"
#include "transport_env.h"
#include "win/testseam.h"

namespace {

TEST(WinsockStartup, StartsVersionOneOneAndStopsOnDestruction) {
    {
        CWinsock ws(0x0101, 0x0101);
        EXPECT_EQ(ws.LastError(), 0);
        EXPECT_EQ(ws.GetWSAData().wVersion, 0x0101);
        EXPECT_NE(socket(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET);
    }
    EXPECT_EQ(socket(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET) << "stopped by the destructor";
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
}

TEST(WinsockStartup, VersionBelowTheMinimumStaysStartedUntilDestruction) {
    {
        CWinsock ws(0x0001, 0x0101);  // asks for 1.0, needs 1.1
        EXPECT_EQ(ws.GetWSAData().wVersion, 0x0001);
        EXPECT_EQ(ws.LastError(), WSAVERNOTSUPPORTED);
        SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
        EXPECT_NE(s, INVALID_SOCKET) << "still started";
        closesocket(s);
    }
    EXPECT_EQ(socket(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET);
    CWinsock again(0x0101, 0x0101);  // a new start-up is allowed after the stop
    EXPECT_EQ(again.LastError(), 0);
}

TEST(WinsockStartup, RefusedStartUpNeedsNoCleanup) {
    CWinsock ws(0x0000, 0x0101);  // version 0.0 does not exist
    EXPECT_EQ(ws.LastError(), WSAVERNOTSUPPORTED);
    EXPECT_EQ(socket(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET);
    CWinsock second(0x0101, 0x0101);  // the first never counted as started
    EXPECT_EQ(second.LastError(), 0);
}

TEST(WinsockStartup, ShutdownFailureIsShown) {
    platform::SeamBeginScript();
    platform::SeamClear();
    {
        CWinsock ws(0x0101, 0x0101);
        WSACleanup();  // someone else stopped it: the destructor's cleanup fails
    }
    platform::SeamEndScript();
    ASSERT_EQ(platform::SeamShown().size(), 1u);
    EXPECT_EQ(platform::SeamShown()[0].caption, "Winsock Error");
    EXPECT_EQ(platform::SeamShown()[0].text, "Winsock reported error [10093] when shutting down.");
    EXPECT_EQ(platform::SeamShown()[0].owner, 0);
}

TEST(WinsockStartupDeathTest, SecondStartUpIsAProgrammingError) {
    EXPECT_DEATH(
        {
            CWinsock a(0x0101, 0x0101);
            CWinsock b(0x0101, 0x0101);
        },
        "sg_bWinsockStarted == FALSE");
}

}  // namespace
