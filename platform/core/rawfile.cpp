// The plain file under the text-mode streams over POSIX, C stdio in text
// mode, and the syncs of win/textfile.h.
#include "rawfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "filemode.h"
#include "fileops.h"
#include "freshtemp.h"
#include "textbuf.h"
#include "win/textfile.h"

using platform::FileOpDone;
using platform::FileOpFails;
using platform::FILEOP_SYNC;
using platform::FILEOP_WRITE;
using platform::SetLastErrorFromErrno;

namespace platform {

RawHandle RawOpen(const char* path, bool write, bool append, bool truncate) {
    int flags = O_CLOEXEC | (write ? O_WRONLY | O_CREAT : O_RDONLY);
    if (append) flags |= O_APPEND;
    if (truncate) flags |= O_TRUNC;
    // A temporary file just made is empty and already open for writing.
    int fd = -1;
    if (write && !append)
        fd = TakeFreshTempFile(path);
    else
        ForgetFreshTempFile();
    if (fd < 0) fd = ::open(path, flags, kPrivateFileMode);
    if (fd < 0) SetLastErrorFromErrno(errno);
    return fd;
}

long RawRead(RawHandle h, char* buf, size_t n) {
    ssize_t r;
    do {
        r = ::read(static_cast<int>(h), buf, n);
    } while (r < 0 && errno == EINTR);
    return static_cast<long>(r);
}

long RawWrite(RawHandle h, const char* buf, size_t n) {
    if (FileOpFails(FILEOP_WRITE)) return -1;
    ssize_t w;
    do {
        w = ::write(static_cast<int>(h), buf, n);
    } while (w < 0 && errno == EINTR);
    if (w <= 0) {
        SetLastErrorFromErrno(w < 0 ? errno : ENOSPC);
        return -1;
    }
    FileOpDone(FILEOP_WRITE);
    return static_cast<long>(w);
}

bool RawClose(RawHandle h) { return ::close(static_cast<int>(h)) == 0; }

bool RawSync(RawHandle h) {
    if (FileOpFails(FILEOP_SYNC)) return false;
    if (::fsync(static_cast<int>(h)) != 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    FileOpDone(FILEOP_SYNC);
    return true;
}

void RawStartWriteBack(RawHandle h) { ::sync_file_range(static_cast<int>(h), 0, 0, SYNC_FILE_RANGE_WRITE); }

}  // namespace platform

// ---- C stdio in text mode ----

namespace {

struct Cookie {
    platform::TextFileBuf buf;
};

ssize_t CookieRead(void* c, char* out, size_t n) {
    auto* k = static_cast<Cookie*>(c);
    return static_cast<ssize_t>(k->buf.sgetn(out, static_cast<std::streamsize>(n)));
}

ssize_t CookieWrite(void* c, const char* in, size_t n) {
    auto* k = static_cast<Cookie*>(c);
    std::streamsize w = k->buf.sputn(in, static_cast<std::streamsize>(n));
    return w == static_cast<std::streamsize>(n) ? static_cast<ssize_t>(n) : -1;
}

int CookieClose(void* c) {
    auto* k = static_cast<Cookie*>(c);
    bool ok = k->buf.Close();
    delete k;
    return ok ? 0 : -1;
}

// fopen's own modes, with a new file made as private as the streams make it.
FILE* BinaryFOpen(const char* path, const char* mode) {
    int flags = std::strchr(mode, '+') ? O_RDWR : mode[0] == 'r' ? O_RDONLY : O_WRONLY;
    if (mode[0] == 'w') flags |= O_CREAT | O_TRUNC;
    else if (mode[0] == 'a') flags |= O_CREAT | O_APPEND;
    else if (mode[0] != 'r') return nullptr;
    platform::ForgetFreshTempFile();
    int fd = ::open(path, flags | O_CLOEXEC, platform::kPrivateFileMode);
    if (fd < 0) return nullptr;
    FILE* f = ::fdopen(fd, mode);
    if (!f) ::close(fd);
    return f;
}

}  // namespace

FILE* TextFOpen(const char* path, const char* mode) {
    if (!path || !mode) return nullptr;
    bool binary = std::strchr(mode, 'b') != nullptr;
    if (binary) return BinaryFOpen(path, mode);
    std::ios::openmode m{};
    if (mode[0] == 'r') m = std::ios::in;
    else if (mode[0] == 'w') m = std::ios::out | std::ios::trunc;
    else if (mode[0] == 'a') m = std::ios::out | std::ios::app;
    else return nullptr;
    if (std::strchr(mode, '+')) return nullptr;  // update mode is not offered in text mode
    auto* k = new Cookie;
    if (!k->buf.Open(path, m)) {
        delete k;
        return nullptr;
    }
    cookie_io_functions_t fns{CookieRead, CookieWrite, nullptr, CookieClose};
    FILE* f = fopencookie(k, mode[0] == 'r' ? "r" : "w", fns);
    if (!f) CookieClose(k);
    return f;
}

namespace {

bool SyncPath(const char* path, int flags) {
    if (!path) return false;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    int r = -1;
    if (!FileOpFails(FILEOP_SYNC)) {
        do {
            r = ::fsync(fd);
        } while (r != 0 && errno == EINTR);
    }
    bool ok = r == 0 || ((flags & O_DIRECTORY) && (errno == EINVAL || errno == ENOTSUP));
    if (ok) FileOpDone(FILEOP_SYNC);
    else SetLastErrorFromErrno(errno);
    ::close(fd);
    return ok;
}

}  // namespace

bool SyncDirectory(const char* path) { return SyncPath(path, O_DIRECTORY); }

bool SyncFile(const char* path) { return SyncPath(path, 0); }
