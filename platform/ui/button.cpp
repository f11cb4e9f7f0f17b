// Push buttons, default push buttons, check boxes, radio buttons and group
// boxes ("BUTTON"), and labels ("STATIC").
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "form.h"

namespace platform::ui {
namespace {

// Puts Qt widgets behind the push button, check box, radio button, group box and label windows.
// The two factories build a widget from the record's style and text, and the window procedures
// turn messages into calls on it. Clicks travel the other way, from the widget's clicked signal to
// the parent as BN_CLICKED. A button form has just one of its three widget pointers set, so later
// code tests the pointers instead of the style. RegisterControlClasses has to run before a window
// of these classes is created.
struct ButtonForm : Form {
    QPushButton* push = nullptr;
    QAbstractButton* check = nullptr;  // a check box or a radio button
    QGroupBox* group = nullptr;
};

struct StaticForm : Form {
    QLabel* label = nullptr;
};

// The kind tag is what makes the downcast valid, so a form may be tagged Button only if it was
// allocated as a ButtonForm. A window without a form, or with another kind, gives null.
ButtonForm* ButtonOf(HWND h) {
    Form* f = FormOf(h);
    return f && f->kind == FormKind::Button ? static_cast<ButtonForm*>(f) : nullptr;
}

// A label shows "&x" as an underlined x and "&&" as "&".
QString LabelText(const std::string& s, bool noPrefix) {
    QString t = ToQ(s);
    // The label is set to rich text, so even text without prefixes is escaped, or a "<" in it
    // could start a tag.
    if (noPrefix) return t.toHtmlEscaped();
    QString out;
    for (qsizetype i = 0; i < t.size(); ++i) {
        // "&File" becomes an underlined F and "ile", "A&&B" becomes "A&B", and an & at the very
        // end has nothing to mark and stays.
        if (t[i] == '&' && i + 1 < t.size()) {
            ++i;
            QString n = QString(t[i]).toHtmlEscaped();
            out += t[i] == '&' ? n : "<u>" + n + "</u>";
        } else {
            out += QString(t[i]).toHtmlEscaped();
        }
    }
    return out;
}

LRESULT ButtonProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    ButtonForm* b = ButtonOf(h);
    if (!b) return DefWindowProc(h, msg, wParam, lParam);
    switch (msg) {
    case BM_GETCHECK: return b->check && b->check->isChecked() ? 1 : 0;
    case BM_SETCHECK:
        if (b->check) {
            // An exclusive group keeps one button checked; the program may
            // clear them all.
            QButtonGroup* g = b->check->group();
            bool exclusive = g && g->exclusive() && wParam == 0;
            if (exclusive) g->setExclusive(false);
            b->check->setChecked(wParam != 0);
            if (exclusive) g->setExclusive(true);
        }
        return 0;
    case BM_SETSTYLE:
        if (WindowRecord* r = FindWindowRecord(h)) r->style = (r->style & ~0xfL) | (wParam & 0xf);
        if (b->push) b->push->setDefault((wParam & 0xf) == BS_DEFPUSHBUTTON);
        return 0;
    case WM_SETFONT: ApplyFont(b, HandleFrom<HFONT>(static_cast<uintptr_t>(wParam))); return 0;
    case WM_GETFONT: return HandleToL(b->font);
    default:
        if (ControlKey(msg, wParam, lParam)) return 0;
        return DefWindowProc(h, msg, wParam, lParam);
    }
}

LRESULT StaticProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    Form* f = FormOf(h);
    if (f && msg == WM_SETFONT) {
        ApplyFont(f, HandleFrom<HFONT>(static_cast<uintptr_t>(wParam)));
        return 0;
    }
    if (f && msg == WM_GETFONT) return HandleToL(f->font);
    return DefWindowProc(h, msg, wParam, lParam);
}

}  // namespace

Form* MakeButtonForm(WindowRecord* rec, QWidget* parent) {
    auto* b = new ButtonForm;
    b->kind = FormKind::Button;
    HWND h = rec->hwnd;
    DWORD kind = rec->style & 0xf;
    QString text = ToQ(rec->text);
    if (kind == BS_GROUPBOX) {
        // A dialog puts the controls inside the box into its widget, so
        // that they are read as the box's (access.cpp).
        b->group = new QGroupBox(QString(text).remove('&'), parent);
        b->outer = b->client = b->group;
        b->group->lower();  // the box stays behind the controls it frames
    } else if (kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON) {
        // Windows groups radio buttons by the order of the controls, not by
        // parent: each starts in a group of its own, which decides nothing
        // (a radio button that is not auto-exclusive would read as a check
        // box); a dialog joins the auto ones of a WS_GROUP run (access.cpp).
        auto* radio = new QRadioButton(text, parent);
        radio->setAutoExclusive(true);
        auto* own = new QButtonGroup(radio);
        own->setExclusive(false);
        own->addButton(radio);
        b->check = radio;
        QObject::connect(b->check, &QRadioButton::clicked, [h] { NotifyParent(h, BN_CLICKED); });
        b->outer = b->client = b->check;
    } else if (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX) {
        b->check = new QCheckBox(text, parent);
        QObject::connect(b->check, &QCheckBox::clicked, [h] { NotifyParent(h, BN_CLICKED); });
        b->outer = b->client = b->check;
    } else {
        b->push = new QPushButton(text, parent);
        b->push->setAutoDefault(false);  // Enter belongs to the dialog's own keys
        b->push->setDefault(kind == BS_DEFPUSHBUTTON);
        QObject::connect(b->push, &QPushButton::clicked, [h] { NotifyParent(h, BN_CLICKED); });
        b->outer = b->client = b->push;
    }
    return b;
}

Form* MakeStaticForm(WindowRecord* rec, QWidget* parent) {
    auto* s = new StaticForm;
    s->kind = FormKind::Static;
    s->label = new QLabel(parent);
    s->label->setTextFormat(Qt::RichText);
    s->label->setText(LabelText(rec->text, (rec->style & SS_NOPREFIX) != 0));
    // Value 3 matches neither centre nor right and is aligned left, as 0 is.
    DWORD align = rec->style & 0x3;
    s->label->setAlignment((align == SS_CENTER ? Qt::AlignHCenter : align == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft) |
                           Qt::AlignTop);
    s->outer = s->client = s->label;
    return s;
}

// The conversions match those of the two factories, so text set later looks the same as text given
// at creation.
void TextChangedControl(Form* f, WindowRecord* rec) {
    if (f->kind == FormKind::Static) {
        static_cast<StaticForm*>(f)->label->setText(LabelText(rec->text, (rec->style & SS_NOPREFIX) != 0));
    } else if (f->kind == FormKind::Button) {
        auto* b = static_cast<ButtonForm*>(f);
        if (b->push) b->push->setText(ToQ(rec->text));
        if (b->check) b->check->setText(ToQ(rec->text));
        if (b->group) b->group->setTitle(ToQ(rec->text).remove('&'));
    }
}

void RegisterEditClass(HINSTANCE inst);
void RegisterListBoxClass(HINSTANCE inst);
void RegisterMdiClientClass(HINSTANCE inst);

void RegisterControlClasses() {
    static bool done = false;
    if (done) return;
    done = true;
    HINSTANCE inst = AppInstance();
    WNDCLASS wc{};
    wc.hInstance = inst;
    wc.lpfnWndProc = ButtonProc;
    wc.lpszClassName = "BUTTON";
    RegisterClass(&wc);
    wc.lpfnWndProc = StaticProc;
    wc.lpszClassName = "STATIC";
    RegisterClass(&wc);
    RegisterEditClass(inst);
    RegisterListBoxClass(inst);
    RegisterMdiClientClass(inst);
}

}  // namespace platform::ui
