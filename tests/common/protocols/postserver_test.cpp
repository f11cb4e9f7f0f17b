// Posting to the harness's INN: the articles the news program writes, read
// back with ARTICLE by a reader of the news (Python's email package and
// nntplib); the server's refusals with their reasons; a post repeated with
// the same identifier refused as a duplicate; cancels that INN carries out
// only with the key of the article's lock; and a post cut wherever the
// connection may break, each cut one completion, and nothing posted twice.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "artbuild.h"
#include "articlecheck.h"
#include "canlock.h"
#include "cnntp.h"
#include "cutproxy.h"
#include "newsowner.h"
#include "protocols_env.h"
#include "realservers.h"
#include "servers.h"

namespace {

const int kServers = (harness::UseServers(), 0);  // as the rest of this program
const UINT kConnect = WM_USER, kPost = WM_USER + 2, kQuit = WM_USER + 3;

struct POSTED {
    WPARAM result = CNNTP::RESULT_ABORT;
    std::string reply;
    int iError = 0;
    size_t nNotices = 0;      // of the whole connection
    size_t nPostNotices = 0;  // of the post itself: one, whatever happened
};

class PostServer : public RealServerTest {
protected:
    PostServer() : RealServerTest("postsrv") {}
    void SetUp() override {
        RealServerTest::SetUp();
        if (HasFatalFailure()) return;
        static bool s_bGroups = false;
        if (!s_bGroups) {
            ASSERT_TRUE(S().AddGroup("post.test"));
            ASSERT_TRUE(S().AddGroup("post.other"));
            ASSERT_TRUE(S().AddGroup("post.closed", false));
            s_bGroups = true;
        }
        ASSERT_TRUE(CancelSecret((m_dir + "/cancel.key").c_str(), &m_secret));
    }

    NEWSARTICLE Article(const std::string& groups, const std::string& subject, const std::string& text) {
        NEWSARTICLE na;
        na.strFromName = "Kim Poster";
        na.strFromAddress = "kim@example.org";
        na.strNewsgroups = groups;
        na.strSubject = subject;
        na.strMessageID = NewArticleID(na.strFromAddress);
        na.strCancelLock = CancelLock(m_secret, na.strMessageID);
        na.strUserAgent = "Talebin (test)";
        na.strText = text;
        return na;
    }

    // One post on its own connection to port; the owner's every notice is
    // counted, and the post's is the second (after the connect's).
    POSTED Post(const NEWSARTICLE& na, unsigned short port = 0) {
        std::ostringstream os;
        WriteArticle(na, os);
        std::istringstream article(os.str());
        POSTED p;
        NewsOwner owner;
        CNNTP nntp;
        char host[] = "127.0.0.1";
        nntp.Connect(owner.Hwnd(), kConnect, host, port ? port : S().NntpPort());
        EXPECT_TRUE(owner.WaitFor(1));
        if (owner.notices.empty() || owner.notices[0].result != CNNTP::RESULT_SUCCESS) {
            p.result = owner.notices.empty() ? static_cast<WPARAM>(CNNTP::RESULT_ABORT) : owner.notices[0].result;
            p.iError = nntp.LastError();
            p.nNotices = 1;
            return p;
        }
        EXPECT_TRUE(nntp.PostingAllowed());
        nntp.PostArticle(owner.Hwnd(), kPost, &article);
        EXPECT_TRUE(owner.WaitFor(2, 20000));
        if (owner.notices.size() >= 2) {
            p.result = owner.notices[1].result;
            p.reply = nntp.LastReply();
            p.iError = nntp.LastError();
        }
        if (nntp.Connected()) {
            nntp.Quit(owner.Hwnd(), kQuit);
            EXPECT_TRUE(owner.WaitFor(3));
        }
        PumpUntil([] { return false; }, 5);  // a stray notice would come now
        p.nNotices = owner.notices.size();
        for (const NewsNotice& n : owner.notices) p.nPostNotices += n.msg == kPost;
        return p;
    }

    std::string m_secret;
};

TEST_F(PostServer, ArticlesReadBackWholeAsTheyWereWritten) {
    std::string longLine;
    for (int i = 0; i < 300; ++i) longLine += "word" + std::to_string(i) + " ";
    struct Case {
        const char* name;
        std::string groups, subject, text, references, followupTo;
    } cases[] = {
        {"a new article", "post.test", "a new discussion", "Hello all,\r\n\r\nwhat do you think?", "", ""},
        {"a follow-up", "post.test", "Re: a new discussion", "> what do you think?\r\nThat it works.",
         "<root@example.org> <child@example.org>", ""},
        {"a cross-post with its follow-ups in one group", "post.test,post.other", "Re: cross-posted",
         "Followups go to post.other.", "<cross@example.org>", "post.other"},
        {"follow-ups to the poster", "post.test", "asking", "Answer me by mail.", "", "poster"},
        {"text and subject beyond ASCII", "post.test", CodePageText("Grüße aus Köln, café"),
         CodePageText("Süße Grüße\r\nçà et là"), "", ""},
        {"a long line", "post.test", "long", "short\r\n" + longLine + "\r\nshort again", "", ""},
        {"lines of dots", "post.test", "dots", ".\r\n..\r\n.leading dot\r\nend", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NEWSARTICLE na = Article(c.groups, c.subject, c.text);
        na.strReferences = c.references;
        na.strFollowupTo = c.followupTo;
        POSTED p = Post(na);
        ASSERT_EQ(p.result, CNNTP::RESULT_SUCCESS) << p.reply;
        EXPECT_EQ(p.nNotices, 3u);
        READARTICLE ra;
        ASSERT_TRUE(FetchArticle(S().NntpPort(), na.strMessageID, &ra));
        EXPECT_EQ(ra.defects, std::vector<std::string>());
        EXPECT_LT(ra.iLongestLine, 998u);
        EXPECT_EQ(ra.body, AsRead(c.text) + "\n");
        EXPECT_EQ(CodePageText(ra.Header("Subject")), c.subject);
        EXPECT_EQ(ra.Header("Newsgroups"), c.groups);
        EXPECT_EQ(ra.Header("References"), c.references);
        EXPECT_EQ(ra.Header("Followup-To"), c.followupTo);
        EXPECT_EQ(ra.Header("Message-ID"), na.strMessageID);
        EXPECT_EQ(ra.Header("From"), "Kim Poster <kim@example.org>");
        EXPECT_EQ(ra.Header("Cancel-Lock"), na.strCancelLock);
    }
}

// A group that takes no posts: the server's own reason, the connection
// still usable. The same article again: refused as a duplicate.
TEST_F(PostServer, RefusalsComeWithTheServersReason) {
    POSTED closed = Post(Article("post.closed", "closed", "no"));
    EXPECT_EQ(closed.result, CNNTP::RESULT_FAILURE);
    EXPECT_EQ(closed.reply.compare(0, 4, "441 "), 0) << closed.reply;
    EXPECT_FALSE(IsDuplicateRefusal(closed.reply.c_str()));
    EXPECT_EQ(closed.nNotices, 3u);  // the connection went on to QUIT

    NEWSARTICLE na = Article("post.test", "twice", "once only");
    ASSERT_EQ(Post(na).result, CNNTP::RESULT_SUCCESS);
    POSTED again = Post(na);
    EXPECT_EQ(again.result, CNNTP::RESULT_FAILURE);
    EXPECT_TRUE(IsDuplicateRefusal(again.reply.c_str())) << again.reply;
}

// RFC 5537's cancel with RFC 8315's key: INN (docancels: require-auth)
// removes the article for the key of its lock, and for no other.
TEST_F(PostServer, ACancelWithTheKeyOfTheLockRemovesTheArticle) {
    NEWSARTICLE mine = Article("post.test", "to be cancelled", "soon gone");
    ASSERT_EQ(Post(mine).result, CNNTP::RESULT_SUCCESS);
    ASSERT_TRUE(ArticleOnServer(S().NntpPort(), mine.strMessageID));

    std::string other;
    ASSERT_TRUE(CancelSecret((m_dir + "/other.key").c_str(), &other));
    for (const std::string* pSecret : {&other, &m_secret}) {
        NEWSARTICLE cancel = Article("post.test", "cmsg cancel " + mine.strMessageID, "cancelled by its poster");
        cancel.strControl = "cancel " + mine.strMessageID;
        cancel.strCancelLock.clear();
        cancel.strCancelKey = CancelKey(*pSecret, mine.strMessageID);
        POSTED p = Post(cancel);
        EXPECT_EQ(p.result, CNNTP::RESULT_SUCCESS) << p.reply;
        // INN takes a cancel it does not carry out all the same.
        bool bGone = false;
        for (int i = 0; i < 20 && !(bGone = !ArticleOnServer(S().NntpPort(), mine.strMessageID)); ++i) Sleep(100);
        EXPECT_EQ(bGone, pSecret == &m_secret);
    }
}

// The whole exchange of one post, cut after every byte that one side sent
// to the other (in CI every 32nd and the last few; POST_CUTS=all for
// every one): each try ends with one completion, a failure where the
// article may have gone says so, and the same article sent again is
// either posted or refused as the duplicate of the one that got through,
// so that the server has it once.
TEST_F(PostServer, CutAnywhereOneCompletionAndNothingPostedTwice) {
    CutProxy proxy(S().NntpPort());
    ASSERT_NE(proxy.Port(), 0);
    proxy.Arm(-1, CutProxy::CLOSE);
    NEWSARTICLE whole = Article("post.test", "through the proxy", "line one\r\n.line two\r\nline three");
    ASSERT_EQ(Post(whole, proxy.Port()).result, CNNTP::RESULT_SUCCESS);
    ASSERT_TRUE(PumpUntil([&] { return proxy.Over(); }));
    const long iServer = proxy.Forwarded(), iClient = proxy.ClientForwarded();
    ASSERT_GT(iServer, 50);
    ASSERT_GT(iClient, 200);
    const char* pszAll = std::getenv("POST_CUTS");
    const bool bAll = pszAll && std::string(pszAll) == "all";
    int iTries = 0;
    for (CutProxy::MODE mode : {CutProxy::CLOSE_AFTER_CLIENT, CutProxy::CLOSE, CutProxy::RESET}) {
        const long iTotal = mode == CutProxy::CLOSE_AFTER_CLIENT ? iClient : iServer;
        for (long iCut = 0; iCut <= iTotal; ++iCut) {
            if (!bAll && iCut % 32 != 0 && iCut < iTotal - 3) continue;
            SCOPED_TRACE("mode " + std::to_string(mode) + ", cut after " + std::to_string(iCut));
            ++iTries;
            NEWSARTICLE na = Article("post.test", "cut " + std::to_string(iTries), "line one\r\n.line two\r\nline three");
            proxy.Arm(iCut, mode);
            POSTED cut = Post(na, proxy.Port());
            // A cut before the connect's completion leaves nothing to post.
            EXPECT_EQ(cut.nPostNotices, cut.nNotices == 1 ? 0u : 1u);
            EXPECT_TRUE(PumpUntil([&] { return proxy.Over(); }));
            POSTED retry = Post(na);
            if (cut.result == CNNTP::RESULT_SUCCESS) {
                EXPECT_TRUE(IsDuplicateRefusal(retry.reply.c_str())) << retry.reply;
            } else {
                EXPECT_TRUE(retry.result == CNNTP::RESULT_SUCCESS || IsDuplicateRefusal(retry.reply.c_str()))
                    << retry.reply;
                // Refused as a duplicate: the first try got through, and said
                // that it might have.
                if (retry.result != CNNTP::RESULT_SUCCESS) {
                    EXPECT_EQ(cut.iError, ERR_UNCONFIRMED);
                }
            }
            if (HasFailure()) return;
        }
    }
    std::printf("%d cut posts\n", iTries);
}

}  // namespace
