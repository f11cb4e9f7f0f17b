// Quoted-printable decoding for reading a message or an article.
#pragma once

// Decodes one quoted-printable line (with its line end) into pszOutput of
// nLen bytes; returns the number of characters written, terminator not
// counted. A soft line break ends the text without a line end.
int ConvertQPToText(const char* pszInput, char* pszOutput, int nLen);

// 0-15 for a hex digit of either case, else -1.
int ConvertHexDigit(char c);
