// What the edit controls put on the clipboard (and drag) and take back. A
// byte that is not UTF-8 is held in the widget as the replacement mark and
// a character that records the byte (codepage.cpp); other programs get the
// mark alone, and the controls, which find the exact text beside it in a
// format of the layer's own, get every byte back.
#pragma once
#include <QClipboard>
#include <QString>

class QMimeData;

namespace platform::ui {

// Mime data for the widget text `exact`.
QMimeData* MimeForText(const QString& exact);
// The widget text that mime data stands for: the exact text when the
// layer put it there, else its plain text.
QString TextOfMime(const QMimeData* mime);
// The same for the clipboard.
void PutOnClipboard(const QString& exact, QClipboard::Mode mode = QClipboard::Clipboard);
QString TextOnClipboard();

}  // namespace platform::ui
