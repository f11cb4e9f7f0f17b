// WSAAsyncGetHostByName and WSACancelAsyncRequest against a real name
// server started by the test.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

#include "dnsserver.h"
#include "wstest.h"

namespace {

using wstest::kLookupMsg;

class LookupTest : public wstest::WinsockTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(dns.Start("10.1.0.1 three.test\n10.1.0.2 three.test\n10.1.0.3 three.test\n"
                              "192.0.2.7 one.test\n",
                              {"--host-record=v6only.test,::1", "--cname=alias.test,one.test"}))
            << dns.Error();
        setenv("PLATFORM_DNS_SERVERS", dns.Servers().c_str(), 1);
        WinsockTest::SetUp();
    }
    void TearDown() override {
        WinsockTest::TearDown();
        unsetenv("PLATFORM_DNS_SERVERS");
    }

    const wstest::Note* Completion(HANDLE h) const {
        for (const wstest::Note& n : notes)
            if (n.msg == kLookupMsg && n.wParam == static_cast<WPARAM>(reinterpret_cast<uintptr_t>(h))) return &n;
        return nullptr;
    }
    const wstest::Note* WaitCompletion(HANDLE h) {
        WaitFor([&] { return Completion(h) != nullptr; });
        return Completion(h);
    }
    int Completions() const {
        return static_cast<int>(std::count_if(notes.begin(), notes.end(),
                                              [](const wstest::Note& n) { return n.msg == kLookupMsg; }));
    }

    DnsServer dns;
};

std::set<std::string> Addresses(const hostent* he) {
    std::set<std::string> out;
    for (char** p = he->h_addr_list; *p; ++p) {
        in_addr a;
        std::memcpy(&a, *p, 4);
        out.insert(inet_ntoa(a));
    }
    return out;
}

TEST_F(LookupTest, EntriesAreLaidOutInTheCallersBuffer) {
    struct Case {
        const char* name;
        const char* official;
        std::vector<std::string> aliases;
        std::set<std::string> addrs;
    } cases[] = {
        {"three.test", "three.test", {}, {"10.1.0.1", "10.1.0.2", "10.1.0.3"}},
        {"alias.test", "one.test", {"alias.test"}, {"192.0.2.7"}},
        {"10.9.8.7", "10.9.8.7", {}, {"10.9.8.7"}},  // no name server asked
        {"localhost", "localhost", {}, {"127.0.0.1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alignas(hostent) char buf[MAXGETHOSTSTRUCT];
        std::memset(buf, 0xaa, sizeof buf);
        HANDLE h = WSAAsyncGetHostByName(hwnd, kLookupMsg, c.name, buf, sizeof buf);
        ASSERT_NE(h, nullptr);
        EXPECT_LE(reinterpret_cast<uintptr_t>(h), 0xffffu);
        EXPECT_EQ(Completion(h), nullptr) << "the answer is posted, never given at once";
        const wstest::Note* n = WaitCompletion(h);
        ASSERT_NE(n, nullptr);
        ASSERT_EQ(n->error, 0);
        int len = n->low;
        ASSERT_GT(len, static_cast<int>(sizeof(hostent)));
        ASSERT_LE(len, MAXGETHOSTSTRUCT);
        auto inside = [&](const void* p, size_t size) {
            auto* q = static_cast<const char*>(p);
            return q >= buf && q + size <= buf + len;
        };
        const hostent* he = reinterpret_cast<const hostent*>(buf);
        EXPECT_EQ(he->h_addrtype, AF_INET);
        EXPECT_EQ(he->h_length, 4);
        ASSERT_TRUE(inside(he->h_name, std::strlen(he->h_name) + 1));
        EXPECT_STREQ(he->h_name, c.official);
        std::vector<std::string> aliases;
        for (char** p = he->h_aliases;; ++p) {
            ASSERT_TRUE(inside(p, sizeof *p));
            if (!*p) break;
            ASSERT_TRUE(inside(*p, std::strlen(*p) + 1));
            aliases.emplace_back(*p);
        }
        EXPECT_EQ(aliases, c.aliases);
        for (char** p = he->h_addr_list;; ++p) {
            ASSERT_TRUE(inside(p, sizeof *p));
            if (!*p) break;
            ASSERT_TRUE(inside(*p, 4));
        }
        EXPECT_EQ(Addresses(he), c.addrs);
    }
}

TEST_F(LookupTest, NamesWithoutAnAddressReportWinsockErrors) {
    struct Case {
        const char* name;
        int error;
    } cases[] = {
        {"nowhere.test", WSAHOST_NOT_FOUND},  // no such name
        {"v6only.test", WSANO_DATA},          // a name, but no IPv4 address
    };
    for (const Case& c : cases) {
        char buf[MAXGETHOSTSTRUCT];
        HANDLE h = WSAAsyncGetHostByName(hwnd, kLookupMsg, c.name, buf, sizeof buf);
        ASSERT_NE(h, nullptr);
        const wstest::Note* n = WaitCompletion(h);
        ASSERT_NE(n, nullptr) << c.name;
        EXPECT_EQ(n->error, c.error) << c.name;
    }
    EXPECT_EQ(WSAAsyncGetHostByName(hwnd, kLookupMsg, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
}

TEST_F(LookupTest, TooSmallBufferIsLeftAloneAndTheNeededSizeReported) {
    char buf[256];
    std::memset(buf, 0x5a, sizeof buf);
    HANDLE h = WSAAsyncGetHostByName(hwnd, kLookupMsg, "three.test", buf, 40);
    const wstest::Note* n = WaitCompletion(h);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->error, WSAENOBUFS);
    int needed = n->low;
    EXPECT_GT(needed, 40);
    EXPECT_TRUE(std::all_of(buf, buf + sizeof buf, [](char ch) { return ch == 0x5a; })) << "nothing written";

    ASSERT_LE(needed, static_cast<int>(sizeof buf));
    h = WSAAsyncGetHostByName(hwnd, kLookupMsg, "three.test", buf, needed);
    n = WaitCompletion(h);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->error, 0);
    EXPECT_EQ(n->low, needed) << "the size reported is the size that fits";
    EXPECT_EQ(buf[needed], 0x5a);
    EXPECT_EQ(Addresses(reinterpret_cast<hostent*>(buf)).size(), 3u);
}

TEST_F(LookupTest, CancelledLookupsNeverPost) {
    char dnsBuf[MAXGETHOSTSTRUCT], directBuf[MAXGETHOSTSTRUCT], lateBuf[MAXGETHOSTSTRUCT];
    std::memset(dnsBuf, 0x11, sizeof dnsBuf);
    std::memset(directBuf, 0x11, sizeof directBuf);
    HANDLE viaDns = WSAAsyncGetHostByName(hwnd, kLookupMsg, "three.test", dnsBuf, sizeof dnsBuf);
    HANDLE direct = WSAAsyncGetHostByName(hwnd, kLookupMsg, "10.1.2.3", directBuf, sizeof directBuf);
    ASSERT_NE(viaDns, nullptr);
    ASSERT_NE(direct, nullptr);
    EXPECT_NE(viaDns, direct);
    EXPECT_EQ(WSACancelAsyncRequest(viaDns), 0);
    EXPECT_EQ(WSACancelAsyncRequest(direct), 0);
    EXPECT_EQ(WSACancelAsyncRequest(viaDns), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    EXPECT_EQ(WSACancelAsyncRequest(reinterpret_cast<HANDLE>(0x7777)), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);

    // A later lookup to the same server finishes after the cancelled one's
    // answer has come back.
    HANDLE later = WSAAsyncGetHostByName(hwnd, kLookupMsg, "one.test", lateBuf, sizeof lateBuf);
    ASSERT_NE(WaitCompletion(later), nullptr);
    Settle();
    EXPECT_EQ(Completions(), 1);
    EXPECT_EQ(WSACancelAsyncRequest(later), SOCKET_ERROR) << "a finished request cannot be cancelled";
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    EXPECT_TRUE(std::all_of(dnsBuf, dnsBuf + sizeof dnsBuf, [](char c) { return c == 0x11; }));
    EXPECT_TRUE(std::all_of(directBuf, directBuf + sizeof directBuf, [](char c) { return c == 0x11; }));

    // The last clean-up drops what is still running, too.
    HANDLE dropped = WSAAsyncGetHostByName(hwnd, kLookupMsg, "three.test", dnsBuf, sizeof dnsBuf);
    ASSERT_NE(dropped, nullptr);
    ASSERT_EQ(WSACleanup(), 0);
    WSADATA d;
    ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &d), 0);
    later = WSAAsyncGetHostByName(hwnd, kLookupMsg, "one.test", lateBuf, sizeof lateBuf);
    ASSERT_NE(WaitCompletion(later), nullptr);
    Settle();
    EXPECT_EQ(Completions(), 2);
    EXPECT_TRUE(std::all_of(dnsBuf, dnsBuf + sizeof dnsBuf, [](char c) { return c == 0x11; }));
}

TEST_F(LookupTest, TwoLookupsAtOnceEachFillTheirOwnBuffer) {
    alignas(hostent) char threeBuf[MAXGETHOSTSTRUCT];
    alignas(hostent) char oneBuf[MAXGETHOSTSTRUCT];
    HANDLE three = WSAAsyncGetHostByName(hwnd, kLookupMsg, "three.test", threeBuf, sizeof threeBuf);
    HANDLE one = WSAAsyncGetHostByName(hwnd, kLookupMsg, "one.test", oneBuf, sizeof oneBuf);
    ASSERT_NE(three, nullptr);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(three, one);
    ASSERT_TRUE(WaitFor([&] { return Completion(three) && Completion(one); }));
    EXPECT_EQ(Completion(three)->error, 0);
    EXPECT_EQ(Completion(one)->error, 0);
    EXPECT_EQ(Addresses(reinterpret_cast<hostent*>(threeBuf)).size(), 3u);
    EXPECT_EQ(Addresses(reinterpret_cast<hostent*>(oneBuf)), std::set<std::string>{"192.0.2.7"});
}

}  // namespace
