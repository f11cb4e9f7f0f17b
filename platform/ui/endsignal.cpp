// The termination signals of a program.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include "platform/reactor.h"
#include "platform/ui.h"
#include "platform/window.h"

namespace platform {
namespace {

// The end of the desktop session, a kill or Ctrl+C in a terminal closes the
// program's windows as their close buttons would: a window busy with a
// transfer still asks, and what was stored stays stored. A second signal
// ends the program at once.
int sg_signalPipe[2] = {-1, -1};

void OnEndSignal(int sig) {
    char c = static_cast<char>(sig);
    ssize_t n = ::write(sg_signalPipe[1], &c, 1);
    (void)n;
    std::signal(sig, SIG_DFL);
}

void CloseTopLevelWindows(int fd, uint32_t) {
    char buf[16];
    while (::read(fd, buf, sizeof buf) > 0) {
    }
    for (HWND h : AllWindows())
        if (IsWindow(h) && !GetParent(h) && IsWindowVisible(h)) PostMessage(h, WM_CLOSE, 0, 0);
}

}  // namespace

void UiCloseOnEndSignals() {
    if (::pipe2(sg_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    ReactorWatch(sg_signalPipe[0], kReadable, CloseTopLevelWindows);
    struct sigaction sa {};
    sa.sa_handler = OnEndSignal;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

}  // namespace platform
