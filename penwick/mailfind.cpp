// Edit > Find in the mailbox window (see mailfind.h).
#include "mailfind.h"

#include <windowsx.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <win/textfile.h>

#include "charset.h"
#include "cmime.h"
#include "dlgcheck.h"
#include "foldcase.h"
#include "htmltext.h"
#include "bodypart.h"
#include "mailbox.h"
#include "mailparts.h"
#include "penwickg.h"
#include "penwickr.h"

namespace {

enum SCOPE { SCOPE_FROM, SCOPE_SUBJECT, SCOPE_WHOLE };

// How long one slice of a whole-message search may take, so that the
// window answers between slices.
const DWORD kSliceMs = 25;

// What the user asked for last (kept from one Find to the next), and the
// whole-message search under way.
struct FINDSTATE {
    std::string strText;  // as typed, in the display's code page
    int iScope = SCOPE_FROM;
    HWND hwndRunning = nullptr;
    std::vector<std::string> vFiles;  // in the order they are looked at
    size_t iNext = 0;
    std::string strNeedle;
    // The window's own title, and the one the search shows: the window
    // may change its own meanwhile (a retrieval that ends), and that one
    // then stays.
    std::string strTitle;
    std::string strShown;
};

FINDSTATE& State() {
    static FINDSTATE s;
    return s;
}

MAILBOXDATA* MailboxData(HWND hwnd) { return reinterpret_cast<MAILBOXDATA*>(GetWindowLongPtr(hwnd, 0)); }

// The typed text in UTF-8 and in the search form.
std::string Needle(const std::string& strText) {
    return SearchForm(GetACP() == CP_UTF8 ? strText : UTF8OfLatin1(strText));
}

BOOL Contains(const std::string& strText, const std::string& strNeedle) {
    return SearchForm(strText).find(strNeedle) != std::string::npos;
}

// ---- the dialog ----

INT_PTR CALLBACK FINDDLGPROC(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    FINDSTATE& st = State();
    switch (msg) {
    case WM_INITDIALOG:
        SetDlgItemText(hDlg, IDC_FINDTEXT, st.strText.c_str());
        CheckRadioButton(hDlg, IDC_FINDFROM, IDC_FINDWHOLE, IDC_FINDFROM + st.iScope);
        SetFocus(GetDlgItem(hDlg, IDC_FINDTEXT));
        SendDlgItemMessage(hDlg, IDC_FINDTEXT, EM_SETSEL, 0, -1);
        return FALSE;
    case WM_COMMAND:
        switch (GET_WM_COMMAND_ID(wParam, lParam)) {
        case IDOK: {
            if (!VerifyDlgText(hDlg, IDC_FINDTEXT)) return TRUE;
            std::unique_ptr<char[]> pszText(DuplicateDlgText(hDlg, IDC_FINDTEXT));
            st.strText = pszText.get();
            for (int i = SCOPE_FROM; i <= SCOPE_WHOLE; ++i)
                if (IsDlgButtonChecked(hDlg, IDC_FINDFROM + i) == BST_CHECKED) st.iScope = i;
            EndDialog(hDlg, IDOK);
            return TRUE;
        }
        case IDCANCEL: EndDialog(hDlg, IDCANCEL); return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

// ---- the search ----

// The summaries in list order (their index is their line).
std::vector<SUMMARYINFO*> Summaries(MAILBOXDATA* pmd) {
    std::vector<SUMMARYINFO*> v;
    for (SUMMARYINFO* psi = pmd->pslSummaryList->First(); psi; psi = pmd->pslSummaryList->Next()) v.push_back(psi);
    return v;
}

// The lines in the order a search looks at them: from the one after the
// selection to the end, then from the top to the selection.
std::vector<size_t> SearchOrder(MAILBOXDATA* pmd, size_t nLines) {
    LRESULT lSel = SendMessage(pmd->hwndLB, LB_GETCURSEL, 0, 0);
    size_t nFirst = lSel == LB_ERR || static_cast<size_t>(lSel) >= nLines ? 0 : static_cast<size_t>(lSel) + 1;
    std::vector<size_t> order;
    for (size_t k = 0; k < nLines; ++k) order.push_back((nFirst + k) % nLines);
    return order;
}

void SelectLine(MAILBOXDATA* pmd, size_t i) {
    SendMessage(pmd->hwndLB, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
}

void NotFound(HWND hwnd) {
    char szText[320];
    std::snprintf(szText, sizeof szText, "Cannot find \"%s\".", State().strText.c_str());
    MessageBox(hwnd, szText, "Find", MB_OK | MB_ICONINFORMATION);
}

std::string CurrentTitle(HWND hwnd) {
    char szTitle[256] = "";
    GetWindowText(hwnd, szTitle, sizeof szTitle);
    return szTitle;
}

void EnableStop(BOOL bEnable) {
    EnableMenuItem(g_hMailboxMenu, IDM_EDIT_STOPFIND, MF_BYCOMMAND | (bEnable ? MF_ENABLED : MF_GRAYED));
    DrawMenuBar(g_hFrame);
}

void EndWholeSearch() {
    FINDSTATE& st = State();
    if (st.hwndRunning && IsWindow(st.hwndRunning)) {
        KillTimer(st.hwndRunning, FINDTIMER);
        if (CurrentTitle(st.hwndRunning) == st.strShown) SetWindowText(st.hwndRunning, st.strTitle.c_str());
    }
    st.hwndRunning = nullptr;
    st.vFiles.clear();
    EnableStop(FALSE);
}

void FindInHeaders(HWND hwnd, MAILBOXDATA* pmd, const std::string& strNeedle, int iScope) {
    std::vector<SUMMARYINFO*> summaries = Summaries(pmd);
    for (size_t i : SearchOrder(pmd, summaries.size())) {
        const char* psz = iScope == SCOPE_FROM ? summaries[i]->pszFrom : summaries[i]->pszSubject;
        if (!psz) continue;
        // Most values have no encoded word: they are compared as they are.
        std::string value = std::strstr(psz, "=?") ? DecodeHeaderText(psz) : psz;
        if (GetACP() != CP_UTF8 && !std::strstr(psz, "=?")) value = UTF8OfLatin1(value);
        if (Contains(value, strNeedle)) {
            SelectLine(pmd, i);
            return;
        }
    }
    NotFound(hwnd);
}

void StartWholeSearch(HWND hwnd, MAILBOXDATA* pmd, const std::string& strNeedle) {
    FINDSTATE& st = State();
    std::vector<SUMMARYINFO*> summaries = Summaries(pmd);
    for (size_t i : SearchOrder(pmd, summaries.size())) st.vFiles.push_back(summaries[i]->pszFileName);
    st.iNext = 0;
    st.strNeedle = strNeedle;
    st.strTitle = CurrentTitle(hwnd);
    st.strShown = st.strTitle;
    st.hwndRunning = hwnd;
    EnableStop(TRUE);
    SetTimer(hwnd, FINDTIMER, 10, nullptr);
}

void StartFind(HWND hwnd) {
    MAILBOXDATA* pmd = MailboxData(hwnd);
    if (!pmd) return;
    if (State().hwndRunning) EndWholeSearch();
    std::string needle = Needle(State().strText);
    if (needle.empty()) return;
    if (State().iScope == SCOPE_WHOLE) StartWholeSearch(hwnd, pmd, needle);
    else FindInHeaders(hwnd, pmd, needle, State().iScope);
}

// "1,234".
std::string Grouped(size_t n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// ---- one message ----

// The message's own header block, as stored (up to its blank line).
std::string HeaderBlock(LPCSTR pszPath) {
    TextIFStream in(pszPath, std::ios::binary);
    std::string block, line;
    while (block.size() < (1u << 20) && std::getline(in, line)) {
        if (line.empty() || line == "\r") break;
        block += line + "\n";
    }
    return block;
}

// Header fields decoded, one after the other.
std::string DecodedHeaders(const std::string& strBlock) {
    std::string out;
    for (size_t i = 0; i < strBlock.size();) {
        size_t eol = strBlock.find('\n', i);
        size_t end = eol == std::string::npos ? strBlock.size() : eol + 1;
        out += DecodeHeaderField(strBlock.substr(i, end - i)) + " ";
        i = end;
    }
    return out;
}

LPCSTR CharsetOf(CMIMEBodyPart* pPart) {
    for (CMIMEParamTuple* p = pPart->FirstParam(); p; p = pPart->NextParam())
        if (p->Param() && SearchForm(p->Param()) == "charset") return p->Value();
    return nullptr;
}

BOOL PartContains(CMIMEBodyPart* pPart, const std::string& strNeedle) {
    if (!pPart->Open()) return FALSE;
    // An attachment is found by its header only: its body (a photograph,
    // an archive) is not read, so that a slice stays short.
    std::string header = ReadPartHeader(pPart);
    BOOL bText = IsPartType(pPart, "text", nullptr);
    std::string body = bText ? ReadPartBody(pPart) : std::string();
    pPart->Close();
    if (Contains(DecodedHeaders(header), strNeedle)) return TRUE;
    if (!bText) return Contains(PartFileName(header), strNeedle);
    std::string text;
    if (IsPartType(pPart, "text", "html")) {
        BOOL bUnknown;
        CHTMLText html;
        html.Parse(HTMLBodyToUTF8(body, CharsetOf(pPart), &bUnknown));
        text = html.Wrap(1 << 20);  // no line breaks inside a paragraph
    } else if (!ConvertToUTF8(CharsetOf(pPart), body, text)) {
        text = body;
    }
    return Contains(text, strNeedle);
}

}  // namespace

BOOL MessageContains(LPCSTR pszPath, const std::string& strNeedle) {
    if (Contains(DecodedHeaders(HeaderBlock(pszPath)), strNeedle)) return TRUE;
    CMIMEMsg msg;
    if (!msg.Parse(pszPath)) return FALSE;
    for (CMIMEBodyPart* pPart : DisplayOrder(&msg))
        if (PartContains(pPart, strNeedle)) return TRUE;
    return FALSE;
}

void OnEditFind(HWND hwndMailbox) {
    if (DialogBox(g_hInstance, "FIND", hwndMailbox, FINDDLGPROC) == IDOK) StartFind(hwndMailbox);
}

void OnEditFindNext(HWND hwndMailbox) {
    if (State().strText.empty()) OnEditFind(hwndMailbox);
    else StartFind(hwndMailbox);
}

void OnEditStopFind(HWND hwndMailbox) {
    if (State().hwndRunning == hwndMailbox) EndWholeSearch();
}

BOOL FindRunning(HWND hwndMailbox) { return State().hwndRunning == hwndMailbox; }

void OnFindSlice(HWND hwndMailbox) {
    FINDSTATE& st = State();
    MAILBOXDATA* pmd = MailboxData(hwndMailbox);
    if (st.hwndRunning != hwndMailbox || !pmd) return;
    DWORD dwStart = GetTickCount();
    while (st.iNext < st.vFiles.size() && GetTickCount() - dwStart < kSliceMs) {
        // A copy: ending the search below empties the list it is in.
        const std::string name = st.vFiles[st.iNext++];
        std::string path = std::string(g_szMessageDir) + "/" + name;
        if (!MessageContains(path.c_str(), st.strNeedle)) continue;
        EndWholeSearch();
        // The line of that message now: the list may have changed meanwhile.
        std::vector<SUMMARYINFO*> summaries = Summaries(pmd);
        for (size_t i = 0; i < summaries.size(); ++i)
            if (name == summaries[i]->pszFileName) SelectLine(pmd, i);
        return;
    }
    if (st.iNext >= st.vFiles.size()) {
        EndWholeSearch();
        NotFound(hwndMailbox);
        return;
    }
    std::string now = CurrentTitle(hwndMailbox);
    if (now != st.strShown) st.strTitle = now;
    st.strShown = st.strTitle + " - Searching " + Grouped(st.iNext) + " of " + Grouped(st.vFiles.size());
    SetWindowText(hwndMailbox, st.strShown.c_str());
}
