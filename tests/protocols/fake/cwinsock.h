// Stand-in for the fatal-error reporter (see csocket.h).
#pragma once
#include <cstdio>
#include <cstdlib>
[[noreturn]] inline void WSCFatalError(const char* psz) {
    std::fprintf(stderr, "Winsock Classes Fatal Error: %s\n", psz);
    std::exit(1);
}
