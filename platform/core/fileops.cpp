// The last error of the file calls, and the seam through which a test makes
// one file operation in a run fail, or acts after each one.
#include "fileops.h"

#include <cerrno>

#include "windows.h"
#include "win/testseam.h"

namespace platform {
namespace {

DWORD sg_lastError = 0;

struct FaultSeam {
    long lCount = 0;   // operations of the watched kinds since armed
    long lNth = 0;     // the one that fails; 0: none
    int iErrno = 0;
    bool bSticky = false;  // every later one fails too, as on a disk left full
    unsigned uKinds = FILEOP_WRITE | FILEOP_SYNC | FILEOP_RENAME;
    std::function<void(long, int)> onDone;
};

FaultSeam& F() {
    static FaultSeam f;
    return f;
}

}  // namespace

unsigned long ErrorFromErrno(int iErrno) {
    switch (iErrno) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EROFS: return ERROR_WRITE_PROTECT;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case EWOULDBLOCK: return ERROR_SHARING_VIOLATION;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EISDIR: return ERROR_DIRECTORY;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    default: return ERROR_WRITE_FAULT;  // EIO and the rest: the device failed
    }
}

void SetLastErrorFromErrno(int iErrno) { sg_lastError = ErrorFromErrno(iErrno); }

bool FileOpFails(FileOp op) {
    FaultSeam& f = F();
    if (f.lNth == 0 || !(f.uKinds & op)) return false;
    long lThis = f.lCount + 1;
    if (lThis < f.lNth || (lThis > f.lNth && !f.bSticky)) return false;
    f.lCount = lThis;  // a failed operation counts as one
    errno = f.iErrno;
    SetLastErrorFromErrno(f.iErrno);
    return true;
}

void FileOpDone(FileOp op) {
    FaultSeam& f = F();
    if (!(f.uKinds & op)) return;
    ++f.lCount;
    if (f.onDone) f.onDone(f.lCount, op);
}

void SeamFailFileOp(long lNth, int iErrno, bool bSticky, unsigned uKinds) {
    FaultSeam& f = F();
    f.lCount = 0;
    f.lNth = lNth;
    f.iErrno = iErrno;
    f.bSticky = bSticky;
    f.uKinds = uKinds;
}

long SeamFileOpCount() { return F().lCount; }

void SeamSetOnFileOp(std::function<void(long, int)> hook) {
    F().lCount = 0;
    F().onDone = std::move(hook);
}

}  // namespace platform

DWORD GetLastError(void) { return platform::sg_lastError; }
void SetLastError(DWORD dwError) { platform::sg_lastError = dwError; }
