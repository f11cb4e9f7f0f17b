// Files, profile files, temporary files, time, debug output and other
// system services (platform/core).
#pragma once
#include "wintypes.h"

// ---- debug output ----
// Quiet unless PLATFORM_DEBUG_OUTPUT is set in the environment (to "1" for
// standard error, or to a file path); tests can capture it (testseam.h).
void OutputDebugString(LPCSTR lpOutputString);

// ---- profile files in the user's settings directory ----
DWORD GetPrivateProfileString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                              DWORD nSize, LPCSTR lpFileName);
UINT GetPrivateProfileInt(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName);
BOOL WritePrivateProfileString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName);

// The longest path, with its terminating NUL, that the calls take or give.
#define MAX_PATH 260

// ---- plain file calls ----
typedef int HFILE;
#define HFILE_ERROR ((HFILE)-1)
#define OF_READ 0x0000
#define OF_WRITE 0x0001
#define OF_READWRITE 0x0002
#define OF_SHARE_COMPAT 0x0000
#define OF_SHARE_EXCLUSIVE 0x0010
#define OF_SHARE_DENY_WRITE 0x0020
#define OF_SHARE_DENY_READ 0x0030
#define OF_SHARE_DENY_NONE 0x0040
#define OF_PARSE 0x0100
#define OF_DELETE 0x0200
#define OF_VERIFY 0x0400
#define OF_CANCEL 0x0800
#define OF_CREATE 0x1000
#define OF_PROMPT 0x2000
#define OF_EXIST 0x4000
#define OF_REOPEN 0x8000
#define OFS_MAXPATHNAME MAX_PATH
typedef struct tagOFSTRUCT {
    BYTE cBytes;
    BYTE fFixedDisk;
    WORD nErrCode;
    WORD Reserved1;
    WORD Reserved2;
    char szPathName[OFS_MAXPATHNAME];
} OFSTRUCT, *LPOFSTRUCT;
HFILE OpenFile(LPCSTR lpFileName, LPOFSTRUCT lpReOpenBuff, UINT uStyle);
HFILE _lopen(LPCSTR lpPathName, int iReadWrite);
HFILE _lcreat(LPCSTR lpPathName, int iAttribute);
UINT _lread(HFILE hFile, LPVOID lpBuffer, UINT uBytes);
UINT _lwrite(HFILE hFile, LPCSTR lpBuffer, UINT uBytes);
LONG _llseek(HFILE hFile, LONG lOffset, int iOrigin);
HFILE _lclose(HFILE hFile);
#define READ 0
#define WRITE 1
#define READ_WRITE 2

// ---- locks on open files ----
// hFile is a file opened with _lopen or OpenFile, as a handle:
// (HANDLE)(INT_PTR)hfile. A lock is exclusive and held until UnlockFile or
// until the file is closed; it fails at once, with ERROR_LOCK_VIOLATION,
// while another open of the file (in any process) holds one. Only whole
// files are locked here: callers lock one byte of a lock file, so every
// range means the whole file. The lock binds only those who lock too.
#define ERROR_LOCK_VIOLATION 33L
BOOL LockFile(HANDLE hFile, DWORD dwFileOffsetLow, DWORD dwFileOffsetHigh, DWORD nNumberOfBytesToLockLow,
              DWORD nNumberOfBytesToLockHigh);
BOOL UnlockFile(HANDLE hFile, DWORD dwFileOffsetLow, DWORD dwFileOffsetHigh, DWORD nNumberOfBytesToUnlockLow,
                DWORD nNumberOfBytesToUnlockHigh);

// ---- temporary files ----
#define TF_FORCEDRIVE ((BYTE)0x80)
DWORD GetTempPath(DWORD nBufferLength, LPSTR lpBuffer);
UINT GetTempFileName(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName);
// The 16-bit form: a temporary file on the default temporary drive.
int GetTempFileName16(BYTE cDriveLetter, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName);
BYTE GetTempDrive(char cDriveLetter);

// ---- directories and paths ----
DWORD GetCurrentDirectory(DWORD nBufferLength, LPSTR lpBuffer);
BOOL CreateDirectory(LPCSTR lpPathName, void* lpSecurityAttributes);
BOOL DeleteFile(LPCSTR lpFileName);

// Renames a file. MoveFile fails when the new name exists, as the platform
// does; MoveFileEx replaces it with MOVEFILE_REPLACE_EXISTING, and with
// MOVEFILE_WRITE_THROUGH returns only once the new name is on the disk.
#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_COPY_ALLOWED 0x00000002
#define MOVEFILE_WRITE_THROUGH 0x00000008
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_ALREADY_EXISTS 183L
BOOL MoveFile(LPCSTR lpExistingFileName, LPCSTR lpNewFileName);
BOOL MoveFileEx(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags);

// ---- code page ----
// The code page of all text the window system takes and gives: UTF-8 in the
// 32-bit personality, the Western 8-bit one (a byte per character) in the
// 16-bit one.
#define CP_ACP 0
#define CP_UTF8 65001
#define CP_WESTERN 1252
UINT GetACP(void);

// ---- strings ----
// Compares without regard to case: 0 when equal, else below or above 0 as
// the first string sorts before or after the second.
int lstrcmpi(LPCSTR lpString1, LPCSTR lpString2);

// ---- misc ----
DWORD GetLastError(void);
void Sleep(DWORD dwMilliseconds);
