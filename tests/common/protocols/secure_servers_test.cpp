// The clients over TLS against the harness's real servers: Dovecot that
// requires TLS (STLS and implicit), aiosmtpd that requires AUTH over TLS
// (implicit, and STARTTLS with LOGIN only), INN's nnrpd over TLS (implicit
// and STARTTLS) that requires AUTHINFO, with the test's own authority.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "cnntp.h"
#include "cpop3.h"
#include "csmtp.h"
#include "newsowner.h"
#include "protocols_env.h"
#include "realservers.h"
#include "servers.h"
#include "tlspeer.h"
#include "tracer.h"
#include "win/testseam.h"

namespace {

// Sends and fetches mail and news over TLS and checks both what the client reports and what the
// server holds afterwards. The comma expression runs during static initialisation, so the test
// authority is trusted and the servers are chosen before a fixture's SetUp asks whether they run.
// Apart from the test of a server without STLS, the tests repeat one exchange with TLS from the
// start and with an upgrade. Envelopes and accounts outlive a single round, so the tests use
// account names of their own and compare envelope counts with the count before.
const int kServers = (harness::TrustTestCA(), harness::UseServers(harness::Servers::ALL | harness::Servers::TLS),
                      0);

class SecureServers : public RealServerTest {
protected:
    SecureServers() : RealServerTest("securereal") {}

    // "localhost": the certificate is checked against a name here.
    CSMTP::RESULT Send(unsigned short port, SECURITY security, const char* user, const char* password,
                       const std::string& text, const char* to, int* pSecureError = nullptr) {
        // The qualified name is needed because this Send hides the one in the base class; an
        // unqualified call would find only this one.
        return RealServerTest::Send("localhost", port, security, user, password, text, "sender@example.org", {to},
                                    pSecureError);
    }
};

TEST_F(SecureServers, Pop3RetrievesOverTlsFromTheStartAndAfterStls) {
    ASSERT_TRUE(S().AddMailbox("tess", "pw-tess"));
    struct Case {
        unsigned short port;
        SECURITY security;
    } cases[] = {{S().Pop3sPort(), SECURITY_TLS}, {S().Pop3StlsPort(), SECURITY_STARTTLS}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.security);
        // The first body holds a line with a leading dot, which POP3 sends as "..dot" and the
        // client must turn back into ".dot"; the second holds a line of 900 characters, which must
        // still fit the client's receive buffer.
        std::vector<std::string> messages = {"Subject: one\r\n\r\n.dot\r\nbody\r\n",
                                             "Subject: two\r\n\r\n" + std::string(900, 'q') + "\r\n"};
        for (auto& m : messages) ASSERT_TRUE(S().Deliver("tess", m));
        std::vector<std::string> texts;
        std::vector<std::string> caps;
        EXPECT_EQ(Retrieve(c.port, c.security, "tess", "pw-tess", &texts, nullptr, &caps), CPOP3::RESULT_SUCCESS);
        EXPECT_EQ(texts, messages);
        // Asked on the secure connection, where STLS is no longer offered;
        // the messages came pipelined.
        EXPECT_NE(std::find(caps.begin(), caps.end(), "PIPELINING"), caps.end());
        EXPECT_EQ(std::find(caps.begin(), caps.end(), "STLS"), caps.end());
        // POP3 carries out deletions only at QUIT, so an empty mailbox shows that the messages
        // were deleted and the session ended in order.
        EXPECT_TRUE(S().Mailbox("tess").empty());
        // The second round then starts with an empty folder, as the first did.
        for (const auto& e : std::filesystem::directory_iterator(m_dir)) std::filesystem::remove(e.path());
    }
}

TEST_F(SecureServers, Pop3RequiringStlsFromAServerWithoutItLeavesTheMailboxAlone) {
    ASSERT_TRUE(S().AddMailbox("uma", "pw-uma"));
    ASSERT_TRUE(S().Deliver("uma", "Subject: kept\r\n\r\nkept\r\n"));
    std::vector<std::string> texts;
    int iError = 0;
    // The harness's first Dovecot has no TLS at all.
    EXPECT_EQ(Retrieve(S().Pop3Port(), SECURITY_STARTTLS, "uma", "pw-uma", &texts, &iError), CPOP3::RESULT_FAILURE);
    // This error tells the missing upgrade from a refused password, which would also give
    // RESULT_FAILURE.
    EXPECT_EQ(iError, ERR_NOSTARTTLS);
    EXPECT_EQ(S().Mailbox("uma").size(), 1u);
}

// Compose, submit over TLS with a sign-in, deliver, retrieve over TLS.
TEST_F(SecureServers, MailGoesRoundOverTlsWithASignIn) {
    ASSERT_TRUE(S().AddMailbox("vic", "pw-vic"));
    ASSERT_TRUE(S().AddSmtpUser("sender", "pw-sender"));
    struct Case {
        unsigned short port;
        SECURITY security;  // implicit: AUTH PLAIN; submission: STARTTLS, AUTH LOGIN
    } cases[] = {{S().SmtpsPort(), SECURITY_TLS}, {S().SubmissionPort(), SECURITY_STARTTLS}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.security);
        // The list of envelopes keeps growing over rounds and tests, so only the difference
        // counts.
        size_t before = S().Envelopes().size();
        std::string text = "From: sender@example.org\nTo: vic@example.org\nSubject: round " +
                           std::to_string(c.security) + "\n\n.leading dot\nbody\n";
        EXPECT_EQ(Send(c.port, c.security, "sender", "pw-sender", text, "vic@example.org"), CSMTP::RESULT_SUCCESS);
        ASSERT_EQ(S().Envelopes().size(), before + 1);
        std::vector<std::string> texts;
        EXPECT_EQ(Retrieve(S().Pop3sPort(), SECURITY_TLS, "vic", "pw-vic", &texts), CPOP3::RESULT_SUCCESS);
        ASSERT_EQ(texts.size(), 1u);
        // The text went out with bare line feeds and comes back with CR LF. The line ".leading
        // dot" gains a dot on the wire twice, once in SMTP and once in POP3, and must have lost
        // both again here.
        EXPECT_EQ(texts[0], "From: sender@example.org\r\nTo: vic@example.org\r\nSubject: round " +
                                std::to_string(c.security) + "\r\n\r\n.leading dot\r\nbody\r\n");
        for (const auto& e : std::filesystem::directory_iterator(m_dir)) std::filesystem::remove(e.path());
    }
}

// A refused password (535) sends nothing of the message; the password
// never shows in the call trace, whatever it prints.
TEST_F(SecureServers, AWrongSmtpPasswordIsRefusedAndNeverTraced) {
    ASSERT_TRUE(S().AddSmtpUser("wes", "pw-wes-right"));
#if !defined(WIN16)
    // Kept so that the flags can be put back after the sends; other tests in this program share
    // these settings.
    unsigned int uFlags = TraceSettings().m_uFlags;
    TraceSettings().m_uFlags |= 0x3F;
#endif
    platform::SeamCaptureDebug(true);
    for (unsigned short port : {S().SmtpsPort(), S().SubmissionPort()}) {
        size_t before = S().Envelopes().size();
        int iError = 0;
        // The security has to fit the port: TLS from the first byte on the SMTPS port, STARTTLS on
        // the submission port.
        EXPECT_EQ(Send(port, port == S().SmtpsPort() ? SECURITY_TLS : SECURITY_STARTTLS, "wes", "pw-wes-wrong",
                       "Subject: no\n\nno\n", "vic@example.org", &iError),
                  CSMTP::RESULT_FAILURE);
        EXPECT_EQ(iError, ERR_SIGNINREFUSED);
        EXPECT_EQ(S().Envelopes().size(), before);
    }
    std::string trace = platform::SeamTakeDebug();
    platform::SeamCaptureDebug(false);
#if !defined(WIN16)
    TraceSettings().m_uFlags = uFlags;
    EXPECT_NE(trace.find("CConnMgr"), std::string::npos);  // the trace did run
#endif
    // "pw-wes" begins both the right password and the wrong one, so this one search covers the
    // two.
    EXPECT_EQ(trace.find("pw-wes"), std::string::npos);
    EXPECT_EQ(trace.find("cHctd2Vz"), std::string::npos);  // nor its base64
}

TEST_F(SecureServers, NntpReadsOverTlsAfterAuthinfo) {
    ASSERT_TRUE(S().AddNewsUser("nell", "pw-nell"));
    ASSERT_TRUE(S().AddGroup("tls.test"));
    ASSERT_TRUE(S().Post({"From: a@example.org\r\nNewsgroups: tls.test\r\nSubject: over tls\r\n\r\n.dot\r\nbody\r\n"}));
    struct Case {
        unsigned short port;
        SECURITY security;
    } cases[] = {{S().NntpsPort(), SECURITY_TLS}, {S().NntpStlsPort(), SECURITY_STARTTLS}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.security);
        NewsOwner owner;
        CNNTP nntp;
        // Security and sign-in are set before Connect, because the TLS handshake or the upgrade is
        // part of connecting.
        nntp.SetSecurity(c.security);
        nntp.SetSignIn("nell", "pw-nell", FALSE);
        nntp.Connect(owner.Hwnd(), WM_USER, const_cast<char*>("localhost"), c.port);
        // WaitFor counts all notices since the owner was made, so the number rises by one with
        // each request and the answer to request n is notices[n - 1].
        ASSERT_TRUE(owner.WaitFor(1, 20000));
        ASSERT_EQ(owner.notices[0].result, static_cast<WPARAM>(CNNTP::RESULT_SUCCESS)) << nntp.SecureError();
        nntp.Group(owner.Hwnd(), WM_USER + 1, const_cast<char*>("tls.test"));
        ASSERT_TRUE(owner.WaitFor(2, 20000));
        EXPECT_EQ(owner.notices[1].result, static_cast<WPARAM>(CNNTP::RESULT_SUCCESS)) << nntp.SecureError();
        EXPECT_EQ(owner.notices[1].lParam, 1);
        nntp.Header(owner.Hwnd(), WM_USER + 2);
        ASSERT_TRUE(owner.WaitFor(3, 20000));
        EXPECT_EQ(owner.notices[2].result, static_cast<WPARAM>(CNNTP::RESULT_SUCCESS));
        EXPECT_NE(owner.notices[2].text.find("Subject: over tls"), std::string::npos);
        nntp.Quit(owner.Hwnd(), WM_USER + 3);
        ASSERT_TRUE(owner.WaitFor(4, 20000));
        if (!owner.notices[2].file.empty()) std::filesystem::remove(owner.notices[2].file);
    }
    // A wrong password: the group is refused and the connection stays.
    NewsOwner owner;
    CNNTP nntp;
    nntp.SetSecurity(SECURITY_TLS);
    nntp.SetSignIn("nell", "pw-wrong", FALSE);
    nntp.Connect(owner.Hwnd(), WM_USER, const_cast<char*>("127.0.0.1"), S().NntpsPort());
    ASSERT_TRUE(owner.WaitFor(1, 20000));
    // The client signs in only when the server asks for it. Connect therefore succeeds with the
    // wrong password, and the refusal arrives as the answer to GROUP.
    nntp.Group(owner.Hwnd(), WM_USER + 1, const_cast<char*>("tls.test"));
    ASSERT_TRUE(owner.WaitFor(2, 20000));
    EXPECT_EQ(owner.notices[1].result, static_cast<WPARAM>(CNNTP::RESULT_FAILURE));
    EXPECT_EQ(nntp.SecureError(), ERR_SIGNINREFUSED);
    nntp.Quit(owner.Hwnd(), WM_USER + 3);
    ASSERT_TRUE(owner.WaitFor(3, 20000));
}

}  // namespace
