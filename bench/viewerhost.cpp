// ViewerHost: the viewer's window class under a bare frame.
#include "viewerhost.h"

#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "mailview.h"
#include "mdiframe.h"
#include "penwickg.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "win/testseam.h"

namespace bench {

namespace {

const char kFrameClass[] = "VIEWERHOSTFRAME";

void SetUpWindows() {
    platform::UiSetUpForTests();
    g_hInstance = platform::AppInstance();
    WNDCLASS wc{};
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT { return DefFrameProc(h, g_hClient, m, w, l); };
    wc.hInstance = g_hInstance;
    wc.lpszClassName = kFrameClass;
    RegisterClass(&wc);
    WNDCLASS vc{};
    vc.lpfnWndProc = VIEWERWNDPROC;
    vc.cbWndExtra = sizeof(void*);
    vc.hInstance = g_hInstance;
    vc.lpszClassName = g_szViewerClass;
    RegisterClass(&vc);
    g_hFrame = CreateWindow(kFrameClass, "bench", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 640, 480, nullptr,
                            nullptr, g_hInstance, nullptr);
    g_hClient = CreateMDIClientWindow(g_hFrame, g_hInstance, nullptr, 1000);
}

}  // namespace

ViewerHost::ViewerHost(const char* prefix) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string tmpl = std::string("/tmp/") + prefix + "-XXXXXX";
    if (!mkdtemp(tmpl.data())) return;
    m_dir = tmpl;
    std::error_code ec;
    std::filesystem::create_directories(Messages(), ec);
    std::snprintf(g_szMessageDir, sizeof g_szMessageDir, "%s", Messages().c_str());
    SetUpWindows();
}

ViewerHost::~ViewerHost() {
    std::error_code ec;
    if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ec);
}

bool ViewerHost::Ok() const { return !m_dir.empty() && std::filesystem::is_directory(Messages()) && g_hClient; }

HWND ViewerHost::Open(const char* name) {
    // The viewer owns the name, a heap string, as the mailbox window gives it.
    char* pszName = new char[std::strlen(name) + 1];
    std::strcpy(pszName, name);
    MDICREATESTRUCT mcs{g_szViewerClass, "Viewer", g_hInstance, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, 0, reinterpret_cast<LPARAM>(pszName)};
    return reinterpret_cast<HWND>(SendMessage(g_hClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
}

// The loop runs after the close, as the program's own would: the widgets
// that the destruction left for later go now, so that the next measure
// does not count them.
void ViewerHost::Close(HWND hwnd) {
    if (hwnd) SendMessage(g_hClient, WM_MDIDESTROY, reinterpret_cast<UINT_PTR>(hwnd), 0);
    platform::PumpMessagesUntil([] { return false; }, 20);
}

}  // namespace bench
