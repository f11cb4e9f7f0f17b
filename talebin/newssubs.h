// The subscribed-groups window: one line per subscribed group with its
// unread articles, counted over a connection of its own from the server's
// numbers for each group (LIST ACTIVE with a pattern of their names, or
// GROUP for each where the server lists none) and the read marks; Enter or
// a double click opens the group. The program opens it at start; there is
// one at most.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "records.h"

class CNNTP;

// One subscribed group and what the server said of it.
struct SUBSCRIBEDGROUP {
    std::string name;
    enum { SG_UNKNOWN, SG_COUNTED, SG_MISSING } state = SG_UNKNOWN;
    long lFirst = 1, lLast = 0, lCount = 0;
};

struct SUBSCRIBEDDATA : CRecord {
    HWND hwndLB = nullptr;
    CNNTP* nntpobj = nullptr;  // owned; null when there is none
    BOOL bRetrieving = FALSE;
    std::vector<SUBSCRIBEDGROUP> groups;  // in the .newsrc's order
    size_t iAsking = 0;                   // where the asking goes on
    std::string asking;                   // the group whose count GROUP asks
    std::vector<std::string> listed;      // the groups one LIST ACTIVE asks for
    BOOL bByGroup = FALSE;                // the server lists no groups by name

    SUBSCRIBEDDATA() = default;
    ~SUBSCRIBEDDATA();
};

LRESULT CALLBACK SUBSCRIBEDWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Activates the window, or makes it; the window.
HWND OpenSubscribedWindow();

// The line of a group: its name and its unread articles ("?" until the
// server has told, "no such group" when it does not carry it). Into
// szLine (cbLine bytes).
void FormatSubscribedLine(const SUBSCRIBEDGROUP& group, long lUnread, char* szLine, size_t cbLine);
