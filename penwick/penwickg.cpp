// The mail program's globals.
#include "penwickg.h"

#include "cwinsock.h"

const char g_szAppName[] = "PENWICK";
#if defined(WIN16)
const char g_szFullAppName[] = "Penwick (Win16)";
#else
const char g_szFullAppName[] = "Penwick (Win32)";
#endif
const char g_szFrameClass[] = "PENWICKFRAME";
const char g_szMailboxClass[] = "MAILBOXCHILD";
const char g_szViewerClass[] = "VIEWERCHILD";
const char g_szEditorClass[] = "EDITORCHILD";
char g_szIniFile[MAX_PATH] = "penwick.ini";  // placed at start-up

// Windows Sockets 1.1 starts before the main function and stops after it.
CWinsock g_wsWinsock(0x0101, 0x0101);

BOOL g_bConfigured = FALSE;
HINSTANCE g_hInstance = nullptr;
HWND g_hFrame = nullptr;
HWND g_hClient = nullptr;
HMENU g_hFrameMenu = nullptr, g_hMailboxMenu = nullptr, g_hViewerMenu = nullptr, g_hEditorMenu = nullptr;
HMENU g_hFrameWindowMenu = nullptr, g_hMailboxWindowMenu = nullptr, g_hViewerWindowMenu = nullptr,
      g_hEditorWindowMenu = nullptr;
HACCEL g_hAccel = nullptr;

char* g_pszSMTPServer = nullptr;
unsigned short g_ushSMTPPort = 25;
unsigned short g_ushSMTPDefaultPort = 25;
char* g_pszPOPServer = nullptr;
unsigned short g_ushPOPPort = 110;
unsigned short g_ushPOPDefaultPort = 110;
char* g_pszMailbox = nullptr;
char* g_pszPassword = nullptr;
char* g_pszUserName = nullptr;
char* g_pszUserAddress = nullptr;
unsigned short g_ushSMTPTimeout = 60;
unsigned short g_ushPOPTimeout = 60;
unsigned short g_ushDefaultTimeout = 60;
unsigned short g_ushPOPSizeLimit = 100;
unsigned short g_ushDefaultSizeLimit = 100;
unsigned short g_ushPOPSecurity = 0;
unsigned short g_ushSMTPSecurity = 0;
char* g_pszSMTPUser = nullptr;
char* g_pszSMTPPassword = nullptr;
unsigned short g_ushSMTPPlainSignIn = 0;
unsigned short g_ushCheckMinutes = 0;

char g_szMessageDir[MAX_PATH];
char g_szMailboxFile[MAX_PATH];
char g_szSeenIdsFile[MAX_PATH];
