// Accelerator tables and the two key translations of the message loop:
// the program's table and the MDI system keys (Ctrl+F4, Ctrl+F6).
#include "handles.h"
#include "platform/menu.h"
#include "platform/resformat.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace platform {

AccelTable* FindAccelTable(HACCEL h) {
    return static_cast<AccelTable*>(Handles().Get(HandleKind::Accel, FromHandle(h)));
}

namespace {

// A menu item with this command that is grayed or disabled (searched through pop-ups).
bool CommandDisabled(HMENU hmenu, UINT cmd, int depth = 0) {
    MenuRecord* m = FindMenuRecord(hmenu);
    if (!m || depth > 16) return false;
    for (const MenuItem& it : m->items) {
        if (it.popup) {
            if (CommandDisabled(it.popup, cmd, depth + 1)) return true;
        } else if (!(it.flags & MF_SEPARATOR) && it.id == cmd) {
            return (it.flags & (MF_GRAYED | MF_DISABLED)) != 0;
        }
    }
    return false;
}

bool Matches(const ACCEL& a, const MSG& m) {
    bool shift = KeyHeld(m.lParam, kKeyShiftBit);
    bool ctrl = KeyHeld(m.lParam, kKeyControlBit);
    bool alt = KeyHeld(m.lParam, kKeyAltBit);
    if (a.fVirt & FVIRTKEY) {
        if (m.message != WM_KEYDOWN && m.message != WM_SYSKEYDOWN) return false;
        return a.key == m.wParam && ((a.fVirt & FSHIFT) != 0) == shift && ((a.fVirt & FCONTROL) != 0) == ctrl &&
               ((a.fVirt & FALT) != 0) == alt;
    }
    // A character accelerator ("^C", "a"): matched against the character produced.
    if (m.message != WM_CHAR && m.message != WM_SYSCHAR) return false;
    return a.key == m.wParam && ((a.fVirt & FALT) != 0) == (m.message == WM_SYSCHAR);
}

}  // namespace

}  // namespace platform

using namespace platform;

HACCEL LoadAccelerators(HINSTANCE, LPCSTR name) {
    const ResourceEntry* e = FindResourceEntry(kResAccelerator, name);
    if (!e) return nullptr;
    auto* t = new AccelTable;
    resfmt::Reader r(e->data, e->size);
    while (!r.AtEnd()) {
        ACCEL a{};
        a.fVirt = static_cast<BYTE>(r.U8());
        r.U8();
        a.key = static_cast<WORD>(r.U16());
        a.cmd = static_cast<WORD>(r.U16());
        if (r.Failed()) break;
        t->entries.push_back(a);
    }
    uint32_t v = Handles().Alloc(HandleKind::Accel, t);
    if (v == 0) {
        delete t;
        return nullptr;
    }
    return ToHandle<HACCEL>(v);
}

int TranslateAccelerator(HWND hwnd, HACCEL hacc, LPMSG msg) {
    AccelTable* t = FindAccelTable(hacc);
    if (!t || !msg || !IsWindow(hwnd)) return 0;
    for (const ACCEL& a : t->entries) {
        if (!Matches(a, *msg)) continue;
        // A command whose menu item is grayed is swallowed, not sent.
        HMENU menu = GetMenu(hwnd);
        if (menu) SendMessage(hwnd, WM_INITMENU, static_cast<WPARAM>(reinterpret_cast<uintptr_t>(menu)), 0);
        if (menu && CommandDisabled(GetMenu(hwnd), a.cmd)) return 1;
#if defined(WIN16)
        SendMessage(hwnd, WM_COMMAND, a.cmd, MAKELPARAM(0, 1));
#else
        SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
#endif
        return 1;
    }
    return 0;
}

BOOL TranslateMDISysAccel(HWND client, LPMSG msg) {
    if (!msg || !IsWindow(client)) return FALSE;
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return FALSE;
    if (!KeyHeld(msg->lParam, kKeyControlBit) || KeyHeld(msg->lParam, kKeyAltBit)) return FALSE;
    UINT cmd;
    if (msg->wParam == VK_F4)
        cmd = SC_CLOSE;
    else if (msg->wParam == VK_F6)
        cmd = KeyHeld(msg->lParam, kKeyShiftBit) ? SC_PREVWINDOW : SC_NEXTWINDOW;
    else
        return FALSE;
    LRESULT lr = SendMessage(client, WM_MDIGETACTIVE, 0, 0);
#if defined(WIN16)
    // The 16-bit result carries the maximized flag in its high word.
    HWND active = reinterpret_cast<HWND>(static_cast<UINT_PTR>(LOWORD(lr)));
#else
    HWND active = reinterpret_cast<HWND>(lr);
#endif
    if (!IsWindow(active)) return FALSE;
    SendMessage(active, WM_SYSCOMMAND, cmd, 0);
    return TRUE;
}
