// The kernel's socket calls behind the Winsock layer (see posixsock.h).
#include "posixsock.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::px {
namespace {

// Wraps the kernel's IPv4 TCP socket calls so that callers get errors as return values and need
// not read errno. A failure comes back as a negative errno, mostly by way of Result; PendingError
// differs and gives the error as a positive number. Addresses stay in network byte order
// throughout, while flags and options are translated by KernelFlags and KernelOption before the
// kernel sees them. Connect, Accept, Send and Recv repeat a call that a signal interrupted.
int Result(int r) { return r < 0 ? -errno : r; }

sockaddr_in ToKernel(Addr a) {
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = a.port;
    sin.sin_addr.s_addr = a.addr;
    return sin;
}

int FromKernel(const sockaddr_storage& ss, socklen_t len, Addr* out) {
    // On a refusal out is left as it was.
    if (ss.ss_family != AF_INET || len < sizeof(sockaddr_in)) return -EAFNOSUPPORT;
    sockaddr_in sin;
    std::memcpy(&sin, &ss, sizeof sin);
    out->addr = sin.sin_addr.s_addr;
    out->port = sin.sin_port;
    return 0;
}

// Bits other than these three are dropped without an error.
int KernelFlags(int flags) {
    int k = 0;
    if (flags & kOob) k |= MSG_OOB;
    if (flags & kPeek) k |= MSG_PEEK;
    if (flags & kDontRoute) k |= MSG_DONTROUTE;
    return k;
}

// The level is SOL_SOCKET unless a case replaces it, as TcpNoDelay does. False makes the callers
// answer -ENOPROTOOPT.
bool KernelOption(Option opt, int* level, int* name) {
    *level = SOL_SOCKET;
    switch (opt) {
    case Option::Debug: *name = SO_DEBUG; return true;
    case Option::AcceptConn: *name = SO_ACCEPTCONN; return true;
    case Option::ReuseAddr: *name = SO_REUSEADDR; return true;
    case Option::KeepAlive: *name = SO_KEEPALIVE; return true;
    case Option::DontRoute: *name = SO_DONTROUTE; return true;
    case Option::Broadcast: *name = SO_BROADCAST; return true;
    case Option::OobInline: *name = SO_OOBINLINE; return true;
    case Option::SndBuf: *name = SO_SNDBUF; return true;
    case Option::RcvBuf: *name = SO_RCVBUF; return true;
    case Option::Error: *name = SO_ERROR; return true;
    case Option::Type: *name = SO_TYPE; return true;
    case Option::TcpNoDelay: *level = IPPROTO_TCP; *name = TCP_NODELAY; return true;
    }
    return false;
}

}  // namespace

int Socket() { return Result(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP)); }

// Not repeated after EINTR: Linux has released the descriptor by then, and a second close could
// hit a new one with the same number.
int Close(int fd) { return Result(::close(fd)); }

int SetNonBlocking(int fd, bool on) {
    // The present flags are read first so that only O_NONBLOCK changes.
    int fl = ::fcntl(fd, F_GETFL);
    if (fl < 0) return -errno;
    fl = on ? (fl | O_NONBLOCK) : (fl & ~O_NONBLOCK);
    return Result(::fcntl(fd, F_SETFL, fl));
}

int Connect(int fd, Addr to) {
    sockaddr_in sin = ToKernel(to);
    int r;
    do {
        r = ::connect(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
    } while (r < 0 && errno == EINTR);
    // On a non-blocking socket an attempt under way comes back as -EINPROGRESS; PendingError tells
    // its outcome once the socket is writable.
    return Result(r);
}

int Bind(int fd, Addr at) {
    sockaddr_in sin = ToKernel(at);
    return Result(::bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin));
}

int Listen(int fd, int backlog) { return Result(::listen(fd, backlog)); }

int Accept(int fd, Addr* from) {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    int r;
    do {
        // Linux does not pass on the listener's O_NONBLOCK, so the new socket blocks until
        // SetNonBlocking is called on it.
        r = ::accept4(fd, reinterpret_cast<sockaddr*>(&ss), &len, SOCK_CLOEXEC);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return -errno;
    if (from) FromKernel(ss, len, from);
    return r;
}

int PeerName(int fd, Addr* out) {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&ss), &len) < 0) return -errno;
    return FromKernel(ss, len, out);
}

int SockName(int fd, Addr* out) {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len) < 0) return -errno;
    return FromKernel(ss, len, out);
}

long Send(int fd, const char* buf, size_t len, int flags) {
    ssize_t r;
    do {
        // Without MSG_NOSIGNAL, sending on a broken connection would raise SIGPIPE, which by
        // default ends the program; now it is -EPIPE. The count returned may be less than len.
        r = ::send(fd, buf, len, KernelFlags(flags) | MSG_NOSIGNAL);
    } while (r < 0 && errno == EINTR);
    return r < 0 ? -errno : static_cast<long>(r);
}

// A request-and-reply client reads a reply and then sends its next
// request; a server that writes one reply in two pieces without
// TCP_NODELAY holds the second piece until the first is acknowledged, and
// the kernel delays that acknowledgement by up to 40 ms in the hope of
// sending it with the next request. Quick acknowledgement mode ends that
// wait, but the kernel leaves it again on its own, so it is asked for after
// every read that emptied what had come (one that filled the buffer is
// followed by another read at once, and the stream is still flowing);
// asking also sends an acknowledgement that is due at once.
static void AcknowledgeAtOnce(int fd) {
    // The call's result is ignored, since a refusal costs only the delay and not the data just
    // read.
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

long Recv(int fd, char* buf, size_t len, int flags) {
    ssize_t r;
    do {
        r = ::recv(fd, buf, len, KernelFlags(flags));
    } while (r < 0 && errno == EINTR);
    if (r > 0 && static_cast<size_t>(r) < len && !(flags & kPeek)) AcknowledgeAtOnce(fd);
    return r < 0 ? -errno : static_cast<long>(r);
}

// A count of 0 does not tell a quiet connection from a closed one; PeekEof does. On failure n is
// not written.
int BytesReadable(int fd, unsigned long* n) {
    int avail = 0;
    if (::ioctl(fd, FIONREAD, &avail) < 0) return -errno;
    *n = avail < 0 ? 0 : static_cast<unsigned long>(avail);
    return 0;
}

int Shutdown(int fd, int how) {
    static const int kHow[] = {SHUT_RD, SHUT_WR, SHUT_RDWR};
    // Checked before how is used as an index: 0 ends receiving, 1 sending, 2 both.
    if (how < 0 || how > 2) return -EINVAL;
    return Result(::shutdown(fd, kHow[how]));
}

// Reading SO_ERROR also clears it, so a second call may give 0 and the caller must keep the first
// result.
int PendingError(int fd) {
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0) return errno;
    return err;
}

// Gives 1 when the peer has closed and everything before that was read, 0 when data waits or
// nothing is known yet, and a negative errno when the connection is broken. The peeked byte stays
// for Recv, and MSG_DONTWAIT keeps even a blocking socket from waiting.
int PeekEof(int fd) {
    char c;
    ssize_t r = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    if (r == 0) return 1;
    if (r > 0) return 0;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    return -errno;
}

int HostName(char* buf, size_t len) { return Result(::gethostname(buf, len)); }

int GetIntOption(int fd, Option opt, int* value) {
    int level, name;
    if (!KernelOption(opt, &level, &name)) return -ENOPROTOOPT;
    // The kernel reads len as the room in value, so it must be set before the call.
    socklen_t len = sizeof *value;
    return Result(::getsockopt(fd, level, name, value, &len));
}

int SetIntOption(int fd, Option opt, int value) {
    int level, name;
    if (!KernelOption(opt, &level, &name)) return -ENOPROTOOPT;
    return Result(::setsockopt(fd, level, name, &value, sizeof value));
}

int GetLinger(int fd, int* onoff, int* seconds) {
    struct linger l{};
    socklen_t len = sizeof l;
    if (::getsockopt(fd, SOL_SOCKET, SO_LINGER, &l, &len) < 0) return -errno;
    *onoff = l.l_onoff;
    *seconds = l.l_linger;
    return 0;
}

// With onoff set and 0 seconds, a later close resets the connection and discards unsent data; with
// more, a blocking close may wait that long for it to go out.
int SetLinger(int fd, int onoff, int seconds) {
    struct linger l{};
    l.l_onoff = onoff;
    l.l_linger = seconds;
    return Result(::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l));
}

}  // namespace platform::px
