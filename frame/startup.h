// The pieces of the start-up that both programs make in the same steps and
// words, over each program's own classes, menus and globals (frame.h puts
// them in order).
#pragma once
#include <windows.h>

#include <cstddef>

class CWinsock;

// One window class of a program. The frame's has no extra bytes and the
// workspace colour; a child's has one pointer to its instance record and
// the window colour. All redraw on resizing and show the arrow.
struct FRAMECLASS {
    LPCSTR lpszClass;
    WNDPROC lpfnWndProc;
    LPCSTR lpszIcon;
};

// The frame's class, then the children's in the order given; FALSE as soon
// as one registration fails.
BOOL RegisterFrameClasses(HINSTANCE hInstance, const FRAMECLASS& frame, const FRAMECLASS* pChildren, size_t cChildren);

// The frame window, titled and with its menu bar, at the default place and
// size; then the three-dimensional control look. Null when it cannot be made.
HWND CreateFrameWindow(HINSTANCE hInstance, LPCSTR lpszClass, LPCSTR lpszTitle, HMENU hmenu);

// One menu bar of a program: its resource, the position of its "&Window"
// pop-up, and the globals that hold the bar and that pop-up.
struct FRAMEMENU {
    LPCSTR lpszName;
    int iWindowPopup;
    HMENU* phmenuBar;
    HMENU* phmenuWindow;
};

// Every bar loaded, in the order given, with its "&Window" pop-up found.
void LoadFrameMenus(HINSTANCE hInstance, const FRAMEMENU* pMenus, size_t cMenus);
// Every bar destroyed and its globals cleared, when the loop has ended.
void DestroyFrameMenus(const FRAMEMENU* pMenus, size_t cMenus);

// The frame holds the mouse and shows the wait cursor while pfnInitWinsock
// runs; then the frame is shown. FALSE when Windows Sockets failed.
BOOL ShowFrameAfterWinsock(BOOL (*pfnInitWinsock)(HINSTANCE, HINSTANCE), HINSTANCE hInstance,
                           HINSTANCE hPrevInstance, HWND hwndFrame, int nCmdShow);

// Windows Sockets started, and the event window there (created when it is
// not: a frame started again in the same process, as the tests do, finds
// it). FALSE, after telling the user, when the program cannot run.
BOOL CheckWinsock(CWinsock& ws, HINSTANCE hInstance, HINSTANCE hPrevInstance, HWND hwndFrame);

// "ERROR: Cannot initialize <full name>." titled with the program's name.
void ShowInitError(LPCSTR pszAppName, LPCSTR pszFullAppName);

// One message of the loop: the MDI system keys first, then the frame's
// accelerators, else translated and dispatched.
void TranslateAndDispatchFrameMessage(MSG* pmsg, HWND hwndClient, HWND hwndFrame, HACCEL hAccel);
