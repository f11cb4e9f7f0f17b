// The MIME parser over fixture messages and generated ones: the leaf walk,
// headers, lines, failures, hostile input, and agreement with Python's
// email package on every leaf's type, subtype, encoding and decoded body.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cbase64.h"
#include "cmime.h"
#include "qpdecode.h"
#include "formats_fixture.h"

namespace {

const std::string kFixtures = TEST_SOURCE_DIR "/tests/fixtures/mime/";

std::string Lower(std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

bool EndsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

std::string Describe(CMIMEBodyPart* pPart) {
    return std::string(pPart->Type()) + " " + pPart->SubType() + " " + pPart->Encoding();
}

std::vector<std::string> Leaves(CMIMEMsg& msg) {
    std::vector<std::string> leaves;
    for (CMIMEBodyPart* pPart = msg.FirstPart(); pPart; pPart = msg.NextPart()) leaves.push_back(Describe(pPart));
    return leaves;
}

// The part's lines as the viewer reads them, joined.
std::string Text(CMIMEBodyPart* pPart, int nLen = 1000) {
    std::string text;
    EXPECT_TRUE(pPart->Open());
    std::vector<char> line(static_cast<size_t>(nLen));
    for (int n = pPart->FirstLine(line.data(), nLen); n >= 0; n = pPart->NextLine(line.data(), nLen))
        text.append(line.data(), static_cast<size_t>(n));
    pPart->Close();
    return text;
}

std::string Params(CMIMEBodyPart* pPart) {
    std::string params;
    for (CMIMEParamTuple* p = pPart->FirstParam(); p; p = pPart->NextParam())
        params += std::string(p->Param()) + "=" + p->Value() + ";";
    return params;
}

class CMIMETest : public TempDir {};

TEST_F(CMIMETest, PlainMessageIsOneTextPart) {
    const std::string path = kFixtures + "plain.eml";
    CMIMEMsg msg;
    ASSERT_TRUE(msg.Parse(path.c_str()));
    EXPECT_EQ(Leaves(msg), std::vector<std::string>{"text plain 7bit"});
    CMIMEBodyPart* pPart = msg.FirstPart();
    EXPECT_EQ(Params(pPart), "");
    EXPECT_EQ(Text(pPart), ReadFile(path));
    EXPECT_EQ(msg.NextPart(), nullptr);
    EXPECT_EQ(msg.CurrentPart(), pPart);
}

TEST_F(CMIMETest, MixedWithPreambleAndEpilogue) {
    CMIMEMsg msg;
    ASSERT_TRUE(msg.Parse((kFixtures + "mixed.eml").c_str()));
    EXPECT_EQ(Leaves(msg),
              (std::vector<std::string>{"text plain quoted-printable", "application octet-stream base64"}));
    CMIMEBodyPart* pText = msg.FirstPart();
    EXPECT_EQ(Params(pText), "charset=us-ascii;");
    // The part's own header lines come first; its last line has no line end.
    EXPECT_EQ(Text(pText),
              "Content-Type: text/plain; charset=\"us-ascii\"\r\n"
              "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
              "Caf=E9 au lait =\r\ncosts 2 =3D 2.");
    CMIMEBodyPart* pData = msg.NextPart();
    ASSERT_NE(pData, nullptr);
    EXPECT_EQ(Params(pData), "name=data.bin;");
    const std::string data = Text(pData);
    EXPECT_EQ(data.find("preamble"), std::string::npos);
    EXPECT_EQ(data.find("epilogue"), std::string::npos);
    EXPECT_NE(data.find("\r\n\r\nAAECAwQF"), std::string::npos);
    EXPECT_TRUE(EndsWith(data, "/w=="));
    EXPECT_EQ(msg.NextPart(), nullptr);
    EXPECT_EQ(msg.CurrentPart(), pData);
    // The root carries the folded header's boundary.
    ASSERT_NE(pData->Parent(), nullptr);
    EXPECT_EQ(Params(pData->Parent()), "boundary==_ Boundary 0123abc;");
    EXPECT_EQ(pData->Parent()->FirstChild(), pText);
    EXPECT_EQ(pText->Sibling(), pData);
}

TEST_F(CMIMETest, NestedMultipartWalksInnerLeavesFirst) {
    CMIMEMsg msg;
    ASSERT_TRUE(msg.Parse((kFixtures + "nested.eml").c_str()));
    ASSERT_EQ(Leaves(msg), (std::vector<std::string>{"TEXT PLAIN 8bit", "text html Quoted-Printable",
                                                     "image gif BASE64"}));
    CMIMEBodyPart* pPlain = msg.FirstPart();
    EXPECT_EQ(Params(pPlain), "CHARSET=ISO-8859-1;");
    CMIMEBodyPart* pAlternative = pPlain->Parent();
    ASSERT_NE(pAlternative, nullptr);
    EXPECT_EQ(Describe(pAlternative), "multipart alternative 7bit");
    EXPECT_EQ(Params(pAlternative), "boundary=inner (not a comment);");
    ASSERT_NE(pAlternative->Parent(), nullptr);
    EXPECT_EQ(pAlternative->Parent()->Parent(), nullptr);
    EXPECT_NE(Text(pPlain).find("Plain text."), std::string::npos);
    CMIMEBodyPart* pHtml = msg.NextPart();
    // The inner closing delimiter is the last line of the inner part.
    EXPECT_TRUE(EndsWith(Text(pHtml), "\r\n\r\n<p>HTML =3D text.</p>"));
    CMIMEBodyPart* pGif = msg.NextPart();
    EXPECT_TRUE(EndsWith(Text(pGif), "\r\n\r\nR0lGODlhAQABAAAAACw="));
    EXPECT_EQ(pGif->Parent(), pAlternative->Parent());
    EXPECT_EQ(msg.NextPart(), nullptr);
    EXPECT_EQ(msg.FirstPart(), pPlain);
}

// A part that has no blank line takes no headers from the text after it.
TEST_F(CMIMETest, PartsWithoutHeaderBlocks) {
    CMIMEMsg msg;
    ASSERT_TRUE(msg.Parse((kFixtures + "headerless.eml").c_str()));
    EXPECT_EQ(Leaves(msg), (std::vector<std::string>{"text plain 7bit", "image png base64", "text plain 7bit"}));
    EXPECT_EQ(Text(msg.FirstPart()), "just text, no header block");
}

TEST_F(CMIMETest, HeadersTable) {
    const struct {
        const char* pszHeaders;
        const char* pszDescription;
        const char* pszParams;
    } cases[] = {
        {"Content-Type: TEXT/PLAIN; charset=\"us-ascii\"", "TEXT PLAIN 7bit", "charset=us-ascii;"},
        {"Content-Type: text/plain (a comment); charset=us-ascii", "text plain 7bit", "charset=us-ascii;"},
        {"Content-Type: text/plain;\r\n\tcharset=us-ascii;\r\n  format=flowed", "text plain 7bit",
         "charset=us-ascii;format=flowed;"},
        {"Content-Type: text/plain; name=\"a \\\"b\\\" c\"", "text plain 7bit", "name=a \"b\" c;"},
        {"Content-Type: text/html;", "text html 7bit", ""},
        {"Content-Type: text/plain; charset", "text plain 7bit", ""},
        {"Content-Type: image", "text plain 7bit", ""},
        {"Content-Type: image/", "text plain 7bit", ""},
        {"Content-Type : image/gif", "image gif 7bit", ""},
        {"X-Content-Type: image/gif", "text plain 7bit", ""},
        {"Content-Type image/gif", "text plain 7bit", ""},
        {"MIME-Version: 1.0 (by hand)\r\nContent-Type: image/gif", "image gif 7bit", ""},
        {"MIME-Version: 1.1\r\nContent-Type: image/gif", "image gif 7bit", ""},
        {"Content-Transfer-Encoding: base64 (a comment)", "text plain base64", ""},
        {"Content-Transfer-Encoding: base64 x", "text plain base64", ""},
        {"Content-Transfer-Encoding: \"base64\"", "text plain 7bit", ""},
        {"Content-Type: image/gif\r\nContent-Type: text/html", "text html 7bit", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszHeaders);
        const std::string path = Write("h.eml", std::string(c.pszHeaders) + "\r\n\r\nbody\r\n");
        CMIMEMsg msg;
        ASSERT_TRUE(msg.Parse(path.c_str()));
        CMIMEBodyPart* pPart = msg.FirstPart();
        EXPECT_EQ(Describe(pPart), c.pszDescription);
        EXPECT_EQ(Params(pPart), c.pszParams);
    }
}

// Malformed multiparts, common in truncated and badly made mail, are shown
// as mail readers show them: a body that cannot be split is one text part,
// a part still open at the end of the body runs to that end, and an inner
// multipart that reuses its parent's boundary ends at the parent's next
// delimiter.
TEST_F(CMIMETest, MalformedMultipartsAreShownNotRefused) {
    const std::string kHead = "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n";
    const std::string kNoBoundary = ReadFile(kFixtures + "noboundary.eml");
    const struct {
        const char* pszName;
        std::string message;
        std::vector<std::string> leaves;  // "type subtype encoding|text"
    } cases[] = {
        {"no boundary parameter", kNoBoundary, {"text plain 7bit|" + kNoBoundary}},
        {"empty boundary", "Content-Type: multipart/mixed; boundary=\"\"\r\n\r\n--\r\nx\r\n",
         {"text plain 7bit|Content-Type: multipart/mixed; boundary=\"\"\r\n\r\n--\r\nx\r\n"}},
        {"no closing delimiter",
         ReadFile(kFixtures + "noclose.eml"),
         {"text plain 7bit|Content-Type: text/plain\r\n\r\ntext",
          "text plain 7bit|Content-Type: text/plain\r\n\r\nthe last part never ends"}},
        {"no delimiter at all", kHead + "just text\r\n", {"text plain 7bit|" + kHead + "just text\r\n"}},
        {"closing delimiter first", kHead + "--b--\r\n--b\r\n\r\ntext\r\n",
         {"text plain 7bit|" + kHead + "--b--\r\n--b\r\n\r\ntext\r\n"}},
        {"delimiter line without line end", kHead + "--b\r\n\r\ntext\r\n--b", {"text plain 7bit|\r\ntext"}},
        {"truncated inside a delimiter", kHead + "--b\r\n\r\ntext\r\n--", {"text plain 7bit|\r\ntext\r\n--"}},
        {"inner multipart never closed",
         kHead + "--b\r\nContent-Type: multipart/x; boundary=c\r\n\r\n--c\r\n\r\nx\r\n--b\r\n\r\ny\r\n--b--\r\n",
         {"text plain 7bit|\r\nx", "text plain 7bit|\r\ny"}},
        {"inner multipart reusing the boundary",
         kHead + "--b\r\nContent-Type: multipart/alternative; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
                 "plain\r\n--b\r\nContent-Type: text/html\r\n\r\n<p>html</p>\r\n--b--\r\n",
         {"text plain 7bit|Content-Type: multipart/alternative; boundary=b\r\n",
          "text plain 7bit|Content-Type: text/plain\r\n\r\nplain",
          "text html 7bit|Content-Type: text/html\r\n\r\n<p>html</p>"}},
        {"headers only, claiming multipart", "Content-Type: multipart/mixed; boundary=b\r\n",
         {"text plain 7bit|Content-Type: multipart/mixed; boundary=b\r\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        CMIMEMsg msg;
        ASSERT_TRUE(msg.Parse(Write("f.eml", c.message).c_str()));
        std::vector<std::string> leaves;
        for (CMIMEBodyPart* pPart = msg.FirstPart(); pPart; pPart = msg.NextPart())
            leaves.push_back(Describe(pPart) + "|" + Text(pPart));
        EXPECT_EQ(leaves, c.leaves);
    }
    CMIMEMsg msg;
    EXPECT_FALSE(msg.Parse((m_dir / "missing.eml").string().c_str()));
}

// The blank line ends the header block even when the body's first line
// begins with white space: that line is body, not a continuation.
TEST_F(CMIMETest, BlankLineIsNeverFolded) {
    const std::string multipart =
        "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
        "  This is a message in MIME format.\r\n"
        "--b\r\nContent-Type: text/html\r\n\r\n<p>x</p>\r\n"
        "--b\r\nContent-Type: image/gif\r\nContent-Transfer-Encoding: base64\r\n\r\nR0lG\r\n--b--\r\n";
    CMIMEMsg msg;
    ASSERT_TRUE(msg.Parse(Write("m.eml", multipart).c_str()));
    EXPECT_EQ(Leaves(msg), (std::vector<std::string>{"text html 7bit", "image gif base64"}));
    EXPECT_EQ(Text(msg.FirstPart()), "Content-Type: text/html\r\n\r\n<p>x</p>");

    const std::string plain = "Subject: x\r\n\r\n\tIndented first line\r\nContent-Transfer-Encoding: base64\r\n";
    CMIMEMsg plainMsg;
    ASSERT_TRUE(plainMsg.Parse(Write("p.eml", plain).c_str()));
    EXPECT_EQ(Leaves(plainMsg), std::vector<std::string>{"text plain 7bit"});
}

TEST_F(CMIMETest, ClosingDelimiterMayEndTheFile) {
    const std::string message =
        "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\none\r\n--b\r\n\r\n\r\n--b\r\n--b--";
    CMIMEMsg msg;
    ASSERT_TRUE(msg.Parse(Write("m.eml", message).c_str()));
    std::vector<std::string> texts;
    for (CMIMEBodyPart* p = msg.FirstPart(); p; p = msg.NextPart()) texts.push_back(Text(p));
    EXPECT_EQ(texts, (std::vector<std::string>{"\r\none", "\r\n", ""}));
}

TEST_F(CMIMETest, LinesComeInPiecesOfTheBuffer) {
    const std::string longLine = std::string(2498, 'x') + "\r\n";
    const std::string path = Write("long.eml", "Subject: long\r\n\r\n" + longLine + "a\nb\r\nlast");
    CMIMEMsg msg;
    ASSERT_TRUE(msg.Parse(path.c_str()));
    CMIMEBodyPart* pPart = msg.FirstPart();
    ASSERT_TRUE(pPart->Open());
    char szLine[1000];
    std::vector<int> lengths;
    for (int n = pPart->FirstLine(szLine, sizeof szLine); n >= 0; n = pPart->NextLine(szLine, sizeof szLine))
        lengths.push_back(n);
    EXPECT_EQ(lengths, (std::vector<int>{15, 2, 999, 999, 502, 5, 4}));
    EXPECT_EQ(pPart->NextLine(szLine, sizeof szLine), -1);
    pPart->Close();
}

std::string Nested(int nLevels) {
    std::string message = "Content-Type: text/plain\r\n\r\ninnermost";
    for (int i = 0; i < nLevels; ++i) {
        std::string b = "b" + std::to_string(i);
        message = "Content-Type: multipart/mixed; boundary=" + b + "\r\n\r\n--" + b + "\r\n" + message + "\r\n--" + b +
                  "--\r\n";
    }
    return message;
}

TEST_F(CMIMETest, DeepNestingFailsCleanly) {
    CMIMEMsg shallow;
    ASSERT_TRUE(shallow.Parse(Write("shallow.eml", Nested(10)).c_str()));
    EXPECT_EQ(Leaves(shallow), std::vector<std::string>{"text plain 7bit"});
    EXPECT_EQ(Text(shallow.FirstPart()), "Content-Type: text/plain\r\n\r\ninnermost");
    CMIMEMsg deep;
    EXPECT_FALSE(deep.Parse(Write("deep.eml", Nested(200)).c_str()));
}

// Whatever a message holds, the parse ends, and every leaf it yields has
// strings for its fields, is no multipart and lies inside the file after
// the leaf before it.
void CheckParse(const std::string& path, const std::string& bytes) {
    CMIMEMsg msg;
    if (!msg.Parse(path.c_str())) return;
    size_t nAfterPrevious = 0;
    for (CMIMEBodyPart* pPart = msg.FirstPart(); pPart; pPart = msg.NextPart()) {
        ASSERT_NE(pPart->Type(), nullptr);
        ASSERT_NE(pPart->SubType(), nullptr);
        ASSERT_NE(pPart->Encoding(), nullptr);
        ASSERT_NE(Lower(pPart->Type()), "multipart");
        const std::string text = Text(pPart, 37);
        size_t nAt = bytes.find(text, nAfterPrevious);
        ASSERT_NE(nAt, std::string::npos);
        nAfterPrevious = nAt + text.size();
    }
}

TEST_F(CMIMETest, TruncatedAndMangledMessagesParseOrFailCleanly) {
    std::mt19937 random(4711);
    for (const char* pszName : {"mixed.eml", "nested.eml", "headerless.eml", "noclose.eml"}) {
        SCOPED_TRACE(pszName);
        const std::string bytes = ReadFile(kFixtures + pszName);
        for (size_t n = 0; n <= bytes.size(); ++n) {
            const std::string prefix = bytes.substr(0, n);
            CheckParse(Write("t.eml", prefix), prefix);
        }
        for (int i = 0; i < 300; ++i) {
            std::string mangled = bytes;
            for (int j = 0; j < 4; ++j) {
                size_t at = random() % mangled.size();
                const char replacements[] = {'\r', '\n', '-', ' ', '\t', ';', '"', '(', '\0', '\xff'};
                mangled[at] = replacements[random() % sizeof replacements];
            }
            CheckParse(Write("m.eml", mangled), mangled);
        }
    }
}

std::vector<std::string> PythonLeaves(const std::string& path) {
    const std::string command =
        std::string(PYTHON3) + " " TEST_SOURCE_DIR "/tests/common/formats/mime_leaves.py '" + path + "'";
    std::vector<std::string> leaves;
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    if (!pipe) return leaves;
    std::string output;
    char szBuffer[4096];
    for (size_t n; (n = fread(szBuffer, 1, sizeof szBuffer, pipe)) > 0;) output.append(szBuffer, n);
    EXPECT_EQ(pclose(pipe), 0) << command;
    for (size_t at = 0; at < output.size();) {
        size_t end = output.find('\n', at);
        if (end == std::string::npos) end = output.size();
        leaves.push_back(output.substr(at, end - at));
        at = end + 1;
    }
    return leaves;
}

std::string Hex(const std::string& bytes) {
    static const char szDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char uch : bytes) {
        hex += szDigits[uch >> 4];
        hex += szDigits[uch & 15];
    }
    return hex;
}

// The body of a leaf decoded as the viewer decodes it: the lines after the
// part's blank line (all of them when it has none) through the base64 or
// quoted-printable decoder with its 1000-byte buffers.
std::string DecodedBody(CMIMEBodyPart* pPart) {
    const std::string encoding = Lower(pPart->Encoding());
    std::vector<std::string> lines;
    EXPECT_TRUE(pPart->Open());
    char szLine[1000];
    for (int n = pPart->FirstLine(szLine, sizeof szLine); n >= 0; n = pPart->NextLine(szLine, sizeof szLine))
        lines.emplace_back(szLine, static_cast<size_t>(n));
    pPart->Close();
    size_t nFirst = 0;
    while (nFirst < lines.size() && lines[nFirst] != "\r\n") ++nFirst;
    nFirst = nFirst < lines.size() ? nFirst + 1 : 0;

    CBase64Dec dec;
    std::string body;
    for (size_t i = nFirst; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (encoding == "base64") {
            unsigned char uchBuffer[1000];
            int n = dec.DecodeLine(line.c_str(), static_cast<int>(line.size()), uchBuffer, sizeof uchBuffer);
            EXPECT_GE(n, 0) << line;
            if (n > 0) body.append(reinterpret_cast<char*>(uchBuffer), static_cast<size_t>(n));
        } else if (encoding == "quoted-printable") {
            char szText[1000];
            int n = ConvertQPToText(line.c_str(), szText, sizeof szText);
            body.append(szText, static_cast<size_t>(n));
        } else {
            body += line;
        }
    }
    if (encoding != "base64") {
        for (size_t at; (at = body.find("\r\n")) != std::string::npos;) body.replace(at, 2, "\n");
    }
    return body;
}

// Python's email package reads the same leaves, with the same type, subtype
// and encoding, and decodes each body to the same bytes as the viewer.
TEST_F(CMIMETest, LeavesAgreeWithPythonEmail) {
    for (const char* pszName : {"plain.eml", "mixed.eml", "nested.eml", "headerless.eml", "realistic.eml", "noclose.eml"}) {
        SCOPED_TRACE(pszName);
        const std::string path = kFixtures + pszName;
        CMIMEMsg msg;
        ASSERT_TRUE(msg.Parse(path.c_str()));
        std::vector<std::string> ours;
        for (CMIMEBodyPart* pPart = msg.FirstPart(); pPart; pPart = msg.NextPart()) {
            const std::string encoding = Lower(pPart->Encoding());
            std::string body = "-";
            if (encoding == "base64" || encoding == "quoted-printable" || encoding == "7bit" ||
                encoding == "8bit" || encoding == "binary") {
                body = Hex(DecodedBody(pPart));
                if (body.empty()) body = "empty";
            }
            ours.push_back(Lower(Describe(pPart)) + " " + body);
        }
        const std::vector<std::string> theirs = PythonLeaves(path);
        ASSERT_FALSE(theirs.empty());
        EXPECT_EQ(ours, theirs);
    }
}

TEST(CMIMEParamTuple, CopiesAndAssignment) {
    CMIMEParamTuple a("charset", "us-ascii");
    CMIMEParamTuple b(a);
    a.Value("koi8-r");
    EXPECT_STREQ(b.Value(), "us-ascii");
    b = b;
    EXPECT_STREQ(b.Param(), "charset");
    b = a;
    EXPECT_STREQ(b.Value(), "koi8-r");
    EXPECT_NE(b.Value(), a.Value());
    a.Param(nullptr);
    EXPECT_EQ(a.Param(), nullptr);
    CMIMEParamList list;
    list.Add(&a);
    list.Insert(&b);
    EXPECT_STREQ(list.First()->Param(), "charset");
    EXPECT_EQ(list.Next()->Param(), nullptr);
    EXPECT_EQ(list.Next(), nullptr);
}

TEST(CMIMEMsgDeathTest, NullFileName) {
    CMIMEMsg msg;
    EXPECT_DEATH(msg.Parse(nullptr), "pszFilename != NULL");
}

}  // namespace
