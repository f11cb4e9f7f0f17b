// What a screen reader is told about our windows: a control without a
// caption of its own is named by the static text just before it in the
// dialog (the dialog manager's rule), or outside dialogs by its window's
// title; a dialog's auto radio buttons form one exclusive group per
// WS_GROUP run; a group box holds the controls that lie inside it.
#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <strings.h>

#include "form.h"

namespace platform::ui {
namespace {

bool IsClass(HWND h, const char* cls) {
    WindowRecord* r = FindWindowRecord(h);
    return r && r->cls && strcasecmp(r->cls->name.c_str(), cls) == 0;
}

DWORD ButtonKind(HWND h) {
    WindowRecord* r = FindWindowRecord(h);
    return r && IsClass(h, "BUTTON") ? (r->style & 0xf) : 0xff;
}

bool IsRadio(HWND h) {
    DWORD k = ButtonKind(h);
    return k == BS_RADIOBUTTON || k == BS_AUTORADIOBUTTON;
}

// Controls that show no caption of their own take a label's.
bool TakesLabel(HWND h) { return IsClass(h, "EDIT") || IsClass(h, "LISTBOX") || IsClass(h, "COMBOBOX"); }

bool IsTextLabel(HWND h) {
    WindowRecord* r = FindWindowRecord(h);
    return r && IsClass(h, "STATIC") && (r->style & 0x1f) != SS_ICON;
}

bool IsDialog(HWND h) { return IsClass(h, "#32770"); }

void SetName(HWND h, const QString& name) {
    Form* f = FormOf(h);
    if (f && f->outer && f->outer->accessibleName() != name) f->outer->setAccessibleName(name);
}

// The control the label before it names, in its parent's order.
HWND Labelled(HWND label) {
    WindowRecord* p = FindWindowRecord(GetParent(label));
    if (!p) return nullptr;
    auto it = std::find(p->children.begin(), p->children.end(), label);
    if (it == p->children.end() || ++it == p->children.end()) return nullptr;
    return TakesLabel(*it) ? *it : nullptr;
}

HWND LabelOf(HWND control) {
    WindowRecord* p = FindWindowRecord(GetParent(control));
    if (!p) return nullptr;
    auto it = std::find(p->children.begin(), p->children.end(), control);
    if (it == p->children.end() || it == p->children.begin()) return nullptr;
    return IsTextLabel(*(it - 1)) ? *(it - 1) : nullptr;
}

void NameFromLabel(HWND control, HWND label) {
    WindowRecord* lr = FindWindowRecord(label);
    Form* lf = FormOf(label);
    Form* cf = FormOf(control);
    if (!lr || !lf || !cf) return;
    SetName(control, AccessibleText(lr->text));
    // Its mnemonic moves the focus to the control, as the label's own does.
    if (auto* l = qobject_cast<QLabel*>(lf->outer.data())) l->setBuddy(cf->outer);
}

bool Inside(const RECT& in, const RECT& box) {
    return in.left >= box.left && in.top >= box.top && in.right <= box.right && in.bottom <= box.bottom;
}

// Each control that lies within a group box moves into its widget (the
// smallest box, if boxes nest); the window records keep their parent.
void FillGroupBoxes(const std::vector<HWND>& kids) {
    std::vector<HWND> boxes;
    for (HWND k : kids)
        if (ButtonKind(k) == BS_GROUPBOX) boxes.push_back(k);
    for (HWND k : kids) {
        WindowRecord* r = FindWindowRecord(k);
        Form* f = FormOf(k);
        if (!r || !f || !f->outer || ButtonKind(k) == BS_GROUPBOX) continue;
        HWND best = nullptr;
        long bestArea = 0;
        for (HWND b : boxes) {
            const RECT& br = FindWindowRecord(b)->rect;
            long area = static_cast<long>(br.right - br.left) * (br.bottom - br.top);
            if (Inside(r->rect, br) && (!best || area < bestArea)) best = b, bestArea = area;
        }
        Form* bf = best ? FormOf(best) : nullptr;
        if (!bf || !bf->client) continue;
        QWidget* w = f->outer;
        bool shown = !w->isHidden();
        QPoint at = bf->client->mapFrom(w->parentWidget(), w->pos());
        w->setParent(bf->client);
        w->move(at);
        if (shown) w->show();
    }
}

// One exclusive group per WS_GROUP run of auto radio buttons.
void GroupRadios(HWND dlg, const std::vector<HWND>& kids) {
    Form* df = FormOf(dlg);
    if (!df || !df->client) return;
    QButtonGroup* group = nullptr;
    for (HWND k : kids) {
        WindowRecord* r = FindWindowRecord(k);
        if (!r) continue;
        if (r->style & WS_GROUP) group = nullptr;
        if (ButtonKind(k) != BS_AUTORADIOBUTTON) continue;
        auto* radio = qobject_cast<QRadioButton*>(FormOf(k) ? FormOf(k)->outer.data() : nullptr);
        if (!radio) continue;
        if (!group) {
            group = new QButtonGroup(df->client);
            group->setExclusive(true);
        }
        if (QButtonGroup* own = radio->group()) own->removeButton(radio);
        group->addButton(radio);
    }
}

}  // namespace

QString AccessibleText(const std::string& caption) {
    QString t = ToQ(caption), out;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t[i] == '&' && i + 1 < t.size()) ++i;  // "&&" is one "&"
        out += t[i];
    }
    return out.trimmed();
}

QString SpokenLine(const QString& line) {
    QString out;
    qsizetype blanks = 0;
    for (QChar c : line) {
        if (c == ' ') {
            ++blanks;
            continue;
        }
        if (!out.isEmpty() && blanks) out += blanks > 1 ? QStringLiteral(", ") : QStringLiteral(" ");
        blanks = 0;
        out += c;
    }
    return out;
}

void DialogControlsCreated(HWND dlg) {
    WindowRecord* r = FindWindowRecord(dlg);
    if (!r) return;
    std::vector<HWND> kids = r->children;
    GroupRadios(dlg, kids);
    FillGroupBoxes(kids);
}

void ControlCreated(WindowRecord* rec) {
    if (!TakesLabel(rec->hwnd)) return;
    if (IsDialog(rec->parent)) {
        // The template's controls are made in its order, so the label
        // before a control is there when the control is.
        if (HWND label = LabelOf(rec->hwnd)) NameFromLabel(rec->hwnd, label);
        return;
    }
    if (WindowRecord* p = FindWindowRecord(rec->parent)) SetName(rec->hwnd, AccessibleText(p->text));
}

void CaptionChanged(WindowRecord* rec) {
    if (IsTextLabel(rec->hwnd)) {
        if (HWND c = Labelled(rec->hwnd)) NameFromLabel(c, rec->hwnd);
        return;
    }
    if (IsDialog(rec->hwnd)) return;
    for (HWND k : rec->children)
        if (TakesLabel(k)) SetName(k, AccessibleText(rec->text));
}

// The platform's dialog manager groups controls from one WS_GROUP control to the
// next; the radio buttons of such a run are one group.
std::vector<HWND> RadioGroupOf(HWND radio) {
    std::vector<HWND> out;
    WindowRecord* p = FindWindowRecord(GetParent(radio));
    if (!p || !IsRadio(radio)) return out;
    const std::vector<HWND>& kids = p->children;
    auto at = std::find(kids.begin(), kids.end(), radio);
    if (at == kids.end()) return out;
    auto first = at;
    while (first != kids.begin() && !(FindWindowRecord(*first)->style & WS_GROUP)) --first;
    for (auto it = first; it != kids.end(); ++it) {
        if (it != first && (FindWindowRecord(*it)->style & WS_GROUP)) break;
        if (IsRadio(*it)) out.push_back(*it);
    }
    return out;
}

}  // namespace platform::ui
