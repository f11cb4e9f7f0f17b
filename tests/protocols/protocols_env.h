// What the protocol tests share: Windows Sockets and the event window,
// started once per test program, and a bounded wait on the message loop.
#pragma once
#include <functional>
#include <string>

// Starts Windows Sockets (once) and creates the event window (once).
void EnsureWinsock();
// Pumps messages until done() or timeoutMs; returns done().
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);
// A new empty folder under /tmp, removed by the caller.
std::string MakeTempDir(const char* prefix);
// Reads a whole file; empty when it cannot be read.
std::string ReadAll(const std::string& path);
