// Small-number handles for the layer's objects (windows, menus, ...): every
// handle value fits in 16 bits, as the 16-bit personality needs.
#pragma once
#include <cstdint>
#include <vector>

namespace platform {

enum class HandleKind : uint8_t { None, Window, Menu, Accel, Icon, Cursor, Font, Brush, Other };

class HandleTable {
public:
    // A new handle value (1..65535) for obj; 0 when the table is full.
    uint32_t Alloc(HandleKind kind, void* obj);
    void* Get(HandleKind kind, uint32_t value) const;
    void Free(uint32_t value);

private:
    struct Slot {
        HandleKind kind = HandleKind::None;
        void* obj = nullptr;
    };
    std::vector<Slot> m_slots = std::vector<Slot>(1);
    uint32_t m_next = 1;
};

HandleTable& Handles();

template <typename H>
H ToHandle(uint32_t v) {
    return reinterpret_cast<H>(static_cast<uintptr_t>(v));
}
template <typename H>
uint32_t FromHandle(H h) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h));
}

}  // namespace platform
