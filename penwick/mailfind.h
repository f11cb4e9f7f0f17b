// Edit > Find in the mailbox window: the Find dialog (the text and where
// to look: From, Subject or the whole message), Find Next, and the search
// of whole messages, which reads the stored files a slice at a time from
// the message loop, shows how far it has come in the window's title and
// can be stopped.
#pragma once
#include <windows.h>

#include <string>

// The mailbox window's timer that carries a whole-message search on, a
// slice at a time: a timer, not a posted message, so that input and other
// timers are taken between two slices (a window timer comes only when
// nothing else is waiting).
#define FINDTIMER 10

void OnEditFind(HWND hwndMailbox);
void OnEditFindNext(HWND hwndMailbox);
void OnEditStopFind(HWND hwndMailbox);
void OnFindSlice(HWND hwndMailbox);
// Whether a whole-message search of this window is under way.
BOOL FindRunning(HWND hwndMailbox);

// Whether the stored message (a path) holds the text, in the search form
// of foldcase.h: in a header (encoded words decoded), in a text part
// (decoded, from its charset; an HTML part as the viewer shows it) or in
// an attachment's name; never in the raw base64 of a part.
BOOL MessageContains(LPCSTR pszPath, const std::string& strNeedle);
