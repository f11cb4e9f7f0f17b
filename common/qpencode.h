// Quoted-printable encoding and multipart boundaries for what the programs write.
#pragma once

// Encodes one text line (without its line end) into pszAfter of nAfterLen
// bytes; long output lines get soft line breaks ("=" and a newline). Returns
// the number of input characters converted. When that is short of the whole
// line, the buffer ran out: the output then ends in "=", so the line end the
// caller writes after it makes a soft break, and the caller converts the
// rest of the line (pszBefore + the result) the same way.
int ConvertToQP(char* pszAfter, int nAfterLen, const char* pszBefore);

// Writes exactly three characters, "=" and two upper-case hex digits; no
// terminator.
void QuoteCharacter(unsigned char c, char* pszBuffer);

// Fills pszBuffer with a boundary string of nLen - 1 characters: the prefix
// "=_ Boundary " and random boundary characters.
void CreateBoundary(char* pszBuffer, int nLen);
