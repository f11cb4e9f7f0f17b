// The protocol clients against the real servers of the harness: Dovecot for
// POP3, aiosmtpd for SMTP, INN for NNTP, started once for this program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "cpop3.h"
#include "csmtp.h"
#include "protocols_env.h"
#include "servers.h"

namespace {

// Runs the POP3 and SMTP clients against live servers and compares what arrives with what was
// sent. Retrieve and Send each drive one client operation, pumping messages until the owner object
// has been called back, and work in a folder made afresh for each test. The servers outlive the
// single test, so each POP3 test adds a mailbox under its own user name and the SMTP test counts
// envelopes from a starting number. The initializer here exists for its call to UseServers, which
// runs during static initialization; the 0 only gives the constant a value.
const int kServers = (harness::UseServers(), 0);

// The POP3 callback interface also calls its method SMTPCallback, so the override must keep that
// name. The count is kept beside the result so that a second callback shows up instead of silently
// replacing the first.
struct Pop3Owner : CPOP3Callback {
    int iCalls = 0;
    CPOP3::RESULT result = CPOP3::RESULT_ABORT;
    void SMTPCallback(int, CPOP3::RESULT r) override {
        ++iCalls;
        result = r;
    }
};

struct SmtpOwner : CSMTPCallback {
    int iCalls = 0;
    CSMTP::RESULT result = CSMTP::RESULT_ABORT;
    void SMTPCallback(int, CSMTP::RESULT r) override {
        ++iCalls;
        result = r;
    }
};

class RealServers : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no client starts without a
        // server or a folder.
        ASSERT_TRUE(harness::Shared().Running()) << harness::Shared().Error();
        EnsureWinsock();
        m_dir = MakeTempDir("realpop");
        ASSERT_FALSE(m_dir.empty());
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    harness::Servers& S() { return harness::Shared(); }

    // One retrieval; the names of the files it listed, read back.
    CPOP3::RESULT Retrieve(const char* user, const char* password, std::vector<std::string>* texts) {
        Pop3Owner owner;
        CStringList files;
        // Declared after owner and files, so it is destroyed before the two objects it was given
        // pointers to.
        CPOP3WithCallback pop(&owner, 0);
        pop.RetrieveMessages("127.0.0.1", S().Pop3Port(), user, password, m_dir.c_str(), &files);
        EXPECT_TRUE(PumpUntil([&] { return owner.iCalls > 0; }, 20000));
        // The condition stays false, so the loop turns for the whole 5 ms; a surplus callback
        // still in the queue would arrive now and fail the count below.
        PumpUntil([] { return false; }, 5);
        EXPECT_EQ(owner.iCalls, 1);
        // The list holds bare file names, hence the m_dir prefix. Texts are appended, so a caller
        // that reuses the vector has to clear it first.
        for (char* p = files.First(); p; p = files.Next()) texts->push_back(ReadAll(m_dir + "/" + p));
        return owner.result;
    }

    CSMTP::RESULT Send(const std::string& text, const char* from, const std::vector<std::string>& rcpts) {
        SmtpOwner owner;
        CAddrList list;
        for (auto& r : rcpts) list.Add(r.c_str());
        std::string path = m_dir + "/outgoing.txt";
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the next line opens the file for reading.
        std::ofstream(path, std::ios::binary) << text;
        std::ifstream in(path);
        CSMTPWithCallback smtp(&owner, 0);
        smtp.SendMessage("127.0.0.1", S().SmtpPort(), &in, from, &list);
        EXPECT_TRUE(PumpUntil([&] { return owner.iCalls > 0; }, 20000));
        PumpUntil([] { return false; }, 5);
        EXPECT_EQ(owner.iCalls, 1);
        std::filesystem::remove(path);
        return owner.result;
    }

    std::string m_dir;
};

TEST_F(RealServers, Pop3StopsAtALineLongerThanItsBufferAndKeepsTheRest) {
    ASSERT_TRUE(S().AddMailbox("pat", "pw-pat"));
    const std::vector<std::string> messages = {
        "From: a@example.org\r\nSubject: one\r\n\r\n.leading full stop\r\n..two of them\r\n.\r\nend\r\n",
        "From: b@example.org\r\nSubject: two\r\n\r\n" + std::string(3000, 'w') + "\r\n",
        "From: c@example.org\r\nSubject: three\r\n\r\nshort\r\n"};
    for (auto& m : messages) ASSERT_TRUE(S().Deliver("pat", m));
    std::vector<std::string> texts;
    // A long line (3000) is over what the receive buffer holds: the first
    // retrieval stops there and leaves that message and the rest alone.
    EXPECT_EQ(Retrieve("pat", "pw-pat", &texts), CPOP3::RESULT_FAILURE);
    ASSERT_EQ(texts, std::vector<std::string>{messages[0]});
    // The first message has left the server although the retrieval as a whole reported failure;
    // the overlong one and the one after it remain.
    EXPECT_EQ(S().Mailbox("pat"), (std::vector<std::string>{messages[1], messages[2]}));
}

TEST_F(RealServers, Pop3EmptiesTheMailboxIntoCrLfFiles) {
    ASSERT_TRUE(S().AddMailbox("quinn", "pw-quinn"));
    std::vector<std::string> messages;
    // Each message has its own letter, 'a' to 'e', so a mix-up in order or content breaks the
    // comparison. The long line is 905 characters before its CR LF, which the client must still
    // accept.
    for (int i = 0; i < 5; ++i)
        messages.push_back("From: x@example.org\r\nSubject: message " + std::to_string(i) +
                           "\r\n\r\n.dot\r\n..dots\r\nline " + std::string(900, 'a' + i) + "\r\n");
    for (auto& m : messages) ASSERT_TRUE(S().Deliver("quinn", m));
    std::vector<std::string> texts;
    EXPECT_EQ(Retrieve("quinn", "pw-quinn", &texts), CPOP3::RESULT_SUCCESS);
    EXPECT_EQ(texts, messages);
    EXPECT_TRUE(S().Mailbox("quinn").empty());
    // Nothing left: success again, with an empty list.
    texts.clear();
    EXPECT_EQ(Retrieve("quinn", "pw-quinn", &texts), CPOP3::RESULT_SUCCESS);
    EXPECT_TRUE(texts.empty());
}

TEST_F(RealServers, Pop3WrongPasswordLeavesTheMailboxAlone) {
    ASSERT_TRUE(S().AddMailbox("rosa", "right"));
    ASSERT_TRUE(S().Deliver("rosa", "Subject: kept\r\n\r\nkept\r\n"));
    std::vector<std::string> texts;
    EXPECT_EQ(Retrieve("rosa", "wrong", &texts), CPOP3::RESULT_FAILURE);
    EXPECT_TRUE(texts.empty());
    // A refused login must not leave even an empty file behind.
    EXPECT_TRUE(std::filesystem::is_empty(m_dir));
    EXPECT_EQ(S().Mailbox("rosa").size(), 1u);
}

TEST_F(RealServers, SmtpSendsToTwoRecipientsDotStuffedAndSevenBit) {
    size_t iBefore = S().Envelopes().size();
    const std::string text =
        "From: me@example.org\nTo: you@example.org\nSubject: caf\xe9\n\n.\n.lead\n..two\nlast without newline";
    EXPECT_EQ(Send(text, "me@example.org", {"you@example.org", "them@example.net"}), CSMTP::RESULT_SUCCESS);
    auto envs = S().Envelopes();
    ASSERT_EQ(envs.size(), iBefore + 1);
    EXPECT_EQ(envs.back().sender, "me@example.org");
    EXPECT_EQ(envs.back().recipients, (std::vector<std::string>{"you@example.org", "them@example.net"}));
    // The byte 0xE9 loses its top bit and becomes 0x69, so "caf\xe9" arrives as "cafi". Each bare
    // newline becomes CR LF, the last line gains one, and the lines starting with a full stop come
    // back with exactly the stops they had.
    EXPECT_EQ(envs.back().data,
              "From: me@example.org\r\nTo: you@example.org\r\nSubject: cafi\r\n\r\n.\r\n.lead\r\n..two\r\n"
              "last without newline\r\n");
}

TEST_F(RealServers, MailTravelsFromCsmtpToCpop3ByteForByte) {
    ASSERT_TRUE(S().AddMailbox("sam", "pw-sam"));
    std::string text, wire;
    // Every tenth line starts with a full stop, 200 in all, and the padding runs from 0 to 89
    // characters, so line ends fall at shifting offsets in a body of about 111,000 bytes.
    for (int i = 0; i < 2000; ++i) {
        std::string line = (i % 10 == 0 ? "." : "") + std::string("line ") + std::to_string(i) + " " +
                           std::string(static_cast<size_t>(i % 90), 'q');
        text += line + "\n";
        wire += line + "\r\n";
    }
    text = "From: me@example.org\nTo: sam@localhost\nSubject: round trip\n\n" + text;
    wire = "From: me@example.org\r\nTo: sam@localhost\r\nSubject: round trip\r\n\r\n" + wire;
    EXPECT_EQ(Send(text, "me@example.org", {"sam@localhost"}), CSMTP::RESULT_SUCCESS);
    std::vector<std::string> texts;
    EXPECT_EQ(Retrieve("sam", "pw-sam", &texts), CPOP3::RESULT_SUCCESS);
    ASSERT_EQ(texts.size(), 1u);
    // Compared inside EXPECT_TRUE so that a mismatch prints 300 characters instead of both full
    // texts.
    EXPECT_TRUE(texts[0] == wire) << texts[0].substr(0, 300);
}

}  // namespace
