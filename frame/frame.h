// The frame window as both programs have it: their common globals, the
// start-up steps, the frame procedure with the commands that are the
// frame's own (Close, Exit, Configure, the Window menu, About), the close
// of the frame, and the Configure dialog over the program's settings
// table. A program describes itself once (FRAMEAPP) and adds its classes,
// its own commands and its part of the frame's creation.
#pragma once
#include <windows.h>

#include <cstddef>

#include "framer.h"
#include "settable.h"
#include "startup.h"

class CWinsock;

// What a program's full name says of the build, as its title shows it.
#if defined(WIN16)
#define FRAME_PERSONALITY " (Win16)"
#else
#define FRAME_PERSONALITY " (Win32)"
#endif

// The globals of the frame, under the names both programs give them.
extern CWinsock g_wsWinsock;  // Windows Sockets 1.1, from before the main function to after it
extern BOOL g_bConfigured;
extern HINSTANCE g_hInstance;
extern HWND g_hFrame;
extern HWND g_hClient;
extern HMENU g_hFrameMenu, g_hFrameWindowMenu;
extern HACCEL g_hAccel;

// What a program tells the frame about itself.
struct FRAMEAPP {
    LPCSTR pszAppName;      // "PENWICK": the accelerator table's name and the error boxes' title
    LPCSTR pszFullAppName;  // "Penwick (Win32)": the frame's title
    LPCSTR pszFrameClass;
    LPCSTR pszAbout;  // the About box's words on what the program is
    const SETTINGSTABLE* pSettings;
    const FRAMEMENU* pMenus;  // the frame's own bar first
    size_t cMenus;
    BOOL (*pfnInitApp)(HINSTANCE);
    // The program's part of the frame's creation, before its settings are
    // read; may be null.
    void (*pfnOnCreate)(HWND);
    // The program's own commands; FALSE for one that is not.
    BOOL (*pfnOnCommand)(HWND hwnd, UINT uCommand);
    // The frame's timers, which the program sets; may be null.
    void (*pfnOnTimer)(HWND hwnd, UINT_PTR idTimer);
};

// The program's description, first thing at start-up; the frame keeps the
// pointer.
void SetFrameApp(const FRAMEAPP* pApp);

// The start-up steps. StartFrame runs them in order: the classes (first
// instance only), the menus and the accelerators, the frame, Windows
// Sockets under the wait cursor, and the frame shown; FALSE, after telling
// the user, when the program cannot run.
BOOL InitInstance(HINSTANCE hInstance);
BOOL InitWinsock(HINSTANCE hInstance, HINSTANCE hPrevInstance);
void CleanupInstance(HINSTANCE hInstance);
void InitError(void);
BOOL StartFrame(HINSTANCE hInstance, HINSTANCE hPrevInstance, int nCmdShow);
// One turn of the message loop, and the end once the loop has ended.
void TranslateAndDispatch(MSG* pmsg);
void EndFrame(HINSTANCE hInstance);

LRESULT CALLBACK FRAMEWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The Configure command: the dialog over the program's settings table;
// TRUE when the user confirmed it and the settings were written.
BOOL OnConfigure(HWND hwnd);
LRESULT ForwardDefFrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK CONFIGUREDLGPROC(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);

// The menu rule of the child windows: a child that becomes active puts its
// bar and its "&Window" pop-up on the frame, one that stops being active
// puts the frame's back.
void FollowMenuRule(HWND hwnd, WPARAM wParam, LPARAM lParam, HMENU hmenuBar, HMENU hmenuWindow);
