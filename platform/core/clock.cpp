// The layer's clock (platform/clock.h).
#include "platform/clock.h"

#include <chrono>

namespace platform {
namespace {

int64_t SystemMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

struct Clock {
    bool held = false;
    int64_t heldAt = 0;  // the held clock's time
    int64_t offset = 0;  // added to the system's time: what a held clock ran ahead
};

Clock& C() {
    static Clock& c = *new Clock;  // read by globals that end after the statics
    return c;
}

}  // namespace

int64_t ClockNowMs() {
    Clock& c = C();
    return c.held ? c.heldAt : SystemMs() + c.offset;
}

void ClockHold() {
    Clock& c = C();
    if (c.held) return;
    c.heldAt = SystemMs() + c.offset;
    c.held = true;
}

bool ClockHeld() { return C().held; }

void ClockAdvance(int64_t ms) {
    Clock& c = C();
    if (c.held && ms > 0) c.heldAt += ms;
}

void ClockRelease() {
    Clock& c = C();
    if (!c.held) return;
    int64_t now = SystemMs() + c.offset;
    if (c.heldAt > now) c.offset += c.heldAt - now;
    c.held = false;
}

}  // namespace platform
