// The article editor's drafts: its text and fields as a draft file and
// back (the article's identifier with them), File > Open Draft, and the
// recovery copies a session left.
#include <cstdio>
#include <memory>
#include <string>

#include "mdiframe.h"
#include "msgfiles.h"
#include "newsedit.h"
#include "opendraft.h"
#include "talebing.h"

namespace {

// The open editor of a draft, or null.
HWND EditorOfDraft(const std::string& strName) {
    for (HWND h = GetWindow(g_hClient, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
        char szClass[32] = "";
        GetClassName(h, szClass, sizeof szClass);
        // The class is compared before the extra word is read: other kinds of child window keep a
        // different record there.
        if (std::string(szClass) != g_szPostClass) continue;
        auto* ped = reinterpret_cast<POSTEDITDATA*>(GetWindowLongPtr(h, 0));
        if (ped && strName == ped->ds.szName) return h;
    }
    return nullptr;
}

HWND OpenDraft(const std::string& strName, DRAFTKIND kind) {
    char szPath[MAX_PATH];
    DRAFTFILE df;
    // Nothing has been allocated yet, so a name without a path or an unreadable file just gives
    // null, and each caller decides whether to tell the user.
    if (!DraftPath(g_szDraftsDir, strName.c_str(), kind, szPath) || !ReadDraftFile(szPath, &df)) return nullptr;
    auto pp = std::make_unique<POSTPRESET>();
    PresetFromPostDraft(df, pp.get());
    pp->strDraftName = strName;
    char szSaved[MAX_PATH];
    // Looked up on disk whatever the kind, since an article opened from its recovery copy may have
    // a saved draft under the same name too.
    pp->bSavedDraft = DraftPath(g_szDraftsDir, strName.c_str(), DK_SAVED, szSaved) && Exists(szSaved);
    pp->bRecovered = kind == DK_RECOVERY;
    // The preset now belongs to the new window, whose WM_CREATE handler copies what it needs and
    // frees it.
    return OpenPostEditor(pp.release());
}

}  // namespace

// The field names must match those PresetFromPostDraft reads: a field written here but not read
// there is lost when the draft is opened again. The Message-ID is kept so that a later send goes
// out under the same identifier.
DRAFTFILE PostDraft(POSTEDITDATA* ped) {
    DRAFTFILE df;
    const POSTFIELDS& f = ped->fields;
    df.SetField("Newsgroups", f.strNewsgroups);
    df.SetField("Subject", f.strSubject);
    df.SetField("Followup-To", f.strFollowupTo);
    df.SetField("References", f.strReferences);
    df.SetField("Message-ID", f.strMessageID);
    df.strText = WindowString(ped->hwndEdit);
    return df;
}

// The reverse of PostDraft. It leaves the draft's name and the saved and recovered flags alone;
// OpenDraft sets those, as they come from the file's place and not from its contents.
void PresetFromPostDraft(const DRAFTFILE& df, POSTPRESET* pp) {
    POSTFIELDS& f = pp->fields;
    f.strNewsgroups = df.Field("Newsgroups");
    f.strSubject = df.Field("Subject");
    f.strFollowupTo = df.Field("Followup-To");
    f.strReferences = df.Field("References");
    f.strMessageID = df.Field("Message-ID");
    pp->strText = df.strText;
    pp->iCaret = 0;
    pp->strTitle = f.strSubject.empty() ? "Draft" : f.strSubject;
}

void OnFileOpenDraft(HWND hwndFrame) {
    std::string strName;
    if (!ChooseDraft(hwndFrame, g_hInstance, "OPENDRAFT", g_szDraftsDir, "Newsgroups", &strName)) return;
    // A draft already open is brought forward, not opened twice.
    if (HWND hwnd = EditorOfDraft(strName)) {
        // Restored first, because activating a minimized child leaves it minimized.
        SendMessage(g_hClient, WM_MDIRESTORE, HwndParam(hwnd), 0);
        SendMessage(g_hClient, WM_MDIACTIVATE, HwndParam(hwnd), 0);
        return;
    }
    if (!OpenDraft(strName, DK_SAVED))
        MessageBox(hwndFrame, "The draft could not be read.", "Error", MB_OK | MB_ICONEXCLAMATION);
}

// Opens an editor for each recovery copy and returns how many opened. A copy that does not open is
// left out of the count, and when none opens no box is shown.
int OpenRecoveredArticles(void) {
    int nOpened = 0;
    for (const std::string& strName : RecoveryNames(g_szDraftsDir))
        if (OpenDraft(strName, DK_RECOVERY)) ++nOpened;
    if (nOpened == 0) return 0;
    char szText[200];
    // Both texts take the same single %d, so one argument serves either.
    std::snprintf(szText, sizeof szText,
                  nOpened == 1 ? "%d unsaved article was found from a session that did not end as it should.  It is "
                                 "open again; post it, or save it as a draft when you close it."
                               : "%d unsaved articles were found from a session that did not end as it should.  They "
                                 "are open again; post them, or save them as drafts when you close them.",
                  nOpened);
    MessageBox(g_hFrame, szText, "Unsaved Articles", MB_OK | MB_ICONINFORMATION);
    return nOpened;
}
