// WSAStartup and WSACleanup, and the last error.
#include <cstdlib>
#include <cstring>

#include "aresdriver.h"
#include "hostlookup.h"
#include "socktable.h"

using namespace platform::ws;

namespace {

constexpr WORD kVersion = MAKEWORD(1, 1);

}  // namespace

// Start-up is counted: every successful WSAStartup needs its WSACleanup, and
// the last one closes what is left and cancels every lookup.
//
// PLATFORM_DNS_SERVERS: when set (for example "127.0.0.1:5353", or several
// separated by commas), host lookups ask only these name servers, skip the
// hosts file and append no search domains. Tests use it to run their own
// name server; it is read by the first WSAStartup. Without it the system's
// resolver configuration (/etc/resolv.conf, /etc/hosts) is used.
int WSAStartup(WORD wVersionRequired, LPWSADATA lpWSAData) {
    BYTE major = LOBYTE(wVersionRequired);
    BYTE minor = HIBYTE(wVersionRequired);
    if (major < 1) return WSAVERNOTSUPPORTED;
    if (!lpWSAData) return WSAEFAULT;
    WSADATA d{};
    // A 1.0 program gets 1.0; anything newer is offered 1.1, the highest.
    d.wVersion = (major == 1 && minor == 0) ? MAKEWORD(1, 0) : kVersion;
    d.wHighVersion = kVersion;
    std::strcpy(d.szDescription, "Windows Sockets 1.1 over the kernel's sockets");
    std::strcpy(d.szSystemStatus, "Running");
    d.iMaxSockets = static_cast<unsigned short>(kMaxSockets);
    d.iMaxUdpDg = 0;  // no datagram sockets
    d.lpVendorInfo = nullptr;
    if (!Started()) {
        const char* servers = std::getenv("PLATFORM_DNS_SERVERS");
        platform::dns::Start(servers && *servers ? servers : nullptr);
    }
    AddStart();
    *lpWSAData = d;
    return 0;
}

int WSACleanup(void) {
    if (!Started()) return Fail(WSANOTINITIALISED);
    if (DropStart()) {
        platform::CancelAllLookups();
        platform::dns::Stop();
        DestroyAll();
    }
    return 0;
}

int WSAGetLastError(void) { return Error(); }

void WSASetLastError(int iError) { SetError(iError); }
