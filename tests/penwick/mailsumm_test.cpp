// Tests of the message summaries: list file, sort order, header lookup and
// the summary line.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "files.h"
#include "mailattach.h"
#include "mailsumm.h"
#include "penwickg.h"
#include "utility.h"

namespace fs = std::filesystem;

// Every fsync of this program passes here first: for a directory, what the
// watched file held at that moment is recorded, so a test can tell whether
// the directory reached the disk after the file was renamed into it.
namespace fsyncprobe {
std::string g_watched;
std::vector<std::string> g_seenAtDirSync;
}  // namespace fsyncprobe

extern "C" int fsync(int fd) {
    using Fn = int (*)(int);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "fsync"));
    struct stat st;
    if (!fsyncprobe::g_watched.empty() && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        fsyncprobe::g_seenAtDirSync.push_back(ReadFile(fsyncprobe::g_watched));
    }
    return real(fd);
}

namespace {

SUMMARYINFO* MakeSummary(const std::string& name, const std::string& from, const std::string& subject,
                         LONG time) {
    SUMMARYINFO* psi = new SUMMARYINFO;
    psi->pszFileName = DuplicateString(name.c_str());
    psi->pszFrom = DuplicateString(from.c_str());
    psi->pszSubject = DuplicateString(subject.c_str());
    psi->time = time;
    return psi;
}

std::vector<std::string> Names(CSummaryList& sl) {
    std::vector<std::string> v;
    for (SUMMARYINFO* psi = sl.First(); psi; psi = sl.Next()) v.push_back(psi->pszFileName);
    return v;
}

// A private working folder with the program's two paths pointing into it.
class MailStore : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_folder.Path().empty());
        fs::create_directory(m_dir / "messages");
        std::snprintf(g_szMessageDir, sizeof g_szMessageDir, "%s", (m_dir / "messages").c_str());
        std::snprintf(g_szMailboxFile, sizeof g_szMailboxFile, "%s", (m_dir / "mailbox.txt").c_str());
        setenv("TZ", "UTC", 1);
        tzset();
    }

    void Message(const std::string& name, const std::string& text) { WriteFile(m_dir / "messages" / name, text); }

    PrivateFolder m_folder{"mailsumm"};
    fs::path m_dir = m_folder.Path();
};

}  // namespace

TEST(SummaryList, InsertOrdersByTimeNewestFirstAmongEquals) {
    CSummaryList sl;
    sl.Insert(MakeSummary("mar", "", "", 857520000));  // 5 Mar 1997
    sl.Insert(MakeSummary("jan", "", "", 852076800));  // 1 Jan 1997
    sl.Insert(MakeSummary("nodate", "", "", 0));
    sl.Insert(MakeSummary("bad", "", "", -1));
    sl.Insert(MakeSummary("jan2", "", "", 852076800));
    EXPECT_EQ(Names(sl), (std::vector<std::string>{"bad", "nodate", "jan2", "jan", "mar"}));
}

TEST_F(MailStore, RecordFormatOnDisk) {
    CSummaryList sl;
    sl.Insert(MakeSummary("qwhtzkab.txt", "Pat Smith", "Meeting moved", 857749504));
    sl.Insert(MakeSummary("abcdefgh.txt", "", "", -1));
    ASSERT_TRUE(WriteMailboxFile(g_szMailboxFile, &sl));
    EXPECT_EQ(ReadFile(g_szMailboxFile),
              "abcdefgh.txt\r\n\r\n\r\n-1\r\n"
              "qwhtzkab.txt\r\nPat Smith\r\nMeeting moved\r\n857749504\r\n");
    EXPECT_FALSE(fs::exists(std::string(g_szMailboxFile) + ".new"));
}

// The new list is renamed into place and then its directory is synced, so
// that the rename itself survives a power loss.
TEST_F(MailStore, DirectorySyncedAfterTheNewListIsInPlace) {
    WriteFile(g_szMailboxFile, "old.txt\r\nA\r\nB\r\n1\r\n");
    CSummaryList sl;
    sl.Insert(MakeSummary("new.txt", "C", "D", 2));
    fsyncprobe::g_watched = g_szMailboxFile;
    fsyncprobe::g_seenAtDirSync.clear();
    bool ok = WriteMailboxFile(g_szMailboxFile, &sl);
    fsyncprobe::g_watched.clear();
    ASSERT_TRUE(ok);
    ASSERT_FALSE(fsyncprobe::g_seenAtDirSync.empty());
    EXPECT_EQ(fsyncprobe::g_seenAtDirSync.back(), "new.txt\r\nC\r\nD\r\n2\r\n");
}

TEST_F(MailStore, MissingListFileIsAnEmptyMailbox) {
    CSummaryList sl;
    ReadMailboxFile(g_szMailboxFile, &sl);
    EXPECT_EQ(sl.First(), nullptr);
}

// Reading must give exactly the order that inserting the records one by one
// gives, ties included, whatever the order of the file.
TEST_F(MailStore, ReadGivesTheOrderOfRepeatedInsert) {
    std::mt19937 rng(7);
    std::string file;
    CSummaryList expected;
    for (int i = 0; i < 400; i++) {
        LONG t = static_cast<LONG>(rng() % 12) * 1000 - 1000;  // many ties, -1000 .. 10000
        if (i % 50 == 0) t = -1;
        std::string name = "m" + std::to_string(i);
        file += name + "\r\nfrom\r\nsubject\r\n" + std::to_string(t) + "\r\n";
        expected.Insert(MakeSummary(name, "", "", t));
    }
    WriteFile(g_szMailboxFile, file);
    CSummaryList sl;
    ReadMailboxFile(g_szMailboxFile, &sl);
    EXPECT_EQ(Names(sl), Names(expected));

    // Read again after writing: equal times come back reversed each time.
    CSummaryList pair;
    pair.Insert(MakeSummary("first", "", "", 5));
    pair.Insert(MakeSummary("second", "", "", 5));
    ASSERT_TRUE(WriteMailboxFile(g_szMailboxFile, &pair));
    CSummaryList back;
    ReadMailboxFile(g_szMailboxFile, &back);
    EXPECT_EQ(Names(pair), (std::vector<std::string>{"second", "first"}));
    EXPECT_EQ(Names(back), (std::vector<std::string>{"first", "second"}));
}

TEST_F(MailStore, LongValuesKeepRecordsAligned) {
    std::string longFrom(1000, 'f'), longSubject(300, 's');
    CSummaryList sl;
    sl.Insert(MakeSummary("a.txt", longFrom, longSubject, 100));
    sl.Insert(MakeSummary("b.txt", "Bo", "line\nbreak", 200));
    ASSERT_TRUE(WriteMailboxFile(g_szMailboxFile, &sl));
    CSummaryList back;
    ReadMailboxFile(g_szMailboxFile, &back);
    SUMMARYINFO* a = back.First();
    SUMMARYINFO* b = back.Next();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(back.Next(), nullptr);
    EXPECT_STREQ(a->pszFileName, "a.txt");
    EXPECT_EQ(a->pszFrom, longFrom);
    EXPECT_EQ(a->pszSubject, longSubject);
    EXPECT_EQ(a->time, 100);
    EXPECT_STREQ(b->pszFileName, "b.txt");
    EXPECT_STREQ(b->pszSubject, "line break");
    EXPECT_EQ(b->time, 200);
}

TEST_F(MailStore, TimeLineReadAsAtolReadsIt) {
    WriteFile(g_szMailboxFile,
             "a\r\n\r\n\r\n  42xyz\r\n"
             "b\r\n\r\n\r\nnone\r\n"
             "c\r\n\r\n\r\n-7\r\n"
             "d\r\n\r\n\r\n99999999999\r\n");
    CSummaryList sl;
    ReadMailboxFile(g_szMailboxFile, &sl);
    std::vector<std::pair<std::string, LONG>> got;
    for (SUMMARYINFO* psi = sl.First(); psi; psi = sl.Next()) got.emplace_back(psi->pszFileName, psi->time);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, LONG>>{{"c", -7}, {"b", 0}, {"a", 42}, {"d", INT32_MAX}}));
}

TEST_F(MailStore, FailedWriteKeepsTheOldList) {
    WriteFile(g_szMailboxFile, "old.txt\r\nA\r\nB\r\n1\r\n");
    // The new list cannot be created: its place is taken by a folder.
    fs::create_directory(std::string(g_szMailboxFile) + ".new");
    CSummaryList sl;
    sl.Insert(MakeSummary("new.txt", "C", "D", 2));
    EXPECT_FALSE(WriteMailboxFile(g_szMailboxFile, &sl));
    EXPECT_EQ(ReadFile(g_szMailboxFile), "old.txt\r\nA\r\nB\r\n1\r\n");
    // Nor is a list written into a folder that does not exist.
    EXPECT_FALSE(WriteMailboxFile((m_dir / "nowhere" / "mailbox.txt").c_str(), &sl));
}

struct HeaderCase {
    const char* message;
    const char* header;
    const char* value;  // null: not found
};

TEST_F(MailStore, GetHeaderDataCases) {
    const std::string longLine = "X-Long: " + std::string(1000, 'a') + "From: fake";
    const HeaderCase cases[] = {
        {"From: Pat\r\nSubject: Hi\r\n\r\nbody\r\n", "From:", "Pat"},
        {"SUBJECT:   Hello\r\n\r\n", "Subject:", "Hello"},
        {"Subject:\r\nFrom: x\r\n\r\n", "Subject:", ""},
        {"Subject: Re: the\r\n\tbudget\r\n review\r\nFrom: x\r\n\r\n", "Subject:", "Re: the\tbudget review"},
        {"Subject: folded\r\n more", "Subject:", "folded more"},
        {"To: a\r\n\r\nFrom: in the body\r\n", "From:", nullptr},
        {"From someone\r\nFromage: no\r\n\r\n", "From:", nullptr},
        {"From : spaced\r\n\r\n", "From:", nullptr},
        {"Subject: first\r\nSubject: second\r\n\r\n", "Subject:", "first"},
        {"", "From:", nullptr},
    };
    for (const HeaderCase& c : cases) {
        Message("m.txt", c.message);
        char* value = GetHeaderData(c.header, "m.txt");
        if (c.value) {
            ASSERT_NE(value, nullptr) << c.message;
            EXPECT_STREQ(value, c.value) << c.message;
        } else {
            EXPECT_EQ(value, nullptr) << c.message;
        }
        delete[] value;
    }
    // A header line longer than any buffer does not split into lines of its
    // own, and the lines after it are still read.
    Message("long.txt", longLine + "\r\nSubject: after\r\n\r\n");
    EXPECT_EQ(GetHeaderData("From:", "long.txt"), nullptr);
    char* subject = GetHeaderData("Subject:", "long.txt");
    ASSERT_NE(subject, nullptr);
    EXPECT_STREQ(subject, "after");
    delete[] subject;
    EXPECT_EQ(GetHeaderData("From:", "missing.txt"), nullptr);
}

TEST_F(MailStore, GetSummaryInfoFields) {
    Message("dated.txt", "From: Pat Smith\r\nSubject: Meeting moved\r\nDate: Fri, 7 Mar 1997 15:45:04 +0000\r\n\r\n");
    Message("nodate.txt", "Subject: s\r\n\r\nDate: Fri, 7 Mar 1997 15:45:04 +0000\r\n");
    Message("baddate.txt", "Date: sometime soon\r\n\r\n");
    struct {
        const char* name;
        const char* from;
        const char* subject;
        LONG time;
    } cases[] = {
        {"dated.txt", "Pat Smith", "Meeting moved", 857749504},
        {"nodate.txt", "", "s", 0},
        {"baddate.txt", "", "", -1},
        {"gone.txt", "", "", 0},
    };
    for (const auto& c : cases) {
        SUMMARYINFO* psi = GetSummaryInfo(c.name);
        EXPECT_STREQ(psi->pszFileName, c.name);
        EXPECT_STREQ(psi->pszFrom, c.from) << c.name;
        EXPECT_STREQ(psi->pszSubject, c.subject) << c.name;
        EXPECT_EQ(psi->time, c.time) << c.name;
        delete psi;
    }
}

TEST_F(MailStore, SummaryLineColumns) {
    const std::string from30(30, 'F'), subject60(60, 'S');
    struct {
        const char* from;
        const char* subject;
        LONG time;
        std::string line;
    } cases[] = {
        {"Pat Smith", "Meeting moved", 857749504,
         "07-Mar-97  Pat Smith             Meeting moved                                     "},
        {from30.c_str(), subject60.c_str(), 0,
         "01-Jan-70  " + std::string(19, 'F') + "   " + std::string(49, 'S') + " "},
        // Two digits of the year, in the column's width.
        {"a", "b", 946684800,  // 1 January 2000
         "01-Jan-00  a                     b                                                 "},
        {"a", "b", 1709287200,  // 1 March 2024, 10:00 UT
         "01-Mar-24  a                     b                                                 "},
        {"a", "b", -1, "(unknown)  a                     b                                                 "},
    };
    for (const auto& c : cases) {
        SUMMARYINFO si;
        si.pszFrom = DuplicateString(c.from);
        si.pszSubject = DuplicateString(c.subject);
        si.time = c.time;
        char line[SUMMARYLINESIZE];
        FormatSummaryLine(&si, line);
        EXPECT_EQ(line, c.line);
    }
}

// The 32-bit build shows encoded words decoded and counts columns in
// characters (a wide one takes two), so a name is never cut inside a
// character and the subject column starts where it always does; the
// 16-bit build shows the value as stored, a byte per column.
TEST_F(MailStore, SummaryColumnsAreDecodedAndCountedInCharacters) {
    struct {
        const char* from;
        const char* subject;
        std::string columns32, columns16;  // the line after its date
    } cases[] = {
        {"=?iso-8859-1?q?J=F6rg_M=FCller?= <jm@example.de>", "=?utf-8?b?R3LDvMOfZQ==?=",
         "J\xc3\xb6rg M\xc3\xbcller <jm@exa   Gr\xc3\xbc\xc3\x9f" "e" + std::string(45, ' '),
         "=?iso-8859-1?q?J=F6   =?utf-8?b?R3LDvMOfZQ==?=" + std::string(26, ' ')},
        {"\xe5\xb1\xb1\xe7\x94\xb0\xe5\xa4\xaa\xe9\x83\x8e\xe3\x81\xa8\xe8\x8a\xb1\xe5\xad\x90\xe3\x81\xa8\xe6\xac\xa1\xe9\x83\x8e\xe3\x81\xa8", "Caf\xc3\xa9",
         // nine wide characters are 18 columns; a tenth would make 20
         "\xe5\xb1\xb1\xe7\x94\xb0\xe5\xa4\xaa\xe9\x83\x8e\xe3\x81\xa8\xe8\x8a\xb1\xe5\xad\x90\xe3\x81\xa8\xe6\xac\xa1    Caf\xc3\xa9" + std::string(46, ' '),
         "\xe5\xb1\xb1\xe7\x94\xb0\xe5\xa4\xaa\xe9\x83\x8e\xe3\x81\xa8\xe8\x8a\xb1\xe5   Caf\xc3\xa9" + std::string(45, ' ')},
    };
    for (const auto& c : cases) {
        SUMMARYINFO si;
        si.pszFrom = DuplicateString(c.from);
        si.pszSubject = DuplicateString(c.subject);
        si.time = 857749504;
        char line[SUMMARYLINESIZE];
        FormatSummaryLine(&si, line);
#if defined(WIN16)
        EXPECT_EQ(line, "07-Mar-97  " + c.columns16);
#else
        EXPECT_EQ(line, "07-Mar-97  " + c.columns32);
#endif
    }
}

namespace {

std::vector<std::string> sg_lbLog;

LRESULT RecordingListBox(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_SETREDRAW: sg_lbLog.push_back(wParam ? "redraw on" : "redraw off"); return 0;
    case LB_RESETCONTENT: sg_lbLog.push_back("reset"); return 0;
    case LB_ADDSTRING: sg_lbLog.push_back(std::string(reinterpret_cast<const char*>(lParam)).substr(0, 9)); return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

TEST_F(MailStore, ListBoxRebuiltWithRedrawSuspended) {
    WNDCLASS wc{};
    wc.lpfnWndProc = RecordingListBox;
    wc.lpszClassName = "MAILSUMMTESTLB";
    RegisterClass(&wc);
    HWND hwndLB = CreateWindow("MAILSUMMTESTLB", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwndLB, nullptr);
    CSummaryList sl;
    sl.Insert(MakeSummary("b", "", "", 857749504));
    sl.Insert(MakeSummary("a", "", "", 852076800));
    sg_lbLog.clear();
    FillSummaryListBox(hwndLB, &sl);
    EXPECT_EQ(sg_lbLog, (std::vector<std::string>{"redraw off", "reset", "01-Jan-97", "07-Mar-97", "redraw on"}));
    DestroyWindow(hwndLB);
}

// The mark of a message with attachments stands before its subject; lines
// of other messages are as they were. What was found is kept beside the
// list file and read from there the next time.
TEST_F(MailStore, MessagesWithAttachmentsAreMarkedBeforeTheSubject) {
    const std::string mixed = "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\nHi\r\n"
                              "--b\r\nContent-Type: application/pdf; name=\"a.pdf\"\r\n\r\n%PDF\r\n--b--\r\n";
    const std::string related = "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=b\r\n\r\n--b\r\n"
                                "Content-Type: text/html\r\n\r\n<img src=cid:x>\r\n--b\r\nContent-Type: image/png\r\n"
                                "Content-ID: <x>\r\n\r\nPNG\r\n--b--\r\n";
    const std::string textfile = "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\nHi\r\n"
                                 "--b\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; filename=notes.txt\r\n"
                                 "\r\nnotes\r\n--b--\r\n";
    struct {
        const char* pszName;
        std::string strBody;
        char chMark;
    } cases[] = {{"plain.txt", "Subject: x\r\n\r\nJust text.\r\n", ' '},
                 {"mixed.txt", "Subject: x\r\n" + mixed, '+'},
                 {"related.txt", "Subject: x\r\n" + related, ' '},  // an inline picture of the page
                 {"textfile.txt", "Subject: x\r\n" + textfile, '+'},
                 {"gone.txt", "", ' '}};
    CSummaryList sl;
    for (const auto& c : cases) {
        if (!c.strBody.empty()) Message(c.pszName, c.strBody);
        sl.Insert(MakeSummary(c.pszName, "ann@example.org", "Subject", 857749504));
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        SUMMARYINFO* psi = sl.First();
        while (std::string(psi->pszFileName) != c.pszName) psi = sl.Next();
        char line[SUMMARYLINESIZE];
        FormatSummaryLine(psi, line);
        EXPECT_EQ(std::string(line), std::string("07-Mar-97  ann@example.org     ") + c.chMark + " Subject" +
                                         std::string(43, ' '));
    }
    SaveAttachmentMarks();
    EXPECT_EQ(ReadFile(m_dir / "attach.txt"), "mixed.txt 1\r\nplain.txt 0\r\nrelated.txt 0\r\ntextfile.txt 1\r\n");

    // Another mailbox: its marks come from its own file, not from reading.
    fs::path other = m_dir / "other";
    fs::create_directories(other / "messages");
    WriteFile(other / "messages" / "plain.txt", "Subject: x\r\n\r\nJust text.\r\n");
    WriteFile(other / "attach.txt", "plain.txt 1\r\n");
    std::snprintf(g_szMessageDir, sizeof g_szMessageDir, "%s", (other / "messages").c_str());
    std::snprintf(g_szMailboxFile, sizeof g_szMailboxFile, "%s", (other / "mailbox.txt").c_str());
    EXPECT_TRUE(HasAttachments("plain.txt"));
}

// With no mailbox list named, the marks are kept in memory only: nothing is
// written into the folder the process happens to be in.
TEST_F(MailStore, MarksOfAnUnnamedMailboxAreNotWrittenAnywhere) {
    Message("mixed.txt", "MIME-Version: 1.0\r\nContent-Type: application/pdf; name=\"a.pdf\"\r\n\r\n%PDF\r\n");
    g_szMailboxFile[0] = '\0';
    fs::path cwd = fs::current_path();
    fs::create_directory(m_dir / "cwd");
    fs::current_path(m_dir / "cwd");
    EXPECT_TRUE(HasAttachments("mixed.txt"));
    SaveAttachmentMarks();
    fs::current_path(cwd);
    EXPECT_TRUE(fs::is_empty(m_dir / "cwd"));
}
