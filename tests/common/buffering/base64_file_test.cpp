// The base64 file decoder's buffered output: bytes in order whatever the
// line lengths, and a failing write reported rather than lost.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "../codecs/codectest.h"
#include "cbase64.h"

using namespace codectest;

namespace {

std::string Encode(const std::string& bytes) {
    static const char* const psz = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        unsigned b0 = static_cast<unsigned char>(bytes[i]);
        unsigned b1 = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        unsigned b2 = i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0;
        out += psz[b0 >> 2];
        out += psz[((b0 & 3) << 4) | (b1 >> 4)];
        out += i + 1 < bytes.size() ? psz[((b1 & 15) << 2) | (b2 >> 6)] : '=';
        out += i + 2 < bytes.size() ? psz[b2 & 63] : '=';
    }
    return out;
}

int Decode(CBase64Dec& dec, const std::string& line) { return dec.DecodeLine(line.data(), static_cast<int>(line.size())); }

// Short lines, a line far longer than the buffer, and short lines again,
// enough of them to fill the buffer several times.
TEST(Base64File, BytesArriveInOrderAndCloseFileWritesTheRest) {
    TempDir dir;
    const std::string out = dir / "out.bin";
    WriteFile(out, "old content");
    const std::string data = Binary(300000, 5);
    CBase64Dec dec;
    ASSERT_EQ(dec.OpenFile(out.c_str()), 0);
    size_t at = 0;
    long long nTotal = 0;
    for (size_t n : {size_t(57), size_t(57), size_t(200001), size_t(3)}) {
        for (int i = 0; i < (n == 57 ? 1500 : 1) && at < data.size(); ++i) {
            size_t take = std::min(n, data.size() - at);
            int r = Decode(dec, Encode(data.substr(at, take)) + "\r\n");
            ASSERT_EQ(r, static_cast<int>(take));
            nTotal += r;
            at += take;
        }
    }
    ASSERT_EQ(at, data.size());
    EXPECT_EQ(nTotal, static_cast<long long>(data.size()));
    EXPECT_EQ(dec.CloseFile(), 0);
    EXPECT_EQ(ReadFile(out), data);
    // Closed: nothing more is decoded into a file, and closing again fails.
    EXPECT_EQ(Decode(dec, "SGVs"), -1);
    EXPECT_EQ(dec.CloseFile(), -1);
}

// Opening the next file finishes the one before; the destructor finishes
// the last.
TEST(Base64File, OpenFileAndDestructorFinishTheFile) {
    TempDir dir;
    WriteFile(dir / "a", "");
    WriteFile(dir / "b", "");
    {
        CBase64Dec dec;
        ASSERT_EQ(dec.OpenFile((dir / "a").c_str()), 0);
        EXPECT_EQ(Decode(dec, "SGVsbG8=\r\n"), 5);
        ASSERT_EQ(dec.OpenFile((dir / "b").c_str()), 0);
        EXPECT_EQ(ReadFile(dir / "a"), "Hello");
        EXPECT_EQ(Decode(dec, "d29ybGQ=\r\n"), 5);
    }
    EXPECT_EQ(ReadFile(dir / "b"), "world");
}

// A device that is always full: the call that fills the buffer fails, so
// does every call after it, and CloseFile says so; a short output fails
// at CloseFile, and a line larger than the buffer at once.
TEST(Base64File, FailedWriteIsReported) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    const std::string line = Encode(Binary(57, 9)) + "\r\n";
    {
        CBase64Dec dec;
        ASSERT_EQ(dec.OpenFile("/dev/full"), 0);
        int nCalls = 0;
        while (nCalls < 100000 && Decode(dec, line) == 57) ++nCalls;
        EXPECT_GT(nCalls, 0);
        EXPECT_LT(nCalls, 100000) << "the failed write was never reported";
        EXPECT_EQ(Decode(dec, line), -1);
        EXPECT_EQ(Decode(dec, "SGVs"), -1);
        EXPECT_EQ(dec.CloseFile(), -1);
    }
    {
        CBase64Dec dec;
        ASSERT_EQ(dec.OpenFile("/dev/full"), 0);
        EXPECT_EQ(Decode(dec, line), 57);
        EXPECT_EQ(dec.CloseFile(), -1);
        // A new file starts without the old failure.
        TempDir dir;
        WriteFile(dir / "ok", "");
        ASSERT_EQ(dec.OpenFile((dir / "ok").c_str()), 0);
        EXPECT_EQ(Decode(dec, "SGVs"), 3);
        EXPECT_EQ(dec.CloseFile(), 0);
        EXPECT_EQ(ReadFile(dir / "ok"), "Hel");
    }
    {
        CBase64Dec dec;
        ASSERT_EQ(dec.OpenFile("/dev/full"), 0);
        EXPECT_EQ(Decode(dec, Encode(Binary(120000, 2))), -1);
        EXPECT_EQ(dec.CloseFile(), -1);
    }
}

}  // namespace
