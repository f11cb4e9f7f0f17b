// Reply-line assembly shared by the protocol clients: a line ends at the
// first CR immediately followed by LF; a lone CR is part of the line.
#pragma once

// Offset of the CR that ends the first line among the len bytes, or -1 when
// no complete line is held.
int FindLineEnd(const char* pBuffer, int iLen);

// Removes the first complete line and its CR LF, moving the rest down;
// returns the new length (unchanged when no line is complete).
int RemoveLine(char* pBuffer, int iLen);

// A capability line (NNTP CAPABILITIES, POP3 CAPA) names the capability
// first, in any case, and its arguments after a blank.
bool NamesCapability(const char* pszLine, const char* pszName);

// TRUE when the text holds a CR or LF, which would end a command line early
// and let what follows be read as a second command.
bool HasLineBreak(const char* psz);

// Reads the unsigned decimal number that starts psz after any blanks, into
// *pulValue, and sets *ppszEnd after its digits; false when there are no
// digits or the number is greater than ulMax, which is refused rather than
// wrapped round.
bool ReadReplyNumber(const char* psz, unsigned long ulMax, unsigned long* pulValue, const char** ppszEnd);
