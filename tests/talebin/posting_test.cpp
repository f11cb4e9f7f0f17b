// Taking part in news through the program's windows, against the harness's
// INN: a new article and follow-ups written in the editor, posted and read
// back as a reader reads them; Followup-To honoured, "poster" turned into
// a reply by mail; refusals and cuts that keep the text, a retry known as
// the same article; cancels of one's own article only; the marks of one's
// own articles and the answers to them; and the draft question.
#include <windowsx.h>

#include "articlecheck.h"
#include "cutproxy.h"
#include "draftids.h"
#include "drafts.h"
#include "newsanswer.h"
#include "newsedit.h"
#include "newspost.h"
#include "scriptserver.h"
#include "servers.h"
#include "talebinfixture.h"

namespace {

using namespace talebintest;

const int kServers = (harness::UseServers(harness::Servers::NNTP), 0);

const char kPoster[] = "\r\n[UserInfo]\r\nName=Kim Poster\r\nAddress=kim@example.org\r\n";

std::string NewGroup(const char* stem, bool bPosts = true) {
    static int s_iGroups = 0;
    std::string name = std::string("post.") + stem + std::to_string(++s_iGroups) + "x" + std::to_string(getpid());
    EXPECT_TRUE(harness::Shared().AddGroup(name, bPosts));
    return name;
}

class PostingTest : public TalebinTest {
protected:
    void StartOn(unsigned short port) { Start(port, kPoster); }
    void StartOnInn() { StartOn(harness::Shared().NntpPort()); }

    static bool IsEditor(HWND hwnd) {
        char sz[32] = "";
        return hwnd && GetClassName(hwnd, sz, sizeof sz) && std::string(sz) == g_szPostClass;
    }
    static POSTEDITDATA* Ed(HWND hwnd) { return reinterpret_cast<POSTEDITDATA*>(GetWindowLongPtr(hwnd, 0)); }
    static std::string Text(HWND hwnd) {
        HWND hwndEdit = Ed(hwnd)->hwndEdit;
        int n = GetWindowTextLength(hwndEdit);
        std::string s(static_cast<size_t>(n) + 1, '\0');
        s.resize(static_cast<size_t>(GetWindowText(hwndEdit, s.data(), n + 1)));
        return s;
    }
    // What a user types: the text in the control, and changed.
    static void Type(HWND hwnd, const std::string& text) {
        SetWindowText(Ed(hwnd)->hwndEdit, text.c_str());
        SendMessage(Ed(hwnd)->hwndEdit, EM_SETMODIFY, TRUE, 0);
    }
    // The active editor, once its question to the server is answered.
    static HWND ActiveEditor() {
        HWND hwnd = GetMDIActiveChild(g_hClient);
        EXPECT_TRUE(IsEditor(hwnd));
        if (!IsEditor(hwnd)) return nullptr;
        EXPECT_TRUE(Pump([hwnd] { return !Ed(hwnd)->hwndAsk; }));
        return hwnd;
    }
    HWND NewArticle() {
        Command(IDM_FILE_NEWARTICLE);
        return ActiveEditor();
    }

    // Send with the posting dialog's fields (an empty one left as it is),
    // until the post has its verdict; the fields the dialog showed, and
    // the article's identifier.
    struct SENT {
        std::string groupsShown, subjectShown, followupShown;
        std::string id;
    };
    SENT Send(HWND hwnd, const std::string& subject, const std::string& groups = "",
              const std::string& followupTo = "") {
        SENT sent;
        platform::SeamSetOnDialog([&](HWND hDlg) {
            char sz[1024];
            GetDlgItemText(hDlg, IDC_POST_NEWSGROUPS, sz, sizeof sz);
            sent.groupsShown = sz;
            GetDlgItemText(hDlg, IDC_POST_SUBJECT, sz, sizeof sz);
            sent.subjectShown = sz;
            GetDlgItemText(hDlg, IDC_POST_FOLLOWUPTO, sz, sizeof sz);
            sent.followupShown = sz;
            if (!groups.empty()) SetDlgItemText(hDlg, IDC_POST_NEWSGROUPS, groups.c_str());
            if (!subject.empty()) SetDlgItemText(hDlg, IDC_POST_SUBJECT, subject.c_str());
            if (!followupTo.empty()) SetDlgItemText(hDlg, IDC_POST_FOLLOWUPTO, followupTo.c_str());
            SendMessage(hDlg, WM_COMMAND, IDOK, 0);
        });
        SendMessage(hwnd, WM_COMMAND, IDM_NEWS_SEND, 0);
        platform::SeamSetOnDialog(nullptr);
        if (IsWindow(hwnd)) sent.id = Ed(hwnd)->fields.strMessageID;
        EXPECT_TRUE(Pump([hwnd] { return !IsWindow(hwnd) || !Ed(hwnd)->bPosting; }, 30000));
        return sent;
    }

    HWND ListGroup(const std::string& name) {
        HWND hwnd = OpenGroup(name);
        EXPECT_TRUE(hwnd && Group(hwnd));
        EXPECT_TRUE(PumpGroup(hwnd));
        return hwnd;
    }
    // The line's article in an article window, shown.
    HWND OpenLine(HWND hwndGroup, int iLine) {
        HWND hwndLB = Group(hwndGroup)->hwndLB;
        SendMessage(hwndLB, LB_SETCURSEL, static_cast<WPARAM>(iLine), 0);
        SendMessage(hwndGroup, WM_COMMAND, GET_WM_COMMAND_MPS(LBCTLID, hwndLB, LBN_DBLCLK));
        HWND hwnd = GetMDIActiveChild(g_hClient);
        EXPECT_TRUE(PumpArticle(hwnd));
        return hwnd;
    }
    // The line of the article with this subject (thread order may put it
    // anywhere); -1 for none.
    static int LineOf(HWND hwndGroup, const std::string& subject) {
        std::vector<std::string> lines = Lines(hwndGroup);
        for (size_t i = 0; i < lines.size(); ++i)
            if (SubjectOf(lines[i]).find(subject) != std::string::npos) return static_cast<int>(i);
        ADD_FAILURE() << "no line of " << subject;
        return -1;
    }
    static std::vector<std::string> ShellOpened() {
        std::vector<std::string> v;
        for (const auto& b : platform::SeamShown())
            if (b.kind == "ShellExecute") v.push_back(b.text);
        return v;
    }
    static std::string OriginalArticle(const std::string& group, const std::string& id, const std::string& more) {
        return "From: Lee Other <lee@example.net>\r\nNewsgroups: " + group + "\r\nSubject: Re: Re: the question\r\n" +
               "Message-ID: " + id + "\r\nReferences: <root." + id.substr(1) + "\r\n" + more +
               "\r\nFirst line.\r\n> quoted before\r\n\r\n-- \r\nLee's signature\r\n";
    }
    unsigned short Port() const { return harness::Shared().NntpPort(); }
};

// A new article from the group window, then a follow-up to it from the
// group's list: both read back whole, threaded, and marked as the user's.
TEST_F(PostingTest, NewArticleAndItsFollowUpReadBackThreadedAndMarked) {
    std::string group = NewGroup("new");
    StartOnInn();
    HWND hwndGroup = ListGroup(group);
    std::string longLine;
    for (int i = 0; i < 300; ++i) longLine += "word" + std::to_string(i) + " ";
    const std::string subject = CodePageText("Grüße aus Köln");
    const std::string text = CodePageText("Süße Grüße,\r\n.a line with a leading dot\r\n..\r\n") + longLine +
                             "\r\nthe end";
    HWND hwnd = NewArticle();
    ASSERT_TRUE(hwnd);
    Type(hwnd, text);
    SENT sent = Send(hwnd, subject);
    EXPECT_EQ(sent.groupsShown, group);  // the active group
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(BoxCount(), 0u);
    READARTICLE ra;
    ASSERT_TRUE(FetchArticle(Port(), sent.id, &ra));
    EXPECT_EQ(ra.defects, std::vector<std::string>());
    EXPECT_LT(ra.iLongestLine, 998u);
    EXPECT_EQ(ra.body, AsRead(text) + "\n");
    EXPECT_EQ(CodePageText(ra.Header("Subject")), subject);
    EXPECT_EQ(ra.Header("From"), "Kim Poster <kim@example.org>");
    EXPECT_EQ(ra.Header("Newsgroups"), group);
    EXPECT_EQ(ra.Count("Cancel-Lock"), 1u);
    EXPECT_NE(ra.Header("User-Agent").find("Talebin"), std::string::npos);

    // The group opened again lists it, marked; its follow-up comes from the
    // line, the article shown first.
    SendMessage(g_hClient, WM_MDIDESTROY, HwndParam(hwndGroup), 0);
    hwndGroup = ListGroup(group);
    std::vector<std::string> lines = Lines(hwndGroup);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0][1], '+');
    SendMessage(Group(hwndGroup)->hwndLB, LB_SETCURSEL, 0, 0);
    SendMessage(hwndGroup, WM_COMMAND, IDM_NEWS_FOLLOWUP, 0);
    ASSERT_TRUE(Pump([] { return IsEditor(GetMDIActiveChild(g_hClient)); }));
    HWND hwndFollow = ActiveEditor();
    ASSERT_TRUE(hwndFollow);
    std::string quoted = Text(hwndFollow);
    EXPECT_EQ(quoted.rfind("On ", 0), 0u) << quoted;
    EXPECT_NE(quoted.find(", Kim Poster wrote:\r\n"), std::string::npos) << quoted;
    EXPECT_NE(quoted.find(CodePageText("> Süße Grüße,\r\n")), std::string::npos) << quoted;
    EXPECT_NE(quoted.find("> .a line with a leading dot\r\n"), std::string::npos);
    Type(hwndFollow, quoted + "I agree.\r\n");
    SENT follow = Send(hwndFollow, "");
    EXPECT_EQ(follow.subjectShown, "Re: " + subject);
    EXPECT_EQ(follow.groupsShown, group);
    EXPECT_FALSE(IsWindow(hwndFollow));
    READARTICLE rf;
    ASSERT_TRUE(FetchArticle(Port(), follow.id, &rf));
    EXPECT_EQ(rf.defects, std::vector<std::string>());
    EXPECT_EQ(rf.Header("References"), sent.id);
    EXPECT_EQ(CodePageText(rf.Header("Subject")), "Re: " + subject);
    EXPECT_EQ(rf.body, AsRead(quoted + "I agree.\r\n"));

    // Someone else's answer to it is marked as one.
    std::string other = "<other." + std::to_string(getpid()) + "@example.net>";
    ASSERT_TRUE(harness::Shared().Post({"From: lee@example.net\r\nNewsgroups: " + group +
                                        "\r\nSubject: Re: yours\r\nMessage-ID: " + other +
                                        "\r\nReferences: " + sent.id + "\r\n\r\nAn answer.\r\n"}));
    for (HWND h = GetWindow(g_hClient, GW_CHILD); h; h = GetWindow(g_hClient, GW_CHILD))
        SendMessage(g_hClient, WM_MDIDESTROY, HwndParam(h), 0);
    hwndGroup = ListGroup(group);
    lines = Lines(hwndGroup);
    ASSERT_EQ(lines.size(), 3u);
    std::string marks;
    for (const std::string& l : lines) marks += l[1];
    std::sort(marks.begin(), marks.end());
    EXPECT_EQ(marks, "++>");
}

// Above four groups Send asks first; Yes cross-posts to all of them.
TEST_F(PostingTest, CrossPostingToManyGroupsAsksFirst) {
    std::vector<std::string> groups;
    std::string list;
    for (int i = 0; i < 5; ++i) {
        groups.push_back(NewGroup("many"));
        list += (i ? ", " : "") + groups.back();
    }
    StartOnInn();
    HWND hwnd = NewArticle();
    ASSERT_TRUE(hwnd);
    Type(hwnd, "To everyone.\r\n");
    platform::SeamClear();
    platform::SeamPushAnswer({IDYES, ""});
    SENT sent = Send(hwnd, "many groups", list);
    ASSERT_EQ(Boxes("Cross-Posting").size(), 1u);
    EXPECT_NE(Boxes("Cross-Posting")[0].find("5 newsgroups"), std::string::npos);
    READARTICLE ra;
    ASSERT_TRUE(FetchArticle(Port(), sent.id, &ra));
    std::string joined;
    for (const std::string& g : groups) joined += (joined.empty() ? "" : ",") + g;
    EXPECT_EQ(ra.Header("Newsgroups"), joined);
}

// Follow-ups go where the article asks: its Followup-To groups; "poster"
// asks, and Yes hands a reply to the mail program, No follows up in the
// groups all the same. Reply by Mail goes to the Reply-To.
TEST_F(PostingTest, FollowupToIsHonouredAndPosterBecomesMail) {
    std::string g1 = NewGroup("cross"), g2 = NewGroup("cross");
    std::string idCross = "<cross." + std::to_string(getpid()) + "@example.net>";
    std::string idPoster = "<poster." + std::to_string(getpid()) + "@example.net>";
    ASSERT_TRUE(harness::Shared().Post(
        {OriginalArticle(g1 + "," + g2, idCross, "Followup-To: " + g2 + "\r\n"),
         OriginalArticle(g1, idPoster, "Followup-To: poster\r\nReply-To: Lee Mail <lee.mail@example.net>\r\n")}));
    StartOnInn();
    HWND hwndGroup = ListGroup(g1);
    ASSERT_EQ(Lines(hwndGroup).size(), 2u);

    HWND hwndArticle = OpenLine(hwndGroup, 0);
    SendMessage(hwndArticle, WM_COMMAND, IDM_NEWS_FOLLOWUP, 0);
    HWND hwnd = ActiveEditor();
    ASSERT_TRUE(hwnd);
    EXPECT_EQ(Ed(hwnd)->fields.strSubject, "Re: the question");
    std::string text = Text(hwnd);
    EXPECT_EQ(text.find("Lee Other wrote:\r\n> First line.\r\n>> quoted before\r\n\r\n"), text.find("Lee Other"))
        << text;
    EXPECT_EQ(text.find("signature"), std::string::npos);
    EXPECT_EQ(Ed(hwnd)->fields.strReferences, "<root." + idCross.substr(1) + " " + idCross);
    Type(hwnd, text + "Answered where asked.\r\n");
    SENT sent = Send(hwnd, "");
    EXPECT_EQ(sent.groupsShown, g2);
    READARTICLE ra;
    ASSERT_TRUE(FetchArticle(Port(), sent.id, &ra));
    EXPECT_EQ(ra.Header("Newsgroups"), g2);
    EXPECT_EQ(ra.Header("References"), "<root." + idCross.substr(1) + " " + idCross);

    // "poster": Yes is a reply by mail, to the Reply-To.
    SendMessage(g_hClient, WM_MDIDESTROY, HwndParam(hwndArticle), 0);
    hwndArticle = OpenLine(hwndGroup, 1);
    platform::SeamClear();
    platform::SeamPushAnswer({IDYES, ""});
    SendMessage(hwndArticle, WM_COMMAND, IDM_NEWS_FOLLOWUP, 0);
    std::vector<std::string> opened = ShellOpened();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].rfind("mailto:lee.mail%40example.net?subject=Re%3A%20the%20question&body=On%20", 0), 0u)
        << opened[0];
    EXPECT_NE(opened[0].find("%2C%20Lee%20Other%20wrote%3A%0D%0A%3E%20First%20line.%0D%0A%3E%3E%20quoted%20before"
                             "%0D%0A"),
              std::string::npos)
        << opened[0];
    EXPECT_EQ(opened[0].find("signature"), std::string::npos);
    EXPECT_FALSE(IsEditor(GetMDIActiveChild(g_hClient)));
    // No: a follow-up to the groups all the same.
    platform::SeamPushAnswer({IDNO, ""});
    SendMessage(hwndArticle, WM_COMMAND, IDM_NEWS_FOLLOWUP, 0);
    hwnd = ActiveEditor();
    ASSERT_TRUE(hwnd);
    EXPECT_EQ(Ed(hwnd)->fields.strNewsgroups, g1);
    // Reply by Mail: the same link, without a question.
    platform::SeamClear();
    SendMessage(hwndArticle, WM_COMMAND, IDM_NEWS_REPLYBYMAIL, 0);
    ASSERT_EQ(ShellOpened().size(), 1u);
    EXPECT_EQ(ShellOpened()[0], opened[0]);
    EXPECT_EQ(BoxCount(), 0u);
}

// Refused (a group that takes no posts, INN's 441): the server's reason in
// the box, the window and its text kept. A server that takes no articles
// at all says so as the editor opens; one that refuses with 440 at POST
// is told as well.
TEST_F(PostingTest, RefusalsShowTheReasonAndKeepTheText) {
    std::string closed = NewGroup("closed", false);
    StartOnInn();
    HWND hwnd = NewArticle();
    ASSERT_TRUE(hwnd);
    Type(hwnd, "Keep me.\r\n");
    SENT sent = Send(hwnd, "refused", closed);
    ASSERT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(Text(hwnd), "Keep me.\r\n");
    std::vector<std::string> boxes = Boxes("Error");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("441"), std::string::npos) << boxes[0];
    EXPECT_FALSE(ArticleOnServer(Port(), sent.id));
    EXPECT_TRUE(SendMessage(Ed(hwnd)->hwndEdit, EM_GETMODIFY, 0, 0));
    Stop();

    // 201: no posting, said before anything is written.
    {
        ScriptServer srv({{"", "201 reading only\r\n"},
                          {"CAPABILITIES", "101 caps\r\nVERSION 2\r\nREADER\r\n.\r\n"},
                          {"QUIT", "205 bye\r\n"}});
        StartOn(srv.Port());
        platform::SeamClear();
        HWND hwndNo = NewArticle();
        ASSERT_TRUE(hwndNo);
        Settle();
        std::vector<std::string> notices = Boxes("Notice");
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_NE(notices[0].find("does not take articles"), std::string::npos);
        EXPECT_EQ(srv.Mismatch(), "");
        Stop();
    }
    // 440 at POST (the server's question answered first, by another).
    ScriptServer ask({{"", "200 ready\r\n"},
                      {"CAPABILITIES", "101 caps\r\nVERSION 2\r\nREADER\r\nPOST\r\n.\r\n"},
                      {"QUIT", "205 bye\r\n"}});
    StartOn(ask.Port());
    hwnd = NewArticle();
    ASSERT_TRUE(hwnd);
    ScriptServer refuse({{"", "200 ready\r\n"},
                         {"CAPABILITIES", "101 caps\r\nVERSION 2\r\nREADER\r\nPOST\r\n.\r\n"},
                         {"POST", "440 posting not permitted for you\r\n"},
                         {"QUIT", "205 bye\r\n"}});
    g_ushNNTPPort = refuse.Port();
    Type(hwnd, "Keep me too.\r\n");
    platform::SeamClear();
    Send(hwnd, "refused", "post.test");
    ASSERT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(Text(hwnd), "Keep me too.\r\n");
    boxes = Boxes("Error");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("440 posting not permitted for you"), std::string::npos) << boxes[0];
}

// A cut while the article goes: the text stays; the same article sent
// again is posted once. A cut after the whole article went, before the
// server's answer: unconfirmed, and the retry is known as the same article
// (INN's duplicate) and told as posted already.
TEST_F(PostingTest, CutsKeepTheTextAndARetryIsTheSameArticle) {
    std::string group = NewGroup("cut");
    CutProxy proxy(Port());
    StartOn(proxy.Port());
    struct Case {
        const char* name;
        CutProxy::MODE mode;
        long iCut;  // -1: once the whole article went
    } cases[] = {
        {"in the middle of the article", CutProxy::CLOSE_AFTER_CLIENT, 2000},
        {"after the article, before the answer", CutProxy::AFTER_COMMAND, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND hwnd = NewArticle();
        ASSERT_TRUE(hwnd);
        std::string text = "Line one.\r\n";
        for (int i = 0; i < 200; ++i) text += "Filler line " + std::to_string(i) + " of the article.\r\n";
        Type(hwnd, text);
        if (c.iCut < 0)
            proxy.ArmAfterCommand(".", 1);
        else
            proxy.Arm(c.iCut, c.mode);
        platform::SeamClear();
        SENT first = Send(hwnd, std::string("cut ") + c.name, group);
        ASSERT_TRUE(IsWindow(hwnd));
        EXPECT_EQ(Text(hwnd), text);
        ASSERT_EQ(Boxes("Error").size(), 1u);
        if (c.iCut < 0) {
            EXPECT_NE(Boxes("Error")[0].find("may have been posted"), std::string::npos);
        }
        proxy.Arm(-1, CutProxy::CLOSE);
        platform::SeamClear();
        SENT again = Send(hwnd, "");
        EXPECT_EQ(again.id, first.id);
        EXPECT_FALSE(IsWindow(hwnd));
        EXPECT_EQ(Boxes("Posted").size(), c.iCut < 0 ? 1u : 0u);
        EXPECT_EQ(Boxes("Error").size(), 0u);
        EXPECT_TRUE(ArticleOnServer(Port(), first.id));
    }
}

// A cancel of one's own article removes it (INN checks the Cancel-Key
// against the Cancel-Lock); another's is refused by the program.
TEST_F(PostingTest, CancelOnlyOnesOwnArticle) {
    std::string group = NewGroup("cancel");
    std::string idOther = "<notmine." + std::to_string(getpid()) + "@example.net>";
    ASSERT_TRUE(harness::Shared().Post({OriginalArticle(group, idOther, "")}));
    StartOnInn();
    HWND hwnd = NewArticle();
    ASSERT_TRUE(hwnd);
    Type(hwnd, "Soon gone.\r\n");
    SENT sent = Send(hwnd, "to be cancelled", group);
    ASSERT_TRUE(ArticleOnServer(Port(), sent.id));

    HWND hwndGroup = ListGroup(group);
    ASSERT_EQ(Lines(hwndGroup).size(), 2u);
    HWND hwndOther = OpenLine(hwndGroup, LineOf(hwndGroup, "Re: Re: the question"));
    platform::SeamClear();
    SendMessage(hwndOther, WM_COMMAND, IDM_NEWS_CANCELARTICLE, 0);
    ASSERT_EQ(Boxes("Cancel Article").size(), 1u);
    EXPECT_NE(Boxes("Cancel Article")[0].find("Only your own articles"), std::string::npos);
    EXPECT_TRUE(ArticleOnServer(Port(), idOther));

    // From the user's address, but locked with another's secret.
    std::string idLocked = "<locked." + std::to_string(getpid()) + "@example.org>";
    ASSERT_TRUE(harness::Shared().Post({"From: kim@example.org\r\nNewsgroups: " + group +
                                        "\r\nSubject: elsewhere\r\nMessage-ID: " + idLocked +
                                        "\r\nCancel-Lock: sha256:s/pmK/3grrz++29ce2/mQydzJuc7iqHn1nqcJiQTPMc=" +
                                        "\r\n\r\nPosted from another folder.\r\n"}));
    SendMessage(g_hClient, WM_MDIDESTROY, HwndParam(hwndGroup), 0);
    hwndGroup = ListGroup(group);
    ASSERT_EQ(Lines(hwndGroup).size(), 3u);
    HWND hwndLocked = OpenLine(hwndGroup, LineOf(hwndGroup, "elsewhere"));
    platform::SeamClear();
    platform::SeamPushAnswer({IDYES, ""});
    SendMessage(hwndLocked, WM_COMMAND, IDM_NEWS_CANCELARTICLE, 0);
    ASSERT_EQ(Boxes("Cancel Article").size(), 2u);
    EXPECT_NE(Boxes("Cancel Article")[1].find("not yours"), std::string::npos);
    EXPECT_FALSE(Article(hwndLocked)->hwndCancel);
    EXPECT_TRUE(ArticleOnServer(Port(), idLocked));

    HWND hwndMine = OpenLine(hwndGroup, LineOf(hwndGroup, "to be cancelled"));
    platform::SeamClear();
    platform::SeamPushAnswer({IDYES, ""});
    SendMessage(hwndMine, WM_COMMAND, IDM_NEWS_CANCELARTICLE, 0);
    ASSERT_TRUE(Pump([hwndMine] { return !Article(hwndMine)->hwndCancel; }, 30000));
    std::vector<std::string> boxes = Boxes("Cancel Article");
    ASSERT_EQ(boxes.size(), 2u);  // the question, then the verdict
    EXPECT_EQ(boxes[1], "The article is cancelled.");
    EXPECT_FALSE(ArticleOnServer(Port(), sent.id));
    EXPECT_TRUE(ArticleOnServer(Port(), idOther));
}

// Closing an editor with unsent text asks; Yes keeps it as a draft with
// its fields (the article's identifier too, once it has one), which Open
// Draft brings back; No drops it.
TEST_F(PostingTest, UnsentTextIsKeptAsADraftWhenTheUserSaysSo) {
    std::string closed = NewGroup("draft", false);
    StartOnInn();
    HWND hwnd = NewArticle();
    ASSERT_TRUE(hwnd);
    Type(hwnd, "Half written.\r\n");
    SENT sent = Send(hwnd, "a draft", closed);  // refused: it has an identifier now
    ASSERT_TRUE(IsWindow(hwnd));
    platform::SeamClear();
    platform::SeamPushAnswer({IDYES, ""});
    SendMessage(hwnd, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(Boxes("Save Draft?"), std::vector<std::string>{"Save this article as a draft?"});
    std::vector<DRAFTINFO> drafts = ListDrafts(g_szDraftsDir);
    ASSERT_EQ(drafts.size(), 1u);
    EXPECT_EQ(drafts[0].df.Field("Newsgroups"), closed);
    EXPECT_EQ(drafts[0].df.Field("Subject"), "a draft");
    EXPECT_EQ(drafts[0].df.Field("Message-ID"), sent.id);
    EXPECT_EQ(drafts[0].df.strText, "Half written.\r\n");

    platform::SeamSetOnDialog([](HWND hDlg) {
        SendDlgItemMessage(hDlg, IDC_DRAFTLIST, LB_SETCURSEL, 0, 0);
        SendMessage(hDlg, WM_COMMAND, IDOK, 0);
    });
    Command(IDM_FILE_OPENDRAFT);
    platform::SeamSetOnDialog(nullptr);
    hwnd = ActiveEditor();
    ASSERT_TRUE(hwnd);
    EXPECT_EQ(Text(hwnd), "Half written.\r\n");
    EXPECT_EQ(Ed(hwnd)->fields.strMessageID, sent.id);
    Type(hwnd, "Changed my mind.\r\n");
    platform::SeamClear();
    platform::SeamPushAnswer({IDNO, ""});
    SendMessage(hwnd, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(hwnd));
    drafts = ListDrafts(g_szDraftsDir);
    ASSERT_EQ(drafts.size(), 1u);  // as it was saved
    EXPECT_EQ(drafts[0].df.strText, "Half written.\r\n");
}

}  // namespace
