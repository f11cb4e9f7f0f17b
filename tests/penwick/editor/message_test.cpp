// The message file a send writes: its whole layout, the address parsing and
// header folding, the subject, and the text part's encodings.
#include <regex>
#include <sstream>

#include "editorfixture.h"
#include "penwickr.h"

namespace {

using namespace editortest;

// First and Next keep their place inside the list itself, so the list is taken by non-const
// reference and two walks over the same list can't be interleaved. The strings are copied out, in
// list order.
std::vector<std::string> Items(CAddrList& list) {
    std::vector<std::string> v;
    for (char* p = list.First(); p; p = list.Next()) v.push_back(p);
    return v;
}

// Splits at LF only, so a line of a CRLF text keeps its CR at the end; the attachment and encoding
// tests count on that. A final LF adds no empty line, and a last line without one is still
// returned.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) v.push_back(line);
    return v;
}

// Quoted-printable back to bytes, soft breaks joined: what a reader sees.
std::string DecodeQP(const std::string& body) {
    // Expects LF line ends, since a soft break is recognised as "=" directly followed by "\n";
    // callers drop the CRs first.
    std::string out;
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '=') {
            out += body[i];
        } else if (body[i + 1] == '\n') {
            // Steps onto the LF; the loop's own increment then passes it, so neither character of
            // the soft break reaches the output.
            ++i;
        } else {
            // "=E9" becomes the single byte 0xE9. A "=" with no hex digit after it makes std::stoi
            // throw, which fails the test instead of passing bad encoding through.
            out += static_cast<char>(std::stoi(body.substr(i + 1, 2), nullptr, 16));
            i += 2;
        }
    }
    return out;
}

// The To field as typed, and what the message gets from it: the header
// the editor writes (display names kept, quoted or encoded as they need)
// and the envelope (bare addresses); a field that does not read is
// refused, with the addresses before the bad one kept.
TEST(AddressStringToList, FieldsGiveHeadersWithNamesAndAnEnvelopeOfBareAddresses) {
#if defined(WIN16)
    // The same letter is one byte in ISO-8859-1 and two in UTF-8, so both the typed field and the
    // expected encoded word depend on the build.
    const std::string o = "\xf6", encoded = "=?iso-8859-1?Q?J=F6rg?=";
#else
    const std::string o = "\xc3\xb6", encoded = "=?utf-8?Q?J=C3=B6rg?=";
#endif
    // Sets the length limit from both sides: 67 letters and the 12 characters of "@example.org"
    // make 79, which is accepted, while the case with one more "a" makes 80 and is refused.
    const std::string s67(67, 'a');
    struct {
        std::string field;
        bool bResult;
        std::string header;                  // the To header written
        std::vector<std::string> envelope;   // the recipients
    } cases[] = {
        {"ann@example.org, bob@example.org", true, "To: ann@example.org, bob@example.org\n",
         {"ann@example.org", "bob@example.org"}},
        {"Sales Team <sales@example.org>", true, "To: Sales Team <sales@example.org>\n", {"sales@example.org"}},
        {"\"Doe, John\" <jd@example.org>\r\n\"x@y\" <x@example.org>", true,
         "To: \"Doe, John\" <jd@example.org>, \"x@y\" <x@example.org>\n", {"jd@example.org", "x@example.org"}},
        {"Team: a@example.org, B <b@example.org>;", true, "To: a@example.org, B <b@example.org>\n",
         {"a@example.org", "b@example.org"}},
        {"ann@example.org (Ann Smith)", true, "To: Ann Smith <ann@example.org>\n", {"ann@example.org"}},
        {"J" + o + "rg <j@example.org>", true, "To: " + encoded + " <j@example.org>\n", {"j@example.org"}},
        {"one@example.org\r\n\r\n  two@example.org  \r\n", true, "To: one@example.org, two@example.org\n",
         {"one@example.org", "two@example.org"}},
        {",, \t ,\r\n", true, "", {}},
        {"x@example.org, " + s67 + "@example.org", true, "To: x@example.org,\n    " + s67 + "@example.org\n",
         {"x@example.org", s67 + "@example.org"}},
        {"x@example.org, a" + s67 + "@example.org, y@example.org", false, "To: x@example.org\n", {"x@example.org"}},
        {"x@example.org, Sales Team, y@example.org", false, "To: x@example.org\n", {"x@example.org"}},
        {"bare", false, "", {}},
    };
    for (const auto& c : cases) {
        // Fresh lists for each case, because OutputAddrList appends to total and would otherwise
        // carry recipients over from the case before.
        CAddrList list, total;
        EXPECT_EQ(AddressStringToList(c.field.c_str(), &list) != FALSE, c.bResult) << c.field;
        std::ostringstream os;
        // Run after a refused field too: the list then holds the addresses read before the bad
        // one, and both header and envelope must show exactly those. A field of separators alone
        // leaves the list empty and writes no header, not even "To: ".
        OutputAddrList("To: ", &list, &total, os);
        EXPECT_EQ(os.str(), c.header) << c.field;
        EXPECT_EQ(Items(total), c.envelope) << c.field;
    }
}

TEST(OutputAddrList, FoldsAtSeventyTwoWithCommasAndFourSpaces) {
    CAddrList twelve, one, none, total;
    for (int i = 0; i < 12; ++i) twelve.Add(("user" + std::to_string(i) + "@ex.org").substr(0, 10).c_str());
    one.Add(std::string(90, 'q').c_str());
    std::ostringstream os;
    OutputAddrList("To: ", &twelve, &total, os);
    OutputAddrList("Cc: ", &one, &total, os);
    // An empty list must add neither a header line nor a recipient; the count of four lines below,
    // three for To and one for Cc, depends on it.
    OutputAddrList("Cc: ", &none, &total, os);
    std::vector<std::string> lines = SplitLines(os.str());
    ASSERT_EQ(lines.size(), 4u) << os.str();
    EXPECT_EQ(lines[0], "To: user0@ex.o, user1@ex.o, user2@ex.o, user3@ex.o, user4@ex.o,");
    EXPECT_EQ(lines[1], "    user5@ex.o, user6@ex.o, user7@ex.o, user8@ex.o, user9@ex.o,");
    EXPECT_EQ(lines[2], "    user10@ex., user11@ex.");
    EXPECT_EQ(lines[3], "Cc: " + std::string(90, 'q'));  // the first line takes its address whole
    // total gathers over all three calls, so the envelope is the To addresses followed by the Cc
    // one, in the order of the calls.
    std::vector<std::string> all = Items(twelve);
    all.push_back(std::string(90, 'q'));
    EXPECT_EQ(Items(total), all);
}

// A name with 8-bit bytes, in From or before an address of To or Cc, goes
// as encoded words; plain names and bare addresses go as they stand.
TEST(EncodedPhrase, EightBitNamesGoAsEncodedWordsAndPlainOnesUnchanged) {
#if defined(WIN16)
    const std::string e = "\xe9", q = "=E9", open = "=?iso-8859-1?Q?";
#else
    // q is e as it looks inside an encoded word, and open is the start that each such word must
    // have.
    const std::string e = "\xc3\xa9", q = "=C3=A9", open = "=?utf-8?Q?";
#endif
    struct {
        std::string name, phrase;
    } cases[] = {
        {"Test User", "Test User"},
        {"\"Doe, J.\"", "\"Doe, J.\""},
        {"Ren" + e + " Dupr" + e, open + "Ren" + q + "_Dupr" + q + "?="},
        {"\"Ren" + e + ", A.\"", open + "Ren" + q + "=2C_A=2E?="},
    };
    for (const auto& c : cases) EXPECT_EQ(EncodedPhrase(c.name.c_str()), c.phrase) << c.name;
    // A long name is split into words of at most 75 characters.
    std::string longName;
    // Forty letters can't fit one word in either build: in UTF-8 each takes six characters
    // ("=C3=A9"), 240 in all, and in ISO-8859-1 three, 120 in all.
    for (int i = 0; i < 40; ++i) longName += e;
    std::string phrase = EncodedPhrase(longName.c_str());
    // Extraction by whitespace separates the words whether a space or a folded line stands between
    // them.
    std::istringstream words(phrase);
    int nWords = 0;
    for (std::string w; words >> w; ++nWords) {
        EXPECT_LE(w.size(), 75u) << w;
        // rfind with position 0 looks at the start alone, so this asks whether the word begins
        // with open. Each word has to name its charset and encoding again, as it is decoded by
        // itself.
        EXPECT_EQ(w.rfind(open, 0), 0u) << w;
    }
    EXPECT_GT(nWords, 1) << phrase;

    // These entries are added directly in the list's own form, name and address with no space
    // between. OutputAddrList puts in the space, encodes the name if it has to, and passes only
    // the part within the angle brackets to total.
    CAddrList list, total;
    list.Add("plain@ex.org");
    list.Add(("Ren" + e + "<rd@ex.org>").c_str());
    list.Add("Ann<ann@ex.org>");
    std::ostringstream os;
    OutputAddrList("To: ", &list, &total, os);
    EXPECT_EQ(os.str(), "To: plain@ex.org, " + open + "Ren" + q + "?= <rd@ex.org>, Ann <ann@ex.org>\n");
    EXPECT_EQ(Items(total), (std::vector<std::string>{"plain@ex.org", "rd@ex.org", "ann@ex.org"}));
}

TEST(OutputSubject, BreaksBecomeSpacesAndEightBitGoesAsEncodedWords) {
    // An empty subject writes no header at all, and a CR LF pair turns into one space, not two.
    // Within an encoded word a space is written as "_", so a real "_" has to be escaped, as do "="
    // and "?".
    struct {
        std::string subject;
        std::string header;
    } cases[] = {
        {"", ""},
        {"Lunch at noon", "Subject: Lunch at noon\n"},
        {"Two\r\nlines\nand\rmore", "Subject: Two lines and more\n"},
#if defined(WIN16)
        {"Caf\xe9 = 100% _ok?", "Subject: =?iso-8859-1?Q?Caf=E9_=3D_100=25_=5Fok=3F?=\n"},
        {"R\xe9sum\xe9 " + std::string(60, 'x') + " \xfc" + std::string(30, 'y'),
         "Subject: =?iso-8859-1?Q?R=E9sum=E9_xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx?=\n"
         " =?iso-8859-1?Q?xxxxxxxxxxxxxxxxxxxxx_=FCyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy?=\n"},
#else
        {"Caf\xc3\xa9 = 100% _ok?", "Subject: =?utf-8?Q?Caf=C3=A9_=3D_100=25_=5Fok=3F?=\n"},
        // A character's bytes stay in one word.
        {[] {
             std::string s;
             // Each letter is two bytes and takes six characters encoded, so a word cut by length
             // alone could part the two bytes.
             for (int i = 0; i < 30; ++i) s += "\xc3\xa9";
             return s;
         }(),
         [] {
             auto word = [](int n) {
                 std::string w;
                 for (int i = 0; i < n; ++i) w += "=C3=A9";
                 return "=?utf-8?Q?" + w + "?=\n";
             };
             // "Subject: ", the 12 characters around a word's text and nine letters of six make 75
             // columns; a tenth would make 81. The following lines lose only one column to the
             // leading space, so ten letters fit, at 73. 9 + 10 + 10 + 1 gives the 30 letters.
             return "Subject: " + word(9) + " " + word(10) + " " + word(10) + " " + word(1);
         }()},
#endif
    };
    for (const auto& c : cases) {
        std::ostringstream os;
        OutputSubject(c.subject.c_str(), os);
        EXPECT_EQ(os.str(), c.header) << c.subject;
        // 76 is the limit RFC 2047 sets for a header line that holds an encoded word; the line end
        // is not counted, as SplitLines has removed it.
        for (const std::string& line : SplitLines(os.str())) EXPECT_LE(line.size(), 76u) << line;
    }
}

// Reads the message from the temporary file of a send in progress. A test calls StartWith with
// m_port's number first, then SentFile for each message, and compares the result directly or
// through Masked and Crlf.
class MessageFile : public Editor {
protected:
    // The message file of one send to a server that never answers, as it
    // stands while the send runs; the window closes again without sending.
    std::string SentFile(const std::string& text, const Addressing& a) {
        HWND hwnd = NewEditor();
        // EXPECT and an early return stand in for ASSERT, which can't be used in a function that
        // returns a value. The caller gets an empty string and fails on its own checks.
        EXPECT_NE(hwnd, nullptr);
        if (!hwnd) return "";
        SetText(Edit(hwnd), text);
        EXPECT_TRUE(Send(hwnd, a));
        EXPECT_TRUE(Data(hwnd)->bSending) << AllBoxes().size();
        // The path is reached through the window's data, so the file has to be read before the
        // window is destroyed below.
        std::string file = Data(hwnd)->bSending ? ReadFile(Data(hwnd)->pszTempFile) : "";
        SendMessage(g_hClient, WM_MDIDESTROY, reinterpret_cast<UINT_PTR>(hwnd), 0);
        return file;
    }
    // The date, the message id and the boundary, which differ every time,
    // as DATE, ID and BOUNDARY.
    static std::string Masked(std::string file) {
        // Stops short of the CR, so the line end stays in the text and is still compared.
        file = std::regex_replace(file, std::regex("Date: [^\r]*"), "Date: DATE");
        file = std::regex_replace(file, std::regex("Message-ID: <[^>\r]*>"), "Message-ID: <ID>");
        std::smatch m;
        if (std::regex_search(file, m, std::regex("boundary=\"([^\"]*)\""))) {
            std::string b = m[1];
            // The value announced in the header is replaced wherever it occurs, so a separator
            // line with any other value would stay as it is and fail the comparison. A message
            // without a boundary is left alone.
            for (size_t at; (at = file.find(b)) != std::string::npos;) file.replace(at, b.size(), "BOUNDARY");
        }
        return file;
    }
    // Lets the expected layouts be written with "\n" alone; a CR already in the text would be
    // doubled.
    static std::string Crlf(const std::string& text) {
        std::string out;
        for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
        return out;
    }
    // Its silence keeps the send in progress, and so bSending set, while SentFile reads the file.
    Port m_port;
};

TEST_F(MessageFile, PlainMessageIsTheLayoutLineForLine) {
    StartWith(m_port.Number());
    // The fields are To, Cc, subject and attachment path. The text ends in a line break, so its
    // last line is an empty one, and that is written as a line too: hence the blank line at the
    // end of the layout. The leading dot of ".see you" stands single in the file.
    std::string file = SentFile("Hello Bob,\r\n\r\n.see you\r\n", {"bob@example.org, ann@example.org", "cy@example.org",
                                                                 "Lunch", ""});
    EXPECT_EQ(Masked(file), Crlf("Date: DATE\n"
                                 "From: Test User <user@localhost>\n"
                                 "To: bob@example.org, ann@example.org\n"
                                 "Cc: cy@example.org\n"
                                 "Subject: Lunch\n"
                                 "Message-ID: <ID>\n"
                                 "MIME-Version: 1.0\n"
                                 "X-Mail-Agent: Penwick\n"
                                 "X-Mail-Agent: From the book, \"Wirelore\"\n"
                                 "X-Mail-Agent: By Brannock\n"
                                 "Content-Type: text/plain; charset=us-ascii\n"
                                 "Content-Transfer-Encoding: 7bit\n"
                                 "\n"
                                 "Hello Bob,\n"
                                 "\n"
                                 ".see you\n"
                                 "\n"));
    // The date is today's, the identifier a fresh one.
    EXPECT_TRUE(std::regex_search(file, std::regex("\r\nMessage-ID: <[^@>]+@[^>]+>\r\n"))) << file;
    // Looks at the unmasked file and matches the shape alone, as in "Date: Tue, 3 Jun 2025
    // 10:00:00 +0200"; the closing space requires something after the time.
    EXPECT_TRUE(std::regex_search(file, std::regex("^Date: [A-Z][a-z][a-z], [0-9]+ [A-Z][a-z][a-z] [0-9]+ [0-9:]+ "))) << file;
}

TEST_F(MessageFile, AttachmentMessageIsTheLayoutLineForLine) {
    StartWith(m_port.Number());
    std::string bytes;
    // 102 bytes fill exactly two base64 lines of 51. The values wrap past 255 (36 * 7 is 252, 37 *
    // 7 gives 3), so bytes with the high bit set are covered as well.
    for (int i = 0; i < 102; ++i) bytes += static_cast<char>(i * 7);
    WriteFile(m_dir / "a.bin", bytes);
    // With To and subject empty, their headers must be missing altogether, Cc alone being enough
    // to send. The empty text still gives one empty line in its part, followed by the line break
    // that belongs to the separator.
    std::string file = SentFile("", {"", "cy@example.org", "", (m_dir / "a.bin").string()});
    EXPECT_EQ(Masked(file), Crlf("Date: DATE\n"
                                 "From: Test User <user@localhost>\n"
                                 "Cc: cy@example.org\n"
                                 "Message-ID: <ID>\n"
                                 "MIME-Version: 1.0\n"
                                 "X-Mail-Agent: Penwick\n"
                                 "X-Mail-Agent: From the book, \"Wirelore\"\n"
                                 "X-Mail-Agent: By Brannock\n"
                                 "Content-Type: multipart/mixed;\n"
                                 "    boundary=\"BOUNDARY\"\n"
                                 "\n"
                                 "\n"
                                 "--BOUNDARY\n"
                                 "Content-Type: text/plain; charset=us-ascii\n"
                                 "Content-Transfer-Encoding: 7bit\n"
                                 "\n"
                                 "\n"
                                 "\n"
                                 "--BOUNDARY\n"
                                 "Content-Type: application/octet-stream\n"
                                 "Content-Transfer-Encoding: base64\n"
                                 "\n"
                                 "AAcOFRwjKjE4P0ZNVFtiaXB3foWMk5qhqK+2vcTL0tng5+71/AMKERgfJi00O0JJUFde\n"
                                 "ZWxzeoGIj5adpKuyucDHztXc4+rx+P8GDRQbIikwNz5FTFNaYWhvdn2Ei5KZoKeutbzD\n"
                                 "\n"
                                 "--BOUNDARY--\n"));
    std::smatch m;
    ASSERT_TRUE(std::regex_search(file, m, std::regex("boundary=\"([^\"]*)\"")));
    // The prefix takes 12 of the 29 characters and leaves 17 for the rest. "=_" can't occur in
    // quoted-printable or base64 data, so no such part can contain the separator.
    EXPECT_EQ(m[1].str().rfind("=_ Boundary ", 0), 0u);
    EXPECT_EQ(m[1].str().size(), 29u);
}

// The attachment's base64 lines: 68 characters for 51 bytes, the last one
// shorter, none for an empty file.
TEST_F(MessageFile, AttachmentLinesFollowTheFileSize) {
    StartWith(m_port.Number());
    struct {
        size_t size;
        // The lengths without line ends. 103 bytes are two full lines and one byte over, which
        // base64 pads to four characters.
        std::vector<size_t> lineLengths;
    } cases[] = {{0, {}}, {51, {68}}, {102, {68, 68}}, {103, {68, 68, 4}}};
    for (const auto& c : cases) {
        WriteFile(m_dir / "f.bin", std::string(c.size, 'z'));
        std::string file = SentFile("x", {"a@example.org", "", "", (m_dir / "f.bin").string()});
        // The text "x" goes as 7bit, so the first match is the attachment's own header; the 10
        // characters skipped below are this search string.
        size_t at = file.find("base64\r\n\r\n");
        ASSERT_NE(at, std::string::npos);
        std::vector<size_t> lengths;
        for (const std::string& line : SplitLines(file.substr(at + 10))) {
            // A lone CR is the empty line after the data. For an empty file it comes at once,
            // leaving no lengths.
            if (line == "\r") break;
            // Takes off the CR that SplitLines leaves.
            lengths.push_back(line.size() - 1);
        }
        EXPECT_EQ(lengths, c.lineLengths) << c.size;
    }
}

// The text part: 7bit for plain short lines; quoted-printable in
// ISO-8859-1 for 8-bit text; quoted-printable in US-ASCII for a line too
// long for SMTP. Every line reaches the reader whole.
TEST_F(MessageFile, TextPartEncodingFollowsTheText) {
    StartWith(m_port.Number());
    const std::string line600(600, 'w');
    std::string line2000;
    // Each round adds six characters, so the line is 1200 long: past the 998 that SMTP allows,
    // where the 600 of line600 is not.
    for (int i = 0; i < 200; ++i) line2000 += "word" + std::to_string(i % 10) + " ";
#if defined(WIN16)
    const std::string huge = std::string(30000, 'h');
#else
    // The 8-bit character comes last, behind everything else, so a line cut short would lose it
    // and change the charset too. The table looks at this last character to know which charset to
    // expect.
    const std::string huge = std::string(70000, 'h') + Eight("\xe9");  // past what one EM_GETLINE can carry
#endif
    struct {
        std::string text;
        const char* charset;
        const char* encoding;
    } cases[] = {
        {"plain\r\n" + line600 + "\r\nend", "us-ascii", "7bit"},
        {Eight("Gr\xfc\xdf" "e aus K\xf6ln\r\nno accents\r\n  trailing  "), kEightBitCharset, "quoted-printable"},
        {"short\r\n" + line2000 + "\r\n" + line2000 + "=", "us-ascii", "quoted-printable"},
        {"a\r\n" + huge + "\r\nb", huge.back() == 'h' ? "us-ascii" : kEightBitCharset, "quoted-printable"},
        // What decides may stand in the last line alone.
        {"plain\r\nthe last: " + Eight("caf\xe9"), kEightBitCharset, "quoted-printable"},
        {"short\r\n" + line2000, "us-ascii", "quoted-printable"},
    };
    for (const auto& c : cases) {
        std::string file = SentFile(c.text, {"a@example.org", "", "", ""});
        size_t at = file.find("\r\n\r\n");
        ASSERT_NE(at, std::string::npos);
        // The header keeps the CR LF of its last line, so the searches below can require a line
        // end after the value there too.
        std::string header = file.substr(0, at + 2), body = file.substr(at + 4);
        EXPECT_NE(header.find(std::string("Content-Type: text/plain; charset=") + c.charset + "\r\n"),
                  std::string::npos);
        EXPECT_NE(header.find(std::string("Content-Transfer-Encoding: ") + c.encoding + "\r\n"), std::string::npos);
        for (const std::string& line : SplitLines(body)) EXPECT_LE(line.size(), 998u);
        // CRs are dropped from both sides of the comparison, and DecodeQP needs bare LFs to find
        // the soft breaks.
        std::string lf;
        for (char ch : body)
            if (ch != '\r') lf += ch;
        std::string text = std::string(c.encoding) == "7bit" ? lf : DecodeQP(lf);
        std::string want;
        for (char ch : c.text)
            if (ch != '\r') want += ch;
        // The file ends the last line with a break that the typed text lacks, hence the added
        // "\n". The comparison is exact, so trailing spaces and a final "=" must survive the
        // encoding.
        EXPECT_EQ(text, want + "\n") << c.charset << " " << c.encoding;
    }
}

}  // namespace
