// Fuzz target: the base64 line decoder, into output buffers of every size
// (the first byte) and into a file, and the unpadded tail at the end.
// Lines end after each LF.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "cbase64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int nBufferLen = data[0];
    ++data;
    --size;
    static bool bFileOk = true;
    CBase64Dec dec;
    CBase64Dec fileDec;
    if (fileDec.OpenFile("/dev/null") != 0) bFileOk = false;
    size_t start = 0;
    while (start < size) {
        size_t end = start;
        while (end < size && data[end] != '\n') ++end;
        if (end < size) ++end;
        const int nLineLen = static_cast<int>(end - start);
        // Exactly as long as the line, so any read past it is caught.
        std::unique_ptr<char[]> line(new char[end - start]);
        for (size_t i = start; i < end; ++i) line[i - start] = static_cast<char>(data[i]);
        std::unique_ptr<unsigned char[]> out(new unsigned char[nBufferLen]);
        int n = dec.DecodeLine(line.get(), nLineLen, out.get(), nBufferLen);
        if (n < -1 || n > nBufferLen) __builtin_trap();
        // The file decoder sizes its own buffer: it never overflows.
        if (bFileOk && fileDec.DecodeLine(line.get(), nLineLen) < 0) __builtin_trap();
        start = end;
    }
    // An unpadded last quantum gives at most two bytes.
    std::unique_ptr<unsigned char[]> tail(new unsigned char[nBufferLen]);
    int nTail = dec.DecodeTail(tail.get(), nBufferLen);
    if (nTail < -1 || nTail > 2 || nTail > nBufferLen) __builtin_trap();
    return 0;
}
