// The list box control ("LISTBOX") on QListWidget.
#include <QFontInfo>
#include <QListWidget>
#include <strings.h>

#include "form.h"
#include "platform/menu.h"

namespace platform::ui {
namespace {

// The 16-bit list box counts its items in an INT.
#if defined(WIN16)
constexpr int kMaxItems = 32767;
#else
constexpr int kMaxItems = 0x7ffffffe;
#endif

struct ListBoxForm : Form {
    QListWidget* list = nullptr;
    bool notify = false;
    bool sorted = false;
    bool quiet = false;  // selection changed by a message, not by the user
    bool wantKeys = false;     // LBS_WANTKEYBOARDINPUT: the parent sees each key first
    bool swallowChar = false;  // the parent took the key whose WM_CHAR is on its way
    QAbstractItemDelegate* plain = nullptr;  // the list's own way of drawing its lines
    QAbstractItemDelegate* grid = nullptr;   // on a grid of cells, in a fixed-pitch font
};

ListBoxForm* ListOf(HWND h) {
    Form* f = FormOf(h);
    return f && f->kind == FormKind::ListBox ? static_cast<ListBoxForm*>(f) : nullptr;
}

LRESULT Insert(ListBoxForm* l, int index, const char* text) {
    if (l->list->count() >= kMaxItems) {
        if (l->notify) NotifyParent(l->hwnd, LBN_ERRSPACE);
        return LB_ERRSPACE;
    }
    std::string s = text ? text : "";
    int n = l->list->count();
    if (index < 0 || index > n) index = n;
    if (l->sorted) {
        // Case-insensitive order; equal texts keep their insertion order.
        int lo = 0, hi = n;
        while (lo < hi) {
            int mid = (lo + hi) / 2;
            if (strcasecmp(FromQ(l->list->item(mid)->text()).c_str(), s.c_str()) <= 0) lo = mid + 1;
            else hi = mid;
        }
        index = lo;
    }
    QString line = ToQ(s);
    auto* item = new QListWidgetItem(line);
    item->setData(Qt::AccessibleTextRole, SpokenLine(line));
    l->list->insertItem(index, item);
    return index;
}

// With LBS_WANTKEYBOARDINPUT the parent is offered every key press as
// WM_VKEYTOITEM: -2 means it acted on the key, -1 leaves the key to the list
// box, an index moves the caret there before the list box acts.
bool OfferKeyToParent(ListBoxForm* l, WPARAM vk) {
    WindowRecord* rec = FindWindowRecord(l->hwnd);
    if (!rec || !rec->parent || rec->destroying) return false;
    int caret = l->list->currentRow();
    if (caret < 0) caret = 0;
    CallbackScope scope;
#if defined(WIN16)
    LRESULT r = SendMessage(rec->parent, WM_VKEYTOITEM, vk, MAKELPARAM(HandleToL(l->hwnd), caret));
#else
    LRESULT r = SendMessage(rec->parent, WM_VKEYTOITEM, MAKEWPARAM(vk, caret), HandleToL(l->hwnd));
#endif
    r = static_cast<INT>(r);
    if (r == -2) return true;
    if (ListOf(rec->hwnd) != l) return true;  // the parent destroyed the list box
    if (r >= 0 && r < l->list->count()) l->list->setCurrentRow(static_cast<int>(r));
    return false;
}

LRESULT ListBoxProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    ListBoxForm* l = ListOf(h);
    if (!l) return DefWindowProc(h, msg, wParam, lParam);
    QListWidget* w = l->list;
    int index = static_cast<INT>(wParam);
    auto valid = [&] { return index >= 0 && index < w->count(); };
    switch (msg) {
    case LB_ADDSTRING: return Insert(l, -1, reinterpret_cast<const char*>(lParam));
    case LB_INSERTSTRING: {
        if (index > w->count()) return LB_ERR;
        bool was = l->sorted;
        l->sorted = false;  // an explicit position is kept even in a sorted list
        LRESULT r = Insert(l, index, reinterpret_cast<const char*>(lParam));
        l->sorted = was;
        return r;
    }
    case LB_DELETESTRING:
        if (!valid()) return LB_ERR;
        delete w->takeItem(index);
        return w->count();
    case LB_RESETCONTENT:
        l->quiet = true;
        w->clear();
        l->quiet = false;
        return 0;
    case LB_GETCOUNT: return w->count();
    case LB_GETCURSEL: {
        int r = w->currentRow();
        return r >= 0 && w->item(r)->isSelected() ? r : LB_ERR;
    }
    case LB_SETCURSEL:
        l->quiet = true;
        if (valid()) {
            w->setCurrentRow(index);
            w->scrollToItem(w->item(index));
        } else {
            w->clearSelection();
            w->setCurrentRow(-1);
        }
        l->quiet = false;
        return valid() ? index : LB_ERR;
    case LB_GETTEXT:
        if (!valid()) return LB_ERR;
        // The caller's buffer is as long as LB_GETTEXTLEN says, plus the NUL.
        return CopyOut(FromQ(w->item(index)->text()), reinterpret_cast<char*>(lParam), 0x7fffffff);
    case LB_GETTEXTLEN: return valid() ? static_cast<LRESULT>(ByteLength(w->item(index)->text())) : LB_ERR;
    case LB_SETTOPINDEX:
        if (!valid()) return LB_ERR;
        w->scrollToItem(w->item(index), QAbstractItemView::PositionAtTop);
        return 0;
    case LB_GETTOPINDEX: {
        QListWidgetItem* it = w->itemAt(2, 2);
        return it ? w->row(it) : 0;
    }
    case WM_SETFONT: {
        ApplyFont(l, HandleFrom<HFONT>(static_cast<uintptr_t>(wParam)));
        bool grid = QFontInfo(w->font()).fixedPitch();
        if (grid != (w->itemDelegate() == l->grid)) {
            if (grid && !l->grid) l->grid = NewGridDelegate(w);
            w->setItemDelegate(grid ? l->grid : l->plain);
        }
        return 0;
    }
    case WM_GETFONT: return HandleToL(l->font);
    case WM_SETREDRAW: w->setUpdatesEnabled(wParam != 0); return 0;
    case WM_KEYDOWN:
        if (l->wantKeys && OfferKeyToParent(l, wParam)) {
            l = ListOf(h);
            if (l) l->swallowChar = ((static_cast<uint64_t>(lParam) >> kKeyCharShift) & 0xff) != 0;
            return 0;
        }
        ControlKey(msg, wParam, lParam);
        return 0;
    case WM_CHAR:
        if (l->swallowChar) {
            l->swallowChar = false;
            return 0;
        }
        ControlKey(msg, wParam, lParam);
        return 0;
    default:
        if (ControlKey(msg, wParam, lParam)) return 0;
        return DefWindowProc(h, msg, wParam, lParam);
    }
}

}  // namespace

Form* MakeListBoxForm(WindowRecord* rec, QWidget* parent) {
    auto* l = new ListBoxForm;
    l->kind = FormKind::ListBox;
    l->notify = (rec->style & LBS_NOTIFY) != 0;
    l->sorted = (rec->style & LBS_SORT) != 0;
    l->wantKeys = (rec->style & LBS_WANTKEYBOARDINPUT) != 0;
    auto* w = new QListWidget(parent);
    w->setSelectionMode(QAbstractItemView::SingleSelection);
    w->setUniformItemSizes(true);  // the mailbox and group lists run to thousands of lines
    // A line wider than the box is cut at its edge: the programs' fixed-width
    // lines end in blanks, where an ellipsis would promise hidden text.
    w->setTextElideMode(Qt::ElideNone);
    w->setVerticalScrollBarPolicy((rec->style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    w->setHorizontalScrollBarPolicy((rec->style & WS_HSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    w->setFrameShape((rec->style & WS_BORDER) ? QFrame::StyledPanel : QFrame::NoFrame);
    HWND h = rec->hwnd;
    QObject::connect(w, &QListWidget::itemDoubleClicked, [h](QListWidgetItem*) {
        ListBoxForm* lf = ListOf(h);
        if (lf && lf->notify) NotifyParent(h, LBN_DBLCLK);
    });
    QObject::connect(w, &QListWidget::currentRowChanged, [h](int) {
        ListBoxForm* lf = ListOf(h);
        if (lf && lf->notify && !lf->quiet) NotifyParent(h, LBN_SELCHANGE);
    });
    l->list = w;
    l->plain = w->itemDelegate();
    l->outer = l->client = w;
    TagWidget(w->viewport(), h);
    return l;
}

void RegisterListBoxClass(HINSTANCE inst) {
    WNDCLASS wc{};
    wc.lpfnWndProc = ListBoxProc;
    wc.hInstance = inst;
    wc.lpszClassName = "LISTBOX";
    RegisterClass(&wc);
}

}  // namespace platform::ui
