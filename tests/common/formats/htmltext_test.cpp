// HTML as text: the corpus of mail-shaped messages against the text each
// should show, the layout rules case by case, the charset a document
// names, wrapping at any width, input that is not well formed, and that
// nothing a document points at is ever fetched.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "charset.h"
#include "cmime.h"
#include "files.h"
#include "htmltext.h"
#include "bodypart.h"

namespace fs = std::filesystem;

namespace {

// Parses and wraps in one step. Wrap ends its lines with CR LF; every CR is dropped, so the
// expected texts can be written with plain "\n".
std::string Html(const std::string& strHtml, int nColumns = 72) {
    CHTMLText text;
    text.Parse(strHtml);
    std::string out = text.Wrap(nColumns);
    // Compared as LF lines.
    std::string lf;
    for (char c : out)
        if (c != '\r') lf += c;
    return lf;
}

// The first text/html leaf of the message as the viewer converts it.
std::string HtmlPartAsText(const fs::path& path, int nColumns) {
    CMIMEMsg msg;
    // Failures come back as text in parentheses, so they show up in the caller's comparison as a
    // difference.
    if (!msg.Parse(path.c_str())) return "(does not parse)";
    for (CMIMEBodyPart* pPart = msg.FirstPart(); pPart; pPart = msg.NextPart()) {
        // The comparison is exact, so only a part that spells its type in lower case is picked.
        if (std::string(pPart->Type()) != "text" || std::string(pPart->SubType()) != "html") continue;
        std::string charset;
        // There is no break, so the last charset parameter counts if there are several.
        for (CMIMEParamTuple* p = pPart->FirstParam(); p; p = pPart->NextParam())
            if (std::string(p->Param()) == "charset") charset = p->Value();
        EXPECT_TRUE(pPart->Open());
        std::string body = ReadPartBody(pPart);
        pPart->Close();
        BOOL bUnknown;
        // A null charset means that the header named none, which leaves the choice to the
        // document's own meta element. An empty string is therefore turned into null here.
        std::string utf8 = HTMLBodyToUTF8(body, charset.empty() ? nullptr : charset.c_str(), &bUnknown);
        EXPECT_FALSE(bUnknown);
        return Html(utf8, nColumns);
    }
    return "(no HTML part)";
}

TEST(HTMLText, CorpusShowsAsExpected) {
    fs::path dir = fs::path(TEST_SOURCE_DIR) / "tests/fixtures/html";
    int nMessages = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".eml") continue;
        ++nMessages;
        fs::path expected = entry.path();
        // Each message has its expected text beside it under the same name with the extension
        // .txt; a message without one fails the test.
        expected.replace_extension(".txt");
        SCOPED_TRACE(entry.path().filename().string());
        ASSERT_TRUE(fs::exists(expected));
        std::string shown = HtmlPartAsText(entry.path(), 72);
        std::string want = ReadFile(expected);
        // A difference in the 5 MB digest is shown where it begins.
        auto mismatch = std::mismatch(shown.begin(), shown.end(), want.begin(), want.end());
        // The failure message shows 400 bytes starting 200 before this offset: for 1000 that is
        // 800 to 1200. Below 200 it starts at 0, since the subtraction would wrap.
        size_t at = static_cast<size_t>(mismatch.first - shown.begin());
        EXPECT_EQ(shown.size(), want.size());
        EXPECT_TRUE(mismatch.first == shown.end() && mismatch.second == want.end())
            << "differs at byte " << at << ":\n--- shown\n" << shown.substr(at > 200 ? at - 200 : 0, 400)
            << "\n--- expected\n" << want.substr(at > 200 ? at - 200 : 0, 400);
    }
    // Guards against a missing or emptied corpus, with which the loop would pass without checking
    // anything.
    EXPECT_GE(nMessages, 15);
}

struct Case {
    const char* pszName;
    const char* pszHtml;
    const char* pszText;
};

// Each row pairs markup with its layout. Table columns are padded to their widest cell: beside
// "ccc", "a" gets two spaces and then the " | " separator, while spaces at the end of a line are
// dropped. A tab in preformatted text goes to column 8. A list item with value 9 also moves the
// count, so the next is 10. An image with an empty alt or of one pixel shows nothing, but one with
// no alt shows "[image]".
const Case kCases[] = {
    {"white space collapses across elements", "<p>  one\n\t<b>two </b> <i> three</i>  </p>", "one two three\n"},
    {"paragraphs are apart, divs on lines", "<p>a</p><p>b</p><div>c</div><div>d</div>", "a\n\nb\n\nc\nd\n"},
    {"empty paragraphs make no lines", "<p>a</p><p>&nbsp;</p><p></p><p>b</p>", "a\n\nb\n"},
    {"br breaks, two make a blank line", "a<br>b<br><br>c<br><br><br><br>d", "a\nb\n\nc\n\nd\n"},
    {"headings", "<h1>Title</h1><h3>Sub</h3>text", "# Title\n\n### Sub\n\ntext\n"},
    {"lists", "<ul><li>a</li><li>b<ol><li>x</li><li>y</li></ol></li></ul>", "* a\n* b\n  1. x\n  2. y\n"},
    {"quotes", "<p>mine</p><blockquote>theirs<blockquote>older</blockquote></blockquote>",
     "mine\n\n> theirs\n>\n> > older\n"},
    {"link with text", "<a href='https://e.example/p'>page</a>", "page <https://e.example/p>\n"},
    {"link whose text is its address", "<a href='https://e.example/'>e.example</a> <a href='mailto:a@e.example'>a@e.example</a>",
     "e.example a@e.example\n"},
    {"links that lead nowhere", "<a href='#x'>top</a> <a href='javascript:go()'>go</a> <a>none</a>", "top go none\n"},
    {"an address folded over lines", "<a href='https://e.example/a\n   b'>x</a>", "x <https://e.example/ab>\n"},
    {"images", "<img alt='Logo'> <img alt=''> <img src='a.png'> <img src='p.gif' width='1' height='1'>",
     "[image: Logo] [image]\n"},
    {"entities", "&lt;&amp;&gt; &eacute; &#8364; &#x1F600; &quot;", "<&> \xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \"\n"},
    {"non-breaking spaces are spaces that stay", "a&nbsp;&nbsp;b", "a  b\n"},
    {"a soft hyphen shows nothing", "soft&shy;ware", "software\n"},
    {"what is not shown", "<head><title>T</title></head><style>s</style><script>x</script><p hidden>h</p>"
                          "<p style='DISPLAY : none'>n</p><p>shown</p>",
     "shown\n"},
    {"preformatted text keeps its spaces", "<pre>\n a  b\n\tc</pre>after", " a  b\n        c\n\nafter\n"},
    {"a table of text is rows of cells", "<table><tr><td>a</td><td>bb</td></tr><tr><td>ccc</td><td></td></tr></table>",
     "a   | bb\nccc |\n"},
    {"a frame table shows its cells one after the other",
     "<table><tr><td><table><tr><td>x</td><td>y</td></tr></table></td><td><ul><li>z</li></ul></td></tr></table>",
     "x | y\n\n* z\n"},
    {"a rule", "<div>a</div><hr><div>b</div>",
     "a\n------------------------------------------------------------------------\nb\n"},
    {"definitions", "<dl><dt>term</dt><dd>meaning</dd></dl>", "term\n    meaning\n"},
    {"ordered lists count from start and value", "<ol start=3><li>c</li><li value=9>i</li><li>j</li></ol>",
     "3. c\n9. i\n10. j\n"},
};

TEST(HTMLText, LaysOutEachKindOfElement) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(Html(c.pszHtml, 74), c.pszText);
    }
}

TEST(HTMLText, WrapsAtTheWidthWithHangingIndents) {
    // The document is parsed once and wrapped twice, so Wrap must leave the parsed content
    // unchanged.
    CHTMLText text;
    text.Parse("<ul><li>one two three four five six seven eight nine ten eleven twelve</li></ul>"
               "<blockquote>alpha beta gamma delta epsilon zeta eta theta iota kappa lambda</blockquote>"
               "<p>averyveryveryverylongwordthatcannotbreakanywhere short</p>");
    // Markers and quote prefixes count toward the width. "* one two three four" takes 20 columns
    // and "five" would make it 25, so it moves down, indented to stand under the text. "> alpha
    // beta gamma delta" is exactly 24 and fits. A word longer than the width is left whole on a
    // line of its own.
    EXPECT_EQ(text.Wrap(24),
              "* one two three four\r\n  five six seven eight\r\n  nine ten eleven twelve\r\n\r\n"
              "> alpha beta gamma delta\r\n> epsilon zeta eta theta\r\n> iota kappa lambda\r\n\r\n"
              "averyveryveryverylongwordthatcannotbreakanywhere\r\nshort\r\n");
    // The same layout at another width: only the lines change.
    std::string wide = text.Wrap(200);
    // Only the first block is compared, up to the blank line after the list; a break inside the
    // item would make it differ.
    EXPECT_EQ(wide.substr(0, wide.find("\r\n\r\n")), "* one two three four five six seven eight nine ten eleven twelve");
}

TEST(HTMLText, WideCharactersBreakWithoutSpaces) {
    // Twelve wide characters (24 cells) at 20 columns: ten, then two.
    std::string cjk;
    for (int i = 0; i < 12; ++i) cjk += "\xe4\xb8\x80";
    std::string shown = Html("<p>" + cjk + "</p>", 20);
    // Each character is three bytes but two columns wide, so the ten that fill 20 columns are 30
    // bytes, which is where the expected text is cut.
    EXPECT_EQ(shown, cjk.substr(0, 30) + "\n" + cjk.substr(30) + "\n");
}

TEST(HTMLText, CharsetFromTheHeaderThenTheMeta) {
    // The charset in the header wins over the one in the document: with iso-8859-1 in the header,
    // the byte E9 is read as an accented e although the meta element says utf-8. In the last row
    // the string literal is split after \xff because the following b would otherwise be read as
    // another hex digit.
    struct {
        const char* pszHeader;
        std::string strBody;
        const char* pszText;
    } cases[] = {
        {nullptr, "<meta charset=windows-1252><p>\x93q\x94</p>", "\xe2\x80\x9cq\xe2\x80\x9d\n"},
        {nullptr, "<meta http-equiv=content-type content='text/html;charset=KOI8-R'><p>\xf0</p>", "\xd0\x9f\n"},
        {"iso-8859-1", "<meta charset=utf-8><p>\xe9</p>", "\xc3\xa9\n"},
        // A <meta> after the body has begun names nothing.
        {nullptr, "<p>\xc3\xa9</p><meta charset=koi8-r>", "\xc3\xa9\n"},
        // What calls itself UTF-16 in 8-bit text is read as UTF-8.
        {nullptr, "<meta charset=utf-16><p>\xc3\xa9</p>", "\xc3\xa9\n"},
        // No charset anywhere: UTF-8, an invalid byte shown as U+FFFD.
        {nullptr, "<p>a\xff" "b</p>", "a\xef\xbf\xbd" "b\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.strBody);
        BOOL bUnknown;
        // The flag is set while the argument is evaluated, so the check on the next line sees this
        // row's result.
        EXPECT_EQ(Html(HTMLBodyToUTF8(c.strBody, c.pszHeader, &bUnknown)), c.pszText);
        EXPECT_FALSE(bUnknown);
    }
    BOOL bUnknown;
    // The converted text is ignored here; only the report that the charset name is not known
    // matters.
    HTMLBodyToUTF8("<p>x</p>", "x-no-such-charset", &bUnknown);
    EXPECT_TRUE(bUnknown);
}

TEST(HTMLText, SurvivesInputThatIsNotWellFormed) {
    std::string deep;
    // Leaves 200000 elements open at once. Code that recursed for each level would need a stack
    // that deep.
    for (int i = 0; i < 100000; ++i) deep += "<div><span>";
    deep += "deep";
    EXPECT_EQ(Html(deep), "deep\n");
    std::string tables;
    // Tables get their own case because they are laid out by cells. The innermost cell must come
    // out alone, without separators or blank lines from the 20000 tables around it.
    for (int i = 0; i < 20000; ++i) tables += "<table><tr><td>";
    tables += "cell";
    EXPECT_EQ(Html(tables), "cell\n");
    // The length is given because the text contains a NUL, at which a plain C string would end: a,
    // NUL, b, the three bytes of the tag and c make 7. The NUL is shown as U+FFFD.
    EXPECT_EQ(Html(std::string("a\0b<p>c", 7)), "a\xef\xbf\xbd" "b\n\nc\n");
    // How the broken markup itself is shown is left open; the text after it must still appear and
    // end its line.
    EXPECT_NE(Html("<<<>>>&&&;;<p <p <a href=>x").find("x\n"), std::string::npos);
    // No input gives no output, not even an empty line.
    EXPECT_EQ(Html(""), "");
}

// A listening socket that counts the connections made to it.
class CListener {
public:
    CListener() {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        // Zeroed, so the port is 0 and the system picks a free one, which keeps parallel runs from
        // colliding. getsockname then reads back which port it was.
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        // From here on the system completes connections by itself and queues them, so one can be
        // noticed without accept ever being called.
        listen(m_fd, 16);
        socklen_t n = sizeof sa;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &n);
        m_port = ntohs(sa.sin_port);
    }
    ~CListener() { close(m_fd); }
    int Port() const { return m_port; }
    // Whether anyone connected within ms milliseconds.
    bool Connected(int ms) {
        pollfd p{m_fd, POLLIN, 0};
        // A listening socket becomes readable when a connection waits in its queue. A timeout
        // gives 0 and an error -1, and both count as not connected.
        return poll(&p, 1, ms) > 0;
    }

private:
    int m_fd;
    int m_port = 0;
};

TEST(HTMLText, FetchesNothingADocumentPointsAt) {
    CListener listener;
    // The port is still 0 if the socket could not be set up, and then the test would pass without
    // having listened at all.
    ASSERT_GT(listener.Port(), 0);
    std::string url = "http://127.0.0.1:" + std::to_string(listener.Port());
    // Every address leads to the listener, one for each way a document can ask for something:
    // document type, style sheet, base, refresh, background, image, frame, object and inline
    // style.
    std::string html = "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" \"" + url +
                       "/strict.dtd\"><html><head><link rel=stylesheet href=\"" + url + "/s.css\">"
                       "<base href=\"" + url + "/\"><meta http-equiv=refresh content=\"0;url=" + url +
                       "/r\"></head><body background=\"" + url + "/bg.gif\"><img src=\"" + url +
                       "/pixel.gif\" alt=\"pixel\"><iframe src=\"" + url + "/f\"></iframe><object data=\"" + url +
                       "/o\"></object><p style=\"background:url(" + url + "/u.png)\">text &ext;</p></body></html>";
    BOOL bUnknown;
    // The image appears only as its alt text, and the entity that HTML does not define stays as it
    // was written.
    EXPECT_EQ(Html(HTMLBodyToUTF8(html, nullptr, &bUnknown)), "[image: pixel]\n\ntext &ext;\n");
    // Checked after the conversion with a wait of 200 milliseconds, so a connection started in the
    // background would be noticed as well.
    EXPECT_FALSE(listener.Connected(200));
}

}  // namespace
