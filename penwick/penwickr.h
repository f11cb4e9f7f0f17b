// Command and control numbers of the mail program's menus, accelerators and
// dialogs (shared by the resource script and the sources).
#pragma once
#include "framer.h"

// File menu (all bars)
#define IDM_FILE_NEWMESSAGE 10
#define IDM_FILE_OPENMAILBOX 12
#define IDM_FILE_OPENDRAFT 14
// Edit menu of the mailbox window
#define IDM_EDIT_FIND 24
#define IDM_EDIT_FINDNEXT 25
#define IDM_EDIT_STOPFIND 26
// Mail menu
#define IDM_MAIL_CONFIGURE IDM_CONFIGURE
#define IDM_MAIL_SEND 32
#define IDM_MAIL_UUENCODE 33
// Mailbox bar
#define IDM_MAIL_VIEW 101
#define IDM_MAIL_DELETE 102
#define IDM_MAIL_RETRIEVE 103
// Viewer bar
#define IDM_MAIL_UUDECODE 101
#define IDM_MAIL_FIRSTPART 102
#define IDM_MAIL_NEXTPART 103
// Mailbox and viewer bars: answering the message
#define IDM_MAIL_REPLY 110
#define IDM_MAIL_REPLYALL 111
#define IDM_MAIL_FORWARD 112
#define IDM_MAIL_FORWARDATTACHED 113
#define IDM_MAIL_SAVEPART 104

// Configure dialog controls
#define IDC_SMTPSERVER 100
#define IDC_SMTPPORT 101
#define IDC_SMTPDEFAULT 102
#define IDC_POPSERVER 103
#define IDC_POPPORT 104
#define IDC_POPDEFAULT 105
#define IDC_POPMAILBOX 106
#define IDC_POPPASSWORD 107
#define IDC_USERNAME 108
#define IDC_USERADDRESS 109
// Security and sign-in: a radio button per mode (none, TLS, STARTTLS),
// in that order, so that the ids follow the mode's number.
#define IDC_POPSECNONE 110
#define IDC_POPSECTLS 111
#define IDC_POPSECSTLS 112
#define IDC_SMTPSECNONE 113
#define IDC_SMTPSECTLS 114
#define IDC_SMTPSECSTARTTLS 115
#define IDC_SMTPUSER 116
#define IDC_SMTPPASSWORD 117
#define IDC_SMTPPLAINSIGNIN 118
#define IDC_SIGNATURE 125
#define IDC_CHECKMINUTES 119
// Mail left on the server, and for how many days (0: for ever).
#define IDC_POPLEAVE 123
#define IDC_POPREMOVEAFTER 124

// Addressing dialog controls
#define IDC_ADDR_TO 101
#define IDC_ADDR_CC 102
#define IDC_ADDR_SUBJECT 103
#define IDC_ADDR_ATTACHMENT 104
#define IDC_ADDR_BROWSE 105

// Find dialog controls: the text, then a radio button per place to look
// (From, Subject, the whole message), in that order.
#define IDC_FINDTEXT 130
#define IDC_FINDFROM 131
#define IDC_FINDSUBJECT 132
#define IDC_FINDWHOLE 133

// POP password dialog controls
#define IDC_PASSWORDPROMPT 120
#define IDC_PASSWORDENTRY 121

// A key of the accelerator table beyond the frame's, for the resource script.
#ifndef VK_F3
#define VK_F3 0x72
#endif
