// The mail program as a process of its own for the tests that kill it or
// send it signals: started in the folder it runs in (the store, with the
// settings the environment names) as the programs start, with the
// termination signals of the launcher handled; a new message gets the
// text of the first argument through the keys, "typed" on standard output
// says it is in the editor, and the loop then runs until the program ends.
// With --answer-yes every question is answered with its first button, as a
// user who says Yes would.
#include <cstdio>
#include <cstring>
#include <string>

#include "mailedit.h"
#include "penwick.h"
#include "penwickg.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "win/testseam.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s TEXT [--answer-yes]\n", argv[0]);
        return 2;
    }
    const std::string text = argv[1];
    const bool bAnswerYes = argc > 2 && std::strcmp(argv[2], "--answer-yes") == 0;
    platform::UiSetUp(argc, argv);
    platform::UiCloseOnEndSignals();
    if (bAnswerYes) platform::SeamBeginScript();
    if (!StartPenwick(platform::AppInstance(), nullptr, SW_SHOWNORMAL)) return 1;
    OpenRecoveredMessages();
    HWND hwnd = NewMessageEditor(nullptr, nullptr, nullptr, nullptr);
    auto* ped = hwnd ? reinterpret_cast<EDITORDATA*>(GetWindowLongPtr(hwnd, 0)) : nullptr;
    if (!ped) return 1;
    long nWant = GetWindowTextLength(ped->hwndEdit) + static_cast<long>(text.size());
    for (char c : text) platform::UiPostChar(ped->hwndEdit, static_cast<unsigned char>(c));
    DWORD dwStart = GetTickCount();
    MSG msg;
    while (GetWindowTextLength(ped->hwndEdit) < nWant) {
        if (GetTickCount() - dwStart > 20000) return 1;
        if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) TranslateAndDispatch(&msg);
        else platform::Ui()->Wait(10);
    }
    std::printf("typed\n");
    std::fflush(stdout);
    while (GetMessage(&msg, nullptr, 0, 0)) TranslateAndDispatch(&msg);
    EndPenwick(platform::AppInstance());
    return static_cast<int>(msg.wParam);
}
