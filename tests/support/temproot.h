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

// The temporary folder as the process found it at start: for what lives
// longer than one test (the test CA, the harness's servers, a name server,
// a keyring), which a test that points TMPDIR at a folder of its own must
// not take away with that folder.
inline const std::string kProcessTempRoot = TempRoot();

// A template for mkdtemp: "<TempRoot()>/<prefix>-XXXXXX", or in the
// process's own temporary folder.
inline std::string TempTemplate(const char* prefix) { return TempRoot() + "/" + prefix + "-XXXXXX"; }
inline std::string ProcessTempTemplate(const char* prefix) { return kProcessTempRoot + "/" + prefix + "-XXXXXX"; }
