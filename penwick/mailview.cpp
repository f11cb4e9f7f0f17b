// The message viewer window: parsing the message once, showing its leaf
// body parts one at a time (an HTML part laid out as text, wrapped at the
// window's width), saving a part, uudecoding the display.
#include "mailview.h"

#include <windowsx.h>
#include <commdlg.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <win/folders.h>

#include "bodypart.h"
#include "cbase64.h"
#include "charset.h"
#include "cmime.h"
#include "cuuendec.h"
#include "editctl.h"
#include "failreason.h"
#include "filedlg.h"
#include "htmltext.h"
#include "mailanswer.h"
#include "mailparts.h"
#include "msgtext.h"
#include "penwick.h"
#include "penwickg.h"
#include "waitcurs.h"
#include "wscassert.h"

namespace {

const char szNoMoreParts[] = "There are no more parts.";
const char szOutOfSpace[] = "Viewer out of space.";
const char szFilter[] = "All Files (*.*)\0*.*\0";

VIEWERDATA* ViewerData(HWND hwnd) { return reinterpret_cast<VIEWERDATA*>(GetWindowLongPtr(hwnd, 0)); }

// Text for the edit control, handed over in large pieces: one insertion per
// line makes a long part slow to show, and a CR LF split between two
// insertions (a base64 quantum may end between them) would not read as one
// line end. When the control refuses a piece, its lines are offered one by
// one, so that everything that fits is shown and the user hears of the
// shortage once.
class CEditAppender {
public:
    explicit CEditAppender(VIEWERDATA* pvd) : m_pvd(pvd) {}
    ~CEditAppender() { Flush(); }
    CEditAppender(const CEditAppender&) = delete;
    CEditAppender& operator=(const CEditAppender&) = delete;

    // The text as the control would take it: up to its first NUL. The
    // control breaks lines at CR LF only, so a lone LF (decoded text often
    // ends its lines so) becomes CR LF.
    void Append(const char* pszText, int nLen) {
        size_t n = strnlen(pszText, static_cast<size_t>(nLen));
        if (n == 0 || m_pvd->bOutOfSpace) return;
        std::string strCrLf;
        if (std::memchr(pszText, '\n', n)) {
            for (size_t i = 0; i < n; ++i) {
                if (pszText[i] == '\n' && !(i ? pszText[i - 1] == '\r' : m_bLastCR)) strCrLf += '\r';
                strCrLf += pszText[i];
            }
            pszText = strCrLf.c_str();
            n = strCrLf.size();
        }
        m_bLastCR = pszText[n - 1] == '\r';
        bool bJoin = !m_strPending.empty() && m_strPending.back() == '\r' && pszText[0] == '\n';
        m_strPending.append(pszText, n);
        if (bJoin) m_vEnds.back() = m_strPending.size();
        else m_vEnds.push_back(m_strPending.size());
        if (m_strPending.size() >= kFlushSize && m_strPending.back() != '\r') Flush();
    }

    void Flush() {
        if (!m_strPending.empty() && !m_pvd->bOutOfSpace && !Insert(m_strPending, TRUE)) {
            size_t iStart = 0;
            for (size_t iEnd : m_vEnds) {
                if (m_pvd->bOutOfSpace || !Insert(m_strPending.substr(iStart, iEnd - iStart), FALSE)) break;
                iStart = iEnd;
            }
        }
        m_strPending.clear();
        m_vEnds.clear();
    }

private:
    static const size_t kFlushSize = 32768;

    // FALSE when the control refused the text (EN_ERRSPACE); a trial keeps
    // the refusal to itself.
    BOOL Insert(const std::string& strText, BOOL bTrial) {
        m_pvd->bTrialAppend = bTrial;
        SendMessage(m_pvd->hwndEdit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(strText.c_str()));
        // Still a trial unless the refusal was final (see OnEditNotify).
        BOOL bTrialRefused = m_pvd->bTrialAppend && m_pvd->bOutOfSpace;
        m_pvd->bTrialAppend = FALSE;
        BOOL bRefused = m_pvd->bOutOfSpace;
        if (bTrialRefused) m_pvd->bOutOfSpace = FALSE;
        return !bRefused;
    }

    VIEWERDATA* m_pvd;
    bool m_bLastCR = false;  // the text so far ends in CR
    std::string m_strPending;
    std::vector<size_t> m_vEnds;  // where each appended text ends
};

// The chosen output file, written through a buffer: one write per line
// would cost a system call for every 57 bytes of a large attachment. It is
// written under a temporary name beside the chosen one and moved over it
// only once whole, so that a disk that fills up leaves a file that was
// there as it was.
class COutputFile {
public:
    COutputFile() : m_hfile(HFILE_ERROR), m_pBuffer(new char[kSize]), m_nUsed(0), m_bFailed(FALSE), m_dwError(0) {}
    ~COutputFile() {
        if (m_hfile == HFILE_ERROR) return;
        _lclose(m_hfile);
        DeleteFile(m_strTemp.c_str());
    }
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;

    BOOL Create(LPCSTR pszFileName) {
        m_strTarget = pszFileName;
        const char* pszSlash = std::strrchr(pszFileName, '/');
        std::string dir = pszSlash ? std::string(pszFileName, static_cast<size_t>(pszSlash - pszFileName)) : ".";
        char szTemp[MAX_PATH];
        if (GetTempFileName(dir.empty() ? "/" : dir.c_str(), "PWK", 0, szTemp) == 0) return FALSE;
        m_strTemp = szTemp;
        m_hfile = _lcreat(szTemp, 0);
        if (m_hfile == HFILE_ERROR) DeleteFile(szTemp);
        return m_hfile != HFILE_ERROR;
    }
    void Write(const char* pb, size_t n) {
        while (n > 0 && !m_bFailed) {
            size_t nTake = std::min(n, kSize - m_nUsed);
            std::memcpy(m_pBuffer.get() + m_nUsed, pb, nTake);
            m_nUsed += nTake;
            pb += nTake;
            n -= nTake;
            if (m_nUsed == kSize) Drain();
        }
    }
    // FALSE when any write, the close or the move failed; Error() says why.
    BOOL Close() {
        Drain();
        HFILE hfile = m_hfile;
        m_hfile = HFILE_ERROR;
        if (_lclose(hfile) == HFILE_ERROR) Failed();
        if (!m_bFailed && !MoveFileEx(m_strTemp.c_str(), m_strTarget.c_str(),
                                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            Failed();
        if (m_bFailed) DeleteFile(m_strTemp.c_str());
        return !m_bFailed;
    }
    DWORD Error() const { return m_dwError; }

private:
    // Below 64 KB, so that one write fits the 16-bit build's byte count.
    static const size_t kSize = 32768;

    void Drain() {
        if (m_nUsed == 0 || m_bFailed) return;
        if (_lwrite(m_hfile, m_pBuffer.get(), static_cast<UINT>(m_nUsed)) != static_cast<UINT>(m_nUsed)) Failed();
        m_nUsed = 0;
    }
    void Failed() {
        if (!m_bFailed) m_dwError = GetLastError();
        m_bFailed = TRUE;
    }

    HFILE m_hfile;
    std::unique_ptr<char[]> m_pBuffer;
    size_t m_nUsed;
    BOOL m_bFailed;
    DWORD m_dwError;
    std::string m_strTemp, m_strTarget;
};

// Whether the charset warning is due. With the UTF-8 code page, for a
// charset that cannot be converted; with the 8-bit one, for any but the
// two it shows as they are.
BOOL CharsetNeedsWarning(LPCSTR pszCharset, CHARSETKIND kind) {
    if (!pszCharset) return FALSE;
    if (GetACP() == CP_UTF8) return kind == CS_UNKNOWN;
    return lstrcmpi(pszCharset, "us-ascii") != 0 && lstrcmpi(pszCharset, "iso-8859-1") != 0;
}

// The header block of the part as it is shown: with the UTF-8 code page a
// field (its first line and continuation lines, which may come in pieces
// when a line is long) is shown decoded when it holds encoded words; the
// 8-bit code page shows every line as stored.
class CHeaderBlock {
public:
    explicit CHeaderBlock(CEditAppender* pAppender) : m_pAppender(pAppender), m_bDecode(GetACP() == CP_UTF8) {}

    void Line(const char* pszLine, int nLen) {
        if (!m_bDecode) {
            m_pAppender->Append(pszLine, nLen);
            return;
        }
        bool bContinues = !m_bAtLineStart || pszLine[0] == ' ' || pszLine[0] == '\t';
        if (!bContinues) Flush();
        m_strField.append(pszLine, static_cast<size_t>(nLen));
        m_bAtLineStart = nLen >= 2 && pszLine[nLen - 2] == '\r' && pszLine[nLen - 1] == '\n';
    }

    void Flush() {
        if (m_strField.empty()) return;
        std::string shown = DecodeHeaderField(m_strField);
        m_pAppender->Append(shown.c_str(), static_cast<int>(shown.size()));
        m_strField.clear();
    }

private:
    CEditAppender* m_pAppender;
    BOOL m_bDecode;
    std::string m_strField;
    bool m_bAtLineStart = true;
};

void ShowHtmlPart(VIEWERDATA* pvd, CMIMEBodyPart* pPart);

void ShowTextPart(HWND hwnd, VIEWERDATA* pvd, CMIMEBodyPart* pCurrentPart, CBase64Dec* pBase64Dec) {
    LPCSTR pszCharset = PartCharset(pCurrentPart);
    // The 8-bit code page shows every part's bytes as they are.
    CCharsetConverter converter;
    CHARSETKIND kind = GetACP() == CP_UTF8 ? converter.Open(pszCharset) : CS_ASIS;
    if (CharsetNeedsWarning(pszCharset, kind))
        MessageBox(hwnd,
                   "This message body part uses an unknown or unsupported character set.  It may not "
                   "display correctly.",
                   "Warning", MB_OK | MB_ICONEXCLAMATION);
    if (lstrcmpi(pCurrentPart->SubType(), "plain") != 0 && lstrcmpi(pCurrentPart->SubType(), "html") != 0)
        MessageBox(hwnd,
                   "This message part contains an unknown subtype of type text.  It may not display correctly.",
                   "Warning", MB_OK | MB_ICONINFORMATION);

    if (lstrcmpi(pCurrentPart->SubType(), "html") == 0) {
        ShowHtmlPart(pvd, pCurrentPart);
        return;
    }
    CWaitCursor wait;
    CEditAppender appender(pvd);
    CHeaderBlock header(&appender);
    CBodyPartReader reader(pCurrentPart, pBase64Dec);
    std::string strConverted;
    const char* pszText;
    int n;
    BOOL bHeader;
    while (!pvd->bOutOfSpace && reader.Next(&pszText, &n, &bHeader)) {
        if (bHeader) {
            header.Line(pszText, n);
            continue;
        }
        header.Flush();
        if (kind != CS_CONVERT) {
            appender.Append(pszText, n);
            continue;
        }
        strConverted.clear();
        converter.Convert(pszText, static_cast<size_t>(n), strConverted);
        appender.Append(strConverted.c_str(), static_cast<int>(strConverted.size()));
    }
    header.Flush();
    strConverted.clear();
    converter.Finish(strConverted);
    appender.Append(strConverted.c_str(), static_cast<int>(strConverted.size()));
}

// The width of the edit control in columns of its font.
int EditColumns(HWND hwndEdit) {
    RECT rc;
    GetClientRect(hwndEdit, &rc);
    HDC hdc = GetDC(hwndEdit);
    SelectObject(hdc, reinterpret_cast<HGDIOBJ>(SendMessage(hwndEdit, WM_GETFONT, 0, 0)));
    TEXTMETRIC tm;
    BOOL bMeasured = GetTextMetrics(hdc, &tm);
    ReleaseDC(hwndEdit, hdc);
    int nChar = bMeasured && tm.tmAveCharWidth > 0 ? static_cast<int>(tm.tmAveCharWidth) : 8;
    // Room for the vertical scroll bar and the margins.
    return (rc.right - rc.left) / nChar - 3;
}

// The HTML part's header block and its text wrapped at the control's
// width; with the 8-bit code page the text is shown in Latin-1.
void ShowHtmlText(VIEWERDATA* pvd) {
    CWaitCursor wait;
    pvd->nHtmlColumns = EditColumns(pvd->hwndEdit);
    std::string text = pvd->pHtml->Wrap(pvd->nHtmlColumns);
    if (GetACP() != CP_UTF8) text = Latin1OfUTF8(text);
    CEditAppender appender(pvd);
    CHeaderBlock header(&appender);
    const std::string& block = pvd->strHtmlHeader;
    for (size_t i = 0; i < block.size();) {
        size_t eol = block.find("\r\n", i);
        size_t end = eol == std::string::npos ? block.size() : eol + 2;
        header.Line(block.data() + i, static_cast<int>(end - i));
        i = end;
    }
    header.Flush();
    appender.Append(text.data(), static_cast<int>(text.size()));
}

void ShowHtmlPart(VIEWERDATA* pvd, CMIMEBodyPart* pPart) {
    std::string header;
    std::string body;
    {
        CWaitCursor wait;
        body = ReadPartBody(pPart, &header);
        BOOL bUnknown;
        std::string utf8 = HTMLBodyToUTF8(body, PartCharset(pPart), &bUnknown);
        pvd->pHtml = new CHTMLText;
        pvd->pHtml->Parse(utf8);
    }
    pvd->strHtmlHeader = header;
    ShowHtmlText(pvd);
}

void WrapHtmlAgain(HWND hwnd, VIEWERDATA* pvd) {
    KillTimer(hwnd, REWRAPTIMER);
    if (!pvd->pHtml || EditColumns(pvd->hwndEdit) == pvd->nHtmlColumns) return;
    pvd->bOutOfSpace = FALSE;
    EditSetSel(pvd->hwndEdit, 0, -1);
    SendMessage(pvd->hwndEdit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(""));
    ShowHtmlText(pvd);
    EditSetSel(pvd->hwndEdit, 0, 0);
    SendMessage(pvd->hwndEdit, EM_SCROLLCARET, 0, 0);
}

// What is known of a part to save: its header block as stored, the name
// it offers (bare, in the display's code page) and its decoded size.
struct PARTFACTS {
    std::string strName;
    unsigned long long ullSize = 0;
};

PARTFACTS FactsOf(CMIMEBodyPart* pPart) {
    PARTFACTS facts;
    CWaitCursor wait;
    CBase64Dec decoder;
    CBodyPartReader reader(pPart, &decoder, TRUE);
    std::string header;
    const char* psz;
    int n;
    BOOL bHeader;
    while (reader.Next(&psz, &n, &bHeader)) {
        if (bHeader) header.append(psz, static_cast<size_t>(n));
        else facts.ullSize += static_cast<unsigned long long>(n);
    }
    std::string name = PartFileName(header);
    if (GetACP() != CP_UTF8) name = Latin1OfUTF8(name);
    // No control character, and never a folder: the name is a message's.
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '_';
    std::vector<char> bare(name.begin(), name.end());
    bare.push_back('\0');
    BareFileName(bare.data());
    facts.strName = bare.data();
    return facts;
}

// 1234567 as "1,234,567".
std::string Grouped(unsigned long long ull) {
    std::string digits = std::to_string(ull);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// Asks where to save the part (proposing pszName in the user's download
// folder) and writes its decoded bytes there.
void SavePartToFile(HWND hwnd, CMIMEBodyPart* pPart, const std::string& strName, LPCSTR pszTitle) {
    char szFileName[MAX_PATH] = "";
    if (strName.size() < sizeof szFileName) std::memcpy(szFileName, strName.c_str(), strName.size() + 1);
    char szFolder[MAX_PATH] = "";
    LPCSTR pszFolder = GetDownloadFolder(szFolder, sizeof szFolder) > 0 ? szFolder : nullptr;
    if (!AskFileName(hwnd, TRUE, szFilter, pszTitle, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOREADONLYRETURN,
                     pszFolder, szFileName, sizeof szFileName))
        return;

    COutputFile file;
    if (!file.Create(szFileName)) {
        MessageBox(hwnd, "Could not open the output file.", "Error", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    BOOL bWritten;
    {
        CWaitCursor wait;
        CBase64Dec decoder;
        CBodyPartReader reader(pPart, &decoder);
        const char* pszBytes;
        int n;
        BOOL bHeader;
        while (reader.Next(&pszBytes, &n, &bHeader))
            if (!bHeader) file.Write(pszBytes, static_cast<size_t>(n));
        bWritten = file.Close();
    }
    // A disk that filled up must not pass for a saved attachment; the second
    // line says why.
    if (!bWritten) {
        char szText[256];
        int n = std::snprintf(szText, sizeof szText, "Could not write the output file.\r\n");
        if (!DiskFailureReason(file.Error(), szText + n, static_cast<int>(sizeof szText) - n)) szText[n - 2] = '\0';
        MessageBox(hwnd, szText, "Error", MB_OK | MB_ICONEXCLAMATION);
    }
}

void SaveNonTextPart(HWND hwnd, VIEWERDATA* pvd, CMIMEBodyPart* pCurrentPart) {
    PARTFACTS facts = FactsOf(pCurrentPart);
    {
        CEditAppender appender(pvd);
        std::string shown = "*** NON-TEXT DATA ***\r\n";
        if (!facts.strName.empty()) shown += "Name: " + facts.strName + "\r\n";
        shown += std::string("Type: ") + (pCurrentPart->Type() ? pCurrentPart->Type() : "") + "/" +
                 (pCurrentPart->SubType() ? pCurrentPart->SubType() : "") + "\r\n";
        shown += "Size: " + Grouped(facts.ullSize) + (facts.ullSize == 1 ? " byte\r\n" : " bytes\r\n");
        appender.Append(shown.c_str(), static_cast<int>(shown.size()));
    }
    if (MessageBox(hwnd, "This body part contains non-text data.  Would you like to save it to a file?", "Save?",
                   MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    SavePartToFile(hwnd, pCurrentPart, facts.strName, "Save Non-Text Attachment");
}

// Mail > Save Body Part: the part as it came, its transfer encoding
// undone (an HTML part as HTML, in its own charset).
void OnMailSavePart(HWND hwnd, VIEWERDATA* pvd) {
    CMIMEBodyPart* pPart = pvd->vParts[pvd->iPart];
    if (!pPart->Open()) {
        MessageBox(hwnd, "Could not open body part.", "Error", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    std::string name = FactsOf(pPart).strName;
    if (name.empty() && IsPartType(pPart, "text", "html")) name = "message.html";
    else if (name.empty() && IsPartType(pPart, "text", nullptr)) name = "message.txt";
    SavePartToFile(hwnd, pPart, name, "Save Body Part");
    pPart->Close();
}

// ---- message handlers ----

LRESULT OnCreate(HWND hwnd, LPCREATESTRUCT lpcs) {
    VIEWERDATA* pvd = new VIEWERDATA;
    SetWindowLongPtr(hwnd, 0, reinterpret_cast<LONG_PTR>(pvd));

    pvd->hwndEdit = CreateWindow("EDIT", "",
                                 WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_READONLY | ES_MULTILINE |
                                     ES_AUTOVSCROLL | ES_AUTOHSCROLL,
                                 0, 0, 0, 0, hwnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(EDITCTLID)),
                                 g_hInstance, nullptr);
    if (!pvd->hwndEdit) return -1;
    SendMessage(pvd->hwndEdit, WM_SETFONT,
                static_cast<WPARAM>(reinterpret_cast<UINT_PTR>(GetStockObject(SYSTEM_FIXED_FONT))), FALSE);
    // The control takes 32,767 characters until told otherwise and cuts the
    // rest; it is told to take all it can hold, and says when that is full.
    SendMessage(pvd->hwndEdit, EM_LIMITTEXT, 0, 0);

    auto* lpmcs = static_cast<LPMDICREATESTRUCT>(lpcs->lpCreateParams);
    std::unique_ptr<char[]> pszFileName(reinterpret_cast<char*>(lpmcs->lParam));
    ASSERT(pszFileName != nullptr);
    char szPath[MAX_PATH];
    int nPath = std::snprintf(szPath, sizeof szPath, "%s/%s", g_szMessageDir, pszFileName.get());
    pvd->strFileName = pszFileName.get();
    pszFileName.reset();

    pvd->pMessage = new CMIMEMsg;
    // A path cut to fit would name some other file.
    if (nPath < 0 || static_cast<size_t>(nPath) >= sizeof szPath || !pvd->pMessage->Parse(szPath)) {
        MessageBox(hwnd, "Error parsing message.", "Error", MB_OK | MB_ICONEXCLAMATION);
        return -1;
    }
    pvd->vParts = DisplayOrder(pvd->pMessage);
    pvd->iPart = 0;
    ViewMessagePart(hwnd, pvd);
    return 0;
}

LRESULT OnDestroy(HWND hwnd) {
    delete ViewerData(hwnd);
    SetWindowLongPtr(hwnd, 0, 0);
    return 0;
}

LRESULT OnSize(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (VIEWERDATA* pvd = ViewerData(hwnd)) {
        MoveWindow(pvd->hwndEdit, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        // A window being dragged wider sends many sizes: the text is
        // wrapped again once they stop.
        if (pvd->pHtml) SetTimer(hwnd, REWRAPTIMER, 150, nullptr);
    }
    return DefMDIChildProc(hwnd, msg, wParam, lParam);
}

LRESULT OnMDIActivate(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    BOOL bActive = GET_WM_MDIACTIVATE_FACTIVATE(hwnd, wParam, lParam);
    if (bActive)
        SetFrameMenu(g_hViewerMenu, g_hViewerWindowMenu);
    else
        SetFrameMenu(g_hFrameMenu, g_hFrameWindowMenu);
    VIEWERDATA* pvd = ViewerData(hwnd);
    if (bActive && pvd) SetFocus(pvd->hwndEdit);
    return 0;
}

void OnEditNotify(HWND hwnd, VIEWERDATA* pvd, UINT uCode) {
    // Reported once per display run; the text shown so far stays. A cut
    // text (EN_MAXTEXT) took part of the trial, so it is final and said.
    if (pvd->bOutOfSpace) return;
    pvd->bOutOfSpace = TRUE;
    if (uCode == EN_MAXTEXT) pvd->bTrialAppend = FALSE;
    if (!pvd->bTrialAppend) MessageBox(hwnd, szOutOfSpace, "Error", MB_OK | MB_ICONEXCLAMATION);
}

LRESULT OnCommand(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    UINT id = GET_WM_COMMAND_ID(wParam, lParam);
    UINT uCode = GET_WM_COMMAND_CMD(wParam, lParam);
    BOOL bFromControl = GET_WM_COMMAND_HWND(wParam, lParam) != nullptr;
    VIEWERDATA* pvd = ViewerData(hwnd);
    if (bFromControl) {
        ASSERT(id == EDITCTLID);
        if ((uCode == EN_ERRSPACE || uCode == EN_MAXTEXT) && pvd) {
            OnEditNotify(hwnd, pvd, uCode);
            return 0;
        }
        return DefMDIChildProc(hwnd, msg, wParam, lParam);
    }
    if (!pvd || !pvd->pMessage) return DefMDIChildProc(hwnd, msg, wParam, lParam);
    switch (id) {
    case IDM_EDIT_COPY: SendMessage(pvd->hwndEdit, WM_COPY, 0, 0); return 0;
    case IDM_MAIL_UUDECODE: OnMailUudecode(hwnd, pvd); return 0;
    case IDM_MAIL_FIRSTPART:
        pvd->iPart = 0;
        ViewMessagePart(hwnd, pvd);
        return 0;
    case IDM_MAIL_REPLY:
    case IDM_MAIL_REPLYALL:
    case IDM_MAIL_FORWARD:
    case IDM_MAIL_FORWARDATTACHED: AnswerStoredMessage(hwnd, id, pvd->strFileName.c_str()); return 0;
    case IDM_MAIL_NEXTPART:
        if (pvd->iPart + 1 < pvd->vParts.size()) {
            ++pvd->iPart;
            ViewMessagePart(hwnd, pvd);
        } else {
            MessageBox(hwnd, szNoMoreParts, "Notice", MB_OK | MB_ICONSTOP);
        }
        return 0;
    case IDM_MAIL_SAVEPART: OnMailSavePart(hwnd, pvd); return 0;
    default: return DefMDIChildProc(hwnd, msg, wParam, lParam);
    }
}

}  // namespace

VIEWERDATA::VIEWERDATA()
    : hwndEdit(nullptr), pMessage(nullptr), bOutOfSpace(FALSE), bTrialAppend(FALSE), iPart(0), pHtml(nullptr),
      nHtmlColumns(0) {}

VIEWERDATA::~VIEWERDATA() {
    delete pHtml;
    delete pMessage;
}

LRESULT CALLBACK VIEWERWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE: return OnCreate(hwnd, reinterpret_cast<LPCREATESTRUCT>(lParam));
    case WM_DESTROY: return OnDestroy(hwnd);
    case WM_SIZE: return OnSize(hwnd, msg, wParam, lParam);
    case WM_COMMAND: return OnCommand(hwnd, msg, wParam, lParam);
    case WM_MDIACTIVATE: return OnMDIActivate(hwnd, wParam, lParam);
    case WM_TIMER:
        if (wParam == REWRAPTIMER && ViewerData(hwnd)) {
            WrapHtmlAgain(hwnd, ViewerData(hwnd));
            return 0;
        }
        return DefMDIChildProc(hwnd, msg, wParam, lParam);
    default: return DefMDIChildProc(hwnd, msg, wParam, lParam);
    }
}

void ViewMessagePart(HWND hwnd, VIEWERDATA* pvd) {
    pvd->bOutOfSpace = FALSE;
    delete pvd->pHtml;
    pvd->pHtml = nullptr;
    pvd->strHtmlHeader.clear();
    KillTimer(hwnd, REWRAPTIMER);
    EditSetSel(pvd->hwndEdit, 0, -1);
    SendMessage(pvd->hwndEdit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(""));
    if (pvd->vParts.empty()) return;
    CMIMEBodyPart* pCurrentPart = pvd->vParts[pvd->iPart];
    // A decoder per run, so that no quantum carries over from another part.
    std::unique_ptr<CBase64Dec> pBase64Dec(new CBase64Dec);

    if (!pCurrentPart->Open()) {
        MessageBox(hwnd, "Could not open body part.", "Error", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    ASSERT(lstrcmpi(pCurrentPart->Type(), "multipart") != 0);
    if (lstrcmpi(pCurrentPart->Type(), "text") != 0) SaveNonTextPart(hwnd, pvd, pCurrentPart);
    else ShowTextPart(hwnd, pvd, pCurrentPart, pBase64Dec.get());
    pCurrentPart->Close();

    EditSetSel(pvd->hwndEdit, 0, 0);
    SendMessage(pvd->hwndEdit, EM_SCROLLCARET, 0, 0);
}

void OnMailUudecode(HWND hwnd, VIEWERDATA* pvd) {
    CWaitCursor wait;
    int iResult = 0;
    {
        CUUDEC uudec(hwnd);
        int iCount = static_cast<int>(SendMessage(pvd->hwndEdit, EM_GETLINECOUNT, 0, 0));
        char szLine[1000];
        for (int i = 0; i < iCount && iResult == 0; ++i) {
            // The first word of the buffer tells the control how much it may fill.
            WORD wMax = sizeof szLine - 1;
            std::memcpy(szLine, &wMax, sizeof wMax);
            LRESULT n = SendMessage(pvd->hwndEdit, EM_GETLINE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(szLine));
            szLine[n >= 0 && n < static_cast<LRESULT>(sizeof szLine) ? n : 0] = '\0';
            SetLastError(0);  // a file that cannot be made or written leaves why
            iResult = uudec.DecodeLine(szLine);
        }
        DWORD dwError = iResult == 1 ? GetLastError() : 0;
        wait.Restore();
        // Data that is not uuencoded right gives the first line alone; a full
        // disk must not pass for bad data, so the second line says why.
        if (iResult == 1) {
            char szText[256];
            int n = std::snprintf(szText, sizeof szText, "An error occurred during decoding.\r\n");
            if (!DiskFailureReason(dwError, szText + n, static_cast<int>(sizeof szText) - n)) szText[n - 2] = '\0';
            MessageBox(hwnd, szText, "Error", MB_OK | MB_ICONEXCLAMATION);
        }
    }
}
