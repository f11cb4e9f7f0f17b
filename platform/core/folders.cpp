// The user's folders: the download folder as the desktop's user-dirs.dirs
// names it (XDG_DOWNLOAD_DIR, a path under $HOME or an absolute one), else
// the home folder. The file is read, never run as the shell script it
// looks like.
#include <windows.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <win/folders.h>

namespace {

std::string Home() {
    const char* psz = std::getenv("HOME");
    return psz && *psz == '/' ? psz : "";
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The value of XDG_DOWNLOAD_DIR="..." in the user-dirs file, expanded, or
// "" when it names none this way.
std::string NamedDownloadFolder(const std::string& home) {
    const char* pszConfig = std::getenv("XDG_CONFIG_HOME");
    std::string config = pszConfig && *pszConfig == '/' ? pszConfig : home.empty() ? "" : home + "/.config";
    if (config.empty()) return "";
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DOWNLOAD_DIR=\"";
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) != 0) continue;
        size_t end = line.find('"', key.size());
        if (end == std::string::npos) return "";
        std::string value = line.substr(key.size(), end - key.size());
        if (value.compare(0, 6, "$HOME/") == 0) return home.empty() ? "" : home + value.substr(5);
        if (value == "$HOME") return home;
        return value[0] == '/' ? value : "";
    }
    return "";
}

}  // namespace

DWORD GetDownloadFolder(LPSTR lpszPath, DWORD cchPath) {
    std::string home = Home();
    std::string folder = NamedDownloadFolder(home);
    if (!IsFolder(folder)) folder = home;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.empty() || !lpszPath || folder.size() + 1 > cchPath) return 0;
    std::memcpy(lpszPath, folder.c_str(), folder.size() + 1);
    return static_cast<DWORD>(folder.size());
}
