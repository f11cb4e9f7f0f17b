// The protocol clients against the real servers of the harness: Dovecot for
// POP3, aiosmtpd for SMTP, INN for NNTP, started once for this program.
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "cpop3.h"
#include "cnntp.h"
#include "csmtp.h"
#include "newsowner.h"
#include "protocols_env.h"
#include "realservers.h"
#include "servers.h"

namespace {

// Exchanges mail and news with real servers over plain connections and compares what arrives with
// what was sent, byte for byte where whole messages are concerned. UseServers is called during
// static initialisation, before a fixture's SetUp asks whether the servers run. The fixture
// narrows the base helpers to unencrypted connections without an SMTP sign-in. The servers and
// their contents last for the whole program, so the mailbox tests and the news test use names of
// their own, and the SMTP test compares envelope counts.
const int kServers = (harness::UseServers(), 0);

class RealServers : public RealServerTest {
protected:
    RealServers() : RealServerTest("realpop") {}

    CPOP3::RESULT Retrieve(const char* user, const char* password, std::vector<std::string>* texts,
                           std::vector<std::string>* pCapabilities = nullptr) {
        return RealServerTest::Retrieve(S().Pop3Port(), SECURITY_NONE, user, password, texts, nullptr, pCapabilities);
    }

    CSMTP::RESULT Send(const std::string& text, const char* from, const std::vector<std::string>& rcpts,
                       unsigned short port = 0) {
        // Port 0 stands for the ordinary SMTP server, and the null user means that no sign-in is
        // made.
        return RealServerTest::Send("127.0.0.1", port ? port : S().SmtpPort(), SECURITY_NONE, nullptr, nullptr,
                                    text, from, rcpts);
    }
};

// A line longer than the reply buffer (an HTML message's) is stored whole,
// and the messages after it come too.
TEST_F(RealServers, Pop3StoresLinesOfAnyLengthWhole) {
    ASSERT_TRUE(S().AddMailbox("pat", "pw-pat"));
    const std::vector<std::string> messages = {
        "From: a@example.org\r\nSubject: one\r\n\r\n.leading full stop\r\n..two of them\r\n.\r\nend\r\n",
        "From: b@example.org\r\nSubject: 1000\r\n\r\n" + std::string(1000, 'k') + "\r\n",
        "From: b@example.org\r\nSubject: 10000\r\n\r\n" + std::string(10000, 'w') + "\r\n",
        "From: b@example.org\r\nSubject: 1000000\r\n\r\n." + std::string(1000000, 'm') + "\r\n",
        "From: c@example.org\r\nSubject: three\r\n\r\nshort\r\n"};
    for (auto& m : messages) ASSERT_TRUE(S().Deliver("pat", m));
    std::vector<std::string> texts;
    EXPECT_EQ(Retrieve("pat", "pw-pat", &texts), CPOP3::RESULT_SUCCESS);
    EXPECT_TRUE(texts == messages);
    EXPECT_TRUE(S().Mailbox("pat").empty());
}

TEST_F(RealServers, Pop3EmptiesTheMailboxIntoCrLfFiles) {
    ASSERT_TRUE(S().AddMailbox("quinn", "pw-quinn"));
    std::vector<std::string> messages;
    // Each message has its own number and its own filling letter, so a lost, doubled or swapped
    // one shows in the comparison. Lines of 900 characters stay within the receive buffer, unlike
    // the 3000 of the test above.
    for (int i = 0; i < 5; ++i)
        messages.push_back("From: x@example.org\r\nSubject: message " + std::to_string(i) +
                           "\r\n\r\n.dot\r\n..dots\r\nline " + std::string(900, 'a' + i) + "\r\n");
    for (auto& m : messages) ASSERT_TRUE(S().Deliver("quinn", m));
    std::vector<std::string> texts;
    std::vector<std::string> caps;
    EXPECT_EQ(Retrieve("quinn", "pw-quinn", &texts, &caps), CPOP3::RESULT_SUCCESS);
    // The server lists PIPELINING (and UIDL): the messages came pipelined.
    EXPECT_NE(std::find(caps.begin(), caps.end(), "PIPELINING"), caps.end());
    EXPECT_NE(std::find(caps.begin(), caps.end(), "UIDL"), caps.end());
    EXPECT_EQ(texts, messages);
    EXPECT_TRUE(S().Mailbox("quinn").empty());
    // Nothing left: success again, with an empty list.
    texts.clear();
    // Retrieve appends to the vector, which is why it was emptied before this call.
    EXPECT_EQ(Retrieve("quinn", "pw-quinn", &texts), CPOP3::RESULT_SUCCESS);
    EXPECT_TRUE(texts.empty());
}

TEST_F(RealServers, Pop3WrongPasswordLeavesTheMailboxAlone) {
    ASSERT_TRUE(S().AddMailbox("rosa", "right"));
    ASSERT_TRUE(S().Deliver("rosa", "Subject: kept\r\n\r\nkept\r\n"));
    std::vector<std::string> texts;
    EXPECT_EQ(Retrieve("rosa", "wrong", &texts), CPOP3::RESULT_FAILURE);
    EXPECT_TRUE(texts.empty());
    // Not even an empty or partial file may remain after a refused sign-in.
    EXPECT_TRUE(std::filesystem::is_empty(m_dir));
    EXPECT_EQ(S().Mailbox("rosa").size(), 1u);
}

// One command at a time, and pipelined where the server announces it.
TEST_F(RealServers, SmtpSendsToTwoRecipientsDotStuffedAndSevenBit) {
    for (unsigned short port : {S().SmtpPort(), S().SmtpPipeliningPort()}) {
        SCOPED_TRACE(port);
        // Send takes port 0 for the ordinary server, so without this check a missing pipelining
        // server would go unnoticed and the first one would be tested twice.
        ASSERT_NE(port, 0);
        size_t iBefore = S().Envelopes().size();
        const std::string text =
            "From: me@example.org\nTo: you@example.org\nSubject: caf\xe9\n\n.\n.lead\n..two\nlast without newline";
        EXPECT_EQ(Send(text, "me@example.org", {"you@example.org", "them@example.net"}, port),
                  CSMTP::RESULT_SUCCESS);
        auto envs = S().Envelopes();
        ASSERT_EQ(envs.size(), iBefore + 1);
        EXPECT_EQ(envs.back().sender, "me@example.org");
        EXPECT_EQ(envs.back().recipients, (std::vector<std::string>{"you@example.org", "them@example.net"}));
        // The byte E9 loses its top bit and becomes 69, the letter i, so "caf\xe9" arrives as
        // "cafi". The lone full stop was doubled on the wire, or it would have ended the message
        // there, and the last line gained the line end it lacked.
        EXPECT_EQ(envs.back().data,
                  "From: me@example.org\r\nTo: you@example.org\r\nSubject: cafi\r\n\r\n.\r\n.lead\r\n..two\r\n"
                  "last without newline\r\n");
    }
}

// A refused recipient fails the whole message, and the recipient the server
// accepted gets nothing of it: one command at a time the text is never
// begun; pipelined, DATA was accepted for the other recipient and the
// client ends the connection before the end of the text, so the server
// drops the transaction. Checked in the mailbox the server delivers to.
TEST_F(RealServers, SmtpARefusedRecipientDeliversNothingToTheOthers) {
    ASSERT_TRUE(S().AddMailbox("tess", "pw-tess"));
    for (unsigned short port : {S().SmtpPort(), S().SmtpPipeliningPort()}) {
        SCOPED_TRACE(port);
        size_t iBefore = S().Envelopes().size();
        EXPECT_EQ(Send("Subject: nobody gets this\n\ntext\n", "me@example.org",
                       {"tess@localhost", "nosuch@localhost"}, port),
                  CSMTP::RESULT_FAILURE);
        // The server's own work is done by the time the next message has
        // gone through it on a connection of its own.
        EXPECT_EQ(Send("Subject: after\n\nafter\n", "me@example.org", {"tess@localhost"}, port),
                  CSMTP::RESULT_SUCCESS);
        auto envs = S().Envelopes();
        ASSERT_EQ(envs.size(), iBefore + 1);
        EXPECT_EQ(envs.back().data, "Subject: after\r\n\r\nafter\r\n");
        EXPECT_EQ(S().Mailbox("tess"), std::vector<std::string>{"Subject: after\r\n\r\nafter\r\n"});
        std::vector<std::string> texts;
        EXPECT_EQ(Retrieve("tess", "pw-tess", &texts), CPOP3::RESULT_SUCCESS);
    }
}

TEST_F(RealServers, MailTravelsFromCsmtpToCpop3ByteForByte) {
    ASSERT_TRUE(S().AddMailbox("sam", "pw-sam"));
    std::string text, wire;
    for (int i = 0; i < 2000; ++i) {
        std::string line = (i % 10 == 0 ? "." : "") + std::string("line ") + std::to_string(i) + " " +
                           std::string(static_cast<size_t>(i % 90), 'q');
        text += line + "\n";
        // The same line as it must arrive: the client turns each line feed into CR LF.
        wire += line + "\r\n";
    }
    text = "From: me@example.org\nTo: sam@localhost\nSubject: round trip\n\n" + text;
    wire = "From: me@example.org\r\nTo: sam@localhost\r\nSubject: round trip\r\n\r\n" + wire;
    EXPECT_EQ(Send(text, "me@example.org", {"sam@localhost"}), CSMTP::RESULT_SUCCESS);
    std::vector<std::string> texts;
    EXPECT_EQ(Retrieve("sam", "pw-sam", &texts), CPOP3::RESULT_SUCCESS);
    ASSERT_EQ(texts.size(), 1u);
    // Compared inside EXPECT_TRUE so that a failure prints the first 300 characters and not both
    // long texts.
    EXPECT_TRUE(texts[0] == wire) << texts[0].substr(0, 300);
}

TEST_F(RealServers, NntpWalksAGroupFetchesAnArticleAndQuits) {
    ASSERT_TRUE(S().AddGroup("walk.test"));
    ASSERT_TRUE(S().Post({"From: poster@example.org\r\nNewsgroups: walk.test\r\nSubject: first\r\n\r\n"
                          "..two dots\r\n.\r\nbody\r\n"}));
    ASSERT_TRUE(S().Fill("walk.test", 3));
    // Several requests below share kHeader, so notices are told apart by their place in the list
    // and not by their message number.
    const UINT kConnect = WM_USER, kGroup = WM_USER + 1, kHeader = WM_USER + 2, kQuit = WM_USER + 3;
    NewsOwner owner;
    CNNTP nntp;
    char host[] = "127.0.0.1", missing[] = "no.such.group", group[] = "walk.test";
    nntp.Connect(owner.Hwnd(), kConnect, host, S().NntpPort());
    ASSERT_TRUE(owner.WaitFor(1));
    ASSERT_EQ(owner.notices[0].result, CNNTP::RESULT_SUCCESS);
    nntp.Group(owner.Hwnd(), kGroup, missing);
    ASSERT_TRUE(owner.WaitFor(2));
    EXPECT_EQ(owner.notices[1].result, CNNTP::RESULT_FAILURE);
    // The refused group must leave the connection usable for this second try.
    nntp.Group(owner.Hwnd(), kGroup, group);
    ASSERT_TRUE(owner.WaitFor(3));
    EXPECT_EQ(owner.notices[2].result, CNNTP::RESULT_SUCCESS);
    // One article posted and three filled in make four.
    EXPECT_EQ(owner.notices[2].lParam, 4);
    nntp.Header(owner.Hwnd(), kHeader);
    ASSERT_TRUE(owner.WaitFor(4));
    // Four notices are in when the loop starts, so the first NextHeader waits for the fifth.
    // Articles 2 to 4 bring notices 5 to 7, and the eighth is the failure that ends the loop; the
    // bound of 12 stops a client that never reports the end.
    for (size_t n = 5; owner.notices.back().result == CNNTP::RESULT_SUCCESS; ++n) {
        ASSERT_LT(n, 12u);
        nntp.NextHeader(owner.Hwnd(), kHeader);
        ASSERT_TRUE(owner.WaitFor(n));
    }
    // Four headers, then NEXT's 421.
    ASSERT_EQ(owner.notices.size(), 8u);
    EXPECT_EQ(owner.notices[7].result, CNNTP::RESULT_FAILURE);
    for (int i = 0; i < 4; ++i) {
        // The first three notices belong to Connect and the two Group calls, so article i + 1 is
        // at 3 + i.
        const NewsNotice& h = owner.notices[3 + i];
        EXPECT_EQ(h.lArticle, i + 1);
        std::string subject = i == 0 ? "Subject: first\r\n" : "Subject: generated article " + std::to_string(i);
        EXPECT_NE(h.text.find(subject), std::string::npos) << h.text;
        EXPECT_EQ(h.text.find("\r\n\r\n"), std::string::npos);  // the header only
        EXPECT_EQ(h.text.substr(h.text.size() - 2), "\r\n");
    }
    // INN keeps an overview and says so: the same four articles in one
    // range, a line each, number and Subject first; From before Date.
    EXPECT_TRUE(nntp.HasOverview());
    EXPECT_EQ(nntp.GroupFirst(), 1);
    EXPECT_EQ(nntp.GroupLast(), 4);
    nntp.Overview(owner.Hwnd(), kHeader, 1, 4);
    ASSERT_TRUE(owner.WaitFor(9));
    const NewsNotice& o = owner.notices[8];
    ASSERT_EQ(o.result, CNNTP::RESULT_SUCCESS);
    EXPECT_EQ(o.lArticle, 4);
    // rfind with position 0 looks only at the start of the text, so this checks how the first line
    // begins.
    EXPECT_EQ(o.text.rfind("1\tfirst\tposter@example.org\t", 0), 0u) << o.text;
    EXPECT_NE(o.text.find("\r\n4\tgenerated article 3\t"), std::string::npos) << o.text;
    EXPECT_EQ(std::count(o.text.begin(), o.text.end(), '\n'), 4);
    // An article can be fetched by number even though the walk has already run off the end of the
    // group.
    nntp.Article(owner.Hwnd(), kHeader, 1);
    ASSERT_TRUE(owner.WaitFor(10));
    const NewsNotice& a = owner.notices[9];
    ASSERT_EQ(a.result, CNNTP::RESULT_SUCCESS);
    EXPECT_EQ(a.lArticle, 1);
    auto body = a.text.find("\r\n\r\n");
    ASSERT_NE(body, std::string::npos);
    // The body as posted: the server stuffed its full stops, the client
    // took them off again.
    EXPECT_EQ(a.text.substr(body + 4), "..two dots\r\n.\r\nbody\r\n");
    nntp.Quit(owner.Hwnd(), kQuit);
    ASSERT_TRUE(owner.WaitFor(11));
    EXPECT_EQ(owner.notices[10].msg, kQuit);
    EXPECT_EQ(owner.notices[10].result, CNNTP::RESULT_SUCCESS);
    PumpUntil([] { return false; }, 10);
    // Eight notices up to the end of the walk, then one each for the overview, the article and
    // QUIT; the short pump before this would let a surplus one arrive.
    EXPECT_EQ(owner.notices.size(), 11u);
}

}  // namespace
