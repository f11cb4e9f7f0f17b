// Handle values: handed out in increasing order and reused only after the
// whole range has gone round, so that a stale handle rarely names a new object.
#include "handles.h"

namespace platform {

uint32_t HandleTable::Alloc(HandleKind kind, void* obj) {
    const uint32_t kMax = 0xffff;
    for (uint32_t tries = 0; tries < kMax; ++tries) {
        uint32_t v = m_next;
        m_next = m_next >= kMax ? 1 : m_next + 1;
        if (v >= m_slots.size()) m_slots.resize(v + 1);
        if (m_slots[v].kind == HandleKind::None) {
            m_slots[v] = Slot{kind, obj};
            return v;
        }
    }
    return 0;
}

void* HandleTable::Get(HandleKind kind, uint32_t value) const {
    if (value == 0 || value >= m_slots.size()) return nullptr;
    const Slot& s = m_slots[value];
    return s.kind == kind ? s.obj : nullptr;
}

void HandleTable::Free(uint32_t value) {
    if (value > 0 && value < m_slots.size()) m_slots[value] = Slot{};
}

// Never destroyed: objects that live until the program ends (accelerator
// tables, stock objects) stay reachable through it for the leak checker.
HandleTable& Handles() {
    static HandleTable* t = new HandleTable;
    return *t;
}

}  // namespace platform
