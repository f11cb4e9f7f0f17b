// Keys travel through the program's message loop: a key press on one of our
// widgets is held back and posted as WM_KEYDOWN (or WM_SYSKEYDOWN), so that
// the loop's translations see it first; a control that gets it dispatched
// hands the held toolkit event back to its widget.
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

#include <cstring>

#include "form.h"
#include "platform/menu.h"
#include "platform/ui.h"

static_assert(sizeof(LPARAM) == 8, "the key state rides in the upper half of lParam");

namespace platform::ui {
namespace {

struct HeldKey {
    uint16_t seq = 0;
    bool delivered = true;
    QPointer<QWidget> target;
    int key = 0;
    Qt::KeyboardModifiers mods;
    QString text;
    bool autoRepeat = false;
    quint32 scan = 0, nativeKey = 0, nativeMods = 0;
    bool hasRelease = false;
};

HeldKey sg_held[256];
uint16_t sg_nextSeq = 1;
const QEvent* sg_redelivering = nullptr;

// Punctuation sits on the keys the platform numbers VK_OEM_* (a shifted
// digit on its digit, as on the common layout): their character codes would
// read as other keys, '.' (0x2E) as VK_DELETE and '(' as VK_DOWN.
int PunctuationKey(int key) {
    static const struct {
        const char* chars;
        int vk;
    } keys[] = {
        {";:", VK_OEM_1}, {"=+", VK_OEM_PLUS}, {",<", VK_OEM_COMMA}, {"-_", VK_OEM_MINUS}, {".>", VK_OEM_PERIOD},
        {"/?", VK_OEM_2}, {"`~", VK_OEM_3},    {"[{", VK_OEM_4},     {"\\|", VK_OEM_5},  {"]}", VK_OEM_6},
        {"'\"", VK_OEM_7}, {")", '0'},        {"!", '1'},           {"@", '2'},           {"#", '3'},
        {"$", '4'},       {"%", '5'},          {"^", '6'},           {"&", '7'},           {"*", '8'},
        {"(", '9'},
    };
    for (const auto& k : keys)
        if (key > 0 && key < 0x80 && std::strchr(k.chars, key)) return k.vk;
    return 0;
}

int VirtualKey(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    default: return PunctuationKey(key);
    }
}

int QtKey(int vk) {
    if (vk >= 'A' && vk <= 'Z') return Qt::Key_A + (vk - 'A');
    if (vk >= '0' && vk <= '9') return Qt::Key_0 + (vk - '0');
    if (vk >= VK_F1 && vk <= VK_F12) return Qt::Key_F1 + (vk - VK_F1);
    switch (vk) {
    case VK_RETURN: return Qt::Key_Return;
    case VK_ESCAPE: return Qt::Key_Escape;
    case VK_TAB: return Qt::Key_Tab;
    case VK_BACK: return Qt::Key_Backspace;
    case VK_SPACE: return Qt::Key_Space;
    case VK_LEFT: return Qt::Key_Left;
    case VK_RIGHT: return Qt::Key_Right;
    case VK_UP: return Qt::Key_Up;
    case VK_DOWN: return Qt::Key_Down;
    case VK_PRIOR: return Qt::Key_PageUp;
    case VK_NEXT: return Qt::Key_PageDown;
    case VK_HOME: return Qt::Key_Home;
    case VK_END: return Qt::Key_End;
    case VK_INSERT: return Qt::Key_Insert;
    case VK_DELETE: return Qt::Key_Delete;
    case VK_OEM_MINUS: return Qt::Key_Minus;
    default: return 0;
    }
}

// The character the key makes, as the platform's translation would: control
// characters for Ctrl+letter, CR, TAB, BS and ESC, else the 8-bit text.
unsigned CharOf(const QKeyEvent* ke) {
    int key = ke->key();
    bool ctrl = ke->modifiers() & Qt::ControlModifier;
    if (ctrl && key >= Qt::Key_A && key <= Qt::Key_Z) return 1 + (key - Qt::Key_A);
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return '\r';
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return '\t';
    case Qt::Key_Backspace: return '\b';
    case Qt::Key_Escape: return 0x1b;
    default: break;
    }
    if (ctrl) return 0;
    QString t = ke->text();
    if (t.size() == 1 && t[0].unicode() >= 0x20 && t[0].unicode() <= 0xff && t[0].unicode() != 0x7f)
        return t[0].unicode();
    return 0;
}

bool IsMenuWidget(QWidget* w) {
    for (; w; w = w->parentWidget()) {
        if (qobject_cast<QMenuBar*>(w) || qobject_cast<QMenu*>(w)) return true;
        if (w->isWindow()) break;
    }
    return false;
}

class KeyFilter : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) return false;
        if (e == sg_redelivering || !o->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(o);
        if (IsMenuWidget(w)) return false;
        HWND h = WindowOfWidget(w);
        if (!h) return false;
        auto* ke = static_cast<QKeyEvent*>(e);
        if (e->type() == QEvent::KeyRelease) return HoldRelease(w, ke);
        Hold(w, h, ke);
        return true;
    }

private:
    // A release that overtakes its held press waits for it.
    static bool HoldRelease(QWidget* w, const QKeyEvent* ke) {
        for (HeldKey& k : sg_held) {
            if (!k.delivered && !k.hasRelease && k.target == w && k.key == ke->key()) {
                k.hasRelease = true;
                return true;
            }
        }
        return false;
    }

    static void Hold(QWidget* w, HWND h, const QKeyEvent* ke) {
        uint16_t seq = sg_nextSeq++;
        if (sg_nextSeq == 0) sg_nextSeq = 1;
        HeldKey& k = sg_held[seq & 0xff];
        k = HeldKey{};
        k.seq = seq;
        k.delivered = false;
        k.target = w;
        k.key = ke->key();
        k.mods = ke->modifiers();
        k.text = ke->text();
        k.autoRepeat = ke->isAutoRepeat();
        k.scan = ke->nativeScanCode();
        k.nativeKey = ke->nativeVirtualKey();
        k.nativeMods = ke->nativeModifiers();

        bool shift = k.mods & Qt::ShiftModifier, ctrl = k.mods & Qt::ControlModifier, alt = k.mods & Qt::AltModifier;
        uint64_t lp = 1 | (static_cast<uint64_t>(k.scan & 0xff) << 16) | (alt ? (1ull << 29) : 0);
        lp |= static_cast<uint64_t>(CharOf(ke)) << kKeyCharShift;
        if (shift) lp |= 1ull << kKeyShiftBit;
        if (ctrl) lp |= 1ull << kKeyControlBit;
        if (alt) lp |= 1ull << kKeyAltBit;
        lp |= static_cast<uint64_t>(seq) << kKeySeqShift;
        PostMessage(h, alt && !ctrl ? WM_SYSKEYDOWN : WM_KEYDOWN, static_cast<WPARAM>(VirtualKey(k.key)),
                    static_cast<LPARAM>(lp));
    }
};

}  // namespace

bool RedeliverKey(LPARAM lParam) {
    uint16_t seq = static_cast<uint16_t>(static_cast<uint64_t>(lParam) >> kKeySeqShift);
    HeldKey& k = sg_held[seq & 0xff];
    if (seq == 0 || k.seq != seq || k.delivered) return false;
    k.delivered = true;
    if (!k.target) return false;
    QPointer<QWidget> target = k.target;
    QKeyEvent press(QEvent::KeyPress, k.key, k.mods, k.scan, k.nativeKey, k.nativeMods, k.text, k.autoRepeat);
    sg_redelivering = &press;
    {
        CallbackScope scope;
        QCoreApplication::sendEvent(target, &press);
    }
    sg_redelivering = nullptr;
    if (k.hasRelease && target) {
        QKeyEvent release(QEvent::KeyRelease, k.key, k.mods, k.scan, k.nativeKey, k.nativeMods, k.text, k.autoRepeat);
        sg_redelivering = &release;
        CallbackScope scope;
        QCoreApplication::sendEvent(target, &release);
        sg_redelivering = nullptr;
    }
    return true;
}

void DiscardKey(LPARAM lParam) {
    uint16_t seq = static_cast<uint16_t>(static_cast<uint64_t>(lParam) >> kKeySeqShift);
    HeldKey& k = sg_held[seq & 0xff];
    if (seq != 0 && k.seq == seq) k.delivered = true;
}

bool ControlKey(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // A key that makes a character acts when its WM_CHAR arrives, as the
        // platform's controls do; without TranslateMessage it does nothing.
        if (((static_cast<uint64_t>(lParam) >> kKeyCharShift) & 0xff) == 0) RedeliverKey(lParam);
        return true;
    case WM_CHAR: RedeliverKey(lParam); return true;
    case WM_SYSCHAR:
        // An Alt+character is the windows' (an MDI child's system menu, the
        // frame's menus), never text: the default procedure passes it up.
        DiscardKey(lParam);
        return false;
    default: return false;
    }
}

void InstallKeyFilter() {
    static KeyFilter* filter = nullptr;
    if (filter) return;
    filter = new KeyFilter;
    qApp->installEventFilter(filter);
}

}  // namespace platform::ui

namespace platform {

namespace {
QWidget* KeyTarget(HWND hwnd) {
    ui::Form* f = ui::FormOf(hwnd);
    return f ? f->client.data() : nullptr;
}
void PostPair(QWidget* w, int key, Qt::KeyboardModifiers mods, const QString& text) {
    QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, key, mods, text));
    QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyRelease, key, mods, text));
}
}  // namespace

void UiPostKey(HWND hwnd, int vk, bool shift, bool ctrl, bool alt) {
    QWidget* w = KeyTarget(hwnd);
    if (!w) return;
    Qt::KeyboardModifiers mods;
    if (shift) mods |= Qt::ShiftModifier;
    if (ctrl) mods |= Qt::ControlModifier;
    if (alt) mods |= Qt::AltModifier;
    int key = ui::QtKey(vk);
    if (vk == VK_TAB && shift) key = Qt::Key_Backtab;
    QString text;
    if (ctrl && vk >= 'A' && vk <= 'Z') text = QChar(vk - 'A' + 1);
    else if (vk == VK_RETURN) text = "\r";
    else if (vk == VK_ESCAPE) text = QChar(0x1b);
    else if (vk == VK_TAB) text = "\t";
    else if (vk == VK_BACK) text = "\b";
    else if (vk == VK_SPACE) text = " ";
    else if (vk == VK_OEM_MINUS) text = "-";
    else if (vk >= 'A' && vk <= 'Z' && !alt) text = QChar(shift ? vk : vk - 'A' + 'a');
    PostPair(w, key, mods, text);
}

void UiPostChar(HWND hwnd, unsigned char ch) {
    QWidget* w = KeyTarget(hwnd);
    if (!w) return;
    int key = ch >= 'a' && ch <= 'z' ? Qt::Key_A + (ch - 'a') : ch >= 'A' && ch <= 'Z' ? Qt::Key_A + (ch - 'A') : ch;
    if (ch >= 0x80) key = Qt::Key_unknown;
    PostPair(w, key, ch >= 'A' && ch <= 'Z' ? Qt::ShiftModifier : Qt::NoModifier, QString(QChar(ch)));
}

void UiPostCharacter(HWND hwnd, char32_t ch) {
    if (ch < 0x80) return UiPostChar(hwnd, static_cast<unsigned char>(ch));
    QWidget* w = KeyTarget(hwnd);
    if (!w) return;
    PostPair(w, Qt::Key_unknown, Qt::NoModifier, QString::fromUcs4(&ch, 1));
}

}  // namespace platform
