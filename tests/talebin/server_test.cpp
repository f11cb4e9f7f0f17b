// The group and article windows against the real news server (INN) of the
// harness: the group listed from its overview in server order, empty and unknown groups,
// a server that is not there, folded headers, closing during the walk, an
// article with dot-stuffed lines, an article the server no longer has, the
// clipboard, and no temporary file left behind.
#include <QClipboard>
#include <QGuiApplication>
#include <windowsx.h>

#include "loopback.h"
#include "scriptserver.h"
#include "servers.h"
#include "talebinfixture.h"

namespace {

using namespace talebintest;

const int kServers = (harness::UseServers(harness::Servers::NNTP), 0);

// Group names of their own for every case and personality run.
std::string NewGroup(const char* stem) {
    static int s_iGroups = 0;
    std::string name = std::string("talebin.") + stem + std::to_string(++s_iGroups) + "x" + std::to_string(getpid());
    EXPECT_TRUE(harness::Shared().AddGroup(name));
    return name;
}

std::string NewsArticle(const std::string& group, const std::string& from, const std::string& subject,
                    const std::string& date, const std::string& body = "The body.\r\n") {
    std::string a = "From: " + from + "\r\nNewsgroups: " + group + "\r\nSubject: " + subject + "\r\n";
    if (!date.empty()) a += "Date: " + date + "\r\n";
    return a + "\r\n" + body;
}

class ServerTest : public TalebinTest {
protected:
    void StartOnInn() { Start(harness::Shared().NntpPort()); }
    HWND ListGroup(const std::string& name) {
        HWND hwnd = OpenGroup(name);
        EXPECT_TRUE(hwnd && Group(hwnd));
        EXPECT_TRUE(PumpGroup(hwnd));
        return hwnd;
    }
    // The first line's article opened by a double click; the window once
    // its exchange is over.
    HWND OpenLine(HWND hwndGroup, int iLine) {
        HWND hwndLB = Group(hwndGroup)->hwndLB;
        SendMessage(hwndLB, LB_SETCURSEL, static_cast<WPARAM>(iLine), 0);
        SendMessage(hwndGroup, WM_COMMAND, GET_WM_COMMAND_MPS(LBCTLID, hwndLB, LBN_DBLCLK));
        HWND hwnd = GetMDIActiveChild(g_hClient);
        EXPECT_NE(hwnd, hwndGroup);
        EXPECT_TRUE(PumpArticle(hwnd));
        return hwnd;
    }
};

TEST_F(ServerTest, ThreeArticlesListedInServerOrderWithTheirColumns) {
    std::string group = NewGroup("three");
    ASSERT_TRUE(harness::Shared().Post(
        {NewsArticle(group, "Ann Author <ann@example.org>", "Later date first", "Wed, 5 Mar 2024 10:00:00 +0000"),
         NewsArticle(group, "bob@example.org", "Folded\r\n subject line", "Mon, 1 Jan 2024 12:00:00 +0000"),
         NewsArticle(group, "A sender whose name is far too long <long@example.org>", "Third", "")}));
    StartOnInn();
    HWND hwnd = ListGroup(group);
    EXPECT_EQ(Title(hwnd), group);
    std::vector<std::string> lines = Lines(hwnd);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(DateOf(lines[0]), "05-Mar-24");
    EXPECT_EQ(FromOf(lines[0]), "Ann Author <ann@exa");
    EXPECT_EQ(SubjectOf(lines[0]), "Later date first");
    EXPECT_EQ(DateOf(lines[1]).substr(3), "Jan-24");
    EXPECT_EQ(SubjectOf(lines[1]), "Folded subject line");
    EXPECT_EQ(FromOf(lines[2]), std::string("A sender whose name").substr(0, 19));
    EXPECT_EQ(SubjectOf(lines[2]), "Third");
    EXPECT_EQ(lines[0].size(), lines[2].size());
    EXPECT_EQ(BoxCount(), 0u);
    EXPECT_EQ(TempFiles(), 0u);
}

TEST_F(ServerTest, EmptyGroupListsNothingAndUnknownGroupSaysSo) {
    std::string empty = NewGroup("empty");
    StartOnInn();
    HWND hwnd = ListGroup(empty);
    ASSERT_TRUE(IsWindow(hwnd));
    EXPECT_TRUE(Lines(hwnd).empty());
    EXPECT_EQ(Title(hwnd), empty);
    EXPECT_EQ(BoxCount(), 0u);

    HWND hwndBad = OpenGroup("talebin.no.such.group");
    ASSERT_TRUE(PumpGroup(hwndBad));
    Pump([hwndBad] { return !IsWindow(hwndBad); }, 2000);
    EXPECT_FALSE(IsWindow(hwndBad));
    // The server's own refusal says why, on a second line.
    EXPECT_EQ(Boxes("Error"),
              std::vector<std::string>{"Invalid group name!\r\n411 No such group talebin.no.such.group"});
    EXPECT_TRUE(IsWindow(hwnd));
}

TEST_F(ServerTest, ServerThatIsNotThere) {
    Start(harness::UnusedLoopbackPort());
    HWND hwnd = OpenGroup("any.group");
    ASSERT_TRUE(PumpGroup(hwnd));
    Pump([hwnd] { return !IsWindow(hwnd); }, 2000);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(Boxes("Error"), std::vector<std::string>{"Could not connect to server!\r\nThe connection was refused."});
    for (const auto& b : platform::SeamShown()) {
        if (b.kind == "MessageBox") {
            EXPECT_EQ(b.flags & MB_ICONMASK, static_cast<unsigned long>(MB_ICONEXCLAMATION));
        }
    }
}

// No keeps the walk going to its listed state; Yes closes the window at
// once, with nothing shown afterwards and no file left behind.
TEST_F(ServerTest, ClosingDuringTheWalkAsksFirst) {
    std::string group = NewGroup("busy");
    ASSERT_TRUE(harness::Shared().Fill(group, 60));
    StartOnInn();
    for (int iAnswer : {IDNO, IDYES}) {
        SCOPED_TRACE(iAnswer);
        platform::SeamClear();
        HWND hwnd = OpenGroup(group);
        ASSERT_TRUE(Pump([hwnd] { return Group(hwnd)->lCurrent >= 1; }));
        ASSERT_TRUE(Group(hwnd)->bRetrieving);
        platform::SeamPushAnswer({iAnswer, ""});
        SendMessage(hwnd, WM_CLOSE, 0, 0);
        EXPECT_EQ(Boxes("Close Anyway?"), std::vector<std::string>{"Retrieving article headers.  Close anyway?"});
        if (iAnswer == IDNO) {
            ASSERT_TRUE(IsWindow(hwnd));
            ASSERT_TRUE(PumpGroup(hwnd));
            EXPECT_EQ(Lines(hwnd).size(), 60u);
            SendMessage(hwnd, WM_CLOSE, 0, 0);  // listed: no question
        } else {
            EXPECT_FALSE(IsWindow(hwnd));
            Pump([] { return false; }, 300);
        }
        EXPECT_FALSE(IsWindow(hwnd));
        EXPECT_EQ(BoxCount(), 1u);
        EXPECT_EQ(TempFiles(), 0u);
    }
}

TEST_F(ServerTest, ArticleWindowShowsTheArticleAndCopiesTheSelection) {
    std::string group = NewGroup("article");
    ASSERT_TRUE(harness::Shared().Post({NewsArticle(group, "dot@example.org", "Dots", "Tue, 2 Jan 2024 08:00:00 +0000",
                                                ".begins with a full stop\r\nlast line\r\n")}));
    StartOnInn();
    HWND hwndGroup = ListGroup(group);
    ASSERT_EQ(Lines(hwndGroup).size(), 1u);
    HWND hwnd = OpenLine(hwndGroup, 0);
    ASSERT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(Title(hwnd), "Article");
    std::string text = EditText(hwnd);
    EXPECT_NE(text.find("Subject: Dots\r\n"), std::string::npos) << text;
    // On the wire the line began with two full stops.
    EXPECT_NE(text.find("\r\n\r\n.begins with a full stop\r\nlast line\r\n"), std::string::npos) << text;
    EXPECT_EQ(TempFiles(), 0u);
    EXPECT_EQ(BoxCount(), 0u);

    HWND hwndEdit = Article(hwnd)->hwndEdit;
    EXPECT_TRUE(GetWindowLong(hwndEdit, GWL_STYLE) & ES_READONLY);
    size_t at = text.find(".begins");
    SendMessage(hwndEdit, EM_SETSEL, GET_EM_SETSEL_MPS(static_cast<int>(at), static_cast<int>(at + 7)));
    QGuiApplication::clipboard()->clear();
    // Ctrl+C through the program's loop: the accelerator, the frame, the
    // active child, the edit control.
    platform::UiPostKey(hwndEdit, 'C', false, true);
    std::string copied;
    Pump([&] {
        copied = QGuiApplication::clipboard()->text().toStdString();
        return !copied.empty();
    }, 2000);
    // Typing changes nothing: the text is read-only.
    platform::UiPostChar(hwndEdit, 'x');
    Settle();
    EXPECT_EQ(EditText(hwnd), text);
    EXPECT_EQ(copied, ".begins");
}

TEST_F(ServerTest, ArticleTheServerNoLongerHas) {
    std::string group = NewGroup("gone");
    ASSERT_TRUE(harness::Shared().Fill(group, 1));
    StartOnInn();
    HWND hwndGroup = ListGroup(group);
    ASSERT_EQ(Lines(hwndGroup).size(), 1u);
    Group(hwndGroup)->pslSummaryList->First()->lArticleNum = 99;  // as if cancelled since the listing
    HWND hwnd = OpenLine(hwndGroup, 0);
    Settle();
    ASSERT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(Boxes("Error!"), std::vector<std::string>{"An error occurred while retrieving the article.\r\n"
                                                        "423 No such article number 99"});
    EXPECT_EQ(Title(hwnd), "Article");
    EXPECT_EQ(EditText(hwnd), "");
    // The connection stays for the next article the window is asked for.
    ASSERT_NE(Article(hwnd)->nntpobj, nullptr);
    EXPECT_TRUE(Article(hwnd)->nntpobj->Connected());
    EXPECT_EQ(TempFiles(), 0u);
}

}  // namespace
