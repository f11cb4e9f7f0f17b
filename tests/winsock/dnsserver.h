// A name server for the lookup tests: dnsmasq on a free loopback port,
// answering from a hosts file and records the test gives, and nothing else.
#pragma once
#include <string>
#include <vector>

namespace wstest {

class DnsServer {
public:
    DnsServer() = default;
    DnsServer(const DnsServer&) = delete;
    DnsServer& operator=(const DnsServer&) = delete;
    ~DnsServer();

    // hosts: the lines of its hosts file; options: more dnsmasq options.
    // Names under "test" that it does not know are answered NXDOMAIN.
    // Returns false (with the reason in Error()) when it did not come up.
    bool Start(const std::string& hosts, const std::vector<std::string>& options);
    // "127.0.0.1:PORT", for PLATFORM_DNS_SERVERS.
    std::string Servers() const;
    const std::string& Error() const { return error_; }

private:
    bool Answers() const;

    int pid_ = -1;
    int port_ = 0;
    std::string dir_;
    std::string error_;
};

// A loopback UDP port where nothing answers, for lookups that must time out.
int SilentUdpPort();

}  // namespace wstest
