// CHost against a name server on loopback: several addresses, a name that
// does not exist, a refused second start, cancellation, and a completion
// that arrives after its lookup was destroyed.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "chost.h"
#include "transport_env.h"
#include "win/testseam.h"

namespace {

const int kWait = 5000;

struct Completion {
    int token;
    int error;
};

class CLookupLog : public CAsyncDBCallback {
public:
    void AsyncDBCallback(int iToken, int iError) override {
        done.push_back({iToken, iError});
        if (onDone) onDone();
    }
    std::vector<Completion> done;
    std::function<void()> onDone;
};

// Keeps the request handle, to post a late completion for it.
class CHostWithHandle : public CHost {
public:
    HANDLE handle = NULL;

protected:
    HANDLE StartWinsockLookup() override { return handle = CHost::StartWinsockLookup(); }
};

std::vector<unsigned long> AllAddresses(CHost& host) {
    std::vector<unsigned long> v;
    BOOL b = FALSE;
    for (CSockAddr sa = host.FirstAddr(&b); b; sa = host.NextAddr(&b)) {
        EXPECT_EQ(sa.Port(), 0);
        v.push_back(sa.Addr());
        if (v.size() > 10) break;
    }
    return v;
}

TEST(HostLookup, NameWithSeveralAddresses) {
    CHost host;
    CLookupLog log;
    BOOL b = TRUE;
    host.FirstAddr(&b);
    EXPECT_FALSE(b) << "before any lookup";
    ASSERT_EQ(host.StartLookup("three.test", &log, 5), 0);
    EXPECT_EQ(host.State(), CAsyncDB::INPROGRESS);
    EXPECT_TRUE(log.done.empty()) << "the completion is posted, never called from inside";
    ASSERT_TRUE(platform::PumpMessagesUntil([&] { return !log.done.empty(); }, kWait));
    EXPECT_EQ(log.done[0].token, 5);
    EXPECT_EQ(log.done[0].error, 0);
    EXPECT_EQ(host.State(), CAsyncDB::VALID);
    EXPECT_EQ(host.LastError(), 0);

    std::vector<unsigned long> all = AllAddresses(host);
    EXPECT_EQ(std::set<unsigned long>(all.begin(), all.end()),
              (std::set<unsigned long>{0x7f000002, 0x7f000003, 0x7f000004}));
    EXPECT_EQ(all.size(), 3u);
    CSockAddr after = host.NextAddr(&b);
    EXPECT_FALSE(b);
    EXPECT_EQ(after.Addr(), 0ul);
    host.NextAddr(&b);
    EXPECT_FALSE(b) << "keeps answering FALSE";
    EXPECT_EQ(host.FirstAddr(&b).Addr(), all[0]) << "FirstAddr starts over";
    EXPECT_TRUE(b);
}

TEST(HostLookup, NameThatDoesNotExist) {
    CHost host;
    CLookupLog log;
    ASSERT_EQ(host.StartLookup("nosuch.test", &log, 0), 0);
    ASSERT_TRUE(platform::PumpMessagesUntil([&] { return !log.done.empty(); }, kWait));
    EXPECT_EQ(log.done[0].error, WSAHOST_NOT_FOUND);
    EXPECT_EQ(host.State(), CAsyncDB::INVALID);
    EXPECT_EQ(host.LastError(), WSAHOST_NOT_FOUND);
    BOOL b = TRUE;
    EXPECT_EQ(host.FirstAddr(&b).Addr(), 0ul);
    EXPECT_FALSE(b);
}

TEST(HostLookup, SecondStartIsRefusedAndANewOneMayStartFromInsideTheCompletion) {
    CHost host;
    CLookupLog first, second;
    ASSERT_EQ(host.StartLookup("one.test", &first, 1), 0);
    EXPECT_EQ(host.StartLookup("three.test", &second, 2), 1);
    EXPECT_EQ(host.LastError(), 1);
    first.onDone = [&] { EXPECT_EQ(host.StartLookup("three.test", &second, 3), 0); };
    ASSERT_TRUE(platform::PumpMessagesUntil([&] { return !second.done.empty(); }, kWait));
    ASSERT_EQ(first.done.size(), 1u);
    EXPECT_EQ(first.done[0].token, 1);
    EXPECT_EQ(second.done[0].token, 3);
    EXPECT_EQ(AllAddresses(host).size(), 3u);
}

// Only FirstAddr resets the walk: NextAddr after a new lookup goes on from
// the old index, and past the end of a shorter list it finds nothing
// rather than reading beyond the list's terminator.
TEST(HostLookup, NewLookupKeepsTheWalkPositionUntilFirstAddr) {
    CHost host;
    CLookupLog log;
    ASSERT_EQ(host.StartLookup("three.test", &log, 0), 0);
    ASSERT_TRUE(platform::PumpMessagesUntil([&] { return log.done.size() == 1; }, kWait));
    BOOL b = FALSE;
    host.FirstAddr(&b);
    host.NextAddr(&b);
    host.NextAddr(&b);
    ASSERT_TRUE(b);
    ASSERT_EQ(host.StartLookup("one.test", &log, 0), 0);
    ASSERT_TRUE(platform::PumpMessagesUntil([&] { return log.done.size() == 2; }, kWait));
    ASSERT_EQ(log.done[1].error, 0);
    for (int i = 0; i < 2; ++i) {
        b = TRUE;
        EXPECT_EQ(host.NextAddr(&b).Addr(), 0ul);
        EXPECT_FALSE(b) << "index 3 of a one-address list";
    }
    EXPECT_EQ(host.FirstAddr(&b).Addr(), 0x7f000001ul);
    EXPECT_TRUE(b);
    host.NextAddr(&b);
    EXPECT_FALSE(b);
}

TEST(HostLookup, StoppedAndDestroyedLookupsReportNothing) {
    CLookupLog stopped, destroyed, witness;
    CHost host;
    EXPECT_EQ(host.StopLookup(), 2) << "nothing to stop";
    EXPECT_EQ(host.LastError(), 2);
    ASSERT_EQ(host.StartLookup("one.test", &stopped, 0), 0);
    EXPECT_EQ(host.StopLookup(), 0);
    EXPECT_EQ(host.State(), CAsyncDB::INVALID);

    auto* doomed = new CHostWithHandle;
    ASSERT_EQ(doomed->StartLookup("three.test", &destroyed, 0), 0);
    HANDLE handle = doomed->handle;
    delete doomed;
    // A completion that was already on its way when the lookup went: the
    // dispatcher finds nobody registered for it.
    PostMessage(WSCGetEventWindow(), WM_USER + 1, static_cast<WPARAM>(reinterpret_cast<uintptr_t>(handle)), 0);

    // A later lookup of the same names completes after anything the
    // stopped ones could still have posted.
    CHost later;
    ASSERT_EQ(later.StartLookup("three.test", &witness, 0), 0);
    ASSERT_TRUE(platform::PumpMessagesUntil([&] { return !witness.done.empty(); }, kWait));
    EXPECT_TRUE(stopped.done.empty());
    EXPECT_TRUE(destroyed.done.empty());
}

// The platform has answered and posted the completion, but it has not been
// dispatched yet: the cancel fails with 10022, which Stop counts as success
// while LastError keeps what the platform said; the completion still in the
// queue is then dropped by the dispatcher.
TEST(HostLookup, StopAfterThePlatformHasAnswered) {
    CHost host;
    CLookupLog log;
    ASSERT_EQ(host.StartLookup("127.0.0.1", &log, 0), 0);
    MSG m;
    const DWORD start = GetTickCount();
    while (!PeekMessage(&m, WSCGetEventWindow(), WM_USER + 1, WM_USER + 1, PM_NOREMOVE))
        ASSERT_LT(GetTickCount() - start, static_cast<DWORD>(kWait)) << "the completion was never posted";
    EXPECT_EQ(host.StopLookup(), 0);
    EXPECT_EQ(host.LastError(), WSAEINVAL);
    EXPECT_EQ(host.State(), CAsyncDB::INVALID);
    ASSERT_TRUE(platform::PumpMessagesUntil(
        [&] { return !PeekMessage(&m, WSCGetEventWindow(), WM_USER + 1, WM_USER + 1, PM_NOREMOVE); }, kWait));
    EXPECT_TRUE(log.done.empty());
}

TEST(HostLookupDeathTest, NullResultFlagIsAProgrammingError) {
    CHost host;
    EXPECT_DEATH(host.FirstAddr(nullptr), "pbResult != NULL");
    EXPECT_DEATH(host.NextAddr(nullptr), "pbResult != NULL");
}

}  // namespace
