// The message editor window: a plain multi-line edit control with Cut,
// Copy, Paste, Delete and Undo, UUENCODE..., Send and the completion of a
// send; and the addressing dialog that Send runs.
#include "mailedit.h"

#include <windowsx.h>
#include <commdlg.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "caddrlst.h"
#include "csmtp.h"
#include "cuuendec.h"
#include "failreason.h"
#include "filedlg.h"
#include "editctl.h"
#include "penwick.h"
#include "penwickg.h"
#include "secreason.h"
#include "waitcurs.h"
#include "wscassert.h"

namespace {

const char szFilter[] = "All Files (*.*)\0*.*\0";

EDITORDATA* EditorData(HWND hwnd) { return reinterpret_cast<EDITORDATA*>(GetWindowLongPtr(hwnd, 0)); }

void ErrorBox(HWND hwnd, const char* pszText) { MessageBox(hwnd, pszText, "Error", MB_OK | MB_ICONEXCLAMATION); }

// The Send command shared by every editor follows the active one: a send
// that ends in the background must not enable it for an editor that is
// sending itself.
void UpdateSendCommand() {
    HWND hwndActive = GetMDIActiveChild(g_hClient);
    char szClass[32] = "";
    if (hwndActive) GetClassName(hwndActive, szClass, sizeof szClass);
    EDITORDATA* ped = std::strcmp(szClass, g_szEditorClass) == 0 ? EditorData(hwndActive) : nullptr;
    BOOL bGray = ped && ped->bSending;
    EnableMenuItem(g_hEditorMenu, IDM_MAIL_SEND, MF_BYCOMMAND | (bGray ? MF_GRAYED : MF_ENABLED));
}

// Delete removes the selection, or else the character after the caret (a
// line break at the end of a line).
void EditDelete(HWND hwndEdit) {
    long nBefore = GetWindowTextLength(hwndEdit);
    SendMessage(hwndEdit, WM_CLEAR, 0, 0);
    if (GetWindowTextLength(hwndEdit) != nBefore) return;
    long iCaret = EditCaret(hwndEdit);
    long iLine = static_cast<long>(SendMessage(hwndEdit, EM_LINEFROMCHAR, static_cast<WPARAM>(iCaret), 0));
    long iLineStart = static_cast<long>(SendMessage(hwndEdit, EM_LINEINDEX, static_cast<WPARAM>(iLine), 0));
    long nLineLen = static_cast<long>(SendMessage(hwndEdit, EM_LINELENGTH, static_cast<WPARAM>(iCaret), 0));
    long nLines = static_cast<long>(SendMessage(hwndEdit, EM_GETLINECOUNT, 0, 0));
    BOOL bAtLineEnd = iCaret >= iLineStart + nLineLen;
    if (bAtLineEnd && iLine + 1 >= nLines) return;
    EditSetSel(hwndEdit, iCaret, iCaret + (bAtLineEnd ? 2 : 1));
    SendMessage(hwndEdit, WM_CLEAR, 0, 0);
}

// ---- the window's messages ----

BOOL OnCreate(HWND hwnd, LPCREATESTRUCT lpcs) {
    EDITORDATA* ped = new EDITORDATA;
    SetWindowLongPtr(hwnd, 0, reinterpret_cast<LONG_PTR>(ped));
    auto* lpmcs = static_cast<LPMDICREATESTRUCT>(lpcs->lpCreateParams);
    std::unique_ptr<EDITORPRESET> ppreset(lpmcs ? reinterpret_cast<EDITORPRESET*>(lpmcs->lParam) : nullptr);
    if (ppreset) {
        ped->fields = ppreset->fields;
        std::snprintf(ped->ds.szName, sizeof ped->ds.szName, "%s", ppreset->strDraftName.c_str());
        ped->ds.bSaved = ppreset->bSavedDraft;
        ped->ds.bRecovered = ppreset->bRecovered;
    }

    ped->hwndEdit = CreateWindow("EDIT", "",
                                 WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_AUTOVSCROLL |
                                     ES_AUTOHSCROLL,
                                 0, 0, 0, 0, hwnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(EDITCTLID)),
                                 g_hInstance, nullptr);
    if (!ped->hwndEdit) return FALSE;
    SendMessage(ped->hwndEdit, WM_SETFONT,
                static_cast<WPARAM>(reinterpret_cast<UINT_PTR>(GetStockObject(SYSTEM_FIXED_FONT))), FALSE);
    // The control takes 32,767 characters until told otherwise and cuts the
    // rest; it is told to take all it can hold, and says when that is full.
    SendMessage(ped->hwndEdit, EM_LIMITTEXT, 0, 0);
    if (ppreset && !ppreset->strText.empty()) {
        SetWindowText(ped->hwndEdit, ppreset->strText.c_str());
        EditSetSel(ped->hwndEdit, ppreset->iCaret, ppreset->iCaret);
        SendMessage(ped->hwndEdit, EM_SCROLLCARET, 0, 0);
    }
    // What the window starts with is no change; a recovered text is
    // unsaved already and counts from its first copy.
    SendMessage(ped->hwndEdit, EM_SETMODIFY, FALSE, 0);
    StartDraftTimer(hwnd, g_ushDraftCopySeconds);
    return TRUE;
}

void OnDestroy(HWND hwnd) {
    delete EditorData(hwnd);
    SetWindowLongPtr(hwnd, 0, 0);
}

void OnSize(HWND hwnd, EDITORDATA* ped, LPARAM lParam) {
    if (ped) MoveWindow(ped->hwndEdit, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
}

void OnMDIActivate(HWND hwnd, EDITORDATA* ped, WPARAM wParam, LPARAM lParam) {
    if (!GET_WM_MDIACTIVATE_FACTIVATE(hwnd, wParam, lParam)) {
        SetFrameMenu(g_hFrameMenu, g_hFrameWindowMenu);
        return;
    }
    BOOL bSending = ped && ped->bSending;
    EnableMenuItem(g_hEditorMenu, IDM_MAIL_SEND, MF_BYCOMMAND | (bSending ? MF_GRAYED : MF_ENABLED));
    SetFrameMenu(g_hEditorMenu, g_hEditorWindowMenu);
    if (ped) SetFocus(ped->hwndEdit);
}

// Every way the window closes comes here: the frame's Close, Close All
// and Exit, the close box and Ctrl+F4 (WM_CLOSE), and the end of the
// session, which with ENDSESSION_CRITICAL leaves no way to ask.
BOOL OnQueryEndSession(HWND hwnd, EDITORDATA* ped, LPARAM lParam) {
    if (!ped) return TRUE;
    DRAFTCLOSE how = (lParam & ENDSESSION_CRITICAL) ? DC_SAVE : DC_ASK;
    if (how == DC_ASK && !AgreeToClose(g_hClient, hwnd, ped->bSending, "Message still being sent.")) return FALSE;
    if (how == DC_ASK && DraftUnsaved(ped->hwndEdit, ped->ds)) SendMessage(g_hClient, WM_MDIRESTORE, HwndParam(hwnd), 0);
    return QueryCloseDraft(hwnd, ped->hwndEdit, &ped->ds, g_szDraftsDir, "Save this message as a draft?", how,
                           [ped] { return EditorDraft(ped); });
}

void OnCSMTPDone(HWND hwnd, EDITORDATA* ped, LPARAM lParam) {
    if (!ped || !ped->bSending) return;
    ped->bSending = FALSE;
    // The second line of a failure box says why: the secure connection's
    // or the sign-in's failure, else the server's refusal or the network's
    // error. The client holds them; it goes now.
    char szReason[400] = "";
    if (ped->pcsmtp &&
        !SecureFailureText(ped->pcsmtp->SecureError(), g_pszSMTPServer, g_hInstance, szReason,
                           static_cast<int>(sizeof szReason)) &&
        !FailureReason(ped->pcsmtp->LastError(), ped->pcsmtp->LastReply(), g_hInstance, szReason,
                       static_cast<int>(sizeof szReason)))
        szReason[0] = '\0';
    delete ped->pcsmtp;
    ped->pcsmtp = nullptr;
    ped->ifsMsgStream.close();
    DeleteFile(ped->pszTempFile);
    delete[] ped->pszTempFile;
    ped->pszTempFile = nullptr;
    delete ped->palAddrList;
    ped->palAddrList = nullptr;
    UpdateSendCommand();

    if (lParam == CSMTP::RESULT_SUCCESS) {
        // Sent: the draft and its copy go, and the window closes without a
        // question.
        DraftSent(&ped->ds, g_szDraftsDir);
        SendMessage(ped->hwndEdit, EM_SETMODIFY, FALSE, 0);
        ped->ds.bFieldsChanged = ped->ds.bRecovered = FALSE;
        SendMessage(hwnd, WM_CLOSE, 0, 0);
        return;
    }
    if (lParam == CSMTP::RESULT_ABORT) {
        // Stopped, not sent: closing asks about the text, as any close does.
        SendMessage(hwnd, WM_CLOSE, 0, 0);
        return;
    }
    int nTitle = GetWindowTextLength(hwnd);
    std::unique_ptr<char[]> pszTitle(new char[nTitle + 1]);
    GetWindowText(hwnd, pszTitle.get(), nTitle + 1);
    int nKeep = nTitle - static_cast<int>(std::strlen(cszSendingText));
    if (nKeep >= 0) pszTitle[nKeep] = '\0';
    SetWindowText(hwnd, pszTitle.get());
    SendMessage(g_hClient, WM_MDIRESTORE, HwndParam(hwnd), 0);
    SendMessage(g_hClient, WM_MDIACTIVATE, HwndParam(hwnd), 0);
    char szText[200 + sizeof szReason];
    std::snprintf(szText, sizeof szText, "%s%s%s",
                  "Could not send message!  Check configuration and addressing information and try again.",
                  szReason[0] ? "\r\n" : "", szReason);
    MessageBox(hwnd, szText, "Error", MB_OK | MB_ICONEXCLAMATION);
}

void OnMailUuencode(HWND hwnd, EDITORDATA* ped) {
    CUUENC uuenc(hwnd);
    // Room for CR LF behind the longest line the encoder makes.
    char szLine[82 + 2];
    int iResult = 0;
    ped->bInserting = TRUE;
    ped->bOutOfSpace = FALSE;
    {
        CWaitCursor wait;
        SendMessage(ped->hwndEdit, WM_SETREDRAW, FALSE, 0);
        long iLineStart = static_cast<long>(SendMessage(ped->hwndEdit, EM_LINEINDEX, static_cast<WPARAM>(-1), 0));
        EditSetSel(ped->hwndEdit, iLineStart, iLineStart);
        while (!ped->bOutOfSpace && (iResult = uuenc.EncodeLine(szLine, 82)) == 0) {
            std::strcat(szLine, "\r\n");
            SendMessage(ped->hwndEdit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(szLine));
        }
        SendMessage(ped->hwndEdit, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(ped->hwndEdit, nullptr, TRUE);
    }
    if (ped->bOutOfSpace) {
        // Told already; the lines that fitted stay.
    } else if (iResult == 2) {
        std::strcat(szLine, "\r\n");
        SendMessage(ped->hwndEdit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(szLine));
    } else if (iResult == 1) {
        ErrorBox(hwnd, "An error occurred during encoding.");
    }
    ped->bInserting = FALSE;
}

// The control refused text: once per run of insertions, every time else.
void OnEditErrSpace(HWND hwnd, EDITORDATA* ped) {
    if (ped && ped->bInserting) {
        if (ped->bOutOfSpace) return;
        ped->bOutOfSpace = TRUE;
    }
    ErrorBox(hwnd, "Editor out of space.");
}

LRESULT OnCommand(HWND hwnd, EDITORDATA* ped, UINT msg, WPARAM wParam, LPARAM lParam) {
    UINT id = GET_WM_COMMAND_ID(wParam, lParam);
    UINT uCode = GET_WM_COMMAND_CMD(wParam, lParam);
    BOOL bFromControl = GET_WM_COMMAND_HWND(wParam, lParam) != nullptr;
    if (bFromControl) {
        ASSERT(id == EDITCTLID);
        if (uCode == EN_ERRSPACE || uCode == EN_MAXTEXT) OnEditErrSpace(hwnd, ped);
        else if (uCode == EN_CHANGE && ped) DraftTextChanged(&ped->ds);
        else return DefMDIChildProc(hwnd, msg, wParam, lParam);
        return 0;
    }
    if (!ped) return DefMDIChildProc(hwnd, msg, wParam, lParam);
    switch (id) {
    case IDM_EDIT_UNDO: SendMessage(ped->hwndEdit, WM_UNDO, 0, 0); return 0;
    case IDM_EDIT_CUT: SendMessage(ped->hwndEdit, WM_CUT, 0, 0); return 0;
    case IDM_EDIT_COPY: SendMessage(ped->hwndEdit, WM_COPY, 0, 0); return 0;
    case IDM_EDIT_PASTE: SendMessage(ped->hwndEdit, WM_PASTE, 0, 0); return 0;
    // The frame's accelerator makes the Delete key this command.
    case IDM_MAIL_DELETE: EditDelete(ped->hwndEdit); return 0;
    case IDM_MAIL_SEND:
        // A window that sends already has its message on the way.
        if (!ped->bSending) OnMailSend(hwnd);
        return 0;
    case IDM_MAIL_UUENCODE: OnMailUuencode(hwnd, ped); return 0;
    default: return DefMDIChildProc(hwnd, msg, wParam, lParam);
    }
}

// ---- the addressing dialog ----

std::string DlgText(HWND hDlg, int iDlgItem) {
    std::unique_ptr<char[]> psz(DuplicateDlgText(hDlg, iDlgItem));
    return psz.get();
}

ADDRESSDLGINFO* DialogInfo(HWND hDlg) {
    return reinterpret_cast<ADDRESSDLGINFO*>(GetWindowLongPtr(hDlg, GWLP_USERDATA));
}

// A new list of the field's addresses; null, with the field marked, when
// one is too long or, named in a box, one does not read as an address.
CAddrList* ReadAddressField(HWND hDlg, int iDlgItem) {
    std::unique_ptr<char[]> pszText(DuplicateDlgText(hDlg, iDlgItem));
    std::unique_ptr<CAddrList> pList(new CAddrList);
    std::string strEntry;
    ADDRESSLISTRESULT result = AddressFieldToList(pszText.get(), pList.get(), &strEntry);
    if (result == AL_OK) return pList.release();
    if (result == AL_BADADDRESS) {
        const size_t kShown = 200;
        if (strEntry.size() > kShown) strEntry = strEntry.substr(0, kShown) + "...";
        std::string strText = "The address \"" + strEntry +
                              "\" cannot be read.  An address is written name@example.org, or Name "
                              "<name@example.org>; several are separated by commas or put on lines of their own.";
        MessageBox(hDlg, strText.c_str(), "Can't Send Message", MB_OK | MB_ICONSTOP);
    }
    SetEditErrorFocus(hDlg, iDlgItem);
    return nullptr;
}

void OnAddressOK(HWND hDlg, ADDRESSDLGINFO* padi) {
    CAddrList* pToAddrList = ReadAddressField(hDlg, IDC_ADDR_TO);
    if (!pToAddrList) return;
    CAddrList* pCcAddrList = ReadAddressField(hDlg, IDC_ADDR_CC);
    if (!pCcAddrList) {
        delete pToAddrList;
        return;
    }
    padi->pToAddrList = pToAddrList;
    padi->pCcAddrList = pCcAddrList;
    padi->strToText = DlgText(hDlg, IDC_ADDR_TO);
    padi->strCcText = DlgText(hDlg, IDC_ADDR_CC);
    padi->pszSubject = DuplicateDlgText(hDlg, IDC_ADDR_SUBJECT);
    padi->pszFullName = DuplicateDlgText(hDlg, IDC_ADDR_ATTACHMENT);
    EndDialog(hDlg, 1);
}

void OnAddressBrowse(HWND hDlg) {
    char szFileName[260] = "";
    if (AskFileName(hDlg, FALSE, szFilter, "Attach File", OFN_HIDEREADONLY, nullptr, szFileName, sizeof szFileName))
        SetDlgItemText(hDlg, IDC_ADDR_ATTACHMENT, szFileName);
}

void OnAddressInit(HWND hDlg, ADDRESSDLGINFO* padi) {
    SetWindowLongPtr(hDlg, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(padi));
    if (padi->pszInitialTo) SetDlgItemText(hDlg, IDC_ADDR_TO, padi->pszInitialTo);
    if (padi->pszInitialCc) SetDlgItemText(hDlg, IDC_ADDR_CC, padi->pszInitialCc);
    if (padi->pszInitialSubject) SetDlgItemText(hDlg, IDC_ADDR_SUBJECT, padi->pszInitialSubject);
    if (padi->pszInitialAttachment) SetDlgItemText(hDlg, IDC_ADDR_ATTACHMENT, padi->pszInitialAttachment);
    SetFocus(GetDlgItem(hDlg, IDC_ADDR_TO));
}

}  // namespace

EDITORDATA::EDITORDATA()
    : hwndEdit(nullptr), pszTempFile(nullptr), palAddrList(nullptr), pcsmtp(nullptr), bSending(FALSE),
      bInserting(FALSE), bOutOfSpace(FALSE) {}

EDITORDATA::~EDITORDATA() {
    if (bSending) {
        bSending = FALSE;
        delete pcsmtp;  // stops the exchange without a completion message
        ifsMsgStream.close();
        DeleteFile(pszTempFile);
        delete[] pszTempFile;
        delete palAddrList;
    }
}

LRESULT CALLBACK EDITORWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    EDITORDATA* ped = EditorData(hwnd);
    switch (msg) {
    case WM_CREATE: return OnCreate(hwnd, reinterpret_cast<LPCREATESTRUCT>(lParam)) ? 0 : -1;
    case WM_DESTROY: OnDestroy(hwnd); return 0;
    case WM_SIZE:
        OnSize(hwnd, ped, lParam);
        return DefMDIChildProc(hwnd, msg, wParam, lParam);
    case WM_QUERYENDSESSION: return OnQueryEndSession(hwnd, ped, lParam);
    case WM_CLOSE:
        // The close box, the system menu and Ctrl+F4: the same question as
        // the frame's Close.
        if (!OnQueryEndSession(hwnd, ped, 0)) return 0;
        return DefMDIChildProc(hwnd, msg, wParam, lParam);
    case WM_TIMER:
        if (wParam == DRAFTTIMERID && ped)
            OnDraftTimer(hwnd, ped->hwndEdit, &ped->ds, g_szDraftsDir, [ped] { return EditorDraft(ped); });
        return 0;
    case WM_COMMAND: return OnCommand(hwnd, ped, msg, wParam, lParam);
    case WM_MDIACTIVATE: OnMDIActivate(hwnd, ped, wParam, lParam); return 0;
    case WM_USER: OnCSMTPDone(hwnd, ped, lParam); return 0;
    default: return DefMDIChildProc(hwnd, msg, wParam, lParam);
    }
}

INT_PTR CALLBACK ADDRESSDLGPROC(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        OnAddressInit(hDlg, reinterpret_cast<ADDRESSDLGINFO*>(lParam));
        return FALSE;  // the focus is set
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: OnAddressOK(hDlg, DialogInfo(hDlg)); return TRUE;
        case IDCANCEL: EndDialog(hDlg, 0); return TRUE;
        case IDC_ADDR_BROWSE: OnAddressBrowse(hDlg); return FALSE;
        }
        return FALSE;
    }
    return FALSE;
}
