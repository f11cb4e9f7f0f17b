// CSockAddr: an IPv4 address and port as the platform's sockaddr_in,
// kept in network byte order and given to platform calls unchanged.
#pragma once
#include <cstdint>
#include <winsock.h>

class CSockAddr {
public:
    // Family AF_INET; port and address undefined until set.
    CSockAddr();
    // Port and address in host byte order.
    CSockAddr(unsigned short ushPort, unsigned long ulAddr);
    CSockAddr(const CSockAddr& sa);
    CSockAddr(const sockaddr& sa);
    CSockAddr(const sockaddr_in& sin);

    CSockAddr& operator=(const CSockAddr& sa);
    CSockAddr& operator=(const sockaddr& sa);
    CSockAddr& operator=(const sockaddr_in& sin);

    void Set(unsigned short ushPort, unsigned long ulAddr);
    void Port(unsigned short ushPort);
    void Addr(unsigned long ulAddr);
    unsigned short Port() const;
    unsigned long Addr() const;

    operator sockaddr() const;
    operator sockaddr_in() const { return m_sinAddr; }
    operator sockaddr*() { return reinterpret_cast<sockaddr*>(&m_sinAddr); }
    operator const sockaddr*() const { return reinterpret_cast<const sockaddr*>(&m_sinAddr); }
    operator sockaddr_in*() { return &m_sinAddr; }
    operator const sockaddr_in*() const { return &m_sinAddr; }

private:
    sockaddr_in m_sinAddr;
};
