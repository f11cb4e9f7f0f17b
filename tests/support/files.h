// Files for tests: a private folder in the temporary folder, whole files written and
// read back, and bytes to fill them with.
#pragma once
#include <string>

// A new empty folder in the temporary folder ("$TMPDIR/<prefix>-XXXXXX",
// temproot.h), removed by the caller; empty when it could not be made.
std::string MakeTempDir(const char* prefix);

// A folder of the test's own, removed with everything in it at the end of
// its scope.
class PrivateFolder {
public:
    explicit PrivateFolder(const char* prefix) : m_path(MakeTempDir(prefix)) {}
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// n bytes that go through every value, 0x00, 0xE9 and 0xFF among them (a
// reader that sign-extends a byte reads those wrong), with no two
// neighbours alike.
std::string BytePattern(size_t n);

// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
// Writes the bytes as the whole file (made or truncated); false on failure.
bool WriteFile(const std::string& path, const std::string& bytes);
