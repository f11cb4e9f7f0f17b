// The connect fault seam for tests (see platform/netfault.h).
#include "platform/netfault.h"

#include <vector>

#include "winsock.h"

namespace platform {
namespace {

struct Fault {
    uint32_t addr;  // network order
    uint16_t port;  // network order; 0 matches every port
    int error;
    int times;
};

std::vector<Fault>& Faults() {
    static auto& f = *new std::vector<Fault>;  // outlives the globals
    return f;
}

}  // namespace

void NetFaultFailConnect(const char* addr, unsigned short port, int wsaError, int times) {
    if (!addr || times <= 0) return;
    Faults().push_back({static_cast<uint32_t>(inet_addr(addr)), htons(port), wsaError, times});
}

void NetFaultClear() { Faults().clear(); }

int NetFaultTakeConnect(uint32_t addrNet, uint16_t portNet) {
    auto& f = Faults();
    for (auto it = f.begin(); it != f.end(); ++it) {
        if (it->addr != addrNet || (it->port != 0 && it->port != portNet)) continue;
        int error = it->error;
        if (--it->times == 0) f.erase(it);
        return error;
    }
    return 0;
}

}  // namespace platform
