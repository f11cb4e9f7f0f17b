// Fuzz target for ParseAddressList. The first byte chooses whether line
// breaks separate; the rest is the field. Every address read has no
// control character, fits the length bound and reads back unchanged from
// the form a header gets; a failure names a piece of the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mailaddr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const BOOL bLineBreaks = data[0] & 1;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<MAILADDRESS> v;
    std::string entry;
    ADDRESSLISTRESULT result = ParseAddressList(text.c_str(), bLineBreaks, &v, &entry);
    if (result == AL_OK && !entry.empty()) __builtin_trap();
    if (result != AL_OK && entry.empty()) __builtin_trap();
    if (entry.size() > text.size()) __builtin_trap();
    for (const MAILADDRESS& ma : v) {
        if (ma.strAddress.empty() || ma.strAddress.size() >= MAX_ADDRESS) __builtin_trap();
        for (char c : ma.strAddress)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) __builtin_trap();
        std::vector<MAILADDRESS> again;
        std::string e;
        if (ParseAddressList(FormatAddress(ma).c_str(), FALSE, &again, &e) != AL_OK || again.size() != 1 ||
            again[0].strAddress != ma.strAddress)
            __builtin_trap();
    }
    return 0;
}
