// Desktop notifications: an extension of the layer's own, beside the
// Windows-style interface. A notification goes to the desktop's
// notification service (freedesktop Notifications over the session's
// D-Bus) and the caller does not wait for it.
#pragma once
#include <windows.h>

// Shows the summary and the body (plain text) under the program's name;
// FALSE, with nothing shown, when no notification service answers.
BOOL ShowDesktopNotification(LPCSTR lpszAppName, LPCSTR lpszSummary, LPCSTR lpszBody);
