// Base64: decoder cases, the encoder against coreutils' base64, round trips.
#include <algorithm>
#include <cstring>

#include "cbase64.h"
#include "codectest.h"

using namespace codectest;

namespace {

std::string EncodeFile(const std::string& path, std::vector<int>* results = nullptr) {
    CBase64Enc enc;
    EXPECT_EQ(enc.OpenFile(path.c_str()), 0);
    std::string out;
    char szLine[80];
    for (int i = 0; i < 100000; ++i) {
        int r = enc.EncodeLine(szLine, sizeof szLine);
        if (results) results->push_back(r);
        if (r != 0) break;
        out += szLine;
        out += '\n';
    }
    return out;
}

TEST(Base64, DecodeValue) {
    struct Case {
        char ch;
        int value;
    } cases[] = {{'A', 0},  {'Z', 25},  {'a', 26},  {'z', 51},  {'0', 52},     {'9', 61},  {'+', 62},
                 {'/', 63}, {'=', -1},  {' ', -2},  {'\r', -2}, {'-', -2},     {'_', -2},  {'\0', -2},
                 {'@', -2}, {'[', -2},  {'`', -2},  {'{', -2},  {'\xff', -2}, {'\x80', -2}};
    for (const Case& c : cases) EXPECT_EQ(DecodeValue(c.ch), c.value) << int(static_cast<unsigned char>(c.ch));
}

// Each case feeds its lines to one decoder in turn; the results and the
// bytes are those of the calls in order.
TEST(Base64, DecodeLines) {
    struct Case {
        std::vector<std::string> lines;
        int nBufferLen;
        std::vector<int> results;
        std::string bytes;
    } cases[] = {
        {{"SGVs", "bG8="}, 1000, {3, 2}, "Hello"},
        {{"SGV", "sbG8="}, 1000, {0, 5}, "Hello"},  // a quantum spans two calls
        {{"SGVsbG8sIHdvcmxk\r\n"}, 1000, {12}, "Hello, world"},
        {{"SG Vs\tbG8g-d2\x80\x01 9y*bGQ=\r\n"}, 1000, {11}, "Hello world"},  // others skipped
        {{"S", "G", "V", "s"}, 1000, {0, 0, 0, 3}, "Hel"},
        {{"SGk=SGVs", "SGVs"}, 1000, {2, 3}, "HiHel"},  // a pad ends the call, not the decoder
        {{"SGk", "=", "SGVs"}, 1000, {0, 2, 3}, "HiHel"},
        {{"SG==junk"}, 1000, {1}, "H"},
        {{"SGVs"}, 2, {-1}, ""},
        {{"SGU="}, 2, {-1}, ""},  // room for the next byte is checked before the pad
        {{"SGU="}, 3, {2}, "He"},
        {{"SGVsbG8="}, 4, {-1}, ""},
        {{"SGVs"}, 0, {-1}, ""},
        {{"SGVs"}, 3, {3}, "Hel"},
        {{"/+8A"}, 10, {3}, std::string("\xff\xef\x00", 3)},
        {{"=AAA", "SGVs"}, 10, {0, 3}, "Hel"},  // a pad in front makes no byte
        {{"S===", "SGVs"}, 10, {0, 3}, "Hel"},
        {{"", "\r\n", "!!!"}, 10, {0, 0, 0}, ""},
    };
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        CBase64Dec dec;
        std::string got;
        std::vector<int> results;
        for (const std::string& line : c.lines) {
            std::vector<unsigned char> buf(static_cast<size_t>(c.nBufferLen) + 1, 0xAA);
            int n = dec.DecodeLine(line.data(), static_cast<int>(line.size()), buf.data(), c.nBufferLen);
            results.push_back(n);
            EXPECT_EQ(buf[static_cast<size_t>(c.nBufferLen)], 0xAA) << "case " << k << ": wrote past the buffer";
            if (n > 0) got.append(reinterpret_cast<char*>(buf.data()), static_cast<size_t>(n));
        }
        EXPECT_EQ(results, c.results) << "case " << k;
        EXPECT_EQ(got, c.bytes) << "case " << k;
        // Counting instead of decoding comes to the same, line by line,
        // where the bytes have room.
        if (std::find(c.results.begin(), c.results.end(), -1) != c.results.end()) continue;
        CBase64Dec counter;
        std::vector<int> counts;
        for (const std::string& line : c.lines) counts.push_back(counter.CountLine(line.data(), static_cast<int>(line.size())));
        EXPECT_EQ(counts, c.results) << "case " << k << ", counted";
    }
}

// A text that ends without its padding leaves its last quantum held; the
// tail gives its bytes once, and the file decoder writes them on closing.
TEST(Base64, UnpaddedTail) {
    struct Case {
        const char* text;
        int nBufferLen;
        int tail;
        std::string bytes;  // all the text gave
    } cases[] = {
        {"SGVsbG8", 10, 2, "Hello"}, {"SGVsbA", 10, 1, "Hell"}, {"SGVsb", 10, 0, "Hel"},
        {"SGVs", 10, 0, "Hel"},      {"SGVsbG8=", 10, 0, "Hello"}, {"SGVsbG8", 1, -1, "Hel"},
        {"SGV=", 10, 0, "He"},  // a pad ended the quantum: nothing is held
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CBase64Dec dec;
        unsigned char buf[16];
        int n = dec.DecodeLine(c.text, static_cast<int>(std::strlen(c.text)), buf, sizeof buf);
        std::string got(reinterpret_cast<char*>(buf), static_cast<size_t>(n > 0 ? n : 0));
        unsigned char tail[16];
        EXPECT_EQ(dec.DecodeTail(tail, c.nBufferLen), c.tail);
        if (c.tail > 0) got.append(reinterpret_cast<char*>(tail), static_cast<size_t>(c.tail));
        EXPECT_EQ(got, c.bytes);
        EXPECT_EQ(dec.DecodeTail(tail, c.nBufferLen), 0);  // held once only
        // A count holds the same last quantum.
        CBase64Dec counter;
        EXPECT_EQ(counter.CountLine(c.text, static_cast<int>(std::strlen(c.text))), n);
        EXPECT_EQ(counter.DecodeTail(tail, c.nBufferLen), c.tail);
    }
    TempDir dir;
    const std::string out = dir / "tail.bin";
    WriteFile(out, "");
    CBase64Dec fileDec;
    ASSERT_EQ(fileDec.OpenFile(out.c_str()), 0);
    EXPECT_EQ(fileDec.DecodeLine("SGVsbG8", 7), 3);
    EXPECT_EQ(fileDec.CloseFile(), 0);
    EXPECT_EQ(ReadFile(out), "Hello");
}

// Line lengths and results of the encoder, and its output byte for byte
// against coreutils' base64 wrapped at the same 68 columns.
TEST(Base64, EncoderMatchesCoreutils) {
    ASSERT_TRUE(HaveProgram("base64"));
    TempDir dir;
    for (size_t n : {0, 1, 2, 3, 4, 50, 51, 52, 53, 101, 102, 103, 1000, 4097}) {
        std::string in = dir / "in.bin";
        WriteFile(in, Binary(n, static_cast<unsigned>(n)));
        std::vector<int> results;
        std::string ours = EncodeFile(in, &results);
        ASSERT_EQ(Shell("base64 -w 68 " + in + " > " + (dir / "ref.txt")), 0);
        EXPECT_EQ(ours, ReadFile(dir / "ref.txt")) << n << " bytes";

        size_t nLines = (n + 50) / 51;
        ASSERT_EQ(results.size(), nLines + 1) << n;
        EXPECT_EQ(results.back(), 2) << n;
        std::vector<std::string> lines = SplitLines(ours);
        ASSERT_EQ(lines.size(), nLines);
        for (size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 68u);
        if (!lines.empty()) {
            EXPECT_EQ(lines.back().size(), (n % 51 == 0 ? 51 : n % 51 + 2) / 3 * 4);
        }
    }
}

TEST(Base64, EncoderRefusesShortLineAndMissingFile) {
    TempDir dir;
    WriteFile(dir / "in.bin", "abc");
    CBase64Enc enc;
    EXPECT_EQ(enc.OpenFile((dir / "none").c_str()), 1);
    ASSERT_EQ(enc.OpenFile((dir / "in.bin").c_str()), 0);
    char szLine[80] = "untouched";
    EXPECT_EQ(enc.EncodeLine(szLine, 68), 3);
    EXPECT_STREQ(szLine, "untouched");
    EXPECT_EQ(enc.EncodeLine(szLine, 69), 0);
    EXPECT_STREQ(szLine, "YWJj");
    EXPECT_EQ(enc.EncodeLine(szLine, 69), 2);
    EXPECT_EQ(enc.EncodeLine(szLine, 69), 2);  // after the end, never a read
    CBase64Enc never;
    EXPECT_EQ(never.EncodeLine(szLine, 69), 2);
}

// Encoded with our encoder and with coreutils (76 columns), stored with CR LF
// as messages are, and cut into pieces at awkward places: every way decodes
// to the same bytes, through the buffer decoder and through the file decoder.
TEST(Base64, RoundTripsOfAwkwardLengths) {
    ASSERT_TRUE(HaveProgram("base64"));
    TempDir dir;
    // Past the encoder's block of reading too, and across two of them.
    const size_t kBlock = CBase64Enc::BLOCK_SIZE;
    for (size_t n : {size_t(1), size_t(2), size_t(3), size_t(50), size_t(51), size_t(52), size_t(1021), size_t(5000),
                     kBlock - 1, kBlock, kBlock + 1, 2 * kBlock + 52}) {
        std::string data = Binary(n, static_cast<unsigned>(n) + 7);
        std::string in = dir / "in.bin";
        WriteFile(in, data);
        ASSERT_EQ(Shell("base64 " + in + " > " + (dir / "ref.txt")), 0);
        for (const std::string& text : {EncodeFile(in), ReadFile(dir / "ref.txt")}) {
            std::string crlf;
            for (const std::string& line : SplitLines(text)) crlf += line + "\r\n";
            for (size_t piece : {size_t(1), size_t(3), size_t(7), size_t(70), crlf.size()}) {
                CBase64Dec dec;
                std::string got;
                for (size_t at = 0; at < crlf.size(); at += piece) {
                    std::string part = crlf.substr(at, piece);
                    std::vector<unsigned char> buf(piece + 3);
                    int r = dec.DecodeLine(part.data(), static_cast<int>(part.size()), buf.data(),
                                           static_cast<int>(buf.size()));
                    ASSERT_GE(r, 0);
                    got.append(reinterpret_cast<char*>(buf.data()), static_cast<size_t>(r));
                }
                EXPECT_EQ(got, data) << n << " bytes in pieces of " << piece;

                // The file decoder sizes its own buffer: a piece shorter than
                // the bytes its carried quantum completes must not fail.
                std::string out = dir / "out.bin";
                WriteFile(out, std::string(n + 100, 'x'));  // an older, longer content
                {
                    CBase64Dec fdec;
                    ASSERT_EQ(fdec.OpenFile(out.c_str()), 0);
                    for (size_t at = 0; at < crlf.size(); at += piece) {
                        std::string part = crlf.substr(at, piece);
                        ASSERT_GE(fdec.DecodeLine(part.data(), static_cast<int>(part.size())), 0) << piece;
                    }
                }  // the destructor closes the file
                EXPECT_EQ(ReadFile(out), data) << n << " bytes to a file in pieces of " << piece;
            }
        }
    }
}

TEST(Base64, FileDecoderNeedsAnExistingFile) {
    TempDir dir;
    CBase64Dec dec;
    EXPECT_EQ(dec.DecodeLine("SGVs", 4), -1);  // no file yet
    EXPECT_EQ(dec.OpenFile((dir / "missing").c_str()), -1);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    WriteFile(dir / "out", "");
    ASSERT_EQ(dec.OpenFile((dir / "out").c_str()), 0);
    EXPECT_EQ(dec.DecodeLine("SGVsbG8=\r\n", 10), 5);
}

}  // namespace
