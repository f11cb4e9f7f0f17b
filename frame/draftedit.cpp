// Unsent text in an editor window (see draftedit.h).
#include "draftedit.h"

#include <cstring>

namespace {

const char szSaveFailed[] =
    "The draft could not be saved (is the disk full?).  The message stays open; nothing of it was lost.";
const char szCopyFailed[] =
    "The unsaved text could not be copied to the drafts folder (is the disk full?).  It is still in the "
    "window; save it as a draft once there is room.";

// After a save or a send nothing is unsaved.
void MarkKept(HWND hwndEdit, DRAFTSTATE* pds) {
    SendMessage(hwndEdit, EM_SETMODIFY, FALSE, 0);
    pds->bRecovered = FALSE;
    pds->bFieldsChanged = FALSE;
    pds->bChangedSinceCopy = FALSE;
}

BOOL WriteCopy(DRAFTSTATE* pds, LPCSTR pszDir, DRAFTKIND kind, const DRAFTSNAPSHOT& snapshot) {
    char szPath[MAX_PATH];
    return DraftPath(pszDir, DraftName(pszDir, pds), kind, szPath) && WriteDraftFile(szPath, snapshot(), kind);
}

// The text is dropped: its recovery copy goes, and so does everything of
// a draft that was never saved.
void DropUnsaved(DRAFTSTATE* pds, LPCSTR pszDir) {
    if (!pds->szName[0]) return;
    if (pds->bSaved) RemoveDraftFile(pszDir, pds->szName, DK_RECOVERY);
    else RemoveDraft(pszDir, pds->szName);
}

}  // namespace

BOOL DraftUnsaved(HWND hwndEdit, const DRAFTSTATE& ds) {
    return SendMessage(hwndEdit, EM_GETMODIFY, 0, 0) || ds.bFieldsChanged || ds.bRecovered;
}

LPCSTR DraftName(LPCSTR pszDir, DRAFTSTATE* pds) {
    if (!pds->szName[0]) NewDraftName(pszDir, pds->szName);
    return pds->szName;
}

void DraftTextChanged(DRAFTSTATE* pds) { pds->bChangedSinceCopy = TRUE; }

void DraftFieldsChanged(DRAFTSTATE* pds) {
    pds->bFieldsChanged = TRUE;
    pds->bChangedSinceCopy = TRUE;
}

void StartDraftTimer(HWND hwnd, UINT nSeconds) { SetTimer(hwnd, DRAFTTIMERID, (nSeconds ? nSeconds : 1) * 1000u, nullptr); }

void OnDraftTimer(HWND hwnd, HWND hwndEdit, DRAFTSTATE* pds, LPCSTR pszDir, const DRAFTSNAPSHOT& snapshot) {
    if (!pds->bChangedSinceCopy || !DraftUnsaved(hwndEdit, *pds)) return;
    if (WriteCopy(pds, pszDir, DK_RECOVERY, snapshot)) {
        pds->bChangedSinceCopy = FALSE;
        pds->bCopyFailed = FALSE;
        return;
    }
    if (pds->bCopyFailed) return;
    pds->bCopyFailed = TRUE;
    MessageBox(hwnd, szCopyFailed, "Error", MB_OK | MB_ICONEXCLAMATION);
}

BOOL SaveDraftQuietly(HWND hwndEdit, DRAFTSTATE* pds, LPCSTR pszDir, const DRAFTSNAPSHOT& snapshot) {
    if (!WriteCopy(pds, pszDir, DK_SAVED, snapshot)) return FALSE;
    pds->bSaved = TRUE;
    RemoveDraftFile(pszDir, pds->szName, DK_RECOVERY);
    MarkKept(hwndEdit, pds);
    return TRUE;
}

BOOL SaveDraft(HWND hwnd, HWND hwndEdit, DRAFTSTATE* pds, LPCSTR pszDir, const DRAFTSNAPSHOT& snapshot) {
    if (SaveDraftQuietly(hwndEdit, pds, pszDir, snapshot)) return TRUE;
    MessageBox(hwnd, szSaveFailed, "Error", MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
}

BOOL QueryCloseDraft(HWND hwnd, HWND hwndEdit, DRAFTSTATE* pds, LPCSTR pszDir, LPCSTR pszQuestion,
                     DRAFTCLOSE how, const DRAFTSNAPSHOT& snapshot) {
    if (!DraftUnsaved(hwndEdit, *pds)) {
        DropUnsaved(pds, pszDir);
        return TRUE;
    }
    if (pds->bChangedSinceCopy && WriteCopy(pds, pszDir, DK_RECOVERY, snapshot)) pds->bChangedSinceCopy = FALSE;
    int iAnswer = how == DC_SAVE ? IDYES : MessageBox(hwnd, pszQuestion, "Save Draft?", MB_YESNOCANCEL | MB_ICONQUESTION);
    if (iAnswer == IDCANCEL) return FALSE;
    // With no way to ask there is no way to tell either: a failed save
    // leaves the recovery copy.
    if (how == DC_SAVE) return SaveDraftQuietly(hwndEdit, pds, pszDir, snapshot) || TRUE;
    if (iAnswer == IDYES) return SaveDraft(hwnd, hwndEdit, pds, pszDir, snapshot);
    DropUnsaved(pds, pszDir);
    MarkKept(hwndEdit, pds);
    return TRUE;
}

void DraftSent(DRAFTSTATE* pds, LPCSTR pszDir) {
    if (pds->szName[0]) RemoveDraft(pszDir, pds->szName);
    pds->bSaved = FALSE;
}
