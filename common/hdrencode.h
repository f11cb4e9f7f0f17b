// Header texts as both programs write them: a subject or a display name
// with bytes from 0x80 up as encoded words (RFC 2047, the "Q" encoding) in
// the charset of the build's 8-bit text, an address with its name, and
// which charset a text of the edit controls is in.
#pragma once
#include <windows.h>

#include <iosfwd>
#include <string>

#include "mailaddr.h"

bool IsEightBit(const std::string& str);

// A header text on one line: a line break (CR LF, CR or LF) is a space.
std::string OneLine(const char* psz);

// The charset of a text with (or without) bytes from 0x80 up: the 32-bit
// build's controls hold UTF-8, the 16-bit build's one byte per character
// of the Western set.
const char* TextCharset(BOOL bEightBit);

// The Subject: header line, with its newline; nothing for an empty subject.
// A line break typed in the subject is a space.
void OutputSubject(const char* pszSubject, std::ostream& os);

// A display name for an address header: as it stands when plain ASCII,
// else as encoded words in the charset of 8-bit text.
std::string EncodedPhrase(const char* pszName);

// An address as its header shows it: a display name with bytes from 0x80
// up as encoded words, any other quoted where it needs quotes.
std::string HeaderAddress(const MAILADDRESS& ma);
