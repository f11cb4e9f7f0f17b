// The mail program's globals, shared by the frame and every child window.
#pragma once
#include <windows.h>

#include <ctime>

#include "frame.h"
#include "penwickr.h"

extern const char g_szAppName[];
extern const char g_szFullAppName[];
extern const char g_szFrameClass[];
extern const char g_szMailboxClass[];
extern const char g_szViewerClass[];
extern const char g_szEditorClass[];
extern char g_szIniFile[MAX_PATH];

// The frame's globals are the frame's (frame.h); these are the children's
// bars and their "&Window" pop-ups.
extern HMENU g_hMailboxMenu, g_hViewerMenu, g_hEditorMenu;
extern HMENU g_hMailboxWindowMenu, g_hViewerWindowMenu, g_hEditorWindowMenu;

extern char* g_pszSMTPServer;
extern unsigned short g_ushSMTPPort;
extern unsigned short g_ushSMTPDefaultPort;
extern char* g_pszPOPServer;
extern unsigned short g_ushPOPPort;
extern unsigned short g_ushPOPDefaultPort;
extern char* g_pszMailbox;
extern char* g_pszPassword;
extern char* g_pszUserName;
extern char* g_pszUserAddress;
// How long a server may stay silent, in seconds, and the largest message
// retrieval stores, in megabytes; 0 for neither limit.
extern unsigned short g_ushSMTPTimeout;
extern unsigned short g_ushPOPTimeout;
extern unsigned short g_ushDefaultTimeout;
extern unsigned short g_ushPOPSizeLimit;
// Whether retrieval leaves the messages on the server, and the days after
// which it deletes them there (0: never).
extern unsigned short g_ushPOPLeave;
extern unsigned short g_ushPOPRemoveAfter;
// The clock of the dates at which messages left on the server were first
// fetched: the C library's, or a test's own.
extern time_t (*g_pfnMailClock)(time_t*);
extern unsigned short g_ushDefaultSizeLimit;
// Security per server (a SECURITY value) and the SMTP sign-in; an empty
// user name means no sign-in.
extern unsigned short g_ushPOPSecurity;
extern unsigned short g_ushSMTPSecurity;
extern char* g_pszSMTPUser;
extern char* g_pszSMTPPassword;
extern unsigned short g_ushSMTPPlainSignIn;
// The user's signature file, empty for none; how often an editor's
// unsaved text is copied to the drafts folder, in seconds.
extern char* g_pszSignatureFile;
extern unsigned short g_ushDraftCopySeconds;
extern unsigned short g_ushDefaultDraftCopySeconds;
// Minutes between checks for new mail while the mailbox window is open;
// 0 for none.
extern unsigned short g_ushCheckMinutes;

extern char g_szMessageDir[MAX_PATH];
extern char g_szMailboxFile[MAX_PATH];
// The ids of the messages already stored from the POP3 server.
extern char g_szSeenIdsFile[MAX_PATH];
// The drafts folder of the store (drafts.h).
extern char g_szDraftsDir[MAX_PATH];
