// The connect fault seam for tests (see platform/netfault.h).
#include "platform/netfault.h"

#include <strings.h>

#include <string>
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

std::vector<std::string>& SilentNames() {
    static auto& n = *new std::vector<std::string>;
    return n;
}

int sg_lookupTimeoutMs = 0;

}  // namespace

void NetFaultFailConnect(const char* addr, unsigned short port, int wsaError, int times) {
    // A count of zero or less is refused because NetFaultTakeConnect erases an entry only when its
    // countdown lands exactly on 0. A fault stored with 0 would step to -1 and stay in the list.
    if (!addr || times <= 0) return;
    Faults().push_back({static_cast<uint32_t>(inet_addr(addr)), htons(port), wsaError, times});
}

void NetFaultClear() {
    Faults().clear();
    SilentNames().clear();
}

void NetFaultSilentLookup(const char* name) {
    if (name) SilentNames().emplace_back(name);
}

bool NetFaultLookupSilent(const char* name) {
    for (const std::string& n : SilentNames())
        if (strcasecmp(n.c_str(), name) == 0) return true;
    return false;
}

void NetFaultSetLookupTimeout(int ms) { sg_lookupTimeoutMs = ms > 0 ? ms : 0; }

int NetFaultLookupTimeout(int defaultMs) { return sg_lookupTimeoutMs > 0 ? sg_lookupTimeoutMs : defaultMs; }

// Entries are tried in the order they were added, and the first match spends one use. Two faults
// for the same address and port with counts 2 and 1 give the first error twice, the second once,
// and then 0, which lets the real connect run.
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
