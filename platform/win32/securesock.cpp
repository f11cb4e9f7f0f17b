// TLS on a socket in the Windows build: not offered yet. A secure
// connection fails with its reason and nothing goes over the plain one.
#include <winsock.h>

#include <cstdio>

#include "win/securesock.h"

int WSASecureSocket(SOCKET, const char*, long) {
    WSASetLastError(WSAEOPNOTSUPP);
    return SOCKET_ERROR;
}

int WSAGetSecureErrorText(SOCKET, char* lpszBuf, int iBufLen) {
    if (!lpszBuf || iBufLen <= 0) return 0;
    int n = std::snprintf(lpszBuf, static_cast<size_t>(iBufLen), "%s",
                          "This build of the program has no secure connections.");
    return n < 0 ? 0 : (n < iBufLen ? n : iBufLen - 1);
}
