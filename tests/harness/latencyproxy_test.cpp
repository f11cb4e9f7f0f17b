// The latency proxy between a client and an echo server on loopback: what
// goes through arrives whole and in order, no sooner than the delay each
// way, and the end of a side is passed on.
#include "latencyproxy.h"
#include "loopback.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

// Echoes one connection until its end, then closes.
class EchoServer {
public:
    EchoServer() {
        m_listen = harness::ListenLoopback(&m_port);
        m_thread = std::thread([this] {
            int c = accept(m_listen, nullptr, nullptr);
            char buf[8192];
            for (ssize_t n; c >= 0 && (n = recv(c, buf, sizeof buf, 0)) > 0;)
                if (send(c, buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n) break;
            if (c >= 0) close(c);
        });
    }
    ~EchoServer() {
        shutdown(m_listen, SHUT_RDWR);
        m_thread.join();
        close(m_listen);
    }
    unsigned short Port() const { return m_port; }

private:
    int m_listen;
    unsigned short m_port = 0;
    std::thread m_thread;
};

int Connect(unsigned short port) {
    int fd = harness::ConnectLoopback(port);
    if (fd < 0) return -1;
    timeval tv{10, 0};  // a lost byte fails the test instead of hanging it
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd;
}

// Reads until n bytes or the end; what came.
std::string ReadN(int fd, size_t n) {
    std::string got;
    char buf[65536];
    while (got.size() < n) {
        ssize_t r = recv(fd, buf, sizeof buf, 0);
        if (r <= 0) break;
        got.append(buf, static_cast<size_t>(r));
    }
    return got;
}

using Clock = std::chrono::steady_clock;

TEST(LatencyProxy, DelaysEachWayKeepsOrderAndPassesTheEndOn) {
    for (int oneWayMs : {0, 40}) {
        SCOPED_TRACE(oneWayMs);
        EchoServer echo;
        harness::LatencyProxy proxy(echo.Port(), oneWayMs);
        ASSERT_TRUE(proxy.Start());
        int fd = Connect(proxy.Port());
        ASSERT_GE(fd, 0);

        auto start = Clock::now();
        ASSERT_EQ(send(fd, "ping", 4, 0), 4);
        EXPECT_EQ(ReadN(fd, 4), "ping");
        auto roundTrip = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        EXPECT_GE(roundTrip, 2 * oneWayMs);

        // Many writes in a row, larger than any socket buffer: all of it,
        // in order, however the proxy's reads cut it.
        std::string big;
        for (int i = 0; big.size() < 3 * 1024 * 1024; ++i) big += std::to_string(i) + ",";
        std::thread writer([&] {
            for (size_t at = 0; at < big.size(); at += 1000)
                send(fd, big.data() + at, std::min<size_t>(1000, big.size() - at), MSG_NOSIGNAL);
            shutdown(fd, SHUT_WR);
        });
        std::string back = ReadN(fd, big.size() + 1);
        writer.join();
        EXPECT_TRUE(back == big) << back.size() << " of " << big.size() << " bytes came back";
        // The client's end reached the server, whose close came back.
        char c;
        EXPECT_EQ(recv(fd, &c, 1, 0), 0);
        close(fd);
    }
}

}  // namespace
