// The read marks and subscriptions that every window of the program shares:
// the .newsrc of the configured news server, saved at most once a second
// while marks change and at once when a window closes, and the notice that
// tells the windows which group changed.
#pragma once
#include <windows.h>

#include "newsrc.h"

// Sent to every MDI child when the marks or the subscription of a group
// changed: lParam is the group's name (valid during the call), or null
// when the whole file changed (another server configured).
#define WM_NEWSRCCHANGED (WM_USER + 50)

// The frame's timer that saves the marks.
#define IDT_SAVENEWSRC 1

// The .newsrc in use, read when first asked for: the file given on the
// command line, else the one the "Newsrc" setting names, else newsrc-HOST
// (with -PORT for a port that is not the usual one) in the data folder.
CNewsrc* Newsrc();
// The file name that Newsrc() reads for the server; into szPath
// (MAX_PATH bytes).
void NewsrcPath(const char* pszServer, unsigned short ushPort, char* szPath);
// A file of the data folder that belongs to one server: the prefix, the
// server's name (what is not a letter, digit, dot, hyphen or underscore
// made an underscore, so that no name reaches out of the folder) and -PORT
// for a port that is not the usual one (119, 563).
void ServerFilePath(const char* pszPrefix, const char* pszServer, unsigned short ushPort, char* szPath);
// The marks changed: they are saved within a second, and the windows hear
// of it (pszGroup null: all of them).
void NewsrcChanged(const char* pszGroup);
// Saves now what waits; a failure is told once, and the marks are kept
// for the next save.
void SaveNewsrc();
// Saves and lets go of the file; the next Newsrc() reads it anew (the
// server may have changed).
void CloseNewsrc();
// The frame's WM_TIMER for IDT_SAVENEWSRC.
void OnSaveNewsrcTimer();

// The unread articles of a group whose articles run from lFirst to lLast,
// lCount of them by the server's estimate.
long UnreadCount(const char* pszGroup, long lFirst, long lLast, long lCount);
