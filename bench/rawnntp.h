// The floor of the news benchmarks: one OVER of a whole group over a plain
// blocking socket, kept apart from the layer's socket declarations.
#pragma once
#include <string>

// Greeting, GROUP, OVER first-last, QUIT on 127.0.0.1:port; the lines of
// the overview, or -1 when the exchange failed. lNewest > 0: only the
// group's newest lNewest numbers.
int RawOver(unsigned short port, const std::string& group, long lNewest = 0);
