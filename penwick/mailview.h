// The message viewer: the MDI child that shows one stored message, one leaf
// body part at a time, and saves or uudecodes what it shows.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "records.h"

class CHTMLText;
class CMIMEBodyPart;
class CMIMEMsg;

// The child identifier of the read-only edit control that fills the window.
#define EDITCTLID 1

// The viewer's instance record, kept in the window's extra slot 0.
struct VIEWERDATA : CRecord {
    HWND hwndEdit;
    CMIMEMsg* pMessage;  // owned; null until created
    // The edit control refused text during the current display run: the
    // user has been told once, and nothing more is appended.
    BOOL bOutOfSpace;
    // A trial append is under way: a refusal is noted, not reported.
    BOOL bTrialAppend;
    // The message file's bare name, for the answers to it.
    std::string strFileName;
    // The leaf parts in the order they are shown, and the one on display.
    std::vector<CMIMEBodyPart*> vParts;
    size_t iPart;
    // An HTML part on display: its layout (owned), its header block as
    // shown, and the width in columns it is wrapped at.
    CHTMLText* pHtml;
    std::string strHtmlHeader;
    int nHtmlColumns;

    VIEWERDATA();
    ~VIEWERDATA();
};

LRESULT CALLBACK VIEWERWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The timer that wraps an HTML part again after the window's width changed.
#define REWRAPTIMER 1

// Shows the message's current part (vParts[iPart]) in the edit control.
void ViewMessagePart(HWND hwnd, VIEWERDATA* pvd);
// Runs the uudecoder over the lines on display.
void OnMailUudecode(HWND hwnd, VIEWERDATA* pvd);
