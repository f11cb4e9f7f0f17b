// Stock objects, cursors and icons as handles for the UI half to draw with.
#include "platform/gdi.h"

#include <map>

#include "platform/window.h"

#include "handles.h"
#include "platform/resources.h"

namespace platform {

const GdiObject* FindGdiObject(HANDLE h) {
    uint32_t v = FromHandle(h);
    for (HandleKind k : {HandleKind::Icon, HandleKind::Cursor, HandleKind::Font, HandleKind::Brush})
        if (void* o = Handles().Get(k, v)) return static_cast<const GdiObject*>(o);
    return nullptr;
}

namespace {

HandleKind KindOf(GdiObject::Kind k) {
    switch (k) {
    case GdiObject::Icon: return HandleKind::Icon;
    case GdiObject::Cursor: return HandleKind::Cursor;
    case GdiObject::Font: return HandleKind::Font;
    default: return HandleKind::Brush;
    }
}

// Stock objects and loaded icons live as long as the program: one handle each.
HANDLE Shared(GdiObject::Kind kind, int stockId, const ResourceEntry* res) {
    static std::map<std::pair<int, const void*>, HANDLE> made;
    auto key = std::make_pair(static_cast<int>(kind) * 100000 + stockId, static_cast<const void*>(res));
    auto it = made.find(key);
    if (it != made.end()) return it->second;
    auto* o = new GdiObject{kind, stockId, res ? res->data : nullptr, res ? res->size : 0};
    uint32_t v = Handles().Alloc(KindOf(kind), o);
    if (v == 0) {
        delete o;
        return nullptr;
    }
    HANDLE h = ToHandle<HANDLE>(v);
    made[key] = h;
    return h;
}

}  // namespace

}  // namespace platform

using namespace platform;

HGDIOBJ GetStockObject(int i) {
    bool font = i == ANSI_FIXED_FONT || i == ANSI_VAR_FONT || i == SYSTEM_FONT || i == SYSTEM_FIXED_FONT ||
                i == DEFAULT_GUI_FONT || i == OEM_FIXED_FONT;
    bool brush = i >= WHITE_BRUSH && i <= NULL_BRUSH;
    if (!font && !brush) return nullptr;
    return Shared(font ? GdiObject::Font : GdiObject::Brush, i, nullptr);
}

HICON LoadIcon(HINSTANCE inst, LPCSTR name) {
    if (!name) return nullptr;
    if (!inst) {
        if (!IS_INTRESOURCE(name)) return nullptr;
        return static_cast<HICON>(Shared(GdiObject::Icon, static_cast<int>(reinterpret_cast<uintptr_t>(name)), nullptr));
    }
    const ResourceEntry* e = FindResourceEntry(kResIcon, name);
    if (!e) return nullptr;
    return static_cast<HICON>(Shared(GdiObject::Icon, -1, e));
}

HCURSOR LoadCursor(HINSTANCE inst, LPCSTR name) {
    // Only the system's cursors: the programs have no cursor resources.
    if (inst || !name || !IS_INTRESOURCE(name)) return nullptr;
    return static_cast<HCURSOR>(Shared(GdiObject::Cursor, static_cast<int>(reinterpret_cast<uintptr_t>(name)), nullptr));
}

// ---- device contexts ----

namespace {

// A context is a window's, for measuring: it holds the font selected.
std::map<HDC, HGDIOBJ>& Contexts() {
    static std::map<HDC, HGDIOBJ> contexts;
    return contexts;
}

}  // namespace

HDC GetDC(HWND hWnd) {
    static uintptr_t s_uNext = 0;
    if (hWnd && !IsWindow(hWnd)) return nullptr;
    HDC hdc = reinterpret_cast<HDC>(++s_uNext);
    // A window's context starts with the system font, as a new one does.
    Contexts()[hdc] = GetStockObject(SYSTEM_FONT);
    return hdc;
}

int ReleaseDC(HWND hWnd, HDC hDC) { return Contexts().erase(hDC) ? 1 : 0; }

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
    auto it = Contexts().find(hdc);
    const GdiObject* o = FindGdiObject(h);
    if (it == Contexts().end() || !o || o->kind != GdiObject::Font) return nullptr;
    HGDIOBJ old = it->second;
    it->second = h;
    return old;
}

BOOL GetTextMetrics(HDC hdc, LPTEXTMETRIC lptm) {
    auto it = Contexts().find(hdc);
    if (it == Contexts().end() || !lptm) return FALSE;
    *lptm = TEXTMETRIC{};
    if (!Ui() || !Ui()->FontMetrics(static_cast<HFONT>(it->second), lptm)) {
        lptm->tmHeight = 16;
        lptm->tmAscent = 13;
        lptm->tmDescent = 3;
        lptm->tmAveCharWidth = lptm->tmMaxCharWidth = 8;
    }
    return TRUE;
}
