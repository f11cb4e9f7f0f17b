// What the news program's tests share: the program started in-process on
// the window system with a private profile and a private temporary folder
// (so that the header and article files left behind can be counted), group
// and article windows opened and driven through the program's own loop.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cnntp.h"
#include "files.h"
#include "newsart.h"
#include "newsglst.h"
#include "newsgrp.h"
#include "newssubs.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "pump.h"
#include "readmark.h"
#include "settings.h"
#include "talebin.h"
#include "talebing.h"
#include "win/testseam.h"

namespace talebintest {

namespace fs = std::filesystem;

class TalebinTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_settings.Root().empty());
        // The program's data folder is its working folder, and holds it.
        m_oldCwd = fs::current_path();
        fs::current_path(m_dir);
        fs::create_directory(m_settings.ConfigDir());
        fs::create_directory(m_dir / "tmp");
        platform::UiSetUpForTests();
        platform::SeamBeginScript();
        platform::SeamClear();
    }

    void TearDown() override {
        Stop();
        platform::SeamSetOnShow(nullptr);
        platform::SeamSetOnDialog(nullptr);
        platform::SeamEndScript();
        platform::SeamClear();
        fs::current_path(m_oldCwd);
    }

    fs::path Ini() const { return m_dir / "config" / "talebin.ini"; }
    void WriteIni(const std::string& text) { WriteFile(Ini(), text); }

    // Starts the program with a profile that points at this server (and
    // at a .newsrc of the test's own); more: further lines of its section.
    void Start(unsigned short ushPort, const std::string& more = "") {
        WriteIni("[NNTP]\r\nServer=127.0.0.1\r\nPort=" + std::to_string(ushPort) + "\r\nNewsrc=" + NewsrcFile().string() +
                 "\r\n" + more);
        ASSERT_TRUE(StartTalebin(platform::AppInstance(), nullptr, SW_SHOWNORMAL));
    }
    fs::path NewsrcFile() const { return m_dir / "newsrc"; }

    void Stop() {
        if (IsWindow(g_hFrame)) DestroyWindow(g_hFrame);
        CloseNewsrc();
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {}
        if (g_hInstance) EndTalebin(g_hInstance);
        UnregisterClass(g_szFrameClass, g_hInstance);
        UnregisterClass(g_szGroupClass, g_hInstance);
        UnregisterClass(g_szArticleClass, g_hInstance);
        UnregisterClass(g_szSubscribedClass, g_hInstance);
        UnregisterClass(g_szPostClass, g_hInstance);
        g_hFrame = g_hClient = nullptr;
    }

    void Command(UINT id) { SendMessage(g_hFrame, WM_COMMAND, id, 0); }

    // File, Open Group with the name typed into the dialog.
    HWND OpenGroup(const std::string& name) {
        platform::SeamSetOnDialog([name](HWND hDlg) {
            SetDlgItemText(hDlg, IDC_GROUPNAME, name.c_str());
            SendMessage(hDlg, WM_COMMAND, IDOK, 0);
        });
        Command(IDM_FILE_OPENGROUP);
        platform::SeamSetOnDialog(nullptr);
        return GetMDIActiveChild(g_hClient);
    }

    static GROUPDATA* Group(HWND hwnd) { return reinterpret_cast<GROUPDATA*>(GetWindowLongPtr(hwnd, 0)); }
    static ARTICLEDATA* Article(HWND hwnd) { return reinterpret_cast<ARTICLEDATA*>(GetWindowLongPtr(hwnd, 0)); }

    static std::string Title(HWND hwnd) {
        char sz[256] = {};
        GetWindowText(hwnd, sz, sizeof sz);
        return sz;
    }

    static std::vector<std::string> Lines(HWND hwnd) {
        std::vector<std::string> v;
        HWND hwndLB = Group(hwnd)->hwndLB;
        int n = static_cast<int>(SendMessage(hwndLB, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; i++) {
            char sz[GROUPLINESIZE + 1] = {};
            SendMessage(hwndLB, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(sz));
            v.push_back(sz);
        }
        return v;
    }

    // The columns of a summary line without their padding.
    static std::string Column(const std::string& line, size_t at, size_t width) {
        std::string s = line.substr(at, width);
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    }
    // After the read mark and its blank.
    static std::string DateOf(const std::string& line) { return line.substr(2, 9); }
    static std::string FromOf(const std::string& line) { return Column(line, 13, 20); }
    static std::string SubjectOf(const std::string& line) { return Column(line, 35, 50); }
    static bool Unread(const std::string& line) { return line.compare(0, 2, "* ") == 0; }

    static std::string EditText(HWND hwnd) {
        HWND hwndEdit = Article(hwnd)->hwndEdit;
        int cch = GetWindowTextLength(hwndEdit);
        std::string s(static_cast<size_t>(cch) + 1, '\0');
        GetWindowText(hwndEdit, s.data(), cch + 1);
        s.resize(static_cast<size_t>(cch));
        return s;
    }

    // The boxes shown with this caption, as "text".
    static std::vector<std::string> Boxes(const std::string& caption) {
        std::vector<std::string> v;
        for (const auto& b : platform::SeamShown())
            if (b.kind == "MessageBox" && b.caption == caption) v.push_back(b.text);
        return v;
    }
    static size_t BoxCount() {
        size_t n = 0;
        for (const auto& b : platform::SeamShown())
            if (b.kind == "MessageBox") n++;
        return n;
    }

    // Header and article files left in the private temporary folder.
    size_t TempFiles() const {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(m_dir / "tmp")) n += e.is_regular_file() ? 1 : 0;
        return n;
    }

    // The program's own loop turns, bounded; after each message, onTurn.
    static bool Pump(const std::function<bool()>& done, int timeoutMs = 15000,
                     const std::function<void()>& onTurn = nullptr) {
        return PumpProgram(TranslateAndDispatch, done, timeoutMs, onTurn);
    }

    // Until the group window has listed its articles or given up.
    static bool PumpGroup(HWND hwnd, int timeoutMs = 15000) {
        return Pump([hwnd] { return !IsWindow(hwnd) || !Group(hwnd)->bRetrieving; }, timeoutMs);
    }
    static bool PumpArticle(HWND hwnd, int timeoutMs = 15000) {
        return Pump([hwnd] { return !IsWindow(hwnd) || !Article(hwnd)->bRetrieving; }, timeoutMs);
    }
    // A little longer, for what may still come.
    static void Settle() {
        Pump([] { return false; }, 50);
    }

    // Settings in "config", header and article files in "tmp"; no
    // credential store answers, so that the settings never read or remove
    // a password in the user's own.
    PrivateSettings m_settings{"talebin-test"};
    ScopedEnv m_tmpDir{"TMPDIR", m_settings.Root() + "/tmp"};
    ScopedEnv m_noBus{"DBUS_SESSION_BUS_ADDRESS", m_settings.NoBusAddress()};
    fs::path m_dir = m_settings.Root();
    fs::path m_oldCwd;
};

}  // namespace talebintest
