// Why an exchange with a server failed, in words for the second line of the
// owner's failure box.
#pragma once
#include <windows.h>

// Writes the reason into pszBuffer: the server's own refusal when there was
// one, else what the network error means to a user (the program's string
// table for errors without a plainer text); FALSE, with pszBuffer empty,
// when neither tells anything.
BOOL FailureReason(int iError, const char* pszReply, HINSTANCE hInstance, char* pszBuffer, int cbBuffer);

// Why a file could not be written, from its system error number: "The disk
// is full." for a full disk, else the system's own words. FALSE, with
// pszBuffer empty, for 0.
BOOL DiskFailureReason(DWORD dwError, char* pszBuffer, int cbBuffer);
