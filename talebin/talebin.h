// The news program's frame: start-up, the frame window, the Configure and
// Open Group dialogs. WinMain is the program; the pieces are declared for
// its tests.
#pragma once
#include <windows.h>

#include "dlgcheck.h"
#include "mdiframe.h"
#include "talebinset.h"

BOOL InitApp(HINSTANCE hInstance);
BOOL InitInstance(HINSTANCE hInstance);
BOOL InitWinsock(HINSTANCE hInstance, HINSTANCE hPrevInstance);
void CleanupInstance(HINSTANCE hInstance);
void InitError(void);

// WinMain in three steps: start-up (FALSE when the program cannot run),
// one turn of the message loop, and the end.
BOOL StartTalebin(HINSTANCE hInstance, HINSTANCE hPrevInstance, int nCmdShow);
void TranslateAndDispatch(MSG* pmsg);
void EndTalebin(HINSTANCE hInstance);

LRESULT CALLBACK FRAMEWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ForwardDefFrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The menu rule of the child windows: a child that becomes active puts its
// bar on the frame, one that stops being active puts the frame's back.
void FollowMenuRule(HWND hwnd, WPARAM wParam, LPARAM lParam, HMENU hmenuBar, HMENU hmenuWindow);

INT_PTR CALLBACK CONFIGUREDLGPROC(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK GROUPDLGPROC(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
