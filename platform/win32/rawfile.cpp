// The plain file under the text-mode streams over Win32, and the syncs of
// win/textfile.h on FlushFileBuffers.
#include <windows.h>

#include "../core/rawfile.h"
#include "win/textfile.h"

namespace platform {
// Others may read, write, rename and delete the file while it is open, as
// they may on the layer's other target.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

namespace {

HANDLE Handle(RawHandle h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

RawHandle RawOpen(const char* path, bool write, bool append, bool truncate) {
    DWORD access = write ? (append ? FILE_APPEND_DATA : GENERIC_WRITE) : GENERIC_READ;
    DWORD disposition = !write ? OPEN_EXISTING : truncate ? CREATE_ALWAYS : OPEN_ALWAYS;
    HANDLE h = CreateFileA(path, access, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return -1;
    return reinterpret_cast<RawHandle>(h);
}

long RawRead(RawHandle h, char* buf, size_t n) {
    DWORD got = 0;
    if (!ReadFile(Handle(h), buf, static_cast<DWORD>(n), &got, nullptr)) return -1;
    return static_cast<long>(got);
}

long RawWrite(RawHandle h, const char* buf, size_t n) {
    DWORD put = 0;
    if (!WriteFile(Handle(h), buf, static_cast<DWORD>(n), &put, nullptr)) return -1;
    return static_cast<long>(put);
}

bool RawClose(RawHandle h) { return CloseHandle(Handle(h)) != 0; }

bool RawSync(RawHandle h) { return FlushFileBuffers(Handle(h)) != 0; }

// The system writes back on its own; a later FlushFileBuffers waits for it.
void RawStartWriteBack(RawHandle) {}

}  // namespace platform

// The file system keeps a folder's names itself: a rename that must last is
// made with MOVEFILE_WRITE_THROUGH. A folder opened for writing is flushed
// when the system lets a program do that; one it does not counts as done.
bool SyncDirectory(const char* path) {
    if (!path) return false;
    HANDLE h = CreateFileA(path, GENERIC_WRITE, platform::kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_ACCESS_DENIED;
    BOOL ok = FlushFileBuffers(h);
    DWORD err = GetLastError();
    CloseHandle(h);
    return ok || err == ERROR_ACCESS_DENIED || err == ERROR_INVALID_FUNCTION;
}

bool SyncFile(const char* path) {
    if (!path) return false;
    HANDLE h = CreateFileA(path, GENERIC_WRITE, platform::kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BOOL ok = FlushFileBuffers(h);
    CloseHandle(h);
    return ok != 0;
}
