// The news program's frame: its start-up, what it adds to the frame both
// programs have (frame.h), and the Open Group dialog. WinMain is the
// program; the pieces are declared for its tests.
#pragma once
#include <windows.h>

#include "dlgcheck.h"
#include "frame.h"
#include "mdiframe.h"
#include "talebinset.h"

// The frame's class and the children's.
BOOL InitApp(HINSTANCE hInstance);

// WinMain in three steps: start-up (FALSE when the program cannot run),
// one turn of the message loop, and the end.
BOOL StartTalebin(HINSTANCE hInstance, HINSTANCE hPrevInstance, int nCmdShow);
void EndTalebin(HINSTANCE hInstance);

INT_PTR CALLBACK GROUPDLGPROC(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
