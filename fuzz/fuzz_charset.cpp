// Fuzz target: charset conversion, encoded header words, RFC 2231
// parameters and cell cutting. The first byte picks a charset and where
// the text is cut into pieces; converting the pieces one after another
// must give what converting the whole text gives.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "charset.h"

namespace {

const char* const kCharsets[] = {"utf-8",   "shift_jis", "iso-2022-jp", "gbk",    "utf-7",      "koi8-r",
                                 "latin1",  "big5",      "euc-jp",      "utf-16", "iso-8859-15", "euc-kr",
                                 "gb18030", "x-unknown", "",            "cp1252"};

void CheckPieces(const char* pszCharset, const std::string& text, unsigned step) {
    std::string whole;
    if (!ConvertToUTF8(pszCharset, text, whole)) whole = text;
    CCharsetConverter conv;
    conv.Open(pszCharset);
    std::string pieces;
    for (size_t at = 0; at < text.size(); at += step) conv.Convert(text.data() + at, std::min<size_t>(step, text.size() - at), pieces);
    conv.Finish(pieces);
    if (pieces != whole) __builtin_trap();
}

void CheckCells(const std::string& text, int nCells) {
    char out[64];
    std::memset(out, 'x', sizeof out);
    int n = CopyCells(out, sizeof out, text.c_str(), nCells, nCells);
    if (std::memchr(out, '\0', sizeof out) == nullptr || n > nCells || TextCells(out) != n) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const char* pszCharset = kCharsets[data[0] & 15];
    unsigned step = 1 + (data[0] >> 4);
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    CheckPieces(pszCharset, text, step);
    std::string line = text.substr(0, text.find('\0'));
    DecodeHeaderText(line.c_str());
    std::string field = DecodeHeaderField(line);
    if (line.find("=?") == std::string::npos && line.find("*=") == std::string::npos && field != line) __builtin_trap();
    CheckCells(line, data[0] % 40);
    return 0;
}
