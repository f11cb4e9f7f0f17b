// CFileMap: every byte reads back by index, across window boundaries, in
// both directions and by jumps; the ends of the file and failures.
#include <gtest/gtest.h>

#include <string>

#include "cfilemap.h"
#include "formats_fixture.h"

namespace {

class CFileMapTest : public TempDir {};

TEST_F(CFileMapTest, ReadsEveryByteAcrossWindows) {
    const std::string bytes = BytePattern(3000);
    const LONG lLen = static_cast<LONG>(bytes.size());
    ForEachWindow(Write("data", bytes), [&](CFileMap& map, UINT) {
        EXPECT_TRUE(map.IsOpen());
        EXPECT_EQ(map.FileLength(), lLen);
        for (LONG l = 0; l < lLen; ++l) ASSERT_EQ(map.Get(l), static_cast<unsigned char>(bytes[l])) << l;
        EXPECT_EQ(map.Get(lLen), -1);
        for (LONG l = lLen - 1; l >= 0; --l) ASSERT_EQ(map[l], static_cast<unsigned char>(bytes[l])) << l;
        const LONG jumps[] = {1500, 5, 2999, 1023, 1024, 0, 2048, 3};
        for (LONG l : jumps) EXPECT_EQ(map.Get(l), static_cast<unsigned char>(bytes[l])) << l;
        EXPECT_EQ(map.Get(-2), -1);
        EXPECT_EQ(map.Get(-5000), -1);
        EXPECT_EQ(map.Get(5000), -1);
        EXPECT_EQ(map.Get(7), static_cast<unsigned char>(bytes[7]));
        EXPECT_EQ(map.Close(), 0);
        EXPECT_FALSE(map.IsOpen());
    });
}

TEST_F(CFileMapTest, HighBytesArePositive) {
    CFileMap map(1024);
    ASSERT_EQ(map.Open(Write("high", "\xff\xe9\x80").c_str()), 0);
    EXPECT_EQ(map.Get(0), 255);
    EXPECT_EQ(map.Get(1), 233);
    EXPECT_EQ(map.Get(2), 128);
    EXPECT_EQ(map.Get(3), -1);
}

TEST_F(CFileMapTest, FileEndsAtWindowBoundary) {
    const std::string bytes = BytePattern(1024);
    CFileMap map(1024);
    ASSERT_EQ(map.Open(Write("exact", bytes).c_str()), 0);
    EXPECT_EQ(map.Get(1023), static_cast<unsigned char>(bytes[1023]));
    EXPECT_EQ(map.Get(1024), -1);
    EXPECT_EQ(map.LastError(), 0);
    EXPECT_EQ(map.Get(0), static_cast<unsigned char>(bytes[0]));
}

TEST_F(CFileMapTest, EmptyMissingAndReopened) {
    CFileMap map(1024);
    EXPECT_EQ(map.Close(), 0);  // never opened
    EXPECT_EQ(map.Open((m_dir / "missing").string().c_str()), -3);
    EXPECT_FALSE(map.IsOpen());
    EXPECT_EQ(map.LastError(), -3);

    ASSERT_EQ(map.Open(Write("empty", "").c_str()), 0);
    EXPECT_EQ(map.Get(0), -1);
    EXPECT_EQ(map.FileLength(), 0);
    EXPECT_EQ(map.Close(), 0);

    ASSERT_EQ(map.Open(Write("abc", "abc").c_str()), 0);
    EXPECT_EQ(map.Get(2), 'c');
    EXPECT_EQ(map.Close(), 0);
}

TEST_F(CFileMapTest, GetOnClosedMapAsserts) {
    CFileMap map(1024);
    EXPECT_DEATH(map.Get(0), "m_bIsOpen");
}

}  // namespace
