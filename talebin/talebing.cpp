// The news program's globals.
#include "talebing.h"

const char g_szAppName[] = "TALEBIN";
const char g_szFullAppName[] = "Talebin" FRAME_PERSONALITY;
const char g_szFrameClass[] = "TALEBINFRAME";
const char g_szGroupClass[] = "GROUPCHILD";
const char g_szArticleClass[] = "ARTICLECHILD";
const char g_szSubscribedClass[] = "SUBSCRIBEDCHILD";
const char g_szPostClass[] = "POSTCHILD";
char g_szIniFile[MAX_PATH] = "talebin.ini";  // placed at start-up

HMENU g_hGroupMenu = nullptr, g_hArticleMenu = nullptr, g_hSubscribedMenu = nullptr, g_hPostMenu = nullptr;
HMENU g_hGroupWindowMenu = nullptr, g_hArticleWindowMenu = nullptr, g_hSubscribedWindowMenu = nullptr,
      g_hPostWindowMenu = nullptr;

// Each setting beside its default.
char* g_pszNNTPServer = nullptr;
unsigned short g_ushNNTPPort = 119, g_ushNNTPDefaultPort = 119;
unsigned short g_ushNNTPTimeout = 60, g_ushNNTPDefaultTimeout = 60;
unsigned short g_ushNNTPSizeLimit = 100, g_ushNNTPDefaultSizeLimit = 100;
unsigned short g_ushNNTPSecurity = 0;
char *g_pszNNTPUser = nullptr, *g_pszNNTPPassword = nullptr;
unsigned short g_ushNNTPPlainSignIn = 0;
char* g_pszGroup = nullptr;
unsigned short g_ushNNTPAskAbove = 500, g_ushNNTPDefaultAskAbove = 500;
char* g_pszNNTPNewsrc = nullptr;
char* g_pszNewsrcOption = nullptr;
char* g_pszPostName = nullptr;
char* g_pszPostAddress = nullptr;
char g_szDraftsDir[MAX_PATH] = "";
char g_szCancelSecretFile[MAX_PATH] = "";
unsigned short g_ushDraftCopySeconds = 30, g_ushDefaultDraftCopySeconds = 30;
