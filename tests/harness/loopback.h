// A blocking TCP connection to a port of 127.0.0.1, for the test servers'
// relays and the benchmarks' own minimal clients.
#pragma once

namespace harness {

// The connected descriptor (close-on-exec, TCP_NODELAY), or -1.
int ConnectLoopback(unsigned short port);

}  // namespace harness
