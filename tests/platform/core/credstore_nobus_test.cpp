// The credential store with no session bus to reach: secrets live for the
// session only and nothing is written anywhere.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <win/credstore.h>

#include "settings.h"
#include "windows.h"

namespace {

namespace fs = std::filesystem;

// No bus; HOME and the settings directories point into a fresh folder, so
// that anything written shows.
class NoBus : public ::testing::Test {
protected:
    void SetUp() override {
        // A bus address that leads nowhere (set before the first call
        // connects; the connection is made once per process).
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/settings-test-bus", 1);
    }
    PrivateSettings settings{"nobustest"};
    const std::string& root = settings.Root();
};

std::string Read(const char* service, const char* account) {
    char buf[64];
    int n = CredStoreRead(service, account, buf, sizeof buf);
    return n < 0 ? "<none>" : std::string(buf, static_cast<size_t>(n));
}

TEST_F(NoBus, SecretsLiveForTheSessionOnly) {
    EXPECT_EQ(Read("Penwick", "jane"), "<none>");
    EXPECT_FALSE(CredStoreAvailable());

    EXPECT_FALSE(CredStoreWrite("Penwick", "jane", "first"));  // the program tells the user
    EXPECT_FALSE(CredStoreAvailable());
    EXPECT_EQ(Read("Penwick", "jane"), "first");
    EXPECT_FALSE(CredStoreWrite("Penwick", "jane", "second"));
    EXPECT_FALSE(CredStoreWrite("Penwick", "joe", "other"));
    EXPECT_EQ(Read("Penwick", "jane"), "second");
    EXPECT_EQ(Read("Penwick", "joe"), "other");
    EXPECT_EQ(Read("Other", "jane"), "<none>");

    EXPECT_FALSE(CredStoreDelete("Penwick", "jane"));  // no store answered
    EXPECT_EQ(Read("Penwick", "jane"), "<none>");
    EXPECT_EQ(Read("Penwick", "joe"), "other");

    EXPECT_TRUE(fs::is_empty(root));  // nothing written, in the clear or otherwise
}

TEST_F(NoBus, RefusesMissingArguments) {
    char buf[8];
    EXPECT_FALSE(CredStoreWrite(nullptr, "a", "s"));
    EXPECT_FALSE(CredStoreWrite("s", nullptr, "s"));
    EXPECT_FALSE(CredStoreWrite("s", "a", nullptr));
    EXPECT_EQ(CredStoreRead("s", "a", nullptr, 8), -1);
    EXPECT_EQ(CredStoreRead("s", "a", buf, 0), -1);
    EXPECT_FALSE(CredStoreDelete(nullptr, "a"));
}

}  // namespace
