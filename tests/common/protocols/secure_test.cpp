// The clients' secure connections and sign-ins against scripted servers:
// an upgrade the server will not make, sign-in rules and mechanisms, and a
// TLS front (tlspeer.h) whose certificate or handshake goes wrong before the
// scripted server behind it hears anything. INN is tested over TLS in
// secure_servers_test.cpp; the cases here are those no real server makes on
// request.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <win/securesock.h>

#include "cnntp.h"
#include "cpop3.h"
#include "csmtp.h"
#include "newsowner.h"
#include "owners.h"
#include "protocols_env.h"
#include "scriptserver.h"
#include "tlspeer.h"

using harness::TlsPeer;

namespace {

// Plays fixed dialogues against the POP3, SMTP and NNTP clients and checks the error they report
// along with the lines they sent. A script is a list of pairs, the line expected from the client
// and the reply to it; an empty first line stands for the greeting, which the server sends
// unasked. For TLS the client connects to a TlsPeer, which holds the port of the ScriptServer
// behind it and passes the decrypted lines on. The test authority is trusted before the first
// test, so that a certificate fails only for the fault its case is about.
class TrustEnvironment : public ::testing::Environment {
public:
    // GoogleTest runs no tests after a fatal failure in a global environment, so a missing
    // authority shows up once here and not as a wrong TLS error in many tests.
    void SetUp() override { ASSERT_TRUE(harness::TrustTestCA()); }
};
// Initialising this pointer registers the environment before the tests start; GoogleTest owns the
// object and deletes it.
const auto* const sg_trust = ::testing::AddGlobalTestEnvironment(new TrustEnvironment);

// The client greets with this machine's own name, so the expected line is built at run time. On
// Windows gethostname needs Windows Sockets started, so call this from a test body, after SetUp.
std::string Ehlo() {
    char host[80];
    gethostname(host, sizeof host);
    return std::string("EHLO ") + host;
}

class SecureTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureWinsock();
        m_dir = MakeTempDir("securepop");
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // One retrieval from port; the client's LastError afterwards.
    int Retrieve(unsigned short port, SECURITY security, CPOP3::RESULT* result, long timeoutMs = 5000) {
        Pop3Owner owner;
        CStringList files;
        CPOP3WithCallback pop(&owner, 0);
        pop.SetSecurity(security, timeoutMs);
        pop.RetrieveMessages("127.0.0.1", port, "kim", "pw-kim-secret", m_dir.c_str(), &files);
        EXPECT_TRUE(PumpUntil([&] { return owner.iCalls > 0; }, 10000));
        PumpUntil([] { return false; }, 5);
        EXPECT_EQ(owner.iCalls, 1) << pop.States();
        *result = owner.result;
        return pop.SecureError();
    }

    int Send(unsigned short port, SECURITY security, const char* user, BOOL bAllowPlain, CSMTP::RESULT* result) {
        SmtpOwner owner;
        CAddrList list;
        list.Add("a@x.org");
        std::istringstream in("Subject: t\n\nbody\n");
        CSMTPWithCallback smtp(&owner, 0);
        smtp.SetSecurity(security);
        smtp.SetSignIn(user, "pw-lee-secret", bAllowPlain);
        smtp.SendMessage("127.0.0.1", port, &in, "me@z.org", &list);
        EXPECT_TRUE(PumpUntil([&] { return owner.iCalls > 0; }, 10000));
        PumpUntil([] { return false; }, 5);
        EXPECT_EQ(owner.iCalls, 1) << smtp.States();
        *result = owner.result;
        return smtp.SecureError();
    }

    std::string m_dir;
};

TEST_F(SecureTest, ARequiredUpgradeThatTheServerRefusesSendsNoSecret) {
    {
        ScriptServer srv({{"", "+OK ready\r\n"}, {"STLS", "-ERR not here\r\n"}, {"QUIT", "+OK bye\r\n"}});
        CPOP3::RESULT result;
        EXPECT_EQ(Retrieve(srv.Port(), SECURITY_STARTTLS, &result), ERR_NOSTARTTLS);
        EXPECT_EQ(result, CPOP3::RESULT_FAILURE);
        EXPECT_EQ(srv.Mismatch(), "");
        // The whole of what was sent: neither USER nor PASS went out after the refused upgrade,
        // and the client still took its leave with QUIT.
        EXPECT_EQ(srv.Received(), "STLS\r\nQUIT\r\n");
    }
    {
        // Offered nowhere in the EHLO reply: STARTTLS is not even tried.
        ScriptServer srv({{"", "220 ready\r\n"},
                          {Ehlo(), "250-here\r\n250-AUTH PLAIN LOGIN\r\n250 SIZE 100\r\n"},
                          {"QUIT", "221 bye\r\n"}});
        CSMTP::RESULT result;
        // AUTH is on offer in the EHLO reply, yet the client must not fall back to signing in
        // without TLS.
        EXPECT_EQ(Send(srv.Port(), SECURITY_STARTTLS, "lee", FALSE, &result), ERR_NOSTARTTLS);
        EXPECT_EQ(result, CSMTP::RESULT_FAILURE);
        EXPECT_EQ(srv.Mismatch(), "");
    }
    {
        NewsOwner owner;
        ScriptServer srv({{"", "200 news\r\n"}, {"STARTTLS", "502 no\r\n"}});
        CNNTP nntp;
        nntp.SetSecurity(SECURITY_STARTTLS);
        nntp.Connect(owner.Hwnd(), WM_USER, const_cast<char*>("127.0.0.1"), srv.Port());
        ASSERT_TRUE(owner.WaitFor(1));
        EXPECT_EQ(owner.notices[0].result, static_cast<WPARAM>(CNNTP::RESULT_FAILURE));
        EXPECT_EQ(nntp.SecureError(), ERR_NOSTARTTLS);
        // Unlike the other two clients, CNNTP sends no QUIT here; the refused upgrade fails the
        // Connect itself.
        EXPECT_EQ(srv.Received(), "STARTTLS\r\n");
    }
}

// What went out in clear is exactly the commands up to the upgrade; anything
// after them is the handshake's (a TLS record starts with 0x16).
::testing::AssertionResult ClearTextWas(const std::string& received, const std::string& commands) {
    if (received.compare(0, commands.size(), commands) == 0 &&
        (received.size() == commands.size() || received[commands.size()] == 0x16))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "sent: " << received;
}

// A server that says more behind its yes to the upgrade, in the same segment
// or in a later one (each byte then a read of its own, after the client has
// begun the handshake): the exchange ends with a reason of its own, and
// nothing more goes out in clear.
TEST_F(SecureTest, DataBehindTheYesToTheUpgradeEndsTheExchange) {
    for (size_t iChunk : {size_t(0), size_t(1)}) {
        SCOPED_TRACE(iChunk ? "in a later segment" : "in the same segment");
        {
            ScriptServer srv({{"", "220 ready\r\n"},
                              {Ehlo(), "250-here\r\n250 STARTTLS\r\n"},
                              {"STARTTLS", "220 go ahead\r\n250 AUTH PLAIN\r\n"}},
                             iChunk);
            CSMTP::RESULT result;
            EXPECT_EQ(Send(srv.Port(), SECURITY_STARTTLS, "lee", FALSE, &result), ERR_EARLYDATA);
            EXPECT_EQ(result, CSMTP::RESULT_FAILURE);
            EXPECT_TRUE(ClearTextWas(srv.Received(), Ehlo() + "\r\nSTARTTLS\r\n"));
        }
        {
            ScriptServer srv({{"", "+OK ready\r\n"}, {"STLS", "+OK go ahead\r\n+OK more\r\n"}}, iChunk);
            CPOP3::RESULT result;
            EXPECT_EQ(Retrieve(srv.Port(), SECURITY_STARTTLS, &result), ERR_EARLYDATA);
            EXPECT_EQ(result, CPOP3::RESULT_FAILURE);
            EXPECT_TRUE(ClearTextWas(srv.Received(), "STLS\r\n"));
            EXPECT_TRUE(std::filesystem::is_empty(m_dir));
        }
        {
            NewsOwner owner;
            ScriptServer srv({{"", "200 news\r\n"}, {"STARTTLS", "382 go ahead\r\n101 list\r\n"}}, iChunk);
            CNNTP nntp;
            nntp.SetSecurity(SECURITY_STARTTLS);
            nntp.Connect(owner.Hwnd(), WM_USER, const_cast<char*>("127.0.0.1"), srv.Port());
            ASSERT_TRUE(owner.WaitFor(1));
            PumpUntil([] { return false; }, 5);
            EXPECT_EQ(owner.notices.size(), 1u);
            EXPECT_EQ(owner.notices[0].result, static_cast<WPARAM>(CNNTP::RESULT_FAILURE)) << nntp.States();
            EXPECT_EQ(nntp.SecureError(), ERR_EARLYDATA);
            EXPECT_TRUE(ClearTextWas(srv.Received(), "STARTTLS\r\n"));
        }
    }
}

// AUTH over a plain connection only when allowed, PLAIN where offered,
// LOGIN otherwise; a refusal (535) ends the exchange before MAIL.
TEST_F(SecureTest, SmtpSignsInWithTheMechanismOnOfferAndOnlyWhereAllowed) {
    // "\0lee\0pw-lee-secret", "lee", "pw-lee-secret" in base64
    const std::string plain = "AGxlZQBwdy1sZWUtc2VjcmV0", user = "bGVl", pass = "cHctbGVlLXNlY3JldA==";
    // The steps are those after the greeting and EHLO. The second case lists LOGIN before PLAIN
    // and still expects PLAIN, so the order of the offer does not decide. The third offers AUTH
    // with an equals sign, which the client must read like the form with a space. The last offers
    // only a mechanism the client does not use, which is a different error from a sign-in that is
    // not allowed.
    struct Case {
        const char* offer;
        BOOL bAllowPlain;
        std::vector<Step> steps;
        int error;
        CSMTP::RESULT result;
    } cases[] = {
        {"AUTH PLAIN LOGIN", FALSE, {{"QUIT", "221 bye\r\n"}}, ERR_SIGNINPLAIN, CSMTP::RESULT_FAILURE},
        {"AUTH LOGIN PLAIN", TRUE,
         {{"AUTH PLAIN " + plain, "235 ok\r\n"}, {"MAIL FROM:<me@z.org>", "250 ok\r\n"},
          {"RCPT TO:<a@x.org>", "250 ok\r\n"}, {"DATA", "354 go\r\n"}, {"Subject: t\r\n\r\nbody\r\n.", "250 ok\r\n"},
          {"QUIT", "221 bye\r\n"}},
         0, CSMTP::RESULT_SUCCESS},
        {"AUTH=LOGIN", TRUE,
         {{"AUTH LOGIN", "334 VXNlcm5hbWU6\r\n"}, {user, "334 UGFzc3dvcmQ6\r\n"}, {pass, "535 5.7.8 no\r\n"},
          {"QUIT", "221 bye\r\n"}},
         ERR_SIGNINREFUSED, CSMTP::RESULT_FAILURE},
        {"AUTH CRAM-MD5", TRUE, {{"QUIT", "221 bye\r\n"}}, ERR_NOSIGNIN, CSMTP::RESULT_FAILURE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offer);
        // The offer is the last line of the EHLO reply, marked by the space after 250 where the
        // line before it has a hyphen.
        std::vector<Step> steps = {{"", "220 ready\r\n"}, {Ehlo(), std::string("250-here\r\n250 ") + c.offer + "\r\n"}};
        steps.insert(steps.end(), c.steps.begin(), c.steps.end());
        ScriptServer srv(steps);
        CSMTP::RESULT result;
        EXPECT_EQ(Send(srv.Port(), SECURITY_NONE, "lee", c.bAllowPlain, &result), c.error);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(srv.Mismatch(), "");
        // Gives the server up to two seconds to finish its script before it is destroyed; the
        // outcome is not checked.
        PumpUntil([&] { return srv.Over(); }, 2000);
    }
}

// AUTH PLAIN carries its response on the command line only while the line
// stays within a command's 512 octets; a longer one follows the server's
// 334 on a line of its own.
TEST_F(SecureTest, SmtpSendsALongPlainResponseAfterThePrompt) {
    struct Case {
        size_t iUser, iPassword;  // with the two NULs: 372 bytes make a line of 509 octets, 375 one of 513
        bool bOnTheCommandLine;
    } cases[] = {{185, 185, true}, {186, 187, false}, {300, 400, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iUser + c.iPassword);
        std::string user(c.iUser, 'u'), password(c.iPassword, 'p');
        std::string credentials = std::string(1, '\0') + user + '\0' + password;
        char szEncoded[1200];
        ASSERT_TRUE(EncodeBase64Text(credentials.data(), credentials.size(), szEncoded, sizeof szEncoded));
        std::vector<Step> steps = {{"", "220 ready\r\n"}, {Ehlo(), "250-here\r\n250 AUTH PLAIN\r\n"}};
        if (c.bOnTheCommandLine) {
            steps.push_back({std::string("AUTH PLAIN ") + szEncoded, "235 ok\r\n"});
            EXPECT_LE(steps.back().command.size() + 2, 512u);
        } else {
            steps.push_back({"AUTH PLAIN", "334 \r\n"});
            steps.push_back({szEncoded, "235 ok\r\n"});
            EXPECT_GT(std::strlen("AUTH PLAIN \r\n") + std::strlen(szEncoded), 512u);
        }
        steps.push_back({"MAIL FROM:<me@z.org>", "250 ok\r\n"});
        steps.push_back({"RCPT TO:<a@x.org>", "250 ok\r\n"});
        steps.push_back({"DATA", "354 go\r\n"});
        steps.push_back({"x\r\n.", "250 ok\r\n"});
        steps.push_back({"QUIT", "221 bye\r\n"});
        ScriptServer srv(steps);
        SmtpOwner owner;
        CAddrList list;
        list.Add("a@x.org");
        std::istringstream in("x\n");
        CSMTPWithCallback smtp(&owner, 0);
        smtp.SetSignIn(user.c_str(), password.c_str(), TRUE);
        smtp.SendMessage("127.0.0.1", srv.Port(), &in, "me@z.org", &list);
        ASSERT_TRUE(PumpUntil([&] { return owner.iCalls > 0; }, 5000));
        EXPECT_EQ(srv.Mismatch(), "");
        EXPECT_EQ(owner.result, CSMTP::RESULT_SUCCESS) << smtp.States();
        EXPECT_EQ(smtp.SecureError(), 0);
        PumpUntil([&] { return srv.Over(); }, 2000);
    }
}

TEST_F(SecureTest, SmtpKeepsTheExtensionsOfTheLastEhlo) {
    // A sign-in makes the client greet with EHLO; this server offers no AUTH,
    // so the exchange ends there, with the list kept.
    ScriptServer srv({{"", "220 ready\r\n"},
                      {Ehlo(), "250-mail.example greets you\r\n250-PIPELINING\r\n250-SIZE 1000\r\n250 8BITMIME\r\n"},
                      {"QUIT", "221 bye\r\n"}});
    SmtpOwner owner;
    CAddrList list;
    list.Add("a@x.org");
    std::istringstream in("x\n");
    CSMTPWithCallback smtp(&owner, 0);
    // Sign-in over plain text is allowed here, so the error below can only come from the missing
    // AUTH and not from ERR_SIGNINPLAIN.
    smtp.SetSignIn("lee", "pw", TRUE);
    smtp.SendMessage("127.0.0.1", srv.Port(), &in, "me@z.org", &list);
    ASSERT_TRUE(PumpUntil([&] { return owner.iCalls > 0; }, 5000));
    EXPECT_EQ(smtp.SecureError(), ERR_NOSIGNIN);
    EXPECT_EQ(srv.Mismatch(), "");
    EXPECT_TRUE(smtp.HasExtension("PIPELINING"));
    // Keywords are compared without regard to case, and the parameter in "SIZE 1000" is not part
    // of the keyword.
    EXPECT_TRUE(smtp.HasExtension("size"));
    EXPECT_TRUE(smtp.HasExtension("8BITMIME"));
    // A keyword must match as a whole, so a mere beginning of one does not count.
    EXPECT_FALSE(smtp.HasExtension("SIZ"));
    // The first line of an EHLO reply holds the server's name and greeting and must not be taken
    // for an extension.
    EXPECT_FALSE(smtp.HasExtension("mail.example"));
}

// The TLS front refuses or breaks the handshake: the client ends with the
// reason, and the scripted server behind the front hears nothing.
TEST_F(SecureTest, AFailedHandshakeEndsTheExchangeWithItsReasonAndNothingSent) {
    // The first three cases differ in the certificate, while the last two use the good one, so
    // that their error comes from the front's behaviour alone.
    struct Case {
        const char* cert;
        TlsPeer::Mode mode;
        int error;
    } cases[] = {
        {"rogue", TlsPeer::FORWARD, WSAETLSUNTRUSTED},
        {"other", TlsPeer::FORWARD, WSAETLSHOSTNAME},
        {"expired", TlsPeer::FORWARD, WSAETLSEXPIRED},
        {"server", TlsPeer::DROP, WSAECONNRESET},
        {"server", TlsPeer::STALL, WSAETIMEDOUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cert) + " " + std::to_string(c.mode));
        // The script could answer a sign-in, so a client that went on after the failed handshake
        // would be noticed.
        ScriptServer backend({{"", "+OK ready\r\n"}, {"USER kim", "+OK\r\n"}});
        TlsPeer front(c.cert, c.mode, backend.Port());
        CPOP3::RESULT result;
        // 400 milliseconds for the handshake keep the STALL case short; the other cases fail
        // before that limit matters.
        EXPECT_EQ(Retrieve(front.Port(), SECURITY_TLS, &result, 400), c.error);
        EXPECT_EQ(result, CPOP3::RESULT_FAILURE);
        EXPECT_FALSE(backend.Accepted());
        // PlainBytes counts what the front decrypted from the client, so zero means that no
        // command was sent inside TLS either.
        EXPECT_EQ(front.PlainBytes(), 0);
        EXPECT_TRUE(std::filesystem::is_empty(m_dir));
    }
}

// The exchange's inactivity limit covers the handshake too: with the
// handshake's own limit at its default, a silent server still ends the
// exchange after the configured wait, not after the handshake's minute.
TEST_F(SecureTest, AStalledHandshakeEndsOnTheExchangesInactivityLimit) {
    // No port behind the front is given, since a stalled handshake never gets far enough to need
    // one.
    TlsPeer front("server", TlsPeer::STALL);
    Pop3Owner owner;
    CStringList files;
    CPOP3WithCallback pop(&owner, 0);
    pop.SetSecurity(SECURITY_TLS);
    pop.SetTimeout(300);
    DWORD start = GetTickCount();
    pop.RetrieveMessages("127.0.0.1", front.Port(), "kim", "pw-kim-secret", m_dir.c_str(), &files);
    ASSERT_TRUE(PumpUntil([&] { return owner.iCalls > 0; }, 20000));
    // The difference of two unsigned tick counts stays right when the counter wraps. Ten seconds
    // leave a slow machine room beyond the 300 milliseconds set, but are far less than the
    // handshake's minute.
    EXPECT_LT(GetTickCount() - start, 10000u);
    EXPECT_EQ(owner.result, CPOP3::RESULT_FAILURE);
    EXPECT_EQ(pop.LastError(), WSAETIMEDOUT);
    EXPECT_EQ(front.PlainBytes(), 0);
    EXPECT_TRUE(std::filesystem::is_empty(m_dir));
}

TEST_F(SecureTest, Pop3OverTlsSendsItsCommandsOnlyInsideIt) {
    // A server that pipelines: the window's commands go inside TLS too.
    ScriptServer backend({{"", "+OK ready\r\n"},
                          {"CAPA", "+OK\r\nUIDL\r\nPIPELINING\r\n.\r\n"},
                          {"USER kim", "+OK\r\n"},
                          {"PASS pw-kim-secret", "+OK in\r\n"},
                          {"STAT", "+OK 1 20\r\n"},
                          {"RETR 1", "+OK\r\nSubject: s\r\n\r\n..dot\r\n.\r\n"},
                          {"DELE 1", "+OK\r\n"},
                          {"QUIT", "+OK bye\r\n"}});
    TlsPeer front("server", TlsPeer::FORWARD, backend.Port());
    CPOP3::RESULT result;
    EXPECT_EQ(Retrieve(front.Port(), SECURITY_TLS, &result), 0);
    EXPECT_EQ(result, CPOP3::RESULT_SUCCESS);
    EXPECT_EQ(backend.Mismatch(), "");
    EXPECT_EQ(front.Handshakes(), 1);
    // Both ends count the same bytes, so everything the backend received had come through TLS and
    // nothing was lost on the way.
    EXPECT_EQ(front.PlainBytes(), static_cast<long>(backend.Received().size()));
}

// No scripted server speaks STARTTLS here; INN does, in the servers test.
TEST_F(SecureTest, NntpOverTlsSignsInWhenTheServerAsksAndRepeatsTheCommand) {
    ScriptServer backend({{"", "200 news\r\n"},
                          {"CAPABILITIES", "101 list\r\nVERSION 2\r\nAUTHINFO USER\r\n.\r\n"},
                          {"GROUP a.b", "480 sign in first\r\n"},
                          {"AUTHINFO USER kim", "381 more\r\n"},
                          {"AUTHINFO PASS pw-kim-secret", "281 ok\r\n"},
                          {"GROUP a.b", "211 3 1 3 a.b\r\n"},
                          {"QUIT", "205 bye\r\n"}});
    TlsPeer front("server", TlsPeer::FORWARD, backend.Port());
    NewsOwner owner;
    CNNTP nntp;
    nntp.SetSecurity(SECURITY_TLS);
    // FALSE forbids a sign-in over plain text only; inside TLS the client may still send the
    // password.
    nntp.SetSignIn("kim", "pw-kim-secret", FALSE);
    nntp.Connect(owner.Hwnd(), WM_USER, const_cast<char*>("127.0.0.1"), front.Port());
    ASSERT_TRUE(owner.WaitFor(1));
    EXPECT_EQ(owner.notices[0].result, static_cast<WPARAM>(CNNTP::RESULT_SUCCESS));
    nntp.Group(owner.Hwnd(), WM_USER + 1, const_cast<char*>("a.b"));
    // The 480 and the sign-in stay inside the client: the caller gets one notice for GROUP, with
    // the result of the repeated command.
    ASSERT_TRUE(owner.WaitFor(2));
    EXPECT_EQ(owner.notices[1].result, static_cast<WPARAM>(CNNTP::RESULT_SUCCESS));
    EXPECT_EQ(owner.notices[1].lParam, 3);
    nntp.Quit(owner.Hwnd(), WM_USER + 3);
    ASSERT_TRUE(owner.WaitFor(3));
    EXPECT_EQ(backend.Mismatch(), "");
}

TEST_F(SecureTest, NntpSignsInOverPlainTextOnlyWhenAllowed) {
    ScriptServer srv({{"", "200 news\r\n"},
                      {"CAPABILITIES", "101 list\r\nVERSION 2\r\nAUTHINFO USER\r\n.\r\n"},
                      {"GROUP a.b", "480 sign in first\r\n"},
                      {"QUIT", "205 bye\r\n"}});
    NewsOwner owner;
    CNNTP nntp;
    nntp.SetSignIn("kim", "pw-kim-secret", FALSE);
    nntp.Connect(owner.Hwnd(), WM_USER, const_cast<char*>("127.0.0.1"), srv.Port());
    // Connecting succeeds because nothing has asked for a sign-in yet; the rule is applied when
    // GROUP is answered with 480.
    ASSERT_TRUE(owner.WaitFor(1));
    nntp.Group(owner.Hwnd(), WM_USER + 1, const_cast<char*>("a.b"));
    ASSERT_TRUE(owner.WaitFor(2));
    EXPECT_EQ(owner.notices[1].result, static_cast<WPARAM>(CNNTP::RESULT_FAILURE));
    EXPECT_EQ(nntp.SecureError(), ERR_SIGNINPLAIN);
    nntp.Quit(owner.Hwnd(), WM_USER + 3);
    ASSERT_TRUE(owner.WaitFor(3));
    // No AUTHINFO line appears, not even the user name, and the connection was still good for a
    // QUIT.
    EXPECT_EQ(srv.Received(), "CAPABILITIES\r\nGROUP a.b\r\nQUIT\r\n");
}

}  // namespace
