// WSAAsyncSelect on real loopback connections: which notifications come,
// how often, and in what order.
#include <string>
#include <vector>

#include "wstest.h"

namespace {

using wstest::WinsockTest;
constexpr long kStreamEvents = FD_READ | FD_WRITE | FD_CLOSE;

TEST_F(WinsockTest, ConnectReportsConnectThenWriteOnce) {
    u_short port;
    SOCKET l = Listener(&port, FD_ACCEPT);
    SOCKET c = Connecting(port, FD_CONNECT | kStreamEvents);
    ASSERT_TRUE(WaitEvent(c, FD_WRITE));
    Settle();
    EXPECT_EQ(EventsOf(c), (std::vector<int>{FD_CONNECT, FD_WRITE}));
    EXPECT_EQ(Find(c, FD_CONNECT)->error, 0);
    sockaddr_in a = Loopback(port);
    EXPECT_EQ(connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEISCONN);
    closesocket(c);
    closesocket(l);
}

// The class library's way: FD_CONNECT alone first, then the stream events;
// FD_WRITE comes after the second selection.
TEST_F(WinsockTest, WriteFollowsTheSelectionAfterConnect) {
    u_short port;
    SOCKET l = Listener(&port, FD_ACCEPT);
    SOCKET c = Connecting(port, FD_CONNECT);
    onNote = [&](const wstest::Note& n) {
        if (n.wParam == c && n.low == FD_CONNECT && n.error == 0) {
            EXPECT_EQ(WSAAsyncSelect(c, hwnd, wstest::kSocketMsg, kStreamEvents), 0);
        }
    };
    ASSERT_TRUE(WaitEvent(c, FD_WRITE));
    Settle();
    EXPECT_EQ(EventsOf(c), (std::vector<int>{FD_CONNECT, FD_WRITE}));
    closesocket(c);
    closesocket(l);
}

TEST_F(WinsockTest, RefusedConnectReportsItsErrorOnce) {
    // A bound socket that does not listen: connecting to it is refused.
    SOCKET b = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(0);
    ASSERT_EQ(bind(b, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    int len = sizeof a;
    ASSERT_EQ(getsockname(b, reinterpret_cast<sockaddr*>(&a), &len), 0);
    SOCKET c = Connecting(ntohs(a.sin_port), FD_CONNECT | kStreamEvents);
    ASSERT_TRUE(WaitEvent(c, FD_CONNECT));
    Settle();
    EXPECT_EQ(EventsOf(c), (std::vector<int>{FD_CONNECT}));
    EXPECT_EQ(Find(c, FD_CONNECT)->error, WSAECONNREFUSED);
    closesocket(c);
    closesocket(b);
}

TEST_F(WinsockTest, ArmedFaultsFailTheNextConnectThroughFdConnect) {
    u_short port;
    SOCKET l = Listener(&port, FD_ACCEPT);
    for (int error : {WSAENETUNREACH, WSAETIMEDOUT}) {
        notes.clear();
        platform::NetFaultFailConnect("127.0.0.1", port, error);
        SOCKET failed = Connecting(port, FD_CONNECT | kStreamEvents);
        SOCKET next = Connecting(port, FD_CONNECT | kStreamEvents);
        ASSERT_TRUE(WaitEvent(failed, FD_CONNECT));
        ASSERT_TRUE(WaitEvent(next, FD_CONNECT));
        Settle();
        EXPECT_EQ(EventsOf(failed), (std::vector<int>{FD_CONNECT}));
        EXPECT_EQ(Find(failed, FD_CONNECT)->error, error);
        EXPECT_EQ(Find(next, FD_CONNECT)->error, 0) << "the fault was used up by one attempt";
        closesocket(failed);
        closesocket(next);
        while (accept(l, nullptr, nullptr) != INVALID_SOCKET) {
        }
    }
    closesocket(l);
}

TEST_F(WinsockTest, OneReadUntilRecvIsCalled) {
    SOCKET c, s;
    Pair(&c, &s, kStreamEvents, kStreamEvents);
    ASSERT_EQ(send(s, "first", 5, 0), 5);
    ASSERT_TRUE(WaitEvent(c, FD_READ));
    ASSERT_EQ(send(s, "second", 6, 0), 6);
    u_long avail = 0;
    ASSERT_TRUE(WaitFor([&] { return ioctlsocket(c, FIONREAD, &avail) == 0 && avail == 11; }));
    Settle();
    EXPECT_EQ(Count(c, FD_READ), 1) << "no second FD_READ before recv";

    char buf[4];
    ASSERT_EQ(recv(c, buf, sizeof buf, 0), 4);
    ASSERT_TRUE(WaitFor([&] { return Count(c, FD_READ) == 2; })) << "recv with data left re-posts FD_READ";
    char rest[32];
    ASSERT_EQ(recv(c, rest, sizeof rest, 0), 7);
    Settle();
    EXPECT_EQ(Count(c, FD_READ), 2) << "nothing left, nothing posted";
    EXPECT_EQ(recv(c, rest, sizeof rest, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    closesocket(c);
    closesocket(s);
}

// The window reads a little per FD_READ; FD_CLOSE must come only after the
// last byte, however the data and the close arrive.
TEST_F(WinsockTest, PeerCloseComesAfterTheLastByte) {
    SOCKET c, s;
    Pair(&c, &s, kStreamEvents, kStreamEvents);
    std::string sent;
    for (int i = 0; i < 40; ++i) sent += "line " + std::to_string(i) + "\r\n";
    std::string got;
    size_t gotAtClose = 0;
    onNote = [&](const wstest::Note& n) {
        if (n.wParam != c) return;
        if (n.low == FD_READ) {
            // The reactor looks at the socket again before this read.
            for (int i = 0; i < 2; ++i) platform::ReactorRunOnce(0);
            char buf[7];
            int r = recv(c, buf, sizeof buf, 0);
            if (r > 0) got.append(buf, r);
        } else if (n.low == FD_CLOSE) {
            gotAtClose = got.size();
            EXPECT_EQ(n.error, 0);
        }
    };
    ASSERT_EQ(send(s, sent.data(), static_cast<int>(sent.size()), 0), static_cast<int>(sent.size()));
    ASSERT_EQ(closesocket(s), 0);
    ASSERT_TRUE(WaitEvent(c, FD_CLOSE));
    Settle();
    EXPECT_EQ(gotAtClose, sent.size());
    EXPECT_EQ(got, sent);
    EXPECT_EQ(Count(c, FD_CLOSE), 1);
    char buf[4];
    EXPECT_EQ(recv(c, buf, sizeof buf, 0), 0);
    closesocket(c);
}

TEST_F(WinsockTest, ResetReportsCloseWithTheErrorAtOnce) {
    SOCKET c, s;
    Pair(&c, &s, kStreamEvents, kStreamEvents);
    ASSERT_EQ(send(s, "unread", 6, 0), 6);
    ASSERT_TRUE(WaitEvent(c, FD_READ));
    Settle();  // the layer now knows of data that nobody reads
    struct linger abortive{1, 0};
    ASSERT_EQ(setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<char*>(&abortive), sizeof abortive), 0);
    ASSERT_EQ(closesocket(s), 0);
    ASSERT_TRUE(WaitEvent(c, FD_CLOSE)) << "a broken connection does not wait for the unread bytes";
    Settle();
    EXPECT_EQ(Find(c, FD_CLOSE)->error, WSAECONNRESET);
    EXPECT_EQ(Count(c, FD_CLOSE), 1);
    // The bytes that came before the reset may still be read; then the
    // reset itself, never an orderly end.
    char buf[16];
    int r, reads = 0;
    while ((r = recv(c, buf, sizeof buf, 0)) > 0 && ++reads < 10) {
    }
    EXPECT_EQ(r, SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
    closesocket(c);
}

TEST_F(WinsockTest, SendThatWouldBlockBringsFdWriteOnceTheReaderCatchesUp) {
    SOCKET c, s;
    Pair(&c, &s, kStreamEvents, FD_CLOSE);  // the server does not read yet
    std::vector<char> chunk(64 * 1024, 'x');
    long total = 0;
    int i = 0;
    for (; i < 1000; ++i) {
        int r = send(c, chunk.data(), static_cast<int>(chunk.size()), 0);
        if (r == SOCKET_ERROR) break;
        total += r;
    }
    ASSERT_LT(i, 1000) << "the kernel took everything";
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    Settle();
    EXPECT_EQ(Count(c, FD_WRITE), 0) << "nothing drained yet";

    long drained = 0;
    ASSERT_TRUE(WaitFor([&] {
        char buf[16384];
        int r;
        while ((r = recv(s, buf, sizeof buf, 0)) > 0) drained += r;
        return Count(c, FD_WRITE) > 0;
    }));
    Settle();
    EXPECT_EQ(Count(c, FD_WRITE), 1);
    EXPECT_GT(drained, 0);
    EXPECT_LE(drained, total);
    closesocket(c);
    closesocket(s);
}

TEST_F(WinsockTest, AcceptIsReportedAgainOnlyAfterAccept) {
    u_short port;
    SOCKET l = Listener(&port, FD_ACCEPT);
    SOCKET c1 = Connecting(port, FD_CONNECT);
    SOCKET c2 = Connecting(port, FD_CONNECT);
    // Both handshakes end without accept: the kernel completes them.
    ASSERT_TRUE(WaitFor([&] { return Find(c1, FD_CONNECT) && Find(c2, FD_CONNECT); }));
    Settle();
    EXPECT_EQ(Count(l, FD_ACCEPT), 1);

    sockaddr_in peer{};
    int len = sizeof peer;
    SOCKET a1 = accept(l, reinterpret_cast<sockaddr*>(&peer), &len);
    ASSERT_NE(a1, INVALID_SOCKET);
    EXPECT_EQ(len, static_cast<int>(sizeof peer));
    EXPECT_EQ(peer.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    ASSERT_TRUE(WaitFor([&] { return Count(l, FD_ACCEPT) == 2; })) << "a second connection is waiting";
    SOCKET a2 = accept(l, nullptr, nullptr);
    ASSERT_NE(a2, INVALID_SOCKET);
    Settle();
    EXPECT_EQ(Count(l, FD_ACCEPT), 2);
    EXPECT_EQ(accept(l, nullptr, nullptr), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK) << "the accepted sockets keep the listener's non-blocking mode";
    for (SOCKET s : {a1, a2, c1, c2, l}) closesocket(s);
}

TEST_F(WinsockTest, ClosedSocketIsForgotten) {
    SOCKET c, s;
    Pair(&c, &s, kStreamEvents, kStreamEvents);
    ASSERT_EQ(send(s, "data", 4, 0), 4);
    u_long avail = 0;
    ASSERT_TRUE(WaitFor([&] { return ioctlsocket(c, FIONREAD, &avail) == 0 && avail == 4; }));
    // Let the reactor post FD_READ, but do not deliver it yet.
    for (int i = 0; i < 3; ++i) platform::ReactorRunOnce(0);
    ASSERT_EQ(closesocket(c), 0);
    ASSERT_TRUE(WaitEvent(s, FD_CLOSE)) << "the peer sees the close";
    Settle();
    EXPECT_LE(Count(c, FD_READ), 1) << "only what was queued before the close";
    EXPECT_EQ(Count(c, FD_CLOSE), 0);
    EXPECT_EQ(Count(c, FD_WRITE), 0);
    char buf[8];
    EXPECT_EQ(recv(c, buf, sizeof buf, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    EXPECT_EQ(WSAAsyncSelect(c, hwnd, wstest::kSocketMsg, FD_READ), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    closesocket(s);
}

// Once everything due is posted, no descriptor keeps waking the loop: an
// idle program does not spin, whatever state its sockets are in.
TEST_F(WinsockTest, SettledSocketsLeaveTheLoopIdle) {
    SOCKET c, s;
    Pair(&c, &s, kStreamEvents, kStreamEvents);
    auto idle = [&] {
        Settle();
        return !platform::ReactorRunOnce(0);
    };
    EXPECT_TRUE(idle()) << "connected, nothing to say";
    ASSERT_EQ(send(s, "unread", 6, 0), 6);
    ASSERT_EQ(closesocket(s), 0);
    ASSERT_TRUE(WaitEvent(c, FD_READ));
    EXPECT_TRUE(idle()) << "data waits behind an FD_READ not answered yet";
    ASSERT_EQ(shutdown(c, 1), 0);
    EXPECT_TRUE(idle()) << "both directions closed, data still unread";
    char buf[16];
    EXPECT_EQ(recv(c, buf, sizeof buf, 0), 6);
    ASSERT_TRUE(WaitEvent(c, FD_CLOSE));
    EXPECT_TRUE(idle()) << "closed and reported";
    closesocket(c);
}

TEST_F(WinsockTest, OwnShutdownForReceivingIsNoClose) {
    SOCKET c, s;
    Pair(&c, &s, kStreamEvents, kStreamEvents);
    ASSERT_EQ(shutdown(c, 0), 0);
    Settle();
    EXPECT_TRUE(EventsOf(c).empty());
    EXPECT_EQ(send(c, "still", 5, 0), 5) << "sending goes on";
    ASSERT_TRUE(WaitEvent(s, FD_READ));
    closesocket(c);
    closesocket(s);
}

TEST_F(WinsockTest, ZeroSelectionStopsNotifications) {
    SOCKET c, s;
    Pair(&c, &s, kStreamEvents, kStreamEvents);
    ASSERT_EQ(WSAAsyncSelect(c, hwnd, wstest::kSocketMsg, 0), 0);
    ASSERT_EQ(send(s, "data", 4, 0), 4);
    ASSERT_EQ(shutdown(s, 1), 0);
    u_long avail = 0;
    ASSERT_TRUE(WaitFor([&] { return ioctlsocket(c, FIONREAD, &avail) == 0 && avail == 4; }));
    Settle();
    EXPECT_TRUE(EventsOf(c).empty());
    // Selecting again reports what is waiting: the data, and after it the close.
    onNote = [&](const wstest::Note& n) {
        char buf[8];
        if (n.wParam == c && n.low == FD_READ) recv(c, buf, sizeof buf, 0);
    };
    ASSERT_EQ(WSAAsyncSelect(c, hwnd, wstest::kSocketMsg, FD_READ | FD_CLOSE), 0);
    ASSERT_TRUE(WaitEvent(c, FD_CLOSE));
    Settle();
    EXPECT_EQ(EventsOf(c), (std::vector<int>{FD_READ, FD_CLOSE}));
    closesocket(c);
    closesocket(s);
}

}  // namespace
