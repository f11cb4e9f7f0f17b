// Files by handle (CreateFile and its companions) and MoveFile/MoveFileEx
// over POSIX. A handle is the descriptor plus one, so that no handle is
// null. Sharing: an open without it takes an exclusive flock on the file,
// which the kernel lets go with the descriptor, so a lock of a process that
// died never stands in the way.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "filemode.h"
#include "fileops.h"
#include "freshtemp.h"
#include "windows.h"
#include "win/textfile.h"

using platform::FileOpDone;
using platform::FileOpFails;
using platform::FILEOP_RENAME;
using platform::FILEOP_SYNC;
using platform::FILEOP_WRITE;
using platform::SetLastErrorFromErrno;

namespace {

int FdOf(HANDLE h) {
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return -1;
    return static_cast<int>(reinterpret_cast<intptr_t>(h)) - 1;
}

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd) + 1); }

BOOL Fail(int iErrno) {
    SetLastErrorFromErrno(iErrno);
    return FALSE;
}

int CreationFlags(DWORD dwDisposition) {
    switch (dwDisposition) {
    case CREATE_NEW: return O_CREAT | O_EXCL;
    case CREATE_ALWAYS: return O_CREAT | O_TRUNC;
    case OPEN_EXISTING: return 0;
    case OPEN_ALWAYS: return O_CREAT;
    case TRUNCATE_EXISTING: return O_TRUNC;
    default: return -1;
    }
}

std::string DirectoryOf(const char* path) {
    const char* slash = std::strrchr(path, '/');
    if (!slash) return ".";
    return slash == path ? "/" : std::string(path, static_cast<size_t>(slash - path));
}

// The names of both folders on the disk, as write-through asks.
bool SyncFolders(const char* from, const char* to) {
    std::string dirTo = DirectoryOf(to), dirFrom = DirectoryOf(from);
    if (!SyncDirectory(dirTo.c_str())) return false;
    return dirFrom == dirTo || SyncDirectory(dirFrom.c_str());
}

// Without replacing: the kernel's own refusal where the file system has
// it, else a link that fails on an existing name.
int RenameNoReplace(const char* from, const char* to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
    if (::link(from, to) != 0) return -1;
    return ::unlink(from);
}

}  // namespace

HANDLE CreateFile(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, void*, DWORD dwCreationDisposition,
                  DWORD, HANDLE) {
    int iCreate = CreationFlags(dwCreationDisposition);
    if (!lpFileName || iCreate < 0) {
        Fail(EINVAL);
        return INVALID_HANDLE_VALUE;
    }
    bool bRead = (dwDesiredAccess & GENERIC_READ) != 0, bWrite = (dwDesiredAccess & GENERIC_WRITE) != 0;
    int flags = bRead && bWrite ? O_RDWR : bWrite ? O_WRONLY : O_RDONLY;
    platform::ForgetFreshTempFile();
    // OPEN_ALWAYS and CREATE_ALWAYS say whether the file was there already.
    bool bExisted = false;
    int fd = -1;
    if (dwCreationDisposition == OPEN_ALWAYS || dwCreationDisposition == CREATE_ALWAYS) {
        fd = ::open(lpFileName, flags | O_CREAT | O_EXCL | O_CLOEXEC, platform::kPrivateFileMode);
        if (fd < 0 && errno == EEXIST) {
            bExisted = true;
            fd = ::open(lpFileName, flags | (iCreate & O_TRUNC) | O_CLOEXEC);
        }
    } else {
        fd = ::open(lpFileName, flags | iCreate | O_CLOEXEC, platform::kPrivateFileMode);
    }
    if (fd < 0) {
        Fail(errno);
        return INVALID_HANDLE_VALUE;
    }
    if (dwShareMode == 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int iErrno = errno;
        ::close(fd);
        Fail(iErrno);  // EWOULDBLOCK: ERROR_SHARING_VIOLATION
        return INVALID_HANDLE_VALUE;
    }
    SetLastError(bExisted ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return HandleOf(fd);
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nToRead, LPDWORD lpRead, void*) {
    if (lpRead) *lpRead = 0;
    int fd = FdOf(hFile);
    if (fd < 0) return Fail(EBADF);
    ssize_t n;
    do {
        n = ::read(fd, lpBuffer, nToRead);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return Fail(errno);
    if (lpRead) *lpRead = static_cast<DWORD>(n);
    return TRUE;
}

// All of it or a failure, as a disk file is written.
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nToWrite, LPDWORD lpWritten, void*) {
    if (lpWritten) *lpWritten = 0;
    int fd = FdOf(hFile);
    if (fd < 0) return Fail(EBADF);
    const char* p = static_cast<const char*>(lpBuffer);
    DWORD done = 0;
    while (done < nToWrite) {
        if (FileOpFails(FILEOP_WRITE)) return FALSE;
        ssize_t w = ::write(fd, p + done, nToWrite - done);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return Fail(errno);
        if (w == 0) return Fail(ENOSPC);
        FileOpDone(FILEOP_WRITE);
        done += static_cast<DWORD>(w);
        if (lpWritten) *lpWritten = done;
    }
    return TRUE;
}

DWORD SetFilePointer(HANDLE hFile, LONG lDistance, LONG* lpDistanceHigh, DWORD dwMoveMethod) {
    int fd = FdOf(hFile);
    if (fd < 0) {
        Fail(EBADF);
        return INVALID_SET_FILE_POINTER;
    }
    long long llDistance = lpDistanceHigh ? (static_cast<long long>(*lpDistanceHigh) << 32) |
                                                static_cast<unsigned long long>(static_cast<DWORD>(lDistance))
                                          : static_cast<long long>(lDistance);
    int whence = dwMoveMethod == FILE_END ? SEEK_END : dwMoveMethod == FILE_CURRENT ? SEEK_CUR : SEEK_SET;
    off_t at = ::lseek(fd, static_cast<off_t>(llDistance), whence);
    if (at < 0) {
        Fail(errno);
        return INVALID_SET_FILE_POINTER;
    }
    if (lpDistanceHigh) *lpDistanceHigh = static_cast<LONG>(static_cast<long long>(at) >> 32);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(at);
}

BOOL SetEndOfFile(HANDLE hFile) {
    int fd = FdOf(hFile);
    if (fd < 0) return Fail(EBADF);
    off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0 || ::ftruncate(fd, at) != 0) return Fail(errno);
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE hFile) {
    int fd = FdOf(hFile);
    if (fd < 0) return Fail(EBADF);
    if (FileOpFails(FILEOP_SYNC)) return FALSE;
    int r;
    do {
        r = ::fsync(fd);
    } while (r != 0 && errno == EINTR);
    if (r != 0) return Fail(errno);
    FileOpDone(FILEOP_SYNC);
    return TRUE;
}

DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
    struct stat st;
    int fd = FdOf(hFile);
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        Fail(fd < 0 ? EBADF : errno);
        return INVALID_FILE_SIZE;
    }
    unsigned long long ullSize = static_cast<unsigned long long>(st.st_size);
    if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(ullSize >> 32);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(ullSize);
}

BOOL CloseHandle(HANDLE hObject) {
    int fd = FdOf(hObject);
    if (fd < 0) return Fail(EBADF);
    return ::close(fd) == 0 ? TRUE : Fail(errno);
}

BOOL MoveFile(LPCSTR lpExisting, LPCSTR lpNew) { return MoveFileEx(lpExisting, lpNew, 0); }

BOOL MoveFileEx(LPCSTR lpExisting, LPCSTR lpNew, DWORD dwFlags) {
    if (!lpExisting || !lpNew) return Fail(EINVAL);
    platform::ForgetFreshTempFile();
    if (FileOpFails(FILEOP_RENAME)) return FALSE;
    // What is replaced is a file (or a link): never a folder or a device
    // that happens to have the name.
    struct stat st;
    if ((dwFlags & MOVEFILE_REPLACE_EXISTING) && ::lstat(lpNew, &st) == 0 && !S_ISREG(st.st_mode) &&
        !S_ISLNK(st.st_mode))
        return Fail(EACCES);
    int r = (dwFlags & MOVEFILE_REPLACE_EXISTING) ? ::rename(lpExisting, lpNew) : RenameNoReplace(lpExisting, lpNew);
    if (r != 0) return Fail(errno);
    FileOpDone(FILEOP_RENAME);
    if ((dwFlags & MOVEFILE_WRITE_THROUGH) && !SyncFolders(lpExisting, lpNew)) return FALSE;
    return TRUE;
}

namespace {

struct ERRORTEXT {
    DWORD dwError;
    const char* pszText;
};

// In the words the system uses for them.
const ERRORTEXT kErrorTexts[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command."},
    {ERROR_WRITE_PROTECT, "The media is write protected."},
    {ERROR_NOT_SAME_DEVICE, "The system cannot move the file to a different disk drive."},
    {ERROR_WRITE_FAULT, "The system cannot write to the specified device."},
    {ERROR_READ_FAULT, "The system cannot read from the specified device."},
    {ERROR_SHARING_VIOLATION, "The process cannot access the file because it is being used by another process."},
    {ERROR_LOCK_VIOLATION,
     "The process cannot access the file because another process has locked a portion of the file."},
    {ERROR_HANDLE_DISK_FULL, "The disk is full."},
    {ERROR_FILE_EXISTS, "The file exists."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty."},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long."},
    {ERROR_FILE_TOO_LARGE, "The file size exceeds the limit allowed and cannot be saved."},
    {ERROR_DIRECTORY, "The directory name is invalid."},
};

}  // namespace

DWORD FormatMessage(DWORD dwFlags, LPCVOID, DWORD dwMessageId, DWORD, LPSTR lpBuffer, DWORD nSize, void*) {
    if (!(dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) || !lpBuffer || nSize == 0) return 0;
    for (const ERRORTEXT& e : kErrorTexts) {
        if (e.dwError != dwMessageId) continue;
        int n = std::snprintf(lpBuffer, nSize, "%s\r\n", e.pszText);
        if (n < 0 || static_cast<DWORD>(n) >= nSize) {
            lpBuffer[0] = '\0';
            return 0;
        }
        return static_cast<DWORD>(n);
    }
    return 0;
}
