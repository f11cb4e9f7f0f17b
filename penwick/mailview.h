// The message viewer: the MDI child that shows one stored message, one leaf
// body part at a time, and saves or uudecodes what it shows.
#pragma once
#include <windows.h>

class CMIMEMsg;

// The child identifier of the read-only edit control that fills the window.
#define EDITCTLID 1

// The viewer's instance record, kept in the window's extra slot 0.
struct VIEWERDATA {
    HWND hwndEdit;
    CMIMEMsg* pMessage;  // owned; null until created
    // The edit control refused text during the current display run: the
    // user has been told once, and nothing more is appended.
    BOOL bOutOfSpace;
    // A trial append is under way: a refusal is noted, not reported.
    BOOL bTrialAppend;

    VIEWERDATA();
    ~VIEWERDATA();
    VIEWERDATA(const VIEWERDATA&) = delete;
    VIEWERDATA& operator=(const VIEWERDATA&) = delete;
};

LRESULT CALLBACK VIEWERWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Shows the message's current part in the edit control.
void ViewMessagePart(HWND hwnd, VIEWERDATA* pvd);
// Runs the uudecoder over the lines on display.
void OnMailUudecode(HWND hwnd, VIEWERDATA* pvd);
