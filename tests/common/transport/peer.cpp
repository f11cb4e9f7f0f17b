// TestPeer over the kernel's sockets.
#include "peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

int ListenOnLoopback(int rcvbuf, unsigned short* port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (rcvbuf > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sin;
    if (bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0 || listen(fd, 8) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &len) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(sin.sin_port);
    return fd;
}

}  // namespace

TestPeer::TestPeer(int rcvbuf) { m_listen = ListenOnLoopback(rcvbuf, &m_port); }

TestPeer::~TestPeer() {
    CloseConnection();
    CloseListener();
}

bool TestPeer::Accept(int timeoutMs) {
    if (m_listen < 0) return false;
    pollfd p{m_listen, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) != 1) return false;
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

unsigned short UnusedLoopbackPort() {
    // Bound but never listening: connects there are refused, and the port
    // stays ours while the socket lives (it is leaked for the test's life).
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sin;
    bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
    getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &len);
    return ntohs(sin.sin_port);
}
