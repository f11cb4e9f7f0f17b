// The articles the news program posts, read back as a reader of the news
// reads them (Python's email package): every field in RFC 5536's form,
// every line under 998 octets, the text byte for byte whatever it holds;
// the newsgroup lists the user types; the identifiers; the Cancel-Lock
// secret, keys and locks.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>
#include <sstream>

#include "artbuild.h"
#include "articlecheck.h"
#include "canlock.h"
#include "files.h"
#include "win/textfile.h"

namespace {

READARTICLE WriteAndRead(const NEWSARTICLE& na, const std::string& dir) {
    std::string path = dir + "/article.txt";
    {
        // The stream lives in a block of its own, so it is closed and its text is in the file
        // before the file is read back. Each call writes over the same article.txt.
        TextOFStream out(path.c_str());
        WriteArticle(na, out);
    }
    READARTICLE ra;
    EXPECT_TRUE(ReadArticleFile(path, &ra));
    return ra;
}

// Fills in an article that is complete as it stands; a test then replaces just the fields it is
// about.
NEWSARTICLE Article(const std::string& subject, const std::string& text) {
    NEWSARTICLE na;
    na.strFromName = "Kim Poster";
    na.strFromAddress = "kim@example.org";
    na.strNewsgroups = "test.post,test.other";
    na.strSubject = subject;
    // The identifier takes its domain from the address, so the address has to be set first.
    na.strMessageID = NewArticleID(na.strFromAddress);
    na.strUserAgent = "Talebin (test)";
    na.strText = text;
    return na;
}

TEST(WriteArticle, EveryTextComesBackByteForByteInLinesUnder998) {
    PrivateFolder dir("articles");
    // Three times the length a line may have, so the body cannot be sent as it is and must be
    // encoded without changing the text read back.
    std::string longLine(3000, 'w');
    std::string refs;
    // Forty identifiers joined by single blanks make 549 characters, so the field has to be folded
    // and must still read back as this one string.
    for (int i = 0; i < 40; ++i) refs += (refs.empty() ? "" : " ") + std::string("<ref") + std::to_string(i) + "@x.org>";
    struct Case {
        const char* name;
        // The charset is the one the article must declare: us-ascii while the text has nothing
        // beyond ASCII, otherwise one that depends on the code page the test runs under.
        std::string subject, text, charset;
        std::string references, followupTo, fromName;
    } cases[] = {
        {"plain", "hello", "one\r\ntwo\r\n\r\nfour", "us-ascii", "", "", "Kim Poster"},
        {"beyond ASCII", CodePageText("Grüße, café"), CodePageText("Grüße aus Köln\r\nçà et là"),
         GetACP() == CP_UTF8 ? "utf-8" : "iso-8859-1", "", "", CodePageText("Kim Müller")},
        {"a long line", std::string(1200, 's'), "before\r\n" + longLine + "\r\nafter", "us-ascii", "", "", "Kim"},
        {"lines of dots", "dots", ".\r\n..\r\n.leading\r\n-- \r\nsig", "us-ascii", "", "", "Kim"},
        {"a follow-up", "Re: hello", "> quoted\r\nanswer", "us-ascii", refs, "test.post", "Kim, \"the\" Poster"},
        {"follow-ups by mail", "Re: hello", "x", "us-ascii", "<a@b.c>", "poster", "Kim"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NEWSARTICLE na = Article(c.subject, c.text);
        na.strReferences = c.references;
        na.strFollowupTo = c.followupTo;
        na.strFromName = c.fromName;
        READARTICLE ra = WriteAndRead(na, dir.Path());
        EXPECT_EQ(ra.defects, std::vector<std::string>());
        EXPECT_LT(ra.iLongestLine, 998u);
        // The newline is added because the texts have no line end after their last line, while the
        // article read back does.
        EXPECT_EQ(ra.body, AsRead(c.text) + "\n");
        EXPECT_EQ(ra.charset, c.charset);
        // Names and subjects come back as they were written, in UTF-8.
        EXPECT_EQ(CodePageText(ra.Header("Subject")), c.subject);
        // Only the address is looked for, since a name with quotes, commas or letters beyond ASCII
        // is written in another form.
        EXPECT_NE(ra.Header("From").find("kim@example.org"), std::string::npos);
        EXPECT_EQ(ra.Header("Newsgroups"), "test.post,test.other");
        EXPECT_EQ(ra.Header("Message-ID"), na.strMessageID);
        EXPECT_EQ(ra.Header("References"), c.references);
        EXPECT_EQ(ra.Header("Followup-To"), c.followupTo);
        EXPECT_EQ(ra.Header("User-Agent"), "Talebin (test)");
        // No date is set in this test, so the field has to come from the writing itself, and just
        // once.
        EXPECT_EQ(ra.Count("Date"), 1u);
    }
}

TEST(ParseNewsgroups, NamesOnlyJoinedByCommasWithoutBlanks) {
    struct Case {
        const char* text;
        // Whether the word "poster" is accepted in place of groups. It must then stand alone: next
        // to "a.b" it is reported as a bad name.
        BOOL bPoster;
        GROUPLISTRESULT result;
        const char* joined;  // or the entry that failed
    } cases[] = {
        {"comp.lang.c", FALSE, GL_OK, "comp.lang.c"},
        {" a.b , c.d\r\ne-f.g_h+i ", FALSE, GL_OK, "a.b,c.d,e-f.g_h+i"},
        {"Comp.Lang.C,comp.lang.c", FALSE, GL_OK, "comp.lang.c"},
        {",,", FALSE, GL_EMPTY, ""},
        {"a..b", FALSE, GL_BADNAME, "a..b"},
        {"a.b, .c", FALSE, GL_BADNAME, ".c"},
        {"a.b, c.d.", FALSE, GL_BADNAME, "c.d."},
        {"a.b;c.d", FALSE, GL_BADNAME, "a.b;c.d"},
        {"alt.caf\xc3\xa9", FALSE, GL_BADNAME, "alt.caf\xc3\xa9"},
        {"poster", TRUE, GL_OK, "poster"},
        {"poster, a.b", TRUE, GL_BADNAME, "poster"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> v;
        std::string entry;
        EXPECT_EQ(ParseNewsgroups(c.text, c.bPoster, &v, &entry), c.result);
        // Which output counts depends on the result: the joined list on success, the offending
        // entry for a bad name, and nothing for an empty list.
        EXPECT_EQ(c.result == GL_OK ? JoinNewsgroups(v) : c.result == GL_BADNAME ? entry : "", c.joined);
    }
    std::string many;
    // The names are valid and all different, as repeated ones would be dropped, so only the length
    // of about 2,700 characters can be at fault. The comma at the end does no harm, because empty
    // entries are skipped.
    for (int i = 0; i < 100; ++i) many += "a.rather.long.group.name" + std::to_string(i) + ",";
    std::vector<std::string> v;
    std::string entry;
    EXPECT_EQ(ParseNewsgroups(many, FALSE, &v, &entry), GL_TOOLONG);
}

TEST(NewArticleID, OnTheDomainOfTheAddressAndNeverTheSame) {
    std::set<std::string> seen;
    // The calls follow each other so quickly that many share the same second; a clock reading in
    // seconds would not keep them apart.
    for (int i = 0; i < 1000; ++i) {
        std::string id = NewArticleID("kim@news.example.org");
        ASSERT_EQ(id.front(), '<');
        ASSERT_EQ(id.substr(id.find('@')), "@news.example.org>");
        // insert() reports false in second when the identifier was already in the set.
        EXPECT_TRUE(seen.insert(id).second) << id;
    }
    // No "@", nothing after it, a blank and angle brackets: none of these gives a usable domain,
    // and the answer is an empty string rather than a malformed identifier.
    for (const char* bad : {"kim", "kim@", "kim@a b", "kim@<x>"}) EXPECT_EQ(NewArticleID(bad), "") << bad;
}

TEST(FoldHeader, FoldsAtBlanksAndKeepsTheNameWithItsFirstWord) {
    EXPECT_EQ(FoldHeader("Subject: short"), "Subject: short");
    // At 106 characters this is too long for one line, but its only blank follows the field name.
    // Folding there would leave the name alone on its line, so the field stays whole.
    std::string one = "References: <" + std::string(90, 'a') + "@b>";
    EXPECT_EQ(FoldHeader(one), one);
    std::string folded = FoldHeader("References: <" + std::string(40, 'a') + "@b> <" + std::string(40, 'c') + "@d>");
    // The line break goes in before the blank, which then opens the second line and marks it as a
    // continuation.
    EXPECT_EQ(folded, "References: <" + std::string(40, 'a') + "@b>\n <" + std::string(40, 'c') + "@d>");
}

TEST(IsDuplicateRefusal, OnlyTheServersDuplicateAfterTheArticle) {
    EXPECT_TRUE(IsDuplicateRefusal("441 435 Duplicate"));
    EXPECT_TRUE(IsDuplicateRefusal("441 duplicate article"));
    EXPECT_FALSE(IsDuplicateRefusal("441 Posting to this group not allowed"));
    // In NNTP, 440 refuses posting before any article is sent, so the word "duplicate" after it
    // cannot mean that the server already has this one.
    EXPECT_FALSE(IsDuplicateRefusal("440 duplicate"));
}

TEST(CancelLock, TheKeyOpensItsOwnArticlesLockAndNoOther) {
    PrivateFolder dir("canlock");
    std::string path = dir.Path() + "/cancel.key", secret, again, other;
    // The first call finds no file and creates the secret; the second call on the same path must
    // return that one again.
    ASSERT_TRUE(CancelSecret(path.c_str(), &secret));
    EXPECT_EQ(secret.size(), 32u);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Only the owner may read or write the file, since whoever has the secret can compute the key
    // for any article posted with it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_TRUE(CancelSecret(path.c_str(), &again));
    EXPECT_EQ(again, secret);
    std::string otherPath = dir.Path() + "/other.key";
    ASSERT_TRUE(CancelSecret(otherPath.c_str(), &other));
    EXPECT_NE(other, secret);

    const std::string id = "<abc@example.org>";
    // Both are computed from the secret and the Message-ID, so a key can be made again later
    // without storing anything for each article.
    std::string lock = CancelLock(secret, id), key = CancelKey(secret, id);
    EXPECT_EQ(lock.compare(0, 7, "sha256:"), 0);
    EXPECT_TRUE(KeyOpensLock(key, lock));
    // A lock field may list several locks separated by blanks; one that matches is enough, even
    // after one that does not.
    EXPECT_TRUE(KeyOpensLock(key, "sha256:AAAA " + lock));
    EXPECT_FALSE(KeyOpensLock(CancelKey(other, id), lock));
    // The identifier differs in a single letter, which shows that a key opens the lock of its own
    // article and not that of another posted with the same secret.
    EXPECT_FALSE(KeyOpensLock(CancelKey(secret, "<abd@example.org>"), lock));
    EXPECT_FALSE(KeyOpensLock(key, ""));
    // A file that holds no secret is not replaced by a new one: the locks
    // of the articles posted with it would no longer open.
    ASSERT_TRUE(WriteFile(path, "not a secret\r\n"));
    EXPECT_FALSE(CancelSecret(path.c_str(), &again));
    EXPECT_EQ(ReadFile(path), "not a secret\r\n");
}

}  // namespace
