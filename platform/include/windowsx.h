// Message crackers, in a header of their own apart from windows.h as the
// platform keeps them: the fields of the messages whose parameters are packed
// differently in the two personalities, unpacked (GET_*) and packed (*_MPS)
// by one set of macros, so that a window procedure reads the same in both.
#pragma once
#include "windows.h"

#if defined(WIN16)
// WM_COMMAND: wParam is the identifier; lParam holds the control's handle
// in its low word and the notification code in its high word.
#define GET_WM_COMMAND_ID(wp, lp) ((UINT)(wp))
#define GET_WM_COMMAND_HWND(wp, lp) ((HWND)(UINT_PTR)LOWORD(lp))
#define GET_WM_COMMAND_CMD(wp, lp) ((UINT)HIWORD(lp))
#define GET_WM_COMMAND_MPS(id, hwnd, cmd) (WPARAM)(id), MAKELPARAM((UINT_PTR)(hwnd), (cmd))
// WM_MDIACTIVATE: wParam tells whether the receiver becomes active; lParam
// holds the window activated (low word) and the one deactivated (high word).
#define GET_WM_MDIACTIVATE_FACTIVATE(hwnd, wp, lp) ((BOOL)((wp) != 0))
#define GET_WM_MDIACTIVATE_HWNDACTIVATE(wp, lp) ((HWND)(UINT_PTR)LOWORD(lp))
#define GET_WM_MDIACTIVATE_HWNDDEACT(wp, lp) ((HWND)(UINT_PTR)HIWORD(lp))
// WM_MDISETMENU: both menus in lParam.
#define GET_WM_MDISETMENU_MPS(hmenuFrame, hmenuWindow) \
    (WPARAM)0, MAKELPARAM((UINT_PTR)(hmenuFrame), (UINT_PTR)(hmenuWindow))
// EM_SETSEL: both offsets in lParam.
#define GET_EM_SETSEL_MPS(iStart, iEnd) (WPARAM)0, MAKELPARAM((iStart), (iEnd))
#else
#define GET_WM_COMMAND_ID(wp, lp) ((UINT)LOWORD(wp))
#define GET_WM_COMMAND_HWND(wp, lp) ((HWND)(lp))
#define GET_WM_COMMAND_CMD(wp, lp) ((UINT)HIWORD(wp))
#define GET_WM_COMMAND_MPS(id, hwnd, cmd) (WPARAM) MAKELONG((id), (cmd)), (LPARAM)(hwnd)
// WM_MDIACTIVATE: wParam is the window deactivated, lParam the one
// activated; the receiver becomes active when it is the latter.
#define GET_WM_MDIACTIVATE_FACTIVATE(hwnd, wp, lp) ((BOOL)((HWND)(lp) == (hwnd)))
#define GET_WM_MDIACTIVATE_HWNDACTIVATE(wp, lp) ((HWND)(lp))
#define GET_WM_MDIACTIVATE_HWNDDEACT(wp, lp) ((HWND)(UINT_PTR)(wp))
#define GET_WM_MDISETMENU_MPS(hmenuFrame, hmenuWindow) \
    (WPARAM)(UINT_PTR)(hmenuFrame), (LPARAM)(UINT_PTR)(hmenuWindow)
#define GET_EM_SETSEL_MPS(iStart, iEnd) (WPARAM)(iStart), (LPARAM)(iEnd)
#endif
