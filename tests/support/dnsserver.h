// A name server for lookup tests: Debian's dnsmasq on 127.0.0.1, on a free
// port, answering from a hosts file in a temporary folder and authoritative
// for the domain "test", so that other names under it do not exist.
#pragma once
#include <string>
#include <vector>

class DnsServer {
public:
    DnsServer() = default;
    DnsServer(const DnsServer&) = delete;
    DnsServer& operator=(const DnsServer&) = delete;
    ~DnsServer();  // stops it (not in a forked death-test child)

    // hosts: the lines of its hosts file ("127.0.0.1 name"); options: more
    // dnsmasq options. False (with the reason in Error()) when it did not
    // come up; a port taken by another program in the meantime is retried.
    bool Start(const std::string& hosts, const std::vector<std::string>& options = {});
    bool Running() const { return m_pid > 0; }
    // "127.0.0.1:PORT", for PLATFORM_DNS_SERVERS.
    std::string Servers() const;
    const std::string& Error() const { return m_error; }

private:
    bool Launch(const std::vector<std::string>& options);

    int m_pid = -1;
    int m_owner = -1;  // the process that started it
    unsigned short m_port = 0;
    std::string m_dir;
    std::string m_error;
};
