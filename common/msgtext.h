// A message file as a reader sees it in one piece of text: its header
// fields (the chosen ones, or all), then each leaf body part, a text part
// decoded from its transfer encoding and, with the UTF-8 code page, from
// its charset, as the mail viewer shows a part; any other part as one line
// that says what it is. CR LF line ends.
#pragma once
#include <string>

#include "windows.h"

class CMIMEBodyPart;

// The part's charset parameter, or null.
LPCSTR PartCharset(CMIMEBodyPart* pPart);

// apszFields: the header names (without colons) shown, in that order, each
// as often as the message has it; null for every field in the message's
// order. FALSE when the file cannot be read as a message.
BOOL MessageText(LPCSTR pszFileName, const char* const* apszFields, int nFields, std::string* pstrText);
