// The POP password in a real credential store (the private test keyring):
// a value left in the profile moves into the store, a confirmed Configure
// dialog replaces it there, and the next start reads it back; the secret is
// never in a file in the clear.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "files.h"
#include "penwick.h"
#include "penwickg.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "testkeyring.h"
#include "win/testseam.h"

namespace {

namespace fs = std::filesystem;
using testkeyring::KeyringEnvironment;

// The initializer runs before main, so the environment is registered before any test starts.
// GoogleTest owns the object and deletes it, so nothing here may.
auto* const kKeyring = ::testing::AddGlobalTestEnvironment(new KeyringEnvironment);

// Compares raw bytes, so it finds a secret only where it is stored unencoded and in one piece.
bool AnyFileHolds(const fs::path& dir, const std::string& needle) {
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file() && ReadFile(e.path()).find(needle) != std::string::npos) return true;
    return false;
}

// A failed ASSERT returns from this helper only; the calling test carries on.
void StartFrame() {
    ASSERT_TRUE(StartPenwick(platform::AppInstance(), nullptr, SW_SHOWNORMAL));
}

// Undoes a start so that StartFrame can run again in the same process. The frame goes first,
// because a window class cannot be unregistered while a window of it exists.
void StopFrame() {
    if (IsWindow(g_hFrame)) DestroyWindow(g_hFrame);
    MSG msg;
    // Messages still queued are dropped, not dispatched, so none carries over into the next start.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {}
    EndPenwick(g_hInstance);
    UnregisterClass(g_szFrameClass, g_hInstance);
    UnregisterClass(g_szMailboxClass, g_hInstance);
    UnregisterClass(g_szViewerClass, g_hInstance);
    UnregisterClass(g_szEditorClass, g_hInstance);
    g_hFrame = g_hClient = nullptr;
}

TEST(PenwickPassword, KeptInTheStoreAcrossStartsAndNeverInTheProfile) {
    auto& keyring = KeyringEnvironment::Keyring();
    const std::vector<std::string> where = {"service", g_szPasswordService, "account", g_szPasswordAccount};
    const fs::path work = fs::path(keyring.Root()) / "work";
    fs::create_directories(work);
    // Files written under a relative name now land below the keyring root, where AnyFileHolds
    // searches at the end.
    fs::current_path(work);
    const fs::path ini = fs::path(keyring.ConfigDir()) / "penwick.ini";
    fs::create_directories(ini.parent_path());
    WriteFile(ini, "[POP]\r\nServer=pop.example.org\r\nPort=110\r\nPassword=left-over 1\r\n");
    platform::UiSetUpForTests();
    platform::SeamBeginScript();

    StartFrame();
    EXPECT_STREQ(g_pszPassword, "left-over 1");
    std::string stored;
    EXPECT_TRUE(keyring.Lookup(where, &stored));
    EXPECT_EQ(stored, "left-over 1");
    EXPECT_EQ(ReadFile(ini).find("Password"), std::string::npos) << ReadFile(ini);

    // Set before the command is sent, since SendMessage returns only once the dialog has been
    // handled. The port gets a number where the other fields take any text.
    platform::SeamSetOnDialog([](HWND hDlg) {
        for (int id : {IDC_SMTPSERVER, IDC_POPSERVER, IDC_POPMAILBOX, IDC_USERNAME, IDC_USERADDRESS})
            SetDlgItemText(hDlg, id, "x");
        SetDlgItemText(hDlg, IDC_SMTPPORT, "25");
        SetDlgItemText(hDlg, IDC_POPPASSWORD, "brand-new 2");
        SendMessage(hDlg, WM_COMMAND, IDOK, 0);
    });
    SendMessage(g_hFrame, WM_COMMAND, IDM_MAIL_CONFIGURE, 0);
    platform::SeamSetOnDialog(nullptr);
    EXPECT_TRUE(keyring.Lookup(where, &stored));
    EXPECT_EQ(stored, "brand-new 2");
    StopFrame();

    // The profile lost its Password line during the first start, so "brand-new 2" has to come from
    // the store.
    StartFrame();
    EXPECT_STREQ(g_pszPassword, "brand-new 2");
    StopFrame();

    // The store answered every time: no notice that it would not keep it.
    for (const auto& b : platform::SeamShown()) EXPECT_NE(b.kind, "MessageBox") << b.caption << ": " << b.text;
    // Checked again because the Configure dialog and a second start have run since the first
    // check.
    EXPECT_EQ(ReadFile(ini).find("Password"), std::string::npos);
    EXPECT_FALSE(AnyFileHolds(keyring.Root(), "left-over 1"));
    EXPECT_FALSE(AnyFileHolds(keyring.Root(), "brand-new 2"));
    platform::SeamEndScript();
    fs::current_path("/");
}

}  // namespace
