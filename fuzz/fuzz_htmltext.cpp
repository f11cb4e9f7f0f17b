// Fuzz target: HTML as text. The first byte picks a width and whether the
// document's <meta> charset is looked for; any input must lay out and wrap
// at two widths into lines that end in CR LF, and the file name of a part
// must come from any header block.
#include <cstddef>
#include <cstdint>
#include <string>

#include "charset.h"
#include "htmltext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    int nColumns = 20 + (data[0] & 63);
    std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    BOOL bUnknown;
    std::string utf8 = (data[0] & 64) ? HTMLBodyToUTF8(body, nullptr, &bUnknown) : body;
    CHTMLText text;
    text.Parse(utf8);
    std::string out = text.Wrap(nColumns);
    if (!out.empty() && (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0)) __builtin_trap();
    text.Wrap(nColumns + 37);
    Latin1OfUTF8(out);
    PartFileName(body);
    return 0;
}
