// The owner side of CNNTP for tests: a window that records every completion
// message (WM_USER to WM_USER + 3) and reads back the files they name.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "cnntp.h"

struct NewsNotice {
    UINT msg;
    WPARAM result;
    LPARAM lParam;       // as posted (for Header, NextHeader, Article: the structure)
    long lArticle = 0;   // from the structure, when there was one
    std::string file;    // its file's name
    std::string text;    // and the file's contents
};

class NewsOwner {
public:
    NewsOwner();
    ~NewsOwner();
    HWND Hwnd() const { return m_hwnd; }
    // Waits (bounded) until n notices have arrived in all.
    bool WaitFor(size_t n, int timeoutMs = 5000);
    std::vector<NewsNotice> notices;

private:
    static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    HWND m_hwnd;
};
