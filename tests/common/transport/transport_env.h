// What the transport tests share: Windows Sockets started once per test
// process, the event window, and a recorder of fatal error boxes.
#pragma once
#include <windows.h>

#include <string>

// Starts Windows Sockets (once) and creates the event window (once).
void EnsureTransport();
// The event window alone, for tests that need no sockets.
void EnsureEventWindow();
// Inside a death test's child: every message box is answered at once and
// written to standard error as "caption: text", so the parent can match it.
void EchoBoxesToStderr();
