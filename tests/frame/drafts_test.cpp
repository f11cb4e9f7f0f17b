// The drafts folder: a draft file written and read back whole (UTF-8 on
// disk whatever the code page), a write that fails on a full disk leaving
// the old draft as it was, the drafts listed newest first, and what the
// start-up finds and clears.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "drafts.h"
#include "files.h"

namespace fs = std::filesystem;

namespace {

// Text in the code page: é is one byte in the 8-bit set, two in UTF-8.
std::string CodePage(const std::string& latin1) {
    if (GetACP() != CP_UTF8) return latin1;
    std::string out;
    for (char ch : latin1) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

class Drafts : public ::testing::Test {
protected:
    std::string Path(const std::string& name, DRAFTKIND kind) {
        char sz[MAX_PATH];
        EXPECT_TRUE(DraftPath(m_dir.Path().c_str(), name.c_str(), kind, sz));
        return sz;
    }
    static DRAFTFILE Sample(const std::string& subject, const std::string& text) {
        DRAFTFILE df;
        df.SetField("To", CodePage("Ren\xe9 <rene@example.org>, \"Doe, J.\" <j@example.org>"));
        df.SetField("Subject", subject);
        df.SetField("References", "<a@x> <b@x>");
        df.SetField("X-Empty", "");
        df.strText = text;
        return df;
    }
    PrivateFolder m_dir{"drafts"};
};

TEST_F(Drafts, WrittenAndReadBackWhole) {
    const std::string text = CodePage("Line one\r\n.\r\nFrom here\r\n\r\nCaf\xe9 cr\xe8me\r\nlast without end");
    for (DRAFTKIND kind : {DK_SAVED, DK_RECOVERY}) {
        DRAFTFILE df = Sample(CodePage("Re: Caf\xe9"), text);
        std::string path = Path("abcdefgh", kind);
        ASSERT_TRUE(WriteDraftFile(path.c_str(), df, kind));
        EXPECT_FALSE(fs::exists(path + ".tmp"));
        DRAFTFILE back;
        ASSERT_TRUE(ReadDraftFile(path.c_str(), &back));
        EXPECT_EQ(back.strText, text);
        EXPECT_EQ(back.Field("to"), df.Field("To"));
        EXPECT_EQ(back.Field("Subject"), df.Field("Subject"));
        EXPECT_EQ(back.Field("References"), "<a@x> <b@x>");
        EXPECT_EQ(back.Field("X-Empty"), "");
        EXPECT_GT(back.lDate, 1600000000);
        // On disk: a message file in UTF-8 with CR LF line ends.
        std::string disk = ReadFile(path);
        EXPECT_NE(disk.find("\r\nSubject: Re: Caf\xc3\xa9\r\n"), std::string::npos) << disk;
        EXPECT_NE(disk.find("\r\nContent-Type: text/plain; charset=utf-8\r\n"), std::string::npos);
        EXPECT_NE(disk.find("\r\n\r\nLine one\r\n.\r\n"), std::string::npos);
        EXPECT_EQ(disk.find("X-Empty"), std::string::npos);
    }
    // A line break in a value cannot start a field of its own.
    DRAFTFILE df = Sample("two\r\nBcc: x@example.org", "t");
    std::string path = Path("abcdefgh", DK_SAVED);
    ASSERT_TRUE(WriteDraftFile(path.c_str(), df, DK_SAVED));
    DRAFTFILE back;
    ASSERT_TRUE(ReadDraftFile(path.c_str(), &back));
    EXPECT_EQ(back.Field("Bcc"), "");
    EXPECT_EQ(back.Field("Subject"), "two  Bcc: x@example.org");
}

// A disk that fills up fails the write; the draft written before stays as
// it was and nothing half written is left.
TEST_F(Drafts, AFullDiskFailsTheWriteAndKeepsTheOldDraft) {
    std::string path = Path("fullfull", DK_SAVED);
    ASSERT_TRUE(WriteDraftFile(path.c_str(), Sample("old", "the old text"), DK_SAVED));
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    BOOL bSaved = WriteDraftFile(path.c_str(), Sample("new", std::string(100000, 'n')), DK_SAVED);
    BOOL bCopied = WriteDraftFile(Path("fullfull", DK_RECOVERY).c_str(), Sample("new", std::string(100000, 'n')),
                                  DK_RECOVERY);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(bSaved);
    EXPECT_FALSE(bCopied);
    DRAFTFILE back;
    ASSERT_TRUE(ReadDraftFile(path.c_str(), &back));
    EXPECT_EQ(back.strText, "the old text");
    EXPECT_EQ(back.Field("Subject"), "old");
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    EXPECT_FALSE(fs::exists(Path("fullfull", DK_RECOVERY)));
}

TEST_F(Drafts, ListedNewestFirstAndTheStartUpClearsWhatBelongsToNobody) {
    const std::string dir = m_dir.Path();
    const struct {
        const char* name;
        const char* date;
    } saved[] = {{"aaaaaaaa", "Mon, 2 Jun 2025 10:00:00 +0000"},
                 {"bbbbbbbb", "Wed, 4 Jun 2025 10:00:00 +0000"},
                 {"cccccccc", "Tue, 3 Jun 2025 10:00:00 +0000"}};
    for (const auto& s : saved)
        ASSERT_TRUE(WriteFile(Path(s.name, DK_SAVED), std::string("Date: ") + s.date + "\r\nSubject: " + s.name +
                                                          "\r\n\r\ntext\r\n"));
    ASSERT_TRUE(WriteFile(Path("dddddddd", DK_RECOVERY), "Subject: unsaved\r\n\r\ntyped\r\n"));
    ASSERT_TRUE(WriteFile(Path("aaaaaaaa", DK_RECOVERY), "Subject: newer\r\n\r\ntyped\r\n"));
    ASSERT_TRUE(WriteFile(dir + "/eeeeeeee.txt.tmp", "cut off"));
    ASSERT_TRUE(WriteFile(dir + "/notadraft.txt", "Subject: x\r\n\r\n"));
    for (const char* name : {"aaaaaaaa", "dddddddd", "ffffffff"}) {
        char sz[MAX_PATH];
        ASSERT_TRUE(DraftFilesPath(dir.c_str(), name, sz));
        fs::create_directory(sz);
        ASSERT_TRUE(WriteFile(std::string(sz) + "/message.eml", "x"));
    }

    std::vector<std::string> names;
    for (const DRAFTINFO& di : ListDrafts(dir.c_str())) names.push_back(di.strName + "|" + di.df.Field("Subject"));
    EXPECT_EQ(names, (std::vector<std::string>{"bbbbbbbb|bbbbbbbb", "cccccccc|cccccccc", "aaaaaaaa|aaaaaaaa"}));

    EXPECT_EQ(RecoveryNames(dir.c_str()), (std::vector<std::string>{"aaaaaaaa", "dddddddd"}));
    EXPECT_FALSE(fs::exists(dir + "/eeeeeeee.txt.tmp"));
    EXPECT_TRUE(fs::exists(dir + "/aaaaaaaa.files/message.eml"));
    EXPECT_TRUE(fs::exists(dir + "/dddddddd.files/message.eml"));
    EXPECT_FALSE(fs::exists(dir + "/ffffffff.files"));  // no draft, no copy: nobody's
    EXPECT_TRUE(fs::exists(dir + "/notadraft.txt"));

    RemoveDraft(dir.c_str(), "aaaaaaaa");
    EXPECT_FALSE(fs::exists(Path("aaaaaaaa", DK_SAVED)));
    EXPECT_FALSE(fs::exists(Path("aaaaaaaa", DK_RECOVERY)));
    EXPECT_FALSE(fs::exists(dir + "/aaaaaaaa.files"));

    // New names are free under every form, and never given twice.
    char n1[9], n2[9];
    NewDraftName(dir.c_str(), n1);
    NewDraftName(dir.c_str(), n2);
    EXPECT_STRNE(n1, n2);
    for (const char* n : {n1, n2}) {
        EXPECT_EQ(std::string(n).size(), 8u);
        EXPECT_FALSE(fs::exists(Path(n, DK_SAVED)));
    }
}

}  // namespace
