// The message loop for tests: the program's own, run until a condition
// holds or a time limit passes (never longer).
#pragma once
#include <functional>

// Pumps messages until done() or timeoutMs; returns done().
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);
