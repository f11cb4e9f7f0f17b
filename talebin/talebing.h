// The news program's globals, shared by the frame and every child window.
#pragma once
#include <windows.h>

#include "frame.h"
#include "talebinr.h"

extern const char g_szAppName[];
extern const char g_szFullAppName[];
extern const char g_szFrameClass[];
extern const char g_szGroupClass[];
extern const char g_szArticleClass[];
extern const char g_szSubscribedClass[];
extern const char g_szPostClass[];
extern char g_szIniFile[MAX_PATH];

// The frame's globals are the frame's (frame.h); these are the children's
// bars and their "&Window" pop-ups.
extern HMENU g_hGroupMenu, g_hArticleMenu, g_hSubscribedMenu, g_hPostMenu;
extern HMENU g_hGroupWindowMenu, g_hArticleWindowMenu, g_hSubscribedWindowMenu, g_hPostWindowMenu;

extern char* g_pszNNTPServer;
extern unsigned short g_ushNNTPPort;
extern unsigned short g_ushNNTPDefaultPort;
// How long the server may stay silent, in seconds, and the largest header or
// article stored, in megabytes; 0 for neither limit.
extern unsigned short g_ushNNTPTimeout;
extern unsigned short g_ushNNTPSizeLimit;
extern unsigned short g_ushNNTPDefaultTimeout;
extern unsigned short g_ushNNTPDefaultSizeLimit;
// The news server's security (a SECURITY value) and sign-in; an empty
// name means none.
extern unsigned short g_ushNNTPSecurity;
extern char* g_pszNNTPUser;
extern char* g_pszNNTPPassword;
extern unsigned short g_ushNNTPPlainSignIn;
extern char* g_pszGroup;
// Opening a group with more unread articles than this asks how many of the
// newest to fetch; 0 never asks.
extern unsigned short g_ushNNTPAskAbove;
extern unsigned short g_ushNNTPDefaultAskAbove;
// The .newsrc to use instead of the one the program keeps per server: the
// "Newsrc" setting, and the command line's --newsrc (which comes first).
extern char* g_pszNNTPNewsrc;
extern char* g_pszNewsrcOption;
// Who posts: the From of every article (the address also tells the
// user's own articles, which alone may be cancelled); empty until given.
extern char* g_pszPostName;
extern char* g_pszPostAddress;
// The news data folder's unsent articles, and the secret of the
// Cancel-Locks (a file the user alone may read).
extern char g_szDraftsDir[MAX_PATH];
extern char g_szCancelSecretFile[MAX_PATH];
// How often an editor's unsaved text is copied for recovery, in seconds.
extern unsigned short g_ushDraftCopySeconds;
extern unsigned short g_ushDefaultDraftCopySeconds;
