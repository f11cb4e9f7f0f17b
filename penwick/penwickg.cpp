// The mail program's globals.
#include "penwickg.h"

const char g_szAppName[] = "PENWICK";
const char g_szFullAppName[] = "Penwick" FRAME_PERSONALITY;
const char g_szFrameClass[] = "PENWICKFRAME";
const char g_szMailboxClass[] = "MAILBOXCHILD";
const char g_szViewerClass[] = "VIEWERCHILD";
const char g_szEditorClass[] = "EDITORCHILD";
char g_szIniFile[MAX_PATH] = "penwick.ini";  // placed at start-up

HMENU g_hMailboxMenu = nullptr, g_hViewerMenu = nullptr, g_hEditorMenu = nullptr;
HMENU g_hMailboxWindowMenu = nullptr, g_hViewerWindowMenu = nullptr, g_hEditorWindowMenu = nullptr;

// Each setting beside its default.
char* g_pszSMTPServer = nullptr;
unsigned short g_ushSMTPPort = 25, g_ushSMTPDefaultPort = 25;
char* g_pszPOPServer = nullptr;
unsigned short g_ushPOPPort = 110, g_ushPOPDefaultPort = 110;
char *g_pszMailbox = nullptr, *g_pszPassword = nullptr;
char *g_pszUserName = nullptr, *g_pszUserAddress = nullptr;
unsigned short g_ushSMTPTimeout = 60, g_ushPOPTimeout = 60, g_ushDefaultTimeout = 60;
unsigned short g_ushPOPSizeLimit = 100, g_ushDefaultSizeLimit = 100;
unsigned short g_ushPOPSecurity = 0, g_ushSMTPSecurity = 0;
char *g_pszSMTPUser = nullptr, *g_pszSMTPPassword = nullptr;
unsigned short g_ushPOPLeave = 0, g_ushPOPRemoveAfter = 0;
time_t (*g_pfnMailClock)(time_t*) = std::time;
unsigned short g_ushSMTPPlainSignIn = 0;
char* g_pszSignatureFile = nullptr;
unsigned short g_ushDraftCopySeconds = 30;
unsigned short g_ushDefaultDraftCopySeconds = 30;
unsigned short g_ushCheckMinutes = 0;

char g_szMessageDir[MAX_PATH];
char g_szMailboxFile[MAX_PATH];
char g_szSeenIdsFile[MAX_PATH];
char g_szDraftsDir[MAX_PATH];
