// The message editor: the MDI child in which a new message is written, the
// addressing dialog, and the send that turns both into a message file for
// the SMTP client.
#pragma once
#include <windows.h>

#include <iosfwd>
#include <string>

#include "mailaddr.h"
#include "records.h"
#include "win/textfile.h"

class CAddrList;
class CSMTPWithWinMsg;

// The child identifier of the edit control that fills the window.
#define EDITCTLID 1

// What the addressing dialog hands back, and what it starts with.
struct ADDRESSDLGINFO {
    CAddrList* pToAddrList;  // owned
    CAddrList* pCcAddrList;  // owned
    char* pszSubject;        // owned
    char* pszFullName;       // owned: the attachment's path, or empty
    // What the fields start with (null: empty); not owned.
    const char* pszInitialTo;
    const char* pszInitialCc;
    const char* pszInitialSubject;

    ADDRESSDLGINFO();
    ~ADDRESSDLGINFO();
    ADDRESSDLGINFO(const ADDRESSDLGINFO&) = delete;
    ADDRESSDLGINFO& operator=(const ADDRESSDLGINFO&) = delete;
};

// The editor's instance record, kept in the window's extra slot 0.
struct EDITORDATA : CRecord {
    HWND hwndEdit;
    char* pszTempFile;        // owned, while a send runs
    CAddrList* palAddrList;   // owned, while a send runs: To first, then Cc
    CSMTPWithWinMsg* pcsmtp;  // owned, while a send runs
    TextIFStream ifsMsgStream;
    int bSending;
    // The addressing a new message was opened with (a mailto: link); the
    // dialog starts with it each time. Owned, null when none.
    char* pszPresetTo;
    char* pszPresetCc;
    char* pszPresetSubject;
    // A run of insertions (UUENCODE...) is under way, and whether the edit
    // control has refused one of them: the user hears of it once and the
    // run stops.
    int bInserting;
    int bOutOfSpace;

    EDITORDATA();
    ~EDITORDATA();
};

// The creation data of an editor opened with addressing and text already
// given; every string owned (null: none). The editor takes the record and
// its strings.
struct EDITORPRESET {
    char* pszTo;
    char* pszCc;
    char* pszSubject;
    char* pszBody;
};

extern const char cszSendingText[];

LRESULT CALLBACK EDITORWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ADDRESSDLGPROC(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);

// The send (mailsend.cpp).
void OnMailSend(HWND hwnd);
BOOL AddressStringToList(const char* pszAddressString, CAddrList* pAddrList);
// The same, saying why a field fails and naming the entry that does; the
// list holds each address as a header writes it ("Name <address>").
ADDRESSLISTRESULT AddressFieldToList(const char* pszAddressString, CAddrList* pAddrList, std::string* pstrEntry);
void OutputAddrList(const char* pszHeader, CAddrList* palHeaderList, CAddrList* palTotalList, std::ostream& os);
void OutputMessageText(HWND hwndEdit, std::ostream& os);
// FALSE when the file could not be read to its end.
BOOL OutputAttachment(const char* pszFullName, std::ostream& os);
// The Subject: header line, with its newline; nothing for an empty subject.
void OutputSubject(const char* pszSubject, std::ostream& os);
// A display name for an address header: as it stands when plain ASCII,
// else as encoded words in the charset of 8-bit text.
std::string EncodedPhrase(const char* pszName);
// The charset of a text with (or without) bytes from 0x80 up.
const char* TextCharset(BOOL bEightBit);
