// Reading a group as a reader does, against the harness's INN: threads in
// the group window line by line with their read marks, next unread across
// threads, marks that last a restart, one article window over one
// connection for ten articles, the question of a big group, and the
// subscribed groups with their unread counts over a .newsrc written by hand.
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include <windowsx.h>

#include "grplist.h"
#include "latencyproxy.h"
#include "newslink.h"
#include "newslist.h"
#include "servers.h"
#include "talebinfixture.h"

namespace {

using namespace talebintest;

const int kServers = (harness::UseServers(harness::Servers::NNTP), 0);

// The names sort in the order they were made.
std::string NewGroup(const char* stem) {
    static int s_iGroups = 0;
    char szNumber[16];
    std::snprintf(szNumber, sizeof szNumber, "%03d", ++s_iGroups);
    std::string name = std::string("reading.") + stem + szNumber + "x" + std::to_string(getpid());
    EXPECT_TRUE(harness::Shared().AddGroup(name));
    return name;
}

// An article with its own Message-ID and, when given, References.
std::string Posted(const std::string& group, const std::string& id, const std::string& references,
                   const std::string& subject, const std::string& body = "Text.\r\n",
                   const std::string& fields = "") {
    std::string a = "From: reader@example.org\r\nNewsgroups: " + group + "\r\nSubject: " + subject +
                    "\r\nMessage-ID: " + id + "\r\n" + fields;
    if (!references.empty()) a += "References: " + references + "\r\n";
    return a + "\r\n" + body;
}

class ReadingTest : public TalebinTest {
protected:
    void StartOnInn(const std::string& more = "") { Start(harness::Shared().NntpPort(), more); }
    HWND ListGroup(const std::string& name) {
        HWND hwnd = OpenGroup(name);
        EXPECT_TRUE(hwnd && Group(hwnd));
        EXPECT_TRUE(PumpGroup(hwnd));
        return hwnd;
    }
    // A key on the group window's list, as the list box offers it.
    static void Key(HWND hwndGroup, UINT vk) {
        SendMessage(hwndGroup, WM_VKEYTOITEM, vk, reinterpret_cast<LPARAM>(Group(hwndGroup)->hwndLB));
    }
    // The article window that is active once its article has arrived.
    static HWND ActiveArticle() {
        HWND hwnd = GetMDIActiveChild(g_hClient);
        EXPECT_TRUE(hwnd && PumpArticle(hwnd));
        return hwnd;
    }
    static void ArticleCommand(HWND hwnd, UINT id) {
        SendMessage(hwnd, WM_COMMAND, id, 0);
        EXPECT_TRUE(PumpArticle(hwnd));
    }
    static std::string SubjectShown(HWND hwndArticle) {
        std::string text = EditText(hwndArticle);
        size_t at = text.find("Subject: ");
        return at == std::string::npos ? "" : text.substr(at + 9, text.find("\r\n", at) - at - 9);
    }
    static std::vector<std::string> Marks(HWND hwndGroup) {
        std::vector<std::string> v;
        for (const std::string& line : Lines(hwndGroup)) v.push_back(Unread(line) ? "unread" : "read");
        return v;
    }
};

TEST_F(ReadingTest, ThreadsMarksAndNextUnreadAcrossThreadsLastARestart) {
    std::string group = NewGroup("threads");
    std::string t = "." + group + "@example.org>";
    ASSERT_TRUE(harness::Shared().Post({
        Posted(group, "<a" + t, "", "Plans"),
        Posted(group, "<b" + t, "", "Other"),
        Posted(group, "<c" + t, "<a" + t, "Re: Plans"),
        Posted(group, "<d" + t, "<a" + t + " <c" + t, "Re: Re: Plans"),
        Posted(group, "<e" + t, "<a" + t, "Re: Plans (again)"),
        Posted(group, "<f" + t, "<expired" + t, "Re: Plans"),
    }));
    StartOnInn();
    HWND hwnd = ListGroup(group);
    std::vector<std::string> subjects;
    for (const std::string& line : Lines(hwnd)) subjects.push_back(SubjectOf(line));
    EXPECT_EQ(subjects, (std::vector<std::string>{"Other", "Plans", "  Re: Plans", "    Re: Re: Plans",
                                                  "  Re: Plans (again)", "  Re: Plans"}));
    EXPECT_EQ(Marks(hwnd), std::vector<std::string>(6, "unread"));

    // View > Threads off: the server's order.
    SendMessage(hwnd, WM_COMMAND, IDM_VIEW_THREADS, 0);
    EXPECT_EQ(SubjectOf(Lines(hwnd)[0]), "Plans");
    EXPECT_EQ(SubjectOf(Lines(hwnd)[1]), "Other");
    SendMessage(hwnd, WM_COMMAND, IDM_VIEW_THREADS, 0);

    // N from the list, then N in the article window: thread order, from one
    // thread into the next, in one window.
    Key(hwnd, 'N');
    HWND hwndArticle = ActiveArticle();
    std::vector<std::string> read = {SubjectShown(hwndArticle)};
    // The menu's command, N in the text, and Space at the end of a short
    // article.
    for (int i = 0; i < 5; ++i) {
        if (i % 3 == 0) {
            ArticleCommand(hwndArticle, IDM_NEWS_NEXTUNREAD);
        } else {
            long lShown = Article(hwndArticle)->lArticleNum;
            SendMessage(Article(hwndArticle)->hwndEdit, WM_CHAR, i % 3 == 1 ? 'n' : ' ', 0);
            EXPECT_TRUE(Pump([&] { return Article(hwndArticle)->lArticleNum != lShown; }));
            EXPECT_TRUE(PumpArticle(hwndArticle));
        }
        read.push_back(SubjectShown(hwndArticle));
    }
    EXPECT_EQ(read, (std::vector<std::string>{"Other", "Plans", "Re: Plans", "Re: Re: Plans", "Re: Plans (again)",
                                              "Re: Plans"}));
    EXPECT_EQ(Marks(hwnd), std::vector<std::string>(6, "read"));
    SendMessage(hwndArticle, WM_COMMAND, IDM_NEWS_NEXTUNREAD, 0);
    EXPECT_EQ(Boxes("Notice"), std::vector<std::string>{"There are no unread articles in this group."});

    // Thread marks go both ways; the file has them once the windows close
    // (for a group read without a subscription, on a "!" line).
    SendMessage(Group(hwnd)->hwndLB, LB_SETCURSEL, 2, 0);
    SendMessage(hwnd, WM_COMMAND, IDM_NEWS_MARKTHREADUNREAD, 0);
    EXPECT_EQ(Marks(hwnd), (std::vector<std::string>{"read", "unread", "unread", "unread", "unread", "unread"}));
    SendMessage(hwnd, WM_COMMAND, IDM_NEWS_MARKTHREADREAD, 0);
    SendMessage(Group(hwnd)->hwndLB, LB_SETCURSEL, 0, 0);
    SendMessage(hwnd, WM_COMMAND, IDM_NEWS_MARKTHREADUNREAD, 0);
    Command(IDM_WINDOW_CLOSEALL);
    EXPECT_EQ(ReadFile(NewsrcFile()), group + "! 1,3-6\n");

    Stop();
    StartOnInn();
    hwnd = ListGroup(group);
    EXPECT_EQ(Marks(hwnd), (std::vector<std::string>{"unread", "read", "read", "read", "read", "read"}));
    SendMessage(hwnd, WM_COMMAND, IDM_NEWS_MARKALLREAD, 0);
    EXPECT_EQ(Marks(hwnd), std::vector<std::string>(6, "read"));
}

// Next, Previous and Next Unread show each article in the window that
// showed the first, over its one connection.
TEST_F(ReadingTest, TenArticlesInOneWindowOverOneConnection) {
    std::string group = NewGroup("ten");
    ASSERT_TRUE(harness::Shared().Fill(group, 10));
    harness::LatencyProxy proxy(harness::Shared().NntpPort(), 0);
    ASSERT_TRUE(proxy.Start());
    Start(proxy.Port());
    HWND hwnd = ListGroup(group);
    ASSERT_EQ(Lines(hwnd).size(), 10u);
    int iBefore = proxy.Accepted();
    SendMessage(hwnd, WM_COMMAND, GET_WM_COMMAND_MPS(LBCTLID, Group(hwnd)->hwndLB, LBN_DBLCLK));
    HWND hwndArticle = ActiveArticle();
    std::vector<std::string> read = {SubjectShown(hwndArticle)};
    for (int i = 0; i < 9; ++i) {
        ArticleCommand(hwndArticle, IDM_NEWS_NEXTARTICLE);
        read.push_back(SubjectShown(hwndArticle));
    }
    for (int i = 0; i < 10; ++i) EXPECT_EQ(read[static_cast<size_t>(i)], "generated article " + std::to_string(i + 1));
    ArticleCommand(hwndArticle, IDM_NEWS_PREVARTICLE);
    EXPECT_EQ(SubjectShown(hwndArticle), "generated article 9");
    EXPECT_EQ(LineOfArticle(Group(hwnd), Article(hwndArticle)->lArticleNum),
              static_cast<int>(SendMessage(Group(hwnd)->hwndLB, LB_GETCURSEL, 0, 0)));
    EXPECT_EQ(proxy.Accepted() - iBefore, 1);
    EXPECT_EQ(BoxCount(), 0u);
    EXPECT_EQ(TempFiles(), 0u);
}

// More unread articles than the setting allows: the question, with the
// newest N, All, or Cancel; Fetch Older Headers brings the next ones.
TEST_F(ReadingTest, BigGroupAsksHowManyOfTheNewest) {
    std::string group = NewGroup("big");
    ASSERT_TRUE(harness::Shared().Fill(group, 30));
    StartOnInn("AskAbove=10\r\n");
    struct {
        const char* answer;  // the count typed, "all" or "cancel"
        size_t nListed;
    } cases[] = {{"5", 5}, {"all", 30}, {"cancel", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        std::string text, count;
        platform::SeamSetOnDialog([&](HWND hDlg) {
            char sz[256];
            GetDlgItemText(hDlg, IDC_BIGTEXT, sz, sizeof sz);
            text = sz;
            GetDlgItemText(hDlg, IDC_BIGCOUNT, sz, sizeof sz);
            count = sz;
            std::string a = c.answer;
            if (a == "all") SendMessage(hDlg, WM_COMMAND, IDC_BIGALL, 0);
            else if (a == "cancel") SendMessage(hDlg, WM_COMMAND, IDCANCEL, 0);
            else {
                SetDlgItemText(hDlg, IDC_BIGCOUNT, c.answer);
                SendMessage(hDlg, WM_COMMAND, IDOK, 0);
            }
        });
        HWND hwnd = CreateMDIChild(g_hClient, g_hInstance, g_szGroupClass, group.c_str(), 0);
        ASSERT_TRUE(PumpGroup(hwnd));
        platform::SeamSetOnDialog(nullptr);
        EXPECT_EQ(text, "This group has 30 unread articles.");
        EXPECT_EQ(count, "10");
        if (c.nListed == 0) {
            Pump([hwnd] { return !IsWindow(hwnd); }, 5000);
            EXPECT_FALSE(IsWindow(hwnd));
            continue;
        }
        std::vector<std::string> lines = Lines(hwnd);
        ASSERT_EQ(lines.size(), c.nListed);
        EXPECT_EQ(SubjectOf(lines.back()), "generated article 30");
        EXPECT_EQ(SubjectOf(lines.front()), "generated article " + std::to_string(31 - c.nListed));
        if (c.nListed == 5) {
            SendMessage(hwnd, WM_COMMAND, IDM_NEWS_FETCHOLDER, 0);
            ASSERT_TRUE(PumpGroup(hwnd));
            lines = Lines(hwnd);
            ASSERT_EQ(lines.size(), 15u);
            EXPECT_EQ(SubjectOf(lines.front()), "generated article 16");
        }
        SendMessage(hwnd, WM_CLOSE, 0, 0);
    }
    // With twenty read, ten are unread: no question.
    Newsrc()->MarkRead(group.c_str(), 1, 20);
    bool bAsked = false;
    platform::SeamSetOnDialog([&](HWND hDlg) {
        bAsked = true;
        SendMessage(hDlg, WM_COMMAND, IDCANCEL, 0);
    });
    HWND hwnd = ListGroup(group);
    platform::SeamSetOnDialog(nullptr);
    EXPECT_FALSE(bAsked);
    EXPECT_EQ(Lines(hwnd).size(), 30u);
}

// A .newsrc written by hand: its subscribed groups with their unread
// counts (a group the server no longer has says so and stays in the file),
// a count that follows the reading, and only the changed lines written.
TEST_F(ReadingTest, SubscribedGroupsCountUnreadAndKeepTheFile) {
    std::string g1 = NewGroup("sub"), g2 = NewGroup("sub"), g3 = NewGroup("sub");
    ASSERT_TRUE(harness::Shared().Fill(g1, 5));
    ASSERT_TRUE(harness::Shared().Fill(g3, 3));
    const std::string handWritten = "# my groups\n" + g1 + ": 1-2\nreading.gone.group: 1-5\n" + g2 + "! 1\n" + g3 +
                                    ":\n";
    WriteFile(NewsrcFile(), handWritten);
    StartOnInn();
    HWND hwnd = OpenSubscribedWindow();
    auto* psd = reinterpret_cast<SUBSCRIBEDDATA*>(GetWindowLongPtr(hwnd, 0));
    ASSERT_TRUE(Pump([psd] { return !psd->bRetrieving; }));
    std::vector<std::string> lines;
    for (int i = 0; i < 3; ++i) {
        char sz[512] = {};
        SendMessage(psd->hwndLB, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(sz));
        std::string line = sz;
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(line);
    }
    char szLine[512];
    SUBSCRIBEDGROUP sg;
    sg.state = SUBSCRIBEDGROUP::SG_COUNTED;
    sg.name = g1;
    FormatSubscribedLine(sg, 3, szLine, sizeof szLine);
    EXPECT_EQ(lines[0], szLine);
    sg.name = "reading.gone.group";
    sg.state = SUBSCRIBEDGROUP::SG_MISSING;
    FormatSubscribedLine(sg, 0, szLine, sizeof szLine);
    EXPECT_EQ(lines[1], szLine);
    EXPECT_EQ(lines[2].substr(lines[2].size() - 2), " 3");
    EXPECT_EQ(Boxes("Error"), std::vector<std::string>{});

    // Enter opens the group; reading one article there counts down here.
    SendMessage(psd->hwndLB, LB_SETCURSEL, 0, 0);
    SendMessage(hwnd, WM_VKEYTOITEM, VK_RETURN, reinterpret_cast<LPARAM>(psd->hwndLB));
    HWND hwndGroup = GetMDIActiveChild(g_hClient);
    ASSERT_TRUE(PumpGroup(hwndGroup));
    EXPECT_EQ(Marks(hwndGroup), (std::vector<std::string>{"read", "read", "unread", "unread", "unread"}));
    Key(hwndGroup, 'N');
    ActiveArticle();
    char sz[512] = {};
    SendMessage(psd->hwndLB, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(sz));
    sg.name = g1;
    sg.state = SUBSCRIBEDGROUP::SG_COUNTED;
    FormatSubscribedLine(sg, 2, szLine, sizeof szLine);
    EXPECT_EQ(std::string(sz), szLine);

    // Unsubscribed from the window: its line says so in the file.
    SendMessage(psd->hwndLB, LB_SETCURSEL, 2, 0);
    SendMessage(hwnd, WM_COMMAND, IDM_NEWS_UNSUBSCRIBE, 0);
    EXPECT_EQ(SendMessage(psd->hwndLB, LB_GETCOUNT, 0, 0), 2);
    SaveNewsrc();
    EXPECT_EQ(ReadFile(NewsrcFile()),
              "# my groups\n" + g1 + ": 1-3\nreading.gone.group: 1-5\n" + g2 + "! 1\n" + g3 + "!\n");
    Stop();
    CNewsrc again(NewsrcFile().c_str());
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.SubscribedGroups(), (std::vector<std::string>{g1, "reading.gone.group"}));
}

// Transfer encodings and charsets as the mail viewer decodes them, on the
// way through the server: the 32-bit build shows the text converted, the
// 16-bit build the decoded bytes.
TEST_F(ReadingTest, EncodedArticlesAreShownDecoded) {
    std::string group = NewGroup("mime");
    const std::string mime = "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=";
    ASSERT_TRUE(harness::Shared().Post({
        Posted(group, "<qp." + group + "@x>", "", "=?iso-8859-1?q?K=F6ln?=", "Gr=FC=DFe aus K=F6ln\r\n",
               mime + "ISO-8859-1\r\nContent-Transfer-Encoding: quoted-printable\r\n"),
        Posted(group, "<b64." + group + "@x>", "", "utf-8 base64", "0J/RgNC40LLQtdGCDQo=\r\n",
               mime + "UTF-8\r\nContent-Transfer-Encoding: base64\r\n"),
    }));
    StartOnInn();
    HWND hwnd = ListGroup(group);
    ASSERT_EQ(Lines(hwnd).size(), 2u);
    SendMessage(hwnd, WM_COMMAND, GET_WM_COMMAND_MPS(LBCTLID, Group(hwnd)->hwndLB, LBN_DBLCLK));
    HWND hwndArticle = ActiveArticle();
    std::string first = EditText(hwndArticle);
    ArticleCommand(hwndArticle, IDM_NEWS_NEXTARTICLE);
    std::string second = EditText(hwndArticle);
#if defined(WIN16)
    EXPECT_NE(first.find("\r\n\r\nGr\xfc\xdf" "e aus K\xf6ln\r\n"), std::string::npos) << first;
#else
    EXPECT_NE(first.find("Subject: K\xc3\xb6ln\r\n"), std::string::npos) << first;
    EXPECT_NE(first.find("\r\n\r\nGr\xc3\xbc\xc3\x9f" "e aus K\xc3\xb6ln\r\n"), std::string::npos) << first;
#endif
    EXPECT_NE(second.find("\r\n\r\n\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\r\n"), std::string::npos)
        << second;
    EXPECT_EQ(first.find("Content-Type"), std::string::npos);
}

// A line longer than the protocol's 998 bytes in an article comes whole
// through the server into the article window.
TEST_F(ReadingTest, LongLineIsShownWhole) {
    std::string group = NewGroup("long");
    const std::string line(5000, 'x');
    ASSERT_TRUE(harness::Shared().Post({Posted(group, "<long." + group + "@x>", "", "long", "a\r\n" + line + "\r\nb\r\n")}));
    StartOnInn();
    HWND hwnd = ListGroup(group);
    ASSERT_EQ(Lines(hwnd).size(), 1u);
    Key(hwnd, 'N');
    HWND hwndArticle = ActiveArticle();
    EXPECT_NE(EditText(hwndArticle).find("\r\n\r\na\r\n" + line + "\r\nb\r\n"), std::string::npos);
    EXPECT_EQ(BoxCount(), 0u);
}

// The Newsgroups dialog: the groups with their descriptions, a filter,
// Subscribe and Unsubscribe in the .newsrc, Open; next time only the groups
// created since (a group the list kept stays until Refresh fetches the
// whole list again).
TEST_F(ReadingTest, NewsgroupsDialogListsSubscribesAndFetchesOnlyNewGroups) {
    std::string g1 = NewGroup("list"), g2 = NewGroup("list");
    ASSERT_TRUE(harness::Shared().Describe(g1, "The first group of the test"));
    ASSERT_TRUE(harness::Shared().Describe(g2, "Its second one"));
    StartOnInn();
    const std::string prefix = g1.substr(0, g1.find("list") + 4);
    struct Seen {
        std::vector<std::string> lines;
        std::string status;
    };
    // In the dialog: waits for its fetch, narrows the list to this test's
    // groups, then does what the case says.
    auto run = [&](const std::function<void(HWND)>& act) {
        Seen seen;
        platform::SeamSetOnDialog([&](HWND hDlg) {
            auto status = [hDlg] {
                char sz[256] = {};
                GetDlgItemText(hDlg, IDC_GLSTATUS, sz, sizeof sz);
                return std::string(sz);
            };
            EXPECT_TRUE(Pump([&] { return status().find("...") == std::string::npos && !status().empty(); }));
            SetDlgItemText(hDlg, IDC_GLFILTER, (prefix).c_str());
            HWND hwndLB = GetDlgItem(hDlg, IDC_GLLIST);
            for (int i = 0; i < static_cast<int>(SendMessage(hwndLB, LB_GETCOUNT, 0, 0)); ++i) {
                char sz[1024] = {};
                SendMessage(hwndLB, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(sz));
                seen.lines.push_back(sz);
            }
            seen.status = status();
            act(hDlg);
        });
        Command(IDM_FILE_NEWSGROUPS);
        platform::SeamSetOnDialog(nullptr);
        return seen;
    };
    // The name column is as wide as the longest name shown.
    size_t nLongest = std::max(g1.size(), g2.size());
    auto line = [&](const std::string& name, const char* description, BOOL bSubscribed) {
        char sz[1024];
        FormatNewsgroupLine(name.c_str(), description, bSubscribed, NewsgroupNameWidth(nLongest), sz, sizeof sz);
        return std::string(sz);
    };
    auto select = [](HWND hDlg, int i) { SendDlgItemMessage(hDlg, IDC_GLLIST, LB_SETCURSEL, static_cast<WPARAM>(i), 0); };
    Seen first = run([&](HWND hDlg) {
        select(hDlg, 0);
        SendMessage(hDlg, WM_COMMAND, IDC_GLSUBSCRIBE, 0);
        select(hDlg, 1);
        SendMessage(hDlg, WM_COMMAND, IDC_GLSUBSCRIBE, 0);
        SendMessage(hDlg, WM_COMMAND, IDC_GLUNSUBSCRIBE, 0);
        select(hDlg, 1);
        SendMessage(hDlg, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(first.lines, (std::vector<std::string>{line(g1, "The first group of the test", FALSE),
                                                     line(g2, "Its second one", FALSE)}));
    EXPECT_NE(first.status.find(", 2 shown"), std::string::npos) << first.status;
    HWND hwndGroup = GetMDIActiveChild(g_hClient);
    ASSERT_TRUE(PumpGroup(hwndGroup));
    EXPECT_EQ(Title(hwndGroup), g2);
    SaveNewsrc();
    EXPECT_EQ(ReadFile(NewsrcFile()), g1 + ":\n" + g2 + "!\n");

    // A group created since the fetch, and one the kept list has that the
    // server does not: NEWGROUPS brings the first and keeps the second.
    char szPath[MAX_PATH];
    GroupListPath("127.0.0.1", harness::Shared().NntpPort(), szPath);
    std::string kept = ReadFile(szPath);
    ASSERT_FALSE(kept.empty());
    WriteFile(szPath, kept + prefix + "000kept.only\t1\t1\ty\tkept\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    std::string g3 = NewGroup("list");
    ASSERT_TRUE(harness::Shared().Describe(g3, "Created since"));
    Seen second = run([](HWND hDlg) { SendMessage(hDlg, WM_COMMAND, IDCANCEL, 0); });
    nLongest = std::max({nLongest, g3.size(), prefix.size() + 12});
    EXPECT_EQ(second.lines, (std::vector<std::string>{line(prefix + "000kept.only", "kept", FALSE),
                                                      line(g1, "The first group of the test", TRUE),
                                                      line(g2, "Its second one", FALSE),
                                                      line(g3, "Created since", FALSE)}));
    // Refresh: the whole list again, without the group the server lacks.
    run([&](HWND hDlg) {
        SendMessage(hDlg, WM_COMMAND, IDC_GLREFRESH, 0);
        Pump([hDlg] {
            char sz[256] = {};
            GetDlgItemText(hDlg, IDC_GLSTATUS, sz, sizeof sz);
            return std::string(sz).find("...") == std::string::npos;
        });
        SendMessage(hDlg, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(ReadFile(szPath).find("000kept.only"), std::string::npos);
    EXPECT_EQ(TempFiles(), 0u);
}

// news: and nntp: links: a group, an article by its id, one by its number;
// a link to another server is refused and opens nothing.
TEST_F(ReadingTest, LinksOpenGroupsAndArticles) {
    std::string group = NewGroup("links");
    ASSERT_TRUE(harness::Shared().Post({Posted(group, "<one." + group + "@x>", "", "first"),
                                        Posted(group, "<two." + group + "@x>", "", "second")}));
    StartOnInn();
    const std::string port = std::to_string(harness::Shared().NntpPort());
    struct Case {
        std::string url;
        const char* cls;  // the window it opens, or null
        std::string subject;
    } cases[] = {
        {"news:" + group, g_szGroupClass, ""},
        {"news:two." + group + "@x", g_szArticleClass, "second"},
        {"news:%3Cone." + group + "@x%3E", g_szArticleClass, "first"},
        {"nntp://127.0.0.1:" + port + "/" + group + "/2", g_szArticleClass, "second"},
        {"news://elsewhere.example/" + group, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        platform::SeamClear();
        NEWSLINK link;
        ASSERT_TRUE(ParseNewsURL(c.url.c_str(), &link));
        HWND hwnd = OpenNewsLink(link);
        if (!c.cls) {
            EXPECT_EQ(hwnd, nullptr);
            EXPECT_EQ(Boxes("Link").size(), 1u);
            continue;
        }
        ASSERT_TRUE(hwnd);
        char szClass[32];
        GetClassName(hwnd, szClass, sizeof szClass);
        EXPECT_STREQ(szClass, c.cls);
        if (std::string(c.cls) == g_szGroupClass) {
            ASSERT_TRUE(PumpGroup(hwnd));
            EXPECT_EQ(Lines(hwnd).size(), 2u);
        } else {
            ASSERT_TRUE(PumpArticle(hwnd));
            EXPECT_EQ(SubjectShown(hwnd), c.subject);
        }
        EXPECT_EQ(BoxCount(), 0u);
        SendMessage(hwnd, WM_CLOSE, 0, 0);
    }
    // A link never subscribes.
    SaveNewsrc();
    EXPECT_FALSE(Newsrc()->Subscribed(group.c_str()));
}

// Space pages down through a long article and goes on to the next unread
// one only at its end.
TEST_F(ReadingTest, SpacePagesDownThenGoesOn) {
    std::string group = NewGroup("space");
    std::string body;
    for (int i = 0; i < 300; ++i) body += "line " + std::to_string(i) + "\r\n";
    ASSERT_TRUE(harness::Shared().Post({Posted(group, "<p1." + group + "@x>", "", "long one", body),
                                        Posted(group, "<p2." + group + "@x>", "", "after it")}));
    StartOnInn();
    HWND hwnd = ListGroup(group);
    Key(hwnd, 'N');
    HWND hwndArticle = ActiveArticle();
    MoveWindow(hwndArticle, 0, 0, 400, 200, TRUE);
    Pump([] { return false; }, 50);
    HWND hwndEdit = Article(hwndArticle)->hwndEdit;
    int iPages = 0;
    while (SubjectShown(hwndArticle) == "long one" && iPages < 100) {
        LRESULT lTop = SendMessage(hwndEdit, EM_GETFIRSTVISIBLELINE, 0, 0);
        SendMessage(hwndEdit, WM_CHAR, ' ', 0);
        Pump([] { return false; }, 20);
        PumpArticle(hwndArticle);
        if (SubjectShown(hwndArticle) == "long one") {
            EXPECT_GT(SendMessage(hwndEdit, EM_GETFIRSTVISIBLELINE, 0, 0), lTop);
        }
        ++iPages;
    }
    EXPECT_EQ(SubjectShown(hwndArticle), "after it");
    EXPECT_GT(iPages, 2);
}

}  // namespace
