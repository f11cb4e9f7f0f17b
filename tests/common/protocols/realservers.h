// What the tests against the harness's real servers share: the servers of
// this test program running, Windows Sockets, a private folder for each
// test, and one retrieval or one send driven to its single notice.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "owners.h"
#include "security.h"
#include "servers.h"

class RealServerTest : public ::testing::Test {
protected:
    explicit RealServerTest(const char* prefix) : m_prefix(prefix) {}
    void SetUp() override;     // the servers run, sockets started, m_dir made
    void TearDown() override;  // m_dir removed
    static harness::Servers& S() { return harness::Shared(); }

    // One retrieval into m_dir; the texts of the files it listed are added
    // to *texts. *pSecureError gets the client's TLS error, *pCapabilities
    // what the server listed in answer to CAPA.
    CPOP3::RESULT Retrieve(unsigned short port, SECURITY security, const char* user, const char* password,
                           std::vector<std::string>* texts, int* pSecureError = nullptr,
                           std::vector<std::string>* pCapabilities = nullptr);
    // One send of text (through a file in m_dir) to host:port; signed in
    // as user when one is given.
    CSMTP::RESULT Send(const char* host, unsigned short port, SECURITY security, const char* user,
                       const char* password, const std::string& text, const char* from,
                       const std::vector<std::string>& rcpts, int* pSecureError = nullptr);

    std::string m_dir;

private:
    const char* m_prefix;
};
