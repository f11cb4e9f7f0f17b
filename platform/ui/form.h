// The UI half's object behind each window: the widgets that give a window
// record its visible form, and the helpers every control shares.
#pragma once
#include <QPointer>
#include <QString>
#include <QWidget>
class QAction;
class QAbstractItemDelegate;
#include <cstring>
#include <string>
#include <vector>

#include "platform/window.h"
#include "windows.h"

namespace platform::ui {

enum class FormKind { Frame, MdiClient, MdiChild, Child, Dialog, Edit, ListBox, Button, Static };

struct Form {
    virtual ~Form() = default;
    HWND hwnd = nullptr;
    FormKind kind = FormKind::Child;
    QPointer<QWidget> outer;   // what is moved, shown and hidden
    QPointer<QWidget> client;  // holds the child windows; its size is the client rect
    HFONT font = nullptr;
    // A frame's menu bar as last drawn: its menu and top-level items.
    std::string drawnBar;
};

Form* FormOf(HWND hwnd);
// The window a widget belongs to (the widget or a parent short of the next
// top-level widget carries it), or null for widgets that are not ours.
HWND WindowOfWidget(QWidget* w);
// Marks the widget (and the ones it is made of) as the window's.
void TagWidget(QWidget* w, HWND hwnd);
// The widget that children of this window go into (null: none).
QWidget* ParentWidgetFor(HWND parent);

// Text in the personality's code page (codepage.cpp): UTF-8 in the 32-bit
// one, one byte per character in the 16-bit one. Every byte string comes
// back from FromQ(ToQ(s)) unchanged.
QString ToQ(const char* s, size_t n);
inline QString ToQ(const std::string& s) { return ToQ(s.data(), s.size()); }
inline QString ToQ(const char* s) { return s ? ToQ(s, std::strlen(s)) : QString(); }
std::string FromQ(QStringView q);
// The length of FromQ(q), without making it.
size_t ByteLength(QStringView q);
// How many of q's characters (UTF-16 units) the first `bytes` bytes of
// FromQ(q) stand for; a count inside a character's bytes takes the whole.
qsizetype CharsForBytes(QStringView q, size_t bytes);
// The text as it shows, for other programs: a byte that is not UTF-8 is the
// replacement mark alone, without what records the byte.
QString Shown(QStringView q);
// Copies into a caller's buffer of max bytes (NUL included); the length copied.
int CopyOut(const std::string& s, char* buf, int max);

// Handles in message parameters.
inline LPARAM HandleToL(const void* h) { return static_cast<LPARAM>(reinterpret_cast<uintptr_t>(h)); }
inline WPARAM HandleToW(const void* h) { return static_cast<WPARAM>(reinterpret_cast<uintptr_t>(h)); }
template <typename H>
H HandleFrom(uintptr_t v) {
    return reinterpret_cast<H>(v);
}

// WM_COMMAND from a control to its parent, packed as the personality packs it.
void NotifyParent(HWND control, int code);
LRESULT SendCommand(HWND to, UINT id, UINT code, HWND control);

// Program code runs inside a toolkit callback: widgets are deleted only when
// no such callback is on the stack.
class CallbackScope {
public:
    CallbackScope();
    ~CallbackScope();
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;
};
// Hides the widget and deletes it once it is safe to.
void DeleteWidgetLater(QWidget* w);

// Runs the message loop (with IsDialogMessage for dlg, if given) until
// ended() is true. FALSE when WM_QUIT arrived (it is posted again).
bool RunModalLoop(const std::function<bool()>& ended, HWND dlg = nullptr);
// Wakes a waiting GetMessage after something that is not a message changed.
void WakeLoop();

// Draws a list's lines on a grid of cells (gridtext.cpp): a list in a
// fixed-pitch font takes it, so that its columns line up for any script.
QAbstractItemDelegate* NewGridDelegate(QObject* parent);

// A QFont for a font handle (the stock fixed-pitch ones and the default).
QFont FontFor(HFONT h);
void ApplyFont(Form* f, HFONT h);

// Re-delivers to its widget the toolkit key event behind a WM_KEYDOWN or
// WM_CHAR that reached a control; false if there is none (or it was done).
bool RedeliverKey(LPARAM lParam);
// Marks the key behind a WM_KEYDOWN or WM_CHAR as handled without it.
void DiscardKey(LPARAM lParam);
// The key handling shared by our controls: WM_KEYDOWN without a character
// and WM_CHAR go back to the widget. True if msg was one of those.
bool ControlKey(UINT msg, WPARAM wParam, LPARAM lParam);
void InstallKeyFilter();

// Per-kind construction, called from the backend's WindowCreated.
Form* MakeEditForm(WindowRecord* rec, QWidget* parent);
Form* MakeListBoxForm(WindowRecord* rec, QWidget* parent);
Form* MakeButtonForm(WindowRecord* rec, QWidget* parent);
Form* MakeStaticForm(WindowRecord* rec, QWidget* parent);
Form* MakeMdiClientForm(WindowRecord* rec, QWidget* parent);
Form* MakeMdiChildForm(WindowRecord* rec);
Form* MakeDialogForm(WindowRecord* rec);
void MdiChildGone(Form* child);
void MdiChildTitleChanged(Form* child);
void RegisterControlClasses();
void RegisterDialogClass();
// The frame's menu bar from its HMENU.
void RebuildMenuBar(Form* frame);
// Shows the keys beside a menu item (and gives them to a screen reader as
// its shortcut) without making them a shortcut of the toolkit's: the
// message loop's accelerators are the ones that act.
void ShowShortcut(QAction* a, const QString& keys);
void TextChangedControl(Form* f, WindowRecord* rec);

// Accessibility (access.cpp): a caption as a screen reader reads it (no
// mnemonic marks); a new control named by its label or its window's title;
// a dialog's template made whole (radio groups, group boxes); a caption
// changed (the names that follow it); the radio group a button is in.
QString AccessibleText(const std::string& caption);
// A list line as it is read: a line of columns padded with blanks reads
// with its columns apart ("12-Mar-24, Ann Lee, Lunch"), without the padding.
QString SpokenLine(const QString& line);
void ControlCreated(WindowRecord* rec);
void DialogControlsCreated(HWND dlg);
void CaptionChanged(WindowRecord* rec);
std::vector<HWND> RadioGroupOf(HWND radio);
// A control's place in its window's client, wherever its widget sits (a
// group box holds the widgets of the controls inside it).
QPoint ClientToWidgetParent(Form* f, QPoint p);
QPoint WidgetParentToClient(Form* f, QPoint p);

}  // namespace platform::ui
