// The plain file calls (_lopen and friends, OpenFile), directories and
// paths over POSIX. What the layer creates belongs to the user alone (files
// 0600, directories 0700), as a user's own files do in a profile folder:
// mail and what is saved from it is private. A file that exists already
// keeps its mode when it is opened or truncated.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "filemode.h"
#include "fileops.h"
#include "freshtemp.h"
#include "win/textfile.h"
#include "windows.h"

using platform::FileOpDone;
using platform::FileOpFails;
using platform::FILEOP_WRITE;
using platform::ForgetFreshTempFile;
using platform::SetLastErrorFromErrno;
using platform::kPrivateDirMode;
using platform::kPrivateFileMode;

namespace {

int OpenFlags(int mode) {
    switch (mode & 3) {
    case OF_WRITE: return O_WRONLY;
    case OF_READWRITE: return O_RDWR;
    default: return O_RDONLY;
    }
}

void FullPath(LPCSTR name, char* out, size_t size) {
    char buf[PATH_MAX];
    if (name[0] != '/' && getcwd(buf, sizeof buf)) {
        std::string full = std::string(buf) + "/" + name;
        std::snprintf(out, size, "%s", full.c_str());
    } else {
        std::snprintf(out, size, "%s", name);
    }
}

}  // namespace

HFILE _lopen(LPCSTR path, int mode) {
    if (!path) return HFILE_ERROR;
    ForgetFreshTempFile();
    int fd = ::open(path, OpenFlags(mode) | O_CLOEXEC);
    if (fd < 0) SetLastErrorFromErrno(errno);
    return fd < 0 ? HFILE_ERROR : fd;
}

HFILE _lcreat(LPCSTR path, int) {
    if (!path) return HFILE_ERROR;
    ForgetFreshTempFile();
    int fd = ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, kPrivateFileMode);
    if (fd < 0) SetLastErrorFromErrno(errno);
    return fd < 0 ? HFILE_ERROR : fd;
}

UINT _lread(HFILE h, LPVOID buf, UINT n) {
    size_t done = 0;
    while (done < n) {
        ssize_t r = ::read(h, static_cast<char*>(buf) + done, n - done);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return done ? static_cast<UINT>(done) : static_cast<UINT>(HFILE_ERROR);
        if (r == 0) break;
        done += static_cast<size_t>(r);
    }
    return static_cast<UINT>(done);
}

UINT _lwrite(HFILE h, LPCSTR buf, UINT n) {
    size_t done = 0;
    while (done < n) {
        if (FileOpFails(FILEOP_WRITE)) return static_cast<UINT>(HFILE_ERROR);
        ssize_t r = ::write(h, buf + done, n - done);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            SetLastErrorFromErrno(r < 0 ? errno : ENOSPC);
            return static_cast<UINT>(HFILE_ERROR);
        }
        FileOpDone(FILEOP_WRITE);
        done += static_cast<size_t>(r);
    }
    return static_cast<UINT>(done);
}

LONG _llseek(HFILE h, LONG off, int origin) {
    int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    off_t r = ::lseek(h, off, whence);
    if (r < 0 || r > LONG_MAX) return HFILE_ERROR;
    return static_cast<LONG>(r);
}

HFILE _lclose(HFILE h) { return ::close(h) == 0 ? 0 : HFILE_ERROR; }


HFILE OpenFile(LPCSTR name, LPOFSTRUCT of, UINT style) {
    if (!name) return HFILE_ERROR;
    OFSTRUCT local{};
    if (!of) of = &local;
    of->cBytes = static_cast<BYTE>(sizeof(OFSTRUCT) & 0xff);
    of->fFixedDisk = 1;
    of->nErrCode = 0;
    FullPath(name, of->szPathName, sizeof of->szPathName);
    if (style & OF_PARSE) return 0;
    ForgetFreshTempFile();
    if (style & OF_DELETE) {
        if (::unlink(name) == 0) return 1;
        of->nErrCode = static_cast<WORD>(platform::ErrorFromErrno(errno));
        return HFILE_ERROR;
    }
    if (style & OF_EXIST) {
        struct stat st;
        if (::stat(name, &st) == 0) return 1;
        of->nErrCode = static_cast<WORD>(platform::ErrorFromErrno(errno));
        return HFILE_ERROR;
    }
    int flags = OpenFlags(static_cast<int>(style)) | O_CLOEXEC;
    if (style & OF_CREATE) flags = O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC;
    int fd = ::open(name, flags, kPrivateFileMode);
    if (fd < 0) {
        of->nErrCode = static_cast<WORD>(platform::ErrorFromErrno(errno));
        SetLastErrorFromErrno(errno);
        return HFILE_ERROR;
    }
    return fd;
}

DWORD GetCurrentDirectory(DWORD size, LPSTR buf) {
    char tmp[PATH_MAX];
    if (!getcwd(tmp, sizeof tmp)) return 0;
    DWORD n = static_cast<DWORD>(std::strlen(tmp));
    if (!buf || size < n + 1) return n + 1;
    std::memcpy(buf, tmp, n + 1);
    return n;
}

BOOL CreateDirectory(LPCSTR path, void*) {
    if (!path) return FALSE;
    if (::mkdir(path, kPrivateDirMode) == 0) return TRUE;
    SetLastErrorFromErrno(errno);
    return FALSE;
}

BOOL DeleteFile(LPCSTR path) {
    if (!path) return FALSE;
    ForgetFreshTempFile();
    if (::unlink(path) == 0) return TRUE;
    SetLastErrorFromErrno(errno);
    return FALSE;
}

void Sleep(DWORD ms) { ::usleep(static_cast<useconds_t>(ms) * 1000); }
