// What every file call of the layer's core shares: the system's error as
// the caller's GetLastError sees it, and the test seam that makes the n-th
// write, sync or rename fail as a full disk would (win/testseam.h).
// Internal to the layer's core.
#pragma once

namespace platform {

enum FileOp { FILEOP_WRITE = 1, FILEOP_SYNC = 2, FILEOP_RENAME = 4 };

// The Windows error number for an errno value, and it set as the last error.
unsigned long ErrorFromErrno(int iErrno);
void SetLastErrorFromErrno(int iErrno);

// Before an operation: true when the seam makes this one fail, with errno
// set to the error it fails with (and the last error to match).
bool FileOpFails(FileOp op);
// After an operation that succeeded.
void FileOpDone(FileOp op);

}  // namespace platform
