// The MIME parser where its window is refilled: line ends, delimiters and
// near-misses of them that straddle a window edge, read with buffers of
// every awkward size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../formats/formats_fixture.h"
#include "cmime.h"

namespace {

const LONG kWindow = CMIMEBodyPart::WINDOW_SIZE;

class CMIMEWindowTest : public TempDir {};

// The lines of text as a part hands them out: each ends after a CR LF, or
// when the buffer of nLen bytes is full, a byte earlier when the last byte
// would be the CR of a CR LF.
std::vector<std::string> ExpectedLines(const std::string& text, int nLen) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        std::string line;
        bool bEnded = false;
        while (at < text.size() && static_cast<int>(line.size()) < nLen - 1) {
            line += text[at++];
            bEnded = line.size() >= 2 && line.back() == '\n' && line[line.size() - 2] == '\r';
            if (bEnded) break;
        }
        if (!bEnded && line.size() >= 2 && line.back() == '\r' && at < text.size() && text[at] == '\n') {
            line.pop_back();
            --at;
        }
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> Lines(CMIMEBodyPart* pPart, int nLen) {
    std::vector<std::string> lines;
    EXPECT_TRUE(pPart->Open());
    std::vector<char> buf(static_cast<size_t>(nLen) + 1, '\x7f');
    for (int n = pPart->FirstLine(buf.data(), nLen); n >= 0; n = pPart->NextLine(buf.data(), nLen)) {
        EXPECT_LT(n, nLen);
        EXPECT_EQ(buf[static_cast<size_t>(n)], '\0');
        EXPECT_EQ(buf[static_cast<size_t>(nLen)], '\x7f') << "wrote past the buffer";
        lines.emplace_back(buf.data(), static_cast<size_t>(n));
    }
    EXPECT_EQ(pPart->NextLine(buf.data(), nLen), -1);
    pPart->Close();
    return lines;
}

// Filler lines of 1 to 90 bytes, with lone LFs and CRs among them, so that
// every kind of line end falls on a window edge somewhere.
std::string Filler(size_t nBytes, unsigned seed) {
    std::string s;
    unsigned x = seed;
    while (s.size() < nBytes) {
        x = x * 1103515245u + 12345u;
        size_t n = (x >> 16) % 90;
        for (size_t i = 0; i < n && s.size() < nBytes; ++i) s += static_cast<char>('A' + (i + x) % 26);
        switch ((x >> 8) % 5) {
        case 0: s += '\n'; break;
        case 1: s += '\r'; break;
        default: s += "\r\n"; break;
        }
    }
    s.resize(nBytes);
    return s;
}

// A delimiter, and text that nearly is one, placed at every offset around
// the first window edges: the parts come out exactly, line by line.
TEST_F(CMIMEWindowTest, DelimitersAndLineEndsAcrossWindowEdges) {
    const std::string kBoundary = "=_ Boundary edge42";
    const std::string head = "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"" + kBoundary +
                             "\"\r\n\r\n--" + kBoundary + "\r\n";
    const std::vector<std::string> nearMisses = {
        "", "\r\n--" + kBoundary.substr(0, kBoundary.size() - 1) + "!", "\r\n-\r\n--=_ B", "\r\r\n\n--"};
    for (const std::string& nearMiss : nearMisses) {
        for (LONG lDelimiter = kWindow - 26; lDelimiter <= kWindow + 2; ++lDelimiter) {
            SCOPED_TRACE(std::to_string(lDelimiter) + " near miss " + std::to_string(nearMiss.size()));
            const std::string partHead = "Content-Type: text/plain\r\n\r\n";
            // The first part ends where its delimiter's CR LF begins.
            size_t nFill = static_cast<size_t>(lDelimiter) - head.size() - partHead.size() - nearMiss.size();
            const std::string first = partHead + Filler(nFill, static_cast<unsigned>(lDelimiter)) + nearMiss;
            const std::string second = "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: "
                                       "base64\r\n\r\n" +
                                       Filler(kWindow + 1000, 7);  // across the next edge
            const std::string message =
                head + first + "\r\n--" + kBoundary + "\r\n" + second + "\r\n--" + kBoundary + "--\r\n";
            ASSERT_EQ(message.find("\r\n--" + kBoundary, head.size()), static_cast<size_t>(lDelimiter));

            CMIMEMsg msg;
            ASSERT_TRUE(msg.Parse(Write("m.eml", message).c_str()));
            CMIMEBodyPart* pFirst = msg.FirstPart();
            ASSERT_NE(pFirst, nullptr);
            CMIMEBodyPart* pSecond = msg.NextPart();
            ASSERT_NE(pSecond, nullptr);
            EXPECT_EQ(msg.NextPart(), nullptr);
            EXPECT_STREQ(pSecond->Encoding(), "base64");
            for (int nLen : {1000, 2, 77}) {
                SCOPED_TRACE(nLen);
                ASSERT_EQ(Lines(pFirst, nLen), ExpectedLines(first, nLen));
                ASSERT_EQ(Lines(pSecond, nLen), ExpectedLines(second, nLen));
            }
        }
    }
}

// A boundary longer than the window is still found, and one that the part
// ends inside of is not: the part then runs to the end of the message.
TEST_F(CMIMEWindowTest, BoundaryLongerThanTheWindow) {
    const std::string kBoundary(static_cast<size_t>(kWindow) + 476, 'b');
    const std::string message = "Content-Type: multipart/mixed; boundary=" + kBoundary + "\r\n\r\n--" + kBoundary +
                                "\r\n\r\n" + Filler(2500, 3) + "\r\n--" + kBoundary + "--";
    CMIMEMsg msg;
    ASSERT_TRUE(msg.Parse(Write("long.eml", message).c_str()));
    ASSERT_NE(msg.FirstPart(), nullptr);
    EXPECT_EQ(Lines(msg.FirstPart(), 1000), ExpectedLines("\r\n" + Filler(2500, 3), 1000));

    CMIMEMsg cut;
    ASSERT_TRUE(cut.Parse(Write("cut.eml", message.substr(0, message.size() - 3)).c_str()));
    ASSERT_NE(cut.FirstPart(), nullptr);
    EXPECT_EQ(cut.NextPart(), nullptr);
    EXPECT_EQ(Lines(cut.FirstPart(), 1000),
              ExpectedLines("\r\n" + Filler(2500, 3) + "\r\n--" + kBoundary.substr(1), 1000));
}

}  // namespace
