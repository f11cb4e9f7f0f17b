// The connection manager tests' process: the scripted name server starts
// first, then Windows Sockets, which reads PLATFORM_DNS_SERVERS when it starts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "dnsscript.h"
#include "transport_env.h"

namespace {

// Keeps one scripted name server alive for the whole run: gtest calls SetUp before the first test
// and TearDown after the last, and TestNameServer lends out that same instance.
class ScriptedDnsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        m_server = std::make_unique<ScriptedDns>(std::vector<std::pair<std::string, std::vector<uint32_t>>>{
            {"one.test", {0x7f000001}},
            {"three.test", {0x7f000002, 0x7f000003, 0x7f000004}},
            {"walk.test", {0x7f000002, 0x7f000003, 0x7f000001}},
            {"refused.test", {0x7f000001, 0x7f000002}},
        });
        ASSERT_TRUE(m_server->Running());
        setenv("PLATFORM_DNS_SERVERS", m_server->Address().c_str(), 1);
        EnsureTransport();
    }
    void TearDown() override { m_server.reset(); }
    const ScriptedDns& Server() const { return *m_server; }

private:
    std::unique_ptr<ScriptedDns> m_server;
};

// Registered during static initialization, before the tests run; gtest owns and deletes the
// object.
ScriptedDnsEnvironment* const sg_env = static_cast<ScriptedDnsEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new ScriptedDnsEnvironment));

}  // namespace

// Valid only between SetUp and TearDown.
const ScriptedDns& TestNameServer() { return sg_env->Server(); }
