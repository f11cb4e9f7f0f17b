// The resource registry and LoadString.
#include "platform/resources.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "windows.h"

namespace platform {
namespace {

std::vector<const ResourceEntry*>& Entries() {
    static std::vector<const ResourceEntry*> v;
    return v;
}

}  // namespace

void RegisterResources(const ResourceEntry* entries, size_t count) {
    for (size_t i = 0; i < count; ++i) Entries().push_back(&entries[i]);
}

const ResourceEntry* FindResourceEntry(uint16_t type, uint32_t id) {
    for (const ResourceEntry* e : Entries())
        if (e->type == type && !e->name && e->id == id) return e;
    return nullptr;
}

const ResourceEntry* FindResourceEntry(uint16_t type, const char* nameOrId) {
    if (!nameOrId) return nullptr;
    if (IS_INTRESOURCE(nameOrId)) return FindResourceEntry(type, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(nameOrId)));
    if (nameOrId[0] == '#') return FindResourceEntry(type, static_cast<uint32_t>(std::strtoul(nameOrId + 1, nullptr, 10)));
    for (const ResourceEntry* e : Entries())
        if (e->type == type && e->name && strcasecmp(e->name, nameOrId) == 0) return e;
    return nullptr;
}

}  // namespace platform

int LoadString(HINSTANCE, UINT id, LPSTR buf, int max) {
    if (!buf || max <= 0) return 0;
    const platform::ResourceEntry* e = platform::FindResourceEntry(platform::kResString, static_cast<uint32_t>(id));
    if (!e) {
        buf[0] = 0;
        return 0;
    }
    const char* text = static_cast<const char*>(e->data);
    size_t n = std::strlen(text);
    if (n > static_cast<size_t>(max - 1)) n = static_cast<size_t>(max - 1);
    std::memcpy(buf, text, n);
    buf[n] = 0;
    return static_cast<int>(n);
}
