// The mail store on a real file system that fills up: a tmpfs of 10 MB
// for 60 messages of 300 KB from the harness's Dovecot. The retrieval must
// stop with "The disk is full.", every message must be listed whole or
// still on the server, none in both and none twice, and no partial file
// left. Mounting needs root (or `unshare -rm`), so this is run by hand,
// not in the test suite, where the same steps fail through the layer's
// seam instead (store_test.cpp):
//     build/tests/penwick/mailbox/mailbox_smallfs_check32
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "servers.h"
#include "settings.h"
#include "storetest.h"

namespace {

namespace fs = std::filesystem;

const int kServers = (harness::UseServers(harness::Servers::POP3), 0);

TEST(SmallFileSystem, AFullDiskStopsTheRetrievalAndLosesNothing) {
    PrivateSettings settings{"penwick-smallfs"};
    ScopedEnv noBus{"DBUS_SESSION_BUS_ADDRESS", settings.NoBusAddress()};
    fs::create_directory(settings.ConfigDir());
    const fs::path store = fs::path(settings.Root()) / "store";
    fs::create_directory(store);
    ASSERT_EQ(mount("tmpfs", store.c_str(), "tmpfs", 0, "size=10m"), 0) << "run as root, or under unshare -rm";
    fs::path old = fs::current_path();
    fs::current_path(store);

    const std::string user = "smallfs" + std::to_string(getpid());
    ASSERT_TRUE(harness::Shared().AddMailbox(user, "pw"));
    std::vector<std::string> sent;
    for (int i = 0; i < 60; ++i) {
        sent.push_back("big-" + std::to_string(i));
        std::string body = "From: Ann <ann@example.org>\r\nSubject: " + sent.back() + "\r\n\r\n";
        while (body.size() < 300 * 1024) body += std::string(76, static_cast<char>('a' + i % 26)) + "\r\n";
        ASSERT_TRUE(harness::Shared().Deliver(user, body));
    }
    WriteFile(settings.ConfigDir() + "/penwick.ini", "[POP]\r\nServer=127.0.0.1\r\nPort=" +
                                                          std::to_string(harness::Shared().Pop3Port()) + "\r\nMailbox=" +
                                                          user + "\r\nPassword=pw\r\n");
    std::string out;
    EXPECT_EQ(storetest::Run("retrieve", &out), 0) << out;
    EXPECT_NE(out.find("POP Error: Error retrieving POP mail.||The disk is full."), std::string::npos) << out;

    storetest::STORE st = storetest::Look(store);
    std::vector<std::string> left = harness::Shared().Mailbox(user);
    size_t iListed = 0, iBoth = 0, iNeither = 0;
    for (const std::string& s : sent) {
        bool bListed = st.listed.count(s) && st.listed[s] == 1;
        bool bOnServer = false;
        for (const std::string& m : left) bOnServer = bOnServer || m.find("Subject: " + s + "\r\n") != std::string::npos;
        iListed += bListed;
        iBoth += bListed && bOnServer;
        iNeither += !bListed && !bOnServer;
    }
    std::printf("%zu of %zu listed, %zu left on the server, %zu in both, %zu in neither\n", iListed, sent.size(),
                left.size(), iBoth, iNeither);
    EXPECT_GT(iListed, 0u);
    EXPECT_EQ(iNeither, 0u);
    EXPECT_EQ(iBoth, 0u);
    EXPECT_EQ(iListed + left.size(), sent.size());
    EXPECT_TRUE(st.partial.empty());
    EXPECT_TRUE(st.unlisted.empty());
    EXPECT_TRUE(st.missing.empty());
    fs::current_path(old);
    umount(store.c_str());
}

}  // namespace
