// The credential store against a real Secret Service (the private test
// keyring): what is written is in the keyring and nowhere in the clear.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <win/credstore.h>

#include "files.h"
#include "testkeyring.h"
#include "windows.h"

namespace {

namespace fs = std::filesystem;
using testkeyring::KeyringEnvironment;

auto* const kKeyring = ::testing::AddGlobalTestEnvironment(new KeyringEnvironment);

std::string UniqueSecret() {
    std::random_device rd;
    return "s3cret-" + std::to_string(rd()) + "-" + std::to_string(rd()) + " \xe9";
}

// Every file under dir whose bytes contain needle.
std::vector<std::string> FilesHolding(const std::string& dir, const std::string& needle) {
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator(); ++it) {
        if (!it->is_regular_file()) continue;
        if (ReadFile(it->path()).find(needle) != std::string::npos) found.push_back(it->path().string());
    }
    return found;
}

std::string Read(const char* service, const char* account, int cch = 256) {
    std::vector<char> buf(static_cast<size_t>(cch));
    int n = CredStoreRead(service, account, buf.data(), cch);
    return n < 0 ? "<none>" : std::string(buf.data(), static_cast<size_t>(n));
}

TEST(CredStore, WriteReadOverwriteDelete) {
    auto& keyring = KeyringEnvironment::Keyring();
    const std::vector<std::string> where = {"service", "Penwick", "account", "jane@pop.example.com"};
    std::string first = UniqueSecret(), second = UniqueSecret();

    ASSERT_TRUE(CredStoreWrite("Penwick", "jane@pop.example.com", first.c_str()));
    EXPECT_TRUE(CredStoreAvailable());
    EXPECT_EQ(Read("Penwick", "jane@pop.example.com"), first);
    std::string seen;
    EXPECT_TRUE(keyring.Lookup(where, &seen));
    EXPECT_EQ(seen, first);

    ASSERT_TRUE(CredStoreWrite("Penwick", "jane@pop.example.com", second.c_str()));
    EXPECT_EQ(Read("Penwick", "jane@pop.example.com"), second);
    EXPECT_TRUE(keyring.Lookup(where, &seen));
    EXPECT_EQ(seen, second);

    // The entry says whose it is.
    std::string listing;
    testkeyring::RunCapture({"secret-tool", "search", "--all", "service", "Penwick"}, "", &listing);
    EXPECT_NE(listing.find("label = Penwick password for jane@pop.example.com"), std::string::npos) << listing;

    // Neither secret is anywhere in the clear: not in the settings
    // directory, not in the keyring's own files.
    EXPECT_TRUE(FilesHolding(keyring.Root(), first).empty());
    EXPECT_TRUE(FilesHolding(keyring.Root(), second).empty());

    ASSERT_TRUE(CredStoreDelete("Penwick", "jane@pop.example.com"));
    EXPECT_EQ(Read("Penwick", "jane@pop.example.com"), "<none>");
    EXPECT_TRUE(CredStoreAvailable());  // the store answered: there is none
    EXPECT_FALSE(keyring.Lookup(where, nullptr));
    EXPECT_TRUE(CredStoreDelete("Penwick", "jane@pop.example.com"));
}

TEST(CredStore, EntriesAreKeptApartAndReadIntoSmallBuffers) {
    ASSERT_TRUE(CredStoreWrite("Penwick", "a", "secret-for-a"));
    ASSERT_TRUE(CredStoreWrite("Penwick", "b", "secret-for-b"));
    ASSERT_TRUE(CredStoreWrite("Other", "a", "other-a"));
    EXPECT_EQ(Read("Penwick", "a"), "secret-for-a");
    EXPECT_EQ(Read("Penwick", "b"), "secret-for-b");
    EXPECT_EQ(Read("Other", "a"), "other-a");
    EXPECT_EQ(Read("Penwick", "c"), "<none>");
    // A buffer too small gets cchMax - 1 characters, the sign to grow it.
    EXPECT_EQ(Read("Penwick", "a", 7), "secret");
    ASSERT_TRUE(CredStoreDelete("Penwick", "a"));
    EXPECT_EQ(Read("Penwick", "b"), "secret-for-b");
    EXPECT_EQ(Read("Other", "a"), "other-a");
}

// The bus going away must not end the program (GLib's default for the
// session bus); the store is then reported as absent until one answers.
// Twice: the second loss was once never recovered, the old connection
// being kept alive by libsecret's own cached service.
TEST(CredStore, SurvivesTheBusGoingAway) {
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(CredStoreWrite("Penwick", "gone", "before"));
        EXPECT_EQ(Read("Penwick", "gone"), "before");
        KeyringEnvironment::Keyring().Stop();
        EXPECT_FALSE(CredStoreWrite("Penwick", "gone", "after"));
        EXPECT_FALSE(CredStoreAvailable());
        EXPECT_EQ(Read("Penwick", "gone"), "after");  // kept for the session
        // A new session bus and store are found again.
        std::string error;
        ASSERT_TRUE(KeyringEnvironment::Keyring().Start(&error)) << error;
        EXPECT_TRUE(CredStoreWrite("Penwick", "gone", "again"));
        EXPECT_EQ(Read("Penwick", "gone"), "again");
    }
}

}  // namespace
