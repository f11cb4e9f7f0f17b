// Shared pieces of the protocol benchmarks: Windows Sockets start-up,
// running a peer program, and the machine's description (clocks and
// medians come from stats.h).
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
// "nproc N, CPU model, load average 1-minute 5-minute".
std::string Machine();
// Prints one result line: ours and the peer's, each a median with its
// spread, and the ratio of the medians.
void Report(const char* what, const char* peer, const std::vector<double>& ours, const std::vector<double>& theirs);

}  // namespace bench
