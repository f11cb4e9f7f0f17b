// What the group and article windows do alike with their connection to the
// news server: starting it with the settings, the failure boxes of its
// first steps, giving it up, and freeing the file a completion carries.
#pragma once
#include <windows.h>

#include "cnntp.h"

// A new client with the configured limits and security, kept in *ppnntp
// before it connects to the configured server; its completion comes as
// msgDone to hwnd.
void ConnectNewsClient(HWND hwnd, UINT msgDone, CNNTP** ppnntp);

// The boxes of a failed connection and of a group the server refused; a
// refused sign-in or secure connection says so instead.
void WarnNoConnection(HWND hwnd, const CNNTP* pnntp);
void WarnGroupRefused(HWND hwnd, const CNNTP* pnntp);
// A failure box; given the client, with its reason on a second line.
void WarnNews(HWND hwnd, const char* pszText, const char* pszCaption, const CNNTP* pnntp = nullptr);
// The box of a polite end that failed, with the reason (LastError) that
// the caller took from the client before it went.
void WarnQuitFailed(HWND hwnd, int iError);

// Ends the window's client (*ppnntp becomes null) and its retrieving state,
// and closes the window.
void GiveUpNews(HWND hwnd, CNNTP** ppnntp, BOOL* pbRetrieving);
void DestroyNewsClient(CNNTP** ppnntp);

// A header, overview range or article file is deleted with its notice.
void FreeNewsFile(CNNTP::ARTICLEANDFILENAME* paf);
