// Uuencode and uudecode through scripted file dialogs, against sharutils'
// uuencode and uudecode.
#include <cstring>

#include "codectest.h"
#include "cuuendec.h"
#include "win/testseam.h"

using namespace codectest;

namespace {

HWND Owner() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(42)); }

// Answers the file dialogs of one test from a script; what was shown is kept.
struct ScriptedDialogs {
    explicit ScriptedDialogs(std::vector<platform::ScriptedAnswer> answers) {
        platform::SeamClear();
        platform::SeamBeginScript();
        for (const auto& a : answers) platform::SeamPushAnswer(a);
    }
    ~ScriptedDialogs() { platform::SeamEndScript(); }
    const std::vector<platform::ShownBox>& Shown() const { return platform::SeamShown(); }
};

platform::ScriptedAnswer Choose(const std::string& path) { return {1, path}; }
platform::ScriptedAnswer Cancel() { return {0, ""}; }

struct Encoded {
    std::vector<std::string> lines;
    std::vector<int> results;
};

Encoded EncodeWithDialog(const std::string& path, int nLength = 82) {
    ScriptedDialogs dialogs({Choose(path)});
    CUUENC uuenc(Owner());
    Encoded e;
    std::vector<char> buf(static_cast<size_t>(nLength));
    for (int i = 0; i < 100000; ++i) {
        int r = uuenc.EncodeLine(buf.data(), nLength);
        e.results.push_back(r);
        if (r == 0 || r == 2) e.lines.push_back(buf.data());
        if (r != 0) break;
    }
    return e;
}

std::vector<int> DecodeWithDialog(const std::vector<std::string>& lines, const std::string& path,
                                  std::string* prefilled = nullptr) {
    ScriptedDialogs dialogs({Choose(path)});
    CUUDEC uudec(Owner());
    std::vector<int> results;
    for (const std::string& line : lines) {
        int r = uudec.DecodeLine(line.c_str());
        results.push_back(r);
        if (r != 0) break;
    }
    if (prefilled && !dialogs.Shown().empty()) *prefilled = dialogs.Shown().front().text;
    return results;
}

// Our lines after the begin line are sharutils' lines, byte for byte, and
// sharutils' uudecode restores the file from ours.
TEST(Uuencode, MatchesSharutils) {
    ASSERT_TRUE(HaveProgram("uuencode"));
    ASSERT_TRUE(HaveProgram("uudecode"));
    TempDir dir;
    for (size_t n : {0, 1, 2, 3, 44, 45, 46, 90, 1000}) {
        std::string data = Binary(n, static_cast<unsigned>(n) + 3);
        std::string in = dir / "in.bin";
        WriteFile(in, data);
        Encoded e = EncodeWithDialog(in);
        ASSERT_EQ(e.results.back(), 2) << n;
        ASSERT_EQ(e.lines.front(), "begin 600 in.bin");
        EXPECT_EQ(e.lines.back(), "end");
        EXPECT_EQ(e.lines[e.lines.size() - 2], "`");
        size_t nData = (n + 44) / 45;
        ASSERT_EQ(e.lines.size(), nData + 3) << n;
        for (size_t i = 1; i + 2 < e.lines.size(); ++i) {
            size_t bytes = i < nData ? 45 : n - 45 * (nData - 1);
            EXPECT_EQ(e.lines[i].size(), 1 + (bytes + 2) / 3 * 4) << n;
            EXPECT_EQ(e.lines[i][0], static_cast<char>(32 + bytes)) << n;
            EXPECT_EQ(e.lines[i].find(' '), std::string::npos) << "zero written as a space";
        }

        ASSERT_EQ(Shell("uuencode " + in + " in.bin > " + (dir / "ref.uu")), 0);
        std::vector<std::string> ref = SplitLines(ReadFile(dir / "ref.uu"));
        ASSERT_FALSE(ref.empty());
        EXPECT_EQ(std::vector<std::string>(e.lines.begin() + 1, e.lines.end()),
                  std::vector<std::string>(ref.begin() + 1, ref.end()))
            << n << " bytes";

        std::string ours;
        for (const std::string& l : e.lines) ours += l + "\n";
        WriteFile(dir / "ours.uu", ours);
        ASSERT_EQ(Shell("uudecode -o " + (dir / "back.bin") + " " + (dir / "ours.uu")), 0);
        EXPECT_EQ(ReadFile(dir / "back.bin"), data) << n;
    }
}

TEST(Uuencode, CancelledAndShortBuffers) {
    TempDir dir;
    WriteFile(dir / "f.txt", "hello");
    {
        ScriptedDialogs dialogs({Cancel()});
        CUUENC uuenc(Owner());
        char buf[82];
        EXPECT_EQ(uuenc.EncodeLine(buf, sizeof buf), 3);
        EXPECT_EQ(uuenc.EncodeLine(buf, sizeof buf), 2);
        ASSERT_EQ(dialogs.Shown().size(), 1u);
        EXPECT_EQ(dialogs.Shown()[0].kind, "GetOpenFileName");
        EXPECT_EQ(dialogs.Shown()[0].caption, "UUDECODE To");
        EXPECT_EQ(dialogs.Shown()[0].text, "");
        EXPECT_EQ(dialogs.Shown()[0].owner, 42);
    }
    // "begin 600 f.txt" needs 16 bytes.
    EXPECT_EQ(EncodeWithDialog(dir / "f.txt", 15).results, std::vector<int>{4});
    EXPECT_EQ(EncodeWithDialog(dir / "f.txt", 16).results.front(), 0);
    // A data line of 45 bytes needs 1 + 60 + 1.
    WriteFile(dir / "g45", std::string(45, 'g'));
    EXPECT_EQ(EncodeWithDialog(dir / "g45", 61).results, (std::vector<int>{0, 4}));
    EXPECT_EQ(EncodeWithDialog(dir / "g45", 62).results, (std::vector<int>{0, 0, 0, 2}));
    EXPECT_EQ(EncodeWithDialog(dir / "missing").results, std::vector<int>{1});
    {
        ScriptedDialogs dialogs({Choose(dir / "f.txt")});
        CUUENC uuenc(Owner());
        char buf[82];
        for (int r : {0, 0, 0}) ASSERT_EQ(uuenc.EncodeLine(buf, sizeof buf), r);
        EXPECT_EQ(uuenc.EncodeLine(buf, 3), 4);  // the end line is due
        EXPECT_EQ(uuenc.EncodeLine(buf, sizeof buf), 2);
    }
}

// sharutils' output, set among other text lines, decodes to the file; the
// save dialog offers the bare name from the begin line.
TEST(Uudecode, FromSharutilsAmongText) {
    ASSERT_TRUE(HaveProgram("uuencode"));
    TempDir dir;
    for (size_t n : {0, 1, 45, 46, 1000}) {
        std::string data = Binary(n, static_cast<unsigned>(n) + 11);
        WriteFile(dir / "in.bin", data);
        ASSERT_EQ(Shell("uuencode " + (dir / "in.bin") + " report.pdf > " + (dir / "ref.uu")), 0);
        std::vector<std::string> lines = {"Here is the file:", "", "begin 644", "begin", "beginning 644 x"};
        for (const std::string& l : SplitLines(ReadFile(dir / "ref.uu"))) lines.push_back(l);
        lines.push_back("after the end, never read");
        std::string prefilled;
        std::vector<int> results = DecodeWithDialog(lines, dir / "out.bin", &prefilled);
        EXPECT_EQ(results.back(), 2) << n;
        EXPECT_EQ(results.size(), lines.size() - 1) << n;
        EXPECT_EQ(prefilled, "report.pdf");
        EXPECT_EQ(ReadFile(dir / "out.bin"), data) << n;
    }
}

// A name from a message never chooses the place: only its last part is
// offered, and what the user picks is where the file goes.
TEST(Uudecode, DialogOffersTheBareNameOnly) {
    struct Case {
        const char* begin;
        const char* prefilled;
    } cases[] = {
        {"begin 644 plain.txt", "plain.txt"},
        {"begin 644 ../../.bashrc", ".bashrc"},
        {"begin 755 /etc/cron.d/job", "job"},
        {"begin 644 C:\\WINDOWS\\win.ini", "win.ini"},
        {"begin 644 ..", ""},
        {"begin 644 dir/..", ""},
        {"begin 644 dir/", ""},
        {"begin   0644   spaced.bin  trailing words", "spaced.bin"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        std::string prefilled = "(no dialog)";
        std::vector<int> results = DecodeWithDialog({c.begin, "#86)C", "`", "end"}, dir / "chosen", &prefilled);
        EXPECT_EQ(results, (std::vector<int>{0, 0, 0, 2})) << c.begin;
        EXPECT_EQ(prefilled, c.prefilled) << c.begin;
        EXPECT_EQ(ReadFile(dir / "chosen"), "abc") << c.begin;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(Uudecode, ResultsOfEachState) {
    TempDir dir;
    const std::string out = dir / "out";
    struct Case {
        std::vector<std::string> lines;
        std::vector<int> results;
        std::string written;
    } cases[] = {
        {{"begin 644 a", "#86)C", "`", "end"}, {0, 0, 0, 2}, "abc"},
        {{"begin 644 a", "#86)C", " ", "end"}, {0, 0, 0, 2}, "abc"},      // a space reads as zero
        {{"begin 644 a", "#86)C", "`", "END"}, {0, 0, 0, 1}, "abc"},      // case matters
        {{"begin 644 a", "#86)C", "`", "end "}, {0, 0, 0, 1}, "abc"},
        {{"begin 644 a", "#86)C", "`", ""}, {0, 0, 0, 1}, "abc"},
        {{"begin 644 a", "$86)C", "`", "end"}, {0, 1}, ""},                // shorter than announced
        {{"begin 644 a", "#86)C", "$86", "`"}, {0, 0, 1}, "abc"},         // what was written stays
        {{"begin 644 a", "", "`"}, {0, 1}, ""},
        {{"begin 644 a", "!80``", "`", "end"}, {0, 0, 0, 2}, "a"},        // beyond the count: ignored
        {{"begin 644 a", "\"86)C", "`", "end"}, {0, 0, 0, 2}, "ab"},
        {{"BEGIN 644 a", "begin 644", "begin x a"}, {0, 0, 0}, "(none)"},
    };
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        std::filesystem::remove(out);
        EXPECT_EQ(DecodeWithDialog(c.lines, out), c.results) << "case " << k;
        std::string written = std::filesystem::exists(out) ? ReadFile(out) : "(none)";
        EXPECT_EQ(written, c.written) << "case " << k;
    }
}

TEST(Uudecode, CancelDoneAndReset) {
    TempDir dir;
    ScriptedDialogs dialogs({Cancel(), Choose(dir / "second")});
    CUUDEC uudec(Owner());
    EXPECT_EQ(uudec.DecodeLine("begin 644 first"), 3);
    EXPECT_EQ(uudec.DecodeLine("#86)C"), 2);  // done: every call after it
    EXPECT_EQ(uudec.DecodeLine("begin 644 first"), 2);
    EXPECT_FALSE(std::filesystem::exists(dir / "first"));
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].kind, "GetSaveFileName");
    EXPECT_EQ(dialogs.Shown()[0].caption, "UUDECODE To");
    EXPECT_EQ(dialogs.Shown()[0].text, "first");
    EXPECT_EQ(dialogs.Shown()[0].flags, static_cast<unsigned long>(OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY |
                                                                     OFN_NOREADONLYRETURN));

    uudec.Reset();
    EXPECT_EQ(uudec.DecodeLine("begin 600 second"), 0);
    EXPECT_EQ(uudec.DecodeLine("#86)C"), 0);
    uudec.Reset();  // closes the file; what was written stays
    EXPECT_EQ(ReadFile(dir / "second"), "abc");
    EXPECT_EQ(uudec.DecodeLine("#86)C"), 0);  // waiting for a begin line again
}

TEST(Uudecode, UnwritableChoiceIsAnError) {
    TempDir dir;
    EXPECT_EQ(DecodeWithDialog({"begin 644 x", "#86)C"}, dir / "no/such/dir/x"), std::vector<int>{1});
}

TEST(UuendecDeathTest, Preconditions) {
    EXPECT_DEATH(
        {
            CUUDEC uudec(Owner());
            uudec.DecodeLine(nullptr);
        },
        "pszLine != NULL");
    EXPECT_DEATH(
        {
            CUUENC uuenc(Owner());
            char buf[4];
            uuenc.EncodeLine(buf, 0);
        },
        "nLength > 0");
}

}  // namespace
