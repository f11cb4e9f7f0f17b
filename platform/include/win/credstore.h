// The protected per-user credential store (the Secret Service). When no
// store answers, a secret is kept for the session only.
#pragma once
#include "wintypes.h"

// Store the secret under (service, account); FALSE when it could be kept only
// for this session (no store answered).
BOOL CredStoreWrite(LPCSTR lpszService, LPCSTR lpszAccount, LPCSTR lpszSecret);
// Read it into the buffer (at most cchMax - 1 characters and a NUL); returns
// the length, or -1 when there is no such secret.
int CredStoreRead(LPCSTR lpszService, LPCSTR lpszAccount, LPSTR lpszSecret, int cchMax);
BOOL CredStoreDelete(LPCSTR lpszService, LPCSTR lpszAccount);
// TRUE when a real store answered the last call.
BOOL CredStoreAvailable(void);
