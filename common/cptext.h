// Text in the program's code page (UTF-8, or the Western 8-bit set whose
// byte b is the character U+00bb) made from what a message holds: a body
// part in its charset, a header with encoded words; and UTF-8 made from it
// and back again, for files that both builds share.
#pragma once
#include <windows.h>

#include <string>

// A body part's bytes in its charset (null: none given) as code page text.
// A charset the system does not know is taken as it is. In the 8-bit code
// page a character it does not have becomes "?".
std::string BodyTextToCodePage(LPCSTR pszCharset, const std::string& strBytes);

// A header text with its encoded words decoded. In the 8-bit code page a
// text with a character the set does not have stays as written, so that
// nothing of it is lost.
std::string HeaderTextToCodePage(const std::string& strText);

// Code page text as UTF-8, and UTF-8 as code page text ("?" for what the
// 8-bit set does not have; bytes that are not UTF-8 are taken as they are).
std::string CodePageToUTF8(const std::string& strText);
std::string UTF8ToCodePage(const std::string& strText);
