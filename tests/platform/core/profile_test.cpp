// Profile files: reads, writes, lists and the file they leave on disk.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <set>
#include <string>

#include "files.h"
#include "settings.h"
#include "windows.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a settings directory of its own that does not exist yet
// (HOME is the folder above it).
class Profile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(root.empty()); }
    std::string Ini() const { return settings + "/test.ini"; }
    void PutIni(const std::string& data) {
        fs::create_directories(settings);
        WriteFile(Ini(), data);
    }
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(settings)) names.insert(e.path().filename().string());
        return names;
    }
    PrivateSettings privateSettings{"profiletest"};
    const std::string root = privateSettings.Root();
    const std::string settings = privateSettings.ConfigDir();
};

const char kSample[] =
    "; written by hand\r\n"
    "[SMTP]\r\n"
    "Server=mail.example.com\r\n"
    "Port = 2525 \r\n"
    "Empty=\r\n"
    "\r\n"
    "[ POP ]\n"  // a line end without CR and blanks in the header
    "Mailbox=\"jane doe\"\n"
    "Single='quoted'\r\n"
    "Lonely=\"one side\r\n"
    "8bit=\xe9t\xe9\r\n"
    ";Hidden=1\r\n"
    "Number=12abc\r\n"
    "Letters=abc\r\n"
    "Negative=-5\r\n"
    "Huge=99999999999999\r\n"
    "[UserInfo]\r\n"
    "Name=Jane\r\n";

// A NUL inside a value (a damaged file): the value ends there.
const char kDamaged[] = "[Damaged]\r\nMid=ab\0cd\r\nFirst=\0cd\r\nAfter=ok\r\n";

TEST_F(Profile, ReadsStrings) {
    PutIni(kSample + std::string(kDamaged, sizeof kDamaged - 1));
    struct Case {
        const char *section, *key, *def;
        DWORD size;
        const char* want;
    } cases[] = {
        {"SMTP", "Server", "", 64, "mail.example.com"},
        {"smtp", "SERVER", "", 64, "mail.example.com"},
        {"SMTP", "Port", "", 64, "2525"},
        {"SMTP", "Empty", "dflt", 64, ""},                  // present but empty: not the default
        {"POP", "Mailbox", "", 64, "jane doe"},            // quotes removed
        {"pop", "single", "", 64, "quoted"},
        {"POP", "Lonely", "", 64, "\"one side"},           // an unmatched quote stays
        {"POP", "8bit", "", 64, "\xe9t\xe9"},
        {"POP", "Hidden", "none", 64, "none"},             // a comment is no key
        {"POP", "Missing", "dflt  \t", 64, "dflt"},        // default without trailing blanks
        {"Nowhere", "Server", "d", 64, "d"},
        {"SMTP", "Missing", nullptr, 64, ""},
        {"SMTP", "Server", "", 5, "mail"},                 // cut to nSize - 1
        {"SMTP", "Server", "", 1, ""},
        {"UserInfo", "Name", "", 64, "Jane"},
        {"Damaged", "Mid", "", 64, "ab"},                   // counted up to the NUL
        {"Damaged", "Mid", "", 2, "a"},
        {"Damaged", "First", "dflt", 64, ""},
        {"Damaged", "After", "", 64, "ok"},
    };
    for (const Case& c : cases) {
        char buf[64];
        std::memset(buf, 'x', sizeof buf);
        DWORD n = GetPrivateProfileString(c.section, c.key, c.def, buf, c.size, "test.ini");
        EXPECT_STREQ(buf, c.want) << c.section << "/" << c.key;
        EXPECT_EQ(n, std::strlen(c.want)) << c.section << "/" << c.key;
    }
    char buf[16];
    EXPECT_EQ(GetPrivateProfileString("SMTP", "Server", "gone", buf, sizeof buf, "absent.ini"), 4u);
    EXPECT_STREQ(buf, "gone");
}

TEST_F(Profile, ReadsIntegers) {
    PutIni(kSample);
    struct Case {
        const char *section, *key;
        INT def;
        UINT want;
    } cases[] = {
        {"smtp", "Port", 0, 2525},
        {"SMTP", "Empty", 7, 0},  // present but empty: 0, not the default
        {"POP", "Number", 0, 12},
        {"POP", "Letters", 5, 0},
        {"POP", "Negative", 5, 0},
        {"POP", "Huge", 0, UINT_MAX_TARGET},  // held at the largest, not wrapped round
        {"POP", "Missing", 119, 119},
        {"POP", "Missing", -1, static_cast<UINT>(-1)},
        {"Nowhere", "Port", 25, 25},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetPrivateProfileInt(c.section, c.key, c.def, "test.ini"), c.want) << c.section << "/" << c.key;
}

// The way the programs read a value of unknown length: grow the buffer by
// ten until the returned length leaves room to spare.
TEST_F(Profile, LongValueReadWithGrowingBuffer) {
    std::string value(100, 'h');
    value[0] = 'H';
    value.back() = 'z';
    PutIni("[SMTP]\r\nServer=" + value + "\r\n");
    DWORD size = 20;
    std::string got;
    std::vector<DWORD> lengths;
    for (int tries = 0; tries < 20; ++tries, size += 10) {
        std::vector<char> buf(size);
        DWORD n = GetPrivateProfileString("SMTP", "Server", "", buf.data(), size, "test.ini");
        lengths.push_back(n);
        if (n < size - 1) {
            got = buf.data();
            break;
        }
        EXPECT_EQ(n, size - 1);
        EXPECT_EQ(std::string(buf.data()), value.substr(0, size - 1));
    }
    EXPECT_EQ(got, value);
    EXPECT_EQ(size, 110u);  // 101 characters are needed with the NUL and one to spare
    EXPECT_EQ(lengths.back(), 100u);
}

// The list and its final NUL (the returned length leaves that one out).
std::string Joined(const char* buf, DWORD n) { return std::string(buf, n + 1); }

TEST_F(Profile, ListsSectionsAndKeys) {
    PutIni("[A]\r\none=1\r\nTWO=2\r\n;no=3\r\n[b]\r\n[a]\r\nthree=3\r\n");
    char buf[64];
    DWORD n = GetPrivateProfileString(nullptr, nullptr, "", buf, sizeof buf, "test.ini");
    EXPECT_EQ(Joined(buf, n), std::string("A\0b\0\0", 5));  // a repeated section is listed once
    n = GetPrivateProfileString("a", nullptr, "", buf, sizeof buf, "test.ini");
    EXPECT_EQ(Joined(buf, n), std::string("one\0TWO\0\0", 9));
    n = GetPrivateProfileString("b", nullptr, "dflt", buf, sizeof buf, "test.ini");
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(std::string(buf, 2), std::string("\0\0", 2));
    n = GetPrivateProfileString("none", nullptr, "dflt", buf, sizeof buf, "test.ini");
    EXPECT_EQ(n, 0u);
    // Too small: the list is cut, still ends in two NULs, and says nSize - 2.
    n = GetPrivateProfileString("A", nullptr, "", buf, 7, "test.ini");
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(std::string(buf, 7), std::string("one\0T\0\0", 7));
    n = GetPrivateProfileString("A", nullptr, "", buf, 5, "test.ini");
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(std::string(buf, 5), std::string("one\0\0", 5));
}

TEST_F(Profile, WritesKeepOrderCommentsAndCrLf) {
    EXPECT_FALSE(fs::exists(settings));
    ASSERT_TRUE(WritePrivateProfileString("SMTP", "Server", "mail.example.com", "test.ini"));
    EXPECT_TRUE(fs::is_directory(settings));  // made on the first write
    ASSERT_TRUE(WritePrivateProfileString("SMTP", "Port", "25", "test.ini"));
    ASSERT_TRUE(WritePrivateProfileString("POP", "Server", "pop.example.com", "test.ini"));
    EXPECT_EQ(ReadFile(Ini()),
              "[SMTP]\r\nServer=mail.example.com\r\nPort=25\r\n"
              "[POP]\r\nServer=pop.example.com\r\n");

    // A file written by hand: values change in place, new keys go to the end
    // of their section, comments and blank lines stay.
    PutIni("; settings\n[SMTP]\nSERVER = old\n; about POP\n\n[POP]\nPort=110\n");
    ASSERT_TRUE(WritePrivateProfileString("smtp", "server", "new", "test.ini"));
    ASSERT_TRUE(WritePrivateProfileString("SMTP", "Port", "2525", "test.ini"));
    ASSERT_TRUE(WritePrivateProfileString("UserInfo", "Name", "Jane", "test.ini"));
    EXPECT_EQ(ReadFile(Ini()),
              "; settings\r\n[SMTP]\r\nSERVER=new\r\nPort=2525\r\n; about POP\r\n\r\n"
              "[POP]\r\nPort=110\r\n[UserInfo]\r\nName=Jane\r\n");

    // A null value deletes the key, a null key the section (its comments stay).
    ASSERT_TRUE(WritePrivateProfileString("SMTP", "Port", nullptr, "test.ini"));
    ASSERT_TRUE(WritePrivateProfileString("pop", nullptr, nullptr, "test.ini"));
    ASSERT_TRUE(WritePrivateProfileString("Nowhere", nullptr, nullptr, "test.ini"));
    ASSERT_TRUE(WritePrivateProfileString("SMTP", "Nothing", nullptr, "test.ini"));
    EXPECT_EQ(ReadFile(Ini()), "; settings\r\n[SMTP]\r\nSERVER=new\r\n; about POP\r\n\r\n[UserInfo]\r\nName=Jane\r\n");
    char buf[16];
    EXPECT_EQ(GetPrivateProfileString("POP", "Port", "gone", buf, sizeof buf, "test.ini"), 4u);

    // Deleting from a file that does not exist makes none.
    ASSERT_TRUE(WritePrivateProfileString("SMTP", "Port", nullptr, "other.ini"));
    EXPECT_FALSE(fs::exists(settings + "/other.ini"));
}

TEST_F(Profile, ReplacesTheFileAtomically) {
    PutIni("[SMTP]\r\nServer=old\r\n");
    struct stat before;
    ASSERT_EQ(stat(Ini().c_str(), &before), 0);
    std::ifstream reader(Ini(), std::ios::binary);  // holds the old file open
    ASSERT_TRUE(WritePrivateProfileString("SMTP", "Server", "new", "test.ini"));
    struct stat after;
    ASSERT_EQ(stat(Ini().c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino);  // a new file took the name
    std::stringstream old;
    old << reader.rdbuf();
    EXPECT_EQ(old.str(), "[SMTP]\r\nServer=old\r\n");
    EXPECT_EQ(ReadFile(Ini()), "[SMTP]\r\nServer=new\r\n");
    // No temporary file left behind; the lock file stays for the next writer.
    EXPECT_EQ(Names(), (std::set<std::string>{"test.ini", ".test.ini.lock"}));
}

// Writers in other processes at the same time: each change is made to the
// file as the last writer left it, so no key is lost.
TEST_F(Profile, ConcurrentWritersLoseNoKey) {
    PutIni("[S]\r\n");
    const int kWriters = 3, kKeys = 25;
    std::vector<pid_t> pids;
    for (int w = 0; w < kWriters; ++w) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool ok = true;
            for (int k = 0; k < kKeys; ++k) {
                std::string key = "w" + std::to_string(w) + "k" + std::to_string(k);
                ok = WritePrivateProfileString("S", key.c_str(), std::to_string(k).c_str(), "test.ini") && ok;
            }
            _exit(ok ? 0 : 1);
        }
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    int missing = 0;
    for (int w = 0; w < kWriters; ++w)
        for (int k = 0; k < kKeys; ++k) {
            std::string key = "w" + std::to_string(w) + "k" + std::to_string(k);
            if (GetPrivateProfileInt("S", key.c_str(), -1, "test.ini") != static_cast<UINT>(k)) ++missing;
        }
    EXPECT_EQ(missing, 0);
}

// A writer killed at any moment leaves at most its one temporary file,
// which the next write takes over; the file itself is always whole.
TEST_F(Profile, KilledWritersLeaveOneTemporaryFileAtMost) {
    PutIni("[S]\r\nKeep=yes\r\n");
    for (int round = 0; round < 25; ++round) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int i = 0;; ++i) WritePrivateProfileString("S", "Count", std::to_string(i).c_str(), "test.ini");
        }
        usleep(static_cast<useconds_t>(500 + round * 300));
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        std::set<std::string> names = Names();
        names.erase(".test.ini.tmp");
        names.erase(".test.ini.lock");
        ASSERT_EQ(names, std::set<std::string>{"test.ini"}) << round;
        char buf[8];
        ASSERT_EQ(GetPrivateProfileString("S", "Keep", "", buf, sizeof buf, "test.ini"), 3u) << round;
    }
    // A leftover of a killed writer, whatever it holds, is taken over.
    WriteFile(settings + "/.test.ini.tmp", "[S]\r\nHalf");
    ASSERT_TRUE(WritePrivateProfileString("S", "Count", "done", "test.ini"));
    EXPECT_EQ(Names(), (std::set<std::string>{"test.ini", ".test.ini.lock"}));
    EXPECT_EQ(ReadFile(Ini()), "[S]\r\nKeep=yes\r\nCount=done\r\n");
}

// Outer blanks of section and key names are trimmed when a name is looked
// up, as when it is written: writing again replaces the line.
TEST_F(Profile, NamesWithOuterBlanksAreTheSameName) {
    for (const char* value : {"1", "2", "3"}) ASSERT_TRUE(WritePrivateProfileString(" S\t", " k ", value, "test.ini"));
    EXPECT_EQ(ReadFile(Ini()), "[S]\r\nk=3\r\n");
    struct {
        const char *section, *key;
    } lookups[] = {{"S", "k"}, {" S ", "k"}, {"S", "\tk "}, {" s", " K"}};
    for (const auto& l : lookups) {
        char buf[8];
        EXPECT_EQ(GetPrivateProfileString(l.section, l.key, "", buf, sizeof buf, "test.ini"), 1u) << l.section << l.key;
        EXPECT_EQ(GetPrivateProfileInt(l.section, l.key, 0, "test.ini"), 3u);
    }
    ASSERT_TRUE(WritePrivateProfileString("S ", " k", nullptr, "test.ini"));
    EXPECT_EQ(ReadFile(Ini()), "[S]\r\n");
    ASSERT_TRUE(WritePrivateProfileString(" S", nullptr, nullptr, "test.ini"));
    EXPECT_EQ(ReadFile(Ini()), "");
}

TEST_F(Profile, ValuesReadBackAsWritten) {
    const char* values[] = {" padded ", "\"quoted\"", "'single'", "\xe9t\xe9 \x80\xff", "a=b;c[d]", ""};
    for (const char* v : values) {
        ASSERT_TRUE(WritePrivateProfileString("S", "K", v, "test.ini")) << v;
        char buf[64];
        EXPECT_EQ(GetPrivateProfileString("S", "K", "x", buf, sizeof buf, "test.ini"), std::strlen(v));
        EXPECT_STREQ(buf, v);
    }
}

// A line end in a value would add lines of its own (here a key in another
// section); such writes are refused and the file stays as it was.
TEST_F(Profile, RefusesWritesThatWouldAddLines) {
    PutIni("[POP]\r\nServer=pop\r\n");
    struct Case {
        const char *section, *key, *value;
    } cases[] = {
        {"UserInfo", "Name", "Jane\r\n[POP]\r\nPassword=stolen"},
        {"UserInfo", "Name", "Jane\nX=1"},
        {"UserInfo", "Na=me", "x"},
        {"UserInfo", ";Name", "x"},
        {"User]Info", "Name", "x"},
        {"User\nInfo", "Name", "x"},
        {"", "Name", "x"},
        {"UserInfo", " ", "x"},
    };
    for (const Case& c : cases) EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, "test.ini"));
    EXPECT_EQ(ReadFile(Ini()), "[POP]\r\nServer=pop\r\n");
}

TEST_F(Profile, WhereFilesLive) {
    // A name with a path is used as it stands.
    std::string own = root + "/own.ini";
    ASSERT_TRUE(WritePrivateProfileString("S", "K", "v", own.c_str()));
    EXPECT_EQ(ReadFile(own), "[S]\r\nK=v\r\n");
    EXPECT_FALSE(fs::exists(settings));
    // Without XDG_CONFIG_HOME (or with a relative one) the directory is
    // ~/.config.
    for (bool relative : {false, true}) {
        if (relative)
            setenv("XDG_CONFIG_HOME", "relative/dir", 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        ASSERT_TRUE(WritePrivateProfileString("S", "K", relative ? "2" : "1", "home.ini"));
        EXPECT_EQ(GetPrivateProfileInt("S", "K", 0, "home.ini"), relative ? 2u : 1u);
    }
    EXPECT_EQ(ReadFile(root + "/.config/home.ini"), "[S]\r\nK=2\r\n");
}

}  // namespace
