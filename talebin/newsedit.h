// The article editor: the MDI child in which a new article, a follow-up or
// a cancel is written; the posting dialog that Send runs; and the post,
// whose verdict the window reports, keeping the text whenever the article
// did not go.
#pragma once
#include <windows.h>

#include <string>

#include "draftedit.h"
#include "records.h"

// The child identifier of the edit control that fills the window.
#define POSTEDITCTLID 1

// What the article goes with besides its text: the posting dialog's
// fields and the headers it does not show.
struct POSTFIELDS {
    std::string strNewsgroups;  // as typed: names separated by commas or blanks
    std::string strSubject;
    std::string strFollowupTo;  // a list, "poster", or empty
    std::string strReferences;  // identifiers, one blank between them
    // The article's identifier, drawn at its first Send and kept with its
    // draft, so that a post repeated after a cut is known to the server.
    std::string strMessageID;

    bool operator==(const POSTFIELDS&) const = default;
};

// The editor's instance record, kept in the window's extra slot 0.
struct POSTEDITDATA : CRecord {
    HWND hwndEdit = nullptr;
    POSTFIELDS fields;
    DRAFTSTATE ds;
    HWND hwndJob = nullptr;  // the post under way, or null
    HWND hwndAsk = nullptr;  // the question whether the server takes articles, or null
    BOOL bPosting = FALSE;

    ~POSTEDITDATA();
};

// The creation data of an editor opened with fields and text already
// given; the editor takes the record.
struct POSTPRESET {
    POSTFIELDS fields;
    std::string strText;       // CR LF line ends
    long iCaret = 0;           // where typing begins
    std::string strTitle;      // empty for "New Article %d"
    std::string strDraftName;  // the draft the text belongs to; empty for a new one
    BOOL bSavedDraft = FALSE;
    BOOL bRecovered = FALSE;
};

LRESULT CALLBACK POSTEDITWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK POSTINGDLGPROC(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);

// A new editor window on the preset (taken; null for an empty one).
HWND OpenPostEditor(POSTPRESET* ppreset);

// A window's (or control's) whole text.
std::string WindowString(HWND hwnd);

// The poster as the configuration gives them; FALSE, after telling the
// user how to give them, when there is no address.
BOOL PosterKnown(HWND hwndOwner);

// The editor's drafts (newsdraft.cpp).
DRAFTFILE PostDraft(POSTEDITDATA* ped);
void PresetFromPostDraft(const DRAFTFILE& df, POSTPRESET* ppreset);
void OnFileOpenDraft(HWND hwndFrame);
// The recovery copies a session left, opened again; how many.
int OpenRecoveredArticles(void);
