// Takes the news program's screenshots for the documentation: a group
// window in the middle of listing its headers (the percentage in its title),
// the same window listed, and an article window, from the news server that
// the profile names (run it through scripts/screenshots).
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "newsart.h"
#include "newsgrp.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "talebin.h"
#include "talebing.h"
#include "win/testseam.h"

namespace {

// The program's loop; messages to hwndHold in the client's range wait
// (and are posted again afterwards), so that a walk stands still while
// the toolkit paints it.
bool Pump(const std::function<bool()>& done, int timeoutMs, HWND hwndHold = nullptr) {
    DWORD start = GetTickCount();
    std::vector<MSG> held;
    MSG msg;
    while (!done() && GetTickCount() - start <= static_cast<DWORD>(timeoutMs)) {
        if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            platform::Ui()->Wait(10);
            continue;
        }
        if (msg.hwnd == hwndHold && msg.message >= WM_USER && msg.message <= WM_USER + 4)
            held.push_back(msg);
        else
            TranslateAndDispatch(&msg);
    }
    for (const MSG& m : held) PostMessage(m.hwnd, m.message, m.wParam, m.lParam);
    return done();
}

bool Shot(HWND hwnd, const std::string& path, HWND hwndHold = nullptr) {
    Pump([] { return false; }, 150, hwndHold);  // let the toolkit lay out and paint
    bool ok = platform::UiScreenshot(hwnd, path.c_str());
    std::printf("%s %s\n", ok ? "wrote" : "could not write", path.c_str());
    return ok;
}

GROUPDATA* Group(HWND hwnd) { return reinterpret_cast<GROUPDATA*>(GetWindowLongPtr(hwnd, 0)); }
ARTICLEDATA* Article(HWND hwnd) { return reinterpret_cast<ARTICLEDATA*>(GetWindowLongPtr(hwnd, 0)); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1];
    platform::UiSetUp(argc, argv);
    platform::SeamBeginScript();
    if (!StartTalebin(platform::AppInstance(), nullptr, SW_SHOWNORMAL)) return 1;
    MoveWindow(g_hFrame, 0, 0, 820, 480, TRUE);

    bool bDialog = false;
    platform::SeamSetOnDialog([&](HWND hDlg) {
        bDialog = Shot(hDlg, out + "/news-configure.png");
        SendMessage(hDlg, WM_COMMAND, IDCANCEL, 0);
    });
    SendMessage(g_hFrame, WM_COMMAND, IDM_NEWS_CONFIGURE, 0);
    platform::SeamSetOnDialog(nullptr);

    HWND hwnd = CreateMDIChild(g_hClient, g_hInstance, g_szGroupClass, "demo.busy", 0);
    MoveWindow(hwnd, 10, 10, 720, 360, TRUE);
    // Part of the group received (the first range of its overview): the
    // title has its percentage, and the next range waits while it paints.
    bool ok = Pump([hwnd] { return Group(hwnd)->lCurrent > 0; }, 20000, nullptr);
    ok = Shot(g_hFrame, out + "/group-walk.png", hwnd) && ok && bDialog;
    ok = Pump([hwnd] { return !Group(hwnd)->bRetrieving; }, 20000) && ok;
    ok = Shot(g_hFrame, out + "/group.png") && ok;

    SendMessage(Group(hwnd)->hwndLB, LB_SETCURSEL, 2, 0);
    SendMessage(g_hFrame, WM_COMMAND, IDM_NEWS_VIEWARTICLE, 0);
    HWND hwndArticle = GetMDIActiveChild(g_hClient);
    MoveWindow(hwndArticle, 60, 50, 640, 320, TRUE);
    ok = Pump([hwndArticle] { return !Article(hwndArticle)->bRetrieving; }, 20000) && ok;
    ok = Shot(g_hFrame, out + "/article.png") && ok;
    for (const auto& b : platform::SeamShown()) std::printf("%s: %s\n", b.caption.c_str(), b.text.c_str());

    DestroyWindow(g_hFrame);
    Pump([] { return false; }, 20);
    EndTalebin(g_hInstance);
    platform::SeamEndScript();
    platform::UiTearDown();
    return ok ? 0 : 1;
}
