// Takes the news program's screenshots for the documentation: the question
// of a big group, a group window in the middle of listing its headers (the
// percentage in its title) and listed, the Newsgroups dialog, the
// subscribed groups with their unread articles, a group in threads, an
// article window, a follow-up being written and the posted follow-up in
// its thread, from the news server that the profile names (run it through
// scripts/screenshots).
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "newsart.h"
#include "newsedit.h"
#include "newsgrp.h"
#include "newssubs.h"
#include "readmark.h"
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

    // A big group asks how many of its newest to fetch: all, here.
    bool ok = bDialog;
    platform::SeamSetOnDialog([&](HWND hDlg) {
        ok = Shot(hDlg, out + "/big-group.png") && ok;
        SendMessage(hDlg, WM_COMMAND, IDC_BIGALL, 0);
    });
    HWND hwnd = CreateMDIChild(g_hClient, g_hInstance, g_szGroupClass, "demo.busy", 0);
    MoveWindow(hwnd, 10, 10, 720, 360, TRUE);
    // Part of the group received (the first range of its overview): the
    // title has its percentage, and the next range waits while it paints.
    ok = Pump([hwnd] { return Group(hwnd)->lCurrent > 0; }, 20000, nullptr) && ok;
    platform::SeamSetOnDialog(nullptr);
    ok = Shot(g_hFrame, out + "/group-walk.png", hwnd) && ok;
    ok = Pump([hwnd] { return !Group(hwnd)->bRetrieving; }, 20000) && ok;
    ok = Shot(g_hFrame, out + "/group.png") && ok;
    SendMessage(hwnd, WM_CLOSE, 0, 0);

    // A reader's day: both groups subscribed, most of the busy one read,
    // one answer in the talk read.
    Newsrc()->Subscribe("demo.talk", TRUE);
    Newsrc()->Subscribe("demo.busy", TRUE);
    Newsrc()->MarkRead("demo.busy", 1, 977);
    Newsrc()->MarkRead("demo.talk", 2);
    NewsrcChanged(nullptr);

    // The server's groups with their descriptions.
    platform::SeamSetOnDialog([&](HWND hDlg) {
        Pump([hDlg] {
            char sz[256] = {};
            GetDlgItemText(hDlg, IDC_GLSTATUS, sz, sizeof sz);
            return sz[0] && !std::strstr(sz, "...");
        }, 20000);
        SendDlgItemMessage(hDlg, IDC_GLLIST, LB_SETCURSEL, 1, 0);
        ok = Shot(hDlg, out + "/newsgroups.png") && ok;
        SendMessage(hDlg, WM_COMMAND, IDCANCEL, 0);
    });
    SendMessage(g_hFrame, WM_COMMAND, IDM_FILE_NEWSGROUPS, 0);
    platform::SeamSetOnDialog(nullptr);

    // The subscribed groups with their unread articles.
    HWND hwndSubscribed = OpenSubscribedWindow();
    MoveWindow(hwndSubscribed, 10, 10, 640, 200, TRUE);
    auto* psd = reinterpret_cast<SUBSCRIBEDDATA*>(GetWindowLongPtr(hwndSubscribed, 0));
    ok = Pump([psd] { return !psd->bRetrieving; }, 20000) && ok;
    ok = Shot(g_hFrame, out + "/subscribed.png") && ok;

    // The talk in threads, its unread articles marked.
    hwnd = CreateMDIChild(g_hClient, g_hInstance, g_szGroupClass, "demo.talk", 0);
    MoveWindow(hwnd, 30, 40, 720, 300, TRUE);
    ok = Pump([hwnd] { return !Group(hwnd)->bRetrieving; }, 20000) && ok;
    SendMessage(Group(hwnd)->hwndLB, LB_SETCURSEL, 3, 0);
    ok = Shot(g_hFrame, out + "/group-threads.png") && ok;

    // An answer in the thread, read in an article window.
    SendMessage(g_hFrame, WM_COMMAND, IDM_NEWS_VIEWARTICLE, 0);
    HWND hwndArticle = GetMDIActiveChild(g_hClient);
    MoveWindow(hwndArticle, 60, 50, 640, 320, TRUE);
    ok = Pump([hwndArticle] { return !Article(hwndArticle)->bRetrieving; }, 20000) && ok;
    ok = Shot(g_hFrame, out + "/article.png") && ok;

    // A follow-up to it being written, then posted and shown in its thread.
    SendMessage(g_hFrame, WM_COMMAND, IDM_NEWS_FOLLOWUP, 0);
    HWND hwndEditor = GetMDIActiveChild(g_hClient);
    auto* ped = reinterpret_cast<POSTEDITDATA*>(GetWindowLongPtr(hwndEditor, 0));
    ok = ped && ok;
    if (ped) {
        MoveWindow(hwndEditor, 90, 60, 640, 320, TRUE);
        SendMessage(ped->hwndEdit, EM_REPLACESEL, 0,
                    reinterpret_cast<LPARAM>("Thursday suits me too; I will bring the minutes.\r\n"));
        Pump([ped] { return !ped->hwndAsk; }, 20000);
        ok = Shot(g_hFrame, out + "/followup.png") && ok;
        platform::SeamSetOnDialog([](HWND hDlg) { SendMessage(hDlg, WM_COMMAND, IDOK, 0); });
        SendMessage(hwndEditor, WM_COMMAND, IDM_NEWS_SEND, 0);
        platform::SeamSetOnDialog(nullptr);
        ok = Pump([hwndEditor] { return !IsWindow(hwndEditor); }, 20000) && ok;
    }
    SendMessage(hwndArticle, WM_CLOSE, 0, 0);
    SendMessage(hwnd, WM_CLOSE, 0, 0);
    hwnd = CreateMDIChild(g_hClient, g_hInstance, g_szGroupClass, "demo.talk", 0);
    MoveWindow(hwnd, 30, 40, 720, 300, TRUE);
    ok = Pump([hwnd] { return !Group(hwnd)->bRetrieving; }, 20000) && ok;
    LRESULT nLines = SendMessage(Group(hwnd)->hwndLB, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < nLines; ++i)
        if (Group(hwnd)->ownMarks[static_cast<size_t>(i)] == '+')
            SendMessage(Group(hwnd)->hwndLB, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
    ok = Shot(g_hFrame, out + "/posted-thread.png") && ok;
    for (const auto& b : platform::SeamShown()) std::printf("%s: %s\n", b.caption.c_str(), b.text.c_str());

    DestroyWindow(g_hFrame);
    Pump([] { return false; }, 20);
    EndTalebin(g_hInstance);
    platform::SeamEndScript();
    platform::UiTearDown();
    return ok ? 0 : 1;
}
