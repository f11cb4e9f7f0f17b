// Stand-in for the two Winsock calls the clients make outside the socket,
// while the layer's Winsock is not in the tree.
#include <winsock.h>
#include <unistd.h>

static int s_iLastError;
int WSAGetLastError(void) { return s_iLastError; }
int gethostname(char* name, int namelen) {
    if (::gethostname(name, static_cast<size_t>(namelen)) == 0) return 0;
    s_iLastError = WSAEFAULT;
    return SOCKET_ERROR;
}
