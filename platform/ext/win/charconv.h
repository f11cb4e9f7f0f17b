// The layer's extension: text in a charset converted into UTF-8 by the
// system's own converters (glibc's iconv here, the Windows code pages
// through MultiByteToWideChar there).
#pragma once
#include <string>

typedef struct CHARCONV__* HCHARCONV;

// A converter from the charset (named as mail names it; case does not
// matter) into UTF-8; null when the system has none for it.
HCHARCONV CharConvOpen(const char* pszCharset);
void CharConvClose(HCHARCONV hcc);
// What the converter still holds (a character it keeps until it knows
// whether a combining mark follows) onto strOut, and back to the initial
// state of a charset that shifts between sets.
void CharConvFlush(HCHARCONV hcc, std::string& strOut);

// What CharConvRun stopped at.
#define CHARCONV_DONE 0        // the end: every byte converted
#define CHARCONV_INCOMPLETE 1  // a character whose bytes are not all there yet
#define CHARCONV_INVALID 2     // a byte that the charset does not allow

// Appends the UTF-8 form of [*ppIn, pEnd) to strOut as far as it forms
// whole characters and moves *ppIn past what it converted.
int CharConvRun(HCHARCONV hcc, const char** ppIn, const char* pEnd, std::string& strOut);
