// Menus: the item tree behind each HMENU, loaded from MENU resources or
// built by the calls; the UI half draws it (UiBackend::MenuChanged).
#include "platform/menu.h"

#include <cstring>
#include <functional>

#include "handles.h"
#include "platform/resformat.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace platform {

MenuRecord* FindMenuRecord(HMENU hmenu) {
    return static_cast<MenuRecord*>(Handles().Get(HandleKind::Menu, FromHandle(hmenu)));
}

namespace {

HMENU NewMenu() {
    auto* rec = new MenuRecord;
    uint32_t v = Handles().Alloc(HandleKind::Menu, rec);
    if (v == 0) {
        delete rec;
        return nullptr;
    }
    return ToHandle<HMENU>(v);
}

// Reads one level of a compiled menu into hmenu; false on a malformed resource.
bool ReadLevel(resfmt::Reader& r, HMENU hmenu, int depth) {
    if (depth > 16) return false;
    for (;;) {
        unsigned flags = r.U16();
        MenuItem item;
        item.flags = flags & ~resfmt::kMenuEnd;
        if (!(flags & MF_POPUP)) item.id = r.U16();
        item.text = r.Str();
        if (r.Failed()) return false;
        if (flags & MF_POPUP) {
            item.popup = NewMenu();
            if (!item.popup || !ReadLevel(r, item.popup, depth + 1)) {
                if (item.popup) DestroyMenu(item.popup);
                return false;
            }
        }
        FindMenuRecord(hmenu)->items.push_back(item);
        if (flags & resfmt::kMenuEnd) return true;
    }
}

// The item named by id (MF_BYCOMMAND, searched through the pop-ups) or by
// position (MF_BYPOSITION).
MenuItem* FindItem(HMENU hmenu, UINT which, UINT flags, int depth = 0) {
    MenuRecord* m = FindMenuRecord(hmenu);
    if (!m || depth > 16) return nullptr;
    if (flags & MF_BYPOSITION) return which < m->items.size() ? &m->items[which] : nullptr;
    for (MenuItem& it : m->items) {
        if (!(it.flags & (MF_POPUP | MF_SEPARATOR)) && it.id == which) return &it;
        if (it.popup)
            if (MenuItem* found = FindItem(it.popup, which, flags, depth + 1)) return found;
    }
    return nullptr;
}

}  // namespace

}  // namespace platform

using namespace platform;

HMENU LoadMenu(HINSTANCE, LPCSTR name) {
    const ResourceEntry* e = FindResourceEntry(kResMenu, name);
    if (!e) return nullptr;
    HMENU h = NewMenu();
    if (!h) return nullptr;
    resfmt::Reader r(e->data, e->size);
    if (e->size == 0) return h;
    if (!ReadLevel(r, h, 0)) {
        DestroyMenu(h);
        return nullptr;
    }
    return h;
}

BOOL DestroyMenu(HMENU hmenu) {
    MenuRecord* m = FindMenuRecord(hmenu);
    if (!m) return FALSE;
    for (MenuItem& it : m->items)
        if (it.popup) DestroyMenu(it.popup);
    Handles().Free(FromHandle(hmenu));
    delete m;
    // A window whose menu this was keeps none.
    for (HWND h : AllWindows()) {
        WindowRecord* w = FindWindowRecord(h);
        if (w && w->menu == hmenu) {
            w->menu = nullptr;
            if (Ui()) Ui()->MenuChanged(w);
        }
    }
    return TRUE;
}

HMENU GetSubMenu(HMENU hmenu, int pos) {
    MenuRecord* m = FindMenuRecord(hmenu);
    if (!m || pos < 0 || static_cast<size_t>(pos) >= m->items.size()) return nullptr;
    return m->items[pos].popup;
}

HMENU GetMenu(HWND hwnd) {
    WindowRecord* w = FindWindowRecord(hwnd);
    return w && !(w->style & WS_CHILD) ? w->menu : nullptr;
}

BOOL DrawMenuBar(HWND hwnd) {
    WindowRecord* w = FindWindowRecord(hwnd);
    if (!w) return FALSE;
    if (Ui()) Ui()->MenuChanged(w);
    return TRUE;
}

UINT EnableMenuItem(HMENU hmenu, UINT which, UINT enable) {
    MenuItem* it = FindItem(hmenu, which, enable);
    if (!it) return static_cast<UINT>(-1);
    UINT old = it->flags & (MF_GRAYED | MF_DISABLED);
    it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return old;
}

DWORD CheckMenuItem(HMENU hmenu, UINT which, UINT check) {
    MenuItem* it = FindItem(hmenu, which, check);
    if (!it) return static_cast<DWORD>(-1);
    DWORD old = it->flags & MF_CHECKED;
    it->flags = (it->flags & ~MF_CHECKED) | (check & MF_CHECKED);
    return old;
}

UINT GetMenuState(HMENU hmenu, UINT which, UINT flags) {
    MenuItem* it = FindItem(hmenu, which, flags);
    if (!it) return static_cast<UINT>(-1);
    if (it->popup) {
        MenuRecord* sub = FindMenuRecord(it->popup);
        UINT count = sub ? static_cast<UINT>(sub->items.size()) : 0;
        return (count << 8) | (it->flags & 0xff);
    }
    return it->flags & 0xffff;
}

int GetMenuItemCount(HMENU hmenu) {
    MenuRecord* m = FindMenuRecord(hmenu);
    return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU hmenu, int pos) {
    MenuRecord* m = FindMenuRecord(hmenu);
    if (!m || pos < 0 || static_cast<size_t>(pos) >= m->items.size()) return static_cast<UINT>(-1);
    const MenuItem& it = m->items[pos];
    if (it.popup) return static_cast<UINT>(-1);
    return it.id;
}

int GetMenuString(HMENU hmenu, UINT which, LPSTR buf, int max, UINT flags) {
    MenuItem* it = FindItem(hmenu, which, flags);
    if (!it) return 0;
    if (!buf || max <= 0) return static_cast<int>(it->text.size());
    size_t n = std::min<size_t>(it->text.size(), static_cast<size_t>(max - 1));
    std::memcpy(buf, it->text.data(), n);
    buf[n] = 0;
    return static_cast<int>(n);
}

