// Shared pieces of the protocol benchmarks.
#include "bench_util.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>

#include "cwinsock.h"
#include "platform/window.h"

namespace bench {

void StartWinsock() {
    static std::unique_ptr<CWinsock> s_ws;
    // The static pointer keeps the one CWinsock until the process exits, so later calls start
    // nothing again.
    if (!s_ws) s_ws = std::make_unique<CWinsock>(0x0101, 0x0101);
    if (!WSCGetEventWindow()) WSCCreateEventWindow(platform::AppInstance(), NULL);
}

HWND NoticeWindow(WNDPROC lpfnWndProc) {
    WNDCLASS wc{};
    wc.lpfnWndProc = lpfnWndProc;
    wc.hInstance = platform::AppInstance();
    wc.lpszClassName = "BenchOwner";
    RegisterClass(&wc);
    return CreateWindow("BenchOwner", "", 0, 0, 0, 0, 0, nullptr, nullptr, platform::AppInstance(), nullptr);
}

bool RunProgram(const std::vector<std::string>& argv, const std::string& inPath, int timeoutMs,
                std::string* output) {
    int fds[2];
    // Close-on-exec drops both pipe ends at execv, while the dup2 copies on 1 and 2 stay open in
    // the program.
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        int in = open(inPath.empty() ? "/dev/null" : inPath.c_str(), O_RDONLY);
        if (in >= 0) dup2(in, 0);
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached when execv fails; _exit skips the exit handlers and stdio buffers copied from
        // the parent, and 127 counts as a failure below.
        _exit(127);
    }
    // While the parent held its own write end, read could never report end of file and each run
    // would last until the deadline.
    close(fds[1]);
    std::string out;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool timedOut = false;
    for (;;) {
        // Recomputed on each pass, so steady output can't stretch the limit; a remainder under 1
        // ms truncates to 0 and counts as timed out.
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, left) <= 0) continue;
        char buf[4096];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    // Killing comes first, since waitpid would otherwise block until the program ended by itself.
    if (timedOut) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (output) *output = out;
    if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed: %s\n", argv[0].c_str(), out.c_str());
        return false;
    }
    return true;
}

void Report(const char* what, const char* peer, const std::vector<double>& ours, const std::vector<double>& theirs) {
    double a = Median(ours), b = Median(theirs);
    // Medians of 2 s for ours and 4 s for the peer print 0.50; a zero peer median prints 0.00
    // instead of dividing.
    std::printf("%s: ours %s, %s %s, ratio of the medians %.2f\n", what, MedianAndSpread(ours).c_str(), peer,
                MedianAndSpread(theirs).c_str(), b > 0 ? a / b : 0.0);
    std::printf("machine: %s\n", Machine().c_str());
}

}  // namespace bench
