// CSMTP against scripted servers on loopback: multi-line replies, replies
// cut into reads of every size, a cut after every byte, a text too large
// for the socket's buffers, and the failures a real server will not produce.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <vector>

#include "csmtp.h"
#include "loopback.h"
#include "heldclock.h"
#include "owners.h"
#include "protocols_env.h"
#include "scriptserver.h"
#include "tracer.h"
#include "win/testseam.h"

namespace {

std::string Hello() {
    char host[80];
    gethostname(host, sizeof host);
    return std::string("EHLO ") + host;
}

// Greeting to DATA for the given recipients, with multi-line replies.
std::vector<Step> Envelope(const std::vector<std::string>& rcpts) {
    std::vector<Step> s = {{"", "220-first\r\n220-second\r\n220 ready\r\n"},
                           {Hello(), "250-hello\r\n250-SIZE 1000\r\n250 OK\r\n"},
                           {"MAIL FROM:<me@z.org>", "250 OK\r\n"}};
    for (auto& r : rcpts) s.push_back({"RCPT TO:<" + r + ">", "250 OK\r\n"});
    s.push_back({"DATA", "354 go ahead\r\n"});
    return s;
}

// A server that announces PIPELINING: MAIL FROM, every RCPT TO and DATA
// must arrive as one step, or the script waits for ever; replies as given.
std::vector<Step> PipelinedEnvelope(const std::vector<std::string>& rcpts, const std::string& replies) {
    std::string group = "MAIL FROM:<me@z.org>";
    for (auto& r : rcpts) group += "\r\nRCPT TO:<" + r + ">";
    group += "\r\nDATA";
    return {{"", "220 ready\r\n"}, {Hello(), "250-hello\r\n250-PIPELINING\r\n250 OK\r\n"}, {group, replies}};
}

class SmtpTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureWinsock(); }

    // Sends text to srv until the notice has come and the connection is
    // over, then a little longer to catch a second notice.
    void Run(ScriptServer& srv, const std::string& text, std::vector<std::string> rcpts = {"a@x.org"},
             const char* from = "me@z.org") {
        owner = SmtpOwner();
        CAddrList list;
        for (auto& r : rcpts) list.Add(r.c_str());
        std::istringstream in(text);
        CSMTPWithCallback smtp(&owner, 3);
        smtp.SendMessage("127.0.0.1", srv.Port(), &in, from, &list);
        EXPECT_TRUE(PumpUntil([&] { return owner.iCalls > 0 && (srv.Over() || !srv.Accepted()); }, 10000));
        PumpUntil([] { return false; }, 5);
        lastReply = smtp.LastReply();
        lastError = smtp.LastError();
        states = smtp.States();
    }

    SmtpOwner owner;
    std::string lastReply;  // what the client kept for its owner
    int lastError = 0;
    std::string states;  // where the exchange went last, for a failure's report
};

TEST_F(SmtpTest, SendsTheTextDotStuffedAndSevenBitWhateverTheReadsLookLike) {
    const std::string text = "Subject: t\n\n.\n.lead\ncaf\xe9\n\nlast without newline";
    for (size_t iChunk : {size_t(1), size_t(3), size_t(0)}) {
        SCOPED_TRACE(iChunk);
        auto s = Envelope({"a@x.org", "b@y.org", "c@w.org"});
        s.push_back({"Subject: t\r\n\r\n..\r\n..lead\r\ncafi\r\n\r\nlast without newline\r\n.", "250 kept\r\n"});
        s.push_back({"QUIT", "221 bye\r\n"});
        ScriptServer srv(s, iChunk);
        Run(srv, text, {"a@x.org", "b@y.org", "c@w.org"});
        EXPECT_EQ(srv.Mismatch(), "");
        EXPECT_EQ(owner.iCalls, 1) << states;
        EXPECT_EQ(owner.result, CSMTP::RESULT_SUCCESS) << states;
        EXPECT_TRUE(srv.Received().size() > 6 && srv.Received().substr(srv.Received().size() - 6) == "QUIT\r\n");
    }
}

// A CR or LF alone inside a line (or a byte that becomes one in seven bits)
// would end a line for some servers and not for others: it goes out as a
// line end, and the piece after it is dot-stuffed like any line.
TEST_F(SmtpTest, ALoneCROrLFInTheTextGoesOutAsALineEnd) {
    struct Case {
        const char* name;
        std::string text, wire;
    } cases[] = {
        {"CR then a dot", "line one\r.\nnext\n", "line one\r\n..\r\nnext\r\n"},
        {"CR then a dot line", "a\r.\r\nb\n", "a\r\n..\r\nb\r\n"},
        {"CR before the line end", "end\r\n", "end\r\n"},
        {"two CRs", "x\r\ry\n", "x\r\n\r\ny\r\n"},
        {"bytes that become CR LF", "p\x8d\x8a.q\n", "p\r\n..q\r\n"},
        {"a byte that becomes LF", "p\x8a.\n", "p\r\n..\r\n"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = Envelope({"a@x.org"});
        s.push_back({c.wire + ".", "250 kept\r\n"});
        s.push_back({"QUIT", "221 bye\r\n"});
        ScriptServer srv(s);
        Run(srv, c.text);
        EXPECT_EQ(srv.Mismatch(), "");
        EXPECT_EQ(owner.result, CSMTP::RESULT_SUCCESS) << states;
    }
}

// A silent server fails the message after the limit; once the message is
// accepted, an unanswered QUIT does not undo that.
// The limit is on each silence, not on the whole exchange: a server that
// keeps talking is waited for however long it takes in all, one that falls
// silent for longer than any limit is not. The clock is held, so that the
// minutes pass in no time.
TEST_F(SmtpTest, ATrickleIsWaitedForAndALongSilenceIsNot) {
    HeldClock clock;
    const DWORD kLimit = 60000;
    struct Case {
        const char* name;
        int iPaceMs;  // between two pieces of two bytes
        CSMTP::RESULT result;
    } cases[] = {
        {"every gap under the limit", 50000, CSMTP::RESULT_SUCCESS},
        {"one silence past any limit", 11 * 60000, CSMTP::RESULT_FAILURE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owner = SmtpOwner();
        auto s = Envelope({"a@x.org"});
        s.push_back({"hi\r\n.", "250 kept\r\n"});
        s.push_back({"QUIT", "221 bye\r\n"});
        ScriptServer srv(s, 2);
        srv.Pace(c.iPaceMs);
        CAddrList list;
        list.Add("a@x.org");
        std::istringstream in("hi\n");
        CSMTPWithCallback smtp(&owner, 3);
        smtp.SetTimeout(kLimit);
        DWORD dwStart = GetTickCount();
        smtp.SendMessage("127.0.0.1", srv.Port(), &in, "me@z.org", &list);
        ASSERT_TRUE(PumpUntil([&] { return owner.iCalls > 0; }, 24 * 3600 * 1000));
        EXPECT_EQ(owner.result, c.result) << smtp.States();
        if (c.result == CSMTP::RESULT_SUCCESS)
            EXPECT_GT(GetTickCount() - dwStart, 10 * 60000u) << "the trickle outlasted every limit";
        else
            EXPECT_EQ(smtp.LastError(), WSAETIMEDOUT);
    }
}

TEST_F(SmtpTest, ASilentServerTimesOut) {
    auto accepted = Envelope({"a@x.org"});
    accepted.push_back({"hi\r\n.", "250 kept\r\n"});
    accepted.push_back({"QUIT", ""});
    auto rcpt = Envelope({"a@x.org"});
    rcpt.resize(3);
    rcpt.push_back({"RCPT TO:<a@x.org>", ""});
    struct Case {
        const char* name;
        std::vector<Step> script;
        CSMTP::RESULT result;
    } cases[] = {
        {"no greeting", {{"", ""}}, CSMTP::RESULT_FAILURE},
        {"no reply to RCPT", rcpt, CSMTP::RESULT_FAILURE},
        {"QUIT unanswered", accepted, CSMTP::RESULT_SUCCESS},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        owner = SmtpOwner();
        ScriptServer srv(c.script);
        CAddrList list;
        list.Add("a@x.org");
        std::istringstream in("hi\n");
        CSMTPWithCallback smtp(&owner, 3);
        smtp.SetTimeout(200);
        smtp.SendMessage("127.0.0.1", srv.Port(), &in, "me@z.org", &list);
        ASSERT_TRUE(PumpUntil([&] { return owner.iCalls > 0; }, 10000));
        PumpUntil([] { return false; }, 5);
        EXPECT_EQ(owner.iCalls, 1) << smtp.States();
        EXPECT_EQ(owner.result, c.result) << smtp.States();
        EXPECT_EQ(smtp.LastError(), WSAETIMEDOUT);
    }
}

// The answer to the end of the text is waited for ten minutes at least,
// whatever the setting: a server may take that long to take a message, and
// one given up on sooner is sent twice. When no answer comes, or the
// connection ends before it, the failure says that the server may have the
// message. The clock is held, so that the minutes pass in no time.
TEST_F(SmtpTest, TheEndOfTheTextIsWaitedForLongAndAFailureThereSaysTheMessageMayHaveGone) {
    HeldClock clock;
    struct Case {
        const char* name;
        int iDelayMs;  // before the answer to the end of the text; -1: none
        bool bReset;   // the connection is reset once the text has arrived
        CSMTP::RESULT result;
        int error;
    } cases[] = {
        {"answered after nine minutes", 9 * 60000, false, CSMTP::RESULT_SUCCESS, 0},
        {"never answered", -1, false, CSMTP::RESULT_FAILURE, ERR_UNCONFIRMED},
        {"reset before the answer", -1, true, CSMTP::RESULT_FAILURE, ERR_UNCONFIRMED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owner = SmtpOwner();
        auto s = Envelope({"a@x.org"});
        s.push_back({"hi\r\n.", c.iDelayMs >= 0 ? "250 kept\r\n" : "", c.iDelayMs > 0 ? c.iDelayMs : 0});
        s.push_back({"QUIT", "221 bye\r\n"});
        ScriptServer srv(s);
        CAddrList list;
        list.Add("a@x.org");
        std::istringstream in("hi\n");
        CSMTPWithCallback smtp(&owner, 3);
        smtp.SetTimeout(60000);
        DWORD dwStart = GetTickCount();
        smtp.SendMessage("127.0.0.1", srv.Port(), &in, "me@z.org", &list);
        if (c.bReset) {
            ASSERT_TRUE(PumpUntil([&] { return srv.Received().find("\r\n.\r\n") != std::string::npos; }));
            srv.ResetNow();
        }
        ASSERT_TRUE(PumpUntil([&] { return owner.iCalls > 0; }, 3600 * 1000));
        DWORD dwWaited = GetTickCount() - dwStart;
        EXPECT_EQ(owner.result, c.result) << smtp.States();
        EXPECT_EQ(smtp.LastError(), c.error) << smtp.States();
        if (c.iDelayMs < 0 && !c.bReset) {
            EXPECT_GE(dwWaited, static_cast<DWORD>(CSMTP::END_OF_TEXT_TIMEOUT));
            EXPECT_LT(dwWaited, static_cast<DWORD>(CSMTP::END_OF_TEXT_TIMEOUT + 60000));
        }
        PumpUntil([] { return false; }, 5);
        EXPECT_EQ(owner.iCalls, 1);
    }
}

TEST_F(SmtpTest, LinesUpTo998CharactersGoOutAndLongerOnesFailTheMessage) {
    const std::string k998(998, 'a'), k999(999, 'b');
    {
        auto s = Envelope({"a@x.org"});
        s.push_back({k998 + "\r\n.", "250 kept\r\n"});
        s.push_back({"QUIT", "221 bye\r\n"});
        ScriptServer srv(s);
        Run(srv, k998 + "\n");
        EXPECT_EQ(srv.Mismatch(), "");
        EXPECT_EQ(owner.result, CSMTP::RESULT_SUCCESS) << states;
    }
    for (const std::string& text : {"first\n" + k999 + "\nafter\n", "first\n" + std::string(5000, 'c') + "\n"}) {
        auto s = Envelope({"a@x.org"});
        ScriptServer srv(s);
        Run(srv, text);
        EXPECT_EQ(owner.iCalls, 1) << states;
        EXPECT_EQ(owner.result, CSMTP::RESULT_FAILURE) << states;
        // The lines before it went out, the end of the text never does.
        const std::string& got = srv.Received();
        EXPECT_EQ(got.substr(got.find("DATA\r\n") + 6), "first\r\n");
    }
}

// More text than the socket's buffers hold: lines wait in the send queue,
// and none may be overwritten before it has gone out.
TEST_F(SmtpTest, ALargeTextArrivesIntactThroughTheSendQueue) {
    std::string text, wire;
    for (int i = 0; i < 60000; ++i) {
        std::string line = (i % 7 == 0 ? "." : "") + std::to_string(i) + std::string(40 + i % 50, 'a' + i % 26);
        text += line + "\n";
        wire += (line[0] == '.' ? "." : "") + line + "\r\n";
    }
    auto s = Envelope({"a@x.org"});
    s.push_back({wire + ".", "250 kept\r\n"});
    s.push_back({"QUIT", "221 bye\r\n"});
    ScriptServer srv(s);
    Run(srv, text);
    EXPECT_EQ(srv.Mismatch().substr(0, 200), "");
    EXPECT_EQ(owner.result, CSMTP::RESULT_SUCCESS) << states;
}

TEST_F(SmtpTest, RefusalsAndOddRepliesEndTheExchange) {
    const std::string kLong(600, 'x');
    struct Case {
        const char* name;
        std::vector<Step> script;
        std::string lastSent;  // the client's last line ("" for none)
        std::string reply;     // the refusal kept for the owner
    } cases[] = {
        {"negative greeting, no QUIT", {{"", "554 go away\r\n"}}, "", "554 go away"},
        {"refused sender", {{"", "220 hi\r\n"}, {Hello(), "250 hi\r\n"}, {"MAIL FROM:<me@z.org>", "550 no\r\n"},
                            {"QUIT", "221 bye\r\n"}}, "QUIT", "550 no"},
        {"second of three recipients refused",
         {{"", "220 hi\r\n"}, {Hello(), "250 hi\r\n"}, {"MAIL FROM:<me@z.org>", "250 ok\r\n"},
          {"RCPT TO:<a@x.org>", "250 ok\r\n"}, {"RCPT TO:<b@y.org>", "550-no such\r\n550 unknown\r\n"},
          {"QUIT", "221 bye\r\n"}},
         "QUIT", "550 unknown"},
        {"DATA refused", {{"", "220 hi\r\n"}, {Hello(), "250 hi\r\n"}, {"MAIL FROM:<me@z.org>", "250 ok\r\n"},
                          {"RCPT TO:<a@x.org>", "250 ok\r\n"}, {"RCPT TO:<b@y.org>", "250 ok\r\n"},
                          {"RCPT TO:<c@w.org>", "250 ok\r\n"}, {"DATA", "451 later\r\n"}, {"QUIT", "221 bye\r\n"}},
         "QUIT", "451 later"},
        {"a reply that begins with a letter", {{"", "220 ready\r\n"}, {Hello(), "hello there\r\n"},
                                                {"QUIT", "221 bye\r\n"}}, "QUIT", "hello there"},
        {"a reply line longer than the buffer", {{"", "220 ready\r\n"}, {Hello(), "250 " + kLong + "\r\n"},
                                                  {"QUIT", "221 bye\r\n"}}, "QUIT", ""},
        {"the server closes after its reply to EHLO", {{"", "220 hi\r\n"}, {Hello(), "250 hi\r\n"}}, Hello(), ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        long iCut = -1;
        if (std::string(c.name).find("closes") != std::string::npos) {
            iCut = 0;
            for (auto& st : c.script) iCut += static_cast<long>(st.reply.size());
        }
        ScriptServer srv(c.script, 0, iCut);
        Run(srv, "hi\n", {"a@x.org", "b@y.org", "c@w.org"});
        EXPECT_EQ(owner.iCalls, 1) << states;
        EXPECT_EQ(owner.result, CSMTP::RESULT_FAILURE) << states;
        std::string got = srv.Received();
        if (!got.empty()) got.erase(got.size() - 2);
        std::string last = got.substr(got.rfind('\n') == std::string::npos ? 0 : got.rfind('\n') + 1);
        EXPECT_EQ(last, c.lastSent);
        EXPECT_EQ(lastReply, c.reply);
        // Closed, or reset when the client's line met the closed socket.
        if (iCut >= 0) {
            EXPECT_TRUE(lastError == WSAEDISCON || lastError == WSAECONNRESET) << lastError;
        }
        EXPECT_EQ(srv.Received().find("DATA\r\nhi"), std::string::npos);
    }
}

// What the client keeps of a reply is bounded: an extension line longer
// than the buffer is dropped and the exchange goes on as without that
// extension; a reply of more lines than any server sends ends the exchange
// at once (its end may never come, so no QUIT either), with the reason; a
// final line longer than the buffer cannot be read and fails with it too.
TEST_F(SmtpTest, RepliesPastTheirBoundsAreDroppedOrEndTheExchangeWithTheReason) {
    std::string endless;
    for (int i = 0; i < 1100; ++i) endless += "250-X" + std::to_string(i) + "\r\n";
    // The long line names the server, as the first line of the reply does;
    // the second one ends with its CR as the buffer's last byte.
    for (size_t iLong : {size_t(5000), size_t(CSMTP::MAX_REPLY_SIZE - 5)}) {
        SCOPED_TRACE(iLong);
        auto s = PipelinedEnvelope({"a@x.org"}, "250 OK\r\n250 OK\r\n354 go ahead\r\n");
        s[1].reply = "250-" + std::string(iLong, 'e') + "\r\n250-PIPELINING\r\n250 OK\r\n";
        s.push_back({"hi\r\n.\r\nQUIT", "250 kept\r\n221 bye\r\n"});
        ScriptServer srv(s);
        Run(srv, "hi\n");
        EXPECT_EQ(srv.Mismatch(), "");
        EXPECT_EQ(owner.result, CSMTP::RESULT_SUCCESS) << states;
    }
    struct Case {
        const char* name;
        std::string reply;
        int error;
        std::string lastSent;
    } cases[] = {
        {"endless extensions", endless + "250 OK\r\n", ERR_LONGREPLY, Hello()},
        {"an endless extension line", "250-" + std::string(600000, 'e') + "\r\n250 OK\r\n", ERR_LONGREPLY, Hello()},
        {"a final line longer than the buffer", "250 " + std::string(600, 'x') + "\r\n", ERR_LONGREPLY, "QUIT"},
        {"a long continuation line of a refusal", "421-" + std::string(3000, 'r') + "\r\n421 busy\r\n", 0, "QUIT"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptServer srv({{"", "220 ready\r\n"}, {Hello(), c.reply}, {"QUIT", "221 bye\r\n"}});
        Run(srv, "hi\n");
        EXPECT_EQ(owner.iCalls, 1) << states;
        EXPECT_EQ(owner.result, CSMTP::RESULT_FAILURE) << states;
        EXPECT_EQ(lastError, c.error);
        std::string got = srv.Received();
        got.erase(got.size() - 2);
        EXPECT_EQ(got.substr(got.rfind('\n') == std::string::npos ? 0 : got.rfind('\n') + 1), c.lastSent);
    }
}

#if !defined(WIN16)
// Every change of state goes into the trace, one line each, as one chain
// from Stop back to Stop.
TEST_F(SmtpTest, EveryChangeOfStateIsTraced) {
    auto s = Envelope({"a@x.org"});
    s.push_back({"hi\r\n.", "250 kept\r\n"});
    s.push_back({"QUIT", "221 bye\r\n"});
    ScriptServer srv(s);
    unsigned int uFlags = TraceSettings().m_uFlags;
    TraceSettings().m_uFlags |= CTraceSettings::TRACE_DETAIL;
    platform::SeamCaptureDebug(true);
    platform::SeamTakeDebug();
    Run(srv, "hi\n");
    std::istringstream trace(platform::SeamTakeDebug());
    platform::SeamCaptureDebug(false);
    TraceSettings().m_uFlags = uFlags;
    const std::regex change("^ *CSMTP: state (\\w+) -> (\\w+)$");
    std::string line, last = "Stop", path;
    while (std::getline(trace, line)) {
        std::smatch m;
        if (!std::regex_match(line, m, change)) continue;
        EXPECT_EQ(m[1], last) << line;
        last = m[2];
        path += " " + last;
    }
    EXPECT_EQ(path, " Start AwaitConnection AwaitGreeting AwaitEhloResponse SignIn AwaitMailFromResponse "
                    "AwaitRcptToResponse AwaitDataResponse SendData AwaitDataTransferResponse Quit "
                    "AwaitQuitResponse Exit Stop");
}
#endif

TEST_F(SmtpTest, AnEmptyTextIsJustTheEndOfText) {
    auto s = Envelope({"a@x.org"});
    s.push_back({".", "250 kept\r\n"});
    s.push_back({"QUIT", "221 bye\r\n"});
    ScriptServer srv(s);
    Run(srv, "");
    EXPECT_EQ(srv.Mismatch(), "");
    EXPECT_EQ(owner.result, CSMTP::RESULT_SUCCESS) << states;
}

// The server goes away after every possible number of bytes, with and
// without pipelining: one notice every time, and success only once the
// text's 250 has arrived whole.
TEST_F(SmtpTest, ACutAfterAnyByteGivesOneNotice) {
    auto plain = Envelope({"a@x.org"});
    plain.push_back({"hi\r\n.", "250 kept\r\n"});
    auto pipelined = PipelinedEnvelope({"a@x.org", "b@y.org"}, "250 OK\r\n250 OK\r\n250 OK\r\n354 go ahead\r\n");
    pipelined.push_back({"hi\r\n.\r\nQUIT", "250 kept\r\n"});
    for (auto* s : {&plain, &pipelined}) {
        bool bPipelined = s == &pipelined;
        SCOPED_TRACE(bPipelined ? "pipelined" : "one by one");
        long iAccepted = 0;
        for (auto& st : *s) iAccepted += static_cast<long>(st.reply.size());
        if (bPipelined)
            s->back().reply += "221 bye\r\n";
        else
            s->push_back({"QUIT", "221 bye\r\n"});
        for (long iCut = 0; iCut <= iAccepted + 9; ++iCut) {
            SCOPED_TRACE(iCut);
            ScriptServer srv(*s, 0, iCut);
            if (bPipelined)
                Run(srv, "hi\n", {"a@x.org", "b@y.org"});
            else
                Run(srv, "hi\n");
            EXPECT_EQ(owner.iCalls, 1) << states;
            EXPECT_EQ(owner.result, iCut >= iAccepted ? CSMTP::RESULT_SUCCESS : CSMTP::RESULT_FAILURE) << states;
        }
    }
}

// With PIPELINING the envelope and DATA go out in one write and the end of
// the text carries QUIT; the text only after 354. One refusal fails the
// whole message and nobody gets it: where DATA was accepted all the same,
// the connection ends without the end of the text, so that the server
// drops the transaction; else QUIT. The owner is shown the first refusal
// (the sender's comes before the 503s that follow from it).
TEST_F(SmtpTest, PipelinedEnvelopeAndItsRefusals) {
    const std::vector<std::string> rcpts = {"a@x.org", "b@y.org", "c@w.org"};
    {
        auto s = PipelinedEnvelope(rcpts, "250 OK\r\n250 OK\r\n250 OK\r\n250 OK\r\n354 go ahead\r\n");
        s.push_back({"..dot\r\n.\r\nQUIT", "250 kept\r\n221 bye\r\n"});
        for (size_t iChunk : {size_t(1), size_t(0)}) {
            SCOPED_TRACE(iChunk);
            ScriptServer srv(s, iChunk);
            Run(srv, ".dot\n", rcpts);
            EXPECT_EQ(srv.Mismatch(), "");
            EXPECT_EQ(owner.iCalls, 1) << states;
            EXPECT_EQ(owner.result, CSMTP::RESULT_SUCCESS) << states;
            // Nothing of the text before the server said it would take it.
            const ScriptServer::Arrival* pText = srv.ArrivalOf("..dot");
            ASSERT_NE(pText, nullptr);
            EXPECT_GE(pText->iWritten, static_cast<long>(s[2].reply.size() + s[1].reply.size() + s[0].reply.size()));
        }
    }
    struct Case {
        const char* name;
        std::string replies;
        std::string reply;  // kept for the owner
        std::string after;  // what the client sent after DATA
    } cases[] = {
        {"second of three recipients refused, DATA accepted",
         "250 OK\r\n250 OK\r\n550 unknown\r\n250 OK\r\n354 go ahead\r\n", "550 unknown", ""},
        {"one recipient put off for now, DATA accepted",
         "250 OK\r\n250 OK\r\n250 OK\r\n451 try again later\r\n354 go ahead\r\n", "451 try again later", ""},
        {"sender refused", "550 not you\r\n503 no sender\r\n503 no sender\r\n503 no sender\r\n503 no sender\r\n",
         "550 not you", "QUIT\r\n"},
        {"all recipients refused", "250 OK\r\n550 a\r\n550 b\r\n451 c\r\n554 no valid recipients\r\n", "550 a",
         "QUIT\r\n"},
        {"DATA refused", "250 OK\r\n250 OK\r\n250 OK\r\n250 OK\r\n451 not now\r\n", "451 not now", "QUIT\r\n"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = PipelinedEnvelope(rcpts, c.replies);
        s.push_back({"QUIT", "221 bye\r\n"});
        ScriptServer srv(s);
        Run(srv, "hi\n", rcpts);
        EXPECT_EQ(owner.iCalls, 1) << states;
        EXPECT_EQ(owner.result, CSMTP::RESULT_FAILURE) << states;
        const std::string& got = srv.Received();
        EXPECT_EQ(got.substr(got.find("DATA\r\n") + 6), c.after);
        EXPECT_TRUE(srv.Over());
        EXPECT_EQ(lastReply, c.reply);
    }
}

// An envelope longer than one send can carry in the 16-bit build (its
// length is a 16-bit INT there) goes out whole, in as many pieces as it
// takes: past 32,767 bytes the length would turn negative, past 65,535 it
// would wrap round to a fraction of the envelope.
TEST_F(SmtpTest, AnEnvelopeOfThousandsOfRecipientsGoesOutWhole) {
    for (int iRecipients : {1000, 2300}) {
        SCOPED_TRACE(iRecipients);
        std::vector<std::string> rcpts;
        std::string replies = "250 OK\r\n";
        char szAddress[40];
        for (int i = 0; i < iRecipients; ++i) {
            std::snprintf(szAddress, sizeof szAddress, "recipient-%04d@example.org", i);
            rcpts.push_back(szAddress);
            replies += "250 OK\r\n";
        }
        auto s = PipelinedEnvelope(rcpts, replies + "354 go ahead\r\n");
        s.push_back({"hi\r\n.\r\nQUIT", "250 kept\r\n221 bye\r\n"});
        ScriptServer srv(s);
        Run(srv, "hi\n", rcpts);
        EXPECT_EQ(srv.Mismatch().substr(0, 200), "");
        EXPECT_EQ(owner.iCalls, 1) << states;
        EXPECT_EQ(owner.result, CSMTP::RESULT_SUCCESS) << states;
    }
}

// A server that does not know EHLO is greeted with HELO and served one
// command at a time; one that turns EHLO away for the moment is not.
TEST_F(SmtpTest, EhloRefusedFallsBackToHelo) {
    char host[80];
    gethostname(host, sizeof host);
    {
        ScriptServer srv(std::vector<Step>{{"", "220 old\r\n"},
                                           {Hello(), "500 what?\r\n"},
                                           {std::string("HELO ") + host, "250 hi\r\n"},
                                           {"MAIL FROM:<me@z.org>", "250 ok\r\n"},
                                           {"RCPT TO:<a@x.org>", "250 ok\r\n"},
                                           {"DATA", "354 go\r\n"},
                                           {"hi\r\n.", "250 kept\r\n"},
                                           {"QUIT", "221 bye\r\n"}});
        Run(srv, "hi\n");
        EXPECT_EQ(srv.Mismatch(), "");
        EXPECT_EQ(owner.result, CSMTP::RESULT_SUCCESS) << states;
    }
    {
        ScriptServer srv(std::vector<Step>{{"", "220 busy\r\n"}, {Hello(), "421 later\r\n"}, {"QUIT", "221 bye\r\n"}});
        Run(srv, "hi\n");
        EXPECT_EQ(srv.Mismatch(), "");
        EXPECT_EQ(owner.iCalls, 1) << states;
        EXPECT_EQ(owner.result, CSMTP::RESULT_FAILURE) << states;
        EXPECT_EQ(srv.Received().find("HELO"), std::string::npos);
    }
}

// A text whose 8-bit bytes must arrive as they are (a message forwarded
// whole in 8bit) goes with BODY=8BITMIME to a server that lists 8BITMIME,
// pipelined or not, its bytes untouched; a server without it is not given
// the envelope, and the owner hears why.
TEST_F(SmtpTest, EightBitTextGoesOnlyToAServerThatTakesIt) {
    const std::vector<Step> tail = {{"DATA", "354 go\r\n"}, {"caf\xe9 cr\xe8me\r\n.", "250 kept\r\n"},
                                    {"QUIT", "221 bye\r\n"}};
    struct Case {
        std::vector<Step> script;
        CSMTP::RESULT result;
        int iError;
    } cases[] = {
        {{{"", "220 ready\r\n"},
          {Hello(), "250-hello\r\n250-8BITMIME\r\n250 OK\r\n"},
          {"MAIL FROM:<me@z.org> BODY=8BITMIME", "250 OK\r\n"},
          {"RCPT TO:<a@x.org>", "250 OK\r\n"}},
         CSMTP::RESULT_SUCCESS, 0},
        {{{"", "220 ready\r\n"},
          {Hello(), "250-hello\r\n250-PIPELINING\r\n250-8bitmime\r\n250 OK\r\n"},
          {"MAIL FROM:<me@z.org> BODY=8BITMIME\r\nRCPT TO:<a@x.org>", "250 OK\r\n250 OK\r\n"}},
         CSMTP::RESULT_SUCCESS, 0},
        {{{"", "220 ready\r\n"}, {Hello(), "250-hello\r\n250 SIZE 1000\r\n"}, {"QUIT", "221 bye\r\n"}},
         CSMTP::RESULT_FAILURE, ERR_NO8BITMIME},
    };
    for (auto& c : cases) {
        if (c.result == CSMTP::RESULT_SUCCESS) c.script.insert(c.script.end(), tail.begin(), tail.end());
        ScriptServer srv(c.script);
        owner = SmtpOwner();
        CAddrList list;
        list.Add("a@x.org");
        std::istringstream in("caf\xe9 cr\xe8me\n");
        CSMTPWithCallback smtp(&owner, 3);
        smtp.SetEightBit(TRUE);
        smtp.SendMessage("127.0.0.1", srv.Port(), &in, "me@z.org", &list);
        EXPECT_TRUE(PumpUntil([&] { return owner.iCalls > 0 && srv.Over(); }, 10000));
        EXPECT_EQ(srv.Mismatch(), "");
        EXPECT_EQ(owner.result, c.result);
        EXPECT_EQ(smtp.LastError(), c.iError);
        EXPECT_EQ(srv.Received().find("MAIL FROM") != std::string::npos, c.result == CSMTP::RESULT_SUCCESS);
    }
}

// Once the text's 250 has come the message is the server's: whatever
// happens to the answer to QUIT, the owner must not be told it failed and
// send it a second time.
TEST_F(SmtpTest, AnAcceptedMessageStaysAcceptedWhateverTheQuitReplyIs) {
    struct Case {
        const char* name;
        std::string quitReply;
        bool bReset;
    } cases[] = {{"a reply that begins with a letter", "bye\r\n", false},
                 {"a reply line longer than the buffer", "221 " + std::string(600, 'x') + "\r\n", false},
                 {"a reset once QUIT has arrived", "2", true}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = Envelope({"a@x.org"});
        s.push_back({"hi\r\n.", "250 kept\r\n"});
        long iCut = -1;
        if (c.bReset) {
            iCut = 1;  // the first byte of the QUIT reply
            for (auto& st : s) iCut += static_cast<long>(st.reply.size());
        }
        s.push_back({"QUIT", c.quitReply});
        ScriptServer srv(s, 0, iCut);
        if (c.bReset) srv.ResetOnCut();
        Run(srv, "hi\n");
        EXPECT_EQ(owner.iCalls, 1) << states;
        EXPECT_EQ(owner.result, CSMTP::RESULT_SUCCESS) << states;
    }
}

// A stream that cannot be read (its file never opened) is no empty text:
// the end of the text never goes out, so the server keeps nothing.
TEST_F(SmtpTest, AStreamThatCannotBeReadFailsTheMessage) {
    auto s = Envelope({"a@x.org"});
    s.push_back({".", "250 kept\r\n"});
    ScriptServer srv(s);
    owner = SmtpOwner();
    CAddrList list;
    list.Add("a@x.org");
    std::istringstream in("hi\n");
    in.setstate(std::ios::badbit);
    CSMTPWithCallback smtp(&owner, 3);
    smtp.SendMessage("127.0.0.1", srv.Port(), &in, "me@z.org", &list);
    EXPECT_TRUE(PumpUntil([&] { return owner.iCalls > 0 && srv.Over(); }));
    PumpUntil([] { return false; }, 5);
    EXPECT_EQ(owner.iCalls, 1) << smtp.States();
    EXPECT_EQ(owner.result, CSMTP::RESULT_FAILURE) << smtp.States();
    const std::string& got = srv.Received();
    EXPECT_EQ(got.substr(got.size() - 6), "DATA\r\n");
}

TEST_F(SmtpTest, AddressesThatWouldBreakACommandAreRefusedBeforeConnecting) {
    // "MAIL FROM:<>" and CR LF leave 986 of the line buffer's 1000
    // characters for the sender, "RCPT TO:<>" and CR LF 988 for a recipient.
    std::string longFrom(987, 'a'), longestAddr(986, 'a'), longRcpt(989, 'r');
    struct Case {
        std::string from, rcpt;
    } cases[] = {{"me@z.org", "me@z.org>\r\nRCPT TO:<evil@x.org"},
                 {"me@z.org", "x\n"},
                 {"me@z.org>\r\nRSET", "a@x.org"},
                 {longFrom, "a@x.org"},
                 {"me@z.org", longRcpt}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.rcpt.substr(0, 40));
        ScriptServer srv(std::vector<Step>{{"", "220 hi\r\n"}});
        owner = SmtpOwner();
        CAddrList list;
        list.Add(c.rcpt.c_str());
        std::istringstream in("hi\n");
        CSMTPWithCallback smtp(&owner, 0);
        smtp.SendMessage("127.0.0.1", srv.Port(), &in, c.from.c_str(), &list);
        EXPECT_EQ(owner.iCalls, 1) << smtp.States();
        EXPECT_EQ(owner.result, CSMTP::RESULT_FAILURE) << smtp.States();
        PumpUntil([] { return false; }, 20);
        EXPECT_FALSE(srv.Accepted());
    }
    // The longest that fits goes out whole.
    ScriptServer srv(std::vector<Step>{{"", "220 hi\r\n"}, {Hello(), "250 hi\r\n"},
                                       {"MAIL FROM:<" + longestAddr + ">", "550 no\r\n"}, {"QUIT", "221 bye\r\n"}});
    Run(srv, "hi\n", {"a@x.org"}, longestAddr.c_str());
    EXPECT_EQ(srv.Mismatch(), "");
    EXPECT_EQ(owner.result, CSMTP::RESULT_FAILURE) << states;
}

TEST_F(SmtpTest, AbortAndARefusedConnection) {
    {
        owner = SmtpOwner();
        CAddrList list;
        list.Add("a@x.org");
        std::istringstream in("hi\n");
        CSMTPWithCallback smtp(&owner, 0);
        smtp.SendMessage("127.0.0.1", harness::UnusedLoopbackPort(), &in, "me@z.org", &list);
        ASSERT_TRUE(PumpUntil([&] { return owner.iCalls > 0; }));
        EXPECT_EQ(owner.result, CSMTP::RESULT_FAILURE) << smtp.States();
        EXPECT_EQ(smtp.LastError(), WSAECONNREFUSED);
    }
    {
        ScriptServer srv(std::vector<Step>{{"", "220 hi\r\n"}});
        owner = SmtpOwner();
        CAddrList list;
        list.Add("a@x.org");
        std::istringstream in("hi\n");
        CSMTPWithCallback smtp(&owner, 0);
        smtp.SendMessage("127.0.0.1", srv.Port(), &in, "me@z.org", &list);
        ASSERT_TRUE(PumpUntil([&] { return srv.Received().find("EHLO") != std::string::npos; }));
        smtp.Abort(TRUE);
        EXPECT_EQ(owner.iCalls, 1) << smtp.States();
        EXPECT_EQ(owner.result, CSMTP::RESULT_ABORT) << smtp.States();
        EXPECT_TRUE(PumpUntil([&] { return srv.Over(); }));
        EXPECT_EQ(owner.iCalls, 1) << smtp.States();
    }
}

}  // namespace
