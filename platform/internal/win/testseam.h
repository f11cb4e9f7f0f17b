// The one seam through which tests answer message boxes and file dialogs and
// see what was shown. Programs never include this; a person never notices it.
#pragma once
#include <functional>
#include <string>
#include <vector>

struct HWND__;  // HWND, without the rest of the window system

namespace platform {

struct ShownBox {
    std::string kind;     // "MessageBox", "GetOpenFileName", "GetSaveFileName", "DialogBox"
    std::string caption;  // title of the box or dialog
    std::string text;     // the message, or the dialog's initial file name
    unsigned long flags;  // MB_* or OFN_* flags as given
    int owner;            // the owner window's handle value (0 if none)
    std::string dir;      // file dialogs: the folder it opens in ("" for the current one)
};

struct ScriptedAnswer {
    int result = 0;        // IDOK/IDYES/...; for file dialogs 1 (chosen) or 0 (cancelled)
    std::string fileName;  // the file chosen in a file dialog
};

// While a script is installed, every message box and file dialog is answered
// from it (in order) instead of being shown; an empty script answers the
// default button (the first one) and "cancel" for file dialogs.
void SeamBeginScript();
void SeamPushAnswer(const ScriptedAnswer& answer);
void SeamEndScript();
// Boxes and dialogs shown (or answered) since the last SeamClear.
const std::vector<ShownBox>& SeamShown();
void SeamClear();

// Hook for a test that must act while a modal thing is up (for example close
// a window while a box asks a question); called with the box before answering.
void SeamSetOnShow(std::function<void(const ShownBox&)> hook);

// Hook for a test that drives a modal dialog itself: called with the
// dialog's window once it has had WM_INITDIALOG and is shown, from inside
// its modal loop; the test fills the controls and presses a button. The
// dialog is recorded in SeamShown() as kind "DialogBox" either way.
void SeamSetOnDialog(std::function<void(HWND__*)> hook);
// Used by DialogBox: records the dialog and runs the hook, if any.
void SeamDialogShown(HWND__* dialog, const std::string& caption, int owner);

// Used by the layer's implementations of MessageBox and the file dialogs:
// returns true and fills answer when the seam answers this box.
bool SeamAnswer(const ShownBox& shown, ScriptedAnswer* answer);

// Used by ShellExecute: records the address as a shown box of kind
// "ShellExecute" (text: the address); true while a script is installed,
// when nothing is to be started.
bool SeamShellExecute(const std::string& file, int owner);

// Debug output capture (OutputDebugString): while capturing, lines are
// appended to the buffer instead of going to the channel.
void SeamCaptureDebug(bool on);
std::string SeamTakeDebug();

}  // namespace platform

namespace platform {
// Run the message loop (PeekMessage/TranslateMessage/DispatchMessage and the
// reactor) until done() is true or timeoutMs has passed; returns done().
// For tests and benchmarks: every wait in them is bounded this way. Under a
// held clock (platform/clock.h) the time passes only when nothing else is
// left to run, from one deadline to the next.
bool PumpMessagesUntil(const std::function<bool()>& done, int timeoutMs);
}  // namespace platform

namespace platform {
// File operations of the layer (writes, syncs of files and folders, and
// renames; kinds 1, 2 and 4, as uKinds bits): from now on the lNth of the
// kinds given (counting from 1) fails with iErrno, ENOSPC for a full disk,
// and with bSticky every one after it as well; lNth 0 ends the failing.
// Either call starts the count again.
void SeamFailFileOp(long lNth, int iErrno, bool bSticky = false, unsigned uKinds = 7);
// The operations of those kinds counted since.
long SeamFileOpCount();
// Called after each operation that succeeded, with its number and kind.
void SeamSetOnFileOp(std::function<void(long, int)> hook);
}  // namespace platform

namespace platform {
// The longest a credential store call waits for the store before it gives
// up (milliseconds; 0 restores the default), so that a test of a store that
// never answers stays quick.
void SeamSetCredStoreTimeout(int ms);
}  // namespace platform
