// Window classes and windows: creation, destruction, window data and the
// default window procedure.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <strings.h>

#include "handles.h"
#include "platform/window.h"

namespace platform {
namespace {

// Windows are heap records found through handles, and their classes sit in a map whose keys ignore
// case. Creation links a record into the tables before it sends the first message; destruction
// sends its messages first and then unlinks and frees. Most other calls look up the record, change
// or read it, and tell the UI backend if one is set. Window procedures run inside SendMessage and
// may destroy windows, so a record pointer held across a message has to be looked up again unless
// something keeps the record alive. The tables have no lock.
struct CaseLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    }
};

std::map<std::string, std::unique_ptr<WindowClass>, CaseLess>& Classes() {
    static auto& c = *new std::map<std::string, std::unique_ptr<WindowClass>, CaseLess>;  // outlives the globals
    return c;
}

// Handles in creation order, entered by CreateWindowEx and removed by FreeTree. GetActiveWindow
// depends on this order.
std::vector<HWND>& Order() {
    static auto& v = *new std::vector<HWND>;
    return v;
}

// May be null, so each use tests Ui() first; the window records work without a backend.
UiBackend* sg_ui = nullptr;
HWND sg_focus = nullptr;

// A class named by a number gets a text key: 5 becomes "#5", the same key as the string "#5". Null
// would count as number 0, so callers reject it beforehand.
std::string ClassKey(LPCSTR name) {
    if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<uintptr_t>(name));
    return name;
}

}  // namespace

WindowRecord* FindWindowRecord(HWND hwnd) {
    return static_cast<WindowRecord*>(Handles().Get(HandleKind::Window, FromHandle(hwnd)));
}

// Returns a copy, which lets DestroyWindow loop over it while windows leave the real list.
std::vector<HWND> AllWindows() { return Order(); }

void SetUiBackend(UiBackend* backend) { sg_ui = backend; }
UiBackend* Ui() { return sg_ui; }

HINSTANCE AppInstance() { return ToHandle<HINSTANCE>(1); }

}  // namespace platform

using namespace platform;

ATOM RegisterClass(const WNDCLASS* wc) {
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) return 0;
    std::string key = ClassKey(wc->lpszClassName);
    auto& classes = Classes();
    // A name already registered, in whatever case, is refused and the first class stays unchanged.
    if (classes.count(key)) return 0;
    auto cls = std::make_unique<WindowClass>();
    cls->name = key;
    cls->style = wc->style;
    cls->wndProc = wc->lpfnWndProc;
    cls->cbClsExtra = wc->cbClsExtra;
    cls->cbWndExtra = wc->cbWndExtra;
    cls->hInstance = wc->hInstance;
    cls->hIcon = wc->hIcon;
    cls->hCursor = wc->hCursor;
    cls->hbrBackground = wc->hbrBackground;
    if (wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName)) cls->menuName = wc->lpszMenuName;
    cls->clsExtra.assign(wc->cbClsExtra > 0 ? wc->cbClsExtra : 0, 0);
    classes[key] = std::move(cls);
    return static_cast<ATOM>(classes.size());
}

BOOL UnregisterClass(LPCSTR name, HINSTANCE) {
    if (!name) return FALSE;
    return Classes().erase(ClassKey(name)) ? TRUE : FALSE;
}

// With a null out this only tells whether the class exists. The names written to out point into
// the stored class and are good only while it stays registered.
BOOL GetClassInfo(HINSTANCE, LPCSTR name, LPWNDCLASS out) {
    if (!name) return FALSE;
    auto it = Classes().find(ClassKey(name));
    if (it == Classes().end()) return FALSE;
    if (out) {
        const WindowClass& c = *it->second;
        out->style = c.style;
        out->lpfnWndProc = c.wndProc;
        out->cbClsExtra = c.cbClsExtra;
        out->cbWndExtra = c.cbWndExtra;
        out->hInstance = c.hInstance;
        out->hIcon = c.hIcon;
        out->hCursor = c.hCursor;
        out->hbrBackground = c.hbrBackground;
        out->lpszMenuName = c.menuName.empty() ? nullptr : c.menuName.c_str();
        out->lpszClassName = c.name.c_str();
    }
    return TRUE;
}

HWND CreateWindow(LPCSTR cls, LPCSTR name, DWORD style, int x, int y, int w, int h, HWND parent, HMENU menu,
                  HINSTANCE inst, LPVOID param) {
    return CreateWindowEx(0, cls, name, style, x, y, w, h, parent, menu, inst, param);
}

// Builds and links the record, then sends WM_NCCREATE, tells the backend, sends WM_CREATE and
// shows the window if WS_VISIBLE is set. Null comes back if the class or a child's parent is not
// found, no handle can be had, or the window procedure refuses.
HWND CreateWindowEx(DWORD exStyle, LPCSTR clsName, LPCSTR name, DWORD style, int x, int y, int w, int h,
                    HWND parent, HMENU menu, HINSTANCE inst, LPVOID param) {
    if (!clsName) return nullptr;
    auto it = Classes().find(ClassKey(clsName));
    if (it == Classes().end()) return nullptr;
    WindowClass* cls = it->second.get();
    if ((style & WS_CHILD) && !FindWindowRecord(parent)) return nullptr;

    auto* rec = new WindowRecord;
    uint32_t v = Handles().Alloc(HandleKind::Window, rec);
    if (v == 0) {
        delete rec;
        return nullptr;
    }
    HWND hwnd = ToHandle<HWND>(v);
    rec->hwnd = hwnd;
    rec->cls = cls;
    rec->wndProc = cls->wndProc;
    rec->style = style;
    rec->exStyle = exStyle;
    rec->parent = parent;
    rec->hInstance = inst;
    rec->extra.assign(cls->cbWndExtra > 0 ? cls->cbWndExtra : 0, 0);
    // The menu argument has two uses: for a child window it carries the control id that GetDlgItem
    // searches for, for other windows a real menu.
    if (style & WS_CHILD)
        rec->id = static_cast<int>(reinterpret_cast<intptr_t>(menu));
    else
        rec->menu = menu;
    // CW_USEDEFAULT counts as 0 in the stored rectangle: x 10 with a default width gives left 10
    // and right 10. The CREATESTRUCT below still passes on the caller's raw values.
    rec->rect = RECT{x == CW_USEDEFAULT ? 0 : x, y == CW_USEDEFAULT ? 0 : y,
                     (x == CW_USEDEFAULT ? 0 : x) + (w == CW_USEDEFAULT ? 0 : w),
                     (y == CW_USEDEFAULT ? 0 : y) + (h == CW_USEDEFAULT ? 0 : h)};
    // Linked before the first message, so the window procedure can already find the window and its
    // parent can list it. From here on a failure must go through DestroyWindow, which undoes the
    // links.
    Order().push_back(hwnd);
    // Just child windows enter the parent's list. An owned top-level window is tied to its owner
    // by its own parent field alone, which is why DestroyWindow searches all windows for those.
    if (auto* p = FindWindowRecord(parent); p && (style & WS_CHILD)) p->children.push_back(hwnd);

    CREATESTRUCT cs{};
    cs.lpCreateParams = param;
    cs.hInstance = inst;
    cs.hMenu = menu;
    cs.hwndParent = parent;
    cs.cx = w;
    cs.cy = h;
    cs.x = x;
    cs.y = y;
    cs.style = static_cast<LONG>(style);
    cs.lpszName = name;
    cs.lpszClass = clsName;
    cs.dwExStyle = exStyle;

    // Zero refuses the window. DefWindowProc stores the title during this message, so the text is
    // in the record before the backend hears of the window.
    if (!SendMessage(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (Ui()) Ui()->WindowCreated(rec);
    // Only -1 refuses here; 0 is success, the reverse of WM_NCCREATE.
    if (SendMessage(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (!FindWindowRecord(hwnd)) return nullptr;  // destroyed itself while being created
    if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
    return hwnd;
}

namespace {

// Sends WM_DESTROY from the top down, a parent before its children, and frees nothing itself. Each
// child is marked first, so a DestroyWindow call on it from its own handler returns at once.
void SendDestroy(HWND hwnd) {
    WindowRecord* rec = FindWindowRecord(hwnd);
    if (!rec) return;
    SendMessage(hwnd, WM_DESTROY, 0, 0);
    // The handler may have changed the window tree, so the record is looked up again and the child
    // list is copied before the next messages go out.
    rec = FindWindowRecord(hwnd);
    if (!rec) return;
    std::vector<HWND> kids = rec->children;
    for (HWND k : kids) {
        WindowRecord* kr = FindWindowRecord(k);
        if (kr && !kr->destroying) {
            kr->destroying = true;
            SendDestroy(k);
        }
    }
}

// Frees from the bottom up: a window gets WM_NCDESTROY after the children in its list have gone.
// It runs after SendDestroy, so the whole tree has seen WM_DESTROY while its windows still
// existed.
void FreeTree(HWND hwnd) {
    WindowRecord* rec = FindWindowRecord(hwnd);
    if (!rec) return;
    std::vector<HWND> kids = rec->children;
    for (HWND k : kids) FreeTree(k);
    SendMessage(hwnd, WM_NCDESTROY, 0, 0);
    // The backend is told while the record is still whole. The handle is freed before the record
    // is deleted, so that no lookup can lead to freed memory.
    if (Ui()) Ui()->WindowDestroyed(rec);
    if (auto* p = FindWindowRecord(rec->parent)) {
        auto& c = p->children;
        c.erase(std::remove(c.begin(), c.end(), hwnd), c.end());
    }
    auto& order = Order();
    order.erase(std::remove(order.begin(), order.end(), hwnd), order.end());
    if (sg_focus == hwnd) sg_focus = nullptr;
    Handles().Free(FromHandle(hwnd));
    delete rec;
}

}  // namespace

// Owned windows are destroyed completely first, then WM_DESTROY goes down the tree, then the
// records are freed. If A owns B and B owns C, destroying A frees C, then B, then A.
BOOL DestroyWindow(HWND hwnd) {
    WindowRecord* rec = FindWindowRecord(hwnd);
    if (!rec) return FALSE;
    if (rec->destroying) return TRUE;  // already on its way (called again from its WM_DESTROY chain)
    rec->destroying = true;
    // Owned top-level windows go first.
    for (HWND other : AllWindows()) {
        // Looked up anew for each handle, since destroying one owned window can take others in the
        // copied list with it.
        WindowRecord* o = FindWindowRecord(other);
        if (o && o != rec && !(o->style & WS_CHILD) && o->parent == hwnd && !o->destroying) DestroyWindow(other);
    }
    SendDestroy(hwnd);
    FreeTree(hwnd);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) { return FindWindowRecord(hwnd) ? TRUE : FALSE; }

// For a child this is the parent, for a top-level window its owner, as both are kept in the same
// field.
HWND GetParent(HWND hwnd) {
    WindowRecord* r = FindWindowRecord(hwnd);
    return r ? r->parent : nullptr;
}

// Siblings are known only for child windows and stand in creation order, so GW_HWNDNEXT gives the
// one created next. GW_OWNER gives null for a child, whose parent field is no owner.
HWND GetWindow(HWND hwnd, UINT cmd) {
    WindowRecord* r = FindWindowRecord(hwnd);
    if (!r) return nullptr;
    if (cmd == GW_CHILD) return r->children.empty() ? nullptr : r->children.front();
    if (cmd == GW_OWNER) return (r->style & WS_CHILD) ? nullptr : r->parent;
    WindowRecord* p = FindWindowRecord(r->parent);
    if (!p || !(r->style & WS_CHILD)) return nullptr;
    auto& s = p->children;
    auto it = std::find(s.begin(), s.end(), hwnd);
    switch (cmd) {
    case GW_HWNDFIRST: return s.front();
    case GW_HWNDLAST: return s.back();
    case GW_HWNDNEXT: return (it == s.end() || it + 1 == s.end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV: return (it == s.begin() || it == s.end()) ? nullptr : *(it - 1);
    default: return nullptr;
    }
}

// Searches direct children only; if two share an id, the one created first is found.
HWND GetDlgItem(HWND hDlg, int id) {
    WindowRecord* r = FindWindowRecord(hDlg);
    if (!r) return nullptr;
    for (HWND k : r->children) {
        WindowRecord* kr = FindWindowRecord(k);
        if (kr && kr->id == id) return k;
    }
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
    WindowRecord* r = FindWindowRecord(hwnd);
    return r ? r->id : 0;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC fn, LPARAM lParam) {
    WindowRecord* r = FindWindowRecord(parent);
    if (!r || !fn) return FALSE;
    // Every descendant, depth first; a window destroyed by an earlier call is skipped.
    std::vector<HWND> all;
    // Children are pushed in reverse so that the first is popped first. With children A and B, and
    // C inside A, the stack holds B, A; the result is A, C, B.
    std::vector<HWND> stack(r->children.rbegin(), r->children.rend());
    while (!stack.empty()) {
        HWND h = stack.back();
        stack.pop_back();
        all.push_back(h);
        if (auto* kr = FindWindowRecord(h)) stack.insert(stack.end(), kr->children.rbegin(), kr->children.rend());
    }
    // The list is complete before the first call, so windows created by the callback are not
    // visited. A callback that returns FALSE ends the loop, yet the function still returns TRUE.
    for (HWND h : all) {
        if (!FindWindowRecord(h)) continue;
        if (!fn(h, lParam)) break;
    }
    return TRUE;
}

namespace {

// The whole value must lie inside the extra bytes: with 8 bytes and size 4, index 4 fits (4 + 4 =
// 8) and index 5 does not (9). Negative indexes fail here.
bool ExtraRange(WindowRecord* r, int index, size_t size) {
    return index >= 0 && static_cast<size_t>(index) + size <= r->extra.size();
}

// The size matters only for the extra bytes; a named index returns its field whatever the size. An
// unknown window or a bad index gives 0, which can't be told from a stored 0.
LONG_PTR GetLongPtr(HWND hwnd, int index, size_t size) {
    WindowRecord* r = FindWindowRecord(hwnd);
    if (!r) return 0;
    switch (index) {
    case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(r->wndProc);
    case GWL_STYLE: return static_cast<LONG>(r->style);
    case GWL_EXSTYLE: return static_cast<LONG>(r->exStyle);
    case GWL_ID: return r->id;
    case GWL_USERDATA: return r->userData;
    case GWL_HINSTANCE: return reinterpret_cast<LONG_PTR>(r->hInstance);
    case GWL_HWNDPARENT: return reinterpret_cast<LONG_PTR>(r->parent);
    default: break;
    }
    if (!ExtraRange(r, index, size)) return 0;
    if (size == sizeof(LONG_PTR)) {
        LONG_PTR v;
        // Copied by bytes because the index need not be aligned for the type.
        std::memcpy(&v, &r->extra[index], sizeof v);
        return v;
    }
    if (size == sizeof(LONG)) {
        LONG v;
        std::memcpy(&v, &r->extra[index], sizeof v);
        return v;
    }
    WORD v;
    std::memcpy(&v, &r->extra[index], sizeof v);
    return v;
}

// Returns the value held before the change. The instance and parent can be read through GetLongPtr
// but not set here: their negative index has no case and fails the range test, giving 0.
LONG_PTR SetLongPtr(HWND hwnd, int index, LONG_PTR value, size_t size) {
    WindowRecord* r = FindWindowRecord(hwnd);
    if (!r) return 0;
    LONG_PTR old = GetLongPtr(hwnd, index, size);
    switch (index) {
    case GWL_WNDPROC: r->wndProc = reinterpret_cast<WNDPROC>(value); return old;
    case GWL_STYLE: r->style = static_cast<DWORD>(value); return old;
    case GWL_EXSTYLE: r->exStyle = static_cast<DWORD>(value); return old;
    case GWL_ID: r->id = static_cast<int>(value); return old;
    case GWL_USERDATA: r->userData = value; return old;
    default: break;
    }
    if (!ExtraRange(r, index, size)) return 0;
    if (size == sizeof(LONG_PTR)) {
        std::memcpy(&r->extra[index], &value, sizeof value);
    } else if (size == sizeof(LONG)) {
        LONG v = static_cast<LONG>(value);
        std::memcpy(&r->extra[index], &v, sizeof v);
    } else {
        WORD v = static_cast<WORD>(value);
        std::memcpy(&r->extra[index], &v, sizeof v);
    }
    return old;
}

}  // namespace

// The cast cuts a pointer-sized value where LONG is narrower, so read a window procedure through
// GetWindowLongPtr.
LONG GetWindowLong(HWND h, int i) { return static_cast<LONG>(GetLongPtr(h, i, sizeof(LONG))); }
LONG_PTR GetWindowLongPtr(HWND h, int i) { return GetLongPtr(h, i, sizeof(LONG_PTR)); }
LONG_PTR SetWindowLongPtr(HWND h, int i, LONG_PTR v) { return SetLongPtr(h, i, v, sizeof(LONG_PTR)); }
int GetClassName(HWND hwnd, LPSTR buf, int max) {
    WindowRecord* r = FindWindowRecord(hwnd);
    if (!r || !buf || max <= 0) return 0;
    // One place is kept for the closing zero: "Button" with max 4 gives "But" and returns 3. The
    // spelling is the one used at registration, not the one given to CreateWindow.
    int n = static_cast<int>(std::min<size_t>(r->cls->name.size(), max - 1));
    std::memcpy(buf, r->cls->name.data(), n);
    buf[n] = 0;
    return n;
}

// Text goes through messages so that a window procedure can handle its own; the record's text is
// set only if the message reaches DefWindowProc.
BOOL SetWindowText(HWND hwnd, LPCSTR text) {
    return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE : FALSE;
}

int GetWindowText(HWND hwnd, LPSTR buf, int max) {
    if (!buf || max <= 0) return 0;
    // Leaves an empty string if the window is gone or its procedure ignores the message.
    buf[0] = 0;
    return static_cast<int>(SendMessage(hwnd, WM_GETTEXT, max, reinterpret_cast<LPARAM>(buf)));
}

int GetWindowTextLength(HWND hwnd) { return static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0)); }

BOOL ShowWindow(HWND hwnd, int cmd) {
    WindowRecord* r = FindWindowRecord(hwnd);
    if (!r) return FALSE;
    // Returns whether the window was visible before, not whether the call worked. The flag and the
    // style bit are changed together, since IsWindowVisible reads one and GetWindowLong the other.
    BOOL was = r->visible ? TRUE : FALSE;
    r->visible = cmd != SW_HIDE;
    if (r->visible) r->style |= WS_VISIBLE; else r->style &= ~WS_VISIBLE;
    if (Ui()) Ui()->ShowWindow(r, cmd);
    return was;
}

BOOL UpdateWindow(HWND hwnd) { return IsWindow(hwnd); }

BOOL IsWindowVisible(HWND hwnd) {
    WindowRecord* r = FindWindowRecord(hwnd);
    return r && r->visible ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
    WindowRecord* r = FindWindowRecord(hwnd);
    return r && (r->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
    WindowRecord* r = FindWindowRecord(hwnd);
    return r && (r->style & WS_MAXIMIZE) ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    WindowRecord* r = FindWindowRecord(hwnd);
    if (!r) return FALSE;
    // The result is TRUE if the window was disabled before, the opposite sense of the enabled
    // flag.
    BOOL wasDisabled = r->enabled ? FALSE : TRUE;
    r->enabled = enable != FALSE;
    if (enable) r->style &= ~WS_DISABLED; else r->style |= WS_DISABLED;
    if (Ui()) Ui()->EnableWindow(r, r->enabled);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
    WindowRecord* r = FindWindowRecord(hwnd);
    return r && r->enabled ? TRUE : FALSE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int w, int h, BOOL) {
    WindowRecord* r = FindWindowRecord(hwnd);
    if (!r) return FALSE;
    // The rectangle holds edges, not sizes: 10, 20 with width 100 and height 50 becomes {10, 20,
    // 110, 70}.
    r->rect = RECT{x, y, x + w, y + h};
    if (Ui()) Ui()->MoveWindow(r, x, y, w, h);
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rc) {
    WindowRecord* r = FindWindowRecord(hwnd);
    if (!r || !rc) return FALSE;
    // The backend's answer comes first. Without it the client area is the whole window moved to
    // the origin: {10, 20, 110, 70} gives {0, 0, 100, 50}.
    if (Ui() && Ui()->ClientRect(r, rc)) return TRUE;
    *rc = RECT{0, 0, r->rect.right - r->rect.left, r->rect.bottom - r->rect.top};
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rc) {
    WindowRecord* r = FindWindowRecord(hwnd);
    if (!r || !rc) return FALSE;
    *rc = r->rect;
    return TRUE;
}

BOOL InvalidateRect(HWND hwnd, LPCRECT, BOOL) { return IsWindow(hwnd); }

// Null clears the stored focus; a handle of no live window returns null and changes nothing. The
// old focus is read before the backend is told of the new one.
HWND SetFocus(HWND hwnd) {
    HWND old = GetFocus();
    if (hwnd && !IsWindow(hwnd)) return nullptr;
    sg_focus = hwnd;
    if (Ui()) Ui()->SetFocus(hwnd);
    return old;
}

// The backend's focus wins over the stored one, which serves when there is no backend or it
// reports none.
HWND GetFocus(void) {
    if (Ui()) {
        if (HWND h = Ui()->GetFocus()) return h;
    }
    return IsWindow(sg_focus) ? sg_focus : nullptr;
}

// Takes the earliest created visible window that is not a child; activating another window through
// SetActiveWindow does not change this choice.
HWND GetActiveWindow(void) {
    for (HWND h : AllWindows()) {
        WindowRecord* r = FindWindowRecord(h);
        if (r && !(r->style & WS_CHILD) && r->visible) return h;
    }
    return nullptr;
}

HWND SetActiveWindow(HWND hwnd) {
    HWND old = GetActiveWindow();
    if (WindowRecord* r = FindWindowRecord(hwnd); r && Ui()) Ui()->ActivateWindow(r);
    return old;
}

// Holds the default handling of window text, closing and creation, so a window procedure must pass
// on the messages it does not handle itself.
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    WindowRecord* r = FindWindowRecord(hwnd);
    if (!r) return 0;
    switch (msg) {
    case WM_NCCREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
        if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) r->text = cs->lpszName;
        // A nonzero answer is needed here, or CreateWindowEx destroys the new window.
        return TRUE;
    }
    case WM_SETTEXT: {
        const char* t = reinterpret_cast<const char*>(lParam);
        r->text = t ? t : "";
        if (Ui()) Ui()->TextChanged(r);
        return TRUE;
    }
    case WM_GETTEXT: {
        char* buf = reinterpret_cast<char*>(lParam);
        int max = static_cast<int>(wParam);
        if (!buf || max <= 0) return 0;
        int n = static_cast<int>(std::min<size_t>(r->text.size(), max - 1));
        std::memcpy(buf, r->text.data(), n);
        buf[n] = 0;
        return n;
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(r->text.size());
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_QUERYENDSESSION: return TRUE;
    case WM_VKEYTOITEM: return -1;  // the list box acts on the key itself
    case WM_SYSCHAR:
        // A child's Alt+character goes up to the window it belongs to.
        if ((r->style & WS_CHILD) && r->parent) return SendMessage(r->parent, msg, wParam, lParam);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits are masked off before the comparison: 0xF063 becomes 0xF060, which is
        // SC_CLOSE. Closing goes through WM_CLOSE so that the window's own procedure can decline.
        if ((wParam & 0xfff0) == SC_CLOSE) SendMessage(hwnd, WM_CLOSE, 0, 0);
        return 0;
    default: return 0;
    }
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

// Calls the procedure directly and returns its result, without a queue. An unknown window gives 0,
// which CreateWindowEx reads as a refusal of WM_NCCREATE. The record is not touched after the
// call, as the procedure may have freed it.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    WindowRecord* r = FindWindowRecord(hwnd);
    if (!r || !r->wndProc) return 0;
    return r->wndProc(hwnd, msg, wParam, lParam);
}
