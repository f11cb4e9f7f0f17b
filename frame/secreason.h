// The reason a secure connection or a sign-in failed, as the second line of
// a program's failure box: the server's name and the reason's text from the
// program's string table; or, for other failures, the exchange's reason.
#pragma once
#include <windows.h>

// "host: The server's certificate ..." into pszOut, the error's number on
// the debug output; FALSE (pszOut empty) when iSecureError is 0.
BOOL SecureFailureText(int iSecureError, LPCSTR pszHost, HINSTANCE hInstance, char* pszOut, int cchOut);
// A warning box: pszText, and below it that reason when there is one.
void WarnWithSecureReason(HWND hwnd, LPCSTR pszText, LPCSTR pszCaption, int iSecureError, LPCSTR pszHost,
                          HINSTANCE hInstance);
// The same, and when the failure was not a secure one, the exchange's own
// reason below pszText: the server's refusal (pszReply) or what the network
// error iError means (failreason.h); nothing when neither says anything.
void WarnWithReason(HWND hwnd, LPCSTR pszText, LPCSTR pszCaption, int iSecureError, int iError, LPCSTR pszReply,
                    LPCSTR pszHost, HINSTANCE hInstance);
