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
// the name in iNameWidth columns, a blank and the description. Into szLine
// (cbLine bytes).
void FormatNewsgroupLine(const char* pszName, const char* pszDescription, BOOL bSubscribed, int iNameWidth,
                         char* szLine, size_t cbLine);
// The name column: as wide as the longest of the names, from 12 to 40.
int NewsgroupNameWidth(size_t nLongest);

INT_PTR CALLBACK NEWSGROUPSDLGPROC(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
