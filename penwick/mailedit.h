// The message editor: the MDI child in which a new message is written, the
// addressing dialog, and the send that turns both into a message file for
// the SMTP client.
#pragma once
#include <windows.h>

#include <iosfwd>
#include <string>

#include "draftedit.h"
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
    const char* pszInitialAttachment;
    // The To and Cc fields as they were typed, taken with OK.
    std::string strToText;
    std::string strCcText;

    ADDRESSDLGINFO();
    ~ADDRESSDLGINFO();
    ADDRESSDLGINFO(const ADDRESSDLGINFO&) = delete;
    ADDRESSDLGINFO& operator=(const ADDRESSDLGINFO&) = delete;
};

// The addressing and threading of a message as the editor keeps them:
// what the addressing dialog starts with, taken from it on OK, and the
// headers it does not show.
struct EDITORFIELDS {
    std::string strTo, strCc, strSubject, strAttachment;  // the dialog's fields
    // When the attachment is a part of another message, its Content-Type
    // and Content-Disposition, which go with it while the Attachment field
    // names it; "message/rfc822" is a whole message, sent as it stands.
    std::string strAttachmentType, strAttachmentDisposition;
    std::string strInReplyTo;   // the message identifier answered, or empty
    std::string strReferences;  // identifiers, one blank between them

    bool operator==(const EDITORFIELDS&) const = default;
};

// The editor's instance record, kept in the window's extra slot 0.
struct EDITORDATA : CRecord {
    HWND hwndEdit;
    char* pszTempFile;        // owned, while a send runs
    CAddrList* palAddrList;   // owned, while a send runs: To first, then Cc
    CSMTPWithWinMsg* pcsmtp;  // owned, while a send runs
    TextIFStream ifsMsgStream;
    int bSending;
    // The addressing the message was opened with (a mailto: link, an
    // answer, a draft) or last confirmed in the dialog, which starts with
    // it each time.
    EDITORFIELDS fields;
    // The text's draft, its recovery copy and whether it is unsaved.
    DRAFTSTATE ds;
    // A run of insertions (UUENCODE...) is under way, and whether the edit
    // control has refused one of them: the user hears of it once and the
    // run stops.
    int bInserting;
    int bOutOfSpace;

    EDITORDATA();
    ~EDITORDATA();
};

// The creation data of an editor opened with addressing and text already
// given; the editor takes the record.
struct EDITORPRESET {
    EDITORFIELDS fields;
    std::string strText;       // CR LF line ends
    long iCaret = 0;           // where typing begins
    std::string strTitle;      // empty for "New Message %d"
    std::string strDraftName;  // the draft the text belongs to; empty for a new one
    BOOL bSavedDraft = FALSE;  // a saved draft of that name exists
    BOOL bRecovered = FALSE;   // the text is a recovery copy's, not saved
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
// An attachment that keeps the type and name it had in another message.
BOOL OutputAttachmentAs(const char* pszFullName, const std::string& strType, const std::string& strDisposition,
                        std::ostream& os);
// A whole message file as a message/rfc822 part: 7bit, or 8bit when it
// holds bytes from 0x80 up, its lines as they stand; FALSE when it could
// not be read to its end.
BOOL OutputMessagePart(const char* pszPath, BOOL bEightBit, std::ostream& os);
// The Subject: header line, with its newline; nothing for an empty subject.
void OutputSubject(const char* pszSubject, std::ostream& os);
// A display name for an address header: as it stands when plain ASCII,
// else as encoded words in the charset of 8-bit text.
std::string EncodedPhrase(const char* pszName);
// The charset of a text with (or without) bytes from 0x80 up.
const char* TextCharset(BOOL bEightBit);

// The editor's drafts (maildraft.cpp): its text and fields as a draft
// file, and the other way round; the signature that a new text ends with.
DRAFTFILE EditorDraft(EDITORDATA* ped);
void PresetFromDraft(const DRAFTFILE& df, EDITORPRESET* ppreset);
void AddSignature(HWND hwndOwner, EDITORPRESET* ppreset);
