// The protected per-user credential store (the Secret Service). When no
// store answers, a secret is kept for the session only.
#pragma once
#include <windows.h>

// Store the secret under (service, account); the service names the program.
// FALSE when it could be kept only for this session (no store answered, or
// the store refused it): it is then held in memory, never written anywhere.
BOOL CredStoreWrite(LPCSTR lpszService, LPCSTR lpszAccount, LPCSTR lpszSecret);
// Read it into the buffer (at most cchMax - 1 characters and a NUL); returns
// the number of characters copied, so a caller growing its buffer sees
// cchMax - 1 when the secret did not fit; -1 when there is no such secret
// (or no store answered and none was kept for the session).
int CredStoreRead(LPCSTR lpszService, LPCSTR lpszAccount, LPSTR lpszSecret, int cchMax);
// Remove it from the store and from the session; TRUE when the store
// answered (whether or not it held the secret).
BOOL CredStoreDelete(LPCSTR lpszService, LPCSTR lpszAccount);
// TRUE when a real store answered the last call.
BOOL CredStoreAvailable(void);
