// The MDI client ("MDICLIENT") on QMdiArea, its children on QMdiSubWindow,
// and the default frame and child procedures.
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include "form.h"
#include "platform/menu.h"

namespace platform::ui {
namespace {

// The Window menu's list: a separator marked with this text, then one item per child.
const char kListMark[] = "\x01mdi";

struct MdiClientForm : Form {
    QMdiArea* area = nullptr;
    HMENU windowMenu = nullptr;
    UINT idFirstChild = 0;
    std::vector<HWND> created;  // creation order: the Window menu's order
    std::vector<HWND> zorder;   // front: the active child
    HWND active = nullptr;
    bool syncing = false;       // we are telling the area which child is active
    HMENU listedIn = nullptr;
};

struct MdiChildForm : Form {
    QMdiSubWindow* sub = nullptr;
    HWND clientHwnd = nullptr;
    std::chrono::steady_clock::time_point titleShown;  // when the caption last changed
    bool titleDue = false;  // a newer title waits for its turn
};

// A caption shows at most twenty new titles a second, more than anyone
// reads: a window that counts its progress in its title (a percentage
// every few milliseconds) would otherwise spend more on painting its
// caption than on its work. A change after a quiet spell shows at once,
// and the latest title always shows, at most 50 ms late.
constexpr std::chrono::milliseconds kTitleFrame{50};

// CW_USEDEFAULT of the WM_MDICREATE being carried out.
struct PendingCreate {
    bool defaultPos = false;
    bool defaultSize = false;
} sg_pending;

MdiClientForm* ClientOf(HWND h) {
    Form* f = FormOf(h);
    return f && f->kind == FormKind::MdiClient ? static_cast<MdiClientForm*>(f) : nullptr;
}
MdiChildForm* ChildOf(HWND h) {
    Form* f = FormOf(h);
    return f && f->kind == FormKind::MdiChild ? static_cast<MdiChildForm*>(f) : nullptr;
}

bool Alive(HWND h) {
    WindowRecord* r = FindWindowRecord(h);
    return r && !r->destroying;
}

HWND FrameOf(MdiClientForm* c) { return GetParent(c->hwnd); }

void UnlistChildren(MdiClientForm* c) {
    MenuRecord* m = FindMenuRecord(c->listedIn);
    c->listedIn = nullptr;
    if (!m) return;
    auto& items = m->items;
    auto mark = std::find_if(items.begin(), items.end(),
                             [](const MenuItem& it) { return (it.flags & MF_SEPARATOR) && it.text == kListMark; });
    if (mark != items.end()) items.erase(mark, items.end());
}

void ListChildren(MdiClientForm* c) {
    UnlistChildren(c);
    MenuRecord* m = FindMenuRecord(c->windowMenu);
    if (m && !c->created.empty()) {
        MenuItem sep;
        sep.flags = MF_SEPARATOR;
        sep.text = kListMark;
        m->items.push_back(sep);
        for (size_t i = 0; i < c->created.size(); ++i) {
            WindowRecord* r = FindWindowRecord(c->created[i]);
            MenuItem it;
            it.id = c->idFirstChild + static_cast<UINT>(i);
            it.flags = c->created[i] == c->active ? MF_CHECKED : 0;
            it.text = (i < 9 ? "&" : "") + std::to_string(i + 1) + " " + (r ? r->text : "");
            m->items.push_back(it);
        }
        c->listedIn = c->windowMenu;
    }
    HWND frame = FrameOf(c);
    if (Alive(frame)) DrawMenuBar(frame);
}

void SendActivate(HWND to, HWND activated, HWND deactivated) {
#if defined(WIN16)
    SendMessage(to, WM_MDIACTIVATE, to == activated ? TRUE : FALSE,
                MAKELPARAM(HandleToL(activated), HandleToL(deactivated)));
#else
    SendMessage(to, WM_MDIACTIVATE, HandleToW(deactivated), HandleToL(activated));
#endif
}

// Every change of the active child tells both windows, the one losing first.
void Activate(MdiClientForm* c, HWND child, bool tellOld = true) {
    if (child && !Alive(child)) return;
    HWND old = c->active;
    if (old == child) return;
    c->active = child;
    if (child) {
        auto& z = c->zorder;
        z.erase(std::remove(z.begin(), z.end(), child), z.end());
        z.insert(z.begin(), child);
        if (MdiChildForm* cf = ChildOf(child)) {
            c->syncing = true;
            c->area->setActiveSubWindow(cf->sub);
            c->syncing = false;
        }
    }
    HWND client = c->hwnd;
    if (old && tellOld && Alive(old)) SendActivate(old, child, old);
    if (child && Alive(child)) SendActivate(child, child, old);
    if (MdiClientForm* again = ClientOf(client)) ListChildren(again);
}

HWND NextChild(MdiClientForm* c, HWND from, bool previous) {
    std::vector<HWND> z;
    for (HWND h : c->zorder)
        if (Alive(h)) z.push_back(h);
    if (z.size() < 2) return nullptr;
    auto it = std::find(z.begin(), z.end(), from);
    if (it == z.end()) return z.front();
    if (previous) return z.back();
    return (it + 1 == z.end()) ? z.front() : *(it + 1);
}

// The offset from one cascaded or default-placed child to the next: a title
// bar's height, so that each title stays in sight.
int CascadeStep(QMdiSubWindow* sub) { return sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub) + 2; }

// Icons (minimized children) stand in rows along the client's bottom edge,
// in front of the other children; the height of those rows.
int ArrangeIcons(MdiClientForm* c) {
    QSize area = c->area->viewport()->size();
    int x = 0, y = area.height(), rowHeight = 0, used = 0;
    for (HWND h : c->created) {
        MdiChildForm* cf = Alive(h) ? ChildOf(h) : nullptr;
        if (!cf || !cf->sub->isMinimized()) continue;
        QSize s = cf->sub->size();
        if (x > 0 && x + s.width() > area.width()) {
            y -= rowHeight;
            x = rowHeight = 0;
        }
        rowHeight = std::max(rowHeight, s.height());
        cf->sub->move(x, y - s.height());
        cf->sub->raise();
        x += s.width();
        used = area.height() - y + rowHeight;
    }
    return used;
}

// The children that are not icons, back to front, each shown normal.
std::vector<QMdiSubWindow*> Arrangeable(MdiClientForm* c) {
    std::vector<QMdiSubWindow*> subs;
    for (auto it = c->zorder.rbegin(); it != c->zorder.rend(); ++it) {
        MdiChildForm* cf = Alive(*it) ? ChildOf(*it) : nullptr;
        if (!cf || cf->sub->isMinimized()) continue;
        if (cf->sub->isMaximized()) cf->sub->showNormal();
        subs.push_back(cf->sub);
    }
    return subs;
}

// The part of the client that the icons leave free.
QSize FreeArea(MdiClientForm* c, int iconRows) {
    QSize area = c->area->viewport()->size();
    return QSize(area.width(), std::max(area.height() - iconRows, area.height() / 2));
}

// Cascade as the platform does it: the children that are not icons, the
// active one in front, each offset from the one behind it by a title bar,
// all of one size that leaves the deepest reaching the free area's far
// corner; never smaller than half of it, so that with many children the
// cascade starts again at the top left. (QMdiArea's own cascade sizes each
// child from its size hint, which for our children is a bare title bar.)
void Cascade(MdiClientForm* c) {
    std::vector<QMdiSubWindow*> subs = Arrangeable(c);
    QSize area = FreeArea(c, ArrangeIcons(c));
    if (!subs.empty()) {
        int step = CascadeStep(subs.front());
        int n = static_cast<int>(subs.size());
        int w = std::max(area.width() - (n - 1) * step, area.width() / 2);
        int h = std::max(area.height() - (n - 1) * step, area.height() / 2);
        int room = std::max(1, std::min((area.width() - w) / step, (area.height() - h) / step) + 1);
        for (int i = 0; i < n; ++i) {
            int at = (i % room) * step;
            subs[static_cast<size_t>(i)]->setGeometry(at, at, w, h);
            subs[static_cast<size_t>(i)]->raise();
        }
    }
    ArrangeIcons(c);
}

// Tile: the children that are not icons in columns over the free area, the
// active one at the top left; the last columns take one child more when
// they do not divide evenly.
void Tile(MdiClientForm* c) {
    std::vector<QMdiSubWindow*> subs = Arrangeable(c);
    std::reverse(subs.begin(), subs.end());
    QSize area = FreeArea(c, ArrangeIcons(c));
    int n = static_cast<int>(subs.size());
    if (n > 0) {
        int cols = 1;
        while (cols * cols < n) ++cols;
        int i = 0;
        for (int col = 0; col < cols; ++col) {
            int inCol = n / cols + (col >= cols - n % cols ? 1 : 0);
            int x0 = area.width() * col / cols, x1 = area.width() * (col + 1) / cols;
            for (int row = 0; row < inCol; ++row, ++i) {
                int y0 = area.height() * row / inCol, y1 = area.height() * (row + 1) / inCol;
                subs[static_cast<size_t>(i)]->setGeometry(x0, y0, x1 - x0, y1 - y0);
            }
        }
    }
    ArrangeIcons(c);
}

LRESULT CreateChild(MdiClientForm* c, const MDICREATESTRUCT* mcs) {
    if (!mcs) return 0;
    DWORD style = (mcs->style & (WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE | WS_DISABLED | WS_VSCROLL | WS_HSCROLL)) |
                  WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME |
                  WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    sg_pending = PendingCreate{mcs->x == CW_USEDEFAULT, mcs->cx == CW_USEDEFAULT};
    UINT id = c->idFirstChild + static_cast<UINT>(c->created.size());
    HWND clientHwnd = c->hwnd;
    HWND child = CreateWindowEx(WS_EX_MDICHILD, mcs->szClass, mcs->szTitle, style, mcs->x, mcs->y, mcs->cx, mcs->cy,
                                c->hwnd, HandleFrom<HMENU>(id), mcs->hOwner,
                                const_cast<MDICREATESTRUCT*>(mcs));
    sg_pending = PendingCreate{};
    MdiClientForm* again = ClientOf(clientHwnd);
    if (!child || !again) return 0;
    if (style & WS_MAXIMIZE) ChildOf(child)->sub->showMaximized();
    Activate(again, child);
    return HandleToL(child);
}

void DestroyChild(MdiClientForm* c, HWND child) {
    if (!ChildOf(child)) return;
    if (c->active == child) {
        HWND next = NextChild(c, child, false);
        if (next) Activate(c, next);
        else {
            c->active = nullptr;
            SendActivate(child, nullptr, child);
        }
    }
    DestroyWindow(child);
}

LRESULT MdiClientProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    MdiClientForm* c = ClientOf(h);
    if (!c) return DefWindowProc(h, msg, wParam, lParam);
    switch (msg) {
    case WM_CREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
        if (auto* ccs = cs ? static_cast<CLIENTCREATESTRUCT*>(cs->lpCreateParams) : nullptr) {
            c->windowMenu = ccs->hWindowMenu;
            c->idFirstChild = ccs->idFirstChild;
        }
        return 0;
    }
    case WM_MDICREATE: return CreateChild(c, reinterpret_cast<const MDICREATESTRUCT*>(lParam));
    case WM_MDIDESTROY: DestroyChild(c, HandleFrom<HWND>(wParam)); return 0;
    case WM_MDIACTIVATE: {
        HWND child = HandleFrom<HWND>(wParam);
        if (ChildOf(child)) Activate(c, child);
        return 0;
    }
    case WM_MDIGETACTIVE: {
#if !defined(WIN16)
        if (lParam) *reinterpret_cast<BOOL*>(lParam) = c->active && IsZoomed(c->active);
        return HandleToL(c->active);
#else
        return MAKELRESULT(HandleToL(c->active), c->active && IsZoomed(c->active) ? 1 : 0);
#endif
    }
    case WM_MDINEXT: {
        HWND from = wParam ? HandleFrom<HWND>(wParam) : c->active;
        HWND next = NextChild(c, from, lParam != 0);
        if (next) {
            Activate(c, next);
            // The one left goes to the back, so that "next" walks through them all.
            if (MdiClientForm* again = ClientOf(h); again && lParam == 0 && from) {
                auto& z = again->zorder;
                z.erase(std::remove(z.begin(), z.end(), from), z.end());
                z.push_back(from);
            }
        }
        return 0;
    }
    case WM_MDIRESTORE:
        if (MdiChildForm* cf = ChildOf(HandleFrom<HWND>(wParam))) cf->sub->showNormal();
        return 0;
    case WM_MDIMAXIMIZE:
        if (MdiChildForm* cf = ChildOf(HandleFrom<HWND>(wParam))) cf->sub->showMaximized();
        return 0;
    case WM_MDICASCADE: Cascade(c); return TRUE;
    case WM_MDITILE: Tile(c); return TRUE;
    case WM_MDIICONARRANGE: ArrangeIcons(c); return 0;
    case WM_MDISETMENU: {
#if defined(WIN16)
        HMENU frameMenu = HandleFrom<HMENU>(LOWORD(lParam)), windowMenu = HandleFrom<HMENU>(HIWORD(lParam));
#else
        HMENU frameMenu = HandleFrom<HMENU>(wParam), windowMenu = HandleFrom<HMENU>(static_cast<uintptr_t>(lParam));
#endif
        HWND frame = FrameOf(c);
        HMENU old = GetMenu(frame);
        if (windowMenu && FindMenuRecord(windowMenu)) {
            UnlistChildren(c);
            c->windowMenu = windowMenu;
        }
        if (frameMenu && FindMenuRecord(frameMenu))
            if (WindowRecord* fr = FindWindowRecord(frame)) fr->menu = frameMenu;  // drawn at DrawMenuBar
        ListChildren(c);
        return HandleToL(old);
    }
    default: return DefWindowProc(h, msg, wParam, lParam);
    }
}

}  // namespace

Form* MakeMdiClientForm(WindowRecord* rec, QWidget* parent) {
    auto* c = new MdiClientForm;
    c->kind = FormKind::MdiClient;
    c->area = new QMdiArea(parent);
    c->area->setActivationOrder(QMdiArea::StackingOrder);
    c->outer = c->client = c->area;
    HWND h = rec->hwnd;
    QObject::connect(c->area, &QMdiArea::subWindowActivated, [h](QMdiSubWindow* sub) {
        MdiClientForm* cf = ClientOf(h);
        // A null sub-window means the frame lost the focus: the active child stays.
        if (!cf || cf->syncing || !sub) return;
        HWND child = WindowOfWidget(sub);
        if (child && child != cf->active) {
            CallbackScope scope;
            Activate(cf, child);
        }
    });
    // Covering the frame from the start: the frame's WM_SIZE keeps it so.
    if (parent && rec->rect.right == rec->rect.left) rec->rect = RECT{0, 0, parent->width(), parent->height()};
    return c;
}

Form* MakeMdiChildForm(WindowRecord* rec) {
    MdiClientForm* c = ClientOf(rec->parent);
    auto* f = new MdiChildForm;
    f->kind = FormKind::MdiChild;
    f->clientHwnd = rec->parent;
    auto* container = new QWidget;
    container->setAutoFillBackground(true);
    f->sub = c->area->addSubWindow(container);
    f->sub->setAttribute(Qt::WA_DeleteOnClose, false);
    f->sub->setWindowTitle(ToQ(rec->text));
    f->outer = f->sub;
    f->client = container;
    QSize area = c->area->viewport()->size();
    int w = rec->rect.right - rec->rect.left, h = rec->rect.bottom - rec->rect.top;
    if (sg_pending.defaultSize || w <= 0 || h <= 0) {
        w = std::max(area.width() * 3 / 4, 240);
        h = std::max(area.height() * 3 / 4, 160);
    }
    f->sub->resize(w, h);
    if (!sg_pending.defaultPos) {
        f->sub->move(rec->rect.left, rec->rect.top);
    } else {
        // Default places cascade from the top left by a title bar's height.
        int step = CascadeStep(f->sub);
        int room = std::max(1, std::min((area.width() - w) / step, (area.height() - h) / step) + 1);
        int n = static_cast<int>(c->created.size()) % room;
        f->sub->move(n * step, n * step);
    }
    c->created.push_back(rec->hwnd);
    c->zorder.push_back(rec->hwnd);
    f->sub->hide();
    return f;
}

void MdiChildGone(Form* f) {
    auto* cf = static_cast<MdiChildForm*>(f);
    MdiClientForm* c = ClientOf(cf->clientHwnd);
    if (!c) return;
    auto drop = [&](std::vector<HWND>& v) { v.erase(std::remove(v.begin(), v.end(), f->hwnd), v.end()); };
    drop(c->created);
    drop(c->zorder);
    c->syncing = true;
    c->area->removeSubWindow(cf->sub);
    c->syncing = false;
    if (!Alive(c->hwnd)) return;
    if (c->active == f->hwnd) {
        c->active = nullptr;
        for (HWND h : c->zorder)
            if (Alive(h)) {
                Activate(c, h, false);
                break;
            }
    }
    if (ClientOf(cf->clientHwnd)) ListChildren(c);
}

void ShowTitle(MdiChildForm* cf) {
    cf->titleDue = false;
    cf->titleShown = std::chrono::steady_clock::now();
    if (WindowRecord* r = FindWindowRecord(cf->hwnd)) cf->sub->setWindowTitle(ToQ(r->text));
}

void MdiChildTitleChanged(Form* f) {
    auto* cf = static_cast<MdiChildForm*>(f);
    if (!cf->titleDue) {
        auto since = std::chrono::steady_clock::now() - cf->titleShown;
        if (since >= kTitleFrame) {
            ShowTitle(cf);
        } else {
            cf->titleDue = true;
            HWND hwnd = cf->hwnd;
            auto wait = std::chrono::ceil<std::chrono::milliseconds>(kTitleFrame - since);
            QTimer::singleShot(wait, cf->sub, [hwnd] {
                if (MdiChildForm* due = ChildOf(hwnd)) ShowTitle(due);
            });
        }
    }
    if (MdiClientForm* c = ClientOf(cf->clientHwnd)) ListChildren(c);
}

void RegisterMdiClientClass(HINSTANCE inst) {
    WNDCLASS wc{};
    wc.lpfnWndProc = MdiClientProc;
    wc.hInstance = inst;
    wc.lpszClassName = "MDICLIENT";
    RegisterClass(&wc);
}

// The child's system menu (Alt+-): its items are system commands to the child.
void ShowSystemMenu(HWND child) {
    MdiChildForm* cf = ChildOf(child);
    if (!cf) return;
    QMdiSubWindow* sub = cf->sub;
    bool minimized = sub->isMinimized(), maximized = sub->isMaximized();
    auto* menu = new QMenu(sub);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    struct Item {
        const char* text;
        const char* keys;
        UINT cmd;
        bool enabled;
    } const items[] = {
        {"&Restore", nullptr, SC_RESTORE, minimized || maximized},
        {"&Move", nullptr, SC_MOVE, !maximized},
        {"&Size", nullptr, SC_SIZE, !minimized && !maximized},
        {"Mi&nimize", nullptr, SC_MINIMIZE, !minimized},
        {"Ma&ximize", nullptr, SC_MAXIMIZE, !maximized},
        {nullptr, nullptr, 0, false},
        {"&Close", "Ctrl+F4", SC_CLOSE, true},
        {nullptr, nullptr, 0, false},
        {"Nex&t", "Ctrl+F6", SC_NEXTWINDOW, true},
    };
    for (const Item& it : items) {
        if (!it.text) {
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(it.text);
        a->setEnabled(it.enabled);
        if (it.keys) ShowShortcut(a, it.keys);
        UINT cmd = it.cmd;
        QObject::connect(a, &QAction::triggered, [child, cmd] { PostMessage(child, WM_SYSCOMMAND, cmd, 0); });
    }
    menu->popup(sub->mapToGlobal(QPoint(0, minimized ? sub->height() : CascadeStep(sub))));
}

// Moving and sizing by keyboard, as the sub-window's own menu starts them.
void Interact(HWND child, const char* text) {
    MdiChildForm* cf = ChildOf(child);
    if (!cf || !cf->sub->systemMenu()) return;
    for (QAction* a : cf->sub->systemMenu()->actions())
        if (a->text() == QLatin1String(text)) a->trigger();
}

}  // namespace platform::ui

using namespace platform;
using namespace platform::ui;

LRESULT DefFrameProc(HWND hwnd, HWND client, UINT msg, WPARAM wParam, LPARAM lParam) {
    MdiClientForm* c = ClientOf(client);
    switch (msg) {
    case WM_COMMAND: {
        UINT id = LOWORD(wParam);
        if (c && id >= c->idFirstChild && id < c->idFirstChild + c->created.size()) {
            HWND child = c->created[id - c->idFirstChild];
            if (IsIconic(child)) SendMessage(client, WM_MDIRESTORE, HandleToW(child), 0);
            Activate(c, child);
            return 0;
        }
        break;
    }
    case WM_SIZE:
        if (IsWindow(client)) MoveWindow(client, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        return 0;
    case WM_SETFOCUS:
        if (c && c->active) SetFocus(c->active);
        return 0;
    default: break;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

LRESULT DefMDIChildProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND client = GetParent(hwnd);
    switch (msg) {
    case WM_CLOSE: SendMessage(client, WM_MDIDESTROY, HandleToW(hwnd), 0); return 0;
    case WM_SYSCOMMAND:
        switch (wParam & 0xfff0) {
        case SC_CLOSE: SendMessage(hwnd, WM_CLOSE, 0, 0); return 0;
        case SC_NEXTWINDOW: SendMessage(client, WM_MDINEXT, HandleToW(hwnd), 0); return 0;
        case SC_PREVWINDOW: SendMessage(client, WM_MDINEXT, HandleToW(hwnd), 1); return 0;
        case SC_RESTORE: SendMessage(client, WM_MDIRESTORE, HandleToW(hwnd), 0); return 0;
        case SC_MAXIMIZE: SendMessage(client, WM_MDIMAXIMIZE, HandleToW(hwnd), 0); return 0;
        case SC_MINIMIZE:
            if (MdiChildForm* cf = ChildOf(hwnd)) cf->sub->showMinimized();
            if (MdiClientForm* c = ClientOf(client)) ArrangeIcons(c);
            return 0;
        case SC_MOVE: Interact(hwnd, "&Move"); return 0;
        case SC_SIZE: Interact(hwnd, "&Size"); return 0;
        case SC_KEYMENU:
            if (lParam == '-') ShowSystemMenu(hwnd);
            return 0;
        default: return 0;
        }
    case WM_SYSCHAR:
        // Alt+- opens the child's system menu; other keys are the frame's.
        if (wParam == '-') return SendMessage(hwnd, WM_SYSCOMMAND, SC_KEYMENU, '-');
        return DefWindowProc(hwnd, msg, wParam, lParam);
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}
