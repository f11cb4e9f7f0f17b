// The edit controls' clipboard and drag text (editclip.h).
#include "editclip.h"

#include <QApplication>
#include <QMimeData>

#include "form.h"

namespace platform::ui {
namespace {

// The widget text as UTF-8; only the layer's own controls read it.
const char kExactFormat[] = "application/x-layer-exact-text";

}  // namespace

QMimeData* MimeForText(const QString& exact) {
    auto* mime = new QMimeData;
    QString shown = Shown(exact);
    mime->setText(shown);
    if (shown != exact) mime->setData(kExactFormat, exact.toUtf8());
    return mime;
}

QString TextOfMime(const QMimeData* mime) {
    if (!mime) return QString();
    if (mime->hasFormat(kExactFormat)) return QString::fromUtf8(mime->data(kExactFormat));
    return mime->text();
}

void PutOnClipboard(const QString& exact, QClipboard::Mode mode) {
    QApplication::clipboard()->setMimeData(MimeForText(exact), mode);
}

QString TextOnClipboard() { return TextOfMime(QApplication::clipboard()->mimeData()); }

}  // namespace platform::ui
