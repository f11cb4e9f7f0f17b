// CStreamSocket against a real peer on 127.0.0.1: the five stream events,
// the send queue, receiving after the peer's close, closing with buffers
// queued, and the listening side.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "csocket.h"
#include "loopback.h"
#include "peer.h"
#include "transport_env.h"
#include "win/testseam.h"

namespace {

// Drives CStreamSocket through connecting, sending, receiving, closing and listening, with
// TestPeer or a second CStreamSocket at the other end. Notifications arrive only while messages
// are pumped, so a test starts an operation, pumps until a condition holds, then checks the log
// that CEventLog filled. Socket and peer share one thread, so a pump condition often reads the
// peer as well. FullSocket prepares the harder cases, where the connection is full and Send has
// begun to queue.
struct StreamEvent {
    int token;
    CStreamCallback::STREAMEVENT event;
    int error;
    char* buffer;
};

class CEventLog : public CStreamCallback {
public:
    void StreamCallback(int iToken, STREAMEVENT iEvent, int iError, char* lpBuffer) override {
        events.push_back({iToken, iEvent, iError, lpBuffer});
        // The event is logged before the handler runs, so the handler sees it counted. The
        // reference points into the vector and is good only until the next event is logged.
        if (onEvent) onEvent(events.back());
    }
    int Count(STREAMEVENT ev) const {
        int n = 0;
        for (const StreamEvent& e : events) n += e.event == ev;
        return n;
    }
    std::vector<StreamEvent> events;
    std::function<void(const StreamEvent&)> onEvent;
};

// Milliseconds, and only an upper bound: a wait ends as soon as its condition holds.
const int kWait = 5000;

CSockAddr Loopback(unsigned short port) { return CSockAddr(port, INADDR_LOOPBACK); }

// Connects sock to the peer and accepts there.
void ConnectTo(CStreamSocket& sock, CEventLog& log, TestPeer& peer) {
    CSockAddr sa = Loopback(peer.Port());
    INT iResult = sock.Connect(sa);
    // Connect may finish at once or answer WSAEWOULDBLOCK. Only the second case waits for
    // SE_CONNECT; both must end in CONNECTED.
    ASSERT_TRUE(iResult == 0 || iResult == WSAEWOULDBLOCK) << iResult;
    if (iResult == WSAEWOULDBLOCK) {
        EXPECT_EQ(sock.State(), CStreamSocket::CONNECTING);
        ASSERT_TRUE(platform::PumpMessagesUntil([&] { return log.Count(CStreamCallback::SE_CONNECT) > 0; }, kWait));
        EXPECT_EQ(log.events.back().error, 0);
    }
    EXPECT_EQ(sock.State(), CStreamSocket::CONNECTED);
    ASSERT_TRUE(peer.Accept(kWait));
}

class StreamSocket : public ::testing::Test {
protected:
    void SetUp() override { EnsureTransport(); }
};

TEST_F(StreamSocket, ConnectReadWritePeerCloseAndReceiveAfterClose) {
    TestPeer peer;
    CEventLog log;
    CStreamSocket sock;
    sock.SetCallback(&log, 42);
    ConnectTo(sock, log, peer);

    CSockAddr saPeer, saMine;
    EXPECT_EQ(sock.GetPeerName(&saPeer), 0);
    EXPECT_EQ(saPeer.Port(), peer.Port());
    EXPECT_EQ(saPeer.Addr(), static_cast<unsigned long>(INADDR_LOOPBACK));
    EXPECT_EQ(sock.GetSockName(&saMine), 0);
    EXPECT_NE(saMine.Port(), 0);

    char out[] = "HELO there\r\n";
    // The length leaves out the terminating zero: ten characters plus CR and LF make 12.
    EXPECT_EQ(sock.Send(out, 12, 0), 0) << "all at once";
    EXPECT_FALSE(sock.DataQueued());
    ASSERT_TRUE(platform::PumpMessagesUntil([&] { peer.ReadAvailable(); return peer.Received().size() >= 12; }, kWait));
    EXPECT_EQ(peer.Received(), "HELO there\r\n");

    ASSERT_TRUE(peer.Write("+OK ready\r\n"));
    ASSERT_TRUE(platform::PumpMessagesUntil([&] { return log.Count(CStreamCallback::SE_DATAREADY) > 0; }, kWait));
    char in[64];
    // iLength carries the buffer's capacity in and the byte count out, so it must be set again
    // before each Receive.
    INT iLength = sizeof in;
    EXPECT_EQ(sock.Receive(in, &iLength, 0), 0);
    EXPECT_EQ(std::string(in, iLength), "+OK ready\r\n");
    iLength = sizeof in;
    EXPECT_EQ(sock.Receive(in, &iLength, 0), WSAEWOULDBLOCK) << "nothing more there";
    EXPECT_EQ(iLength, 0);

    peer.CloseConnection();
    ASSERT_TRUE(platform::PumpMessagesUntil([&] { return log.Count(CStreamCallback::SE_CLOSE) > 0; }, kWait));
    EXPECT_EQ(log.events.back().error, 0);
    EXPECT_EQ(sock.State(), CStreamSocket::CONNECTED) << "the owner closes";
    iLength = sizeof in;
    // Result 0 with length 0 means the peer has closed. The earlier call also gave length 0, but
    // with WSAEWOULDBLOCK, which means only that nothing has arrived yet.
    EXPECT_EQ(sock.Receive(in, &iLength, 0), 0);
    EXPECT_EQ(iLength, 0);

    for (const StreamEvent& e : log.events) {
        EXPECT_EQ(e.token, 42);
        EXPECT_EQ(e.buffer, nullptr);
        EXPECT_NE(e.event, CStreamCallback::SE_DATASENT) << "nothing was queued";
    }
    EXPECT_EQ(sock.Close(), 0);
    EXPECT_EQ(sock.State(), CStreamSocket::IDLE);
    EXPECT_EQ(sock.Close(), 0) << "closing a closed socket";
}

TEST_F(StreamSocket, RefusedConnectLeavesConnectingUntilClosed) {
    CEventLog log;
    CStreamSocket sock;
    sock.SetCallback(&log, 1);
    CSockAddr sa = Loopback(harness::UnusedLoopbackPort());
    INT iResult = sock.Connect(sa);
    if (iResult == WSAEWOULDBLOCK) {
        ASSERT_TRUE(platform::PumpMessagesUntil([&] { return !log.events.empty(); }, kWait));
        ASSERT_EQ(log.events.size(), 1u);
        EXPECT_EQ(log.events[0].event, CStreamCallback::SE_CONNECT);
        EXPECT_EQ(log.events[0].error, WSAECONNREFUSED);
        // A refusal reported by notification leaves the state at CONNECTING, while one returned by
        // Connect itself leaves IDLE. Close must bring either back to IDLE.
        EXPECT_EQ(sock.State(), CStreamSocket::CONNECTING);
    } else {
        EXPECT_EQ(iResult, WSAECONNREFUSED);
        EXPECT_EQ(sock.State(), CStreamSocket::IDLE);
    }
    EXPECT_EQ(sock.Close(), 0);
    EXPECT_EQ(sock.State(), CStreamSocket::IDLE);
}

// Fills the connection until Send queues: the peer reads nothing yet.
struct QueuedSends {
    // A deque's push_back leaves existing elements in place, so the pointers kept in queued stay
    // good, even for short strings that hold their characters inside the object.
    std::deque<std::string> data;      // every buffer given to Send, in order (never moved)
    std::vector<char*> queued;         // the pointers that Send queued, in order
};

void FillUntilQueued(CStreamSocket& sock, QueuedSends& q, int iExtra) {
    // 16-bit lengths bound each buffer in the Win16 build.
    const INT kChunk = 30000;
    // Stops at the first queued buffer, or after 200 * 30000 = 6,000,000 bytes if the connection
    // never fills. Each buffer repeats one letter, A to Z and round again, so neighbours swapped
    // on the way would show.
    for (int i = 0; i < 200 && q.queued.empty(); ++i) {
        q.data.push_back(std::string(kChunk, static_cast<char>('A' + i % 26)));
        INT r = sock.Send(q.data.back().data(), kChunk, 0);
        ASSERT_TRUE(r == 0 || r == WSAEWOULDBLOCK) << r;
        // WSAEWOULDBLOCK from Send means the buffer was taken into the queue, not refused; sending
        // it again would duplicate its bytes.
        if (r == WSAEWOULDBLOCK) q.queued.push_back(q.data.back().data());
    }
    ASSERT_FALSE(q.queued.empty()) << "the connection never filled";
    EXPECT_TRUE(sock.DataQueued());
    // Behind a queued buffer every Send queues at once, small or not.
    for (int i = 0; i < iExtra; ++i) {
        q.data.push_back("tail" + std::to_string(i) + "!");
        EXPECT_EQ(sock.Send(q.data.back().data(), static_cast<INT>(q.data.back().size()), 0), WSAEWOULDBLOCK);
        EXPECT_EQ(sock.LastError(), WSAEWOULDBLOCK);
        q.queued.push_back(q.data.back().data());
    }
}

// A connection whose sending side is full: a peer that reads nothing yet
// with a small receive buffer, a small send buffer, and Send called until
// it queues and iExtra times more. What happened so far is not logged.
struct FullSocket {
    void Fill(int iToken, int iExtra) {
        sock.SetCallback(&log, iToken);
        // A failed ASSERT in a helper returns only from that helper, so each call is wrapped to
        // stop the caller too.
        ASSERT_NO_FATAL_FAILURE(ConnectTo(sock, log, peer));
        int iSmall = 4096;
        EXPECT_EQ(sock.SetSockOpt(SOL_SOCKET, SO_SNDBUF, reinterpret_cast<char*>(&iSmall), sizeof iSmall), 0);
        ASSERT_NO_FATAL_FAILURE(FillUntilQueued(sock, q, iExtra));
        // Drops the connect event, so the tests count from an empty log.
        log.events.clear();
    }
    // Members are destroyed in reverse order, so sock goes before the log that its callback points
    // to.
    TestPeer peer{4096};
    CEventLog log;
    CStreamSocket sock;
    QueuedSends q;
};

TEST_F(StreamSocket, SlowReaderMakesSendQueueAndReportEachBufferInOrder) {
    FullSocket f;
    ASSERT_NO_FATAL_FAILURE(f.Fill(7, 3));
    std::string expected;
    for (const std::string& s : f.q.data) expected += s;

    // Both conditions are needed: SE_DATASENT tells of the sending side, not of arrival at the
    // peer. Fill(7, 3) queues the buffer that filled the connection and three more, so four
    // reports are due.
    ASSERT_TRUE(platform::PumpMessagesUntil(
        [&] {
            f.peer.ReadAvailable();
            return f.log.Count(CStreamCallback::SE_DATASENT) >= static_cast<int>(f.q.queued.size()) &&
                   f.peer.Received().size() >= expected.size();
        },
        20000));
    EXPECT_FALSE(f.sock.DataQueued());
    std::vector<char*> reported;
    for (const StreamEvent& e : f.log.events) {
        if (e.event != CStreamCallback::SE_DATASENT) continue;
        EXPECT_EQ(e.error, 0);
        EXPECT_EQ(e.token, 7);
        reported.push_back(e.buffer);
    }
    EXPECT_EQ(reported, f.q.queued) << "the pointers given to Send, not the unsent rests, in order";
    // Compared inside EXPECT_TRUE so that a mismatch does not print both long strings.
    EXPECT_TRUE(f.peer.Received() == expected) << "bytes arrive in the order of the Send calls";
}

TEST_F(StreamSocket, SendAndCloseFromInsideDataSent) {
    FullSocket f;
    ASSERT_NO_FATAL_FAILURE(f.Fill(0, 2));
    // The first report sends one more buffer, the second closes: the
    // remaining queue is dropped without a report.
    char more[] = "more";
    int iReports = 0;
    // Fill(0, 2) leaves three buffers queued. The first report adds "more" behind the two still
    // waiting; the second closes the socket, so the third buffer and "more" are never reported and
    // the count stays at two.
    f.log.onEvent = [&](const StreamEvent& e) {
        if (e.event != CStreamCallback::SE_DATASENT) return;
        if (++iReports == 1) {
            EXPECT_EQ(f.sock.Send(more, 4, 0), WSAEWOULDBLOCK);
        }
        if (iReports == 2) f.sock.Close();
    };
    // ReadAvailable stays true while the connection is merely empty, so this waits for its end and
    // not for a pause in the data.
    ASSERT_TRUE(platform::PumpMessagesUntil([&] { return !f.peer.ReadAvailable(); }, 20000))
        << "the peer sees the close";
    EXPECT_EQ(iReports, 2);
    EXPECT_EQ(f.sock.State(), CStreamSocket::IDLE);
    EXPECT_FALSE(f.sock.DataQueued());
}

TEST_F(StreamSocket, CloseWithBuffersQueuedReportsNothing) {
    FullSocket f;
    ASSERT_NO_FATAL_FAILURE(f.Fill(0, 2));
    EXPECT_EQ(f.sock.Close(), 0);
    EXPECT_FALSE(f.sock.DataQueued());
    // Drain the peer to its end of file: every notification the socket
    // could still have had is through the queue by then.
    ASSERT_TRUE(platform::PumpMessagesUntil([&] { return !f.peer.ReadAvailable(); }, 20000));
    // The condition is never true, so this pumps for the full 50 ms and gives a late notification
    // time to show up.
    EXPECT_TRUE(platform::PumpMessagesUntil([] { return false; }, 50) == false);
    EXPECT_TRUE(f.log.events.empty());
    EXPECT_LT(f.peer.Received().size(), f.q.data.size() * 30000) << "the queued part never left";
}

TEST_F(StreamSocket, ListenAcceptAndTheClosedSocketCalls) {
    CEventLog serverLog, clientLog, acceptedLog;
    CStreamSocket server;
    server.SetCallback(&serverLog, 1);
    CSockAddr saAny(0, INADDR_LOOPBACK);
    // Port 0 lets the kernel choose, so GetSockName must follow Listen before the client knows
    // where to connect.
    ASSERT_EQ(server.Listen(saAny, 5), 0);
    EXPECT_EQ(server.State(), CStreamSocket::LISTENING);
    CSockAddr saServer;
    ASSERT_EQ(server.GetSockName(&saServer), 0);

    CStreamSocket client;
    client.SetCallback(&clientLog, 2);
    INT r = client.Connect(saServer);
    ASSERT_TRUE(r == 0 || r == WSAEWOULDBLOCK);
    ASSERT_TRUE(platform::PumpMessagesUntil([&] { return serverLog.Count(CStreamCallback::SE_ACCEPT) > 0; }, kWait));
    CSockAddr saClient;
    // SE_ACCEPT only announces a waiting connection; Accept returns a new socket with its own log
    // and token, which the caller must delete.
    CStreamSocket* accepted = server.Accept(&acceptedLog, 3, &saClient);
    ASSERT_NE(accepted, nullptr);
    EXPECT_EQ(accepted->State(), CStreamSocket::CONNECTED);
    EXPECT_EQ(saClient.Addr(), static_cast<unsigned long>(INADDR_LOOPBACK));
    // The client learns of its connection through its own notification, which may come after the
    // server's. Send asserts CONNECTED, so the wait comes first.
    ASSERT_TRUE(platform::PumpMessagesUntil([&] { return client.State() == CStreamSocket::CONNECTED; }, kWait));
    char hi[] = "hi";
    EXPECT_EQ(client.Send(hi, 2, 0), 0);
    ASSERT_TRUE(
        platform::PumpMessagesUntil([&] { return acceptedLog.Count(CStreamCallback::SE_DATAREADY) > 0; }, kWait));
    EXPECT_EQ(acceptedLog.events[0].token, 3);
    delete accepted;

    // Calls on a closed socket.
    CStreamSocket closed;
    CSockAddr sa;
    EXPECT_EQ(closed.GetPeerName(&sa), WSAENOTSOCK);
    EXPECT_EQ(closed.LastError(), WSAENOTSOCK);
    EXPECT_EQ(closed.Close(), 0);
    EXPECT_EQ(closed.GetSockName(&sa), 0) << "opened and bound to port 0 first";
    EXPECT_NE(sa.Port(), 0) << "the kernel chose a port";
    EXPECT_EQ(sa.Addr(), static_cast<unsigned long>(INADDR_ANY));
    // Having an open, bound socket does not change the state, which stays IDLE until Connect or
    // Listen.
    EXPECT_EQ(closed.State(), CStreamSocket::IDLE);
}

// Each block runs in a child process that must die with the given assertion text on standard
// error.
TEST(StreamSocketDeathTest, WrongStatesAreProgrammingErrors) {
    EnsureTransport();
    EXPECT_DEATH(
        {
            CStreamSocket s;
            char b[1] = {0};
            s.Send(b, 1, 0);
        },
        "m_iState == CONNECTED");
    // The first Open passes; the second finds m_s already set.
    EXPECT_DEATH(
        {
            CStreamSocket s;
            s.Open();
            s.Open();
        },
        "m_s == INVALID_SOCKET && m_iState == IDLE");
    EXPECT_DEATH(
        {
            CStreamSocket s;
            CEventLog log;
            s.SetCallback(&log, 0);
            s.Open();
            // A connect notification nobody asked for.
            s.WinsockEventCallback(NULL, WM_USER + 6, 0, WSAMAKESELECTREPLY(FD_CONNECT, 0));
        },
        "m_iState == CONNECTING");
}

}  // namespace
