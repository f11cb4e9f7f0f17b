// The event registry and the event window's dispatch rule, the fatal
// error, and the Winsock error report with its texts from the string table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cwinsock.h"
#include "platform/window.h"
#include "transport_env.h"
#include "win/testseam.h"

namespace {

struct Call {
    std::string who;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Call> g_calls;

// A callback that records what reached it and can act on the registry
// from inside the call.
class CRecorder : public CWinsockEventCallback {
public:
    explicit CRecorder(std::string name) : m_name(std::move(name)) {}
    LRESULT WinsockEventCallback(HWND, UINT msg, WPARAM wParam, LPARAM lParam) override {
        g_calls.push_back({m_name, msg, wParam, lParam});
        if (m_onCall) m_onCall();
        return 99;  // ignored by the dispatcher
    }
    using CWinsockEventCallback::Deregister;
    using CWinsockEventCallback::GetEventWindow;
    using CWinsockEventCallback::Register;
    std::function<void()> m_onCall;

private:
    std::string m_name;
};

TEST(EventDispatch, MessageAndTypeChooseTheObject) {
    EnsureEventWindow();
    HWND hwnd = WSCGetEventWindow();
    CRecorder lookup("lookup"), socket("socket");
    lookup.Register(7, 0);
    socket.Register(7, 1);
    struct Case {
        UINT msg;
        WPARAM wParam;
        const char* who;  // null: nobody is called
    } cases[] = {
        {WM_USER + 1, 7, "lookup"}, {WM_USER + 6, 7, "socket"}, {WM_USER + 3, 7, "lookup"},
        {WM_USER, 7, "lookup"},     {WM_USER + 5, 7, "lookup"}, {WM_USER + 7, 7, nullptr},
        {WM_USER + 6, 8, nullptr},  {WM_USER + 1, 8, nullptr},
    };
    for (const Case& c : cases) {
        g_calls.clear();
        EXPECT_EQ(WSCEventWndProc(hwnd, c.msg, c.wParam, 0x00200010), 0) << c.msg;
        if (!c.who) {
            EXPECT_TRUE(g_calls.empty()) << c.msg << " " << c.wParam;
            continue;
        }
        ASSERT_EQ(g_calls.size(), 1u) << c.msg;
        EXPECT_EQ(g_calls[0].who, c.who) << c.msg;
        EXPECT_EQ(g_calls[0].msg, c.msg);
        EXPECT_EQ(g_calls[0].wParam, c.wParam);
        EXPECT_EQ(g_calls[0].lParam, 0x00200010);
    }
    lookup.Deregister(7, 0);
    socket.Deregister(7, 1);
}

TEST(EventDispatch, OtherMessagesGoToTheDefaultProcedure) {
    EnsureEventWindow();
    // A titled window shows that the default procedure answered.
    HWND hwnd = CreateWindow("WSAEventWindow", "abcd", 0, 0, 0, 0, 0, NULL, NULL, platform::AppInstance(), NULL);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(WSCEventWndProc(hwnd, WM_GETTEXTLENGTH, 0, 0), 4);
    EXPECT_EQ(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0), 4);
    DestroyWindow(hwnd);
}

TEST(EventDispatch, PostedNotificationsArriveInOrderAndCallbacksMayChangeTheRegistry) {
    EnsureEventWindow();
    HWND hwnd = WSCGetEventWindow();
    CRecorder a("a"), b("b");
    a.Register(1, 1);
    // The first call deregisters a and registers b under the same key.
    a.m_onCall = [&] {
        a.Deregister(1, 1);
        b.Register(1, 1);
    };
    g_calls.clear();
    PostMessage(hwnd, WM_USER + 6, 1, 10);
    PostMessage(hwnd, WM_USER + 6, 1, 11);
    PostMessage(hwnd, WM_USER + 6, 1, 12);
    EXPECT_TRUE(platform::PumpMessagesUntil([] { return g_calls.size() >= 3; }, 2000));
    ASSERT_EQ(g_calls.size(), 3u);
    EXPECT_EQ(g_calls[0].who, "a");
    EXPECT_EQ(g_calls[1].who, "b");
    EXPECT_EQ(g_calls[1].lParam, 11);
    EXPECT_EQ(g_calls[2].lParam, 12);
    b.Deregister(1, 1);
}

TEST(EventDispatch, EventWindowIsCreatedOnce) {
    EnsureEventWindow();
    HWND first = WSCGetEventWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(WSCCreateEventWindow(platform::AppInstance(), NULL));
    EXPECT_FALSE(WSCCreateEventWindow(platform::AppInstance(), platform::AppInstance()));
    EXPECT_EQ(WSCGetEventWindow(), first);
    char cls[32] = "";
    GetClassName(first, cls, sizeof cls);
    EXPECT_STREQ(cls, "WSAEventWindow");
    EXPECT_FALSE(IsWindowVisible(first));
    CRecorder r("r");
    EXPECT_EQ(r.GetEventWindow(), first);
}

TEST(EventDispatchDeathTest, RegistryRefusalsAreFatal) {
    EXPECT_EXIT(
        {
            EchoBoxesToStderr();
            CRecorder r("r");
            r.Register(5, 1);
            r.Register(5, 1);
        },
        ::testing::ExitedWithCode(1), "Winsock Classes Fatal Error: Can't register CWinsockEventCallback object\\.");
    EXPECT_EXIT(
        {
            EchoBoxesToStderr();
            CRecorder r("r");
            r.Register(5, 1);
            r.Deregister(5, 0);  // registered as a socket, not as a lookup
        },
        ::testing::ExitedWithCode(1), "Can't deregister CWinsockEventCallback object\\.");
    EXPECT_EXIT(
        {
            EchoBoxesToStderr();
            WSCFatalError("Something impossible");
        },
        ::testing::ExitedWithCode(1), "Winsock Classes Fatal Error: Something impossible");
}

TEST(EventDispatch, RegistryKeysAreUnique) {
    CRecorder a("a"), b("b");
    CwParamList l;
    CWinsockEventCallback* found = nullptr;
    EXPECT_FALSE(l.Find(3, 0, found));
    EXPECT_TRUE(l.Add(3, 0, &a));
    EXPECT_TRUE(l.Add(3, 1, &b)) << "same number, other type";
    EXPECT_FALSE(l.Add(3, 0, &b)) << "key present";
    ASSERT_TRUE(l.Find(3, 0, found));
    EXPECT_EQ(found, &a);
    ASSERT_TRUE(l.Find(3, 1, found));
    EXPECT_EQ(found, &b);
    EXPECT_TRUE(l.Remove(3, 0));
    EXPECT_FALSE(l.Remove(3, 0));
    EXPECT_EQ(l.FindNode(3, 0), nullptr);
    EXPECT_NE(l.FindNode(3, 1), nullptr);
    // The destructor frees what is left; the objects are not touched.
    EXPECT_DEATH(l.Add(4, 0, nullptr), "lpecbCallback != NULL");
}

TEST(EventDispatchDeathTest, NullInstanceIsAProgrammingError) {
    EXPECT_DEATH(WSCCreateEventWindow(NULL, NULL), "hInstance != NULL");
    EXPECT_DEATH(ReportWSAError("x", 0, NULL, NULL), "hInstance != NULL");
    EXPECT_DEATH(ReportWSAError(NULL, 0, NULL, platform::AppInstance()), "lpszMsg != NULL");
}

// ---- the error report ----

std::string Report(const std::string& msg, int iError, HWND owner = NULL) {
    platform::SeamBeginScript();
    platform::SeamClear();
    ReportWSAError(msg.c_str(), iError, owner, platform::AppInstance());
    platform::SeamEndScript();
    EXPECT_EQ(platform::SeamShown().size(), 1u);
    if (platform::SeamShown().empty()) return "";
    const platform::ShownBox& box = platform::SeamShown().back();
    EXPECT_EQ(box.caption, "Winsock Error");
    EXPECT_EQ(box.flags, static_cast<unsigned long>(MB_OK | MB_ICONEXCLAMATION));
    EXPECT_EQ(box.owner, static_cast<int>(reinterpret_cast<uintptr_t>(owner)));
    return box.text;
}

TEST(ErrorReport, ComposesCallerTextAndErrorText) {
    const std::string refused = "[10061] Connection refused";
    const std::string longest = "[11003] Non-Recoverable errors: FORMERR, REFUSED, NOTIMP";
    struct Case {
        std::string msg;
        int iError;
        std::string text;
    } cases[] = {
        {"Can't connect", 0, "Can't connect\r\n[0] No Error."},
        {"Can't connect", 10000, "Can't connect\r\n[0] No Error."},
        {"Can't connect", 10061, "Can't connect\r\n" + refused + "."},
        {"Lookup", 11001, "Lookup\r\n[11001] Host not found."},
        {"Oops", 12345, "Oops\r\n[12345] Unknown Error."},
        {"Oops", -5, "Oops\r\n[-5] Unknown Error."},
        {"Oops", 75537, "Oops\r\n[75537] Unknown Error."},  // not 10001 through a 16-bit wrap
        {"", 10060, "\r\n[10060] Connection timed out."},
        // 200 characters are cut to 159 less the error text; the error text never.
        {std::string(200, 'm'), 10061, std::string(159 - refused.size(), 'm') + "\r\n" + refused + "."},
        {std::string(200, 'm'), 11003, std::string(159 - longest.size(), 'm') + "\r\n" + longest + "."},
        // Exactly 164 bytes with the terminator: nothing is cut.
        {std::string(160 - refused.size(), 'm'), 10061,
         std::string(160 - refused.size(), 'm') + "\r\n" + refused + "."},
    };
    for (const Case& c : cases) {
        std::string got = Report(c.msg, c.iError);
        EXPECT_EQ(got, c.text) << c.msg.size() << " " << c.iError;
        EXPECT_LE(got.size() + 1, 164u);
    }
    HWND owner = WSCGetEventWindow();
    if (owner) Report("x", 0, owner);
}

TEST(ErrorReport, EveryTableTextNamesItsNumber) {
    const int numbers[] = {10000, 10004, 10009, 10013, 10014, 10022, 10024, 10035, 10036, 10037, 10038,
                           10039, 10040, 10041, 10042, 10043, 10044, 10045, 10046, 10047, 10048, 10049,
                           10050, 10051, 10052, 10053, 10054, 10055, 10056, 10057, 10058, 10059, 10060,
                           10061, 10062, 10063, 10064, 10065, 10066, 10067, 10068, 10069, 10070, 10071,
                           10091, 10092, 10093, 11001, 11002, 11003, 11004};
    for (int n : numbers) {
        char sz[81];
        ASSERT_GT(LoadString(platform::AppInstance(), static_cast<UINT>(n), sz, sizeof sz), 0) << n;
        std::string prefix = "[" + std::to_string(n == 10000 ? 0 : n) + "] ";
        EXPECT_EQ(std::string(sz).substr(0, prefix.size()), prefix) << n;
    }
    char sz[81];
    EXPECT_EQ(LoadString(platform::AppInstance(), 10001, sz, sizeof sz), 0);
}

}  // namespace
