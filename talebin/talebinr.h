// Command and control numbers of the news program's menus, accelerators and
// dialogs (shared by the resource script and the sources).
#pragma once
#include "framer.h"

// File menu (all bars)
#define IDM_FILE_OPENGROUP 12
#define IDM_FILE_NEWSGROUPS 14
#define IDM_FILE_SUBSCRIBED 15
#define IDM_FILE_NEWARTICLE 16
#define IDM_FILE_OPENDRAFT 17
// News menu
#define IDM_NEWS_CONFIGURE IDM_CONFIGURE
#define IDM_NEWS_VIEWARTICLE 101
#define IDM_NEWS_NEXTUNREAD 102
#define IDM_NEWS_NEXTARTICLE 103
#define IDM_NEWS_PREVARTICLE 104
#define IDM_NEWS_MARKTHREADREAD 105
#define IDM_NEWS_MARKTHREADUNREAD 106
#define IDM_NEWS_MARKALLREAD 107
#define IDM_NEWS_MARKALLUNREAD 108
#define IDM_NEWS_FETCHOLDER 109
#define IDM_NEWS_OPENGROUP 110
#define IDM_NEWS_REFRESH 111
#define IDM_NEWS_UNSUBSCRIBE 112
#define IDM_NEWS_FOLLOWUP 113
#define IDM_NEWS_REPLYBYMAIL 114
#define IDM_NEWS_CANCELARTICLE 115
#define IDM_NEWS_SEND 116
// View menu
#define IDM_VIEW_THREADS 60
#define IDM_VIEW_ALLHEADERS 61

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
#define IDC_NNTPASKABOVE 110
// Who posts: the name and address an article goes out from.
#define IDC_POSTNAME 111
#define IDC_POSTADDRESS 112
// Open Group dialog control
#define IDC_GROUPNAME 101
// The big group's question
#define IDC_BIGTEXT 101
#define IDC_BIGCOUNT 102
#define IDC_BIGALL 103
// The Newsgroups dialog (OK opens the selected group)
#define IDC_GLFILTER 101
#define IDC_GLLIST 102
#define IDC_GLSTATUS 103
#define IDC_GLSUBSCRIBE 104
#define IDC_GLUNSUBSCRIBE 105
#define IDC_GLREFRESH 106
// The posting dialog that Send runs
#define IDC_POST_NEWSGROUPS 101
#define IDC_POST_SUBJECT 102
#define IDC_POST_FOLLOWUPTO 103
