// The article editor window: a plain multi-line edit control with Undo,
// Cut, Copy and Paste, Send (the posting dialog, then the post in the
// background) and the post's verdict; the text stays in the window until
// the server has the article, and closing it unsent asks about a draft.
#include "newsedit.h"

#include <windowsx.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <vector>

#include "artbuild.h"
#include "canlock.h"
#include "dlgcheck.h"
#include "mdiframe.h"
#include "newspost.h"
#include "talebing.h"
#include "wscassert.h"

namespace {

// Runs the article editor, an MDI child whose POSTEDITDATA record sits in its first extra word
// from WM_CREATE until WM_DESTROY. A send goes from the posting dialog, which edits a copy of the
// fields, through BuildArticle to StartPost, and the outcome returns as kPostDone with a result
// the handler frees. As the window opens, a StartPost with an empty article may ask whether the
// server takes articles, answered by kAskDone. Changes to text and fields are noted in the
// record's draft state, which the timer's recovery copy and the question at closing both use.
const UINT kPostDone = WM_USER, kAskDone = WM_USER + 1;
const char szPostingText[] = " - Posting";
const char szQuestion[] = "Save this article as a draft?";

// Null for messages that come before WM_CREATE has stored the record and after WM_DESTROY has
// cleared it, so the handlers test for it.
POSTEDITDATA* EditorData(HWND hwnd) { return reinterpret_cast<POSTEDITDATA*>(GetWindowLongPtr(hwnd, 0)); }

std::string DlgString(HWND hDlg, int iDlgItem) { return WindowString(GetDlgItem(hDlg, iDlgItem)); }

// Equal ends make an empty selection, which is the caret. EM_SETSEL alone does not scroll, so the
// second message brings the caret into view.
void SetCaret(HWND hwndEdit, long iCaret) {
    SendMessage(hwndEdit, EM_SETSEL, GET_EM_SETSEL_MPS(iCaret, iCaret));
    SendMessage(hwndEdit, EM_SCROLLCARET, 0, 0);
}

// Adds or removes the suffix only when needed, so repeated calls do no harm: "Draft" becomes
// "Draft - Posting" once, and comes back as "Draft". The sizeof counts the closing null, hence the
// 1 taken off.
void SetPostingTitle(HWND hwnd, BOOL bPosting) {
    std::string strTitle = WindowString(hwnd);
    size_t nSuffix = sizeof szPostingText - 1;
    BOOL bHas = strTitle.size() >= nSuffix && strTitle.compare(strTitle.size() - nSuffix, nSuffix, szPostingText) == 0;
    if (bPosting && !bHas) strTitle += szPostingText;
    if (!bPosting && bHas) strTitle.resize(strTitle.size() - nSuffix);
    SetWindowText(hwnd, strTitle.c_str());
}

void ShowWindowOnTop(HWND hwnd) {
    SendMessage(g_hClient, WM_MDIRESTORE, HwndParam(hwnd), 0);
    SendMessage(g_hClient, WM_MDIACTIVATE, HwndParam(hwnd), 0);
}

// The editors share one menu, so the item shows the state of one window at a time; OnMDIActivate
// sets it again for the editor that comes forward.
void UpdateSendCommand(POSTEDITDATA* ped) {
    EnableMenuItem(g_hPostMenu, IDM_NEWS_SEND, MF_BYCOMMAND | (ped && ped->bPosting ? MF_GRAYED : MF_ENABLED));
}

// ---- the posting dialog ----

// A list of newsgroups as typed, checked; the names, or FALSE after the
// box that says what is wrong (the field then has the focus).
BOOL ReadGroupsField(HWND hDlg, int iDlgItem, BOOL bPoster, std::vector<std::string>* pv) {
    std::string strEntry;
    GROUPLISTRESULT result = ParseNewsgroups(DlgString(hDlg, iDlgItem), bPoster, pv, &strEntry);
    // Only the follow-up field may be left empty; its caller then gets an empty list.
    if (result == GL_OK || (bPoster && result == GL_EMPTY)) return TRUE;
    std::string strText = result == GL_EMPTY     ? std::string("Name the newsgroups the article goes to.")
                          : result == GL_TOOLONG ? std::string("The list of newsgroups is too long for one article.")
                                                 : "\"" + strEntry.substr(0, 200) +
                                                       "\" is not a newsgroup name.  Names are words of letters and "
                                                       "digits joined by dots (comp.lang.misc); several are "
                                                       "separated by commas.";
    MessageBox(hDlg, strText.c_str(), "Can't Post Article", MB_OK | MB_ICONSTOP);
    SetEditErrorFocus(hDlg, iDlgItem);
    return FALSE;
}

// Checks the fields one after the other and stops at the first that fails, with the dialog still
// open. The caller's fields are written only after the last check, so a refused or cancelled
// dialog leaves them as they were.
void OnPostingOK(HWND hDlg, POSTFIELDS* pf) {
    std::vector<std::string> vGroups, vFollowups;
    if (!ReadGroupsField(hDlg, IDC_POST_NEWSGROUPS, FALSE, &vGroups)) return;
    if (!ReadGroupsField(hDlg, IDC_POST_FOLLOWUPTO, TRUE, &vFollowups)) return;
    std::string strSubject = DlgString(hDlg, IDC_POST_SUBJECT);
    if (strSubject.find_first_not_of(" \t") == std::string::npos) {
        MessageBox(hDlg, "An article needs a subject.", "Can't Post Article", MB_OK | MB_ICONSTOP);
        SetEditErrorFocus(hDlg, IDC_POST_SUBJECT);
        return;
    }
    // A number of groups equal to the limit still passes without a question. No leads back to the
    // dialog, where the list can be shortened.
    if (vGroups.size() > MAX_QUIET_CROSSPOSTS) {
        char szAsk[300];
        std::snprintf(szAsk, sizeof szAsk,
                      "The article goes to %u newsgroups.  Articles posted to many groups at once are often taken "
                      "for spam and removed.  Post it to all of them?",
                      static_cast<unsigned>(vGroups.size()));
        if (MessageBox(hDlg, szAsk, "Cross-Posting", MB_YESNO | MB_ICONQUESTION) != IDYES) {
            SetEditErrorFocus(hDlg, IDC_POST_NEWSGROUPS);
            return;
        }
    }
    // Built from the parsed names, not from the text as typed.
    pf->strNewsgroups = JoinNewsgroups(vGroups);
    pf->strFollowupTo = vFollowups.empty() ? "" : JoinNewsgroups(vFollowups);
    pf->strSubject = strSubject;
    // 1 is the only result OnNewsSend takes as consent to post.
    EndDialog(hDlg, 1);
}

// ---- sending ----

// The article of the window's text and fields, its identifier drawn once.
BOOL BuildArticle(HWND hwnd, POSTEDITDATA* ped, std::string* pstrArticle) {
    std::string strSecret;
    // The secret comes first: without it there is no cancel lock, and the article is given up
    // before an identifier is drawn.
    if (!CancelSecret(g_szCancelSecretFile, &strSecret)) {
        MessageBox(hwnd,
                   "The key that lets you cancel your articles later could not be made in the news folder.  The "
                   "article was not posted.",
                   "Error", MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    // An identifier already there is kept, whether from an earlier try or from a draft. A repeated
    // send is then the same article to the server, not a second one.
    if (ped->fields.strMessageID.empty()) ped->fields.strMessageID = NewArticleID(g_pszPostAddress);
    if (ped->fields.strMessageID.empty()) {
        MessageBox(hwnd, "Your e-mail address (News, Configure) has no domain to name the article by.", "Error",
                   MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    NEWSARTICLE na;
    na.strFromName = g_pszPostName ? g_pszPostName : "";
    // Not tested for null here: PosterKnown has made sure of the address before OnNewsSend gets
    // this far.
    na.strFromAddress = g_pszPostAddress;
    na.strNewsgroups = ped->fields.strNewsgroups;
    na.strSubject = ped->fields.strSubject;
    na.strMessageID = ped->fields.strMessageID;
    na.strReferences = ped->fields.strReferences;
    na.strFollowupTo = ped->fields.strFollowupTo;
    // The lock is made from the secret and the identifier together, so the identifier must be
    // settled before this line and must not change after it.
    na.strCancelLock = CancelLock(strSecret, na.strMessageID);
    na.strUserAgent = g_szFullAppName;
    na.strText = WindowString(ped->hwndEdit);
    std::ostringstream os;
    WriteArticle(na, os);
    *pstrArticle = os.str();
    return TRUE;
}

void OnNewsSend(HWND hwnd, POSTEDITDATA* ped) {
    // One post at a time for each window. The flag is tested here as well as shown in the menu, so
    // a command that arrives anyway does nothing.
    if (ped->bPosting || !PosterKnown(hwnd)) return;
    // The dialog works on this copy, so Cancel leaves the window's fields untouched.
    POSTFIELDS fields = ped->fields;
    if (DialogBoxParam(g_hInstance, "POSTING", hwnd, POSTINGDLGPROC, reinterpret_cast<LPARAM>(&fields)) != 1)
        return;
    // Marked before the article is built: if BuildArticle fails, the new fields still count as a
    // change to the draft.
    if (!(fields == ped->fields)) DraftFieldsChanged(&ped->ds);
    ped->fields = fields;
    std::string strArticle;
    if (!BuildArticle(hwnd, ped, &strArticle)) return;
    // The identifier goes into the recovery copy before the article goes:
    // a program killed while posting finds it again, and the server knows
    // a second post of it.
    DraftFieldsChanged(&ped->ds);
    // The timer's own routine, called directly so that the copy does not wait for the next tick.
    OnDraftTimer(hwnd, ped->hwndEdit, &ped->ds, g_szDraftsDir, [ped] { return PostDraft(ped); });
    // Raised before the job starts, because OnPostDone drops a result that finds it FALSE.
    ped->bPosting = TRUE;
    UpdateSendCommand(ped);
    SetPostingTitle(hwnd, TRUE);
    ped->hwndJob = StartPost(hwnd, kPostDone, strArticle);
}

// Posted: the draft and its copy go, and the window closes without a
// question. Not posted: the text stays, and the box says why.
void OnPostDone(HWND hwnd, POSTEDITDATA* ped, LPARAM lParam) {
    // Owned from the first line, so the early return below frees the result too.
    std::unique_ptr<POSTRESULT> pr(reinterpret_cast<POSTRESULT*>(lParam));
    if (!ped || !ped->bPosting) return;
    ped->bPosting = FALSE;
    // The job has answered; a handle left here would be given to StopPost when the record is
    // deleted.
    ped->hwndJob = nullptr;
    UpdateSendCommand(ped);
    SetPostingTitle(hwnd, FALSE);
    // PV_ALREADY counts as success: an earlier try with the same identifier reached the server.
    if (pr->verdict == PV_POSTED || pr->verdict == PV_ALREADY) {
        if (pr->verdict == PV_ALREADY)
            MessageBox(hwnd,
                       "The server has this article already: an earlier try posted it, though its answer was "
                       "lost.  It is not posted twice.",
                       "Posted", MB_OK | MB_ICONINFORMATION);
        DraftSent(&ped->ds, g_szDraftsDir);
        // The edit control's flag and the two draft flags are cleared before WM_CLOSE, whose
        // handler would otherwise find unsaved work and could ask about a draft of an article
        // already posted.
        SendMessage(ped->hwndEdit, EM_SETMODIFY, FALSE, 0);
        ped->ds.bFieldsChanged = ped->ds.bRecovered = FALSE;
        // Closing destroys the window and deletes the record during this call, so ped must not be
        // used after it.
        SendMessage(hwnd, WM_CLOSE, 0, 0);
        return;
    }
    // The post ran in the background, and the window may by now be minimized or behind others.
    ShowWindowOnTop(hwnd);
    std::string strText;
    switch (pr->verdict) {
    case PV_NOPOSTING: strText = "The news server does not take articles from you."; break;
    case PV_REFUSED: strText = "The news server refused the article."; break;
    // The identifier stays in the fields, so the next try can come back as PV_ALREADY.
    case PV_UNCONFIRMED:
        strText = "The article went to the server, but no answer came: it may have been posted.  Send it again to "
                  "find out; the server does not take it twice.";
        break;
    default: strText = "Could not post the article!  Check the configuration and try again."; break;
    }
    if (!pr->strReason.empty()) strText += "\r\n" + pr->strReason;
    MessageBox(hwnd, strText.c_str(), "Error", MB_OK | MB_ICONEXCLAMATION);
}

// The server's answer to whether it takes articles, asked as the window
// opens: the user hears it before writing.
void OnAskDone(HWND hwnd, POSTEDITDATA* ped, LPARAM lParam) {
    // Without a result the answer was known already.
    std::unique_ptr<POSTRESULT> pr(reinterpret_cast<POSTRESULT*>(lParam));
    // A null result comes from OnCreate, which started no job, so there is no handle to clear.
    if (ped && pr) ped->hwndAsk = nullptr;
    // Only a plain refusal, or the null that stands for one, brings the box. A question that
    // failed for another reason passes in silence, and a send can still be tried.
    if (pr && pr->verdict != PV_NOPOSTING) return;
    MessageBox(hwnd,
               "The news server does not take articles from you: what you write here cannot be posted to it.  "
               "You can keep it as a draft.",
               "Notice", MB_OK | MB_ICONINFORMATION);
}

// ---- the window's messages ----

BOOL OnCreate(HWND hwnd, LPCREATESTRUCT lpcs) {
    auto* ped = new POSTEDITDATA;
    // Stored before the edit control is created, so that messages reaching the window from then on
    // find the record.
    SetWindowLongPtr(hwnd, 0, reinterpret_cast<LONG_PTR>(ped));
    auto* lpmcs = static_cast<LPMDICREATESTRUCT>(lpcs->lpCreateParams);
    // For an MDI child the creation parameter is the MDI structure, and the preset is in its
    // lParam. The pointer owns it from here, so it is freed on each way out, the failed edit
    // control included.
    std::unique_ptr<POSTPRESET> pp(lpmcs ? reinterpret_cast<POSTPRESET*>(lpmcs->lParam) : nullptr);
    if (pp) {
        ped->fields = pp->fields;
        std::snprintf(ped->ds.szName, sizeof ped->ds.szName, "%s", pp->strDraftName.c_str());
        ped->ds.bSaved = pp->bSavedDraft;
        ped->ds.bRecovered = pp->bRecovered;
    }
    ped->hwndEdit = CreateWindow("EDIT", "",
                                 WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_AUTOVSCROLL |
                                     ES_AUTOHSCROLL,
                                 0, 0, 0, 0, hwnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(POSTEDITCTLID)),
                                 g_hInstance, nullptr);
    // FALSE becomes -1 in the window procedure, which makes Windows give up creating the window.
    if (!ped->hwndEdit) return FALSE;
    SendMessage(ped->hwndEdit, WM_SETFONT,
                static_cast<WPARAM>(reinterpret_cast<UINT_PTR>(GetStockObject(SYSTEM_FIXED_FONT))), FALSE);
    // Zero lifts the control's default text limit to the most it supports.
    SendMessage(ped->hwndEdit, EM_LIMITTEXT, 0, 0);
    if (pp && !pp->strText.empty()) {
        SetWindowText(ped->hwndEdit, pp->strText.c_str());
        SetCaret(ped->hwndEdit, pp->iCaret);
    }
    // Text from the preset is not an edit by the user, so the flag starts out FALSE.
    SendMessage(ped->hwndEdit, EM_SETMODIFY, FALSE, 0);
    StartDraftTimer(hwnd, g_ushDraftCopySeconds);
    // Three cases: unknown asks the server, a known no posts the notice to this window, and a
    // known yes does nothing. The notice is posted, not shown at once, so that its box comes after
    // the window has been created.
    if (PostingKnown() == PK_UNKNOWN)
        ped->hwndAsk = StartPost(hwnd, kAskDone, "");
    else if (PostingKnown() == PK_NO)
        PostMessage(hwnd, kAskDone, 0, 0);
    return TRUE;
}

void OnMDIActivate(HWND hwnd, POSTEDITDATA* ped, WPARAM wParam, LPARAM lParam) {
    // Both the child that loses the activation and the one that gains it get this message; only
    // the latter may set the shared menu and take the focus.
    if (GET_WM_MDIACTIVATE_FACTIVATE(hwnd, wParam, lParam)) UpdateSendCommand(ped);
    FollowMenuRule(hwnd, wParam, lParam, g_hPostMenu, g_hPostWindowMenu);
    if (ped && GET_WM_MDIACTIVATE_FACTIVATE(hwnd, wParam, lParam)) SetFocus(ped->hwndEdit);
}

// Every way the window closes comes here, as in the mail editor; the end
// of the session with ENDSESSION_CRITICAL leaves no way to ask.
BOOL OnQueryEndSession(HWND hwnd, POSTEDITDATA* ped, LPARAM lParam) {
    if (!ped) return TRUE;
    // With DC_SAVE both the check for a running post and the restoring of the window are skipped.
    // WM_CLOSE passes 0 as lParam and so gets DC_ASK.
    DRAFTCLOSE how = (lParam & ENDSESSION_CRITICAL) ? DC_SAVE : DC_ASK;
    if (how == DC_ASK && !AgreeToClose(g_hClient, hwnd, ped->bPosting, "Article still being posted.")) return FALSE;
    // A minimized window is opened first, so the user can see which article the question is about.
    if (how == DC_ASK && DraftUnsaved(ped->hwndEdit, ped->ds)) SendMessage(g_hClient, WM_MDIRESTORE, HwndParam(hwnd), 0);
    return QueryCloseDraft(hwnd, ped->hwndEdit, &ped->ds, g_szDraftsDir, szQuestion, how,
                           [ped] { return PostDraft(ped); });
}

LRESULT OnCommand(HWND hwnd, POSTEDITDATA* ped, UINT msg, WPARAM wParam, LPARAM lParam) {
    UINT id = GET_WM_COMMAND_ID(wParam, lParam);
    // A control's notification carries its window handle here; a menu command or an accelerator
    // carries null.
    if (GET_WM_COMMAND_HWND(wParam, lParam)) {
        ASSERT(id == POSTEDITCTLID);
        UINT uCode = GET_WM_COMMAND_CMD(wParam, lParam);
        // The control is out of memory, or the text has reached its limit; either way the last
        // input did not fit.
        if (uCode == EN_ERRSPACE || uCode == EN_MAXTEXT)
            MessageBox(hwnd, "Editor out of space.", "Error", MB_OK | MB_ICONEXCLAMATION);
        else if (uCode == EN_CHANGE && ped)
            DraftTextChanged(&ped->ds);
        else
            return DefMDIChildProc(hwnd, msg, wParam, lParam);
        return 0;
    }
    if (!ped) return DefMDIChildProc(hwnd, msg, wParam, lParam);
    switch (id) {
    case IDM_EDIT_UNDO: SendMessage(ped->hwndEdit, WM_UNDO, 0, 0); return 0;
    case IDM_EDIT_CUT: SendMessage(ped->hwndEdit, WM_CUT, 0, 0); return 0;
    case IDM_EDIT_COPY: SendMessage(ped->hwndEdit, WM_COPY, 0, 0); return 0;
    case IDM_EDIT_PASTE: SendMessage(ped->hwndEdit, WM_PASTE, 0, 0); return 0;
    case IDM_NEWS_SEND: OnNewsSend(hwnd, ped); return 0;
    default: return DefMDIChildProc(hwnd, msg, wParam, lParam);
    }
}

}  // namespace

// Ends what is still running when the window goes, so that no job is left working for a window
// that no longer exists.
POSTEDITDATA::~POSTEDITDATA() {
    StopPost(hwndJob);
    StopPost(hwndAsk);
}

LRESULT CALLBACK POSTEDITWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    POSTEDITDATA* ped = EditorData(hwnd);
    switch (msg) {
    case WM_CREATE: return OnCreate(hwnd, reinterpret_cast<LPCREATESTRUCT>(lParam)) ? 0 : -1;
    case WM_DESTROY:
        delete ped;
        // Messages still follow WM_DESTROY, WM_NCDESTROY among them; with the word cleared they
        // find null and not a deleted record.
        SetWindowLongPtr(hwnd, 0, 0);
        return 0;
    case WM_SIZE:
        if (ped) MoveWindow(ped->hwndEdit, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        // DefMDIChildProc must see WM_SIZE as well, since MDI relies on it to handle maximized
        // children.
        return DefMDIChildProc(hwnd, msg, wParam, lParam);
    case WM_QUERYENDSESSION: return OnQueryEndSession(hwnd, ped, lParam);
    case WM_CLOSE:
        // Returning 0 without the default handling keeps the window open when the user chooses not
        // to close.
        if (!OnQueryEndSession(hwnd, ped, 0)) return 0;
        return DefMDIChildProc(hwnd, msg, wParam, lParam);
    case WM_TIMER:
        if (wParam == DRAFTTIMERID && ped)
            OnDraftTimer(hwnd, ped->hwndEdit, &ped->ds, g_szDraftsDir, [ped] { return PostDraft(ped); });
        return 0;
    case WM_COMMAND: return OnCommand(hwnd, ped, msg, wParam, lParam);
    case WM_MDIACTIVATE: OnMDIActivate(hwnd, ped, wParam, lParam); return 0;
    case kPostDone: OnPostDone(hwnd, ped, lParam); return 0;
    case kAskDone: OnAskDone(hwnd, ped, lParam); return 0;
    default: return DefMDIChildProc(hwnd, msg, wParam, lParam);
    }
}

INT_PTR CALLBACK POSTINGDLGPROC(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG: {
        auto* pf = reinterpret_cast<POSTFIELDS*>(lParam);
        // Kept for the OK button, whose message does not carry the pointer. The fields live on
        // OnNewsSend's stack, which outlasts the modal dialog.
        SetWindowLongPtr(hDlg, GWLP_USERDATA, lParam);
        SetDlgItemText(hDlg, IDC_POST_NEWSGROUPS, pf->strNewsgroups.c_str());
        SetDlgItemText(hDlg, IDC_POST_SUBJECT, pf->strSubject.c_str());
        SetDlgItemText(hDlg, IDC_POST_FOLLOWUPTO, pf->strFollowupTo.c_str());
        // The focus starts at the newsgroups when none are given yet, otherwise at the subject;
        // the FALSE below keeps it there.
        SetFocus(GetDlgItem(hDlg, pf->strNewsgroups.empty() ? IDC_POST_NEWSGROUPS : IDC_POST_SUBJECT));
        return FALSE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            OnPostingOK(hDlg, reinterpret_cast<POSTFIELDS*>(GetWindowLongPtr(hDlg, GWLP_USERDATA)));
            return TRUE;
        case IDCANCEL: EndDialog(hDlg, 0); return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

// The buffer has one character more than the reported length for the closing null, and the string
// is then cut to what was really copied. For "Hello", n is 5, the buffer 6 and the result 5
// characters; an empty window gives an empty string.
std::string WindowString(HWND hwnd) {
    int n = GetWindowTextLength(hwnd);
    std::string str(static_cast<size_t>(n) + 1, '\0');
    str.resize(static_cast<size_t>(GetWindowText(hwnd, &str[0], n + 1)));
    return str;
}

// Takes a null preset for a blank article. The counter goes up with each call, even when the
// preset brings its own title, so an untitled article opened after one titled draft is "New
// Article 2".
HWND OpenPostEditor(POSTPRESET* pp) {
    static int s_nArticles = 0;
    char szTitle[64];
    std::snprintf(szTitle, sizeof szTitle, "New Article %d", ++s_nArticles);
    std::string strTitle = pp && !pp->strTitle.empty() ? pp->strTitle : szTitle;
    HWND hwnd = CreateMDIChild(g_hClient, g_hInstance, g_szPostClass, strTitle.c_str(), reinterpret_cast<LPARAM>(pp));
    if (!hwnd) MessageBox(g_hFrame, "The article window could not be opened.", "Error", MB_OK | MB_ICONEXCLAMATION);
    return hwnd;
}

// The null test must come first, as a std::string cannot be built from a null pointer. An '@'
// anywhere is enough here; whether the address has a usable domain shows only when BuildArticle
// asks for an identifier.
BOOL PosterKnown(HWND hwndOwner) {
    if (g_pszPostAddress && std::string(g_pszPostAddress).find('@') != std::string::npos) return TRUE;
    MessageBox(hwndOwner,
               "Articles go out under your name and e-mail address: give them with News, Configure first.",
               "Notice", MB_OK | MB_ICONINFORMATION);
    return FALSE;
}
