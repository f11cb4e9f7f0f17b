// The kernel's errno values as Windows Sockets error numbers.
#pragma once

namespace platform {

// The WSAE number for an errno value; 0 stays 0. Values without a Winsock
// counterpart become WSAENETDOWN, Winsock's "the network subsystem failed".
int WSAErrorFromErrno(int err);

// True for the errors that end a connection attempt (refused, unreachable,
// timed out, ...): a non-blocking connect reports these through FD_CONNECT
// rather than from the call, even when the kernel knew them at once.
bool IsConnectOutcome(int wsaError);

}  // namespace platform
