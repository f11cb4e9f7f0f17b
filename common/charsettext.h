// What the files of the charset topic share inside the class library
// (charset.cpp, encwords.cpp, mimeparams.cpp, msgdisplay.cpp): the
// lexical helpers, the clean form of a charset name, and the parameter
// lists of RFC 2231, from which the display of a message also reads its
// charset.
#pragma once
#include <string>
#include <vector>

#include "windows.h"

namespace charsettext {

inline char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

inline int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = Lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The two hex digits at s[i], or -1.
inline int HexByte(const std::string& s, size_t i) {
    if (i + 1 >= s.size()) return -1;
    int hi = HexValue(s[i]), lo = HexValue(s[i + 1]);
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

// The field begins with the name (its colon included), in any case.
bool HeaderIs(const std::string& field, const char* pszName);

// The charset name as iconv should read it, lower case and trimmed; empty
// when there is none, and a name no charset has when it holds anything
// but name characters.
std::string CleanName(LPCSTR psz);

struct Param {
    std::string strName;   // lower case, without its section and '*'
    std::string strValue;  // the sections put together, undecoded
    bool bExtended = false;
    std::string strCharset;
};

// The parameters after the first ';' of a field's value, their sections
// put together; FALSE when the list does not parse.
BOOL ParseParams(const std::string& strValue, std::vector<Param>& params);
// The field's value with its parameters rewritten when any of them uses
// the RFC 2231 form; unchanged otherwise.
std::string DecodeParams(const std::string& strValue);

}  // namespace charsettext
