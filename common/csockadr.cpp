// CSockAddr: byte-order conversion on the way in and out.
#include "csockadr.h"

#include <cstring>

static_assert(sizeof(sockaddr) == sizeof(sockaddr_in), "both records are 16 bytes");

CSockAddr::CSockAddr() {
    std::memset(&m_sinAddr, 0, sizeof m_sinAddr);
    m_sinAddr.sin_family = AF_INET;
}

CSockAddr::CSockAddr(unsigned short ushPort, unsigned long ulAddr) : CSockAddr() { Set(ushPort, ulAddr); }

CSockAddr::CSockAddr(const CSockAddr& sa) : m_sinAddr(sa.m_sinAddr) {}

CSockAddr::CSockAddr(const sockaddr& sa) { std::memcpy(&m_sinAddr, &sa, sizeof m_sinAddr); }

CSockAddr::CSockAddr(const sockaddr_in& sin) : m_sinAddr(sin) {}

CSockAddr& CSockAddr::operator=(const CSockAddr& sa) {
    if (this != &sa) m_sinAddr = sa.m_sinAddr;
    return *this;
}

CSockAddr& CSockAddr::operator=(const sockaddr& sa) {
    if (reinterpret_cast<const void*>(&sa) != &m_sinAddr) std::memcpy(&m_sinAddr, &sa, sizeof m_sinAddr);
    return *this;
}

CSockAddr& CSockAddr::operator=(const sockaddr_in& sin) {
    if (&sin != &m_sinAddr) m_sinAddr = sin;
    return *this;
}

void CSockAddr::Set(unsigned short ushPort, unsigned long ulAddr) {
    m_sinAddr.sin_family = AF_INET;
    Port(ushPort);
    Addr(ulAddr);
}

void CSockAddr::Port(unsigned short ushPort) { m_sinAddr.sin_port = htons(ushPort); }

void CSockAddr::Addr(unsigned long ulAddr) { m_sinAddr.sin_addr.s_addr = htonl(static_cast<uint32_t>(ulAddr)); }

unsigned short CSockAddr::Port() const { return ntohs(m_sinAddr.sin_port); }

unsigned long CSockAddr::Addr() const { return ntohl(m_sinAddr.sin_addr.s_addr); }

CSockAddr::operator sockaddr() const {
    sockaddr sa;
    std::memcpy(&sa, &m_sinAddr, sizeof sa);
    return sa;
}
