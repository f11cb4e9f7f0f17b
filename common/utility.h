// String utility of the class library: heap copies of strings.
#pragma once

// A new array of length + 1 characters holding a copy of pszString; the
// caller owns it and frees it with delete[]. pszString must not be null.
char* DuplicateString(const char* pszString);
