// The start-up checks that both programs make in the same words.
#pragma once
#include <windows.h>

class CWinsock;

// Windows Sockets started, and the event window there (created when it is
// not: a frame started again in the same process, as the tests do, finds
// it). FALSE, after telling the user, when the program cannot run.
BOOL CheckWinsock(CWinsock& ws, HINSTANCE hInstance, HINSTANCE hPrevInstance, HWND hwndFrame);

// "ERROR: Cannot initialize <full name>." titled with the program's name.
void ShowInitError(LPCSTR pszAppName, LPCSTR pszFullAppName);

// The last steps of both programs' start-up: the program's InitWinsock run under
// the wait cursor (the frame holds the mouse meanwhile), then the frame
// shown. FALSE when the program cannot run.
BOOL CheckWinsockAndShowFrame(BOOL (*pfnInitWinsock)(HINSTANCE, HINSTANCE), HINSTANCE hInstance,
                              HINSTANCE hPrevInstance, HWND hwndFrame, int nCmdShow);

// One message of the loop: the MDI system keys first, then the frame's
// accelerators, else translated and dispatched.
void TranslateAndDispatchFrameMessage(MSG* pmsg, HWND hwndClient, HWND hwndFrame, HACCEL hAccel);
