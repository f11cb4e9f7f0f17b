// Fuzz target: the quoted-printable decoder with every output size (the
// first byte), and the encoder's round trip: whatever line is encoded, in
// whatever buffer size, decodes to itself.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "qpdecode.h"
#include "qpencode.h"

namespace {

void CheckDecoder(const std::string& text, int nLen) {
    std::unique_ptr<char[]> input(new char[text.size() + 1]);
    std::memcpy(input.get(), text.c_str(), text.size() + 1);
    std::unique_ptr<char[]> out(new char[nLen]);
    int n = ConvertQPToText(input.get(), out.get(), nLen);
    if (n < 0 || n > nLen - 1 || out[n] != '\0') __builtin_trap();
}

void CheckRoundTrip(const std::string& line, int nAfterLen) {
    std::string encoded;
    std::unique_ptr<char[]> out(new char[nAfterLen]);
    for (size_t at = 0;;) {
        int n = ConvertToQP(out.get(), nAfterLen, line.c_str() + at);
        encoded += out.get();
        encoded += '\n';
        at += static_cast<size_t>(n);
        if (at >= line.size()) break;
        if (n <= 0) __builtin_trap();
    }
    std::string decoded;
    size_t start = 0;
    while (start < encoded.size()) {
        size_t end = encoded.find('\n', start);
        std::string stored = encoded.substr(start, end - start) + "\r\n";
        if (stored.size() > 80) __builtin_trap();
        char text[1000];
        int n = ConvertQPToText(stored.c_str(), text, sizeof text);
        decoded.append(text, static_cast<size_t>(n));
        start = end + 1;
    }
    if (decoded != line + "\r\n") __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int nLen = 1 + data[0];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    text = text.substr(0, text.find('\0'));
    CheckDecoder(text, nLen);
    CheckRoundTrip(text.substr(0, 499), 7 + data[0]);
    return 0;
}
