// The Qt backend of the window system: forms for window records, waiting
// on the reactor's behalf inside Qt's event processing, deferred deletion.
#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QResizeEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <strings.h>

#include <vector>

#include "form.h"
#include "platform/gdi.h"
#include "platform/reactor.h"
#include "platform/ui.h"

namespace platform::ui {

// Desktop notifications (notify.cpp).
bool QtBackendNotify(const char* app, const char* summary, const char* body);

namespace {

const char kHwndProperty[] = "platform_hwnd";
int sg_callbackDepth = 0;
std::vector<QPointer<QWidget>>& Doomed() {
    static std::vector<QPointer<QWidget>> v;
    return v;
}

void FlushDeletes() {
    if (sg_callbackDepth > 0) return;
    auto doomed = std::move(Doomed());
    Doomed().clear();
    for (QPointer<QWidget>& w : doomed) delete w.data();  // a parent deleted first took its children along
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

HWND TaggedHwnd(QObject* o) {
    QVariant v = o->property(kHwndProperty);
    return v.isValid() ? HandleFrom<HWND>(v.toULongLong()) : nullptr;
}

void UpdateRect(Form* f) {
    WindowRecord* rec = FindWindowRecord(f->hwnd);
    if (!rec || !f->outer) return;
    QRect g = f->outer->isWindow() ? f->outer->frameGeometry() : f->outer->geometry();
    if (!f->outer->isWindow()) g.moveTopLeft(WidgetParentToClient(f, g.topLeft()));
    rec->rect = RECT{g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
}

// Resizes, moves and closes of our widgets become the window's messages.
class FormFilter : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        QEvent::Type t = e->type();
        if (t != QEvent::Resize && t != QEvent::Move && t != QEvent::Close && t != QEvent::WindowStateChange)
            return false;
        HWND h = TaggedHwnd(o);
        Form* f = FormOf(h);
        if (!f) return false;
        if (t == QEvent::Move && o == f->outer) {
            UpdateRect(f);
        } else if (t == QEvent::Resize && o == f->client) {
            UpdateRect(f);
            QSize s = static_cast<QResizeEvent*>(e)->size();
            WPARAM kind = SIZE_RESTORED;
            if (f->outer && f->outer->isMaximized()) kind = SIZE_MAXIMIZED;
            if (f->outer && f->outer->isMinimized()) kind = SIZE_MINIMIZED;
            CallbackScope scope;
            SendMessage(h, WM_SIZE, kind, MAKELPARAM(s.width(), s.height()));
        } else if (t == QEvent::Close && o == f->outer &&
                   (f->kind == FormKind::Frame || f->kind == FormKind::MdiChild || f->kind == FormKind::Dialog)) {
            // The close box asks the window; its procedure decides.
            e->ignore();
            CallbackScope scope;
            SendMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0);
            return true;
        } else if (t == QEvent::WindowStateChange && o == f->outer) {
            if (WindowRecord* rec = FindWindowRecord(h)) {
                rec->style &= ~(WS_MAXIMIZE | WS_MINIMIZE);
                if (f->outer->isMaximized()) rec->style |= WS_MAXIMIZE;
                if (f->outer->isMinimized()) rec->style |= WS_MINIMIZE;
            }
        }
        return false;
    }
};

FormFilter* Filter() {
    static FormFilter* f = new FormFilter;
    return f;
}

class QtBackend : public UiBackend {
public:
    void Start() {
        if (m_notifier) return;
        m_notifier = new QSocketNotifier(ReactorFd(), QSocketNotifier::Read);
        QObject::connect(m_notifier, &QSocketNotifier::activated, [] { RunReactor(); });
        m_timer = new QTimer;
        m_timer->setSingleShot(true);
        QObject::connect(m_timer, &QTimer::timeout, [] { RunReactor(); });
    }
    void Stop() {
        delete m_notifier;
        delete m_timer;
        m_notifier = nullptr;
        m_timer = nullptr;
    }

    void WindowCreated(WindowRecord* rec) override {
        const char* cls = rec->cls->name.c_str();
        bool child = (rec->style & WS_CHILD) != 0;
        QWidget* parent = child ? ParentWidgetFor(rec->parent) : nullptr;
        Form* parentForm = FormOf(rec->parent);
        Form* f;
        if (strcasecmp(cls, "EDIT") == 0) f = MakeEditForm(rec, parent);
        else if (strcasecmp(cls, "LISTBOX") == 0) f = MakeListBoxForm(rec, parent);
        else if (strcasecmp(cls, "BUTTON") == 0) f = MakeButtonForm(rec, parent);
        else if (strcasecmp(cls, "STATIC") == 0) f = MakeStaticForm(rec, parent);
        else if (strcasecmp(cls, "MDICLIENT") == 0) f = MakeMdiClientForm(rec, parent);
        else if (child && (rec->exStyle & WS_EX_MDICHILD) && parentForm && parentForm->kind == FormKind::MdiClient)
            f = MakeMdiChildForm(rec);
        else if (strcasecmp(cls, "#32770") == 0) f = MakeDialogForm(rec);
        else if (child) f = MakeChild(rec, parent);
        else f = MakeFrame(rec);
        f->hwnd = rec->hwnd;
        rec->form = f;
        for (QWidget* w : {f->outer.data(), f->client.data()}) {
            if (!w) continue;
            TagWidget(w, rec->hwnd);
            w->installEventFilter(Filter());
        }
        if (rec->cls->hIcon && f->outer) SetIcon(f, rec->cls->hIcon);
        if (f->kind == FormKind::Frame && rec->menu) RebuildMenuBar(f);
        if (f->kind != FormKind::MdiChild && f->kind != FormKind::Dialog) Place(f, rec);
        if (child && f->outer && f->kind != FormKind::MdiChild) f->outer->hide();
        UpdateRect(f);
        if (child) ControlCreated(rec);
    }

    void WindowDestroyed(WindowRecord* rec) override {
        Form* f = static_cast<Form*>(rec->form);
        if (!f) return;
        if (f->kind == FormKind::MdiChild) MdiChildGone(f);
        rec->form = nullptr;
        for (QWidget* w : {f->outer.data(), f->client.data()})
            if (w) w->setProperty(kHwndProperty, QVariant());
        if (f->outer) DeleteWidgetLater(f->outer);
        delete f;
    }

    void TextChanged(WindowRecord* rec) override {
        Form* f = static_cast<Form*>(rec->form);
        if (!f || !f->outer) return;
        CaptionChanged(rec);
        switch (f->kind) {
        case FormKind::Frame:
        case FormKind::Dialog: f->outer->setWindowTitle(ToQ(rec->text)); break;
        case FormKind::MdiChild: MdiChildTitleChanged(f); break;
        default: TextChangedControl(f, rec); break;
        }
    }

    void ShowWindow(WindowRecord* rec, int cmd) override {
        Form* f = static_cast<Form*>(rec->form);
        if (!f || !f->outer) return;
        QWidget* w = f->outer;
        switch (cmd) {
        case SW_HIDE: w->hide(); break;
        case SW_SHOWMAXIMIZED: w->showMaximized(); break;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
        case SW_SHOWMINNOACTIVE: w->showMinimized(); break;
        case SW_RESTORE: w->showNormal(); break;
        default:
            if (w->isMinimized() || w->isMaximized()) w->show();
            else w->show();
            break;
        }
    }

    void MoveWindow(WindowRecord* rec, int x, int y, int w, int h) override {
        Form* f = static_cast<Form*>(rec->form);
        if (!f || !f->outer) return;
        if (f->outer->isWindow()) {
            f->outer->move(x, y);
            f->outer->resize(std::max(w, 1), std::max(h, 1));
        } else {
            f->outer->setGeometry(QRect(ClientToWidgetParent(f, QPoint(x, y)), QSize(std::max(w, 0), std::max(h, 0))));
        }
        UpdateRect(f);
    }

    bool Notify(const char* app, const char* summary, const char* body) override {
        return QtBackendNotify(app, summary, body);
    }

    bool FontMetrics(HFONT font, TEXTMETRIC* ptm) override {
        QFontMetrics fm(FontFor(font));
        ptm->tmHeight = fm.height();
        ptm->tmAscent = fm.ascent();
        ptm->tmDescent = fm.descent();
        ptm->tmExternalLeading = fm.leading();
        ptm->tmAveCharWidth = fm.averageCharWidth();
        ptm->tmMaxCharWidth = fm.maxWidth();
        ptm->tmWeight = FontFor(font).weight() >= QFont::Bold ? 700 : 400;
        ptm->tmPitchAndFamily = QFontInfo(FontFor(font)).fixedPitch() ? 0 : 1;  // as Windows has it: bit 0 set is variable
        return true;
    }

    bool ClientRect(WindowRecord* rec, RECT* rc) override {
        Form* f = static_cast<Form*>(rec->form);
        if (!f || !f->client) return false;
        *rc = RECT{0, 0, f->client->width(), f->client->height()};
        return true;
    }

    void EnableWindow(WindowRecord* rec, bool enable) override {
        Form* f = static_cast<Form*>(rec->form);
        // A disabled top-level widget would disable its dialogs with it: the
        // modal dialogs block the owner's input themselves.
        if (!f || !f->outer || f->outer->isWindow()) return;
        f->outer->setEnabled(enable);
    }

    HWND SetFocus(HWND hwnd) override {
        HWND old = GetFocus();
        Form* f = FormOf(hwnd);
        if (f && f->client) {
            QWidget* target = f->client;
            if (f->kind == FormKind::MdiChild && f->outer) static_cast<QMdiSubWindow*>(f->outer.data())->setFocus();
            target->setFocus(Qt::OtherFocusReason);
        }
        return old;
    }

    void ActivateWindow(WindowRecord* rec) override {
        // A dialog's owner gets the keyboard back when the dialog ends, as
        // the desktop gives it back: the keys typed next go where the user
        // was, not to whatever window the desktop picks.
        Form* f = static_cast<Form*>(rec->form);
        if (f && f->outer && f->outer->window()->isVisible()) f->outer->window()->activateWindow();
    }

    HWND GetFocus() override {
        QWidget* w = QApplication::focusWidget();
        return w ? WindowOfWidget(w) : nullptr;
    }

    void MenuChanged(WindowRecord* rec) override {
        Form* f = static_cast<Form*>(rec->form);
        if (f && f->kind == FormKind::Frame) RebuildMenuBar(f);
    }

    int MessageBox(HWND owner, const char* text, const char* caption, UINT type) override;
    BOOL FileDialog(bool save, tagOFN* ofn) override;
    void Beep(UINT) override { QApplication::beep(); }

    void Wait(int timeoutMs) override {
        FlushDeletes();
        int t = ReactorNextTimeoutMs();
        if (timeoutMs >= 0 && (t < 0 || timeoutMs < t)) t = timeoutMs;
        if (t == 0) {
            Poll();
            return;
        }
        if (t > 0 && m_timer) m_timer->start(t);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (m_timer) m_timer->stop();
        FlushDeletes();
    }

    void Poll() override {
        // The toolkit's turn runs the reactor (deadlines included) when a
        // descriptor is ready; only when it did not is it run here.
        unsigned runs = s_reactorRuns;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (runs == s_reactorRuns) RunReactor();
        FlushDeletes();
    }

private:
    static void RunReactor() {
        CallbackScope scope;
        ++s_reactorRuns;
        ReactorRunOnce(0);
    }

    static inline unsigned s_reactorRuns = 0;

    static Form* MakeChild(WindowRecord* rec, QWidget* parent) {
        auto* f = new Form;
        f->kind = FormKind::Child;
        f->outer = f->client = new QWidget(parent);
        f->client->setAutoFillBackground(true);
        return f;
    }

    static Form* MakeFrame(WindowRecord* rec) {
        auto* f = new Form;
        f->kind = FormKind::Frame;
        auto* mw = new QMainWindow;
        mw->setWindowTitle(ToQ(rec->text));
        auto* central = new QWidget(mw);
        mw->setCentralWidget(central);
        f->outer = mw;
        f->client = central;
        return f;
    }

    static void Place(Form* f, WindowRecord* rec) {
        int w = rec->rect.right - rec->rect.left, h = rec->rect.bottom - rec->rect.top;
        if (f->outer->isWindow()) {
            // CW_USEDEFAULT arrives as 0: a size that fits most screens, placed by the desktop.
            f->outer->resize(w > 0 ? w : 800, h > 0 ? h : 600);
            if (rec->rect.left || rec->rect.top) f->outer->move(rec->rect.left, rec->rect.top);
        } else {
            f->outer->setGeometry(rec->rect.left, rec->rect.top, std::max(w, 0), std::max(h, 0));
        }
    }

    static void SetIcon(Form* f, HICON icon) {
        const GdiObject* o = FindGdiObject(icon);
        if (!o || !o->data) return;
        QPixmap pm;
        if (pm.loadFromData(static_cast<const uchar*>(o->data), static_cast<uint>(o->size))) f->outer->setWindowIcon(QIcon(pm));
    }

    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_timer = nullptr;
};

QtBackend& Backend() {
    static QtBackend b;
    return b;
}

}  // namespace

Form* FormOf(HWND hwnd) {
    WindowRecord* rec = FindWindowRecord(hwnd);
    return rec ? static_cast<Form*>(rec->form) : nullptr;
}

HWND WindowOfWidget(QWidget* w) {
    for (; w; w = w->parentWidget()) {
        if (HWND h = TaggedHwnd(w)) return FindWindowRecord(h) ? h : nullptr;
        if (w->isWindow()) break;
    }
    return nullptr;
}

void TagWidget(QWidget* w, HWND hwnd) { w->setProperty(kHwndProperty, QVariant::fromValue<qulonglong>(reinterpret_cast<uintptr_t>(hwnd))); }

QWidget* ParentWidgetFor(HWND parent) {
    Form* f = FormOf(parent);
    return f ? f->client.data() : nullptr;
}

namespace {
// The widget a control's coordinates are given in, and the one its widget
// is in, when they differ.
bool Regrouped(Form* f, QWidget** client, QWidget** holder) {
    WindowRecord* r = f && f->outer ? FindWindowRecord(f->hwnd) : nullptr;
    *client = r ? ParentWidgetFor(r->parent) : nullptr;
    *holder = f && f->outer ? f->outer->parentWidget() : nullptr;
    return *client && *holder && *client != *holder && (*client)->isAncestorOf(*holder);
}
}  // namespace

QPoint ClientToWidgetParent(Form* f, QPoint p) {
    QWidget *client, *holder;
    return Regrouped(f, &client, &holder) ? holder->mapFrom(client, p) : p;
}

QPoint WidgetParentToClient(Form* f, QPoint p) {
    QWidget *client, *holder;
    return Regrouped(f, &client, &holder) ? holder->mapTo(client, p) : p;
}

int CopyOut(const std::string& s, char* buf, int max) {
    if (!buf || max <= 0) return 0;
    size_t n = std::min(s.size(), static_cast<size_t>(max - 1));
    std::memcpy(buf, s.data(), n);
    buf[n] = 0;
    return static_cast<int>(n);
}

LRESULT SendCommand(HWND to, UINT id, UINT code, HWND control) {
#if defined(WIN16)
    return SendMessage(to, WM_COMMAND, static_cast<WPARAM>(id), MAKELPARAM(HandleToL(control), code));
#else
    return SendMessage(to, WM_COMMAND, MAKEWPARAM(id, code), HandleToL(control));
#endif
}

void NotifyParent(HWND control, int code) {
    WindowRecord* rec = FindWindowRecord(control);
    if (!rec || !rec->parent || rec->destroying) return;
    CallbackScope scope;
    SendCommand(rec->parent, static_cast<UINT>(rec->id), static_cast<UINT>(code), control);
}

CallbackScope::CallbackScope() { ++sg_callbackDepth; }
CallbackScope::~CallbackScope() { --sg_callbackDepth; }

void DeleteWidgetLater(QWidget* w) {
    if (!w) return;
    w->hide();
    Doomed().push_back(w);
}

void WakeLoop() { PostMessage(nullptr, WM_NULL, 0, 0); }

bool RunModalLoop(const std::function<bool()>& ended, HWND dlg) {
    while (!ended()) {
        MSG m;
        if (!GetMessage(&m, nullptr, 0, 0)) {
            PostQuitMessage(static_cast<int>(m.wParam));
            return false;
        }
        if (dlg && IsDialogMessage(dlg, &m)) continue;
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    return true;
}

QFont FontFor(HFONT h) {
    const GdiObject* o = FindGdiObject(h);
    if (o && o->kind == GdiObject::Font &&
        (o->stockId == ANSI_FIXED_FONT || o->stockId == SYSTEM_FIXED_FONT || o->stockId == OEM_FIXED_FONT))
        return QFontDatabase::systemFont(QFontDatabase::FixedFont);
    return QApplication::font();
}

void ApplyFont(Form* f, HFONT h) {
    f->font = h;
    if (f->client) f->client->setFont(FontFor(h));
    if (f->outer && f->outer != f->client) f->outer->setFont(FontFor(h));
}

int QtBackendMessageBox(HWND owner, const char* text, const char* caption, UINT type);
BOOL QtBackendFileDialog(bool save, tagOFN* ofn);

int QtBackend::MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    return QtBackendMessageBox(owner, text, caption, type);
}
BOOL QtBackend::FileDialog(bool save, tagOFN* ofn) { return QtBackendFileDialog(save, ofn); }

}  // namespace platform::ui

namespace platform {

void UiSetUp(int& argc, char** argv) {
    if (!qApp) new QApplication(argc, argv);
    static_cast<QApplication*>(QCoreApplication::instance())->setQuitOnLastWindowClosed(false);
    ui::Backend().Start();
    SetUiBackend(&ui::Backend());
    ui::RegisterControlClasses();
    ui::RegisterDialogClass();
    ui::InstallKeyFilter();
}

void UiSetUpForTests() {
    static int argc = 1;
    static char arg0[] = "test";
    static char* argv[] = {arg0, nullptr};
    UiSetUp(argc, argv);
}

void UiTearDown() {
    // Windows the program left behind go before the toolkit does.
    for (HWND h : AllWindows())
        if (IsWindow(h) && !GetParent(h)) DestroyWindow(h);
    for (HWND h : AllWindows())
        if (IsWindow(h)) DestroyWindow(h);
    ui::FlushDeletes();
    SetUiBackend(nullptr);
    ui::Backend().Stop();
}

QWidget* UiWidget(HWND hwnd) {
    ui::Form* f = ui::FormOf(hwnd);
    return f ? f->outer.data() : nullptr;
}

bool UiScreenshot(HWND hwnd, const char* pngPath) {
    QWidget* w = UiWidget(hwnd);
    if (!w || !pngPath) return false;
    return w->grab().save(QString::fromLocal8Bit(pngPath), "PNG");
}

}  // namespace platform
