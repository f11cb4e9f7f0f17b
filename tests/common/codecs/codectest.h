// Helpers shared by the codec tests: a temporary folder that names its
// files, awkward binary data, and running the peer programs (whole files
// are read and written with files.h).
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "files.h"

namespace codectest {

// A private folder; dir / "name" is the path of a file in it.
struct TempDir : PrivateFolder {
    TempDir() : PrivateFolder("codecs") {}
    std::string operator/(const std::string& name) const { return Path() + "/" + name; }
};

// Every byte value, in an order that is not a plain count, of any length.
inline std::string Binary(size_t n, unsigned seed = 1) {
    std::string s(n, '\0');
    unsigned x = seed * 2654435761u + 12345u;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = static_cast<char>((x >> 16) & 0xff);
    }
    return s;
}

inline std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Runs a peer program through the shell; the paths are our own temporary
// ones. Returns the exit status.
#if defined(_WIN32)
inline int Shell(const std::string& command) { return std::system(command.c_str()); }
#else
inline int Shell(const std::string& command) {
    int rc = std::system(command.c_str());
    return rc == -1 ? -1 : WEXITSTATUS(rc);
}
#endif

inline bool HaveProgram(const char* name) {
    return Shell(std::string("command -v ") + name + " >/dev/null 2>&1") == 0;
}

}  // namespace codectest
