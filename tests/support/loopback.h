// Sockets on 127.0.0.1 on the kernel's own API, for the scripted servers,
// the harness's peers and relays, and the benchmarks' minimal clients. No
// socket header comes with it, so that tests on the layer's Winsock can
// use it too.
#pragma once
#include <cstddef>

namespace harness {

// The connected descriptor (close-on-exec, TCP_NODELAY), or -1.
int ConnectLoopback(unsigned short port);

// A close-on-exec socket of type (SOCK_STREAM or SOCK_DGRAM, with
// SOCK_NONBLOCK if wanted) bound to port *port of 127.0.0.1, or to a free
// one if *port is 0; *port is then the port bound. -1 (and *port as it
// was) if that port cannot be had.
int BindLoopback(int type, unsigned short* port);

// A close-on-exec TCP socket listening on a free port of 127.0.0.1, whose
// number goes to *port; flags may add SOCK_NONBLOCK. -1 on failure.
int ListenLoopback(unsigned short* port, int flags = 0);

// A port of 127.0.0.1 on which nothing listens: a connect there is
// refused. It stays bound, never listening, while the process lives, so
// that no other program's server can take it in the meantime.
unsigned short UnusedLoopbackPort();

// Writes all n bytes to a blocking socket (a peer's close is no signal);
// false when the connection took fewer.
bool SendAll(int fd, const char* p, size_t n);

}  // namespace harness
