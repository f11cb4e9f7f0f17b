// Start-up, error numbers, address texts, options and the blocking calls
// of the layer's Windows Sockets.
#include <cerrno>
#include <cstring>
#include <set>

#include "../../../platform/winsock/wsaerror.h"
#include "wstest.h"

namespace {

using wstest::WinsockTest;

TEST(WinsockStartup, CallsBeforeStartupFailAndVersionIsAgreed) {
    EXPECT_EQ(socket(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    WSASetLastError(0);
    EXPECT_EQ(closesocket(1), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    char name[64];
    EXPECT_EQ(gethostname(name, static_cast<int>(sizeof name)), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    char buf[MAXGETHOSTSTRUCT];
    EXPECT_EQ(WSAAsyncGetHostByName(nullptr, WM_USER + 1, "localhost", buf, sizeof buf), nullptr);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);

    WSADATA d;
    EXPECT_EQ(WSAStartup(MAKEWORD(0, 9), &d), WSAVERNOTSUPPORTED);
    EXPECT_EQ(socket(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET) << "a refused start-up starts nothing";

    struct Case {
        WORD requested;
        WORD agreed;
    } cases[] = {{MAKEWORD(1, 1), MAKEWORD(1, 1)}, {MAKEWORD(1, 0), MAKEWORD(1, 0)}, {MAKEWORD(2, 2), MAKEWORD(1, 1)}};
    for (const Case& c : cases) {
        std::memset(&d, 0x55, sizeof d);
        ASSERT_EQ(WSAStartup(c.requested, &d), 0);
        EXPECT_EQ(d.wVersion, c.agreed) << std::hex << c.requested;
        EXPECT_EQ(d.wHighVersion, MAKEWORD(1, 1));
        EXPECT_LT(std::strlen(d.szDescription), sizeof d.szDescription);
        EXPECT_STREQ(d.szSystemStatus, "Running");
        EXPECT_GT(d.iMaxSockets, 0);
    }
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_NE(s, INVALID_SOCKET);
    EXPECT_LE(s, 0xfffeu) << "socket numbers fit in 16 bits";
    EXPECT_EQ(gethostname(name, 1), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT) << "a name never fits in one byte with its terminator";
    EXPECT_EQ(gethostname(name, static_cast<int>(sizeof name)), 0);
    EXPECT_GT(std::strlen(name), 0u);

    // Start-ups are counted: the socket lives until the last clean-up.
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(WSACleanup(), 0);
    u_long avail = 1;
    EXPECT_EQ(ioctlsocket(s, FIONREAD, &avail), 0) << "one start-up is still in force";
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &d), 0);
    EXPECT_EQ(ioctlsocket(s, FIONREAD, &avail), SOCKET_ERROR) << "the last clean-up closed every socket";
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    EXPECT_EQ(WSACleanup(), 0);
}

TEST(WinsockErrors, ErrnoValuesBecomeWinsockNumbers) {
    struct Case {
        int err;
        int wsa;
    } cases[] = {
        {0, 0},
        {EWOULDBLOCK, 10035},
        {EAGAIN, 10035},
        {EINPROGRESS, 10036},
        {EALREADY, 10037},
        {ENOTSOCK, 10038},
        {EINTR, 10004},
        {EBADF, 10009},
        {EACCES, 10013},
        {EFAULT, 10014},
        {EINVAL, 10022},
        {EMFILE, 10024},
        {EMSGSIZE, 10040},
        {ENOPROTOOPT, 10042},
        {EAFNOSUPPORT, 10047},
        {EADDRINUSE, 10048},
        {EADDRNOTAVAIL, 10049},
        {ENETDOWN, 10050},
        {ENETUNREACH, 10051},
        {ENETRESET, 10052},
        {ECONNABORTED, 10053},
        {ECONNRESET, 10054},
        {EPIPE, 10054},
        {ENOBUFS, 10055},
        {EISCONN, 10056},
        {ENOTCONN, 10057},
        {ESHUTDOWN, 10058},
        {ETIMEDOUT, 10060},
        {ECONNREFUSED, 10061},
        {ENAMETOOLONG, 10063},
        {EHOSTDOWN, 10064},
        {EHOSTUNREACH, 10065},
        {EIO, 10050},  // no counterpart: the network subsystem failed
    };
    for (const Case& c : cases) EXPECT_EQ(platform::WSAErrorFromErrno(c.err), c.wsa) << std::strerror(c.err);
}

TEST(WinsockAddr, InetAddrFollowsWinsockRules) {
    struct Case {
        const char* text;
        unsigned long hostOrder;  // INADDR_NONE: junk
    } cases[] = {
        {"127.0.0.1", 0x7f000001},
        {"10.1.2.3", 0x0a010203},
        {"0.0.0.0", 0},
        {"255.255.255.255", INADDR_NONE},  // the same value as junk
        {"1.2.3", 0x01020003},             // the last part fills 16 bits
        {"1.2.770", 0x01020302},
        {"1.65539", 0x01010003},           // 24 bits
        {"16909060", 0x01020304},          // one 32-bit part
        {"0x7f.1", 0x7f000001},            // hexadecimal
        {"0177.0.0.01", 0x7f000001},       // octal
        {"1.2.3.4  ", 0x01020304},         // trailing blanks
        {"", INADDR_NONE},
        {"1.2.3.4.5", INADDR_NONE},
        {"256.1.1.1", INADDR_NONE},
        {"1.2.3.256", INADDR_NONE},
        {"1.2.65536", INADDR_NONE},
        {"1..2.3", INADDR_NONE},
        {"1.2.3.", INADDR_NONE},
        {".1.2.3", INADDR_NONE},
        {"08.1.1.1", INADDR_NONE},         // 8 is no octal digit
        {"0x.1.1.1", INADDR_NONE},
        {"1.2.3.4x", INADDR_NONE},
        {"1.2.3.4 x", INADDR_NONE},
        {" 1.2.3.4", INADDR_NONE},
        {"-1", INADDR_NONE},
        {"4294967296", INADDR_NONE},
        {"mail.example.org", INADDR_NONE},
    };
    for (const Case& c : cases) {
        unsigned long want = c.hostOrder == INADDR_NONE ? INADDR_NONE : htonl(static_cast<uint32_t>(c.hostOrder));
        EXPECT_EQ(inet_addr(c.text), want) << '"' << c.text << '"';
    }
    EXPECT_EQ(inet_addr(nullptr), INADDR_NONE);

    in_addr a;
    a.s_addr = htonl(0xc0a80a01);
    EXPECT_STREQ(inet_ntoa(a), "192.168.10.1");
    EXPECT_EQ(htons(0x1234), ntohs(0x1234));
    const unsigned char* bytes;
    u_short port = htons(0x1234);
    bytes = reinterpret_cast<const unsigned char*>(&port);
    EXPECT_EQ(bytes[0], 0x12) << "network order is big-endian";
    uint32_t addr = htonl(0x01020304);
    bytes = reinterpret_cast<const unsigned char*>(&addr);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[3], 4);
    EXPECT_EQ(ntohl(addr), 0x01020304u);
}

TEST_F(WinsockTest, SocketArgumentsOptionsAndControl) {
    EXPECT_EQ(socket(AF_UNSPEC, SOCK_STREAM, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);
    EXPECT_EQ(socket(AF_INET, SOCK_DGRAM, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAESOCKTNOSUPPORT);
    EXPECT_EQ(recv(0xfffe, nullptr, 0, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);

    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(s, INVALID_SOCKET);
    struct BoolOption {
        int level;
        int name;
    } bools[] = {{SOL_SOCKET, SO_KEEPALIVE}, {SOL_SOCKET, SO_REUSEADDR}, {SOL_SOCKET, SO_OOBINLINE},
                 {IPPROTO_TCP, TCP_NODELAY}};
    for (const BoolOption& o : bools) {
        for (int want : {1, 0}) {
            int value = want;
            ASSERT_EQ(setsockopt(s, o.level, o.name, reinterpret_cast<char*>(&value), sizeof value), 0) << o.name;
            value = -1;
            int len = sizeof value;
            ASSERT_EQ(getsockopt(s, o.level, o.name, reinterpret_cast<char*>(&value), &len), 0) << o.name;
            EXPECT_EQ(value != 0, want != 0) << o.name;
            EXPECT_EQ(len, static_cast<int>(sizeof(int)));
        }
    }
    int type = 0, len = sizeof type;
    EXPECT_EQ(getsockopt(s, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &len), 0);
    EXPECT_EQ(type, SOCK_STREAM);
    struct linger lg{1, 7};
    EXPECT_EQ(setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<char*>(&lg), sizeof lg), 0);
    lg = {0, 0};
    len = sizeof lg;
    EXPECT_EQ(getsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<char*>(&lg), &len), 0);
    EXPECT_EQ(lg.l_onoff, 1);
    EXPECT_EQ(lg.l_linger, 7);
    EXPECT_EQ(len, static_cast<int>(sizeof lg));

    int value = 1;
    EXPECT_EQ(setsockopt(s, SOL_SOCKET, 0x7777, reinterpret_cast<char*>(&value), sizeof value), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOPROTOOPT);
    EXPECT_EQ(setsockopt(s, 99, SO_KEEPALIVE, reinterpret_cast<char*>(&value), sizeof value), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    len = 2;
    EXPECT_EQ(getsockopt(s, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<char*>(&value), &len), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);

    u_long arg = 1;
    EXPECT_EQ(ioctlsocket(s, FIONBIO, &arg), 0);
    EXPECT_EQ(ioctlsocket(s, 0x1234, &arg), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    EXPECT_EQ(WSAAsyncSelect(s, hwnd, wstest::kSocketMsg, FD_READ), 0);
    arg = 0;
    EXPECT_EQ(ioctlsocket(s, FIONBIO, &arg), SOCKET_ERROR) << "a selected socket stays non-blocking";
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    EXPECT_EQ(WSAAsyncSelect(s, hwnd, wstest::kSocketMsg, 0x2000), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);

    sockaddr_in any = Loopback(0);
    any.sin_addr.s_addr = INADDR_ANY;
    any.sin_port = htons(25);
    EXPECT_EQ(connect(s, reinterpret_cast<sockaddr*>(&any), sizeof any), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEADDRNOTAVAIL);
    sockaddr_in lo = Loopback(25);
    EXPECT_EQ(connect(s, reinterpret_cast<sockaddr*>(&lo), 8), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
    EXPECT_EQ(send(s, "x", 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTCONN);
    EXPECT_EQ(listen(s, 1), SOCKET_ERROR) << "listening needs a bound socket";
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    EXPECT_EQ(closesocket(s), 0);
    EXPECT_EQ(closesocket(s), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
}

TEST_F(WinsockTest, SocketNumbersAreNotHandedOutAgainAtOnce) {
    std::set<SOCKET> seen;
    for (int i = 0; i < 20; ++i) {
        SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_NE(s, INVALID_SOCKET);
        EXPECT_NE(s, 0u);
        EXPECT_TRUE(seen.insert(s).second) << "number " << s << " came back after its close";
        closesocket(s);
    }
}

// Without WSAAsyncSelect or FIONBIO a socket blocks, as Winsock's do.
TEST_F(WinsockTest, BlockingSocketsConnectSendAndReceive) {
    u_short port;
    SOCKET l = Listener(&port);
    SOCKET c = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(port);
    ASSERT_EQ(connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    sockaddr_in peer{};
    int len = sizeof peer;
    SOCKET srv = accept(l, reinterpret_cast<sockaddr*>(&peer), &len);
    ASSERT_NE(srv, INVALID_SOCKET);
    sockaddr_in mine{};
    int mylen = sizeof mine;
    ASSERT_EQ(getsockname(c, reinterpret_cast<sockaddr*>(&mine), &mylen), 0);
    EXPECT_EQ(peer.sin_port, mine.sin_port) << "accept names the client";
    EXPECT_EQ(peer.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    ASSERT_EQ(getpeername(srv, reinterpret_cast<sockaddr*>(&peer), &len), 0);
    EXPECT_EQ(peer.sin_port, mine.sin_port);

    EXPECT_EQ(send(c, "hello", 5, 0), 5);
    char buf[16];
    EXPECT_EQ(recv(srv, buf, sizeof buf, MSG_PEEK), 5);
    u_long avail = 0;
    EXPECT_EQ(ioctlsocket(srv, FIONREAD, &avail), 0);
    EXPECT_EQ(avail, 5u);
    EXPECT_EQ(recv(srv, buf, sizeof buf, 0), 5);
    EXPECT_EQ(std::string(buf, 5), "hello");
    EXPECT_EQ(shutdown(c, 1), 0);
    EXPECT_EQ(send(c, "x", 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAESHUTDOWN);
    EXPECT_EQ(recv(srv, buf, sizeof buf, 0), 0) << "the peer's close reads as 0";
    EXPECT_EQ(shutdown(c, 7), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    EXPECT_TRUE(notes.empty()) << "nothing is posted without a selection";
    closesocket(srv);
    closesocket(c);
    closesocket(l);
}

}  // namespace
