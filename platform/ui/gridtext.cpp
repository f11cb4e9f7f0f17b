// List lines in a fixed-pitch font drawn on a grid of cells, as a terminal
// draws them: each character takes the cells its width class gives it (two
// for a wide East Asian character or a pictograph, none for a combining
// mark), whatever the font that has its glyph makes of it. The programs
// pad their columns by the same count, so the columns line up for any
// script; a glyph from a fallback font, narrower or wider than its cells,
// no longer shifts the rest of the line.
#include <QApplication>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextBoundaryFinder>
#include <clocale>
#include <cwchar>
#include <locale.h>

#include "form.h"

namespace platform::ui {
namespace {

// The cells a character takes, by the C library's width table (the
// Unicode East Asian Width property) in a UTF-8 locale of its own.
int CharCells(char32_t c) {
    if (c < 0x300) return 1;
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    if (!utf8) return 1;
    locale_t old = uselocale(utf8);
    int w = wcwidth(static_cast<wchar_t>(c));
    uselocale(old);
    return w < 0 ? 1 : w;
}

// A grapheme's cells: its widest character's (a combining mark adds none).
int ClusterCells(QStringView g) {
    int cells = 0;
    for (char32_t c : g.toUcs4()) cells = std::max(cells, CharCells(c));
    return cells;
}

class GridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        QString text = o.text;
        o.text.clear();
        const QWidget* w = o.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &o, p, w);
        QRect r = style->subElementRect(QStyle::SE_ItemViewItemText, &o, w);
        p->save();
        p->setFont(o.font);
        p->setPen(o.palette.color(o.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled,
                                  o.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        QFontMetricsF fm(o.font);
        qreal cell = fm.horizontalAdvance(QLatin1Char('M'));
        qreal x = r.left() + TextMargin(), y = r.top() + (r.height() - fm.height()) / 2 + fm.ascent();
        // Runs of plain ASCII go in one piece: the font's own cells.
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
        qsizetype run = 0, at = 0;
        int cells = 0, runCells = 0;
        auto flush = [&](qsizetype end) {
            if (end > run) p->drawText(QPointF(x + runCells * cell, y), text.mid(run, end - run));
        };
        while (at < text.size()) {
            qsizetype next = graphemes.toNextBoundary();
            if (next < 0) next = text.size();
            QStringView g = QStringView(text).mid(at, next - at);
            if (g.size() == 1 && g[0].unicode() >= 0x20 && g[0].unicode() < 0x7f) {
                ++cells;
            } else {
                flush(at);
                int n = ClusterCells(g);
                qreal glyph = fm.horizontalAdvance(g.toString());
                // Centred in its cells, as a terminal places a wide glyph.
                p->drawText(QPointF(x + cells * cell + (n * cell - glyph) / 2, y), g.toString());
                cells += n;
                run = next;
                runCells = cells;
            }
            at = next;
        }
        flush(text.size());
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        QString text = index.data(Qt::DisplayRole).toString();
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
        int cells = 0;
        for (qsizetype at = 0; at < text.size();) {
            qsizetype next = graphemes.toNextBoundary();
            if (next < 0) next = text.size();
            cells += ClusterCells(QStringView(text).mid(at, next - at));
            at = next;
        }
        QFontMetricsF fm(option.font);
        s.setWidth(static_cast<int>(cells * fm.horizontalAdvance(QLatin1Char('M'))) + 2 * TextMargin() + 2);
        return s;
    }

private:
    static int TextMargin() { return QApplication::style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1; }
};

}  // namespace

QAbstractItemDelegate* NewGridDelegate(QObject* parent) { return new GridDelegate(parent); }

}  // namespace platform::ui
