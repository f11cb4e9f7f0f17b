// The Qt window system of the layer: setting it up, the program entry, and
// the few calls that tests and scripts need beyond the window system API.
// Internal to the layer; programs never include it.
#pragma once
#include "windows.h"

class QWidget;

namespace platform {

// Creates the application object if there is none and installs the window
// system (the backend, the control classes, the key routing).
void UiSetUp(int& argc, char** argv);
// The same for tests, without main (the command line is empty).
void UiSetUpForTests();
// What the layer's main() does (platform_winmain): set up, WinMain, tear down.
int UiRunProgram(int argc, char** argv);
// Has SIGTERM, SIGINT and SIGHUP close the program's top-level windows as
// their close buttons would (UiRunProgram does it for the programs).
void UiCloseOnEndSignals();
// Destroys the windows left and uninstalls the window system.
void UiTearDown();

// Grabs the window as it is drawn into a PNG file; false if it cannot.
bool UiScreenshot(HWND hwnd, const char* pngPath);

// For tests: the widget behind a window (a control's own widget, a frame's
// main window, an MDI child's sub-window).
QWidget* UiWidget(HWND hwnd);
// Posts a key press and release to the window's widget as the toolkit would
// deliver them: a virtual key with modifiers, or a typed 8-bit character.
void UiPostKey(HWND hwnd, int vk, bool shift = false, bool ctrl = false, bool alt = false);
void UiPostChar(HWND hwnd, unsigned char ch);
// A character the keyboard gives, whatever its script (an input method's
// result arrives the same way).
void UiPostCharacter(HWND hwnd, char32_t ch);
// Chooses the menu item with this command in the window's menu bar, as a
// click would; false if there is none or it is grayed.
bool UiChooseMenuItem(HWND frame, UINT id);

}  // namespace platform
