// The cursor, the mouse capture and the clipboard query.
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QMimeData>

#include "form.h"
#include "platform/gdi.h"

using namespace platform;
using namespace platform::ui;

namespace {
// Mirrors the program's cursor and mouse capture into Qt and answers whether the clipboard holds
// text. The two handles are what the calls report back, while sg_overridden records that SetCursor
// has one override cursor on Qt's stack, so it removes only its own.
HCURSOR sg_cursor = nullptr;
HWND sg_capture = nullptr;
bool sg_overridden = false;
}  // namespace

// The wait cursor (and any other but the arrow) covers every window until
// the arrow (or null) is set again.
HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR old = sg_cursor;
    sg_cursor = cursor;
    if (!qApp) return old;
    const GdiObject* o = FindGdiObject(cursor);
    int id = o && o->kind == GdiObject::Cursor ? o->stockId : -1;
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (id == static_cast<int>(reinterpret_cast<uintptr_t>(IDC_WAIT))) shape = Qt::WaitCursor;
    else if (id == static_cast<int>(reinterpret_cast<uintptr_t>(IDC_IBEAM))) shape = Qt::IBeamCursor;
    // Override cursors stack in Qt, so the last one goes first; otherwise setting the wait cursor
    // twice would need two restores.
    if (sg_overridden) {
        QApplication::restoreOverrideCursor();
        sg_overridden = false;
    }
    if (cursor && shape != Qt::ArrowCursor) {
        QApplication::setOverrideCursor(QCursor(shape));
        sg_overridden = true;
    }
    return old;
}

HWND SetCapture(HWND hwnd) {
    HWND old = sg_capture;
    if (!IsWindow(hwnd)) return old;
    sg_capture = hwnd;
    Form* f = FormOf(hwnd);
    // The capture is recorded even for a hidden window, but Qt lets only visible widgets grab the
    // mouse.
    if (f && f->client && f->client->isVisible()) f->client->grabMouse();
    return old;
}

BOOL ReleaseCapture(void) {
    if (Form* f = FormOf(sg_capture); f && f->client && QWidget::mouseGrabber() == f->client) f->client->releaseMouse();
    sg_capture = nullptr;
    return TRUE;
}

// A window destroyed while it held the capture reads as null.
HWND GetCapture(void) { return IsWindow(sg_capture) ? sg_capture : nullptr; }

BOOL IsClipboardFormatAvailable(UINT format) {
    if (format != CF_TEXT || !qApp) return FALSE;
    const QMimeData* m = QApplication::clipboard()->mimeData();
    return m && m->hasText() ? TRUE : FALSE;
}
