// How soon a program is gone once it is asked to end: each program started
// in a fresh settings folder, left to settle, then asked to close as Exit
// asks (its frame's WM_CLOSE: the layer turns SIGTERM into that), and the
// time until its process has ended measured; the programs take turns after
// a warm-up round, fifteen rounds at least (a program that does not end
// stops the benchmark), medians with the fastest and slowest. Run it as
// it is (no desktop bus: the credential store does not answer), under
// dbus-run-session (a desktop bus with the keyring), and with
// QT_QPA_PLATFORM=xcb on a display, to see each of them.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "stats.h"

namespace fs = std::filesystem;

namespace {

// One run: seconds from the request to the end of the process; -1 when it
// did not end in 10 s (it is killed then).
double OneRun(const std::string& program, const fs::path& home) {
    fs::remove_all(home);
    fs::create_directories(home / "config");
    fs::create_directories(home / "work");
    // A complete profile, so that nothing asks at start-up.
    FILE* f = std::fopen((home / "config" / "penwick.ini").c_str(), "wb");
    if (f) {
        std::fputs("[SMTP]\r\nServer=127.0.0.1\r\nPort=25\r\n[POP]\r\nServer=127.0.0.1\r\nPort=110\r\n"
                   "Mailbox=u\r\n[UserInfo]\r\nName=N\r\nAddress=n@localhost\r\n",
                   f);
        std::fclose(f);
    }
    f = std::fopen((home / "config" / "talebin.ini").c_str(), "wb");
    if (f) {
        std::fputs("[NNTP]\r\nServer=127.0.0.1\r\nPort=119\r\n", f);
        std::fclose(f);
    }
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir((home / "work").c_str()) != 0) _exit(126);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        freopen("/dev/null", "w", stderr);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Up and idle: its start-up is not what is measured.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    auto t0 = std::chrono::steady_clock::now();
    kill(pid, SIGTERM);
    for (int i = 0; i < 10000; ++i) {
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

}  // namespace

int main() {
    const char* bus = getenv("DBUS_SESSION_BUS_ADDRESS");
    std::printf("Exit to the end of the process; desktop bus: %s; platform: %s; %s\n", bus ? "yes" : "none",
                getenv("QT_QPA_PLATFORM") ? getenv("QT_QPA_PLATFORM") : "offscreen", bench::Machine().c_str());
    fs::path home = fs::temp_directory_path() / ("exit_bench." + std::to_string(getpid()));
    struct Program {
        const char* path;
        std::vector<double> ms;
    } programs[] = {{PENWICK32, {}}, {PENWICK16, {}}, {TALEBIN32, {}}, {TALEBIN16, {}}};
    std::vector<std::function<bool(bool)>> turns;
    for (Program& p : programs)
        turns.push_back([&p, &home](bool bCounted) {
            double s = OneRun(p.path, home);
            if (s < 0) {
                std::fprintf(stderr, "%s did not end\n", p.path);
                return false;
            }
            if (bCounted) p.ms.push_back(s);
            return true;
        });
    bool ok = bench::InTurns(std::max(15, bench::Runs()), turns);
    for (const Program& p : programs)
        std::printf("  %-10s %s\n", fs::path(p.path).filename().c_str(), bench::Spread(p.ms).c_str());
    fs::remove_all(home);
    return ok ? 0 : 1;
}
