// The frame's menu bar drawn from its HMENU: pop-ups are filled again from
// the menu tree each time they open, so grayed and checked items are current.
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <string>

#include "form.h"
#include "platform/menu.h"
#include "platform/ui.h"

namespace platform::ui {
namespace {

void PostCommand(HWND frame, UINT id) {
#if defined(WIN16)
    PostMessage(frame, WM_COMMAND, static_cast<WPARAM>(id), 0);
#else
    PostMessage(frame, WM_COMMAND, MAKEWPARAM(id, 0), 0);
#endif
}

void Fill(QMenu* menu, HWND frame, HMENU hmenu, int depth);

QMenu* AddPopup(QWidget* owner, HWND frame, const MenuItem& it, int depth) {
    auto* sub = new QMenu(ToQ(it.text), owner);
    HMENU hsub = it.popup;
    QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, frame, hsub, depth] {
        CallbackScope scope;
        SendMessage(frame, WM_INITMENUPOPUP, HandleToW(hsub), 0);
        Fill(sub, frame, hsub, depth);
    });
    Fill(sub, frame, hsub, depth + 1);
    sub->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
    return sub;
}

void Fill(QMenu* menu, HWND frame, HMENU hmenu, int depth) {
    for (QMenu* old : menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) old->deleteLater();
    menu->clear();
    MenuRecord* m = FindMenuRecord(hmenu);
    if (!m || depth > 16) return;
    for (const MenuItem& it : m->items) {
        if (it.flags & MF_SEPARATOR) {
            menu->addSeparator();
        } else if (it.popup) {
            menu->addMenu(AddPopup(menu, frame, it, depth));
        } else {
            // "\t" separates the accelerator text, which the menu shows on the
            // right; the item's name is what stands before it.
            QString text = ToQ(it.text);
            qsizetype tab = text.indexOf('\t');
            QAction* a = menu->addAction(text.left(tab));
            if (tab >= 0) ShowShortcut(a, text.mid(tab + 1));
            a->setData(it.id);
            a->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
            if (it.flags & MF_CHECKED) {
                a->setCheckable(true);
                a->setChecked(true);
            }
            UINT id = it.id;
            QObject::connect(a, &QAction::triggered, [frame, id] { PostCommand(frame, id); });
        }
    }
}

QAction* FindAction(const QList<QAction*>& actions, UINT id) {
    for (QAction* a : actions) {
        if (a->menu()) {
            if (QAction* found = FindAction(a->menu()->actions(), id)) return found;
        } else if (!a->isSeparator() && a->data().isValid() && a->data().toUInt() == id) {
            return a;
        }
    }
    return nullptr;
}

// What the bar itself shows of a menu. The pop-ups are filled as they
// open, so a change inside one (the Window menu's list of children, which
// changes with every child's title) needs no new bar.
std::string BarKey(HMENU hmenu, const MenuRecord* m) {
    std::string key(reinterpret_cast<const char*>(&hmenu), sizeof hmenu);
    if (!m) return key;
    for (const MenuItem& it : m->items) {
        key.append(reinterpret_cast<const char*>(&it.popup), sizeof it.popup);
        key.append(reinterpret_cast<const char*>(&it.id), sizeof it.id);
        key.append(reinterpret_cast<const char*>(&it.flags), sizeof it.flags);
        key += it.text;
        key += '\0';
    }
    return key;
}

}  // namespace

void ShowShortcut(QAction* a, const QString& keys) {
    // A shortcut of the widget's own context acts only while the menu has
    // the keyboard, where the key chooses the item as its letter would.
    a->setShortcutContext(Qt::WidgetShortcut);
    a->setShortcut(QKeySequence(keys));
}

void RebuildMenuBar(Form* frame) {
    auto* mw = qobject_cast<QMainWindow*>(frame->outer.data());
    WindowRecord* rec = FindWindowRecord(frame->hwnd);
    if (!mw || !rec) return;
    QMenuBar* bar = mw->menuBar();
    MenuRecord* m = FindMenuRecord(rec->menu);
    std::string key = BarKey(rec->menu, m);
    if (key == frame->drawnBar) return;
    frame->drawnBar = std::move(key);
    for (QMenu* old : bar->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->deleteLater();
    }
    bar->clear();
    bar->setVisible(m != nullptr);
    if (!m) return;
    HWND h = frame->hwnd;
    for (const MenuItem& it : m->items) {
        if (it.flags & MF_SEPARATOR) continue;
        if (it.popup) {
            bar->addMenu(AddPopup(bar, h, it, 0));
        } else {
            QAction* a = bar->addAction(ToQ(it.text));
            a->setData(it.id);
            a->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
            UINT id = it.id;
            QObject::connect(a, &QAction::triggered, [h, id] { PostCommand(h, id); });
        }
    }
}

}  // namespace platform::ui

namespace platform {

bool UiChooseMenuItem(HWND frame, UINT id) {
    auto* mw = qobject_cast<QMainWindow*>(UiWidget(frame));
    if (!mw) return false;
    // The pop-ups are filled as they would be when opened.
    for (QAction* top : mw->menuBar()->actions())
        if (top->menu()) emit top->menu()->aboutToShow();
    QAction* a = ui::FindAction(mw->menuBar()->actions(), id);
    if (!a || !a->isEnabled()) return false;
    a->trigger();
    return true;
}

}  // namespace platform
