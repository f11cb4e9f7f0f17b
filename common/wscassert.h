// Precondition checks of the class library and the programs: a failed check
// names the expression, the source file and the line, and stops the program.
// They guard programming errors only and stay on in every build.
#pragma once
#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void WSCAssertFailed(const char* expr, const char* file, int line) {
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expr, file, line);
    std::fflush(stderr);
    std::abort();
}

#define ASSERT(expr) ((expr) ? (void)0 : WSCAssertFailed(#expr, __FILE__, __LINE__))
