// A fault seam for tests of the socket layer: connect attempts that fail
// with a chosen Winsock error. Some failures cannot be produced on the
// loopback interface the tests use (WSAENETUNREACH 10051 and WSAETIMEDOUT
// 10060 in particular), so a test arms them here instead. Internal to the
// layer; programs never include it.
#pragma once
#include <cstdint>

namespace platform {

// The next `times` connect attempts to the dotted IPv4 address `addr` and
// `port` (host byte order; 0 matches every port) fail with wsaError. No
// packet is sent: a non-blocking connect returns WSAEWOULDBLOCK and the
// error arrives through FD_CONNECT, a blocking one returns it.
void NetFaultFailConnect(const char* addr, unsigned short port, int wsaError, int times = 1);
// Disarms every fault.
void NetFaultClear();

// Used by connect: the armed error for an attempt to this address and port
// (both in network byte order), using one of its times up; 0 when none.
int NetFaultTakeConnect(uint32_t addrNet, uint16_t portNet);

// Lookups of `name` (any case) ask no name server and get no answer, as
// from one that has gone silent: they end at the lookup's own time limit.
// Disarmed by NetFaultClear.
void NetFaultSilentLookup(const char* name);
// Used by the lookup: whether a lookup of this name is to go unanswered.
bool NetFaultLookupSilent(const char* name);
// The lookup's own time limit in milliseconds (0 restores the default),
// so that a test of a silent name server stays quick.
void NetFaultSetLookupTimeout(int ms);
int NetFaultLookupTimeout(int defaultMs);

}  // namespace platform
