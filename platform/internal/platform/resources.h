// The resource registry: what the resource compiler made of a program's
// .rc file, registered at start-up and looked up by type and name or id.
// Internal to the layer; programs use LoadString, LoadMenu and friends.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

// Resource types, as numbered by the classic resource format.
enum ResourceType : uint16_t {
    kResIcon = 3,
    kResMenu = 4,
    kResDialog = 5,
    kResString = 6,
    kResAccelerator = 9,
    kResManifest = 24,
};

// One resource. A resource named by a string has name set and id 0; one
// named by a number has name null. data points at compiler-made data whose
// layout belongs to the type: for strings, the NUL-terminated text.
struct ResourceEntry {
    uint16_t type;
    const char* name;
    uint32_t id;
    const void* data;
    size_t size;
};

// Called by the compiler's generated code (a static object) before main.
void RegisterResources(const ResourceEntry* entries, size_t count);

// Find by type and a name or MAKEINTRESOURCE(id) (names compare without
// regard to case); null when absent.
const ResourceEntry* FindResourceEntry(uint16_t type, const char* nameOrId);
const ResourceEntry* FindResourceEntry(uint16_t type, uint32_t id);

struct ResourceRegistrar {
    ResourceRegistrar(const ResourceEntry* entries, size_t count) { RegisterResources(entries, count); }
};

}  // namespace platform
