// The settings table read from and written to a profile file: numbers and
// ports that are missing, 0, too large or not numbers, optional values, and
// the file the writer leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "files.h"
#include "settable.h"
#include "settings.h"

namespace fs = std::filesystem;

namespace {

char* sg_pszServer = nullptr;
char* sg_pszUser = nullptr;
unsigned short sg_ushPort = 0, sg_ushTimeout = 0;
const unsigned short kDefaultPort = 119, kDefaultTimeout = 60;

const SETTING sg_aRows[] = {
    TextSetting("Net", "Server", &sg_pszServer, 0),
    PortSetting("Net", "Port", &sg_ushPort, &kDefaultPort, 0, 0),
    TextSetting("Net", "User", &sg_pszUser, 0, SF_OPTIONAL),
    NumberSetting("Net", "Timeout", &sg_ushTimeout, &kDefaultTimeout, 0),
};
const SETTINGSTABLE sg_st = {"settabletest.ini", sg_aRows, 4, "no store"};

class SettingsTable : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_settings.Root().empty());
        fs::create_directory(m_dir);
    }
    void TearDown() override { FreeSettings(sg_st); }
    void WriteIni(const std::string& text) { WriteFile(m_dir / "settabletest.ini", text); }
    std::string ReadIni() { return ReadFile(m_dir / "settabletest.ini"); }
    PrivateSettings m_settings{"settable"};
    fs::path m_dir = m_settings.ConfigDir();
};

}  // namespace

TEST_F(SettingsTable, NumbersAndPortsFallBackToTheirDefaults) {
    struct Case {
        const char* port;
        const char* timeout;
        unsigned short wantPort, wantTimeout;
        BOOL wantConfigured;
    } cases[] = {
        {"563", "30", 563, 30, TRUE},
        {"0", "0", kDefaultPort, 0, FALSE},  // port 0 is no port; a timeout of 0 is a value
        {"70000", "70000", kDefaultPort, kDefaultTimeout, FALSE},
        {"abc", "abc", kDefaultPort, kDefaultTimeout, FALSE},
        {nullptr, nullptr, kDefaultPort, kDefaultTimeout, FALSE},
    };
    for (const Case& c : cases) {
        std::string ini = "[Net]\r\nServer=news.example.org\r\n";
        if (c.port) ini += std::string("Port=") + c.port + "\r\n";
        if (c.timeout) ini += std::string("Timeout=") + c.timeout + "\r\n";
        WriteIni(ini);
        EXPECT_EQ(ReadSettings(sg_st, nullptr), c.wantConfigured) << ini;
        EXPECT_EQ(sg_ushPort, c.wantPort) << ini;
        EXPECT_EQ(sg_ushTimeout, c.wantTimeout) << ini;
        EXPECT_STREQ(sg_pszUser, "");  // optional: its absence leaves the program configured
        FreeSettings(sg_st);
        EXPECT_EQ(sg_pszServer, nullptr);
    }
}

TEST_F(SettingsTable, WrittenRowsReadBackTheSame) {
    WriteIni("");
    ReadSettings(sg_st, nullptr);
    delete[] sg_pszServer;
    sg_pszServer = new char[121];
    std::string longName(120, 'n');
    std::snprintf(sg_pszServer, 121, "%s", longName.c_str());
    sg_ushPort = 65535;
    sg_ushTimeout = 5;
    ASSERT_TRUE(WriteSettings(sg_st, nullptr));
    EXPECT_NE(ReadIni().find("Timeout=5"), std::string::npos) << ReadIni();
    FreeSettings(sg_st);
    EXPECT_TRUE(ReadSettings(sg_st, nullptr));
    EXPECT_EQ(std::string(sg_pszServer), longName);
    EXPECT_EQ(sg_ushPort, 65535);
    EXPECT_EQ(sg_ushTimeout, 5);
}
