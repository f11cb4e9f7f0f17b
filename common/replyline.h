// Reply-line assembly shared by the protocol clients: a line ends at the
// first CR immediately followed by LF; a lone CR is part of the line.
#pragma once

// Offset of the CR that ends the first line among the len bytes, or -1 when
// no complete line is held.
int FindLineEnd(const char* pBuffer, int iLen);

// Removes the first complete line and its CR LF, moving the rest down;
// returns the new length (unchanged when no line is complete).
int RemoveLine(char* pBuffer, int iLen);

// TRUE when the text holds a CR or LF, which would end a command line early
// and let what follows be read as a second command.
bool HasLineBreak(const char* psz);
