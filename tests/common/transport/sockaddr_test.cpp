// CSockAddr: host order in and out, network order in the record.
#include <gtest/gtest.h>

#include <cstring>

#include "csockadr.h"

namespace {

// Checks how CSockAddr turns host-order ports and addresses into a sockaddr_in record and back.
// The first test compares raw bytes: port 0x1234 with address 0x0a010203 must lie as 12 34 0a 01
// 02 03 after the family. The second sends one address through copies, assignments and pointer
// conversions.
TEST(SockAddr, HostOrderOutsideNetworkOrderInside) {
    struct Case {
        unsigned short port;
        unsigned long addr;
        unsigned char bytes[8];  // family, port, address as they lie in the record
    } cases[] = {
        {110, 0x7f000001, {2, 0, 0, 110, 127, 0, 0, 1}},
        {0x1234, 0x0a010203, {2, 0, 0x12, 0x34, 10, 1, 2, 3}},
        {65535, 0xffffffff, {2, 0, 0xff, 0xff, 255, 255, 255, 255}},
        {0, 0, {2, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        CSockAddr sa(c.port, c.addr);
        EXPECT_EQ(sa.Port(), c.port);
        EXPECT_EQ(sa.Addr(), c.addr);
        sockaddr_in sin = sa;
        unsigned char raw[16];
        std::memcpy(raw, &sin, sizeof raw);
        // The family is a host-order short; port and address are big-endian.
        EXPECT_EQ(sin.sin_family, AF_INET);
        // Starts at byte 2 because the family's two bytes depend on the host's byte order; six
        // bytes cover the port and address.
        EXPECT_EQ(std::memcmp(raw + 2, c.bytes + 2, 6), 0) << c.port;
        CSockAddr set;
        set.Set(c.port, c.addr);
        EXPECT_EQ(std::memcmp(static_cast<const sockaddr_in*>(set), &sin, 8), 0);
    }
}

TEST(SockAddr, CopiesAndConversionsKeepTheSixteenBytes) {
    CSockAddr a(25, 0xc0a80001);
    CSockAddr b(a);
    EXPECT_EQ(b.Port(), 25);
    EXPECT_EQ(b.Addr(), 0xc0a80001ul);
    sockaddr sa = a;
    CSockAddr c(sa);
    EXPECT_EQ(c.Port(), 25);
    sockaddr_in sin = a;
    CSockAddr d;
    d = sin;
    EXPECT_EQ(d.Addr(), 0xc0a80001ul);
    d = sa;
    EXPECT_EQ(d.Port(), 25);
    d.Port(119);
    d.Addr(0x7f000001);
    EXPECT_EQ(d.Port(), 119);
    EXPECT_EQ(d.Addr(), 0x7f000001ul);
    CSockAddr& self = d;
    // Source and target are the same object here, and its port must survive.
    d = self;
    EXPECT_EQ(d.Port(), 119);
    sockaddr* p = d;
    // The raw field is in network order, hence htons.
    EXPECT_EQ(reinterpret_cast<sockaddr_in*>(p)->sin_port, htons(119));
    CSockAddr def;
    EXPECT_EQ(static_cast<sockaddr_in>(def).sin_family, AF_INET);
}

}  // namespace
