// RealServerTest: the clients' exchanges with the shared servers.
#include "realservers.h"

#include <filesystem>
#include <fstream>

#include "protocols_env.h"

// Runs one POP3 retrieval or one SMTP send to its end and returns the result that the owner object
// holds after the client's notice. Both helpers start the client, pump messages until the owner
// has counted a call, and read the client's error while the client still exists. They need the
// m_dir that SetUp makes, because the retrieved files and the outgoing text are put there.
void RealServerTest::SetUp() {
    ASSERT_TRUE(harness::Shared().Running()) << harness::Shared().Error();
    EnsureWinsock();
    m_dir = MakeTempDir(m_prefix);
    ASSERT_FALSE(m_dir.empty());
}

void RealServerTest::TearDown() {
    // GoogleTest calls TearDown even when an assertion in SetUp failed, and m_dir can still be
    // empty then.
    if (!m_dir.empty()) std::filesystem::remove_all(m_dir);
}

CPOP3::RESULT RealServerTest::Retrieve(unsigned short port, SECURITY security, const char* user,
                                       const char* password, std::vector<std::string>* texts, int* pSecureError,
                                       std::vector<std::string>* pCapabilities) {
    Pop3Owner owner;
    CStringList files;
    CPOP3WithCallback pop(&owner, 0);
    if (security != SECURITY_NONE) pop.SetSecurity(security);
    pop.RetrieveMessages("127.0.0.1", port, user, password, m_dir.c_str(), &files);
    // EXPECT and not ASSERT, because the ASSERT macros return without a value; after 20 seconds
    // with no notice the iCalls check below fails too.
    EXPECT_TRUE(PumpUntil([&] { return owner.iCalls > 0; }, 20000));
    PumpUntil([] { return false; }, 5);  // a second notice would come now
    EXPECT_EQ(owner.iCalls, 1);
    for (char* p = files.First(); p; p = files.Next()) texts->push_back(ReadFile(m_dir + "/" + p));
    if (pSecureError) *pSecureError = pop.SecureError();
    if (pCapabilities)
        for (char* p = pop.Capabilities()->First(); p; p = pop.Capabilities()->Next()) pCapabilities->push_back(p);
    return owner.result;
}

CSMTP::RESULT RealServerTest::Send(const char* host, unsigned short port, SECURITY security, const char* user,
                                   const char* password, const std::string& text, const char* from,
                                   const std::vector<std::string>& rcpts, int* pSecureError) {
    SmtpOwner owner;
    CAddrList list;
    for (const std::string& r : rcpts) list.Add(r.c_str());
    std::string path = m_dir + "/outgoing.txt";
    WriteFile(path, text);
    std::ifstream in(path);
    CSMTPWithCallback smtp(&owner, 0);
    if (security != SECURITY_NONE) smtp.SetSecurity(security);
    // A null user means no sign-in, and the password is then not used.
    if (user) smtp.SetSignIn(user, password, FALSE);
    smtp.SendMessage(host, port, &in, from, &list);
    EXPECT_TRUE(PumpUntil([&] { return owner.iCalls > 0; }, 20000));
    PumpUntil([] { return false; }, 5);
    EXPECT_EQ(owner.iCalls, 1);
    if (pSecureError) *pSecureError = smtp.SecureError();
    std::filesystem::remove(path);
    return owner.result;
}
