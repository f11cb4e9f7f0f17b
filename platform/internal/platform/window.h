// The layer's own view of windows: the record behind an HWND, the handle
// table, and the interface through which the UI half gives windows a
// visible form. Internal to the layer; programs never include it.
#pragma once
#include <string>
#include <vector>
#include "windows.h"

struct tagOFN;

namespace platform {

struct WindowClass {
    std::string name;
    UINT style = 0;
    WNDPROC wndProc = nullptr;
    int cbClsExtra = 0;
    int cbWndExtra = 0;
    HINSTANCE hInstance = nullptr;
    HICON hIcon = nullptr;
    HCURSOR hCursor = nullptr;
    HBRUSH hbrBackground = nullptr;
    std::string menuName;
    std::vector<unsigned char> clsExtra;
};

struct WindowRecord {
    HWND hwnd = nullptr;
    WindowClass* cls = nullptr;
    WNDPROC wndProc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::string text;
    HWND parent = nullptr;  // parent for child windows, owner for others
    std::vector<HWND> children;  // in creation order
    HMENU menu = nullptr;        // the menu of a top-level window
    int id = 0;                  // the control id of a child window
    HINSTANCE hInstance = nullptr;
    RECT rect{0, 0, 0, 0};       // position and size as given, parent client coordinates
    bool visible = false;
    bool enabled = true;
    bool destroying = false;
    LONG_PTR userData = 0;
    std::vector<unsigned char> extra;  // cbWndExtra bytes
    void* form = nullptr;              // the UI half's object for this window, if any
};

// The record of a live window, or null.
WindowRecord* FindWindowRecord(HWND hwnd);
// Every live window, in creation order (for enumeration and tests).
std::vector<HWND> AllWindows();

// The UI half installs one of these at start-up; without it windows have no
// visible form and the calls below do nothing (or answer as noted).
class UiBackend {
public:
    virtual ~UiBackend() = default;
    // After WM_NCCREATE and before WM_CREATE: give the window its form.
    virtual void WindowCreated(WindowRecord* rec) {}
    // After WM_DESTROY went to the window and its children.
    virtual void WindowDestroyed(WindowRecord* rec) {}
    virtual void TextChanged(WindowRecord* rec) {}
    virtual void ShowWindow(WindowRecord* rec, int nCmdShow) {}
    virtual void MoveWindow(WindowRecord* rec, int x, int y, int w, int h) {}
    // FALSE: no form; the caller uses the record's rect.
    virtual bool ClientRect(WindowRecord* rec, RECT* rc) { return false; }
    virtual void EnableWindow(WindowRecord* rec, bool enable) {}
    virtual HWND SetFocus(HWND hwnd) { return nullptr; }
    // SetActiveWindow: the window's top-level window takes the keyboard.
    virtual void ActivateWindow(WindowRecord* rec) {}
    virtual HWND GetFocus() { return nullptr; }
    virtual int MessageBox(HWND owner, const char* text, const char* caption, UINT type) { return -1; }
    virtual BOOL FileDialog(bool save, tagOFN* ofn) { return FALSE; }
    virtual void Beep(UINT type) {}
    // The sizes of a font's characters; FALSE: none known.
    virtual bool FontMetrics(HFONT font, TEXTMETRIC* ptm) { return false; }
    // Hands a notification to the desktop; FALSE: none answers.
    virtual bool Notify(const char* app, const char* summary, const char* body) { return false; }
    // DrawMenuBar, DestroyMenu: the window's menu bar is to be redrawn.
    virtual void MenuChanged(WindowRecord* rec) {}
    // Wait for events (the reactor's and the toolkit's) at most timeoutMs.
    virtual void Wait(int timeoutMs) = 0;
    // Let the toolkit handle what is pending without waiting.
    virtual void Poll() = 0;
};
void SetUiBackend(UiBackend* backend);
UiBackend* Ui();

// The program's instance handle (there is one instance of each program).
HINSTANCE AppInstance();

}  // namespace platform
