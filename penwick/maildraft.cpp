// The mail editor's drafts: its text and addressing as a draft file and
// back, File > Open Draft, the recovery copies a session left, and the
// signature that a new text ends with.
#include <cstdio>
#include <memory>
#include <string>

#include "mailedit.h"
#include "msgfiles.h"
#include "opendraft.h"
#include "penwick.h"
#include "penwickg.h"
#include "signature.h"

namespace {

// EditorDraft writes these header names and PresetFromDraft reads them back. Drafts already on
// disk carry them, so a renamed one would lose its attachment when opened.
const char szAttachmentField[] = "X-Penwick-Attachment";
const char szAttachmentTypeField[] = "X-Penwick-Attachment-Type";
const char szAttachmentDispositionField[] = "X-Penwick-Attachment-Disposition";

// A field of several lines holds one address a line; a header has them on
// one, separated by commas.
std::string AddressLine(const std::string& strField) {
    std::string out;
    // A line break is only remembered here. The separator goes in when another character follows,
    // so "a\r\n\r\nb" becomes "a, b", and breaks at the start or end of the field leave no stray
    // comma.
    bool bBreak = false;
    for (char c : strField) {
        if (c == '\r' || c == '\n') {
            bBreak = true;
            continue;
        }
        if (bBreak && !out.empty()) out += ", ";
        bBreak = false;
        out += c;
    }
    return out;
}

// The length counts no terminator, so the buffer has one byte more for it; the resize to the count
// actually copied drops that byte again.
std::string WholeText(HWND hwndEdit) {
    int n = GetWindowTextLength(hwndEdit);
    std::string str(static_cast<size_t>(n) + 1, '\0');
    str.resize(static_cast<size_t>(GetWindowText(hwndEdit, &str[0], n + 1)));
    return str;
}

// The open editor of a draft, or null.
HWND EditorOfDraft(const std::string& strName) {
    for (HWND h = GetWindow(g_hClient, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
        char szClass[32] = "";
        GetClassName(h, szClass, sizeof szClass);
        // The class is compared before the extra word is read: the client's children include
        // mailbox windows, which keep a MAILBOXDATA in the same place.
        auto* ped = std::string(szClass) == g_szEditorClass ? reinterpret_cast<EDITORDATA*>(GetWindowLongPtr(h, 0)) : nullptr;
        if (ped && strName == ped->ds.szName) return h;
    }
    return nullptr;
}

}  // namespace

// Both the draft timer and the closing of an editor call this. The addressing comes from the
// fields kept in ped, but the text is read from the control at the moment of the call.
DRAFTFILE EditorDraft(EDITORDATA* ped) {
    DRAFTFILE df;
    const EDITORFIELDS& f = ped->fields;
    df.SetField("To", AddressLine(f.strTo));
    df.SetField("Cc", AddressLine(f.strCc));
    df.SetField("Subject", f.strSubject);
    df.SetField("In-Reply-To", f.strInReplyTo);
    df.SetField("References", f.strReferences);
    df.SetField(szAttachmentField, f.strAttachment);
    df.SetField(szAttachmentTypeField, f.strAttachmentType);
    df.SetField(szAttachmentDispositionField, f.strAttachmentDisposition);
    df.strText = WholeText(ped->hwndEdit);
    return df;
}

// The reverse of EditorDraft. The draft's name and its saved and recovered flags are not in the
// file, so OpenDraft sets them afterwards.
void PresetFromDraft(const DRAFTFILE& df, EDITORPRESET* pp) {
    EDITORFIELDS& f = pp->fields;
    f.strTo = df.Field("To");
    f.strCc = df.Field("Cc");
    f.strSubject = df.Field("Subject");
    f.strInReplyTo = df.Field("In-Reply-To");
    f.strReferences = df.Field("References");
    f.strAttachment = df.Field(szAttachmentField);
    f.strAttachmentType = df.Field(szAttachmentTypeField);
    f.strAttachmentDisposition = df.Field(szAttachmentDispositionField);
    pp->strText = df.strText;
    pp->iCaret = 0;
    pp->strTitle = f.strSubject.empty() ? "Draft" : f.strSubject;
}

void AddSignature(HWND hwndOwner, EDITORPRESET* pp) {
    // No file configured means no signature is wanted, and nothing is said; only a configured file
    // that cannot be read brings the warning.
    if (!g_pszSignatureFile || !*g_pszSignatureFile) return;
    std::string strSignature;
    if (!ReadSignature(g_pszSignatureFile, &strSignature)) {
        std::string strText = std::string("The signature file \"") + g_pszSignatureFile +
                              "\" could not be read (Mail, Configure names it).  The message has no signature.";
        MessageBox(hwndOwner, strText.c_str(), "Warning", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    pp->strText = WithSignature(pp->strText, pp->iCaret, strSignature);
}

// Returns null when no path can be made or the file cannot be read; no window has been opened
// then, and telling the user is left to the caller.
HWND OpenDraft(const std::string& strName, DRAFTKIND kind) {
    char szPath[MAX_PATH];
    DRAFTFILE df;
    if (!DraftPath(g_szDraftsDir, strName.c_str(), kind, szPath) || !ReadDraftFile(szPath, &df)) return nullptr;
    auto pp = std::make_unique<EDITORPRESET>();
    PresetFromDraft(df, pp.get());
    pp->strDraftName = strName;
    char szSaved[MAX_PATH];
    // Looked up apart from kind: a recovery copy may belong to a message that was never saved, and
    // then this is FALSE while bRecovered is TRUE.
    pp->bSavedDraft = DraftPath(g_szDraftsDir, strName.c_str(), DK_SAVED, szSaved) && Exists(szSaved);
    pp->bRecovered = kind == DK_RECOVERY;
    // Ownership leaves with release(), since the editor's WM_CREATE handler puts the preset it
    // receives into a unique_ptr of its own.
    return OpenEditor(pp.release());
}

void OnFileOpenDraft(HWND hwndFrame) {
    std::string strName;
    if (!ChooseDraft(hwndFrame, g_hInstance, "OPENDRAFT", g_szDraftsDir, "To", &strName)) return;
    // A draft already open is brought forward, not opened twice.
    if (HWND hwnd = EditorOfDraft(strName)) {
        SendMessage(g_hClient, WM_MDIRESTORE, HwndParam(hwnd), 0);
        SendMessage(g_hClient, WM_MDIACTIVATE, HwndParam(hwnd), 0);
        return;
    }
    if (!OpenDraft(strName, DK_SAVED))
        MessageBox(hwndFrame, "The draft could not be read.", "Error", MB_OK | MB_ICONEXCLAMATION);
}

int OpenRecoveredMessages(void) {
    int nOpened = 0;
    // A copy that cannot be opened is passed over and not counted; with two names and one
    // unreadable, the box reports 1 in the singular wording. When none opens, no box appears.
    for (const std::string& strName : RecoveryNames(g_szDraftsDir))
        if (OpenDraft(strName, DK_RECOVERY)) ++nOpened;
    if (nOpened == 0) return 0;
    char szText[200];
    std::snprintf(szText, sizeof szText,
                  nOpened == 1 ? "%d unsaved message was found from a session that did not end as it should.  It is "
                                 "open again; send it, or save it as a draft when you close it."
                               : "%d unsaved messages were found from a session that did not end as it should.  They "
                                 "are open again; send them, or save them as drafts when you close them.",
                  nOpened);
    MessageBox(g_hFrame, szText, "Unsaved Messages", MB_OK | MB_ICONINFORMATION);
    return nOpened;
}
