// Shared pieces of the protocol benchmarks: Windows Sockets start-up and
// running a peer program (clocks, medians, turns and the machine's
// description come from stats.h).
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "stats.h"

namespace bench {

void StartWinsock();
// A hidden window of its own class that receives a client's notices.
HWND NoticeWindow(WNDPROC lpfnWndProc);
// Runs argv (no shell), standard input from inPath when not empty; true
// when it exited with 0 within timeoutMs.
bool RunProgram(const std::vector<std::string>& argv, const std::string& inPath, int timeoutMs,
                std::string* output = nullptr);
// Prints one result line: ours and the peer's, each a median with its
// spread, and the ratio of the medians.
void Report(const char* what, const char* peer, const std::vector<double>& ours, const std::vector<double>& theirs);

}  // namespace bench
