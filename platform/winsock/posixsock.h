// The kernel's socket calls behind the Winsock layer. They live in a
// translation unit of their own because winsock.h declares its own sockaddr
// and friends, which the kernel's headers declare differently; this
// interface speaks only plain integers so that both sides can include it.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform::px {

// An IPv4 address and port, both in network byte order.
struct Addr {
    uint32_t addr = 0;
    uint16_t port = 0;
};

// Flag bits for Send and Recv (the kernel's own values are mapped inside).
enum : int { kOob = 1, kPeek = 2, kDontRoute = 4 };

// Socket options that Winsock knows, named apart from any numbering.
enum class Option {
    Debug, AcceptConn, ReuseAddr, KeepAlive, DontRoute, Broadcast, OobInline,
    SndBuf, RcvBuf, Error, Type, TcpNoDelay
};

// Every call returns a non-negative result on success and -errno on failure.
int Socket();  // a new IPv4 stream socket, blocking, close-on-exec
int Close(int fd);
int SetNonBlocking(int fd, bool on);
int Connect(int fd, Addr to);
int Bind(int fd, Addr at);
int Listen(int fd, int backlog);
int Accept(int fd, Addr* from);  // the new descriptor (blocking)
int PeerName(int fd, Addr* out);
int SockName(int fd, Addr* out);
long Send(int fd, const char* buf, size_t len, int flags);  // never raises SIGPIPE
long Recv(int fd, char* buf, size_t len, int flags);
int BytesReadable(int fd, unsigned long* n);
int Shutdown(int fd, int how);  // 0 receive, 1 send, 2 both
// The socket's pending error (SO_ERROR), cleared by reading: an errno value.
int PendingError(int fd);
// Without consuming anything: 1 when the peer's orderly close is next,
// 0 when data or nothing is there yet, -errno when the connection broke.
int PeekEof(int fd);
int HostName(char* buf, size_t len);

int GetIntOption(int fd, Option opt, int* value);
int SetIntOption(int fd, Option opt, int value);
int GetLinger(int fd, int* onoff, int* seconds);
int SetLinger(int fd, int onoff, int seconds);

}  // namespace platform::px
