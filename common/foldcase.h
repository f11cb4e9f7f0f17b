// Text as a search compares it: UTF-8 with the case of letters folded
// (Latin, Greek and Cyrillic) and every run of white space one space, so
// that "Caf\u00c9  menu" and "caf\u00e9 menu" are the same text, also where a
// line ended between two words.
#pragma once
#include <string>

std::string SearchForm(const std::string& strUTF8);

// Bytes of the 8-bit code page (ISO-8859-1) as UTF-8.
std::string UTF8OfLatin1(const std::string& strLatin1);
