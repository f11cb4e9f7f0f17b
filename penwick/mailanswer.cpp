// Answers to a stored message: the addressing of a reply (Reply-To or
// From, and for Reply to All everyone else but the user), the subject with
// its prefix once, the text quoted or forwarded from the message's first
// text part, the threading headers, and what a forward takes along.
#include "mailanswer.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "cbase64.h"
#include "cmime.h"
#include "cptext.h"
#include "drafts.h"
#include "hdrscan.h"
#include "htmltext.h"
#include "mailaddr.h"
#include "mailbody.h"
#include "penwick.h"
#include "penwickg.h"
#include "replytext.h"
#include "signature.h"
#include "win/textfile.h"

namespace {

// What a header may hold on one line, less "References: ".
const size_t kMaxReferences = 998 - 12;
#if defined(WIN16)
// The 16-bit edit control holds 64 KB less its terminator; the text an
// answer starts with leaves room to write.
const size_t kMaxStartText = 48 * 1024;
#else
const size_t kMaxStartText = static_cast<size_t>(-1);
#endif

const char szForwardLine[] = "-------- Forwarded message --------";
// The width an HTML text is laid out at, as mail's lines are.
const int kHtmlColumns = 76;

enum { H_FROM, H_REPLYTO, H_TO, H_CC, H_SUBJECT, H_DATE, H_MESSAGEID, H_REFERENCES, H_INREPLYTO, H_COUNT };

struct ORIGINAL {
    HEADERFIELD h[H_COUNT] = {{"From:", {}, false},        {"Reply-To:", {}, false},   {"To:", {}, false},
                              {"Cc:", {}, false},          {"Subject:", {}, false},    {"Date:", {}, false},
                              {"Message-ID:", {}, false},  {"References:", {}, false}, {"In-Reply-To:", {}, false}};
    std::string strText;  // the first text part, decoded, CR LF
    CMIMEMsg msg;
    std::vector<CMIMEBodyPart*> vAttachments;  // the other leaves
};

std::string Trim(const std::string& str) {
    size_t a = str.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    return str.substr(a, str.find_last_not_of(" \t\r\n") - a + 1);
}

// Line ends as the edit control keeps them; a NUL, which would end its
// text, goes.
std::string EditorLines(const std::string& str) {
    std::string out;
    for (size_t i = 0; i < str.size(); ++i) {
        char c = str[i];
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            if (c == '\r' && i + 1 < str.size() && str[i + 1] == '\n') ++i;
        } else if (c != '\0') {
            out += c;
        }
    }
    return out;
}

std::vector<MAILADDRESS> Addresses(const std::string& strValue) {
    std::vector<MAILADDRESS> v;
    std::string strEntry;
    ParseAddressList(strValue.c_str(), FALSE, &v, &strEntry);  // what reads is taken
    for (MAILADDRESS& ma : v) ma.strName = HeaderTextToCodePage(ma.strName);
    return v;
}

std::string AddressField(const std::vector<MAILADDRESS>& v) {
    std::string str;
    for (const MAILADDRESS& ma : v) str += (str.empty() ? "" : ", ") + FormatAddress(ma);
    return str;
}

bool Listed(const std::vector<MAILADDRESS>& v, const std::string& strAddress) {
    for (const MAILADDRESS& ma : v)
        if (SameAddress(ma.strAddress, strAddress)) return true;
    return false;
}

LPCSTR PartParam(CMIMEBodyPart* pPart, LPCSTR pszName) {
    for (CMIMEParamTuple* p = pPart->FirstParam(); p; p = pPart->NextParam())
        if (p->Param() && lstrcmpi(p->Param(), pszName) == 0) return p->Value() ? p->Value() : "";
    return nullptr;
}

bool IsType(CMIMEBodyPart* pPart, LPCSTR pszType, LPCSTR pszSubType = nullptr) {
    return pPart->Type() && lstrcmpi(pPart->Type(), pszType) == 0 &&
           (!pszSubType || (pPart->SubType() && lstrcmpi(pPart->SubType(), pszSubType) == 0));
}

// A part's header block as stored and its body decoded from its transfer
// encoding.
BOOL ReadPart(CMIMEBodyPart* pPart, std::string* pstrHeader, std::string* pstrBody) {
    if (!pPart->Open()) return FALSE;
    CBase64Dec dec;
    CBodyPartReader reader(pPart, &dec);
    const char* psz;
    int n;
    BOOL bHeader;
    while (reader.Next(&psz, &n, &bHeader)) (bHeader ? pstrHeader : pstrBody)->append(psz, static_cast<size_t>(n));
    pPart->Close();
    return TRUE;
}

// The value of a field in a part's header block, unfolded; empty when it
// has none.
std::string BlockField(const std::string& strBlock, LPCSTR pszName) {
    size_t nName = std::strlen(pszName);
    for (size_t i = 0; i < strBlock.size();) {
        size_t end = strBlock.find("\r\n", i);
        if (end == std::string::npos) end = strBlock.size();
        if (end - i > nName && strBlock[i + nName] == ':' &&
            lstrcmpi(strBlock.substr(i, nName).c_str(), pszName) == 0) {
            std::string value = strBlock.substr(i + nName + 1, end - i - nName - 1);
            for (i = end + 2; i < strBlock.size() && (strBlock[i] == ' ' || strBlock[i] == '\t');) {
                end = strBlock.find("\r\n", i);
                if (end == std::string::npos) end = strBlock.size();
                value += strBlock.substr(i, end - i);
                i = end + 2;
            }
            return Trim(value);
        }
        i = end + 2;
    }
    return "";
}

// A parameter of a header value such as `attachment; filename="a b.pdf"`.
std::string ValueParam(const std::string& strValue, LPCSTR pszName) {
    size_t nName = std::strlen(pszName);
    for (size_t i = strValue.find(';'); i != std::string::npos; i = strValue.find(';', i + 1)) {
        size_t a = strValue.find_first_not_of(" \t", i + 1);
        if (a == std::string::npos || lstrcmpi(strValue.substr(a, nName).c_str(), pszName) != 0) continue;
        size_t eq = strValue.find_first_not_of(" \t", a + nName);
        if (eq == std::string::npos || strValue[eq] != '=') continue;
        size_t v = strValue.find_first_not_of(" \t", eq + 1);
        if (v == std::string::npos) return "";
        if (strValue[v] != '"') return Trim(strValue.substr(v, strValue.find(';', v) - v));
        std::string out;
        for (size_t k = v + 1; k < strValue.size() && strValue[k] != '"'; ++k) {
            if (strValue[k] == '\\' && k + 1 < strValue.size()) ++k;
            out += strValue[k];
        }
        return out;
    }
    return "";
}

// The name an attachment goes by: its file name, else its type.
std::string AttachmentName(CMIMEBodyPart* pPart, const std::string& strHeader) {
    std::string strName = ValueParam(BlockField(strHeader, "Content-Disposition"), "filename");
    if (strName.empty() && PartParam(pPart, "name")) strName = PartParam(pPart, "name");
    strName = HeaderTextToCodePage(strName);
    if (!strName.empty()) return strName;
    return std::string(pPart->Type() ? pPart->Type() : "application") + "/" + (pPart->SubType() ? pPart->SubType() : "");
}

// A file name of the sender's choosing made safe to be one in the
// draft's folder: no folders, no leading dot, no control characters.
std::string SafeFileName(const std::string& strName) {
    std::string out;
    for (char c : strName) {
        unsigned char u = static_cast<unsigned char>(c);
        out += u < 0x20 || u == 0x7F || c == '/' || c == '\\' || c == ':' ? '_' : c;
    }
    size_t a = out.find_first_not_of(". ");
    out = a == std::string::npos ? "" : out.substr(a);
    if (out.size() > 100) out = out.substr(out.size() - 100);
    return out.empty() ? "attachment" : out;
}

// The text an answer takes: the first plain text part, else the first
// HTML part laid out as text, else the first text part of any kind.
CMIMEBodyPart* TextPart(CMIMEMsg* pMsg) {
    CMIMEBodyPart *pPlain = nullptr, *pHtml = nullptr, *pAny = nullptr;
    for (CMIMEBodyPart* p = pMsg->FirstPart(); p; p = pMsg->NextPart()) {
        if (!pPlain && IsType(p, "text", "plain")) pPlain = p;
        if (!pHtml && IsType(p, "text", "html")) pHtml = p;
        if (!pAny && IsType(p, "text")) pAny = p;
    }
    return pPlain ? pPlain : pHtml ? pHtml : pAny;
}

// The part's text in the code page, CR LF line ends.
std::string PartText(CMIMEBodyPart* pPart) {
    std::string strHeader, strBody;
    if (!ReadPart(pPart, &strHeader, &strBody)) return "";
    LPCSTR pszCharset = PartParam(pPart, "charset");
    if (!IsType(pPart, "text", "html")) return EditorLines(BodyTextToCodePage(pszCharset, strBody));
    BOOL bUnknown = FALSE;
    CHTMLText html;
    html.Parse(HTMLBodyToUTF8(strBody, pszCharset, &bUnknown));
    return EditorLines(UTF8ToCodePage(html.Wrap(kHtmlColumns)));
}

BOOL ReadOriginal(LPCSTR pszPath, ORIGINAL* po) {
    if (!ScanHeaderFile(pszPath, po->h, H_COUNT)) return FALSE;
    if (!po->msg.Parse(pszPath)) return TRUE;  // headers only; no text to take
    CMIMEBodyPart* pText = TextPart(&po->msg);
    for (CMIMEBodyPart* p = po->msg.FirstPart(); p; p = po->msg.NextPart()) {
        // The text, and its other forms (an HTML alternative), are no
        // attachments.
        bool bAlternative = pText && IsType(p, "text") && p->Parent() && p->Parent() == pText->Parent() &&
                            IsType(p->Parent(), "multipart", "alternative");
        if (p != pText && !bAlternative) po->vAttachments.push_back(p);
    }
    if (!pText) return TRUE;
    po->strText = PartText(pText);
    // The last line of a part inside a multipart has no line end of its own.
    if (!po->strText.empty() && po->strText.back() != '\n') po->strText += "\r\n";
    return TRUE;
}

// The text an editor can take, cut at a line's end with a note.
std::string Fitted(const std::string& strText, size_t nMax) {
    if (strText.size() <= nMax) return strText;
    size_t cut = strText.rfind("\r\n", nMax);
    return strText.substr(0, cut == std::string::npos ? 0 : cut + 2) +
           "[The rest of the message is left out: the editor cannot hold it.]\r\n";
}

std::string Decoded(const ORIGINAL& o, int i) { return Trim(HeaderTextToCodePage(o.h[i].value)); }

void MakeReply(const ORIGINAL& o, BOOL bAll, EDITORPRESET* pp) {
    std::vector<MAILADDRESS> to = Addresses(o.h[H_REPLYTO].value);
    if (to.empty()) to = Addresses(o.h[H_FROM].value);
    pp->fields.strTo = to.empty() ? Decoded(o, H_FROM) : AddressField(to);
    if (bAll) {
        std::vector<MAILADDRESS> own = Addresses(g_pszUserAddress ? g_pszUserAddress : "");
        std::vector<MAILADDRESS> cc;
        for (int i : {H_TO, H_CC})
            for (const MAILADDRESS& ma : Addresses(o.h[i].value)) {
                bool bOwn = Listed(own, ma.strAddress) ||
                            (g_pszUserAddress && SameAddress(ma.strAddress, g_pszUserAddress));
                if (!bOwn && !Listed(to, ma.strAddress) && !Listed(cc, ma.strAddress)) cc.push_back(ma);
            }
        pp->fields.strCc = AddressField(cc);
    }
    pp->fields.strSubject = ReplySubject(Decoded(o, H_SUBJECT));
    std::vector<std::string> self = MessageIds(o.h[H_MESSAGEID].value);
    if (!self.empty()) pp->fields.strInReplyTo = self[0];
    pp->fields.strReferences = FoldedIdHeader(
        "References", ReplyReferences(o.h[H_REFERENCES].value, o.h[H_INREPLYTO].value, o.h[H_MESSAGEID].value,
                                      kMaxReferences));
    if (!pp->fields.strReferences.empty()) pp->fields.strReferences.erase(0, std::strlen("References: "));

    std::vector<MAILADDRESS> from = Addresses(o.h[H_FROM].value);
    std::string strName = from.empty() ? Decoded(o, H_FROM)
                                       : (from[0].strName.empty() ? from[0].strAddress : from[0].strName);
    pp->strText = AttributionLine(Trim(o.h[H_DATE].value), strName) + "\r\n" + Fitted(QuoteText(o.strText), kMaxStartText) + "\r\n";
    pp->iCaret = static_cast<long>(pp->strText.size());
}

std::string ForwardBlock(const ORIGINAL& o) {
    std::string str = std::string(szForwardLine) + "\r\n";
    const struct {
        int i;
        const char* pszName;
    } kShown[] = {{H_FROM, "From"}, {H_DATE, "Date"}, {H_SUBJECT, "Subject"}, {H_TO, "To"}, {H_CC, "Cc"}};
    for (const auto& s : kShown)
        if (o.h[s.i].bFound) str += std::string(s.pszName) + ": " + Decoded(o, s.i) + "\r\n";
    return str + "\r\n" + Fitted(o.strText, kMaxStartText);
}

// A folder of files for the draft, and a file in it; FALSE when it cannot
// be made.
BOOL DraftFile(EDITORPRESET* pp, const std::string& strFile, std::string* pstrPath) {
    char szName[9], szFiles[MAX_PATH];
    if (pp->strDraftName.empty()) {
        NewDraftName(g_szDraftsDir, szName);
        pp->strDraftName = szName;
    }
    if (!DraftFilesPath(g_szDraftsDir, pp->strDraftName.c_str(), szFiles)) return FALSE;
    CreateDirectory(szFiles, nullptr);  // it may be there already
    *pstrPath = std::string(szFiles) + "/" + strFile;
    return pstrPath->size() < MAX_PATH;
}

BOOL WriteBytes(const std::string& strPath, const std::string& strBytes) {
    TextOFStream os(strPath.c_str(), std::ios::out | std::ios::trunc | std::ios::binary);
    if (!os.is_open()) return FALSE;
    os.write(strBytes.data(), static_cast<std::streamsize>(strBytes.size()));
    os.close();
    return !os.fail();
}

BOOL CopyWhole(LPCSTR pszFrom, const std::string& strTo) {
    TextIFStream in(pszFrom, std::ios::in | std::ios::binary);
    if (!in.is_open()) return FALSE;
    std::string str;
    char buf[65536];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) str.append(buf, static_cast<size_t>(in.gcount()));
    return in.eof() && WriteBytes(strTo, str);
}

// Forward: the first attachment goes with the editor, decoded into the
// draft's files, with its type and name; the others are named.
void TakeAttachments(ORIGINAL& o, EDITORPRESET* pp, std::vector<std::string>* pvLeftOut) {
    for (size_t i = 0; i < o.vAttachments.size(); ++i) {
        CMIMEBodyPart* pPart = o.vAttachments[i];
        std::string strHeader, strBody, strPath;
        BOOL bRead = ReadPart(pPart, &strHeader, &strBody);
        std::string strName = AttachmentName(pPart, strHeader);
        if (i > 0 || !bRead || !DraftFile(pp, SafeFileName(strName), &strPath) || !WriteBytes(strPath, strBody)) {
            pvLeftOut->push_back(strName);
            continue;
        }
        pp->fields.strAttachment = strPath;
        pp->fields.strAttachmentType = BlockField(strHeader, "Content-Type");
        if (pp->fields.strAttachmentType.empty()) pp->fields.strAttachmentType = "application/octet-stream";
        pp->fields.strAttachmentDisposition = BlockField(strHeader, "Content-Disposition");
    }
}

}  // namespace

BOOL AnswerOfCommand(UINT uCommand, ANSWER* panswer) {
    switch (uCommand) {
    case IDM_MAIL_REPLY: *panswer = ANSWER_REPLY; return TRUE;
    case IDM_MAIL_REPLYALL: *panswer = ANSWER_REPLYALL; return TRUE;
    case IDM_MAIL_FORWARD: *panswer = ANSWER_FORWARD; return TRUE;
    case IDM_MAIL_FORWARDATTACHED: *panswer = ANSWER_FORWARDATTACHED; return TRUE;
    default: return FALSE;
    }
}

BOOL MakeAnswer(LPCSTR pszPath, ANSWER answer, EDITORPRESET* pp, std::vector<std::string>* pvLeftOut) {
    auto po = std::make_unique<ORIGINAL>();
    if (!ReadOriginal(pszPath, po.get())) return FALSE;
    const ORIGINAL& o = *po;
    switch (answer) {
    case ANSWER_REPLY:
    case ANSWER_REPLYALL: MakeReply(o, answer == ANSWER_REPLYALL, pp); break;
    case ANSWER_FORWARD:
        pp->fields.strSubject = ForwardSubject(Decoded(o, H_SUBJECT));
        pp->strText = "\r\n\r\n" + ForwardBlock(o);
        pp->iCaret = 0;
        TakeAttachments(*po, pp, pvLeftOut);
        break;
    case ANSWER_FORWARDATTACHED: {
        pp->fields.strSubject = ForwardSubject(Decoded(o, H_SUBJECT));
        pp->strText = "\r\n";
        pp->iCaret = 0;
        std::string strCopy;
        if (!DraftFile(pp, "message.eml", &strCopy) || !CopyWhole(pszPath, strCopy)) return FALSE;
        pp->fields.strAttachment = strCopy;
        pp->fields.strAttachmentType = "message/rfc822";
        break;
    }
    }
    pp->strTitle = pp->fields.strSubject;
    return TRUE;
}

HWND AnswerStoredMessage(HWND hwndOwner, UINT uCommand, LPCSTR pszFileName) {
    ANSWER answer;
    if (!AnswerOfCommand(uCommand, &answer)) return nullptr;
    char szPath[MAX_PATH];
    int n = std::snprintf(szPath, sizeof szPath, "%s/%s", g_szMessageDir, pszFileName);
    auto pp = std::make_unique<EDITORPRESET>();
    std::vector<std::string> vLeftOut;
    if (n <= 0 || n >= static_cast<int>(sizeof szPath) || !MakeAnswer(szPath, answer, pp.get(), &vLeftOut)) {
        MessageBox(hwndOwner, "The message could not be read.", "Error", MB_OK | MB_ICONEXCLAMATION);
        return nullptr;
    }
    AddSignature(hwndOwner, pp.get());
    std::string strTaken = pp->fields.strAttachmentType.empty() || answer != ANSWER_FORWARD
                               ? ""
                               : pp->fields.strAttachment.substr(pp->fields.strAttachment.find_last_of('/') + 1);
    HWND hwnd = OpenEditor(pp.release());
    if (hwnd && !vLeftOut.empty()) {
        std::string strNames;
        for (const std::string& s : vLeftOut) strNames += (strNames.empty() ? "\"" : ", \"") + s + "\"";
        std::string strText = strTaken.empty() ? "The attachments could not be taken along: " + strNames + "."
                                               : "A forward takes one attachment: \"" + strTaken +
                                                     "\" goes with it (Send shows it under Attachment); left out: " +
                                                     strNames + ".";
        strText += "  Forward as Attachment sends the whole message with all of them.";
        MessageBox(hwnd, strText.c_str(), "Forward", MB_OK | MB_ICONINFORMATION);
    }
    return hwnd;
}
