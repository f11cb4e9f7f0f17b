// Modal dialogs from DIALOG templates: the dialog class, DialogBox with its
// own message loop, the dialog keys (IsDialogMessage) and EndDialog.
#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <map>
#include <strings.h>

#include "form.h"
#include "platform/menu.h"
#include "platform/resformat.h"
#include "platform/resources.h"
#include "win/testseam.h"

namespace platform::ui {
namespace {

// RegisterDialogClass and DialogBoxParam both use this name, and creation fails if the two differ.
const char kDialogClass[] = "#32770";

// One running dialog's state. It lives on DialogBoxParam's stack, and States() holds a pointer to
// it from WM_NCCREATE until WM_NCDESTROY, so the window must be destroyed before that frame
// returns. The ended flag is separate because any number, 0 and -1 included, is a valid result.
struct DialogState {
    DLGPROC proc = nullptr;
    bool ended = false;
    INT_PTR result = 0;
};

std::map<HWND, DialogState*>& States() {
    static std::map<HWND, DialogState*> m;
    return m;
}

DialogState* StateOf(HWND h) {
    auto it = States().find(h);
    return it == States().end() ? nullptr : it->second;
}

struct Item {
    DWORD style, exStyle;
    int x, y, cx, cy, id;
    std::string cls, text;
};

struct Template {
    DWORD style = 0, exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0, pointSize = 0;
    std::string caption, face;
    std::vector<Item> items;
};

// The reads follow the stored layout, so their order is the format: the item count comes before
// the caption and face, and the items come last. On false the template may be partly filled and
// must not be used.
bool ReadTemplate(const ResourceEntry* e, Template* t) {
    resfmt::Reader r(e->data, e->size);
    t->style = r.U32();
    t->exStyle = r.U32();
    t->x = r.I16();
    t->y = r.I16();
    t->cx = r.I16();
    t->cy = r.I16();
    t->pointSize = static_cast<int>(r.U16());
    unsigned count = r.U16();
    t->caption = r.Str();
    t->face = r.Str();
    // The Failed test stops a truncated resource from adding empty items up to the stored count.
    for (unsigned i = 0; i < count && !r.Failed(); ++i) {
        Item it;
        it.style = r.U32();
        it.exStyle = r.U32();
        it.x = r.I16();
        it.y = r.I16();
        it.cx = r.I16();
        it.cy = r.I16();
        it.id = r.I32();
        it.cls = r.Str();
        it.text = r.Str();
        t->items.push_back(it);
    }
    return !r.Failed();
}

// Dialog units: a quarter of the font's average character width across,
// an eighth of its height down.
struct Units {
    int baseX, baseY;
    // Adding half the divisor rounds to the nearest pixel: with baseX 7, 50 units give (350 + 2) /
    // 4 = 88, for an exact 87.5.
    int X(int v) const { return (v * baseX + 2) / 4; }
    int Y(int v) const { return (v * baseY + 4) / 8; }
};

Units UnitsFor(const QFont& f) {
    QFontMetrics fm(f);
    int w = fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The string has 52 letters, so w / 26 is twice the average width, and adding 1 before halving
    // rounds it: w = 338 gives 13, then 14 / 2 = 7.
    return Units{(w / 26 + 1) / 2, fm.height()};
}

bool IsAncestor(HWND ancestor, HWND h) {
    // The walk starts at h itself, so a message sent to the dialog window counts as its own.
    for (; h; h = GetParent(h))
        if (h == ancestor) return true;
    return false;
}

bool IsStop(HWND k) {
    WindowRecord* kr = FindWindowRecord(k);
    return kr && (kr->style & WS_TABSTOP) && kr->visible && kr->enabled;
}

// Like IsStop but without WS_TABSTOP, because the arrow keys and Landing may reach radio buttons
// that are not tab stops themselves.
bool Usable(HWND k) {
    WindowRecord* kr = FindWindowRecord(k);
    return kr && kr->visible && kr->enabled;
}

std::vector<HWND> TabStops(HWND dlg) {
    std::vector<HWND> out;
    WindowRecord* r = FindWindowRecord(dlg);
    if (!r) return out;
    for (HWND k : r->children)
        if (IsStop(k)) out.push_back(k);
    return out;
}

// The dialog's own control that holds the focus window.
HWND DialogChild(HWND dlg, HWND focus) {
    while (focus && GetParent(focus) != dlg) focus = GetParent(focus);
    // Null when the focus is the dialog itself or lies outside it; NextTabStop then starts from an
    // end of the list.
    return focus;
}

bool SameRadioGroup(HWND a, HWND b) {
    std::vector<HWND> g = RadioGroupOf(a);
    return std::find(g.begin(), g.end(), b) != g.end();
}

// A radio group is one stop, and Tab lands on its checked button.
HWND Landing(HWND stop) {
    // If no button is checked, or the checked one is hidden or disabled, the stop that was found
    // is used as it is.
    for (HWND k : RadioGroupOf(stop))
        if (Usable(k) && SendMessage(k, BM_GETCHECK, 0, 0) == BST_CHECKED) return k;
    return stop;
}

// The next (or previous) tab stop from the control, by the dialog's order,
// wrapping; a stop in the control's own radio group is no other stop.
HWND NextTabStop(HWND dlg, HWND from, bool back) {
    WindowRecord* r = FindWindowRecord(dlg);
    if (!r || r->children.empty()) return nullptr;
    const std::vector<HWND>& kids = r->children;
    auto at = std::find(kids.begin(), kids.end(), from);
    long n = static_cast<long>(kids.size());
    // A control that is not in the list starts just outside it, so the first step lands on index 0
    // going forward and on n - 1 going back.
    long i = at == kids.end() ? (back ? n : -1) : at - kids.begin();
    for (long step = 1; step <= n; ++step) {
        // The remainder of a negative number is negative in C++, so n is added before the second
        // one: with n = 5 and i = 0, one step back gives -1, then 4.
        HWND k = kids[static_cast<size_t>(((i + (back ? -step : step)) % n + n) % n)];
        if (!IsStop(k) || (from && SameRadioGroup(from, k))) continue;
        return Landing(k);
    }
    return nullptr;
}

// Arrow keys in a radio group move to the next button in it and check it.
bool MoveInRadioGroup(HWND dlg, HWND from, bool back) {
    std::vector<HWND> g = RadioGroupOf(from);
    auto at = std::find(g.begin(), g.end(), from);
    // False leaves the key to the control, as the caller passes this result on.
    if (at == g.end()) return false;
    long n = static_cast<long>(g.size()), i = at - g.begin();
    for (long step = 1; step < n; ++step) {
        HWND k = g[static_cast<size_t>(((i + (back ? -step : step)) % n + n) % n)];
        if (!Usable(k)) continue;
        SetFocus(k);
        if ((GetWindowLong(k, GWL_STYLE) & 0xf) == BS_AUTORADIOBUTTON) {
            // Each button is set explicitly, the others to unchecked. A plain BS_RADIOBUTTON skips
            // this, as the program checks those itself.
            for (HWND o : g) SendMessage(o, BM_SETCHECK, o == k ? BST_CHECKED : BST_UNCHECKED, 0);
        }
        // BM_SETCHECK does not raise the button's clicked signal, so the parent is told here.
        SendCommand(dlg, static_cast<UINT>(GetDlgCtrlID(k)), BN_CLICKED, k);
        return true;
    }
    // With no other usable button the key is still consumed and the focus stays.
    return true;
}

bool IsMultiLineEdit(HWND h, LONG* style) {
    char cls[16];
    *style = GetWindowLong(h, GWL_STYLE);
    return GetClassName(h, cls, sizeof cls) && strcasecmp(cls, "EDIT") == 0 && (*style & ES_MULTILINE);
}

void FocusControl(HWND h) {
    SetFocus(h);
    char cls[16];
    // Tabbing into a one-line edit selects its text, as the platform does.
    if (GetClassName(h, cls, sizeof cls) && strcasecmp(cls, "EDIT") == 0 && !(GetWindowLong(h, GWL_STYLE) & ES_MULTILINE))
#if defined(WIN16)
        SendMessage(h, EM_SETSEL, 0, MAKELPARAM(0, 0xffff));
#else
        SendMessage(h, EM_SETSEL, 0, -1);
#endif
}

// The style is read from the window record, which BM_SETSTYLE updates, so a default button changed
// at run time is found. The first match in child order wins.
HWND DefaultButton(HWND dlg) {
    WindowRecord* r = FindWindowRecord(dlg);
    if (!r) return nullptr;
    for (HWND k : r->children) {
        WindowRecord* kr = FindWindowRecord(k);
        char cls[16];
        if (kr && GetClassName(k, cls, sizeof cls) && strcasecmp(cls, "BUTTON") == 0 &&
            (kr->style & 0xf) == BS_DEFPUSHBUTTON)
            return k;
    }
    return nullptr;
}

LRESULT DialogProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
        // The pointer is the DialogState that DialogBoxParam passed to CreateWindowEx. Messages
        // that arrive before this find no state and get default handling.
        States()[h] = static_cast<DialogState*>(cs->lpCreateParams);
        return DefWindowProc(h, msg, wParam, lParam);
    }
    if (msg == WM_NCDESTROY) {
        // After this EndDialog returns FALSE for the window, and no pointer to the finished call's
        // state remains.
        States().erase(h);
        return 0;
    }
    DialogState* st = StateOf(h);
    // The program's procedure is not given WM_CREATE; it does its setup in WM_INITDIALOG, when the
    // controls exist.
    if (st && st->proc && msg != WM_CREATE) {
        BOOL r = st->proc(h, msg, wParam, lParam);
        // Zero is an answer here too: it tells DialogBoxParam not to set the first focus.
        if (msg == WM_INITDIALOG) return r;
        if (r) return r;
    }
    switch (msg) {
    // Closing becomes the Cancel command, so the program's procedure decides whether to call
    // EndDialog.
    case WM_CLOSE: PostMessage(h, WM_COMMAND, IDCANCEL, HandleToL(GetDlgItem(h, IDCANCEL))); return 0;
    case DM_GETDEFID: {
        HWND b = DefaultButton(h);
        return MAKELRESULT(b ? GetDlgCtrlID(b) : IDOK, 0x534B);
    }
    default: return DefWindowProc(h, msg, wParam, lParam);
    }
}

}  // namespace

Form* MakeDialogForm(WindowRecord* rec) {
    auto* f = new Form;
    f->kind = FormKind::Dialog;
    QWidget* owner = nullptr;
    // Qt parents the dialog to the owner's top-level widget; without an owner form the dialog has
    // no parent.
    if (Form* of = FormOf(rec->parent)) owner = of->outer ? of->outer->window() : nullptr;
    auto* d = new QDialog(owner);
    d->setWindowTitle(ToQ(rec->text));
    d->setModal(true);
    d->setWindowModality(Qt::ApplicationModal);
    d->setSizeGripEnabled(false);
    f->outer = f->client = d;
    return f;
}

void RegisterDialogClass() {
    WNDCLASS wc{};
    wc.lpfnWndProc = DialogProc;
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.hInstance = AppInstance();
    wc.lpszClassName = kDialogClass;
    RegisterClass(&wc);
}

}  // namespace platform::ui

using namespace platform;
using namespace platform::ui;

namespace {

// A child window cannot own a dialog: its top-level window does, and that is
// the window disabled while the dialog is up, so the child keeps its look.
HWND TopLevelOf(HWND hwnd) {
    while (hwnd && (GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD) && GetParent(hwnd)) hwnd = GetParent(hwnd);
    return hwnd;
}

}  // namespace

// Returns what EndDialog was given, or -1 when the template is missing or malformed, the window
// cannot be created, or it is destroyed without EndDialog.
INT_PTR DialogBoxParam(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc, LPARAM init) {
    const ResourceEntry* e = FindResourceEntry(kResDialog, name);
    Template t;
    if (!e || !ReadTemplate(e, &t)) return -1;
    DialogState st;
    st.proc = proc;

    QFont font = QApplication::font();
    if (t.pointSize > 0) font.setPointSize(t.pointSize);
    Units u = UnitsFor(font);
    // Without WS_VISIBLE the window stays hidden while the controls are made and WM_INITDIALOG
    // runs.
    DWORD style = (t.style & ~(WS_VISIBLE | WS_CHILD)) | WS_POPUP;
    HWND dlg = CreateWindowEx(t.exStyle, kDialogClass, t.caption.c_str(), style, u.X(t.x), u.Y(t.y), u.X(t.cx),
                              u.Y(t.cy), owner, nullptr, inst, &st);
    if (!dlg) return -1;
    if (Form* f = FormOf(dlg)) {
        // This is the font the units were computed from, so the controls' sizes fit their text.
        f->outer->setFont(font);
        f->outer->setFixedSize(u.X(t.cx), u.Y(t.cy));
    }
    HFONT dlgFont = nullptr;  // the template's font is the dialog widget's own
    for (const Item& it : t.items) {
        HWND c = CreateWindowEx(it.exStyle, it.cls.c_str(), it.text.c_str(), it.style | WS_CHILD, u.X(it.x), u.Y(it.y),
                                u.X(it.cx), u.Y(it.cy), dlg, HandleFrom<HMENU>(static_cast<uintptr_t>(it.id)), inst,
                                nullptr);
        if (c && dlgFont) SendMessage(c, WM_SETFONT, HandleToW(dlgFont), 0);
    }
    DialogControlsCreated(dlg);
    std::vector<HWND> stops = TabStops(dlg);
    HWND first = stops.empty() ? nullptr : stops.front();
    // The procedure may destroy controls or the dialog itself during WM_INITDIALOG, hence the
    // IsWindow tests here and below.
    if (SendMessage(dlg, WM_INITDIALOG, HandleToW(first), init) && first && IsWindow(first)) FocusControl(first);
    if (!IsWindow(dlg)) return -1;

    HWND disabled = TopLevelOf(owner);
    // Only an owner disabled by this call is enabled again, so one that was already disabled stays
    // so.
    bool ownerWasEnabled = disabled && IsWindowEnabled(disabled);
    if (ownerWasEnabled) EnableWindow(disabled, FALSE);
    // If WM_INITDIALOG already called EndDialog, the window is never shown and no loop runs.
    if (!st.ended) {
        ShowWindow(dlg, SW_SHOW);
        SeamDialogShown(dlg, t.caption, static_cast<int>(reinterpret_cast<uintptr_t>(owner)));
        RunModalLoop([&] { return st.ended || !IsWindow(dlg); }, dlg);
    }
    // The owner is enabled before the dialog is destroyed, since a disabled window cannot take the
    // activation.
    if (ownerWasEnabled && IsWindow(disabled)) EnableWindow(disabled, TRUE);
    INT_PTR result = st.ended ? st.result : -1;
    if (IsWindow(dlg)) DestroyWindow(dlg);
    if (owner && IsWindow(owner)) SetActiveWindow(owner);
    return result;
}

INT_PTR DialogBox(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc) {
    return DialogBoxParam(inst, name, owner, proc, 0);
}

// Only marks and hides the dialog. DialogBoxParam destroys it once the loop returns, so the
// procedure that called this can still use the window.
BOOL EndDialog(HWND dlg, INT_PTR result) {
    DialogState* st = StateOf(dlg);
    if (!st) return FALSE;
    st->ended = true;
    st->result = result;
    // Hidden as ShowWindow hides, so that the window says it is no longer
    // visible while its loop unwinds.
    ShowWindow(dlg, SW_HIDE);
    WakeLoop();
    return TRUE;
}

// TRUE means the message is used up and the caller must not dispatch it.
BOOL IsDialogMessage(HWND dlg, LPMSG msg) {
    if (!msg || !IsWindow(dlg) || !IsAncestor(dlg, msg->hwnd)) return FALSE;
    LONG fs;
    // Ctrl+Enter in a multi-line edit is a line break (edit.cpp), whether
    // or not Enter alone is.
    bool ctrlEnter = KeyHeld(msg->lParam, kKeyControlBit) && IsMultiLineEdit(msg->hwnd, &fs);
    // These keys are dealt with at WM_KEYDOWN, so their characters are taken here, except the '\r'
    // of Ctrl+Enter in a multi-line edit.
    if (msg->message == WM_CHAR && (msg->wParam == '\r' || msg->wParam == 0x1b || msg->wParam == '\t'))
        return msg->wParam == '\r' && ctrlEnter ? FALSE : TRUE;
    if (msg->message != WM_KEYDOWN) return FALSE;
    switch (msg->wParam) {
    case VK_RETURN: {
        HWND focus = msg->hwnd;
        if (ctrlEnter || (IsMultiLineEdit(focus, &fs) && (fs & ES_WANTRETURN))) return FALSE;
        fs = GetWindowLong(focus, GWL_STYLE);
        char cls[16];
        GetClassName(focus, cls, sizeof cls);
        // A focused push button is the one Enter presses; else the default one.
        HWND button = nullptr;
        if (strcasecmp(cls, "BUTTON") == 0 && ((fs & 0xf) == BS_PUSHBUTTON || (fs & 0xf) == BS_DEFPUSHBUTTON))
            button = focus;
        // The program's procedure sees DM_GETDEFID first and may name another button. Only the low
        // word is the id.
        UINT id = button ? static_cast<UINT>(GetDlgCtrlID(button)) : LOWORD(SendMessage(dlg, DM_GETDEFID, 0, 0));
        if (!button) button = GetDlgItem(dlg, static_cast<int>(id));
        // A disabled button swallows Enter. With no such control the command still goes out, with
        // a null handle.
        if (button && !IsWindowEnabled(button)) return TRUE;
        SendCommand(dlg, id, BN_CLICKED, button);
        return TRUE;
    }
    case VK_ESCAPE: {
        HWND cancel = GetDlgItem(dlg, IDCANCEL);
        // A dialog without a Cancel control still gets IDCANCEL; a disabled one blocks Escape.
        if (cancel && !IsWindowEnabled(cancel)) return TRUE;
        SendCommand(dlg, IDCANCEL, BN_CLICKED, cancel);
        return TRUE;
    }
    case VK_TAB: {
        HWND next = NextTabStop(dlg, DialogChild(dlg, msg->hwnd), KeyHeld(msg->lParam, kKeyShiftBit));
        if (next) FocusControl(next);
        return TRUE;
    }
    case VK_UP:
    case VK_DOWN:
    case VK_LEFT:
    case VK_RIGHT: {
        HWND focus = DialogChild(dlg, msg->hwnd);
        // Outside a radio group the arrows go on to the control, such as an edit moving its caret.
        if (RadioGroupOf(focus).empty()) return FALSE;
        return MoveInRadioGroup(dlg, focus, msg->wParam == VK_UP || msg->wParam == VK_LEFT) ? TRUE : FALSE;
    }
    default: return FALSE;
    }
}

BOOL SetDlgItemText(HWND dlg, int id, LPCSTR text) { return SetWindowText(GetDlgItem(dlg, id), text); }

UINT GetDlgItemText(HWND dlg, int id, LPSTR buf, int max) {
    HWND c = GetDlgItem(dlg, id);
    if (!c) {
        if (buf && max > 0) buf[0] = 0;
        return 0;
    }
    return static_cast<UINT>(GetWindowText(c, buf, max));
}

BOOL SetDlgItemInt(HWND dlg, int id, UINT value, BOOL isSigned) {
    // With a 32-bit INT, 0xFFFFFFFF becomes "-1" when signed and "4294967295" otherwise.
    std::string s = isSigned ? std::to_string(static_cast<INT>(value)) : std::to_string(value);
    return SetDlgItemText(dlg, id, s.c_str());
}

BOOL CheckDlgButton(HWND dlg, int id, UINT check) {
    HWND item = GetDlgItem(dlg, id);
    if (!item) return FALSE;
    SendMessage(item, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dlg, int id) {
    HWND item = GetDlgItem(dlg, id);
    // A missing control reads the same as an unchecked one.
    return item ? static_cast<UINT>(SendMessage(item, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND dlg, int first, int last, int check) {
    // The ids must be consecutive. The first missing one stops the loop, with the earlier buttons
    // already changed. A check value outside the range clears them all.
    for (int id = first; id <= last; ++id)
        if (!CheckDlgButton(dlg, id, id == check ? BST_CHECKED : BST_UNCHECKED)) return FALSE;
    return TRUE;
}

// Digits with an optional sign and blanks around them; a value beyond what
// UINT (or INT) holds in this personality is not translated.
UINT GetDlgItemInt(HWND dlg, int id, BOOL* ok, BOOL isSigned) {
    // Set first, so that every early return reports failure; the 0 returned with it could also be
    // a real value.
    if (ok) *ok = FALSE;
    char buf[64];
    // A text that fills the buffer may have been cut short, so it is refused.
    if (GetDlgItemText(dlg, id, buf, sizeof buf) >= sizeof buf - 1) return 0;
    const char* p = buf;
    while (*p == ' ' || *p == '\t') ++p;
    bool neg = false;
    // A digit must follow the sign directly. In an unsigned read the sign is left in place and
    // fails the digit test below.
    if (isSigned && (*p == '-' || *p == '+')) neg = *p++ == '-';
    if (*p < '0' || *p > '9') return 0;
    unsigned long long v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + static_cast<unsigned>(*p - '0');
        // Testing after each digit keeps v small enough that the next multiplication cannot
        // overflow.
        if (v > UINT_MAX_TARGET) return 0;
    }
    while (*p == ' ' || *p == '\t') ++p;
    if (*p) return 0;
    if (isSigned) {
        long long s = neg ? -static_cast<long long>(v) : static_cast<long long>(v);
        // The negative side reaches one further: with a 16-bit INT, "-32768" is accepted and
        // "32768" is not.
        if (s > INT_MAX_TARGET || s < -static_cast<long long>(INT_MAX_TARGET) - 1) return 0;
        if (ok) *ok = TRUE;
        return static_cast<UINT>(static_cast<INT>(s));
    }
    if (ok) *ok = TRUE;
    return static_cast<UINT>(v);
}

LRESULT SendDlgItemMessage(HWND dlg, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND c = GetDlgItem(dlg, id);
    return c ? SendMessage(c, msg, wParam, lParam) : 0;
}
