// What the protocol tests share: Windows Sockets and the event window,
// started once per test program; the pump and the private folders come
// from the shared test support.
#pragma once
#include "files.h"
#include "pump.h"

// Starts Windows Sockets (once) and creates the event window (once).
void EnsureWinsock();
