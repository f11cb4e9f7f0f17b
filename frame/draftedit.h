// The care an editor window takes of text that has not been sent, the same
// in both programs' editors: whether there is any, the question when the
// window closes ("Save this message as a draft?"), the saved draft, and
// the recovery copy written in the background while the text changes.
// The editor keeps a DRAFTSTATE and hands these functions a way to take
// its text and fields as a DRAFTFILE (only called when one is written).
#pragma once
#include <windows.h>

#include <functional>

#include "drafts.h"

// The timer of the recovery copies (SetTimer's id on the editor window).
#define DRAFTTIMERID 0x0D7A

struct DRAFTSTATE {
    char szName[9] = "";            // the editor's name in the drafts folder; "" until it has one
    BOOL bSaved = FALSE;            // a saved draft of this name exists
    BOOL bRecovered = FALSE;        // opened from a recovery copy, not saved since
    BOOL bFieldsChanged = FALSE;    // the addressing changed since the draft was saved
    BOOL bChangedSinceCopy = FALSE; // changed since the last recovery copy
    BOOL bCopyFailed = FALSE;       // the last recovery copy failed, and the user was told
};

using DRAFTSNAPSHOT = std::function<DRAFTFILE()>;

// Whether the window holds something that no draft and no send has kept:
// typed text (the edit control's modified flag), changed addressing, or a
// recovered text.
BOOL DraftUnsaved(HWND hwndEdit, const DRAFTSTATE& ds);

// The editor's name, drawn when it has none yet.
LPCSTR DraftName(LPCSTR pszDir, DRAFTSTATE* pds);

// What the editor notes when its text or addressing changes.
void DraftTextChanged(DRAFTSTATE* pds);
void DraftFieldsChanged(DRAFTSTATE* pds);

// Arms the timer of the recovery copies (every nSeconds, at least 1).
void StartDraftTimer(HWND hwnd, UINT nSeconds);
// The timer: a recovery copy when the window holds unsaved text that
// changed since the last copy. A failure is told once, until a copy
// succeeds again; the text stays in the window.
void OnDraftTimer(HWND hwnd, HWND hwndEdit, DRAFTSTATE* pds, LPCSTR pszDir, const DRAFTSNAPSHOT& snapshot);

// Saves the draft (synced, the recovery copy then removed); FALSE when it
// could not be written, which SaveDraft also tells the user in a box
// owned by hwnd.
BOOL SaveDraftQuietly(HWND hwndEdit, DRAFTSTATE* pds, LPCSTR pszDir, const DRAFTSNAPSHOT& snapshot);
BOOL SaveDraft(HWND hwnd, HWND hwndEdit, DRAFTSTATE* pds, LPCSTR pszDir, const DRAFTSNAPSHOT& snapshot);

enum DRAFTCLOSE {
    DC_ASK,   // ask the user
    DC_SAVE,  // the session ends with no way to ask: save (a failure
              // leaves the recovery copy, and the window agrees to close)
};

// Whether the window may close. Unsaved text is copied for recovery
// first, so that a program killed while the question is up loses
// nothing; then pszQuestion is asked (Yes / No / Cancel): Yes saves the
// draft (a failed save keeps the window), No drops the text (a saved draft
// stays as it was saved), Cancel keeps the window.
BOOL QueryCloseDraft(HWND hwnd, HWND hwndEdit, DRAFTSTATE* pds, LPCSTR pszDir, LPCSTR pszQuestion,
                     DRAFTCLOSE how, const DRAFTSNAPSHOT& snapshot);

// The message went: its draft, recovery copy and files go too.
void DraftSent(DRAFTSTATE* pds, LPCSTR pszDir);
