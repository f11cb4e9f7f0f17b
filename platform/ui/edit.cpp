// The edit control ("EDIT"): multi-line on QPlainTextEdit, one-line on
// QLineEdit. Its API text has CR LF line ends; offsets count bytes of that
// text in the personality's code page, so a line end counts as two.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QValidator>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <vector>

#include "editclip.h"
#include "form.h"
#include "platform/menu.h"

namespace platform::ui {
namespace {

// What the control can hold at all: 64 KB less the terminating NUL in the
// 16-bit personality; the 32-bit one is bounded by int offsets only.
#if defined(WIN16)
constexpr long kCapacity = 0xffff;
#else
constexpr long kCapacity = 0x7ffffffe;
#endif
// What it takes from typing, pasting and EM_REPLACESEL until EM_LIMITTEXT
// says otherwise, as on the platform: past it an insertion is cut and the
// parent hears EN_MAXTEXT. WM_SETTEXT is bounded by the capacity only.
constexpr long kDefaultLimit = 32767;

// The 16-bit code page holds one byte per character: a character beyond it
// is refused as it is typed, composed or pasted, with a beep, so that the
// control never holds text that it could not give back.
#if defined(WIN16)
bool Holdable(QStringView t) {
    for (QChar c : t)
        if (c.unicode() > 0xff) return false;
    return true;
}
#else
bool Holdable(QStringView) { return true; }
#endif

bool Refused(QStringView t) {
    if (Holdable(t)) return false;
    QApplication::beep();
    return true;
}

class LineValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override { return Refused(input) ? Invalid : Acceptable; }
};

struct EditForm : Form {
    QPlainTextEdit* multi = nullptr;
    QLineEdit* single = nullptr;
    long limit = kDefaultLimit;  // EM_LIMITTEXT
    bool quiet = false;          // no EN_CHANGE for our own WM_SETTEXT
    // API offsets of the first lines' starts, kept between calls: a long
    // text is appended piece by piece, and each piece asks for offsets at
    // its end. A change drops the starts of the lines after the one it is in.
    std::vector<long> starts;
};

// Null for a window without a form or with a form of another kind. The signal handlers look the
// form up through this each time and hold no pointer to it.
EditForm* EditOf(HWND h) {
    Form* f = FormOf(h);
    return f && f->kind == FormKind::Edit ? static_cast<EditForm*>(f) : nullptr;
}

// The widgets hand what they copy, cut, drag and paste to the control
// (editclip.h), so that other programs get the text as it shows and the
// controls get every byte back.
class PlainEdit : public QPlainTextEdit {
public:
    PlainEdit(HWND h, QWidget* parent) : QPlainTextEdit(parent), m_hwnd(h) {}

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (!Refused(e->text())) QPlainTextEdit::keyPressEvent(e);
    }
    void inputMethodEvent(QInputMethodEvent* e) override {
        if (Refused(e->commitString())) e->setCommitString(QString());
        QPlainTextEdit::inputMethodEvent(e);
    }
    QMimeData* createMimeDataFromSelection() const override {
        QString text = textCursor().selectedText();
        text.replace(QChar::ParagraphSeparator, QLatin1Char('\n')).replace(QChar::LineSeparator, QLatin1Char('\n'));
        return MimeForText(text);
    }
    void insertFromMimeData(const QMimeData* source) override;

private:
    HWND m_hwnd;
};

class LineEdit : public QLineEdit {
public:
    LineEdit(HWND h, QWidget* parent) : QLineEdit(parent), m_hwnd(h) {}

protected:
    void keyPressEvent(QKeyEvent* ev) override {
        UINT msg = ev->matches(QKeySequence::Copy)    ? WM_COPY
                   : ev->matches(QKeySequence::Cut)   ? WM_CUT
                   : ev->matches(QKeySequence::Paste) ? WM_PASTE
                                                      : 0;
        if (msg == 0) {
            QLineEdit::keyPressEvent(ev);
            return;
        }
        SendMessage(m_hwnd, msg, 0, 0);
        ev->accept();
    }
    // The toolkit's own menu, whose Cut, Copy and Paste go through the
    // control as the keys do.
    void contextMenuEvent(QContextMenuEvent* ev) override {
        QMenu* menu = createStandardContextMenu();
        if (!menu) return;
        menu->setAttribute(Qt::WA_DeleteOnClose);
        for (QAction* a : menu->actions()) {
            UINT msg = Unhooked(a, SLOT(cut()))     ? WM_CUT
                       : Unhooked(a, SLOT(copy()))  ? WM_COPY
                       : Unhooked(a, SLOT(paste())) ? WM_PASTE
                                                    : 0;
            if (msg) QObject::connect(a, &QAction::triggered, this, [h = m_hwnd, msg] { SendMessage(h, msg, 0, 0); });
        }
        menu->popup(ev->globalPos());
    }

private:
    // Whether the action was the one that called that slot of ours.
    bool Unhooked(QAction* a, const char* slot) { return QObject::disconnect(a, SIGNAL(triggered()), this, slot); }

    HWND m_hwnd;
};

// API text to widget text: CR LF (or a lone LF) is a line break.
QString ToWidget(const char* s, bool multiline) {
    std::string t;
    for (const char* p = s ? s : ""; *p; ++p) {
        // Dropping the CR leaves the LF to make the break: "a\r\nb" becomes "a\nb". In a one-line
        // control the LF goes too, giving "ab".
        if (*p == '\r' && p[1] == '\n') continue;
        if (!multiline && (*p == '\r' || *p == '\n')) continue;
        t += *p;
    }
    return ToQ(t);
}

// The document's raw text keeps U+00A0 (toPlainText would make it a space);
// paragraph separators become CR LF.
std::string ApiText(EditForm* e) {
    if (e->single) return FromQ(e->single->text());
    QString raw = e->multi->document()->toRawText();
    std::string out;
    // A line end is one character in the raw text and two bytes in the result, hence one extra
    // byte for each block.
    out.reserve(static_cast<size_t>(raw.size()) + static_cast<size_t>(e->multi->document()->blockCount()));
    QStringView v(raw);
    qsizetype from = 0;
    // The loop runs one step past the end so that the last line, which has no separator after it,
    // is written too. For two lines "a" and "b", i = 1 writes "a" and CR LF, and i = 3 writes "b"
    // alone.
    for (qsizetype i = 0; i <= v.size(); ++i) {
        char16_t u = i < v.size() ? v[i].unicode() : 0;
        if (i < v.size() && u != QChar::ParagraphSeparator && u != QChar::LineSeparator && u != '\n') continue;
        out += FromQ(v.mid(from, i - from));
        if (i < v.size()) out += "\r\n";
        from = i + 1;
    }
    return out;
}

// The bytes of one line without its CR LF; callers that step over the line add 2.
long LineBytes(const QTextBlock& b) { return static_cast<long>(ByteLength(b.text())); }

// The API offset of a line's start.
long LineStart(EditForm* e, int line) {
    // starts[i] is the offset of line i, and the list is extended only as far as a caller asks.
    // Lines "ab", "c" and "d" give 0, then 0 + 2 + 2 = 4, then 4 + 1 + 2 = 7. The line must exist;
    // callers check that or take the number from a valid block.
    std::vector<long>& v = e->starts;
    if (v.empty()) v.push_back(0);
    if (static_cast<int>(v.size()) > line) return v[static_cast<size_t>(line)];
    // The last known start belongs to line size - 1, so the walk resumes at that block and not at
    // the top of the text.
    QTextBlock b = e->multi->document()->findBlockByNumber(static_cast<int>(v.size()) - 1);
    for (; b.isValid() && static_cast<int>(v.size()) <= line; b = b.next()) v.push_back(v.back() + LineBytes(b) + 2);
    return v.back();
}

void TextChangedAt(EditForm* e, int position) {
    QTextDocument* d = e->multi->document();
    QTextBlock b = d->findBlock(position);
    size_t keep = static_cast<size_t>((b.isValid() ? b.blockNumber() : d->blockCount() - 1) + 1);
    if (e->starts.size() > keep) e->starts.resize(keep);
}

// For a multi-line control this also fills starts up to the last line, which DocFromApi depends
// on. The last line has no CR LF, so only its own bytes are added.
long ApiLength(EditForm* e) {
    if (e->single) return static_cast<long>(ByteLength(e->single->text()));
    QTextBlock last = e->multi->document()->lastBlock();
    return LineStart(e, last.blockNumber()) + LineBytes(last);
}

// For text that is not in the control yet. Each '\n' is already one byte of ByteLength, and the
// count adds the CR that goes with it: "a\nb" is 3 + 1 = 4.
long ApiLength(const QString& widgetText) {
    return static_cast<long>(ByteLength(widgetText)) + static_cast<long>(widgetText.count('\n'));
}

// pos counts UTF-16 units as the widget does, with one for a line break, so the line's start and
// the part within the line are converted separately. A position past the end becomes the end of
// the last line.
long ApiFromDoc(EditForm* e, int pos) {
    if (e->single) return static_cast<long>(ByteLength(QStringView(e->single->text()).left(pos)));
    QTextBlock b = e->multi->document()->findBlock(pos);
    if (!b.isValid()) b = e->multi->document()->lastBlock();
    QString text = b.text();
    qsizetype within = std::clamp<qsizetype>(pos - b.position(), 0, text.size());
    return LineStart(e, b.blockNumber()) + static_cast<long>(ByteLength(QStringView(text).left(within)));
}

int DocFromApi(EditForm* e, long api) {
    // Needed even when api is in range, because this call completes starts for the search below.
    long len = ApiLength(e);
    // Negative and too large offsets both mean the end of the text.
    if (api < 0 || api > len) api = len;
    if (e->single) return static_cast<int>(CharsForBytes(e->single->text(), static_cast<size_t>(api)));
    QTextDocument* d = e->multi->document();
    // The last line whose start is at or before api (all starts are known
    // once the length is).
    const std::vector<long>& v = e->starts;
    // upper_bound finds the first start after api, and the line wanted is the one before it. With
    // starts 0, 4, 7 and api 5 it stops at index 2, so the line is 1 and the offset within it 5 -
    // 4 = 1.
    int line = static_cast<int>(std::upper_bound(v.begin(), v.begin() + d->blockCount(), api) - v.begin()) - 1;
    QTextBlock b = d->findBlockByNumber(std::max(line, 0));
    // Inside the CR LF: the line's end.
    return b.position() + static_cast<int>(CharsForBytes(b.text(), static_cast<size_t>(api - v[static_cast<size_t>(b.blockNumber())])));
}

// Gives start <= end whichever end the caret is on. Without a selection both are the caret's
// offset.
void Selection(EditForm* e, long* start, long* end) {
    if (e->single) {
        if (e->single->hasSelectedText()) {
            int a = e->single->selectionStart();
            *start = ApiFromDoc(e, a);
            *end = ApiFromDoc(e, a + static_cast<int>(e->single->selectedText().size()));
        } else {
            *start = *end = ApiFromDoc(e, e->single->cursorPosition());
        }
        return;
    }
    QTextCursor c = e->multi->textCursor();
    *start = ApiFromDoc(e, c.selectionStart());
    *end = c.selectionEnd() == c.selectionStart() ? *start : ApiFromDoc(e, c.selectionEnd());
}

void SetSelection(EditForm* e, long start, long end) {
    if (start < 0) {  // no selection; the caret stays
        if (e->single) e->single->deselect();
        else {
            // textCursor() returns a copy, so the change has no effect until setTextCursor puts it
            // back.
            QTextCursor c = e->multi->textCursor();
            c.clearSelection();
            e->multi->setTextCursor(c);
        }
        return;
    }
    // Both ends are converted before anything is moved. A start greater than the end is not
    // swapped: the selection then runs backwards, with the caret at its left end.
    int a = DocFromApi(e, start), b = DocFromApi(e, end);
    if (e->single) {
        // A negative length selects to the left of a, which matches the anchor and caret of the
        // multi-line case.
        e->single->setSelection(a, b - a);
        return;
    }
    QTextCursor c = e->multi->textCursor();
    // The first call moves anchor and caret together, and the second moves only the caret. In the
    // other order the selection would be lost.
    c.setPosition(a);
    c.setPosition(b, QTextCursor::KeepAnchor);
    e->multi->setTextCursor(c);
}

bool ReadOnly(EditForm* e) { return e->single ? e->single->isReadOnly() : e->multi->isReadOnly(); }

void Notify(EditForm* e, int code) { NotifyParent(e->hwnd, code); }

// Would replacing the selection by text of this API length fit?
bool Fits(EditForm* e, long insertLen, long bound) {
    long s, t;
    Selection(e, &s, &t);
    // The selected bytes are freed by the replacement. With 100 bytes in the control and 10
    // selected, inserting 12 gives 102, which is what must not exceed bound.
    return ApiLength(e) - (t - s) + insertLen <= bound;
}

long Bound(EditForm* e) { return std::min(e->limit, kCapacity); }

BOOL SetText(EditForm* e, const char* text) {
    QString q = ToWidget(text, e->multi != nullptr);
    // Checked before the widget is touched, so a text that is too long leaves the old one in
    // place.
    if (ApiLength(q) > kCapacity) {
        Notify(e, EN_ERRSPACE);
        return FALSE;
    }
    if (e->single) {
        // Unlike the multi-line case below, this does send EN_CHANGE: the one-line control's
        // handler has no quiet test.
        e->single->setText(q);
        return TRUE;
    }
    // setPlainText emits textChanged before it returns, so the flag has to be up for just this
    // call.
    e->quiet = true;
    e->multi->setPlainText(q);
    e->quiet = false;
    return TRUE;
}

// The longest start of widget text q whose API length is at most room, cut
// between characters (an escaped byte and a CR LF are one each).
QString Fitting(const QString& q, long room) {
    qsizetype i = 0;
    long used = 0;
    while (i < q.size()) {
        qsizetype w = 1;
        long n;
        if (q[i] == QLatin1Char('\n')) {
            n = 2;
        } else {
            if (q[i].isHighSurrogate() && i + 1 < q.size() && q[i + 1].isLowSurrogate()) w = 2;
            else if (i + 2 < q.size() && ByteLength(QStringView(q).mid(i, 3)) == 1) w = 3;
            n = static_cast<long>(ByteLength(QStringView(q).mid(i, w)));
        }
        if (used + n > room) break;
        used += n;
        i += w;
    }
    return q.left(i);
}

// Replaces the selection by q: refused with EN_ERRSPACE beyond what the
// control can hold, cut with EN_MAXTEXT beyond its limit.
void InsertText(EditForm* e, QString q) {
    if (!Fits(e, ApiLength(q), kCapacity)) {
        Notify(e, EN_ERRSPACE);
        return;
    }
    bool cut = false;
    if (!Fits(e, ApiLength(q), Bound(e))) {
        long s, t;
        Selection(e, &s, &t);
        q = Fitting(q, std::max(0L, Bound(e) - (ApiLength(e) - (t - s))));
        cut = true;
    }
    if (e->single) e->single->insert(q);
    else e->multi->insertPlainText(q);
    if (cut) Notify(e, EN_MAXTEXT);
}

// A replacement that cannot be undone (wParam FALSE) leaves nothing to undo,
// as the platform's control does: the undo history is dropped with it,
// and does not keep a record of every line of a long text shown.
void ReplaceSel(EditForm* e, const char* text, bool canUndo) {
    QTextDocument* d = e->multi && !canUndo ? e->multi->document() : nullptr;
    if (d) d->setUndoRedoEnabled(false);
    InsertText(e, ToWidget(text, e->multi != nullptr));
    if (d) d->setUndoRedoEnabled(true);
}

// A paste or a drop into the widget, within the control's limits.
void PlainEdit::insertFromMimeData(const QMimeData* source) {
    QString text = TextOfMime(source);
    EditForm* e = EditOf(m_hwnd);
    if (e && !ReadOnly(e) && !Refused(text)) InsertText(e, text.remove(QLatin1Char('\r')));
}

void Copy(EditForm* e) {
    if (e->multi) {
        e->multi->copy();
        return;
    }
    // A password is never copied out.
    if (e->single->echoMode() == QLineEdit::Normal && e->single->hasSelectedText())
        PutOnClipboard(e->single->selectedText());
}

LRESULT GetLine(EditForm* e, long line, char* buf) {
    if (!buf) return 0;
    // On entry the buffer's first WORD holds its size in bytes. It must be read before the text is
    // copied over it, and memcpy is used because the buffer need not be aligned for a WORD.
    WORD max;
    std::memcpy(&max, buf, sizeof max);
    std::string text;
    if (e->single) {
        text = FromQ(e->single->text());
    } else {
        QTextBlock b = e->multi->document()->findBlockByNumber(static_cast<int>(line));
        if (!b.isValid()) return 0;
        text = FromQ(b.text());
    }
    // A longer line is cut to the buffer, possibly inside a multi-byte character. The return value
    // is the only sign of the length.
    size_t n = std::min<size_t>(text.size(), max);
    std::memcpy(buf, text.data(), n);  // no terminating NUL, as the platform does
    return static_cast<LRESULT>(n);
}

long LineOfApi(EditForm* e, long api) {
    if (e->single) return 0;
    // A negative offset asks for the caret's line.
    if (api < 0) return e->multi->textCursor().blockNumber();
    return e->multi->document()->findBlock(DocFromApi(e, api)).blockNumber();
}

// Typing that would go over the limit is refused with EN_MAXTEXT.
bool TypingFits(EditForm* e, WPARAM ch) {
    if (ReadOnly(e)) return true;
    long add;
    if (ch == '\r') add = e->multi ? 2 : 0;
    else if (ch == '\b' || ch < 0x20) add = 0;
    else add = 1;
    if (add == 0 || Fits(e, add, Bound(e))) return true;
    Notify(e, EN_MAXTEXT);
    QApplication::beep();
    return false;
}

// A line or a page up or down; the lines scrolled in the low word (a
// negative count up), TRUE in the high one. At either end nothing moves.
LRESULT Scroll(EditForm* e, int action) {
    static const QAbstractSlider::SliderAction kActions[] = {
        QAbstractSlider::SliderSingleStepSub, QAbstractSlider::SliderSingleStepAdd,
        QAbstractSlider::SliderPageStepSub, QAbstractSlider::SliderPageStepAdd};
    if (action < SB_LINEUP || action > SB_PAGEDOWN) return FALSE;
    QScrollBar* bar = e->multi->verticalScrollBar();
    int before = bar->value();
    bar->triggerAction(kActions[action]);
    return MAKELRESULT(static_cast<WORD>(bar->value() - before), TRUE);
}

// The older clipboard keys: Shift+Delete cuts, Ctrl+Insert copies,
// Shift+Insert pastes.
UINT ClipboardKey(WPARAM vk, LPARAM lParam) {
    bool shift = KeyHeld(lParam, kKeyShiftBit), ctrl = KeyHeld(lParam, kKeyControlBit);
    if (KeyHeld(lParam, kKeyAltBit) || shift == ctrl) return 0;
    if (vk == VK_DELETE && shift) return WM_CUT;
    if (vk == VK_INSERT) return shift ? WM_PASTE : WM_COPY;
    return 0;
}

LRESULT EditProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    EditForm* e = EditOf(h);
    if (!e) return DefWindowProc(h, msg, wParam, lParam);
    switch (msg) {
    case WM_SETTEXT: return SetText(e, reinterpret_cast<const char*>(lParam));
    case WM_GETTEXT: return CopyOut(ApiText(e), reinterpret_cast<char*>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH: return ApiLength(e);
    case EM_GETSEL: {
        long s, t;
        Selection(e, &s, &t);
#if !defined(WIN16)
        if (wParam) *reinterpret_cast<DWORD*>(static_cast<uintptr_t>(wParam)) = static_cast<DWORD>(s);
        if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(t);
#endif
        return MAKELRESULT(s > 0xffff ? 0xffff : s, t > 0xffff ? 0xffff : t);
    }
    case EM_SETSEL: {
#if defined(WIN16)
        long s = LOWORD(lParam), t = HIWORD(lParam);
        if (s == 0xffff) s = -1;
        if (t == 0xffff) t = -1;
#else
        long s = static_cast<int>(wParam), t = static_cast<long>(lParam);
#endif
        if (t < 0) t = ApiLength(e);
        SetSelection(e, s, t);
        return 0;
    }
    case EM_REPLACESEL: ReplaceSel(e, reinterpret_cast<const char*>(lParam), wParam != 0); return 0;
    case EM_GETLINECOUNT: return e->single ? 1 : e->multi->document()->blockCount();
    case EM_LINEINDEX: {
        long line = static_cast<INT>(wParam);
        if (e->single) return line <= 0 ? 0 : -1;
        if (line < 0) line = e->multi->textCursor().blockNumber();
        if (line >= e->multi->document()->blockCount()) return -1;
        return LineStart(e, static_cast<int>(line));
    }
    case EM_LINELENGTH: {
        long api = static_cast<INT>(wParam);
        if (e->single) return static_cast<LRESULT>(ByteLength(e->single->text()));
        QTextBlock b = api < 0 ? e->multi->textCursor().block() : e->multi->document()->findBlock(DocFromApi(e, api));
        return b.isValid() ? LineBytes(b) : 0;
    }
    case EM_LINEFROMCHAR: return LineOfApi(e, static_cast<INT>(wParam));
    case EM_GETLINE: return GetLine(e, static_cast<INT>(wParam), reinterpret_cast<char*>(lParam));
    case EM_SCROLLCARET:
        if (e->multi) e->multi->ensureCursorVisible();
        return TRUE;
    case EM_GETFIRSTVISIBLELINE:
        return e->multi ? e->multi->cursorForPosition(QPoint(0, 0)).blockNumber() : 0;
    case EM_SCROLL: return e->multi ? Scroll(e, static_cast<int>(wParam)) : FALSE;
    case EM_LIMITTEXT: {
        long n = static_cast<long>(static_cast<UINT>(wParam));
        e->limit = n == 0 ? kCapacity : std::min(n, kCapacity);
        return 0;
    }
    case EM_GETLIMITTEXT: return e->limit;
    case EM_SETREADONLY: {
        bool ro = wParam != 0;
        if (e->single) e->single->setReadOnly(ro);
        else {
            e->multi->setReadOnly(ro);
            // Read-only text still has a caret and keyboard selection.
            if (ro) e->multi->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
        }
        if (WindowRecord* r = FindWindowRecord(h)) r->style = ro ? (r->style | ES_READONLY) : (r->style & ~ES_READONLY);
        return TRUE;
    }
    case EM_GETMODIFY: return e->single ? e->single->isModified() : e->multi->document()->isModified();
    case EM_SETMODIFY:
        if (e->single) e->single->setModified(wParam != 0);
        else e->multi->document()->setModified(wParam != 0);
        return 0;
    case EM_CANUNDO: return e->single ? e->single->isUndoAvailable() : e->multi->document()->isUndoAvailable();
    case WM_UNDO:
        if (e->single) e->single->undo();
        else e->multi->undo();
        return TRUE;
    case WM_CUT:
        if (ReadOnly(e)) return 0;
        if (e->multi) {
            e->multi->cut();
        } else if (e->single->echoMode() == QLineEdit::Normal && e->single->hasSelectedText()) {
            Copy(e);
            e->single->del();
        }
        return 0;
    case WM_COPY: Copy(e); return 0;
    case WM_PASTE: {
        if (ReadOnly(e)) return 0;
        QString clip = TextOnClipboard();
        if (Refused(clip)) return 0;
        InsertText(e, clip.remove(QLatin1Char('\r')));
        return 0;
    }
    case WM_CLEAR:
        if (ReadOnly(e)) return 0;
        if (e->single) e->single->del();
        else e->multi->textCursor().removeSelectedText();
        return 0;
    case WM_SETFONT: ApplyFont(e, HandleFrom<HFONT>(static_cast<uintptr_t>(wParam))); return 0;
    case WM_GETFONT: return HandleToL(e->font);
    case WM_SETREDRAW: e->client->setUpdatesEnabled(wParam != 0); return 0;
    case WM_CHAR:
        // Ctrl+V pastes as WM_PASTE does: what fits, and EN_MAXTEXT.
        if (wParam == 22 && !ReadOnly(e)) return EditProc(h, WM_PASTE, 0, 0);
        if (!TypingFits(e, wParam)) return 0;
        if (wParam == '\r' && e->multi && KeyHeld(lParam, kKeyControlBit)) {
            // Ctrl+Enter breaks the line also where Enter alone is the
            // dialog's (a multi-line edit without ES_WANTRETURN).
            DiscardKey(lParam);
            if (!ReadOnly(e)) ReplaceSel(e, "\r\n", true);
            return 0;
        }
        ControlKey(msg, wParam, lParam);
        return 0;
    case WM_KEYDOWN:
        if (UINT clip = ClipboardKey(wParam, lParam)) {
            DiscardKey(lParam);
            return EditProc(h, clip, 0, 0);
        }
        ControlKey(msg, wParam, lParam);
        return 0;
    case WM_SYSKEYDOWN: ControlKey(msg, wParam, lParam); return 0;
    case WM_SYSCHAR: ControlKey(msg, wParam, lParam); return DefWindowProc(h, msg, wParam, lParam);
    default: return DefWindowProc(h, msg, wParam, lParam);
    }
}

}  // namespace

Form* MakeEditForm(WindowRecord* rec, QWidget* parent) {
    auto* e = new EditForm;
    e->kind = FormKind::Edit;
    HWND h = rec->hwnd;
    if (rec->style & ES_MULTILINE) {
        auto* w = new PlainEdit(h, parent);
        w->setLineWrapMode(QPlainTextEdit::NoWrap);
        w->setWordWrapMode(QTextOption::NoWrap);
        w->setTabChangesFocus(false);
        w->setVerticalScrollBarPolicy((rec->style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        w->setHorizontalScrollBarPolicy((rec->style & WS_HSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        w->document()->setUndoRedoEnabled(true);
        w->setPlainText(ToWidget(rec->text.c_str(), true));
        if (rec->style & ES_READONLY) {
            w->setReadOnly(true);
            w->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
        }
        QObject::connect(w->document(), &QTextDocument::contentsChange, [h](int position, int, int) {
            if (EditForm* ef = EditOf(h)) TextChangedAt(ef, position);
        });
        QObject::connect(w, &QPlainTextEdit::textChanged, [h] {
            EditForm* ef = EditOf(h);
            if (ef && !ef->quiet) NotifyParent(h, EN_CHANGE);
        });
        e->multi = w;
        e->outer = e->client = w;
        TagWidget(w->viewport(), h);
    } else {
        auto* w = new LineEdit(h, parent);
        w->setFrame((rec->style & WS_BORDER) != 0);
        if (!Holdable(QString(QChar(0x100)))) w->setValidator(new LineValidator(w));
        w->setMaxLength(0x7fffffff);  // the limit is ours, counted in the code page's bytes
        w->setText(ToWidget(rec->text.c_str(), false));
        if (rec->style & ES_PASSWORD) w->setEchoMode(QLineEdit::Password);
        if (rec->style & ES_READONLY) w->setReadOnly(true);
        if (rec->style & ES_RIGHT) w->setAlignment(Qt::AlignRight);
        else if (rec->style & ES_CENTER) w->setAlignment(Qt::AlignHCenter);
        QObject::connect(w, &QLineEdit::textChanged, [h] { NotifyParent(h, EN_CHANGE); });
        e->single = w;
        e->outer = e->client = w;
    }
    rec->text.clear();  // the widget holds the text from now on
    return e;
}

void RegisterEditClass(HINSTANCE inst) {
    WNDCLASS wc{};
    wc.lpfnWndProc = EditProc;
    wc.hInstance = inst;
    wc.lpszClassName = "EDIT";
    RegisterClass(&wc);
}

}  // namespace platform::ui
