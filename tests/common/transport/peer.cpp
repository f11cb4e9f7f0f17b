// TestPeer over the kernel's sockets.
#include "peer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "loopback.h"

// Binds a listening TCP socket to loopback and serves one connection at a time. A constructor that
// fails at any step leaves m_listen at -1, which makes Accept return false. ReadAvailable and
// Write work on the connection Accept stored, and bytes read pile up in m_received, which outlives
// the connection.
TestPeer::TestPeer(int rcvbuf) {
    // The receive buffer is set before listening: the connections accepted
    // inherit it, and the window they offer is sized from it.
    unsigned short port = 0;
    int fd = harness::BindLoopback(SOCK_STREAM, &port);
    if (fd < 0) return;
    if (rcvbuf > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    if (listen(fd, 8) != 0) {
        close(fd);
        return;
    }
    m_listen = fd;
    m_port = port;
}

TestPeer::~TestPeer() {
    CloseConnection();
    CloseListener();
}

bool TestPeer::Accept(int timeoutMs) {
    if (m_listen < 0) return false;
    pollfd p{m_listen, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) != 1) return false;
    // accept4 makes the connection non-blocking at once, so ReadAvailable can drain it without
    // stalling the thread that pumps messages.
    m_conn = accept4(m_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    return m_conn >= 0;
}

bool TestPeer::ReadAvailable() {
    if (m_conn < 0 || m_eof) return false;
    char buf[65536];
    for (;;) {
        ssize_t n = recv(m_conn, buf, sizeof buf, 0);
        if (n > 0) {
            m_received.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n == 0) m_eof = true;
        if (n < 0 && errno == EINTR) continue;
        // True only when the socket is drained but still open; end of file and other errors give
        // false.
        return !m_eof && (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
    }
}

bool TestPeer::Write(const std::string& data) {
    if (m_conn < 0) return false;
    return send(m_conn, data.data(), data.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(data.size());
}

void TestPeer::CloseConnection() {
    if (m_conn >= 0) close(m_conn);
    m_conn = -1;
}

void TestPeer::CloseListener() {
    if (m_listen >= 0) close(m_listen);
    m_listen = -1;
}
