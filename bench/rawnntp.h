// The floor of the news benchmarks: one OVER of a whole group over a plain
// blocking socket, kept apart from the layer's socket declarations.
#pragma once
#include <string>

// The greeting, then GROUP, OVER 1- and QUIT in one write on
// 127.0.0.1:port (lNewest > 0: GROUP, then the OVER of the group's newest
// lNewest numbers with QUIT); the lines of the overview, or -1 when the
// exchange failed.
int RawOver(unsigned short port, const std::string& group, long lNewest = 0);
