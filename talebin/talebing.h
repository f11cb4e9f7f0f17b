// The news program's globals, shared by the frame and every child window.
#pragma once
#include <windows.h>

#include "talebinr.h"

class CWinsock;

extern const char g_szAppName[];
extern const char g_szFullAppName[];
extern const char g_szFrameClass[];
extern const char g_szGroupClass[];
extern const char g_szArticleClass[];
extern const char g_szIniFile[];
extern CWinsock g_wsWinsock;

extern BOOL g_bConfigured;
extern HINSTANCE g_hInstance;
extern HWND g_hFrame;
extern HWND g_hClient;
extern HMENU g_hFrameMenu, g_hGroupMenu, g_hArticleMenu;
extern HMENU g_hFrameWindowMenu, g_hGroupWindowMenu, g_hArticleWindowMenu;
extern HACCEL g_hAccel;

extern char* g_pszNNTPServer;
extern unsigned short g_ushNNTPPort;
extern unsigned short g_ushNNTPDefaultPort;
extern char* g_pszGroup;
