// A person at the keyboard, for the tests that use a program by keys
// alone: each key goes to whatever has the keyboard (an open menu, else
// the focused control) as the window system delivers it, shortcuts and
// menu letters first; then the program's loop runs until it has done what
// the key asked, dialog keys going to the dialog they are typed in.
#pragma once
#include <QApplication>
#include <QTest>
#include <strings.h>

#include "platform/ui.h"
#include "platform/window.h"
#include "windows.h"

namespace keyboard {

// The program's own loop step (its TranslateAndDispatch).
using Dispatch = void (*)(MSG*);

inline HWND DialogOf(HWND h) {
    for (; h; h = GetParent(h)) {
        char cls[16] = "";
        GetClassName(h, cls, sizeof cls);
        if (strcasecmp(cls, "#32770") == 0) return h;
    }
    return nullptr;
}

// The loop, for a while or until done(): false when the time ran out.
inline bool Run(Dispatch dispatch, const std::function<bool()>& done, int timeoutMs) {
    DWORD start = GetTickCount();
    while (!done()) {
        if (static_cast<int>(GetTickCount() - start) > timeoutMs) return false;
        MSG m;
        if (!PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            platform::Ui()->Wait(5);
            continue;
        }
        if (m.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(m.wParam));
            return done();
        }
        HWND dlg = DialogOf(m.hwnd);
        if (dlg && IsDialogMessage(dlg, &m)) continue;
        dispatch(&m);
    }
    return true;
}

// The program's frame in front with the keyboard, its menu bar laid out.
inline void Begin(Dispatch dispatch, HWND frame) {
    QWidget* w = platform::UiWidget(frame);
    w->activateWindow();
    Run(dispatch, [w] { return QApplication::activeWindow() == w; }, 2000);
    Run(dispatch, [] { return false; }, 100);
}

inline QWidget* Target() {
    if (QWidget* popup = QApplication::activePopupWidget()) return popup;
    if (QWidget* focus = QApplication::focusWidget()) return focus;
    return QApplication::activeWindow();
}

// A window just shown (a dialog) or shown again (the frame after it) has
// the keyboard once the desktop has made it the active window.
inline void Await(Dispatch dispatch, HWND window) {
    QWidget* w = platform::UiWidget(window);
    Run(dispatch, [w] { return QApplication::activeWindow() == w; }, 2000);
}

// One key, then the loop a moment.
inline void Press(Dispatch dispatch, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* target = Target();
    if (target) QTest::keyClick(target, key, mods);
    Run(dispatch, [] { return false; }, 60);
}

// Alt and the letter of a menu on the bar, then the letter of its item.
inline void Menu(Dispatch dispatch, char bar, char item) {
    Press(dispatch, static_cast<Qt::Key>(Qt::Key_A + (bar - 'a')), Qt::AltModifier);
    Press(dispatch, static_cast<Qt::Key>(Qt::Key_A + (item - 'a')));
}

// Text typed into the focused control.
inline void Type(Dispatch dispatch, const char* text) {
    if (QWidget* target = Target()) QTest::keyClicks(target, QString::fromUtf8(text));
    Run(dispatch, [] { return false; }, 60);
}

}  // namespace keyboard
