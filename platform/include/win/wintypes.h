// Basic types, handles and macros of the window system interface.
#pragma once
#include <cstddef>
#include <cstdint>

// The 16-bit personality: the same sources built with WIN16 defined get
// 16-bit message parameters and a 16-bit INT where behaviour depends on it.
#if defined(WIN16)
#define PLATFORM_WIN16 1
#else
#define PLATFORM_WIN32 1
#ifndef WIN32
#define WIN32 1
#endif
#endif

#define FAR
#define NEAR
// The calling convention of window procedures, dialog procedures and the
// system's calls: the callee pops its arguments on 32-bit x86, as there;
// other processors have one convention only.
#if defined(__i386__)
#define PASCAL __attribute__((stdcall))
#else
#define PASCAL
#endif
#define CALLBACK PASCAL
#define WINAPI PASCAL
#define APIENTRY WINAPI
#define EXPORT
#define _export
#define __export
#define far
#define near

typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef char CHAR;
typedef short SHORT;
typedef unsigned short USHORT;
typedef long long LONGLONG;
// INT is the width of the target's int: 16 bits in the 16-bit personality.
#if defined(WIN16)
typedef int16_t INT;
typedef uint16_t UINT;
typedef uint16_t WPARAM;
#define INT_MAX_TARGET 32767
#define UINT_MAX_TARGET 65535u
#else
typedef int INT;
typedef unsigned int UINT;
// As wide as a pointer: a socket or a handle travels in it.
typedef uintptr_t WPARAM;
#define INT_MAX_TARGET 2147483647
#define UINT_MAX_TARGET 4294967295u
#endif
// LPARAM and LRESULT carry pointers, so they are as wide as a pointer here.
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t INT_PTR;
typedef DWORD COLORREF;
typedef WORD ATOM;

typedef char* LPSTR;
typedef const char* LPCSTR;
typedef char* PSTR;
typedef const char* PCSTR;
typedef char* NPSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef BYTE* LPBYTE;
typedef int* LPINT;
typedef WORD* LPWORD;
typedef DWORD* LPDWORD;
typedef LONG* LPLONG;
typedef BOOL* LPBOOL;

typedef void* HANDLE;
typedef HANDLE* LPHANDLE;

// Handles are small numbers (they fit in 16 bits) in distinct pointer types.
#define DECLARE_HANDLE(name) struct name##__ { int unused; }; typedef struct name##__* name
DECLARE_HANDLE(HWND);
DECLARE_HANDLE(HINSTANCE);
DECLARE_HANDLE(HMENU);
DECLARE_HANDLE(HACCEL);
DECLARE_HANDLE(HICON);
DECLARE_HANDLE(HBRUSH);
DECLARE_HANDLE(HFONT);
DECLARE_HANDLE(HDC);
DECLARE_HANDLE(HGLOBAL_);
typedef HICON HCURSOR;
typedef HINSTANCE HMODULE;
typedef HANDLE HGDIOBJ;
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;
typedef HANDLE HTASK;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef NULL
#define NULL nullptr
#endif

#define LOWORD(l) ((WORD)(((ULONG_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((ULONG_PTR)(l)) >> 16) & 0xffff))
#define LOBYTE(w) ((BYTE)(((ULONG_PTR)(w)) & 0xff))
#define HIBYTE(w) ((BYTE)((((ULONG_PTR)(w)) >> 8) & 0xff))
#define MAKEWORD(a, b) ((WORD)(((BYTE)(a)) | (((WORD)((BYTE)(b))) << 8)))
#define MAKELONG(a, b) ((LONG)(((WORD)(a)) | (((DWORD)((WORD)(b))) << 16)))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELRESULT(l, h) ((LRESULT)(DWORD)MAKELONG(l, h))
#define MAKEINTRESOURCE(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
#define IS_INTRESOURCE(p) ((((ULONG_PTR)(p)) >> 16) == 0)

typedef struct tagPOINT { LONG x; LONG y; } POINT, *LPPOINT;
typedef struct tagSIZE { LONG cx; LONG cy; } SIZE, *LPSIZE;
typedef struct tagRECT { LONG left; LONG top; LONG right; LONG bottom; } RECT, *LPRECT;
typedef const RECT* LPCRECT;

typedef LRESULT (CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
// A dialog procedure's answer may carry a handle (WM_CTLCOLOR...), so it is
// pointer-wide.
typedef INT_PTR (CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef BOOL (CALLBACK* WNDENUMPROC)(HWND, LPARAM);
typedef void (*FARPROC)();
#define MakeProcInstance(proc, inst) ((FARPROC)(proc))
#define FreeProcInstance(proc) ((void)(proc))
