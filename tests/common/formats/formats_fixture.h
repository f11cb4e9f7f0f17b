// A temporary folder for the tests of the file reader and the MIME parser,
// and the file reader's windows.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cfilemap.h"
#include "files.h"

class TempDir : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(m_folder.Path().empty()); }

    std::string Write(const std::string& name, const std::string& bytes) {
        std::string path = (m_dir / name).string();
        WriteFile(path, bytes);
        return path;
    }

    PrivateFolder m_folder{"formats_test"};
    std::filesystem::path m_dir = m_folder.Path();
};


// Runs check(map, nSize) with a file map open on path for each window
// size: a byte, an odd size, and windows smaller and larger than the
// tests' files.
template <class Check>
void ForEachWindow(const std::string& path, Check check) {
    for (UINT nSize : {1u, 7u, 1024u, 4096u}) {
        SCOPED_TRACE(nSize);
        CFileMap map(nSize);
        ASSERT_EQ(map.Open(path.c_str()), 0);
        check(map, nSize);
    }
}
