// Header lookup in a stored message or article file: the header lines up
// to the first empty line (or the end of a file that holds only headers),
// several names found in one reading of the file.
#pragma once
#include <windows.h>

#include <string>

struct HEADERFIELD {
    LPCSTR pszName;     // with its colon: "From:"; matched without regard to case
    std::string value;  // white space after the colon skipped, continuation lines appended as they are
    bool bFound;
};

// Fills every field that the header section holds (the first line of each
// name counts); FALSE when the file cannot be opened.
BOOL ScanHeaderFile(LPCSTR pszPath, HEADERFIELD* pFields, int cFields);

// The value of one header as ScanHeaderFile reads it, in a new array the
// caller frees (delete[]); null when the file cannot be opened or has no
// such header.
char* HeaderValue(LPCSTR pszPath, LPCSTR pszName);
