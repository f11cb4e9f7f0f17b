// CConnMgr against a name server and a peer on loopback: connecting by
// name and by dotted address, the walk to the next address, the errors
// that end it, aborting, re-entrancy, and the call trace.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cconnmgr.h"
#include "dnsscript.h"
#include "loopback.h"
#include "peer.h"
#include "platform/netfault.h"
#include "tracer.h"
#include "transport_env.h"
#include "win/testseam.h"

namespace {

const int kWait = 5000;

// A protocol client's shape: it owns the manager and the socket and is the
// callback of both.
class COwner : public CConnMgrCallback, public CStreamCallback {
public:
    COwner() { mgr.SetCallback(this, 11); }
    void ConnMgrCallback(int iToken, RESULT result) override {
        EXPECT_EQ(iToken, 11);
        results.push_back(result);
        if (onResult) onResult(result);
    }
    void StreamCallback(int iToken, STREAMEVENT iEvent, int, char*) override {
        EXPECT_EQ(iToken, 22);
        streamEvents.push_back(iEvent);
    }
    BOOL Connect(const char* host, unsigned short port) { return mgr.Connect(host, port, &sock, this, 22); }
    bool WaitResult() {
        return platform::PumpMessagesUntil([&] { return !results.empty(); }, kWait);
    }

    CConnMgr mgr;
    CStreamSocket sock;
    std::vector<RESULT> results;
    std::vector<STREAMEVENT> streamEvents;
    std::function<void(RESULT)> onResult;
};

class ConnMgr : public ::testing::Test {
protected:
    void TearDown() override {
        platform::NetFaultClear();
        platform::NetFaultSetLookupTimeout(0);
    }
};

TEST_F(ConnMgr, ByNameConnectsAndHandsTheSocketBack) {
    TestPeer peer;
    COwner o;
    ASSERT_TRUE(o.Connect("one.test", peer.Port()));
    EXPECT_TRUE(o.results.empty()) << "a name is looked up first";
    EXPECT_FALSE(o.Connect("one.test", peer.Port())) << "an attempt runs";
    ASSERT_TRUE(o.WaitResult());
    ASSERT_EQ(o.results.size(), 1u);
    EXPECT_EQ(o.results[0], CConnMgrCallback::OK_CONNECTED);
    EXPECT_EQ(o.mgr.LastError(), 0);
    EXPECT_EQ(o.sock.State(), CStreamSocket::CONNECTED);
    // The socket's events now reach the owner with the owner's token.
    ASSERT_TRUE(peer.Accept(kWait));
    ASSERT_TRUE(peer.Write("220 hello\r\n"));
    ASSERT_TRUE(platform::PumpMessagesUntil([&] { return !o.streamEvents.empty(); }, kWait));
    EXPECT_EQ(o.streamEvents[0], CStreamCallback::SE_DATAREADY);
    o.mgr.Abort(TRUE);
    EXPECT_EQ(o.results.size(), 1u) << "Abort on an idle manager does nothing";
    EXPECT_EQ(o.sock.State(), CStreamSocket::CONNECTED);
}

// Loopback cannot produce an unreachable network or a timeout, so those
// attempts fail through the layer's connect fault seam, which sends nothing.
TEST_F(ConnMgr, UnreachableAndTimedOutAddressesMoveOnToTheNext) {
    TestPeer peer;  // on 127.0.0.1, the last address of walk.test
    platform::NetFaultFailConnect("127.0.0.2", peer.Port(), WSAETIMEDOUT);
    platform::NetFaultFailConnect("127.0.0.3", peer.Port(), WSAENETUNREACH);
    COwner o;
    ASSERT_TRUE(o.Connect("walk.test", peer.Port()));
    ASSERT_TRUE(o.WaitResult());
    ASSERT_EQ(o.results.size(), 1u);
    EXPECT_EQ(o.results[0], CConnMgrCallback::OK_CONNECTED);
    EXPECT_EQ(platform::NetFaultTakeConnect(htonl(0x7f000002), htons(peer.Port())), 0) << "tried";
    EXPECT_EQ(platform::NetFaultTakeConnect(htonl(0x7f000003), htons(peer.Port())), 0) << "tried";
    EXPECT_TRUE(peer.Accept(kWait));
}

TEST_F(ConnMgr, FailuresThatEndTheAttempt) {
    unsigned short closedPort = harness::UnusedLoopbackPort();
    struct Case {
        const char* what;
        const char* host;
        std::vector<std::pair<const char*, int>> faults;  // armed on closedPort
        int iError;
        std::vector<const char*> untried;  // addresses whose fault must still be armed
    } cases[] = {
        {"refused ends the walk", "refused.test", {{"127.0.0.2", WSAETIMEDOUT}}, WSAECONNREFUSED, {"127.0.0.2"}},
        {"every address timed out", "three.test",
         {{"127.0.0.2", WSAETIMEDOUT}, {"127.0.0.3", WSAETIMEDOUT}, {"127.0.0.4", WSAENETUNREACH}},
         WSAENETUNREACH, {}},
        {"a dotted host has no further address", "10.1.2.3", {{"10.1.2.3", WSAETIMEDOUT}, {"10.1.2.3", WSAETIMEDOUT}},
         WSAETIMEDOUT, {"10.1.2.3"}},
        {"no such host", "nosuch.test", {}, WSAHOST_NOT_FOUND, {}},
    };
    for (const Case& c : cases) {
        for (auto& [addr, err] : c.faults) platform::NetFaultFailConnect(addr, closedPort, err);
        COwner o;
        ASSERT_TRUE(o.Connect(c.host, closedPort)) << c.what;
        ASSERT_TRUE(o.WaitResult()) << c.what;
        ASSERT_EQ(o.results.size(), 1u) << c.what;
        EXPECT_EQ(o.results[0], CConnMgrCallback::ERR_NOTCONNECTED) << c.what;
        EXPECT_EQ(o.mgr.LastError(), c.iError) << c.what;
        EXPECT_EQ(o.sock.State(), CStreamSocket::IDLE) << c.what;
        for (const char* addr : c.untried)
            EXPECT_NE(platform::NetFaultTakeConnect(inet_addr(addr), htons(closedPort)), 0) << c.what << " " << addr;
        platform::NetFaultClear();
        // The manager is idle again and can be used for a new attempt.
        EXPECT_TRUE(o.Connect("127.0.0.1", 0));
    }
}

// A name server that never answers: the lookup ends in its own time with its
// own error, so that the owner can say the name could not be looked up
// instead of waiting out its server's limit and blaming the server.
TEST_F(ConnMgr, ANameServerThatNeverAnswersEndsTheLookupInItsOwnTime) {
    platform::NetFaultSetLookupTimeout(300);
    int iAsked = TestNameServer().Unanswered();
    COwner o;
    ASSERT_TRUE(o.Connect("pop.silent.test", 110));
    ASSERT_TRUE(o.WaitResult());
    EXPECT_EQ(o.results, (std::vector<CConnMgrCallback::RESULT>{CConnMgrCallback::ERR_NOTCONNECTED}));
    EXPECT_EQ(o.mgr.LastError(), WSATRY_AGAIN);
    EXPECT_EQ(o.sock.State(), CStreamSocket::IDLE);
    EXPECT_GT(TestNameServer().Unanswered(), iAsked) << "the name server was asked";
    // Nothing of the abandoned lookup comes later; the manager works on.
    TestPeer peer;
    ASSERT_TRUE(o.Connect("one.test", peer.Port()));
    ASSERT_TRUE(platform::PumpMessagesUntil([&] { return o.results.size() == 2; }, kWait));
    EXPECT_EQ(o.results[1], CConnMgrCallback::OK_CONNECTED);
}

TEST_F(ConnMgr, AbortDuringTheLookup) {
    TestPeer peer;
    COwner o;
    ASSERT_TRUE(o.Connect("one.test", peer.Port()));
    o.mgr.Abort(FALSE);
    EXPECT_TRUE(o.results.empty());
    // A new attempt works, and nothing of the aborted one shows up.
    ASSERT_TRUE(o.Connect("one.test", peer.Port()));
    ASSERT_TRUE(o.WaitResult());
    EXPECT_EQ(o.results, (std::vector<CConnMgrCallback::RESULT>{CConnMgrCallback::OK_CONNECTED}));

    COwner p;
    ASSERT_TRUE(p.Connect("one.test", peer.Port()));
    p.mgr.Abort(TRUE);
    EXPECT_EQ(p.results, (std::vector<CConnMgrCallback::RESULT>{CConnMgrCallback::ABORTED}));
    EXPECT_EQ(p.sock.State(), CStreamSocket::IDLE);
}

TEST_F(ConnMgr, AbortWhileConnecting) {
    TestPeer peer;
    COwner o;
    ASSERT_TRUE(o.Connect("127.0.0.1", peer.Port()));
    ASSERT_TRUE(o.results.empty());
    o.mgr.Abort(TRUE);
    EXPECT_EQ(o.results, (std::vector<CConnMgrCallback::RESULT>{CConnMgrCallback::ABORTED}));
    EXPECT_EQ(o.sock.State(), CStreamSocket::IDLE);
    // The aborted socket's connect notification never reaches anyone.
    ASSERT_TRUE(o.Connect("127.0.0.1", peer.Port()));
    ASSERT_TRUE(platform::PumpMessagesUntil([&] { return o.results.size() == 2; }, kWait));
    EXPECT_EQ(o.results[1], CConnMgrCallback::OK_CONNECTED);
}

TEST_F(ConnMgr, ResultInsideConnectAndConnectRefusedInsideTheCallback) {
    COwner o;
    std::vector<BOOL> inner;
    o.onResult = [&](CConnMgrCallback::RESULT) {
        inner.push_back(o.Connect("127.0.0.1", 1));
        o.mgr.Abort(TRUE);  // the attempt is over: no second result
    };
    // Port 0 cannot be connected to: the socket says so at once.
    ASSERT_TRUE(o.Connect("127.0.0.1", 0));
    ASSERT_EQ(o.results.size(), 1u) << "reported from inside Connect";
    EXPECT_EQ(o.results[0], CConnMgrCallback::ERR_NOTCONNECTED);
    EXPECT_EQ(o.mgr.LastError(), WSAEADDRNOTAVAIL);
    EXPECT_EQ(inner, (std::vector<BOOL>{FALSE}));
    o.onResult = nullptr;
    TestPeer peer;
    EXPECT_TRUE(o.Connect("127.0.0.1", peer.Port())) << "accepted once the callback has returned";
    ASSERT_TRUE(platform::PumpMessagesUntil([&] { return o.results.size() == 2; }, kWait));
    EXPECT_EQ(o.results[1], CConnMgrCallback::OK_CONNECTED);
}

#if !defined(WIN16)

TEST_F(ConnMgr, CallTraceOfOneConnectionByName) {
    TestPeer peer;
    COwner o;
    platform::SeamCaptureDebug(true);
    platform::SeamTakeDebug();
    ASSERT_TRUE(o.Connect("127.0.0.1", 0));
    EXPECT_EQ(platform::SeamTakeDebug(), "") << "flags 3: nothing is written";

    TraceSettings().m_uFlags |= 0x3F;
    ASSERT_TRUE(o.Connect("one.test", peer.Port()));
    ASSERT_TRUE(platform::PumpMessagesUntil([&] { return o.results.size() == 2; }, kWait));
    TraceSettings().m_uFlags = 3;
    std::string trace = platform::SeamTakeDebug();
    platform::SeamCaptureDebug(false);
    EXPECT_EQ(o.results.back(), CConnMgrCallback::OK_CONNECTED);

    const std::regex scope("^( *)(Entering|Exiting) (CConnMgr::\\w+) : (.*cconnmgr\\.cpp)\\((\\d+)\\)$");
    const std::regex where("^ : (.*cconnmgr\\.cpp)\\((\\d+)\\)$");
    std::vector<std::string> got;
    std::vector<std::string> entryLine;  // the line number of each open scope
    std::istringstream in(trace);
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_match(line, m, scope)) {
            got.push_back(m[1].str() + (m[2] == "Entering" ? "> " : "< ") + m[3].str());
            if (m[2] == "Entering") {
                entryLine.push_back(m[5]);
            } else {
                ASSERT_FALSE(entryLine.empty());
                EXPECT_EQ(entryLine.back(), m[5]) << "entry and exit name the same tracing code";
                entryLine.pop_back();
            }
        } else if (std::regex_match(line, m, where)) {
            got.push_back("@");
        } else {
            got.push_back(line);
        }
    }
    const std::vector<std::string> expected = {
        "> CConnMgr::Connect", "  > CConnMgr::Event", "    > CConnMgr::Start", "    < CConnMgr::Start",
        "    > CConnMgr::AwaitLookup", "    < CConnMgr::AwaitLookup", "  < CConnMgr::Event", "< CConnMgr::Connect",
        "> CConnMgr::AsyncDBCallback", "  iToken = 0, iError = 0", "@", "  > CConnMgr::Event",
        "    > CConnMgr::AwaitLookup", "    < CConnMgr::AwaitLookup", "    > CConnMgr::MakeConnection",
        "    < CConnMgr::MakeConnection", "    > CConnMgr::AwaitConnection", "    < CConnMgr::AwaitConnection",
        "  < CConnMgr::Event", "< CConnMgr::AsyncDBCallback", "> CConnMgr::StreamCallback", "  > CConnMgr::Event",
        "    > CConnMgr::AwaitConnection", "    < CConnMgr::AwaitConnection", "    > CConnMgr::Exit",
        "    < CConnMgr::Exit", "    > CConnMgr::Stop", "    < CConnMgr::Stop", "  < CConnMgr::Event",
        "< CConnMgr::StreamCallback",
    };
    EXPECT_EQ(got, expected) << trace;
}

#else

TEST_F(ConnMgr, NoCallTraceInThe16BitBuild) {
    TestPeer peer;
    COwner o;
    platform::SeamCaptureDebug(true);
    platform::SeamTakeDebug();
    ASSERT_TRUE(o.Connect("one.test", peer.Port()));
    ASSERT_TRUE(o.WaitResult());
    EXPECT_EQ(platform::SeamTakeDebug(), "");
    platform::SeamCaptureDebug(false);
}

#endif

// The reactor and the lookup channel are running by now: a forked child
// would share their epoll set and sockets and unregister them for the
// parent, so the child starts afresh instead.
TEST(ConnMgrDeathTest, ImpossibleSocketEventIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            EchoBoxesToStderr();
            COwner o;
            TestPeer peer;
            o.Connect("127.0.0.1", peer.Port());
            o.mgr.StreamCallback(0, CStreamCallback::SE_DATAREADY, 0, NULL);
        },
        ::testing::ExitedWithCode(1),
        "Winsock Classes Fatal Error: Unexpected socket event in CConnMgr::StreamCallback");
}

}  // namespace
