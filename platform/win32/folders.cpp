// The user's folders on Windows: the Downloads known folder, else the
// profile folder.
#include <windows.h>
#include <shlobj.h>
#include <knownfolders.h>

#include <cstring>

#include <win/folders.h>

namespace {

DWORD CopyOut(const char* psz, LPSTR lpszPath, DWORD cchPath) {
    size_t n = std::strlen(psz);
    // The terminator must fit too: a 10-character path needs cchPath 11. Otherwise 0 is returned
    // and the buffer stays untouched.
    if (n == 0 || n + 1 > cchPath) return 0;
    std::memcpy(lpszPath, psz, n + 1);
    return static_cast<DWORD>(n);
}

}  // namespace

DWORD GetDownloadFolder(LPSTR lpszPath, DWORD cchPath) {
    if (!lpszPath || cchPath == 0) return 0;
    PWSTR pwsz = nullptr;
    char sz[MAX_PATH * 3] = "";
    // A known folder can be registered but absent from disk; then sz stays empty and the profile
    // folder is used.
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &pwsz)) && pwsz &&
        GetFileAttributesW(pwsz) != INVALID_FILE_ATTRIBUTES)
        WideCharToMultiByte(CP_ACP, 0, pwsz, -1, sz, sizeof sz, nullptr, nullptr);
    // Needed whether or not the lookup succeeded; null is accepted.
    CoTaskMemFree(pwsz);
    if (!*sz && FAILED(SHGetFolderPathA(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, sz))) return 0;
    return CopyOut(sz, lpszPath, cchPath);
}
