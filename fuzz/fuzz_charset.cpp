// Fuzz target: charset conversion, encoded header words, RFC 2231
// parameters and cell cutting. The first three bytes pick a charset among
// every one glibc's iconv has and where the text is cut into pieces;
// converting the pieces one after another must give what converting the
// whole text gives.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "charset.h"

namespace {

// The names mail uses most, the stateful ones among them, and those the
// program shows as they are or does not know.
const char* const kMailCharsets[] = {"utf-8",   "shift_jis", "iso-2022-jp", "gbk",    "utf-7",       "koi8-r",
                                     "latin1",  "big5",      "euc-jp",      "utf-16", "iso-8859-15", "euc-kr",
                                     "gb18030", "x-unknown", "",            "cp1252"};

// Each charset a module of glibc's iconv converts from, as its module
// lists name them.
void AddGlibcCharsets(std::vector<std::string>& names) {
    std::set<std::string> found;
    for (const char* dir : {"/usr/lib/x86_64-linux-gnu/gconv", "/usr/lib/aarch64-linux-gnu/gconv", "/usr/lib64/gconv",
                            "/usr/lib/gconv"}) {
        std::error_code ec;
        std::vector<std::filesystem::path> lists = {std::filesystem::path(dir) / "gconv-modules"};
        for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(dir) / "gconv-modules.d", ec))
            lists.push_back(e.path());
        for (const auto& path : lists) {
            std::ifstream in(path);
            std::string line;
            while (std::getline(in, line)) {
                std::istringstream words(line);
                std::string kind, from, to;
                if (!(words >> kind >> from >> to) || kind != "module" || to != "INTERNAL") continue;
                if (from.size() > 2 && from.compare(from.size() - 2, 2, "//") == 0) from.resize(from.size() - 2);
                found.insert(from);
            }
        }
    }
    names.insert(names.end(), found.begin(), found.end());
}

const std::vector<std::string>& Charsets() {
    static const std::vector<std::string> s_names = [] {
        std::vector<std::string> v(std::begin(kMailCharsets), std::end(kMailCharsets));
        AddGlibcCharsets(v);
        return v;
    }();
    return s_names;
}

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
    if (size < 3) return 0;
    const std::vector<std::string>& charsets = Charsets();
    const char* pszCharset = charsets[(data[0] | data[1] << 8) % charsets.size()].c_str();
    unsigned step = 1 + data[2] % 32;
    std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
    CheckPieces(pszCharset, text, step);
    std::string line = text.substr(0, text.find('\0'));
    // Decoding starts afresh each time: the same text twice gives the same.
    std::string decoded = DecodeHeaderText(line.c_str());
    if (DecodeHeaderText(line.c_str()) != decoded) __builtin_trap();
    std::string field = DecodeHeaderField(line);
    if (line.find("=?") == std::string::npos && line.find("*=") == std::string::npos && field != line) __builtin_trap();
    CheckCells(line, data[0] % 40);
    return 0;
}
