// The .newsrc: article sets in its range form, a file written by hand read
// and written back with only the changed lines changed, a kill at any
// moment of a save, and two programs saving into one file.
#include "newsrc.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include "artset.h"
#include "files.h"

namespace {

CArticleSet Set(const char* psz) {
    CArticleSet set;
    set.Parse(psz);
    return set;
}

TEST(ArticleSet, RangesAreReadMergedAndWrittenBack) {
    struct Case {
        const char* text;
        const char* written;
        bool bClean;
    } cases[] = {
        {"", "", true},
        {"1-1402,1405", "1-1402,1405", true},
        {" 5 , 1-3 ,4", "1-5", true},  // touching ranges become one
        {"10-20,15-30,40", "10-30,40", true},
        {"0-4", "1-4", true},  // no article 0
        {"7-3,9", "9", true},  // a backwards range is empty
        {"1-x,5,,abc,8-9", "5,8-9", false},
        {"99999999999,3", "3", false},  // beyond the protocol's numbers
    };
    for (const Case& c : cases) {
        CArticleSet set;
        EXPECT_EQ(set.Parse(c.text), c.bClean) << c.text;
        EXPECT_EQ(set.Format(), c.written) << c.text;
    }
}

TEST(ArticleSet, AddRemoveAndCount) {
    CArticleSet set = Set("1-10,20-30");
    set.Remove(5, 22);
    EXPECT_EQ(set.Format(), "1-4,23-30");
    set.Add(5);
    set.Add(11, 21);
    EXPECT_EQ(set.Format(), "1-5,11-21,23-30");
    set.Add(22);
    set.Add(6, 10);
    EXPECT_EQ(set.Format(), "1-30");
    set.Remove(1);
    set.Remove(30);
    set.Remove(15);
    EXPECT_EQ(set.Format(), "2-14,16-29");
    EXPECT_TRUE(set.Contains(2) && set.Contains(29) && !set.Contains(15) && !set.Contains(1));
    EXPECT_EQ(set.CountIn(1, 100), 27);
    EXPECT_EQ(set.CountIn(10, 20), 10);
    EXPECT_EQ(set.CountIn(40, 50), 0);
}

// Where the newest n unread articles begin: the gaps between the ranges
// from the top down.
TEST(ArticleSet, StartOfTheNewestUnread) {
    struct Case {
        const char* read;
        long lFloor, lLast, nWanted, lStart;
    } cases[] = {
        {"", 1, 1000, 500, 501},
        {"", 1, 300, 500, 1},
        {"901-1000", 1, 1000, 500, 401},
        {"1-100,450-460,990-1000", 1, 1000, 500, 490},
        {"1-100,450-460,990-1000", 1, 1000, 600, 379},
        {"1-1000", 1, 1000, 5, 1},
        {"", 700, 1000, 500, 700},
        {"996-1000", 1, 1000, 1, 995},
    };
    for (const Case& c : cases) {
        CArticleSet read = Set(c.read);
        EXPECT_EQ(read.StartOfNewest(c.lFloor, c.lLast, c.nWanted), c.lStart) << c.read << " " << c.nWanted;
        long lUnread = c.lLast - c.lStart + 1 - read.CountIn(c.lStart, c.lLast);
        if (c.lStart > c.lFloor) {
            EXPECT_EQ(lUnread, c.nWanted) << c.read;
        }
    }
}

class NewsrcTest : public ::testing::Test {
protected:
    std::string Path() const { return m_dir.Path() + "/newsrc-news.example.org"; }
    PrivateFolder m_dir{"newsrc-test"};
};

// Comments, options, blank lines, a group named twice and a line with CR LF
// are kept as they stand; a group the server no longer has is kept too.
const char kHandWritten[] =
    "options -n all !junk.*\n"
    "comp.lang.c: 1-1402,1405\n"
    "\n"
    "alt.gone.group: 1-5\n"
    "misc.test! 1-20,22,30-40\n"
    "comp.lang.c: 1-3\n"
    "rec.arts.sf:   1-10 , 12\r\n"
    "news.answers:\n"
    "sci.math!";

TEST_F(NewsrcTest, HandWrittenFileKeepsEveryLineThatDidNotChange) {
    WriteFile(Path(), kHandWritten);
    CNewsrc rc(Path().c_str());
    ASSERT_TRUE(rc.Load());
    EXPECT_EQ(rc.SubscribedGroups(),
              (std::vector<std::string>{"comp.lang.c", "alt.gone.group", "rec.arts.sf", "news.answers"}));
    EXPECT_TRUE(rc.IsRead("comp.lang.c", 1405));
    EXPECT_FALSE(rc.IsRead("comp.lang.c", 1403));
    EXPECT_TRUE(rc.IsRead("rec.arts.sf", 12));
    EXPECT_FALSE(rc.Subscribed("misc.test"));
    EXPECT_TRUE(rc.Known("sci.math"));
    EXPECT_FALSE(rc.Dirty());

    // Marks that change nothing write nothing.
    rc.MarkRead("comp.lang.c", 1, 10);
    rc.Subscribe("news.answers", TRUE);
    ASSERT_TRUE(rc.Save());
    EXPECT_EQ(ReadFile(Path()), kHandWritten);

    rc.MarkRead("comp.lang.c", 1403, 1404);
    rc.MarkUnread("misc.test", 22);
    rc.Subscribe("sci.math", TRUE);
    rc.Subscribe("rec.arts.sf", FALSE);
    rc.Subscribe("new.group", TRUE);
    rc.MarkRead("new.group", 3, 4);
    EXPECT_TRUE(rc.Dirty());
    ASSERT_TRUE(rc.Save());
    EXPECT_FALSE(rc.Dirty());
    EXPECT_EQ(ReadFile(Path()),
              "options -n all !junk.*\n"
              "comp.lang.c: 1-1405\n"
              "\n"
              "alt.gone.group: 1-5\n"
              "misc.test! 1-20,30-40\n"
              "comp.lang.c: 1-3\n"
              "rec.arts.sf! 1-10,12\r\n"
              "news.answers:\n"
              "sci.math:\n"
              "new.group: 3-4\n");

    CNewsrc again(Path().c_str());
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.Read("comp.lang.c").Format(), "1-1405");
    EXPECT_EQ(again.Read("new.group").Format(), "3-4");
    EXPECT_TRUE(again.Subscribed("sci.math"));
    EXPECT_FALSE(again.Subscribed("rec.arts.sf"));
}

// A file another program wrote since this one read it: both programs'
// changes are in it after the save, and an unread mark undoes a read one.
TEST_F(NewsrcTest, SaveMergesWithWhatAnotherProgramWrote) {
    WriteFile(Path(), "a.group: 1-10\nb.group! 5\n");
    CNewsrc one(Path().c_str()), two(Path().c_str());
    ASSERT_TRUE(one.Load());
    ASSERT_TRUE(two.Load());
    one.MarkRead("a.group", 20);
    one.MarkUnread("a.group", 3);
    two.MarkRead("a.group", 30);
    two.Subscribe("b.group", TRUE);
    two.Subscribe("c.group", TRUE);
    ASSERT_TRUE(two.Save());
    ASSERT_TRUE(one.Save());
    EXPECT_EQ(ReadFile(Path()), "a.group: 1-2,4-10,20,30\nb.group: 5\nc.group:\n");
    EXPECT_EQ(one.Read("a.group").Format(), "1-2,4-10,20,30");
    EXPECT_TRUE(one.Subscribed("c.group"));
}

TEST_F(NewsrcTest, FileThatCannotBeWrittenKeepsTheChangesForTheNextSave) {
    std::string missing = m_dir.Path() + "/no/such/folder/newsrc";
    CNewsrc rc(missing.c_str());
    ASSERT_TRUE(rc.Load());
    rc.MarkRead("a.group", 1, 5);
    EXPECT_FALSE(rc.Save());
    EXPECT_NE(rc.LastError(), 0u);
    EXPECT_TRUE(rc.Dirty());
    EXPECT_TRUE(rc.IsRead("a.group", 5));
}

// The number of a test's repetitions: NAME in the environment, else n.
int Count(const char* pszName, int n) {
    const char* psz = std::getenv(pszName);
    return psz ? std::atoi(psz) : n;
}

// A file of many groups with long range lists, as a reader of years has.
void WriteBigNewsrc(const std::string& path, int nGroups) {
    std::string text;
    for (int g = 0; g < nGroups; ++g) {
        text += "group." + std::to_string(g) + (g % 7 ? ": " : "! ");
        for (int r = 0; r < 40; ++r)
            text += (r ? "," : "") + std::to_string(r * 10 + 1) + "-" + std::to_string(r * 10 + 5);
        text += "\n";
    }
    WriteFile(path, text);
}

// Killed at any moment of its saves, a program leaves the file whole: all
// its groups, and the marks of one of its saves.
TEST_F(NewsrcTest, KillAtAnyMomentLeavesTheFileWhole) {
    const int nGroups = 500;
    WriteBigNewsrc(Path(), nGroups);
    std::mt19937 random(12345);
    int iKills = Count("NEWSRC_KILLS", 20);
    for (int k = 0; k < iKills; ++k) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            CNewsrc rc(Path().c_str());
            if (!rc.Load()) _exit(1);
            for (long l = 1000;; ++l) {
                rc.MarkRead("group.3", 1000, l);
                if (!rc.Save()) _exit(1);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving program failed before the kill";
        CNewsrc rc(Path().c_str());
        ASSERT_TRUE(rc.Load());
        std::string text = ReadFile(Path());
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n');
        int nLines = 0;
        for (char c : text) nLines += c == '\n';
        ASSERT_EQ(nLines, nGroups) << "kill " << k;
        EXPECT_TRUE(rc.Known(("group." + std::to_string(nGroups - 1)).c_str()));
        // 1000 up to some number, and nothing in between left out.
        const CArticleSet& read = rc.Read("group.3");
        long lTop = read.Ranges().back().lLast;
        EXPECT_EQ(read.CountIn(1000, 2000000), lTop >= 1000 ? lTop - 999 : 0) << read.Format();
    }
}

// Two programs on one file, each marking its own articles and saving after
// each: no mark of either is lost.
TEST_F(NewsrcTest, TwoProgramsOnOneFileLoseNoMark) {
    WriteBigNewsrc(Path(), 100);
    const long nMarks = 200;
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            CNewsrc rc(Path().c_str());
            if (!rc.Load()) _exit(1);
            for (long i = 0; i < nMarks; ++i) {
                rc.MarkRead("group.1", 5000 + 2 * i + c, 5000 + 2 * i + c);
                if (c == 1) rc.Subscribe(("new." + std::to_string(i)).c_str(), TRUE);
                if (!rc.Save()) _exit(2);
            }
            _exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    CNewsrc rc(Path().c_str());
    ASSERT_TRUE(rc.Load());
    EXPECT_EQ(rc.Read("group.1").CountIn(5000, 5000 + 2 * nMarks - 1), 2 * nMarks);
    for (long i = 0; i < nMarks; ++i) EXPECT_TRUE(rc.Subscribed(("new." + std::to_string(i)).c_str())) << i;
    EXPECT_TRUE(rc.Known("group.99"));
}

}  // namespace
