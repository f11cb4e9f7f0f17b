// A name server for the lookup tests: Debian's dnsmasq on 127.0.0.1, on a
// free port, answering from a hosts file in a temporary folder and
// authoritative for the domain "test", so that other names do not exist.
#pragma once
#include <string>

class TestDnsServer {
public:
    // hosts: lines of a hosts file ("127.0.0.1 name").
    explicit TestDnsServer(const std::string& hosts);
    ~TestDnsServer();
    TestDnsServer(const TestDnsServer&) = delete;
    TestDnsServer& operator=(const TestDnsServer&) = delete;

    bool Running() const { return m_pid > 0; }
    // "127.0.0.1:port", for PLATFORM_DNS_SERVERS.
    std::string Address() const;

private:
    void Launch();
    int m_pid = -1;
    int m_owner = -1;  // the process that started it: a forked child must not stop it
    unsigned short m_port = 0;
    std::string m_dir;
};
