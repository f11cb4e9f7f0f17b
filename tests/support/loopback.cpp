#include "loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace harness {

namespace {

sockaddr_in LoopbackAddr(unsigned short port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

}  // namespace

int ConnectLoopback(unsigned short port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a = LoopbackAddr(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

int BindLoopback(int type, unsigned short* port) {
    int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a = LoopbackAddr(*port);
    socklen_t len = sizeof a;
    // With port 0 the kernel picks one during bind, so getsockname is needed to learn the number.
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
}

int ListenLoopback(unsigned short* port, int flags) {
    // Starting from 0 asks for a free port whatever *port held; the caller's variable changes only
    // once listen has succeeded.
    unsigned short bound = 0;
    int fd = BindLoopback(SOCK_STREAM | flags, &bound);
    if (fd < 0) return -1;
    if (listen(fd, 16) != 0) {
        close(fd);
        return -1;
    }
    *port = bound;
    return fd;
}

unsigned short UnusedLoopbackPort() {
    unsigned short port = 0;
    BindLoopback(SOCK_STREAM, &port);  // the descriptor is kept on purpose
    return port;
}

bool SendAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
        // An interrupted send wrote nothing, so it is repeated with the same pointer and count. A
        // partial one moves both: 4 of 10 bytes taken leaves 6 to send.
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

}  // namespace harness
