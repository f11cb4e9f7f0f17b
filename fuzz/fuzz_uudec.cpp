// Fuzz target: the uudecoder over text lines (split at LF), its save dialog
// answered with a path that swallows what is written.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "cuuendec.h"
#include "win/testseam.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::SeamClear();
    platform::SeamBeginScript();
    platform::SeamPushAnswer({1, "/dev/null"});
    {
        CUUDEC uudec(nullptr);
        size_t start = 0;
        while (start <= size) {
            size_t end = start;
            while (end < size && data[end] != '\n') ++end;
            std::unique_ptr<char[]> line(new char[end - start + 1]);
            std::memcpy(line.get(), data + start, end - start);
            line[end - start] = '\0';
            int r = uudec.DecodeLine(line.get());
            if (r < 0 || r > 3) __builtin_trap();
            if (r != 0) break;
            start = end + 1;
        }
    }
    platform::SeamEndScript();
    return 0;
}
