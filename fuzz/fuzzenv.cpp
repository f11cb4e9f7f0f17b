// What the client fuzz targets share besides the peer: Windows Sockets, the
// message pump and a private folder.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "cwinsock.h"
#include "fuzzpeer.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "temproot.h"
#include "win/testseam.h"

void FuzzStartWinsock() {
    // The target's own clock: a wait for a reply that the input does not
    // hold costs nothing, and every run of an input takes the same turns.
    platform::ClockHold();
    static std::unique_ptr<CWinsock> s_ws;
    if (!s_ws) s_ws = std::make_unique<CWinsock>(0x0101, 0x0101);
    if (!WSCGetEventWindow()) WSCCreateEventWindow(platform::AppInstance(), NULL);
}

bool FuzzPump(const std::function<bool()>& done, int timeoutMs) {
    return platform::PumpMessagesUntil(done, timeoutMs);
}

const std::string& FuzzEmptyFolder() {
    static std::string s_dir;
    if (s_dir.empty()) {
        // In memory where the system has a folder for it: the clients sync
        // every file they store, which on a disk costs three times the rest
        // of an input.
        std::string tmpl = access("/dev/shm", W_OK) == 0 ? "/dev/shm/fuzzclient-XXXXXX" : TempTemplate("fuzzclient");
        if (!mkdtemp(tmpl.data())) std::abort();
        s_dir = tmpl;
        std::atexit([] { std::filesystem::remove_all(s_dir); });
    }
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(s_dir, ec)) std::filesystem::remove_all(e.path(), ec);
    return s_dir;
}
