// Fuzz target: the profile reader and writer over a file of any bytes.
// Every section and key the reader lists is read back; then a key is set,
// read back (it must come back as written), and removed again, and the
// rest of the file must read as before.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <strings.h>
#include <fstream>
#include <string>
#include <vector>

#include "fuzzpeer.h"
#include "windows.h"

namespace {

// A double-NUL-terminated list as GetPrivateProfileString gives it.
std::vector<std::string> List(const char* section, const char* file) {
    std::vector<char> buf(65536);
    DWORD n = GetPrivateProfileString(section, nullptr, "", buf.data(), static_cast<DWORD>(buf.size()), file);
    if (n >= buf.size()) __builtin_trap();
    std::vector<std::string> names;
    for (size_t i = 0; i < n && buf[i];) {
        names.emplace_back(buf.data() + i);
        i += names.back().size() + 1;
    }
    return names;
}

std::string Get(const char* section, const char* key, const char* file) {
    std::vector<char> buf(65536);
    DWORD n = GetPrivateProfileString(section, key, "<none>", buf.data(), static_cast<DWORD>(buf.size()), file);
    // The count is the string's length, whatever bytes the value holds.
    if (n >= buf.size() || std::strlen(buf.data()) != n) __builtin_trap();
    return std::string(buf.data());
}

// Everything the reader sees, at most 32 sections of 32 keys.
std::vector<std::string> Snapshot(const char* file) {
    std::vector<std::string> seen;
    auto sections = List(nullptr, file);
    for (size_t s = 0; s < sections.size() && s < 32; ++s) {
        seen.push_back("[" + sections[s] + "]");
        auto keys = List(sections[s].c_str(), file);
        for (size_t k = 0; k < keys.size() && k < 32; ++k) {
            seen.push_back(keys[k] + "=" + Get(sections[s].c_str(), keys[k].c_str(), file));
            GetPrivateProfileInt(sections[s].c_str(), keys[k].c_str(), -1, file);
        }
    }
    return seen;
}

// The snapshot without the section the target writes to (compared
// without regard to case, as the reader finds sections).
std::vector<std::string> Others(const std::vector<std::string>& seen) {
    std::vector<std::string> rest;
    bool skipping = false;
    for (const std::string& line : seen) {
        bool isSection = !line.empty() && line[0] == '[' && line.back() == ']';
        if (isSection) skipping = strcasecmp(line.c_str(), "[FuzzSection]") == 0;
        if (!skipping) rest.push_back(line);
    }
    return rest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string file = FuzzEmptyFolder() + "/fuzz.ini";
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::vector<std::string> before = Snapshot(file.c_str());
    if (WritePrivateProfileString("FuzzSection", "FuzzKey", "fuzz value", file.c_str())) {
        if (Get("FuzzSection", "FuzzKey", file.c_str()) != "fuzz value") __builtin_trap();
        if (!WritePrivateProfileString("FuzzSection", "FuzzKey", nullptr, file.c_str())) __builtin_trap();
        if (Get("FuzzSection", "FuzzKey", file.c_str()) != "<none>") __builtin_trap();
    }
    if (Others(Snapshot(file.c_str())) != Others(before)) __builtin_trap();
    return 0;
}
