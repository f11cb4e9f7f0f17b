// The user's signature: a text file of their choosing whose text goes
// below a line "-- " at the end of what they write.
#pragma once
#include <windows.h>

#include <string>

// The file's text in the code page with CR LF line ends, a "-- " line of
// its own at its start and empty lines at its end taken away; FALSE when
// the file cannot be read (or is too large to be a signature).
BOOL ReadSignature(LPCSTR pszPath, std::string* pstrSignature);

// The text with the signature at its end, the caret's line (iCaret)
// kept: "-- " and the signature follow an empty line after the text.
std::string WithSignature(const std::string& strText, long iCaret, const std::string& strSignature);
