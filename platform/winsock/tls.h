// The secure side of a connected socket: OpenSSL over memory buffers, fed
// from the kernel socket by the reactor, so that the handshake and every
// read and write advance on readiness and nothing ever blocks.
#pragma once
#include <cstddef>
#include <cstdint>

#include "socktable.h"

namespace platform::ws {

// Starts the client handshake on a connected socket; 0 or a WSAE number.
int TlsStart(Sock* s, const char* host, long timeoutMs);
// Forgets the secure side (sending a close alert if it can at once).
void TlsFree(Sock* s);

// send and recv of a secure socket: bytes taken or given (0 after the
// peer's close), or -WSAE number.
long TlsSend(Sock* s, const char* buf, size_t len);
long TlsRecv(Sock* s, char* buf, size_t len, bool peek);
unsigned long TlsReadable(const Sock* s);

// The reactor side: what to watch for, and what to do when it comes.
uint32_t TlsInterest(const Sock* s);
void TlsOnReady(Sock* s, uint32_t ev);

// The library's words for the last handshake failure ("" when none).
const char* TlsFailureText(const Sock* s);

}  // namespace platform::ws
