// The MDI frame's client, its part of the closing protocol and of the menu
// rule, the same in both programs: every function takes the MDI client it
// works on (or the frame, to make the client).
#pragma once
#include <windows.h>

// The frame's MDI client, child 1 of the frame and sized by the MDI system;
// the open children are listed in hmenuWindow under commands from
// idFirstChild on.
HWND CreateMDIClientWindow(HWND hwndFrame, HINSTANCE hInstance, HMENU hmenuWindow, UINT idFirstChild);

// The active MDI child, null when there is none.
HWND GetMDIActiveChild(HWND hwndClient);

// Puts a menu bar and its "&Window" pop-up on the frame and redraws the bar.
void SetMDIFrameMenu(HWND hwndClient, HWND hwndFrame, HMENU hmenuBar, HMENU hmenuWindow);

// A child's answer to WM_QUERYENDSESSION: TRUE when it is not busy;
// otherwise it is restored and asks "<pszBusy>  Close anyway?".
BOOL AgreeToClose(HWND hwndClient, HWND hwndChild, BOOL bBusy, LPCSTR pszBusy);

// Asks the child with WM_QUERYENDSESSION and destroys it if it agrees.
BOOL CloseMDIChild(HWND hwndClient, HWND hwndChild);

// One step of Close All: every MDI child of the client given as lParam is
// restored and asked; a window with an owner (the title of an iconised
// child) is skipped. The enumeration always goes on.
BOOL CALLBACK CloseEnumProc(HWND hwnd, LPARAM lParam);
void CloseAllMDIChildren(HWND hwndClient);

// Asks the MDI client to create a child with default position and size.
HWND CreateMDIChild(HWND hwndClient, HINSTANCE hInstance, LPCSTR lpszClass, LPCSTR lpszTitle, LPARAM lParam);

WPARAM HwndParam(HWND hwnd);

// The key of a child's WM_VKEYTOITEM, in either personality.
UINT KeyToItemKey(WPARAM wParam);
