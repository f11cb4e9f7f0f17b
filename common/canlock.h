// Cancel-Locks (RFC 8315): every article the news program posts carries a
// lock made from a secret of the user's and the article's identifier; a
// cancel of it carries the key that opens the lock, which only the holder
// of the secret can make. The secret is kept in a file of the news data
// folder that belongs to the user alone.
#pragma once
#include <windows.h>

#include <string>

// The secret (32 random bytes) from pszPath, made there the first time;
// FALSE when it can be neither read nor made.
BOOL CancelSecret(LPCSTR pszPath, std::string* pstrSecret);

// The article's key and lock as their header fields hold them,
// "sha256:..."; empty when the system could not compute them.
std::string CancelKey(const std::string& strSecret, const std::string& strMessageID);
std::string CancelLock(const std::string& strSecret, const std::string& strMessageID);

// Whether a key of a Cancel-Key value opens a lock of a Cancel-Lock value
// (each a list of "scheme:value", blanks between).
BOOL KeyOpensLock(const std::string& strKeys, const std::string& strLocks);
