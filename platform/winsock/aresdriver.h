// Host lookups through c-ares, driven by the reactor: its sockets are
// watched descriptors and its timeouts reactor deadlines, so no thread is
// needed. ares.h brings the kernel's socket headers, so this interface
// speaks plain types and winsock.h stays out of the driver.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform::dns {

enum class Status { Ok, NotFound, NoData, TryAgain, NoRecovery, NoMemory, NotReady };

struct Answer {
    Status status = Status::NotReady;
    std::string name;                  // the official name
    std::vector<std::string> aliases;
    std::vector<uint32_t> addrs;       // IPv4, network byte order
};

using Done = std::function<void(const Answer&)>;

// Opens the resolver: `servers` ("ip:port,...") replaces the system's name
// servers, hosts file and search domains; null keeps the system's.
void Start(const char* servers);
// Closes it; the lookups still running are dropped without their Done.
void Stop();
// Starts an IPv4 lookup of name. Done runs later from the reactor, never
// inside Lookup. Returns the lookup's id (never 0).
uint64_t Lookup(const char* name, Done done);
// The lookup's Done will not run.
void Cancel(uint64_t id);

}  // namespace platform::dns
