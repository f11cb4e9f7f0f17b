// The layer's extension of Windows Sockets: TLS on a connected stream
// socket, with the certificate checked against the system's trust store
// and the server's name. One header for both builds: over the kernel's
// sockets and OpenSSL here, over Winsock and Schannel on Windows.
#pragma once
#include <winsock.h>

// The TLS handshake that WSASecureSocket started has
// ended; the error is 0 when the connection is now secure. Its bit lies
// above every event of Winsock 2 (FD_QOS 0x40 to FD_ADDRESS_LIST_CHANGE
// 0x200) and within the select reply's 16-bit event word.
#define FD_SECURE 0x4000

// Why a TLS handshake failed (WSAGetLastError, the FD_SECURE error).
#define WSAETLSFAILED (WSABASEERR + 150)     // no common protocol, a bad alert, not TLS at all
#define WSAETLSUNTRUSTED (WSABASEERR + 151)  // certificate from an authority that is not trusted
#define WSAETLSEXPIRED (WSABASEERR + 152)    // certificate expired or not valid yet
#define WSAETLSHOSTNAME (WSABASEERR + 153)   // certificate made out for another name
#define WSAETLSCERT (WSABASEERR + 154)       // certificate refused for another reason
#define WSAETLSNOTREADY (WSABASEERR + 155)   // the trust store could not be loaded
#define WSAETLSPLAIN (WSABASEERR + 156)      // the peer's first bytes were plain text, not TLS

// TLS on a connected stream socket. WSASecureSocket
// starts the client handshake (TLS 1.2 at least, the certificate checked
// against the system's trust store and against lpszHost, a name or a dotted
// address) and returns WSAEWOULDBLOCK; FD_SECURE reports its end, with
// WSAETIMEDOUT when it took longer than lTimeoutMs. Until then send fails
// with WSAENOTCONN and recv finds nothing (WSAEWOULDBLOCK); afterwards both
// carry the plain text and FD_READ, FD_WRITE and FD_CLOSE follow it. PLATFORM_TLS_CA_FILE names a
// file of authorities trusted besides the system's (the tests' own).
int WSASecureSocket(SOCKET s, const char* lpszHost, long lTimeoutMs);
// The library's own words for the last handshake failure on s, for a
// detail line; empty when there was none.
int WSAGetSecureErrorText(SOCKET s, char* lpszBuf, int iBufLen);
