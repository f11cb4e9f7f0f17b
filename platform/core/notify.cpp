// Desktop notifications (win/notify.h): the UI half hands them to the
// desktop; without it there is none to hand them to.
#include <windows.h>
#include <win/notify.h>

#include "platform/window.h"

BOOL ShowDesktopNotification(LPCSTR lpszAppName, LPCSTR lpszSummary, LPCSTR lpszBody) {
    using platform::Ui;
    if (!lpszSummary || !Ui()) return FALSE;
    return Ui()->Notify(lpszAppName ? lpszAppName : "", lpszSummary, lpszBody ? lpszBody : "") ? TRUE : FALSE;
}
