// The credential store when a Secret Service takes the calls and never
// answers: every call comes back within its bound and the secret is kept
// for the session.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <win/credstore.h>

#include "testkeyring.h"
#include "win/testseam.h"
#include "windows.h"

namespace {

// Drops every call that reaches it, so the caller waits for a reply that
// never comes.
GDBusMessage* Swallow(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
    if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
        g_object_unref(message);
        return nullptr;
    }
    return message;
}

class SilentStore : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(bus.Start(&error, false)) << error;
        GError* err = nullptr;
        owner = g_dbus_connection_new_for_address_sync(
            bus.BusAddress().c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &err);
        ASSERT_TRUE(owner) << (err ? err->message : "");
        GVariant* r = g_dbus_connection_call_sync(owner, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", "org.freedesktop.secrets", 0u),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &err);
        ASSERT_TRUE(r) << (err ? err->message : "");
        g_variant_unref(r);
        g_dbus_connection_add_filter(owner, Swallow, nullptr, nullptr);
        platform::SeamSetCredStoreTimeout(300);
    }
    void TearDown() override {
        platform::SeamSetCredStoreTimeout(0);
        if (owner) {
            g_dbus_connection_close_sync(owner, nullptr, nullptr);
            g_object_unref(owner);
        }
        bus.Stop();
    }
    testkeyring::TestKeyring bus;
    GDBusConnection* owner = nullptr;
};

// While the store keeps the program waiting (as a keyring does while it
// asks the user to unlock it), the program's loop runs: what was posted is
// dispatched, with the program's windows taking no input meanwhile; the
// bound still ends the call, and the windows take input again afterwards.
struct LoopProbe {
    bool bInCall = false;
    int iDispatchedInCall = 0;
    bool bEnabledInCall = true;
};
LoopProbe sg_probe;

LRESULT CALLBACK ProbeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_USER && sg_probe.bInCall) {
        ++sg_probe.iDispatchedInCall;
        sg_probe.bEnabledInCall = IsWindowEnabled(hwnd) != FALSE;
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

TEST_F(SilentStore, CallsComeBackInTheProgramsLoopAndTheSecretIsKeptForTheSession) {
    WNDCLASS wc{};
    wc.lpfnWndProc = ProbeProc;
    wc.lpszClassName = "CREDSTORELOOPPROBE";
    ASSERT_TRUE(RegisterClass(&wc));
    HWND hwnd = CreateWindow("CREDSTORELOOPPROBE", "Probe", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_TRUE(hwnd);
    ShowWindow(hwnd, SW_SHOWNORMAL);
    for (int i = 0; i < 3; ++i) PostMessage(hwnd, WM_USER, 0, 0);
    sg_probe.bInCall = true;
    DWORD dwStart = GetTickCount();
    EXPECT_FALSE(CredStoreWrite("Penwick", "jane", "kept-in-memory"));
    DWORD dwTook = GetTickCount() - dwStart;
    sg_probe.bInCall = false;
    EXPECT_EQ(sg_probe.iDispatchedInCall, 3);
    EXPECT_FALSE(sg_probe.bEnabledInCall);
    EXPECT_TRUE(IsWindowEnabled(hwnd));
    EXPECT_GE(dwTook, 300u);
    EXPECT_LT(dwTook, 3000u);
    DestroyWindow(hwnd);
    UnregisterClass("CREDSTORELOOPPROBE", nullptr);

    EXPECT_FALSE(CredStoreAvailable());
    char buf[32];
    EXPECT_EQ(CredStoreRead("Penwick", "jane", buf, sizeof buf), 14);
    EXPECT_STREQ(buf, "kept-in-memory");
    EXPECT_EQ(CredStoreRead("Penwick", "joe", buf, sizeof buf), -1);
    EXPECT_FALSE(CredStoreAvailable());
    EXPECT_FALSE(CredStoreDelete("Penwick", "jane"));
    EXPECT_EQ(CredStoreRead("Penwick", "jane", buf, sizeof buf), -1);
    EXPECT_TRUE(std::filesystem::is_empty(bus.ConfigDir()));
}

}  // namespace
