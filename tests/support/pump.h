// The message loop for tests: the program's own, run until a condition
// holds or a time limit passes (never longer).
#pragma once
#include <functional>

#include "windows.h"

// Pumps messages until done() or timeoutMs; returns done().
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);

// The program's translate step (its accelerators and MDI keys).
using TranslateStep = void (*)(MSG*);

// Pumps as the program's WinMain does, every message through translate,
// then runs onTurn (when given) after each one. A WM_QUIT ends the pump
// as it ends the program's loop, and is not posted again. Returns done().
bool PumpProgram(TranslateStep translate, const std::function<bool()>& done, int timeoutMs,
                 const std::function<void()>& onTurn = nullptr);
