// Sending an editor's text: the addressing, the message file (header, MIME
// structure, text part, base64 attachment) in a temporary file, and the
// start of the SMTP exchange that streams it.
#include <algorithm>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>
#include <win/textfile.h>

#include "caddrlst.h"
#include "cbase64.h"
#include "csmtp.h"
#include "editctl.h"
#include "hdrencode.h"
#include "mailaddr.h"
#include "mailedit.h"
#include "mailqpenc.h"
#include "penwickg.h"
#include "penwickset.h"
#include "replytext.h"
#include "rfc822.h"
#include "waitcurs.h"
#include "wscassert.h"

const char cszSendingText[] = ": Sending...";

namespace {

const char szCantSend[] = "Can't Send Message";
// The longest line sent as it stands: SMTP allows 998 characters, and a
// line that starts with a dot goes out with one more.
const size_t kMax7BitLine = 997;

EDITORDATA* EditorData(HWND hwnd) { return reinterpret_cast<EDITORDATA*>(GetWindowLongPtr(hwnd, 0)); }

void StopBox(HWND hwnd, const char* pszText) { MessageBox(hwnd, pszText, szCantSend, MB_OK | MB_ICONSTOP); }

// An entry of an address list, which holds each address as FormatAddress
// wrote it.
MAILADDRESS ListedAddress(const char* pszItem) {
    std::vector<MAILADDRESS> v;
    std::string strEntry;
    if (ParseAddressList(pszItem, FALSE, &v, &strEntry) != AL_OK || v.size() != 1) return {"", pszItem};
    return v[0];
}

// The temporary file for one message, created empty and private to the
// user; FALSE when none could be made.
BOOL MakeTempFile(char* pszTempFile) {
#if defined(WIN16)
    return GetTempFileName16(GetTempDrive(0), "MAIL", 0, pszTempFile) != 0;
#else
    char szTempPath[260];
    DWORD dwLen = GetTempPath(sizeof szTempPath, szTempPath);
    if (dwLen == 0 || dwLen >= sizeof szTempPath) return FALSE;
    return GetTempFileName(szTempPath, "MAIL", 0, pszTempFile) != 0;
#endif
}

enum WRITERESULT { WRITE_OK, WRITE_NOTEMPFILE, WRITE_FAILED, WRITE_ATTACHMENTFAILED };

// Lines 1 to 10 of the message file, the Subject: line and the headers
// that place an answer in its thread.
void OutputHeader(ADDRESSDLGINFO* padi, const EDITORFIELDS& fields, CAddrList* palAddrList, std::ostream& os) {
    char szDate[40];
    GetCurrentRFC822Date(szDate);
    os << "Date: " << szDate << '\n';
    os << "From: " << EncodedPhrase(g_pszUserName) << " <" << g_pszUserAddress << ">\n";
    OutputAddrList("To: ", padi->pToAddrList, palAddrList, os);
    OutputAddrList("Cc: ", padi->pCcAddrList, palAddrList, os);
    OutputSubject(padi->pszSubject, os);
    char szMessageID[125];
    GetMessageID(szMessageID);
    os << "Message-ID: <" << szMessageID << ">\n";
    std::vector<std::string> vInReplyTo = MessageIds(fields.strInReplyTo);
    if (!vInReplyTo.empty()) os << "In-Reply-To: " << vInReplyTo[0] << '\n';
    std::string strReferences = FoldedIdHeader("References", MessageIds(fields.strReferences));
    if (!strReferences.empty()) os << strReferences << '\n';
    os << "MIME-Version: 1.0\n";
    os << "X-Mail-Agent: Penwick\n";
    os << "X-Mail-Agent: From the book, \"Wirelore\"\n";
    os << "X-Mail-Agent: By Brannock\n";
}

// A boundary that no line of the attached message begins with, and
// whether the message holds bytes from 0x80 up; FALSE when it cannot be
// read to its end.
BOOL ScanAttachedMessage(const char* pszPath, char* szBoundary, size_t cb, BOOL* pbEightBit) {
    while (true) {
        CreateBoundary(szBoundary, static_cast<int>(cb));
        const std::string strDelimiter = std::string("--") + szBoundary;
        TextIFStream in(pszPath);
        if (!in.is_open()) return FALSE;
        bool bClash = false;
        *pbEightBit = FALSE;
        for (std::string line; !bClash && std::getline(in, line);) {
            bClash = line.compare(0, strDelimiter.size(), strDelimiter) == 0;
            if (!*pbEightBit && IsEightBit(line)) *pbEightBit = TRUE;
        }
        if (!bClash) return in.eof() && !in.bad();
    }
}

// The whole message into pszTempFile. A message that did not reach the file
// whole is never sent: a failed write or an attachment that could not be
// read to its end fails the send. An attachment that is a part of another
// message (a forward) goes with its own type and name; a whole message
// goes as it stands, never encoded.
WRITERESULT WriteMessageFile(HWND hwndEdit, ADDRESSDLGINFO* padi, const EDITORFIELDS& fields, const char* pszTempFile,
                             CAddrList* palAddrList, BOOL* pbEightBit) {
    *pbEightBit = FALSE;
    TextOFStream ofsMsgStream(pszTempFile);
    OutputHeader(padi, fields, palAddrList, ofsMsgStream);
    BOOL bAttachmentRead = TRUE;
    if (padi->pszFullName[0] != '\0') {
        BOOL bOwnType = fields.strAttachment == padi->pszFullName && !fields.strAttachmentType.empty();
        BOOL bMessage = bOwnType && fields.strAttachmentType == "message/rfc822";
        char szBoundary[30];
        BOOL bEightBit = FALSE;
        if (!bMessage) CreateBoundary(szBoundary, sizeof szBoundary);
        else if (!ScanAttachedMessage(padi->pszFullName, szBoundary, sizeof szBoundary, &bEightBit))
            return WRITE_ATTACHMENTFAILED;
        *pbEightBit = bEightBit;
        ofsMsgStream << "Content-Type: multipart/mixed;\n";
        ofsMsgStream << "    boundary=\"" << szBoundary << "\"\n\n\n";
        ofsMsgStream << "--" << szBoundary << '\n';
        OutputMessageText(hwndEdit, ofsMsgStream);
        ofsMsgStream << "\n--" << szBoundary << '\n';
        if (bMessage)
            bAttachmentRead = OutputMessagePart(padi->pszFullName, bEightBit, ofsMsgStream);
        else if (bOwnType)
            bAttachmentRead = OutputAttachmentAs(padi->pszFullName, fields.strAttachmentType,
                                                 fields.strAttachmentDisposition, ofsMsgStream);
        else
            bAttachmentRead = OutputAttachment(padi->pszFullName, ofsMsgStream);
        ofsMsgStream << "\n--" << szBoundary << "--\n";
    } else {
        OutputMessageText(hwndEdit, ofsMsgStream);
    }
    ofsMsgStream.close();
    if (!bAttachmentRead) return WRITE_ATTACHMENTFAILED;
    return ofsMsgStream.fail() ? WRITE_FAILED : WRITE_OK;
}

BOOL AttachmentOpens(const char* pszFullName) {
    HFILE hfile = _lopen(pszFullName, OF_READ);
    if (hfile == HFILE_ERROR) return FALSE;
    _lclose(hfile);
    return TRUE;
}

// Steps 6 to 8: the window shows that it sends, and gives way.
void EnterSendingState(HWND hwnd, EDITORDATA* ped) {
    ped->bSending = TRUE;
    EnableMenuItem(g_hEditorMenu, IDM_MAIL_SEND, MF_BYCOMMAND | MF_GRAYED);
    int nTitle = GetWindowTextLength(hwnd);
    std::unique_ptr<char[]> pszTitle(new char[nTitle + sizeof cszSendingText]);
    GetWindowText(hwnd, pszTitle.get(), nTitle + 1);
    std::strcat(pszTitle.get(), cszSendingText);
    SetWindowText(hwnd, pszTitle.get());
    ShowWindow(hwnd, SW_MINIMIZE);
    SendMessage(g_hClient, WM_MDINEXT, static_cast<WPARAM>(reinterpret_cast<UINT_PTR>(hwnd)), 0);
}

void ReportWriteFailure(HWND hwnd, WRITERESULT result) {
    switch (result) {
    case WRITE_NOTEMPFILE:
        StopBox(hwnd, "No temporary file could be created for the message.  It was not sent.");
        break;
    case WRITE_ATTACHMENTFAILED:
        StopBox(hwnd, "Attachment file can't be read.  The message was not sent.");
        break;
    default:
        StopBox(hwnd, "The message could not be written to its temporary file (is the disk full?).  It was not "
                      "sent.");
        break;
    }
}

}  // namespace

ADDRESSDLGINFO::ADDRESSDLGINFO()
    : pToAddrList(nullptr), pCcAddrList(nullptr), pszSubject(nullptr), pszFullName(nullptr), pszInitialTo(nullptr),
      pszInitialCc(nullptr), pszInitialSubject(nullptr), pszInitialAttachment(nullptr) {}

ADDRESSDLGINFO::~ADDRESSDLGINFO() {
    delete pToAddrList;
    delete pCcAddrList;
    delete[] pszSubject;
    delete[] pszFullName;
}

void OnMailSend(HWND hwnd) {
    EDITORDATA* ped = EditorData(hwnd);
    ASSERT(ped != NULL);
    if (!g_bConfigured) {
        StopBox(hwnd, "You must configure the mail parameters before sending mail.");
        return;
    }
    ADDRESSDLGINFO adi;
    adi.pszInitialTo = ped->fields.strTo.c_str();
    adi.pszInitialCc = ped->fields.strCc.c_str();
    adi.pszInitialSubject = ped->fields.strSubject.c_str();
    adi.pszInitialAttachment = ped->fields.strAttachment.c_str();
    if (DialogBoxParam(g_hInstance, "ADDRESSING", hwnd, ADDRESSDLGPROC, reinterpret_cast<LPARAM>(&adi)) != 1)
        return;
    // What was confirmed stays with the editor: a send that fails, and the
    // draft, keep it.
    EDITORFIELDS confirmed = ped->fields;
    confirmed.strTo = adi.strToText;
    confirmed.strCc = adi.strCcText;
    confirmed.strSubject = adi.pszSubject;
    confirmed.strAttachment = adi.pszFullName;
    if (!(confirmed == ped->fields)) {
        ped->fields = confirmed;
        DraftFieldsChanged(&ped->ds);
    }
    if (adi.pToAddrList->First() == nullptr && adi.pCcAddrList->First() == nullptr) {
        StopBox(hwnd, "You must supply at least one destination address.");
        return;
    }
    if (adi.pszFullName[0] != '\0' && !AttachmentOpens(adi.pszFullName)) {
        StopBox(hwnd, "Attachment file can't be opened.");
        return;
    }

    std::unique_ptr<char[]> pszTempFile(new char[260]);
    std::unique_ptr<CAddrList> palAddrList(new CAddrList);
    WRITERESULT result = WRITE_NOTEMPFILE;
    BOOL bEightBit = FALSE;
    {
        CWaitCursor wait;
        if (MakeTempFile(pszTempFile.get()))
            result = WriteMessageFile(ped->hwndEdit, &adi, ped->fields, pszTempFile.get(), palAddrList.get(),
                                      &bEightBit);
        if (result == WRITE_OK) {
            ped->ifsMsgStream.open(pszTempFile.get());
            if (!ped->ifsMsgStream.is_open()) result = WRITE_FAILED;
        }
    }
    if (result != WRITE_OK) {
        if (result != WRITE_NOTEMPFILE) DeleteFile(pszTempFile.get());
        ReportWriteFailure(hwnd, result);
        return;
    }

    ped->pszTempFile = pszTempFile.release();
    ped->palAddrList = palAddrList.release();
    EnterSendingState(hwnd, ped);
    ped->pcsmtp = new CSMTPWithWinMsg(hwnd, WM_USER, 0);
    ApplySMTPSettings(ped->pcsmtp);
    ped->pcsmtp->SetEightBit(bEightBit);
    ped->pcsmtp->SendMessage(g_pszSMTPServer, g_ushSMTPPort, &ped->ifsMsgStream, g_pszUserAddress, ped->palAddrList);
}

ADDRESSLISTRESULT AddressFieldToList(const char* pszAddressString, CAddrList* pAddrList, std::string* pstrEntry) {
    ASSERT(pszAddressString != NULL);
    ASSERT(pAddrList != NULL);
    std::vector<MAILADDRESS> v;
    ADDRESSLISTRESULT result = ParseAddressList(pszAddressString, TRUE, &v, pstrEntry);
    for (const MAILADDRESS& ma : v) pAddrList->Add(FormatAddress(ma).c_str());
    return result;
}

BOOL AddressStringToList(const char* pszAddressString, CAddrList* pAddrList) {
    std::string strEntry;
    return AddressFieldToList(pszAddressString, pAddrList, &strEntry) == AL_OK;
}

void OutputAddrList(const char* pszHeader, CAddrList* palHeaderList, CAddrList* palTotalList, std::ostream& os) {
    const size_t kMaxLine = 72;
    std::vector<std::string> vHeader;
    for (char* pszItem = palHeaderList->First(); pszItem; pszItem = palHeaderList->Next()) {
        // The envelope takes the bare address, the header the name too.
        MAILADDRESS ma = ListedAddress(pszItem);
        palTotalList->Add(ma.strAddress.c_str());
        vHeader.push_back(HeaderAddress(ma));
    }
    if (vHeader.empty()) return;
    std::string strLine = std::string(pszHeader) + vHeader[0];
    if (vHeader.size() == 1) {
        os << strLine << '\n';
        return;
    }
    strLine += ',';
    size_t i = 1;
    bool bContinuation = false;
    while (i < vHeader.size()) {
        // A continuation line takes its first address whatever its length.
        while (i < vHeader.size() && (bContinuation || strLine.size() + vHeader[i].size() + 2 <= kMaxLine)) {
            bContinuation = false;
            strLine += ' ';
            strLine += vHeader[i];
            if (++i < vHeader.size()) strLine += ',';
        }
        os << strLine << '\n';
        strLine = "   ";
        bContinuation = true;
    }
}

void OutputMessageText(HWND hwndEdit, std::ostream& os) {
    // The scan: bytes from 0x80 up choose the 8-bit charset, and they and a
    // line too long for SMTP as it stands choose quoted-printable.
    std::string strWhole;
    BOOL bEightBit = FALSE, bLongLine = FALSE;
    int nLines = static_cast<int>(SendMessage(hwndEdit, EM_GETLINECOUNT, 0, 0));
    for (int i = 0; i < nLines && !bEightBit; ++i) {
        std::string strLine = EditGetLine(hwndEdit, i, &strWhole);
        bEightBit = IsEightBit(strLine);
        if (strLine.size() > kMax7BitLine) bLongLine = TRUE;
    }
    BOOL bQP = bEightBit || bLongLine;
    os << "Content-Type: text/plain; charset=" << TextCharset(bEightBit) << '\n';
    os << "Content-Transfer-Encoding: " << (bQP ? "quoted-printable" : "7bit") << "\n\n";

    char szSecondBuffer[500];
    nLines = static_cast<int>(SendMessage(hwndEdit, EM_GETLINECOUNT, 0, 0));
    for (int i = 0; i < nLines; ++i) {
        std::string strLine = EditGetLine(hwndEdit, i, &strWhole);
        if (!bQP) {
            os << strLine << '\n';
            continue;
        }
        // A line longer than the buffer is converted in pieces, each ending
        // on a soft line break.
        const char* p = strLine.c_str();
        do {
            p += ConvertToQP(szSecondBuffer, sizeof szSecondBuffer, p);
            os << szSecondBuffer << '\n';
        } while (*p != '\0');
    }
}

BOOL OutputAttachment(const char* pszFullName, std::ostream& os) {
    return OutputAttachmentAs(pszFullName, "application/octet-stream", "", os);
}

BOOL OutputMessagePart(const char* pszPath, BOOL bEightBit, std::ostream& os) {
    os << "Content-Type: message/rfc822\n";
    os << "Content-Transfer-Encoding: " << (bEightBit ? "8bit" : "7bit") << "\n\n";
    // Line by line through the text-mode streams: the file's CR LF line
    // ends are what the message gets, and its bytes as they are.
    TextIFStream in(pszPath);
    if (!in.is_open()) return FALSE;
    for (std::string line; std::getline(in, line);) {
        os << line;
        if (!in.eof()) os << '\n';  // a last line without its end stays so
    }
    return in.eof() && !in.bad();
}

BOOL OutputAttachmentAs(const char* pszFullName, const std::string& strType, const std::string& strDisposition,
                        std::ostream& os) {
    os << "Content-Type: " << OneLine(strType.c_str()) << '\n';
    if (!strDisposition.empty()) os << "Content-Disposition: " << OneLine(strDisposition.c_str()) << '\n';
    os << "Content-Transfer-Encoding: base64\n\n";
    CBase64Enc b64encoder;
    if (b64encoder.OpenFile(pszFullName) != 0) return FALSE;
    char szLine[80];
    int iResult;
    while ((iResult = b64encoder.EncodeLine(szLine, sizeof szLine)) == 0) os << szLine << '\n';
    return iResult == 2;
}
