// The mail program's frame: its start-up and what it adds to the frame both
// programs have (frame.h). WinMain is the program; the pieces are declared
// for its tests.
#pragma once
#include <windows.h>

#include "dlgcheck.h"
#include "frame.h"
#include "mdiframe.h"
#include "penwickset.h"

// The frame's class and the children's.
BOOL InitApp(HINSTANCE hInstance);

// WinMain in three steps: start-up (steps 1 to 7, FALSE when the program
// cannot run), one turn of the message loop, and the end.
BOOL StartPenwick(HINSTANCE hInstance, HINSTANCE hPrevInstance, int nCmdShow);
// A mailto: address on the command line (the desktop's handler for mail
// links) opens a new message addressed by it; null when there is none.
HWND OpenCommandLineMessage(LPCSTR lpCmdLine);
void EndPenwick(HINSTANCE hInstance);

// Opens a new message editor whose addressing dialog starts with the given
// To, Cc and Subject and whose text is lpszBody (CR LF or LF line ends);
// each may be null for none. The editor's window, or null.
HWND NewMessageEditor(LPCSTR lpszTo, LPCSTR lpszCc, LPCSTR lpszSubject, LPCSTR lpszBody);
// Opens an editor on the record, which it takes; titled with the record's
// title, else "New Message %d".
struct EDITORPRESET;
HWND OpenEditor(EDITORPRESET* ppreset);

// Drafts (maildraft.cpp): File > Open Draft, and at start-up the texts
// that a session left unsaved, opened again with a word to the user;
// their number.
void OnFileOpenDraft(HWND hwndFrame);
int OpenRecoveredMessages(void);

// The menu rule of the child windows, in either personality: whether a
// WM_MDIACTIVATE tells hwnd that it becomes active, and the WM_MDISETMENU
// that puts a bar and its "&Window" pop-up on the frame.
BOOL IsMDIActivation(HWND hwnd, WPARAM wParam, LPARAM lParam);
void SetFrameMenu(HMENU hmenuBar, HMENU hmenuWindow);

