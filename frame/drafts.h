// The drafts folder of a program's store: messages kept unsent, as message
// files of header fields and text, under names of eight letters:
//     NAME.txt     a draft the user saved
//     NAME.rec     the copy of an open editor's unsaved text, kept while it
//                  changes; one found at start-up was left by a session
//                  that ended without closing it
//     NAME.files/  files that belong to the draft (what it forwards)
// A file is written beside its name and renamed over it, so that a reader
// or a crash finds the old file or the new one. The files are UTF-8
// whatever the code page, so that both builds read what either wrote.
#pragma once
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

struct DRAFTFILE {
    // Header fields in order, names without their colon, values in the
    // code page on one line each.
    std::vector<std::pair<std::string, std::string>> vFields;
    std::string strText;  // the text, CR LF line ends, in the code page
    LONG lDate = 0;       // when it was written (seconds since 1970 UT); read only

    // The value of a field (the first of its name, without regard to
    // case); empty when there is none.
    std::string Field(LPCSTR pszName) const;
    void SetField(LPCSTR pszName, const std::string& strValue);
};

enum DRAFTKIND { DK_SAVED, DK_RECOVERY };

// How a write is made durable: a saved draft is synced before it is
// renamed and its name synced after, and the call waits for the disk; a
// recovery copy only has the disk start writing, so that a write made
// while the user types never waits for it (the copy guards against a
// program that is killed, which the system's cache outlives).
BOOL WriteDraftFile(LPCSTR pszPath, const DRAFTFILE& df, DRAFTKIND kind);
BOOL ReadDraftFile(LPCSTR pszPath, DRAFTFILE* pdf);

// The full name of a draft's file (or of its folder of files, for
// bFiles) in the drafts folder; FALSE when it does not fit MAX_PATH.
BOOL DraftPath(LPCSTR pszDir, LPCSTR pszName, DRAFTKIND kind, char* pszPath);
BOOL DraftFilesPath(LPCSTR pszDir, LPCSTR pszName, char* pszPath);

// A name that no draft in the folder has (9 bytes at least).
void NewDraftName(LPCSTR pszDir, char* pszName);

// The saved drafts, newest first; and, for the start-up, the names that
// have a recovery copy, with what is left of cut-off writes and the
// folders of files that belong to no draft removed.
struct DRAFTINFO {
    std::string strName;
    DRAFTFILE df;
};
std::vector<DRAFTINFO> ListDrafts(LPCSTR pszDir);
std::vector<std::string> RecoveryNames(LPCSTR pszDir);

// Removes one file of a draft, or everything of it (both files and its
// folder of files).
void RemoveDraftFile(LPCSTR pszDir, LPCSTR pszName, DRAFTKIND kind);
void RemoveDraft(LPCSTR pszDir, LPCSTR pszName);
