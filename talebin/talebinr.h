// Command and control numbers of the news program's menus, accelerators and
// dialogs (shared by the resource script and the sources).
#pragma once
#include "framer.h"

// File menu (all bars)
#define IDM_FILE_OPENGROUP 12
// News menu
#define IDM_NEWS_CONFIGURE IDM_CONFIGURE
#define IDM_NEWS_VIEWARTICLE 101

// Configure dialog controls
#define IDC_NNTPSERVER 101
#define IDC_NNTPPORT 102
#define IDC_NNTPDEFAULT 103
// Security (a radio button per mode: none, TLS, STARTTLS, in that order)
// and the sign-in.
#define IDC_NNTPSECNONE 104
#define IDC_NNTPSECTLS 105
#define IDC_NNTPSECSTARTTLS 106
#define IDC_NNTPUSER 107
#define IDC_NNTPPASSWORD 108
#define IDC_NNTPPLAINSIGNIN 109
// Open Group dialog control
#define IDC_GROUPNAME 101
