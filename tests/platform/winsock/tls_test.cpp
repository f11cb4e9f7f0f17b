// TLS on the layer's sockets: the handshake and the data on the reactor,
// the certificate checks with their reasons, and the handshakes that fail
// on the way (a server that drops, one that never answers, one too old),
// and when the authorities are read.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tlspeer.h"
#include <win/securesock.h>
#include "wstest.h"

using harness::TlsPeer;
using wstest::Note;

namespace {

constexpr long kAll = FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE | FD_SECURE;

class TrustEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(harness::TrustTestCA()); }
};
const auto* const sg_trust = ::testing::AddGlobalTestEnvironment(new TrustEnvironment);

class TlsTest : public wstest::WinsockTest {
protected:
    // A connected socket whose handshake with host has been started; the
    // test waits for FD_SECURE.
    SOCKET Securing(const TlsPeer& peer, const char* host, long timeoutMs = 5000) {
        SOCKET s = Connecting(peer.Port(), kAll);
        EXPECT_TRUE(WaitEvent(s, FD_CONNECT));
        EXPECT_EQ(Find(s, FD_CONNECT)->error, 0);
        EXPECT_EQ(WSASecureSocket(s, host, timeoutMs), SOCKET_ERROR);
        EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
        return s;
    }
    int SecureResult(SOCKET s, int ms = 5000) {
        EXPECT_TRUE(WaitEvent(s, FD_SECURE, ms));
        const Note* n = Find(s, FD_SECURE);
        return n ? n->error : -1;
    }
};

TEST_F(TlsTest, DataGoesBothWaysOnceTheHandshakeIsDone) {
    TlsPeer peer("server", TlsPeer::ECHO);
    SOCKET s = Securing(peer, "127.0.0.1");
    // Nothing goes out in clear while the handshake runs.
    char c = 'x';
    EXPECT_EQ(send(s, &c, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTCONN);
    ASSERT_EQ(SecureResult(s), 0);
    EXPECT_TRUE(WaitFor([&] { return peer.Handshakes() == 1; }));

    // More than every buffer of the way holds, so that send blocks and
    // FD_WRITE and FD_READ both have to carry it.
    std::string data(1 << 20, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    size_t sent = 0;
    std::string got;
    auto pump = [&] {
        while (sent < data.size()) {
            int n = send(s, data.data() + sent, static_cast<int>(std::min<size_t>(data.size() - sent, 40000)), 0);
            if (n == SOCKET_ERROR) {
                EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
                break;
            }
            sent += static_cast<size_t>(n);
        }
        char buf[7000];
        for (;;) {
            int n = recv(s, buf, sizeof buf, 0);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        }
    };
    onNote = [&](const Note& n) {
        if (n.wParam == s && (n.low == FD_WRITE || n.low == FD_READ)) pump();
    };
    pump();
    ASSERT_TRUE(WaitFor([&] { return got.size() >= data.size(); }, 20000)) << got.size();
    EXPECT_TRUE(got == data);
    EXPECT_EQ(peer.PlainBytes(), static_cast<long>(data.size()));
    EXPECT_EQ(Count(s, FD_CLOSE), 0);
    onNote = nullptr;
    closesocket(s);
}

TEST_F(TlsTest, ACertificateThatDoesNotFitIsRefusedWithItsReason) {
    struct Case {
        const char* cert;
        const char* host;
        int error;
    } cases[] = {
        {"server", "localhost", 0},
        {"rogue", "127.0.0.1", WSAETLSUNTRUSTED},
        {"other", "127.0.0.1", WSAETLSHOSTNAME},
        {"server", "other.example", WSAETLSHOSTNAME},
        {"server", "127.0.0.2", WSAETLSHOSTNAME},
        {"expired", "localhost", WSAETLSEXPIRED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cert) + " for " + c.host);
        TlsPeer peer(c.cert, TlsPeer::ECHO);
        SOCKET s = Securing(peer, c.host);
        EXPECT_EQ(SecureResult(s), c.error);
        char text[256];
        ASSERT_EQ(WSAGetSecureErrorText(s, text, sizeof text), 0);
        if (c.error) {
            EXPECT_NE(text[0], '\0');
            EXPECT_EQ(peer.Handshakes(), 0);
            // The connection is of no use any more, and says why.
            EXPECT_EQ(send(s, "x", 1, 0), SOCKET_ERROR);
            EXPECT_EQ(WSAGetLastError(), c.error);
            Settle();
            EXPECT_EQ(Count(s, FD_CLOSE), 0);  // FD_SECURE said it all
        }
        closesocket(s);
        notes.clear();
    }
}

TEST_F(TlsTest, AHandshakeThatCannotFinishEndsWithAnError) {
    struct Case {
        TlsPeer::Mode mode;
        long timeoutMs;
        int error;
    } cases[] = {
        {TlsPeer::DROP, 5000, WSAECONNRESET},
        {TlsPeer::TLS11_ONLY, 5000, WSAETLSFAILED},
        {TlsPeer::STALL, 300, WSAETIMEDOUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        TlsPeer peer("server", c.mode);
        DWORD start = GetTickCount();
        SOCKET s = Securing(peer, "127.0.0.1", c.timeoutMs);
        EXPECT_EQ(SecureResult(s, 8000), c.error);
        if (c.mode == TlsPeer::STALL) {
            EXPECT_GE(GetTickCount() - start, 250u);
        }
        EXPECT_EQ(peer.Handshakes(), 0);
        closesocket(s);
        notes.clear();
    }
}

TEST_F(TlsTest, OnlyAConnectedSocketCanBeSecured) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ(WSASecureSocket(s, "localhost", 1000), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTCONN);
    closesocket(s);
}

// The authorities are read when the first connection is secured, once: a
// program that never secures one does not pay for them at its start, and
// the next connection does not read them again. Shown in a process of its
// own, whose authority file comes into being only after Winsock has started
// and the first connection is up, and is gone before the second handshake.
TEST_F(TlsTest, TheAuthoritiesAreReadAtTheFirstSecureConnectionAndOnlyThen) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            namespace fs = std::filesystem;
            fs::path dir = fs::temp_directory_path() / ("tls-late-ca-" + std::to_string(getpid()));
            fs::create_directories(dir);
            fs::path late = dir / "ca.pem";
            setenv("PLATFORM_TLS_CA_FILE", late.c_str(), 1);
            TlsPeer peer("server", TlsPeer::ECHO);
            // The handshake's outcome, or a negative number where the way
            // there failed.
            auto secured = [&](bool bPlaceFile) -> int {
                SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
                if (s == INVALID_SOCKET || WSAAsyncSelect(s, hwnd, wstest::kSocketMsg, kAll) != 0) return -1;
                sockaddr_in a = Loopback(peer.Port());
                connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
                if (!WaitEvent(s, FD_CONNECT) || Find(s, FD_CONNECT)->error != 0) return -2;
                if (bPlaceFile) fs::copy_file(harness::TestCADir() + "/ca.pem", late);
                int error = -3;
                if (WSASecureSocket(s, "127.0.0.1", 5000) != SOCKET_ERROR) error = -4;
                else if (WSAGetLastError() != WSAEWOULDBLOCK) error = WSAGetLastError();
                else if (WaitEvent(s, FD_SECURE)) error = Find(s, FD_SECURE)->error;
                closesocket(s);
                notes.clear();
                return error;
            };
            int first = secured(true);
            fs::remove(late);
            int second = secured(false);
            fs::remove_all(dir);
            std::fprintf(stderr, "first %d, second %d\n", first, second);
            // Out at once: the peer's thread is still serving, and the
            // library's destructors run by exit() would pull its
            // connections and TLS state from under it. The authorities this
            // process made are removed here, as exit() would have.
            fs::remove_all(harness::TestCADir());
            std::_Exit(first == 0 && second == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "first 0, second 0");
}

}  // namespace
