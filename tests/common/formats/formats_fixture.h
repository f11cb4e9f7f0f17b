// A temporary folder for the tests of the file reader and the MIME parser.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

