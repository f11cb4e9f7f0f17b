// RFC 822 and MIME header lexer, and the Date: and Message-ID: texts of
// outgoing mail.
#pragma once
#include "windows.h"

// Type codes that GetToken stores through piType.
enum {
    TOKEN_MALFORMED = -1,  // an unclosed quoted string, domain literal or comment
    TOKEN_ATOM = 1,        // RFC 822 mode
    TOKEN_MIMETOKEN = 2,   // MIME mode
    TOKEN_QUOTEDSTRING = 3,
    TOKEN_DOMAINLITERAL = 4,
    TOKEN_COMMENT = 5,
    TOKEN_SPECIAL = 6,     // RFC 822 mode
    TOKEN_TSPECIAL = 7,    // MIME mode
    TOKEN_CONTROLCHAR = 8, // a control character
    TOKEN_END = 9
};

// Reads one token of pszText into pszBuffer (at most nLen - 1 characters and
// a terminator) and returns where the next token starts. bMIME non-zero
// selects the MIME header grammar instead of RFC 822's.
LPCSTR GetToken(BOOL bMIME, LPCSTR pszText, char* pszBuffer, int nLen, int* piType);

LPCSTR SkipLWSP(LPCSTR pszText);
BOOL IsInSet(char ch, LPCSTR szSet);
LPCSTR LexAtom(LPCSTR pszText, char* pszBuffer, int nLen);
LPCSTR LexMIMEToken(LPCSTR pszText, char* pszBuffer, int nLen);
LPCSTR LexQText(LPCSTR pszText, char* pszBuffer, int nLen);
LPCSTR LexDText(LPCSTR pszText, char* pszBuffer, int nLen);
LPCSTR LexCText(LPCSTR pszText, char* pszBuffer, int nLen);

// The current local time as the text of a Date: header; pszBuffer holds at
// least 40 bytes.
void GetCurrentRFC822Date(char* pszBuffer);
// A new message identifier (the text between the angle brackets of a
// Message-ID: header); pszBuffer holds at least 125 bytes.
void GetMessageID(char* pszBuffer);
