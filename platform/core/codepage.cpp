// The code page of all text the window system takes and gives. The 16-bit
// personality has the Western 8-bit one. A 32-bit program has it too unless
// its application manifest (resource 1 of type 24) names UTF-8 as its
// active code page, as the platform decides; the controls
// (platform/ui/codepage.cpp) convert text by the answer.
#include <strings.h>

#include <cstring>
#include <string>

#include "platform/resources.h"
#include "windows.h"

namespace {

#if !defined(WIN16)
// Whether the manifest's activeCodePage element says UTF-8 (in any case).
bool ManifestSaysUtf8(const char* text, size_t size) {
    std::string m(text, size);
    size_t at = m.find("activeCodePage");
    if (at == std::string::npos) return false;
    size_t open = m.find('>', at), close = open == std::string::npos ? open : m.find('<', open);
    if (close == std::string::npos) return false;
    std::string value = m.substr(open + 1, close - open - 1);
    return value.size() == 5 && strncasecmp(value.c_str(), "UTF-8", 5) == 0;
}
#endif

}  // namespace

UINT GetACP(void) {
#if defined(WIN16)
    return CP_WESTERN;
#else
    // Resources are all registered before main runs, and the answer holds
    // for the program's life.
    static const UINT acp = [] {
        const platform::ResourceEntry* e = platform::FindResourceEntry(platform::kResManifest, 1u);
        return e && ManifestSaysUtf8(static_cast<const char*>(e->data), e->size) ? CP_UTF8 : CP_WESTERN;
    }();
    return acp;
#endif
}
