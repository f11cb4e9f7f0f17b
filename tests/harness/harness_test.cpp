// Tests of the real-server harness with a plain blocking client: the mail
// round trip SMTP -> Maildir -> POP3 byte for byte, and the news server.
#include "loopback.h"
#include "servers.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

const int kStarted = (harness::UseServers(), 0);

// A line client with a receive time limit, enough to drive the servers.
class Wire {
public:
    explicit Wire(unsigned short port) {
        m_fd = harness::ConnectLoopback(port);
        timeval tv{5, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        m_ok = m_fd >= 0;
    }
    ~Wire() { close(m_fd); }
    bool ok() const { return m_ok; }
    void Send(const std::string& s) { ASSERT_EQ(send(m_fd, s.data(), s.size(), 0), (ssize_t)s.size()); }
    // One line with its CR LF; empty on a close or time-out.
    std::string Line() {
        for (;;) {
            auto at = m_buf.find("\r\n");
            if (at != std::string::npos) {
                std::string line = m_buf.substr(0, at + 2);
                m_buf.erase(0, at + 2);
                return line;
            }
            char b[4096];
            ssize_t n = recv(m_fd, b, sizeof b, 0);
            if (n <= 0) return std::string();
            m_buf.append(b, static_cast<size_t>(n));
        }
    }
    std::string Command(const std::string& cmd) {
        Send(cmd + "\r\n");
        return Line();
    }
    // The lines of a multi-line reply up to the terminator, unstuffed.
    std::string Block() {
        std::string text;
        for (std::string l = Line(); !l.empty() && l != ".\r\n"; l = Line())
            text += l[0] == '.' ? l.substr(1) : l;
        return text;
    }

private:
    int m_fd;
    bool m_ok = false;
    std::string m_buf;
};

class HarnessTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(harness::Shared().Running()) << harness::Shared().Error(); }
    harness::Servers& S() { return harness::Shared(); }
};

TEST_F(HarnessTest, MailTravelsFromSmtpToPop3ByteForByte) {
    ASSERT_TRUE(S().AddMailbox("carol", "pw-carol"));
    const std::string message =
        "From: dave@example.org\r\nTo: carol@localhost\r\nSubject: round trip\r\n\r\n"
        ".a line that begins with a full stop\r\n\r\nlast line\r\n";

    Wire smtp(S().SmtpPort());
    ASSERT_TRUE(smtp.ok());
    EXPECT_EQ(smtp.Line().substr(0, 3), "220");
    EXPECT_EQ(smtp.Command("HELO tester").substr(0, 3), "250");
    EXPECT_EQ(smtp.Command("MAIL FROM:<dave@example.org>").substr(0, 3), "250");
    EXPECT_EQ(smtp.Command("RCPT TO:<carol@localhost>").substr(0, 3), "250");
    EXPECT_EQ(smtp.Command("RCPT TO:<nobody@elsewhere>").substr(0, 3), "250");
    EXPECT_EQ(smtp.Command("DATA").substr(0, 3), "354");
    std::string stuffed = message;
    stuffed.insert(stuffed.find(".a line"), ".");
    smtp.Send(stuffed);
    EXPECT_EQ(smtp.Command(".").substr(0, 3), "250");
    smtp.Command("QUIT");

    auto envs = S().Envelopes();
    ASSERT_FALSE(envs.empty());
    EXPECT_EQ(envs.back().sender, "dave@example.org");
    EXPECT_EQ(envs.back().recipients, (std::vector<std::string>{"carol@localhost", "nobody@elsewhere"}));
    EXPECT_EQ(envs.back().data, message);
    ASSERT_EQ(S().Mailbox("carol"), std::vector<std::string>{message});

    Wire pop(S().Pop3Port());
    ASSERT_TRUE(pop.ok());
    EXPECT_EQ(pop.Line().substr(0, 3), "+OK");
    EXPECT_EQ(pop.Command("USER carol").substr(0, 3), "+OK");
    EXPECT_EQ(pop.Command("PASS pw-carol").substr(0, 3), "+OK");
    EXPECT_EQ(pop.Command("STAT").substr(0, 5), "+OK 1");
    EXPECT_EQ(pop.Command("RETR 1").substr(0, 3), "+OK");
    EXPECT_EQ(pop.Block(), message);
    EXPECT_EQ(pop.Command("DELE 1").substr(0, 3), "+OK");
    EXPECT_EQ(pop.Command("QUIT").substr(0, 3), "+OK");
    EXPECT_TRUE(S().Mailbox("carol").empty());
}

TEST_F(HarnessTest, Pop3RefusesAWrongPasswordAndServesInDeliveryOrder) {
    ASSERT_TRUE(S().AddMailbox("erin", "right"));
    for (const char* body : {"one", "two", "three"})
        ASSERT_TRUE(S().Deliver("erin", std::string("Subject: ") + body + "\r\n\r\n" + body + "\r\n"));
    {
        Wire pop(S().Pop3Port());
        pop.Line();
        pop.Command("USER erin");
        EXPECT_EQ(pop.Command("PASS wrong").substr(0, 4), "-ERR");
    }
    Wire pop(S().Pop3Port());
    pop.Line();
    pop.Command("USER erin");
    ASSERT_EQ(pop.Command("PASS right").substr(0, 3), "+OK");
    for (const char* body : {"one", "two", "three"}) {
        static int n = 0;
        ASSERT_EQ(pop.Command("RETR " + std::to_string(++n)).substr(0, 3), "+OK");
        EXPECT_EQ(pop.Block(), std::string("Subject: ") + body + "\r\n\r\n" + body + "\r\n");
    }
}

TEST_F(HarnessTest, NewsServerCarriesPostedArticles) {
    ASSERT_TRUE(S().AddGroup("harness.test"));
    ASSERT_TRUE(S().Post({"From: poster@example.org\r\nNewsgroups: harness.test\r\nSubject: first\r\n\r\n"
                          "..two dots\r\nbody\r\n"}));
    ASSERT_TRUE(S().Fill("harness.test", 3));
    Wire nntp(S().NntpPort());
    EXPECT_EQ(nntp.Line().substr(0, 3), "200");
    EXPECT_EQ(nntp.Command("GROUP harness.test").substr(0, 9), "211 4 1 4");
    EXPECT_EQ(nntp.Command("BODY 1").substr(0, 3), "222");
    EXPECT_EQ(nntp.Block(), "..two dots\r\nbody\r\n");
    EXPECT_EQ(nntp.Command("HEAD 4").substr(0, 5), "221 4");
    EXPECT_NE(nntp.Block().find("Subject: generated article 3\r\n"), std::string::npos);
    EXPECT_EQ(nntp.Command("GROUP no.such.group").substr(0, 3), "411");
}

}  // namespace
