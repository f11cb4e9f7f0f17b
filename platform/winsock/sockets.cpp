// The Berkeley-style calls of Windows Sockets over the kernel's sockets:
// socket, connect, send, recv, closesocket, bind, listen, accept, the name,
// option and control calls, shutdown and gethostname.
#include <cerrno>
#include <cstring>

#include "platform/netfault.h"
#include "posixsock.h"
#include "socktable.h"
#include "tls.h"
#include "wsaerror.h"

using namespace platform;
using namespace platform::ws;

namespace {

// Winsock's send flag for "bypass routing"; winsock.h leaves it out.
constexpr int kMsgDontRoute = 0x4;

// Takes a failed px result as it came, still negative: -EINVAL becomes EINVAL, is translated to a
// Winsock code and stored as the last error. A positive errno, such as the one Destroy returns,
// must not be passed here.
int FailErrno(int negErrno) { return Fail(WSAErrorFromErrno(-negErrno)); }

// Reads an IPv4 socket address from the caller, who may hand any sockaddr.
int ReadAddr(const struct sockaddr* name, int namelen, px::Addr* out) {
    if (!name || namelen < static_cast<int>(sizeof(sockaddr_in))) return WSAEFAULT;
    sockaddr_in sin;
    // Copied rather than cast, since the caller's bytes need not be aligned for a sockaddr_in. The
    // length check above keeps the copy inside the caller's buffer. Address and port stay in
    // network order throughout.
    std::memcpy(&sin, name, sizeof sin);
    if (sin.sin_family != AF_INET) return WSAEAFNOSUPPORT;
    out->addr = sin.sin_addr.s_addr;
    out->port = sin.sin_port;
    return 0;
}

// namelen is read as the room available and then overwritten with the size used. accept,
// getpeername and getsockname make the same checks before they touch the kernel, which is why they
// ignore this result.
int WriteAddr(const px::Addr& a, struct sockaddr* name, int* namelen) {
    if (!name || !namelen || *namelen < static_cast<int>(sizeof(sockaddr_in))) return WSAEFAULT;
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = a.port;
    sin.sin_addr.s_addr = a.addr;
    std::memcpy(name, &sin, sizeof sin);
    *namelen = sizeof sin;
    return 0;
}

// Winsock's option numbers as the kernel side names them.
bool OptionFor(int level, int optname, px::Option* opt, int* error) {
    // Exactly one output is written: opt on true, error on false. A known level with an unknown
    // option gives WSAENOPROTOOPT, while an unknown level gives WSAEINVAL.
    if (level == SOL_SOCKET) {
        switch (optname) {
        case SO_DEBUG: *opt = px::Option::Debug; return true;
        case SO_ACCEPTCONN: *opt = px::Option::AcceptConn; return true;
        case SO_REUSEADDR: *opt = px::Option::ReuseAddr; return true;
        case SO_KEEPALIVE: *opt = px::Option::KeepAlive; return true;
        case SO_DONTROUTE: *opt = px::Option::DontRoute; return true;
        case SO_BROADCAST: *opt = px::Option::Broadcast; return true;
        case SO_OOBINLINE: *opt = px::Option::OobInline; return true;
        case SO_SNDBUF: *opt = px::Option::SndBuf; return true;
        case SO_RCVBUF: *opt = px::Option::RcvBuf; return true;
        case SO_ERROR: *opt = px::Option::Error; return true;
        case SO_TYPE: *opt = px::Option::Type; return true;
        default: *error = WSAENOPROTOOPT; return false;
        }
    }
    if (level == IPPROTO_TCP) {
        if (optname == TCP_NODELAY) {
            *opt = px::Option::TcpNoDelay;
            return true;
        }
        *error = WSAENOPROTOOPT;
        return false;
    }
    *error = WSAEINVAL;
    return false;
}

// A new connect attempt starts the connection's events afresh.
void ResetConnection(Sock* k) {
    // connectReported is set to true here because it means that no FD_CONNECT is owed. connect
    // turns it false only once the kernel has an attempt in progress.
    k->readPosted = k->acceptPosted = k->writeArmed = k->waitDrain = false;
    k->connectReported = true;
    k->connectError = 0;
    k->eof = false;
    k->brokenError = 0;
    k->closeReported = false;
}

}  // namespace

SOCKET socket(int af, int type, int protocol) {
    if (!Started()) {
        SetError(WSANOTINITIALISED);
        return INVALID_SOCKET;
    }
    int error = 0;
    if (af != AF_INET) error = WSAEAFNOSUPPORT;
    else if (type != SOCK_STREAM) error = WSAESOCKTNOSUPPORT;
    else if (protocol != 0 && protocol != IPPROTO_TCP) error = WSAEPROTONOSUPPORT;
    if (error) {
        SetError(error);
        return INVALID_SOCKET;
    }
    int fd = px::Socket();
    if (fd < 0) {
        SetError(WSAErrorFromErrno(-fd));
        return INVALID_SOCKET;
    }
    Sock* k = Create(fd);
    // With the table full no record owns the descriptor, so it has to be closed here or it would
    // leak.
    if (!k) {
        px::Close(fd);
        SetError(WSAEMFILE);
        return INVALID_SOCKET;
    }
    return k->id;
}

int connect(SOCKET s, const struct sockaddr* name, int namelen) {
    Sock* k = Lookup(s);
    if (!k) return SOCKET_ERROR;
    px::Addr to;
    if (int e = ReadAddr(name, namelen, &to)) return Fail(e);
    if (to.addr == INADDR_ANY || to.port == 0) return Fail(WSAEADDRNOTAVAIL);
    // Idle and ConnectFailed pass, so a socket whose attempt failed may try again. The refusals
    // come before ResetConnection, which would otherwise wipe the event state of a connection that
    // is still in use.
    switch (k->phase) {
    case Phase::Connecting: return Fail(WSAEALREADY);
    case Phase::Connected: return Fail(WSAEISCONN);
    case Phase::Listening: return Fail(WSAEINVAL);
    default: break;
    }
    ResetConnection(k);

    // An injected fault takes the place of the kernel call and follows the same two paths as a
    // real failure: a blocking socket gets the error as the result, a non-blocking one gets
    // WSAEWOULDBLOCK now and the error through FinishConnect.
    if (int fault = NetFaultTakeConnect(to.addr, to.port)) {
        if (!k->nonBlocking) return Fail(fault);
        FinishConnect(k, fault);
        return Fail(WSAEWOULDBLOCK);
    }

    int r = px::Connect(k->fd, to);
    if (!k->nonBlocking) {
        if (r < 0) return FailErrno(r);
        k->phase = Phase::Connected;
        k->writeArmed = true;
        UpdateWatch(k);
        return 0;
    }
    // Non-blocking: the result always comes as FD_CONNECT, also when the
    // kernel knew it at once.
    if (r == 0) {
        FinishConnect(k, 0);
        return Fail(WSAEWOULDBLOCK);
    }
    if (-r == EINPROGRESS) {
        // The attempt is still running, so FD_CONNECT is now owed. The phase also makes a second
        // connect fail with WSAEALREADY until the attempt ends.
        k->phase = Phase::Connecting;
        k->connectReported = false;
        UpdateWatch(k);
        return Fail(WSAEWOULDBLOCK);
    }
    // Immediate errors are of two kinds. One that counts as the outcome of an attempt is delivered
    // through FinishConnect, like a late failure; any other is returned directly, with no event
    // and the phase unchanged.
    int e = WSAErrorFromErrno(-r);
    if (IsConnectOutcome(e)) {
        FinishConnect(k, e);
        return Fail(WSAEWOULDBLOCK);
    }
    return Fail(e);
}

int send(SOCKET s, const char* buf, int len, int flags) {
    Sock* k = Lookup(s);
    if (!k) return SOCKET_ERROR;
    // A null buffer is accepted when len is 0. The sign of len must be checked before the casts to
    // size_t below, which would turn -1 into a huge length.
    if (len < 0 || (!buf && len > 0)) return Fail(WSAEFAULT);
    if (flags & ~(MSG_OOB | kMsgDontRoute)) return Fail(WSAEINVAL);
    if (k->phase != Phase::Connected) return Fail(WSAENOTCONN);
    if (k->sendShut) return Fail(WSAESHUTDOWN);
    if (k->tls) {
        if (flags & MSG_OOB) return Fail(WSAEOPNOTSUPP);
        // A negative result here is already a negated Winsock code, not an errno as from px::Send,
        // so it goes to Fail and must not be translated again.
        long t = TlsSend(k, buf, static_cast<size_t>(len));
        return t >= 0 ? static_cast<int>(t) : Fail(static_cast<int>(-t));
    }
    long r = px::Send(k->fd, buf, static_cast<size_t>(len),
                      ((flags & MSG_OOB) ? px::kOob : 0) | ((flags & kMsgDontRoute) ? px::kDontRoute : 0));
    if (r >= 0) return static_cast<int>(r);
    if (-r == EAGAIN || -r == EWOULDBLOCK) {
        // FD_WRITE again once the socket can take more.
        k->writeArmed = true;
        UpdateWatch(k);
        return Fail(WSAEWOULDBLOCK);
    }
    // EPIPE only says that the connection is gone. When an earlier break was recorded, its error
    // tells the caller why, so that one is reported instead.
    if (-r == EPIPE && k->brokenError) return Fail(k->brokenError);
    return FailErrno(static_cast<int>(r));
}

int recv(SOCKET s, char* buf, int len, int flags) {
    Sock* k = Lookup(s);
    if (!k) return SOCKET_ERROR;
    if (len < 0 || (!buf && len > 0)) return Fail(WSAEFAULT);
    if (flags & ~(MSG_OOB | MSG_PEEK)) return Fail(WSAEINVAL);
    if (k->phase != Phase::Connected) return Fail(WSAENOTCONN);
    if (k->tls) {
        if (flags & MSG_OOB) return Fail(WSAEOPNOTSUPP);
        long t = TlsRecv(k, buf, static_cast<size_t>(len), (flags & MSG_PEEK) != 0);
        return t >= 0 ? static_cast<int>(t) : Fail(static_cast<int>(-t));
    }
    long r = px::Recv(k->fd, buf, static_cast<size_t>(len),
                      ((flags & MSG_OOB) ? px::kOob : 0) | ((flags & MSG_PEEK) ? px::kPeek : 0));
    // recv re-enables FD_READ: what is left will be reported again.
    k->readPosted = false;
    // Both flags are cleared before the result is examined, so a peek, an empty read or a failed
    // one re-enables the event just as a successful read does.
    k->waitDrain = false;
    UpdateWatch(k);
    if (r > 0) return static_cast<int>(r);
    // A request for 0 bytes also ends up here with 0, which says nothing about the peer; the len
    // test keeps it from being reported as a broken connection.
    if (r == 0) {
        // The reset that FD_CLOSE reported took the kernel's error with it.
        if (k->brokenError && len > 0) return Fail(k->brokenError);
        return 0;
    }
    if (-r == EAGAIN || -r == EWOULDBLOCK) return Fail(WSAEWOULDBLOCK);
    return FailErrno(static_cast<int>(r));
}

int closesocket(SOCKET s) {
    Sock* k = Lookup(s);
    if (!k) return SOCKET_ERROR;
    // Destroy returns a positive errno, hence no FailErrno. The record is gone even when closing
    // the descriptor failed, so k must not be used after this call and the number is no longer
    // valid.
    int err = Destroy(s);
    return err ? Fail(WSAErrorFromErrno(err)) : 0;
}

int bind(SOCKET s, const struct sockaddr* addr, int namelen) {
    Sock* k = Lookup(s);
    if (!k) return SOCKET_ERROR;
    px::Addr at;
    if (int e = ReadAddr(addr, namelen, &at)) return Fail(e);
    int r = px::Bind(k->fd, at);
    return r < 0 ? FailErrno(r) : 0;
}

int listen(SOCKET s, int backlog) {
    Sock* k = Lookup(s);
    if (!k) return SOCKET_ERROR;
    if (k->phase == Phase::Connected || k->phase == Phase::Connecting) return Fail(WSAEISCONN);
    // Winsock listens only on a bound socket; the kernel would pick a port.
    px::Addr self;
    if (px::SockName(k->fd, &self) < 0 || self.port == 0) return Fail(WSAEINVAL);
    // A backlog of 0 or less is raised to 1. A socket that is already listening gets this far too,
    // so a repeated call can change its backlog.
    int r = px::Listen(k->fd, backlog < 1 ? 1 : backlog);
    if (r < 0) return FailErrno(r);
    k->phase = Phase::Listening;
    UpdateWatch(k);
    return 0;
}

SOCKET accept(SOCKET s, struct sockaddr* addr, int* addrlen) {
    Sock* k = Lookup(s);
    if (!k) return INVALID_SOCKET;
    int error = 0;
    // Checked before the kernel's accept, because a connection taken from the queue and then
    // refused for a bad buffer would be lost to the caller.
    if (k->phase != Phase::Listening) error = WSAEINVAL;
    else if (addr && (!addrlen || *addrlen < static_cast<int>(sizeof(sockaddr_in)))) error = WSAEFAULT;
    if (error) {
        SetError(error);
        return INVALID_SOCKET;
    }
    px::Addr from;
    int fd = px::Accept(k->fd, &from);
    // accept re-enables FD_ACCEPT: another waiting connection is reported.
    k->acceptPosted = false;
    UpdateWatch(k);
    if (fd < 0) {
        SetError(-fd == EAGAIN || -fd == EWOULDBLOCK ? WSAEWOULDBLOCK : WSAErrorFromErrno(-fd));
        return INVALID_SOCKET;
    }
    // On Linux an accepted descriptor does not inherit O_NONBLOCK from the listening one, so the
    // mode is set explicitly to agree with the nonBlocking flag copied below.
    if (k->nonBlocking) px::SetNonBlocking(fd, true);
    Sock* n = Create(fd);
    if (!n) {
        px::Close(fd);
        SetError(WSAEMFILE);
        return INVALID_SOCKET;
    }
    k = Find(s);
    // The new socket has the listening socket's properties, its selection
    // included, and can be written to (FD_WRITE is recorded).
    n->nonBlocking = k->nonBlocking;
    n->hwnd = k->hwnd;
    n->msg = k->msg;
    n->events = k->events;
    n->phase = Phase::Connected;
    n->writeArmed = true;
    if (addr) WriteAddr(from, addr, addrlen);
    // Comes last because the watch depends on the selection, phase and writeArmed values just
    // filled in.
    UpdateWatch(n);
    return n->id;
}

int getpeername(SOCKET s, struct sockaddr* name, int* namelen) {
    Sock* k = Lookup(s);
    if (!k) return SOCKET_ERROR;
    if (!name || !namelen || *namelen < static_cast<int>(sizeof(sockaddr_in))) return Fail(WSAEFAULT);
    px::Addr a;
    int r = px::PeerName(k->fd, &a);
    if (r < 0) return FailErrno(r);
    WriteAddr(a, name, namelen);
    return 0;
}

int getsockname(SOCKET s, struct sockaddr* name, int* namelen) {
    Sock* k = Lookup(s);
    if (!k) return SOCKET_ERROR;
    if (!name || !namelen || *namelen < static_cast<int>(sizeof(sockaddr_in))) return Fail(WSAEFAULT);
    px::Addr a;
    int r = px::SockName(k->fd, &a);
    if (r < 0) return FailErrno(r);
    WriteAddr(a, name, namelen);
    return 0;
}

int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen) {
    Sock* k = Lookup(s);
    if (!k) return SOCKET_ERROR;
    if (!optval || !optlen) return Fail(WSAEFAULT);
    if (level == SOL_SOCKET && optname == SO_LINGER) {
        if (*optlen < static_cast<int>(sizeof(struct linger))) return Fail(WSAEFAULT);
        int on, secs;
        int r = px::GetLinger(k->fd, &on, &secs);
        if (r < 0) return FailErrno(r);
        struct linger l;
        // The kernel's values are ints but Winsock's fields hold 16 bits, so the time is clamped
        // rather than cut off: 70000 seconds becomes 65535, where a plain cast would give 4464.
        l.l_onoff = static_cast<u_short>(on ? 1 : 0);
        l.l_linger = static_cast<u_short>(secs < 0 ? 0 : (secs > 0xffff ? 0xffff : secs));
        std::memcpy(optval, &l, sizeof l);
        *optlen = sizeof l;
        return 0;
    }
    px::Option opt;
    int error = 0;
    if (!OptionFor(level, optname, &opt, &error)) return Fail(error);
    if (*optlen < static_cast<int>(sizeof(int))) return Fail(WSAEFAULT);
    int value = 0;
    int r = px::GetIntOption(k->fd, opt, &value);
    if (r < 0) return FailErrno(r);
    // The kernel hands back an errno, which the caller expects as a Winsock code; reading it also
    // clears it. The type needs no translation, since socket creates nothing but streams.
    if (opt == px::Option::Error) value = WSAErrorFromErrno(value);
    else if (opt == px::Option::Type) value = SOCK_STREAM;
    std::memcpy(optval, &value, sizeof value);
    *optlen = sizeof value;
    return 0;
}

int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
    Sock* k = Lookup(s);
    if (!k) return SOCKET_ERROR;
    if (!optval) return Fail(WSAEFAULT);
    if (level == SOL_SOCKET && optname == SO_LINGER) {
        if (optlen < static_cast<int>(sizeof(struct linger))) return Fail(WSAEFAULT);
        struct linger l;
        std::memcpy(&l, optval, sizeof l);
        int r = px::SetLinger(k->fd, l.l_onoff ? 1 : 0, l.l_linger);
        return r < 0 ? FailErrno(r) : 0;
    }
    px::Option opt;
    int error = 0;
    if (!OptionFor(level, optname, &opt, &error)) return Fail(error);
    if (opt == px::Option::Error || opt == px::Option::Type || opt == px::Option::AcceptConn)
        return Fail(WSAENOPROTOOPT);  // read-only
    if (optlen < static_cast<int>(sizeof(int))) return Fail(WSAEFAULT);
    int value;
    std::memcpy(&value, optval, sizeof value);
    int r = px::SetIntOption(k->fd, opt, value);
    return r < 0 ? FailErrno(r) : 0;
}

int ioctlsocket(SOCKET s, long cmd, u_long* argp) {
    Sock* k = Lookup(s);
    if (!k) return SOCKET_ERROR;
    if (!argp) return Fail(WSAEFAULT);
    // The command words have the top bit set: compare them as 32 bits, so
    // that a caller's sign-extended copy matches too.
    uint32_t c = static_cast<uint32_t>(cmd);
    if (c == static_cast<uint32_t>(FIONBIO)) {
        bool on = *argp != 0;
        // A socket with a selection stays non-blocking.
        if (!on && k->events) return Fail(WSAEINVAL);
        int r = px::SetNonBlocking(k->fd, on);
        if (r < 0) return FailErrno(r);
        // Recorded only after the kernel accepted the change, because connect and accept choose
        // their behaviour by this flag and it must match the descriptor's real mode.
        k->nonBlocking = on;
        return 0;
    }
    if (c == static_cast<uint32_t>(FIONREAD)) {
        unsigned long n = 0;
        // On a secure socket the kernel would count encrypted bytes, so the TLS side is asked for
        // the count. A socket that is neither secure nor connected reports 0 and succeeds.
        if (k->tls) {
            n = TlsReadable(k);
        } else if (k->phase == Phase::Connected) {
            int r = px::BytesReadable(k->fd, &n);
            if (r < 0) return FailErrno(r);
        }
        *argp = n;
        return 0;
    }
    return Fail(WSAEINVAL);
}

int shutdown(SOCKET s, int how) {
    Sock* k = Lookup(s);
    if (!k) return SOCKET_ERROR;
    if (how < 0 || how > 2) return Fail(WSAEINVAL);
    if (k->phase != Phase::Connected) return Fail(WSAENOTCONN);
    int r = px::Shutdown(k->fd, how);
    if (r < 0) return FailErrno(r);
    // how is 0 for receiving, 1 for sending and 2 for both, so 2 satisfies both tests and sets
    // both flags. send checks sendShut to answer WSAESHUTDOWN.
    if (how >= 1) k->sendShut = true;
    if (how != 1) k->recvShut = true;
    UpdateWatch(k);
    return 0;
}

int gethostname(char* name, int namelen) {
    if (!Started()) return Fail(WSANOTINITIALISED);
    if (!name || namelen <= 0) return Fail(WSAEFAULT);
    char host[256] = {};
    // One byte less than the buffer is offered, so the zero at the end survives and strlen stops
    // there even if the name came back cut off without a terminator.
    int r = px::HostName(host, sizeof host - 1);
    if (r < 0) return FailErrno(r);
    size_t n = std::strlen(host);
    // The terminator needs room too: the name "box" takes 4 bytes, so a namelen of 3 fails and
    // leaves the caller's buffer untouched.
    if (n + 1 > static_cast<size_t>(namelen)) return Fail(WSAEFAULT);
    std::memcpy(name, host, n + 1);
    return 0;
}
