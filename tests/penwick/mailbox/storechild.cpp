// The mail program as a separate process for the store tests, in the
// working folder it is started in, its boxes answered by the seam and
// written to standard output, one a line:
//   storechild start     starts the program and ends it: exit 0, or 3 when
//                        it would not start; either way with the boxes
//   storechild hold      starts it, says "held" and runs until killed
//   storechild retrieve  opens the mailbox and retrieves as the user does,
//                        then ends: exit 0 once the retrieval's box came;
//                        its last line counts the file operations made
//                        (of the kinds counted, below)
//   storechild open      opens the mailbox (which sets the store right) and
//                        ends, counting the file operations likewise
//   storechild delete    opens the mailbox, deletes its first message as
//                        the Delete key does, and ends, likewise
// With PENWICK_KILL_AT_FILEOP=N in the environment the process kills
// itself right after its N-th write, sync or rename (SIGKILL, as a crash
// or a killed program ends); with PENWICK_KILL_KINDS=K as well, only the
// operations of the kinds in K count (the seam's bits: 1 write, 2 sync,
// 4 rename).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mailbox.h"
#include "mdiframe.h"
#include "penwick.h"
#include "penwickg.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "pump.h"
#include "win/testseam.h"

namespace {

long sg_lOps = 0;  // the file operations of the kinds counted

void PrintBoxes() {
    for (const auto& b : platform::SeamShown())
        if (b.kind == "MessageBox") {
            std::string text = b.text;
            for (char& c : text)
                if (c == '\r' || c == '\n') c = '|';
            std::printf("%s: %s\n", b.caption.c_str(), text.c_str());
        }
    std::fflush(stdout);
}

bool RetrievalReported() {
    for (const auto& b : platform::SeamShown())
        if (b.kind == "MessageBox" && (b.caption == "POP Result" || b.caption == "POP Error")) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string mode = argv[1];
    platform::UiSetUp(argc, argv);
    platform::SeamBeginScript();
    platform::SeamSetOnFileOp(nullptr);  // counting from here
    const char* pszAt = std::getenv("PENWICK_KILL_AT_FILEOP");
    const char* pszKinds = std::getenv("PENWICK_KILL_KINDS");
    const long lAt = pszAt ? std::atol(pszAt) : 0;
    const int iKinds = pszKinds ? std::atoi(pszKinds) : 7;
    platform::SeamSetOnFileOp([lAt, iKinds](long, int iKind) {
        if ((iKind & iKinds) && ++sg_lOps == lAt) raise(SIGKILL);
    });
    if (!StartPenwick(platform::AppInstance(), nullptr, SW_SHOWNORMAL)) {
        PrintBoxes();
        return 3;
    }
    int iExit = 0;
    if (mode == "start") {
        PrintBoxes();
    } else if (mode == "hold") {
        std::printf("held\n");
        std::fflush(stdout);
        PumpProgram(TranslateAndDispatch, [] { return false; }, 600000);
    } else if (mode == "retrieve") {
        platform::SeamClear();
        SendMessage(g_hFrame, WM_COMMAND, IDM_FILE_OPENMAILBOX, 0);
        SendMessage(g_hFrame, WM_COMMAND, IDM_MAIL_RETRIEVE, 0);
        if (!PumpProgram(TranslateAndDispatch, RetrievalReported, 120000)) iExit = 4;
        PrintBoxes();
        std::printf("fileops %ld\n", sg_lOps);
    } else if (mode == "open" || mode == "delete") {
        platform::SeamClear();
        SendMessage(g_hFrame, WM_COMMAND, IDM_FILE_OPENMAILBOX, 0);
        HWND hwndMailbox = GetMDIActiveChild(g_hClient);
        if (mode == "delete" && hwndMailbox) {
            SendMessage(hwndMailbox, WM_COMMAND, IDM_MAIL_DELETE, 0);
        }
        PrintBoxes();
        std::printf("fileops %ld\n", sg_lOps);
    }
    if (IsWindow(g_hFrame)) DestroyWindow(g_hFrame);
    EndPenwick(g_hInstance);
    return iExit;
}
