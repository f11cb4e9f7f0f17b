// The credential store when a Secret Service takes the calls and never
// answers: every call comes back within its bound and the secret is kept
// for the session.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

TEST_F(SilentStore, CallsComeBackAndTheSecretIsKeptForTheSession) {
    EXPECT_FALSE(CredStoreWrite("Penwick", "jane", "kept-in-memory"));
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
