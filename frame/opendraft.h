// The Open Draft dialog of both programs: the saved drafts of a drafts
// folder, newest first, one line each (date, the people it goes to,
// subject); Open (or a double click) chooses one, Delete removes the one
// selected after asking. Each program's resource script has the dialog
// template, with the controls of draftids.h.
#pragma once
#include <windows.h>

#include <string>

#include "draftids.h"

// The draft chosen into *pstrName; FALSE when the user chose none. A
// folder without drafts is said in a box instead. pszPeople names the
// field whose value is shown (mail: "To", news: "Newsgroups").
BOOL ChooseDraft(HWND hwndOwner, HINSTANCE hInstance, LPCSTR pszTemplate, LPCSTR pszDir, LPCSTR pszPeople,
                 std::string* pstrName);
