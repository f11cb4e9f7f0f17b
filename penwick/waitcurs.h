// The hourglass while a run that the user cannot interrupt goes on: the
// frame holds the mouse and the previous cursor comes back at the end.
#pragma once
#include <windows.h>

#include "penwickg.h"

class CWaitCursor {
public:
    CWaitCursor() : m_hcursorSave(nullptr) {
        SetCapture(g_hFrame);
        m_hcursorSave = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    }
    ~CWaitCursor() { Restore(); }
    void Restore() {
        if (!m_bCaptured) return;
        SetCursor(m_hcursorSave);
        ReleaseCapture();
        m_bCaptured = false;
    }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

private:
    HCURSOR m_hcursorSave;
    bool m_bCaptured = true;
};
