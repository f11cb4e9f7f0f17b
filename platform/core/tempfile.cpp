// Temporary files: the system's temporary directory and uniquely named
// files in it, created at once so that no other program can take the name.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>

#include "filemode.h"
#include "fileops.h"
#include "freshtemp.h"
#include "windows.h"

namespace {

// Picks the temporary directory and builds unique names in it, keeping the descriptor of the last
// file created so that a later open of the same path can go on with it. GetTempFileName passes the
// descriptor to KeepFreshTempFile. TakeFreshTempFile hands it over to a caller, who then owns it,
// and ForgetFreshTempFile closes it unclaimed. One descriptor is held at a time, and fd is -1 when
// there is none.
struct Fresh {
    std::string path;
    int fd = -1;
};

Fresh& Kept() {
    static Fresh& f = *new Fresh;
    return f;
}

const char* TempDir() {
    const char* t = std::getenv("TMPDIR");
    return (t && *t) ? t : "/tmp";
}

}  // namespace

namespace platform {

void KeepFreshTempFile(const char* path, int fd) {
    ForgetFreshTempFile();
    Kept().path = path;
    Kept().fd = fd;
}

int TakeFreshTempFile(const char* path) {
    Fresh& f = Kept();
    // Asking for a different path also closes the kept descriptor, so it can serve only the next
    // request.
    if (f.fd < 0 || f.path != path) {
        ForgetFreshTempFile();
        return -1;
    }
    int fd = f.fd;
    f.fd = -1;
    f.path.clear();
    return fd;
}

void ForgetFreshTempFile() {
    Fresh& f = Kept();
    if (f.fd < 0) return;
    ::close(f.fd);
    f.fd = -1;
    f.path.clear();
}

}  // namespace platform

DWORD GetTempPath(DWORD size, LPSTR buf) {
    const char* dir = TempDir();
    size_t n = std::strlen(dir);
    bool slash = n > 0 && dir[n - 1] == '/';
    DWORD need = static_cast<DWORD>(n + (slash ? 0 : 1));
    // With /tmp the result is "/tmp/" and need is 5; a buffer under 6 bytes is left untouched and
    // 6 is returned, counting the terminator.
    if (!buf || size < need + 1) return need + 1;
    std::memcpy(buf, dir, n);
    if (!slash) buf[n++] = '/';
    buf[n] = 0;
    return need;
}

namespace {

// A unique name "<path>/<pre><hex>.TMP", the file made at once unless the
// caller chose the number; pre is used as it stands.
UINT MakeTempName(LPCSTR path, const char* pre, UINT unique, LPSTR out) {
    if (!path || !out) return 0;
    size_t plen = std::strlen(path);
    const char* sep = (plen > 0 && path[plen - 1] == '/') ? "" : "/";
    platform::ForgetFreshTempFile();
    if (unique != 0) {
        // The caller chose the number: make the name only.
        std::snprintf(out, MAX_PATH, "%s%s%s%X.TMP", path, sep, pre, unique & 0xffff);
        return unique;
    }
    static std::minstd_rand rng(static_cast<unsigned>(getpid()) ^ static_cast<unsigned>(time(nullptr)));
    for (int tries = 0; tries < 65535; ++tries) {
        UINT n = static_cast<UINT>(rng() % 0xffff) + 1;
        char name[4096];
        std::snprintf(name, sizeof name, "%s%s%s%X.TMP", path, sep, pre, n);
        int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, platform::kPrivateFileMode);
        if (fd >= 0) {
            if (std::strlen(name) >= MAX_PATH) {
                ::close(fd);
                ::unlink(name);
                return 0;
            }
            std::strcpy(out, name);
            platform::KeepFreshTempFile(name, fd);
            return n;
        }
        if (errno != EEXIST) {
            platform::SetLastErrorFromErrno(errno);
            return 0;
        }
    }
    return 0;
}

// The first three characters of the caller's prefix, as both forms keep.
void FirstThree(LPCSTR prefix, char* out) {
    size_t n = 0;
    while (prefix && n < 3 && prefix[n]) {
        out[n] = prefix[n];
        ++n;
    }
    out[n] = 0;
}

}  // namespace

UINT GetTempFileName(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR out) {
    char pre[4];
    FirstThree(prefix, pre);
    return MakeTempName(path, pre, unique, out);
}

BYTE GetTempDrive(char) { return 'C'; }

int GetTempFileName16(BYTE, LPCSTR prefix, UINT unique, LPSTR out) {
    char dir[4096];
    if (GetTempPath(sizeof dir, dir) == 0) return 0;
    // The 16-bit form puts a '~' before the prefix's three characters.
    char pre[5] = "~";
    FirstThree(prefix, pre + 1);
    return static_cast<int>(MakeTempName(dir, pre, unique, out));
}
