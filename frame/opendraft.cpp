// The Open Draft dialog (see opendraft.h).
#include "opendraft.h"

#include <windowsx.h>

#include <vector>

#include "drafts.h"
#include "summline.h"

namespace {

struct OPENDRAFTINFO {
    LPCSTR pszDir;
    LPCSTR pszPeople;
    std::vector<DRAFTINFO> vDrafts;
    std::string strChosen;
};

OPENDRAFTINFO* Info(HWND hDlg) { return reinterpret_cast<OPENDRAFTINFO*>(GetWindowLongPtr(hDlg, GWLP_USERDATA)); }

void FillList(HWND hDlg, OPENDRAFTINFO* poi) {
    HWND hwndList = GetDlgItem(hDlg, IDC_DRAFTLIST);
    poi->vDrafts = ListDrafts(poi->pszDir);
    SendMessage(hwndList, LB_RESETCONTENT, 0, 0);
    char szLine[SUMMARYLINESIZE];
    for (const DRAFTINFO& di : poi->vDrafts) {
        std::string strSubject = di.df.Field("Subject");
        FormatSummaryColumns(di.df.lDate, di.df.Field(poi->pszPeople).c_str(),
                             strSubject.empty() ? "(no subject)" : strSubject.c_str(), szLine);
        SendMessage(hwndList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(szLine));
    }
    if (!poi->vDrafts.empty()) SendMessage(hwndList, LB_SETCURSEL, 0, 0);
    EnableWindow(GetDlgItem(hDlg, IDOK), !poi->vDrafts.empty());
    EnableWindow(GetDlgItem(hDlg, IDC_DRAFTDELETE), !poi->vDrafts.empty());
}

// The selected draft, or null.
const DRAFTINFO* Selected(HWND hDlg, OPENDRAFTINFO* poi) {
    LRESULT i = SendDlgItemMessage(hDlg, IDC_DRAFTLIST, LB_GETCURSEL, 0, 0);
    if (i == LB_ERR || i < 0 || static_cast<size_t>(i) >= poi->vDrafts.size()) return nullptr;
    return &poi->vDrafts[static_cast<size_t>(i)];
}

void OnOpen(HWND hDlg, OPENDRAFTINFO* poi) {
    const DRAFTINFO* pdi = Selected(hDlg, poi);
    if (!pdi) return;
    poi->strChosen = pdi->strName;
    EndDialog(hDlg, 1);
}

void OnDelete(HWND hDlg, OPENDRAFTINFO* poi) {
    const DRAFTINFO* pdi = Selected(hDlg, poi);
    if (!pdi) return;
    std::string strSubject = pdi->df.Field("Subject");
    std::string strText = "Delete the draft \"" + (strSubject.empty() ? std::string("(no subject)") : strSubject) +
                          "\"?  It cannot be brought back.";
    if (MessageBox(hDlg, strText.c_str(), "Delete Draft?", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    RemoveDraft(poi->pszDir, pdi->strName.c_str());
    FillList(hDlg, poi);
}

INT_PTR CALLBACK OPENDRAFTDLGPROC(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG: {
        SetWindowLongPtr(hDlg, GWLP_USERDATA, lParam);
        SendDlgItemMessage(hDlg, IDC_DRAFTLIST, WM_SETFONT,
                           static_cast<WPARAM>(reinterpret_cast<UINT_PTR>(GetStockObject(SYSTEM_FIXED_FONT))), FALSE);
        FillList(hDlg, reinterpret_cast<OPENDRAFTINFO*>(lParam));
        SetFocus(GetDlgItem(hDlg, IDC_DRAFTLIST));
        return FALSE;  // the focus is set
    }
    case WM_COMMAND:
        switch (GET_WM_COMMAND_ID(wParam, lParam)) {
        case IDOK: OnOpen(hDlg, Info(hDlg)); return TRUE;
        case IDCANCEL: EndDialog(hDlg, 0); return TRUE;
        case IDC_DRAFTDELETE: OnDelete(hDlg, Info(hDlg)); return TRUE;
        case IDC_DRAFTLIST:
            if (GET_WM_COMMAND_CMD(wParam, lParam) == LBN_DBLCLK) OnOpen(hDlg, Info(hDlg));
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

}  // namespace

BOOL ChooseDraft(HWND hwndOwner, HINSTANCE hInstance, LPCSTR pszTemplate, LPCSTR pszDir, LPCSTR pszPeople,
                 std::string* pstrName) {
    OPENDRAFTINFO oi{pszDir, pszPeople, {}, {}};
    if (ListDrafts(pszDir).empty()) {
        MessageBox(hwndOwner, "There are no drafts.", "Open Draft", MB_OK | MB_ICONINFORMATION);
        return FALSE;
    }
    if (DialogBoxParam(hInstance, pszTemplate, hwndOwner, OPENDRAFTDLGPROC, reinterpret_cast<LPARAM>(&oi)) != 1)
        return FALSE;
    *pstrName = oi.strChosen;
    return TRUE;
}
