// The plain file under a text-mode stream, one implementation per target
// (rawfile.cpp over POSIX, platform/win32/rawfile.cpp over Win32).
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

// An open file: a descriptor or a handle, -1 when none.
using RawHandle = intptr_t;

// Opens for reading, or for writing (made private to the user when new),
// at the end or truncated as asked; -1 on failure.
RawHandle RawOpen(const char* path, bool write, bool append, bool truncate);
// The bytes read (0 at the end) or written, -1 on failure.
long RawRead(RawHandle h, char* buf, size_t n);
long RawWrite(RawHandle h, const char* buf, size_t n);
bool RawClose(RawHandle h);
// The file's contents on the disk.
bool RawSync(RawHandle h);
// Has the system start writing the file out without waiting for it.
void RawStartWriteBack(RawHandle h);

}  // namespace platform
