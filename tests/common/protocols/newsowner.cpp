// NewsOwner: frees what the client hands over, as the news windows do.
#include "newsowner.h"

#include <cstdio>

#include "platform/window.h"
#include "protocols_env.h"

namespace {
// The window procedure is static and reaches the recorder through this pointer. The constructor
// sets it and the destructor clears it, so a second live NewsOwner would take over the notices of
// the first.
NewsOwner* s_pOwner;
}

NewsOwner::NewsOwner() {
    static bool s_bRegistered = false;
    if (!s_bRegistered) {
        WNDCLASS wc{};
        wc.lpfnWndProc = WndProc;
        wc.hInstance = platform::AppInstance();
        wc.lpszClassName = "NewsOwner";
        RegisterClass(&wc);
        s_bRegistered = true;
    }
    s_pOwner = this;
    m_hwnd = CreateWindow("NewsOwner", "", 0, 0, 0, 0, 0, nullptr, nullptr, platform::AppInstance(), nullptr);
}

NewsOwner::~NewsOwner() {
    DestroyWindow(m_hwnd);
    s_pOwner = nullptr;
    // A case may have removed a file already, so the result of the removal is ignored.
    for (auto& n : notices)
        if (!n.file.empty()) std::remove(n.file.c_str());
}

bool NewsOwner::WaitFor(size_t n, int timeoutMs) {
    return PumpUntil([&] { return notices.size() >= n; }, timeoutMs);
}

LRESULT CALLBACK NewsOwner::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg >= WM_USER && msg <= WM_USER + 3 && s_pOwner) {
        NewsNotice n;
        n.msg = msg;
        n.result = wParam;
        n.lParam = lParam;
        // Only a successful WM_USER + 2 carries a structure in lParam; a group's notice has its
        // count there, which must not be read as a pointer. The name is copied before both
        // allocations are freed.
        if (msg == WM_USER + 2 && wParam == CNNTP::RESULT_SUCCESS && lParam != 0) {
            auto* paf = reinterpret_cast<CNNTP::ARTICLEANDFILENAME*>(lParam);
            n.lArticle = paf->lArticleNum;
            n.file = paf->pszFilename;
            n.text = ReadFile(n.file);
            delete[] paf->pszFilename;
            delete paf;
        }
        s_pOwner->notices.push_back(n);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}
