// CFileMap::GetRun against the bytes of the file, and loads that must
// position the file because something else has moved it.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>

#include "../formats/formats_fixture.h"
#include "cfilemap.h"

namespace {

class CFileMapRunTest : public TempDir {};

// From every index the run holds the file's bytes up to the end of the
// aligned window or of the file, and Get agrees while the run is held.
TEST_F(CFileMapRunTest, RunsEndAtTheWindowOrTheFile) {
    const std::string bytes = BytePattern(3000);
    const LONG lLen = static_cast<LONG>(bytes.size());
    ForEachWindow(Write("data", bytes), [&](CFileMap& map, UINT nSize) {
        for (LONG l : std::initializer_list<LONG>{0, 1, 6, 7, 1023, 1024, 1500, 2047, 2999, 5}) {
            const BYTE* p = nullptr;
            LONG n = map.GetRun(l, &p);
            LONG lWindowEnd = (l / static_cast<LONG>(nSize) + 1) * static_cast<LONG>(nSize);
            ASSERT_EQ(n, std::min(lWindowEnd, lLen) - l) << l;
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n)),
                      bytes.substr(static_cast<size_t>(l), static_cast<size_t>(n)))
                << l;
            EXPECT_EQ(map.Get(l + n - 1), static_cast<unsigned char>(bytes[static_cast<size_t>(l + n - 1)]));
        }
        // Walking run by run covers the file once.
        std::string walked;
        const BYTE* p;
        for (LONG l = 0, n; (n = map.GetRun(l, &p)) > 0; l += n) walked.append(reinterpret_cast<const char*>(p), n);
        EXPECT_EQ(walked, bytes);
        for (LONG l : std::initializer_list<LONG>{lLen, lLen + 5000, -1, -5000}) {
            p = reinterpret_cast<const BYTE*>(&walked);
            EXPECT_EQ(map.GetRun(l, &p), -1) << l;
            EXPECT_EQ(p, nullptr) << l;
        }
        EXPECT_EQ(map.Close(), 0);
    });
}

TEST_F(CFileMapRunTest, EmptyFileHasNoRun) {
    CFileMap map(1024);
    ASSERT_EQ(map.Open(Write("empty", "").c_str()), 0);
    const BYTE* p;
    EXPECT_EQ(map.GetRun(0, &p), -1);
}

// FileLength moves the file to its end; the load that follows, though it
// continues where the last read ended, must position again.
TEST_F(CFileMapRunTest, LoadAfterFileLengthPositions) {
    const std::string bytes = BytePattern(3000);
    CFileMap map(1024);
    ASSERT_EQ(map.Open(Write("data", bytes).c_str()), 0);
    EXPECT_EQ(map.Get(0), static_cast<unsigned char>(bytes[0]));
    EXPECT_EQ(map.FileLength(), 3000);
    EXPECT_EQ(map.Get(1024), static_cast<unsigned char>(bytes[1024]));
    EXPECT_EQ(map.Get(2048), static_cast<unsigned char>(bytes[2048]));
    EXPECT_EQ(map.FileLength(), 3000);
    EXPECT_EQ(map.Get(2999), static_cast<unsigned char>(bytes[2999]));
    EXPECT_EQ(map.Get(1), static_cast<unsigned char>(bytes[1]));
}

TEST_F(CFileMapRunTest, GetRunOnClosedMapAsserts) {
    CFileMap map(1024);
    const BYTE* p;
    EXPECT_DEATH(map.GetRun(0, &p), "m_bIsOpen");
}

}  // namespace
