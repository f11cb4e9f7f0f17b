// The MDI frame's part of the closing protocol and of the menu rule, the
// same in both programs: every function takes the MDI client it works on.
#pragma once
#include <windows.h>

// The active MDI child, null when there is none.
HWND GetMDIActiveChild(HWND hwndClient);

// Puts a menu bar and its "&Window" pop-up on the frame and redraws the bar.
void SetMDIFrameMenu(HWND hwndClient, HWND hwndFrame, HMENU hmenuBar, HMENU hmenuWindow);

// Asks the child with WM_QUERYENDSESSION and destroys it if it agrees.
BOOL CloseMDIChild(HWND hwndClient, HWND hwndChild);

// One step of Close All: every MDI child of the client given as lParam is
// restored and asked; a window with an owner (the title of an iconised
// child) is skipped. The enumeration always goes on.
BOOL CloseEnumProc(HWND hwnd, LPARAM lParam);
void CloseAllMDIChildren(HWND hwndClient);

// Asks the MDI client to create a child with default position and size.
HWND CreateMDIChild(HWND hwndClient, HINSTANCE hInstance, LPCSTR lpszClass, LPCSTR lpszTitle, LPARAM lParam);

WPARAM HwndParam(HWND hwnd);
