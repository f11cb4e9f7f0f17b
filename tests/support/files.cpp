// Private folders and whole files for tests.
#include "files.h"

#include "temproot.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#if defined(_WIN32)
#include <windows.h>

// In the user's temporary folder, under a name of its own.
std::string MakeTempDir(const char* prefix) {
    char szTemp[MAX_PATH];
    DWORD n = GetTempPathA(sizeof szTemp, szTemp);
    // GetTempPathA returns 0 on failure and the size it needs when the buffer is too small.
    if (n == 0 || n >= sizeof szTemp) return std::string();
    for (unsigned i = 0; i < 1000; ++i) {
        std::string path = std::string(szTemp) + prefix + "-" + std::to_string(GetCurrentProcessId()) + "-" +
                           std::to_string(GetTickCount() + i);
        // Creation fails if the name exists, so the next number is tried.
        if (CreateDirectoryA(path.c_str(), nullptr)) return path;
    }
    return std::string();
}
#else
std::string MakeTempDir(const char* prefix) {
    std::string tmpl = TempTemplate(prefix);
    // mkdtemp fills in the name in place, so tmpl then holds the real path.
    return mkdtemp(tmpl.data()) ? tmpl : std::string();
}
#endif

PrivateFolder::~PrivateFolder() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
}

std::string BytePattern(size_t n) {
    std::string s(n, '\0');
    // 37 is odd, so 256 consecutive bytes take each value once: 11, 48, 85 and so on.
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 37 + 11) % 256);
    return s;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Flushing first lets a late write error, like a failed open, show in the result.
    return static_cast<bool>(out.flush());
}
