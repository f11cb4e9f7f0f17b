// The lookup tests' process: the name server starts first, then Windows
// Sockets, which reads PLATFORM_DNS_SERVERS when it starts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "dnsserver.h"
#include "transport_env.h"

namespace {

const char kHosts[] =
    "127.0.0.1 one.test\n"
    "127.0.0.2 three.test\n"
    "127.0.0.3 three.test\n"
    "127.0.0.4 three.test\n";

class DnsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        m_server = std::make_unique<DnsServer>();
        ASSERT_TRUE(m_server->Start(kHosts)) << m_server->Error();
        setenv("PLATFORM_DNS_SERVERS", m_server->Servers().c_str(), 1);
        EnsureTransport();
    }
    void TearDown() override { m_server.reset(); }

private:
    std::unique_ptr<DnsServer> m_server;
};

const auto* const sg_env = ::testing::AddGlobalTestEnvironment(new DnsEnvironment);

}  // namespace
