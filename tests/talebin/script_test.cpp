// The group and article windows against scripted servers, for what a real
// news server will not do on request: a count that the headers overrun or
// that is no number, a connection lost during the walk, the overview or the
// fetch, a reply that makes no sense, and a server without an overview.
#include <numeric>

#include "platform/netfault.h"
#include "loopback.h"
#include "scriptserver.h"
#include "talebinfixture.h"

namespace {

using namespace talebintest;

std::string Head(int n, const std::string& subject) {
    return "221 " + std::to_string(n) + " <" + std::to_string(n) + "@x> head\r\nFrom: f" + std::to_string(n) +
           "@example.org\r\nSubject: " + subject + "\r\nDate: Fri, 1 Mar 2024 10:00:00 +0000\r\n.\r\n";
}

// A server that cannot list its capabilities answers as to any command it
// does not know; one that lists them without OVER has no overview.
const Step kNoCapabilities = {"CAPABILITIES", "500 What?\r\n"};
const Step kNoOverview = {"CAPABILITIES", "101 list\r\nVERSION 2\r\nREADER\r\n.\r\n"};

// A walk of three articles after the given GROUP reply.
std::vector<Step> Walk(const std::string& groupReply) {
    return {{"", "200 news ready\r\n"},     kNoOverview, {"GROUP g", groupReply},
            {"HEAD", Head(1, "one")},       {"NEXT", "223 2 <2@x> next\r\n"},
            {"HEAD", Head(2, "two")},       {"NEXT", "223 3 <3@x> next\r\n"},
            {"HEAD", Head(3, "three")},     {"NEXT", "421 no next article\r\n"},
            {"QUIT", "205 bye\r\n"}};
}

// The reply bytes of the first n steps: a cut there ends the connection
// right after them.
long BytesOf(const std::vector<Step>& script, size_t n) {
    return std::accumulate(script.begin(), script.begin() + n, 0L,
                           [](long sum, const Step& s) { return sum + static_cast<long>(s.reply.size()); });
}

class ScriptTest : public TalebinTest {
protected:
    // The group window's titles, each once, in the order shown.
    std::vector<std::string> WalkTitles(HWND hwnd) {
        std::vector<std::string> titles;
        auto note = [&] {
            if (!IsWindow(hwnd)) return;
            std::string t = Title(hwnd);
            if (titles.empty() || titles.back() != t) titles.push_back(t);
        };
        note();
        EXPECT_TRUE(Pump([hwnd] { return !IsWindow(hwnd) || !Group(hwnd)->bRetrieving; }, 15000, note));
        return titles;
    }
    HWND NewArticleWindow(long lArticle) {
        auto* pga = new GROUPANDARTICLE{new char[2]{'g', '\0'}, lArticle, nullptr, nullptr};
        return CreateMDIChild(g_hClient, g_hInstance, g_szArticleClass, "Article", reinterpret_cast<LPARAM>(pga));
    }
};

// The article class, standing in for the article window: it records the
// article it was asked for and frees the request, as the window does.
std::vector<long> sg_opened;

LRESULT StandInArticleProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CREATE) {
        auto* lpcs = reinterpret_cast<LPCREATESTRUCT>(lParam);
        auto* pga = reinterpret_cast<GROUPANDARTICLE*>(static_cast<LPMDICREATESTRUCT>(lpcs->lpCreateParams)->lParam);
        sg_opened.push_back(pga->lArticleNum);
        delete[] pga->pszGroupName;
        delete pga;
        return 0;
    }
    return DefMDIChildProc(hwnd, msg, wParam, lParam);
}

// A listed group has its first line selected, and Enter on the list opens
// the selected article as a double click does.
TEST_F(ScriptTest, ListedGroupSelectsItsFirstLineAndEnterOpensTheSelection) {
    ScriptServer srv(Walk("211 3 1 3 g\r\n"));
    Start(srv.Port());
    UnregisterClass(g_szArticleClass, g_hInstance);
    WNDCLASS wc{};
    wc.lpfnWndProc = StandInArticleProc;
    wc.hInstance = g_hInstance;
    wc.lpszClassName = g_szArticleClass;
    ASSERT_TRUE(RegisterClass(&wc));
    sg_opened.clear();
    HWND hwnd = CreateMDIChild(g_hClient, g_hInstance, g_szGroupClass, "g", 0);
    ASSERT_TRUE(PumpGroup(hwnd));
    ASSERT_TRUE(IsWindow(hwnd));
    HWND hwndLB = Group(hwnd)->hwndLB;
    EXPECT_EQ(SendMessage(hwndLB, LB_GETCURSEL, 0, 0), 0);
    struct {
        int vk;
        std::vector<long> opened;  // after the key
    } keys[] = {{VK_RETURN, {1}}, {VK_DOWN, {1}}, {VK_DOWN, {1}}, {VK_RETURN, {1, 3}}, {VK_HOME, {1, 3}},
                {VK_RETURN, {1, 3, 1}}};
    for (const auto& k : keys) {
        // Each article window takes the focus; the keys go to the list again.
        SendMessage(g_hClient, WM_MDIACTIVATE, static_cast<WPARAM>(reinterpret_cast<UINT_PTR>(hwnd)), 0);
        LRESULT before = SendMessage(hwndLB, LB_GETCURSEL, 0, 0);
        platform::UiPostKey(hwndLB, k.vk);
        ASSERT_TRUE(Pump([&] {
            return sg_opened.size() == k.opened.size() &&
                   (k.vk == VK_RETURN || SendMessage(hwndLB, LB_GETCURSEL, 0, 0) != before);
        }, 3000)) << k.vk;
        EXPECT_EQ(sg_opened, k.opened);
    }
    EXPECT_EQ(SendMessage(hwndLB, LB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(BoxCount(), 0u);
    EXPECT_EQ(srv.Mismatch(), "");
}

TEST_F(ScriptTest, PercentageFollowsTheCountEvenPastIt) {
    struct {
        const char* groupReply;
        std::vector<std::string> progress;  // the statuses after the count
    } cases[] = {
        {"211 2 1 3 g\r\n", {"g : retrieving headers (0%)", "g : retrieving headers (50%)",
                             "g : retrieving headers (100%)", "g : retrieving headers (150%)"}},
        // No count to divide by: the number received instead.
        {"211 0 1 3 g\r\n", {"g : retrieving headers (0 received)", "g : retrieving headers (1 received)",
                             "g : retrieving headers (2 received)", "g : retrieving headers (3 received)"}},
        {"211 many 1 3 g\r\n", {"g : retrieving headers (0 received)", "g : retrieving headers (1 received)",
                                "g : retrieving headers (2 received)", "g : retrieving headers (3 received)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.groupReply);
        ScriptServer srv(Walk(c.groupReply));
        Start(srv.Port());
        HWND hwnd = CreateMDIChild(g_hClient, g_hInstance, g_szGroupClass, "g", 0);
        std::vector<std::string> titles = WalkTitles(hwnd);
        std::vector<std::string> want = {"g : connecting...", "g : retrieving article count..."};
        want.insert(want.end(), c.progress.begin(), c.progress.end());
        want.push_back("g : closing connection...");
        want.push_back("g");
        EXPECT_EQ(titles, want);
        ASSERT_EQ(Lines(hwnd).size(), 3u);
        EXPECT_EQ(SubjectOf(Lines(hwnd)[2]), "three");
        EXPECT_EQ(srv.Mismatch(), "");
        EXPECT_EQ(TempFiles(), 0u);
        Stop();
    }
}

// A connection lost during the walk leaves the client deaf to QUIT: the
// window lists what arrived and says what happened. A reply that makes no
// sense gives up and closes the window.
TEST_F(ScriptTest, WalkThatEndsBadlyStillReachesAnEnd) {
    std::vector<Step> walk = Walk("211 3 1 3 g\r\n");
    std::vector<Step> nonsense = walk;
    nonsense[5].reply = "999 what\r\n";
    struct {
        std::vector<Step> script;
        long lCut;
        size_t cLines;  // -1: the window closed
        const char* caption;
        const char* text;
    } cases[] = {
        {walk, BytesOf(walk, 6), 2, "Error!",
         "The connection to the server was lost.  The articles received so far are listed."},
        {walk, BytesOf(walk, 3), 0, "Error!",
         "The connection to the server was lost.  The articles received so far are listed."},
        {nonsense, -1, size_t(-1), "Error!", "An error occurred while retrieving article headers.\r\n999 what"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ScriptServer srv(c.script, 0, c.lCut);
        Start(srv.Port());
        platform::SeamClear();
        HWND hwnd = CreateMDIChild(g_hClient, g_hInstance, g_szGroupClass, "g", 0);
        ASSERT_TRUE(PumpGroup(hwnd));
        Settle();
        if (c.cLines == size_t(-1)) {
            EXPECT_FALSE(IsWindow(hwnd));
        } else {
            ASSERT_TRUE(IsWindow(hwnd));
            EXPECT_EQ(Lines(hwnd).size(), c.cLines);
            EXPECT_EQ(Title(hwnd), "g");
            EXPECT_EQ(Group(hwnd)->nntpobj, nullptr);
        }
        EXPECT_EQ(Boxes(c.caption), std::vector<std::string>{c.text});
        EXPECT_EQ(TempFiles(), 0u);
        Stop();
    }
}

// A QUIT that cannot be sent (the server reset the connection right after
// the client read its last reply) closes the group window with a box that
// says why on its second line, after a walk that ended with a refusal,
// which is no reason here. (The article window keeps its connection for
// the next article and sends QUIT only as it closes.)
TEST_F(ScriptTest, QuitThatCannotBeSentSaysWhy) {
    std::vector<Step> walk = Walk("211 3 1 3 g\r\n");
    walk.pop_back();
    ScriptServer srv(walk);
    Start(srv.Port());
    platform::SeamClear();
    HWND hwnd = CreateMDIChild(g_hClient, g_hInstance, g_szGroupClass, "g", 0);
    // Each turn runs after one message: the one whose read took the last
    // reply posted the client's answer, which comes next.
    const long lAll = BytesOf(walk, walk.size());
    auto resetOnceRead = [&srv, lAll] {
        if (!srv.Over() && srv.Written() == lAll && !srv.ClientHoldsUnread()) srv.ResetNow();
    };
    ASSERT_TRUE(Pump([hwnd] { return !IsWindow(hwnd); }, 15000, resetOnceRead));
    EXPECT_EQ(Boxes("Error!"), std::vector<std::string>{"An error occurred while closing the connection.\r\n"
                                                        "The connection was closed by the server."});
    EXPECT_EQ(BoxCount(), 1u);
    EXPECT_EQ(srv.Mismatch(), "");
    EXPECT_EQ(srv.Received().find("QUIT"), std::string::npos);
    EXPECT_EQ(TempFiles(), 0u);
}

// The overview reply for articles first to last, one line each.
std::string Overview(int first, int last) {
    std::string r = "224 overview follows\r\n";
    for (int n = first; n <= last; n++)
        r += std::to_string(n) + "\tsubject " + std::to_string(n) + "\tf" + std::to_string(n) +
             "@example.org\tFri, 1 Mar 2024 10:00:00 +0000\t<" + std::to_string(n) + "@x>\t\t100\t5\r\n";
    return r + ".\r\n";
}

// A server with an overview is listed in ranges that grow from 500, the
// title counting the articles; a cut after the first range lists what
// arrived. (The question of a big group is not asked.)
TEST_F(ScriptTest, GroupWithAnOverviewIsListedInRanges) {
    std::vector<Step> script = {{"", "200 news ready\r\n"},
                                {"CAPABILITIES", "101 list\r\nVERSION 2\r\nREADER\r\nOVER\r\n.\r\n"},
                                {"GROUP g", "211 3600 1 3600 g\r\n"},
                                {"OVER 1-500", Overview(1, 500)},
                                {"OVER 501-1500", Overview(501, 1500)},
                                {"OVER 1501-3500", Overview(1501, 3500)},
                                {"OVER 3501-3600", Overview(3501, 3600)},
                                {"QUIT", "205 bye\r\n"}};
    {
        ScriptServer srv(script);
        Start(srv.Port(), "AskAbove=0\r\n");
        HWND hwnd = CreateMDIChild(g_hClient, g_hInstance, g_szGroupClass, "g", 0);
        std::vector<std::string> titles = WalkTitles(hwnd);
        EXPECT_EQ(titles, (std::vector<std::string>{"g : connecting...", "g : retrieving article count...",
                                                    "g : retrieving headers (0%)", "g : retrieving headers (13%)",
                                                    "g : retrieving headers (41%)", "g : retrieving headers (97%)",
                                                    "g : closing connection...",
                                                    "g"}));
        std::vector<std::string> lines = Lines(hwnd);
        ASSERT_EQ(lines.size(), 3600u);
        EXPECT_EQ(DateOf(lines[0]), "01-Mar-24");
        EXPECT_EQ(FromOf(lines[0]), "f1@example.org");
        EXPECT_EQ(SubjectOf(lines[0]), "subject 1");
        EXPECT_EQ(SubjectOf(lines[3599]), "subject 3600");
        EXPECT_EQ(Group(hwnd)->pslSummaryList->First()->lArticleNum, 1);
        EXPECT_EQ(srv.Mismatch(), "");
        EXPECT_EQ(BoxCount(), 0u);
        EXPECT_EQ(TempFiles(), 0u);
        Stop();
    }
    {
        ScriptServer srv(script, 0, BytesOf(script, 4));
        Start(srv.Port(), "AskAbove=0\r\n");
        platform::SeamClear();
        HWND hwnd = CreateMDIChild(g_hClient, g_hInstance, g_szGroupClass, "g", 0);
        ASSERT_TRUE(PumpGroup(hwnd));
        Settle();
        ASSERT_TRUE(IsWindow(hwnd));
        EXPECT_EQ(Lines(hwnd).size(), 500u);
        EXPECT_EQ(Boxes("Error!"), std::vector<std::string>{
                                       "The connection to the server was lost.  The articles received so far are listed."});
        EXPECT_EQ(TempFiles(), 0u);
        Stop();
    }
}

// A server that cannot list its capabilities is asked for XOVER once; when
// it does not know it either, the walk follows exactly as without.
TEST_F(ScriptTest, ServerWithoutOverviewIsWalked) {
    std::vector<Step> script = Walk("211 3 1 3 g\r\n");
    script[1] = kNoCapabilities;
    script.insert(script.begin() + 3, Step{"XOVER 1-3", "500 What?\r\n"});
    ScriptServer srv(script);
    Start(srv.Port());
    HWND hwnd = CreateMDIChild(g_hClient, g_hInstance, g_szGroupClass, "g", 0);
    ASSERT_TRUE(PumpGroup(hwnd));
    Settle();
    std::vector<std::string> lines = Lines(hwnd);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(SubjectOf(lines[0]), "one");
    EXPECT_EQ(FromOf(lines[2]), "f3@example.org");
    EXPECT_EQ(srv.Mismatch(), "");
    EXPECT_TRUE(srv.Over());
    EXPECT_EQ(BoxCount(), 0u);
    EXPECT_EQ(TempFiles(), 0u);
}

TEST_F(ScriptTest, ArticleWhoseConnectionIsLostLeavesTheClosingState) {
    std::vector<Step> script = {{"", "200 news ready\r\n"},
                                kNoCapabilities,
                                {"GROUP g", "211 1 7 7 g\r\n"},
                                {"ARTICLE 7", "220 7 <7@x> article\r\nSubject: cut\r\n\r\nhalf of it\r\n"}};
    ScriptServer srv(script, 0, BytesOf(script, 4));
    Start(srv.Port());
    HWND hwnd = NewArticleWindow(7);
    ASSERT_TRUE(PumpArticle(hwnd));
    Settle();
    ASSERT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(Title(hwnd), "Article");
    EXPECT_EQ(Article(hwnd)->nntpobj, nullptr);
    EXPECT_EQ(EditText(hwnd), "");
    EXPECT_EQ(Boxes("Error!"), std::vector<std::string>{"An error occurred while retrieving the article.\r\n"
                                                        "The connection was closed by the server."});
    EXPECT_EQ(TempFiles(), 0u);
}

// A server that stops answering ends the fetch after the profile's limit (in
// seconds), as a lost connection does.
TEST_F(ScriptTest, ArticleFromAServerThatFallsSilent) {
    std::vector<Step> script = {{"", "200 news ready\r\n"},
                                kNoCapabilities,
                                {"GROUP g", "211 1 7 7 g\r\n"},
                                {"ARTICLE 7", "220 7 <7@x> article\r\nSubject: cut\r\n"}};
    ScriptServer srv(script);
    WriteIni("[NNTP]\r\nServer=127.0.0.1\r\nPort=" + std::to_string(srv.Port()) + "\r\nTimeout=1\r\n");
    ASSERT_TRUE(StartTalebin(platform::AppInstance(), nullptr, SW_SHOWNORMAL));
    HWND hwnd = NewArticleWindow(7);
    ASSERT_TRUE(PumpArticle(hwnd));
    Settle();
    ASSERT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(Boxes("Error!"), std::vector<std::string>{"An error occurred while retrieving the article.\r\n"
                                                        "The server did not answer."});
    EXPECT_EQ(TempFiles(), 0u);
    EXPECT_TRUE(srv.Over());
}

// A connection that cannot be made says why on the second line, naming what
// the user can mend: no news server set at all, or a name server that does
// not answer (the news server itself was never reached).
TEST_F(ScriptTest, AGroupThatCannotConnectSaysWhy) {
    struct Case {
        const char* what;
        std::string ini;
        const char* silentName;  // a lookup of it is never answered
        std::string reason;
    } cases[] = {
        {"no news server set", "", nullptr, "No news server is set: choose News, Configure to enter one."},
        {"a name server that never answers", "[NNTP]\r\nServer=news.example.org\r\nPort=119\r\nTimeout=2\r\n",
         "news.example.org", "The server name could not be looked up: the name server did not answer."},
    };
    platform::NetFaultSetLookupTimeout(300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteIni(c.ini);
        if (c.silentName) platform::NetFaultSilentLookup(c.silentName);
        ASSERT_TRUE(StartTalebin(platform::AppInstance(), nullptr, SW_SHOWNORMAL));
        HWND hwnd = OpenGroup("g");
        ASSERT_TRUE(PumpGroup(hwnd));
        Pump([hwnd] { return !IsWindow(hwnd); }, 2000);
        EXPECT_EQ(Boxes("Error"), std::vector<std::string>{"Could not connect to server!\r\n" + c.reason});
        Stop();
        platform::SeamClear();
        platform::NetFaultClear();
    }
    platform::NetFaultSetLookupTimeout(0);
}

// Closing during the fetch: Yes ends the window and its connection at once,
// and nothing arrives for it afterwards.
TEST_F(ScriptTest, ArticleClosedDuringTheFetch) {
    std::vector<Step> script = {
        {"", "200 news ready\r\n"}, kNoCapabilities, {"GROUP g", "211 1 7 7 g\r\n"}, {"ARTICLE 7", ""}};
    ScriptServer srv(script);
    Start(srv.Port());
    HWND hwnd = NewArticleWindow(7);
    ASSERT_TRUE(Pump([hwnd] { return Title(hwnd) == "Article : retrieving article..."; }));
    platform::SeamPushAnswer({IDYES, ""});
    SendMessage(hwnd, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(hwnd));
    Settle();
    EXPECT_EQ(Boxes("Close Anyway?"), std::vector<std::string>{"Retrieving article.  Close anyway?"});
    EXPECT_EQ(BoxCount(), 1u);
}

// A server that lists no groups by name has each subscribed group counted
// with GROUP; one it does not carry says so.
TEST_F(ScriptTest, SubscribedGroupsAreCountedOneByOneWhereTheServerListsNone) {
    ScriptServer srv({{"", "200 news ready\r\n"},
                      kNoCapabilities,
                      {"LIST ACTIVE a.one,b.two", "501 no patterns here\r\n"},
                      {"GROUP a.one", "211 5 1 5 a.one\r\n"},
                      {"GROUP b.two", "411 no such group\r\n"},
                      {"QUIT", "205 bye\r\n"}});
    WriteFile(NewsrcFile(), "a.one: 1-2\nb.two:\n");
    Start(srv.Port());
    HWND hwnd = OpenSubscribedWindow();
    auto* psd = reinterpret_cast<SUBSCRIBEDDATA*>(GetWindowLongPtr(hwnd, 0));
    ASSERT_TRUE(Pump([psd] { return !psd->bRetrieving; }));
    EXPECT_EQ(srv.Mismatch(), "");
    ASSERT_EQ(psd->groups.size(), 2u);
    EXPECT_EQ(psd->groups[0].state, SUBSCRIBEDGROUP::SG_COUNTED);
    EXPECT_EQ(UnreadCount("a.one", psd->groups[0].lFirst, psd->groups[0].lLast, psd->groups[0].lCount), 3);
    EXPECT_EQ(psd->groups[1].state, SUBSCRIBEDGROUP::SG_MISSING);
    EXPECT_EQ(BoxCount(), 0u);
}

// A big group on a server without an overview: the walk begins at the
// first of the newest asked for, by its number (the next number where that
// article is gone), and goes on with NEXT.
TEST_F(ScriptTest, BigGroupWithoutOverviewIsWalkedFromTheNewest) {
    std::vector<Step> script = {{"", "200 news ready\r\n"}, kNoOverview, {"GROUP g", "211 30 1 30 g\r\n"},
                                {"HEAD 28", "423 no such article\r\n"}, {"HEAD 29", Head(29, "twenty-nine")},
                                {"NEXT", "223 30 <30@x> next\r\n"}, {"HEAD", Head(30, "thirty")},
                                {"NEXT", "421 no next article\r\n"}, {"QUIT", "205 bye\r\n"}};
    ScriptServer srv(script);
    Start(srv.Port(), "AskAbove=10\r\n");
    platform::SeamSetOnDialog([](HWND hDlg) {
        SetDlgItemText(hDlg, IDC_BIGCOUNT, "3");
        SendMessage(hDlg, WM_COMMAND, IDOK, 0);
    });
    HWND hwnd = CreateMDIChild(g_hClient, g_hInstance, g_szGroupClass, "g", 0);
    ASSERT_TRUE(PumpGroup(hwnd));
    platform::SeamSetOnDialog(nullptr);
    EXPECT_EQ(srv.Mismatch(), "");
    std::vector<std::string> lines = Lines(hwnd);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(SubjectOf(lines[0]), "twenty-nine");
    EXPECT_EQ(SubjectOf(lines[1]), "thirty");
    EXPECT_EQ(TempFiles(), 0u);
}

// Marks are saved a second after the first of them, with those made
// meanwhile, however often they come.
TEST_F(ScriptTest, MarksAreSavedWithinASecond) {
    Start(harness::UnusedLoopbackPort());
    const fs::path file = NewsrcFile();
    DWORD dwStart = GetTickCount();
    long lMark = 1;
    // A mark every 100 ms: the save comes after a second all the same.
    ASSERT_TRUE(Pump([&] {
        if (GetTickCount() - dwStart >= 100 * static_cast<DWORD>(lMark)) {
            Newsrc()->MarkRead("a.group", lMark);
            NewsrcChanged("a.group");
            ++lMark;
        }
        return fs::exists(file);
    }, 3000));
    DWORD dwSaved = GetTickCount() - dwStart;
    EXPECT_GE(dwSaved, 1000u);
    EXPECT_LT(dwSaved, 1600u);
    std::string saved = ReadFile(file);
    EXPECT_EQ(saved.compare(0, 11, "a.group! 1-"), 0) << saved;
    EXPECT_GE(lMark, 10);
}

// The walk without an overview reads References from each header too: the
// answers stand in their thread.
TEST_F(ScriptTest, WalkWithoutOverviewThreadsByTheHeadersReferences) {
    auto head = [](int n, const char* subject, const char* references) {
        return "221 " + std::to_string(n) + " <" + std::to_string(n) + "@x>\r\nSubject: " + subject +
               "\r\nMessage-ID: <" + std::to_string(n) + "@x>\r\n" +
               (*references ? std::string("References: ") + references + "\r\n" : "") + ".\r\n";
    };
    ScriptServer srv({{"", "200 news ready\r\n"}, kNoOverview, {"GROUP g", "211 3 1 3 g\r\n"},
                      {"HEAD", head(1, "Root", "")}, {"NEXT", "223 2 <2@x> next\r\n"},
                      {"HEAD", head(2, "Other", "")}, {"NEXT", "223 3 <3@x> next\r\n"},
                      {"HEAD", head(3, "Re: Root", "<1@x>")}, {"NEXT", "421 no next article\r\n"},
                      {"QUIT", "205 bye\r\n"}});
    Start(srv.Port());
    HWND hwnd = CreateMDIChild(g_hClient, g_hInstance, g_szGroupClass, "g", 0);
    ASSERT_TRUE(PumpGroup(hwnd));
    std::vector<std::string> subjects;
    for (const std::string& line : Lines(hwnd)) subjects.push_back(SubjectOf(line));
    EXPECT_EQ(subjects, (std::vector<std::string>{"Other", "Root", "  Re: Root"}));
}

}  // namespace
