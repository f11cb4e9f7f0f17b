// The Newsgroups dialog (File > Newsgroups...): the server's groups with
// their descriptions, kept in the data folder and brought up to date with
// NEWGROUPS since the last fetch (the whole list again with Refresh), a
// filter that narrows the list as one types, Subscribe and Unsubscribe,
// and Open (Enter, a double click) for the group window.
#pragma once
#include <windows.h>

#include <string>

// Runs the dialog with pszFilter in its filter field; the group window of
// the group chosen, or null.
HWND ShowNewsgroups(HWND hwndOwner, const char* pszFilter);

// A line of the list: "S" for a subscribed group (else a blank), a blank,
// the name in 40 columns, a blank and the description. Into szLine
// (cbLine bytes).
void FormatNewsgroupLine(const char* pszName, const char* pszDescription, BOOL bSubscribed, char* szLine,
                         size_t cbLine);

INT_PTR CALLBACK NEWSGROUPSDLGPROC(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
