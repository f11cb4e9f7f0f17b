// Where tests make their temporary folders: $TMPDIR when it is set (the
// suite runs with one of its own, and checks it is empty at the end), else
// /tmp. Header-only, for the harness and the fuzz targets as well.
#pragma once
#include <cstdlib>
#include <string>

inline std::string TempRoot() {
    const char* t = std::getenv("TMPDIR");
    std::string root = (t && *t) ? t : "/tmp";
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

// A template for mkdtemp: "<TempRoot()>/<prefix>-XXXXXX".
inline std::string TempTemplate(const char* prefix) { return TempRoot() + "/" + prefix + "-XXXXXX"; }
