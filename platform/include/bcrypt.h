// The cryptographic primitives of the platform (the "CNG" calls): random
// bytes from the system's generator, and SHA-256 with its HMAC. The
// subset the programs use, with the names, signatures and values they
// have on the real system.
#pragma once
#include "windows.h"

typedef LONG NTSTATUS;
typedef wchar_t WCHAR;
typedef const WCHAR* LPCWSTR;
typedef unsigned char UCHAR;
typedef UCHAR* PUCHAR;
typedef void* PVOID;
typedef PVOID BCRYPT_HANDLE;
typedef PVOID BCRYPT_ALG_HANDLE;
typedef PVOID BCRYPT_HASH_HANDLE;

#define BCRYPT_SUCCESS(Status) (((NTSTATUS)(Status)) >= 0)
#define STATUS_SUCCESS ((NTSTATUS)0x00000000L)
#define STATUS_INVALID_PARAMETER ((NTSTATUS)0xC000000DL)
#define STATUS_NOT_FOUND ((NTSTATUS)0xC0000225L)
#define STATUS_NO_MEMORY ((NTSTATUS)0xC0000017L)
#define STATUS_BUFFER_TOO_SMALL ((NTSTATUS)0xC0000023L)
#define STATUS_UNSUCCESSFUL ((NTSTATUS)0xC0000001L)

#define BCRYPT_SHA256_ALGORITHM L"SHA256"
#define BCRYPT_RNG_ALGORITHM L"RNG"
#define BCRYPT_ALG_HANDLE_HMAC_FLAG 0x00000008
#define BCRYPT_USE_SYSTEM_PREFERRED_RNG 0x00000002

// An algorithm: SHA256 (with BCRYPT_ALG_HANDLE_HMAC_FLAG its HMAC) or RNG;
// pszImplementation must be null.
NTSTATUS WINAPI BCryptOpenAlgorithmProvider(BCRYPT_ALG_HANDLE* phAlgorithm, LPCWSTR pszAlgId,
                                            LPCWSTR pszImplementation, ULONG dwFlags);
NTSTATUS WINAPI BCryptCloseAlgorithmProvider(BCRYPT_ALG_HANDLE hAlgorithm, ULONG dwFlags);
// The hash object is the provider's own: pbHashObject must be null and
// cbHashObject 0. pbSecret is the HMAC key (null for a plain hash).
NTSTATUS WINAPI BCryptCreateHash(BCRYPT_ALG_HANDLE hAlgorithm, BCRYPT_HASH_HANDLE* phHash, PUCHAR pbHashObject,
                                 ULONG cbHashObject, PUCHAR pbSecret, ULONG cbSecret, ULONG dwFlags);
NTSTATUS WINAPI BCryptHashData(BCRYPT_HASH_HANDLE hHash, PUCHAR pbInput, ULONG cbInput, ULONG dwFlags);
// cbOutput must be the hash's length (32 for SHA-256).
NTSTATUS WINAPI BCryptFinishHash(BCRYPT_HASH_HANDLE hHash, PUCHAR pbOutput, ULONG cbOutput, ULONG dwFlags);
NTSTATUS WINAPI BCryptDestroyHash(BCRYPT_HASH_HANDLE hHash);
// Random bytes: hAlgorithm an RNG provider, or null with
// BCRYPT_USE_SYSTEM_PREFERRED_RNG.
NTSTATUS WINAPI BCryptGenRandom(BCRYPT_ALG_HANDLE hAlgorithm, PUCHAR pbBuffer, ULONG cbBuffer, ULONG dwFlags);
