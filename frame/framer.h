// The command numbers that both programs give the frame's own commands,
// for their resource headers (and through them the scripts and sources).
#pragma once
// File menu (all bars)
#define IDM_FILE_EXIT 11
#define IDM_FILE_CLOSE 13
// Edit menu and the accelerator-only command 20
#define IDM_EDIT_UNDO 20
#define IDM_EDIT_CUT 21
#define IDM_EDIT_COPY 22
#define IDM_EDIT_PASTE 23
// The program's own menu: Configure
#define IDM_CONFIGURE 30
// Window menu
#define IDM_WINDOW_CASCADE 40
#define IDM_WINDOW_TILE 41
#define IDM_WINDOW_ARRANGE 42
#define IDM_WINDOW_CLOSEALL 43
#define IDM_WINDOW_FIRSTCHILD 1000
// Help menu
#define IDM_HELP_ABOUT 50
// Keys of the accelerator tables, for the resource scripts.
#ifndef VK_DELETE
#define VK_DELETE 0x2E
#endif
#ifndef VK_F4
#define VK_F4 0x73
#endif
#ifndef VK_F5
#define VK_F5 0x74
#endif
