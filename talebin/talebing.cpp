// The news program's globals.
#include "talebing.h"

#include "cwinsock.h"

const char g_szAppName[] = "TALEBIN";
#if defined(WIN16)
const char g_szFullAppName[] = "Talebin (Win16)";
#else
const char g_szFullAppName[] = "Talebin (Win32)";
#endif
const char g_szFrameClass[] = "TALEBINFRAME";
const char g_szGroupClass[] = "GROUPCHILD";
const char g_szArticleClass[] = "ARTICLECHILD";
const char g_szSubscribedClass[] = "SUBSCRIBEDCHILD";
char g_szIniFile[MAX_PATH] = "talebin.ini";  // placed at start-up

// Windows Sockets 1.1 starts before the main function and stops after it.
CWinsock g_wsWinsock(0x0101, 0x0101);

BOOL g_bConfigured = FALSE;
HINSTANCE g_hInstance = nullptr;
HWND g_hFrame = nullptr;
HWND g_hClient = nullptr;
HMENU g_hFrameMenu = nullptr, g_hGroupMenu = nullptr, g_hArticleMenu = nullptr, g_hSubscribedMenu = nullptr;
HMENU g_hFrameWindowMenu = nullptr, g_hGroupWindowMenu = nullptr, g_hArticleWindowMenu = nullptr,
      g_hSubscribedWindowMenu = nullptr;
HACCEL g_hAccel = nullptr;

char* g_pszNNTPServer = nullptr;
unsigned short g_ushNNTPPort = 119;
unsigned short g_ushNNTPDefaultPort = 119;
unsigned short g_ushNNTPTimeout = 60;
unsigned short g_ushNNTPSizeLimit = 100;
unsigned short g_ushNNTPDefaultTimeout = 60;
unsigned short g_ushNNTPDefaultSizeLimit = 100;
unsigned short g_ushNNTPSecurity = 0;
char* g_pszNNTPUser = nullptr;
char* g_pszNNTPPassword = nullptr;
unsigned short g_ushNNTPPlainSignIn = 0;
char* g_pszGroup = nullptr;
unsigned short g_ushNNTPAskAbove = 500;
unsigned short g_ushNNTPDefaultAskAbove = 500;
char* g_pszNNTPNewsrc = nullptr;
char* g_pszNewsrcOption = nullptr;
