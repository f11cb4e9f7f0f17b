// New mail without asking: while the mailbox window is open, a timer of
// its own retrieves every "Check for new mail every N minutes" of the
// Configure dialog (0: never). What such a retrieval brings shows in the
// frame's title ("Penwick (Win32) - 3 new") and, where the desktop has a
// notification service, in one notification per retrieval; it asks
// nothing and shows no box. Without a stored password the check is left
// out and the title says why.
#pragma once
#include <windows.h>

class CStringList;

// The mailbox window's timer of the checks.
#define CHECKTIMER 11

// The timer follows the setting: from the window's creation, and again
// when Configure has changed it.
void StartMailCheck(HWND hwndMailbox);
void StopMailCheck(HWND hwndMailbox);
void MailCheckSettingsChanged();
void OnMailCheckTimer(HWND hwndMailbox);

// A retrieval that the check started has ended: the bare names of the
// messages it brought (they are in the mailbox now), and when it failed,
// the first line of the failure.
void MailCheckDone(CStringList* pslNewFiles, LPCSTR pszFailure);
// The user has seen the mailbox: the count of new messages starts again.
void MailCheckSeen();

// For tests: a check every dwMs milliseconds instead of the setting's
// minutes (0: the setting again).
void SetMailCheckPeriod(DWORD dwMs);
