// The epoll reactor: watched descriptors and one-shot deadlines.
#include "platform/reactor.h"

#include <linux/sockios.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <unordered_map>

#include "platform/clock.h"

namespace platform {
namespace {

struct Watch {
    uint32_t events;
    FdHandler handler;
    uint64_t generation;
};

struct Timer {
    uint64_t id;
    TimerHandler handler;
};

struct Reactor {
    int epfd = -1;
    std::unordered_map<int, Watch> watches;
    std::multimap<int64_t, Timer> timers;  // deadline (ms, the layer's clock) -> timer
    uint64_t nextGeneration = 1;
    uint64_t nextTimerId = 1;
    uint64_t handlersRun = 0;

    int Fd() {
        if (epfd < 0) epfd = epoll_create1(EPOLL_CLOEXEC);
        return epfd;
    }
};

Reactor& R() {
    // Never destroyed: a global object (the program's Winsock start-up)
    // cleans up through the reactor after the function statics are gone.
    static Reactor& r = *new Reactor;
    return r;
}

// The event's data names the descriptor and the watch it was made for, so
// that an event for a descriptor closed and reused within one batch is not
// handed to the new watch.
uint64_t Key(int fd, uint64_t gen) { return (gen << 32) | static_cast<uint32_t>(fd); }

int64_t NowMs() { return ClockNowMs(); }

}  // namespace

bool ReactorWatch(int fd, uint32_t events, FdHandler handler) {
    Reactor& r = R();
    uint64_t gen = r.nextGeneration++;
    epoll_event ev{};
    ev.events = events;
    ev.data.u64 = Key(fd, gen);
    auto it = r.watches.find(fd);
    int op = it == r.watches.end() ? EPOLL_CTL_ADD : EPOLL_CTL_MOD;
    if (epoll_ctl(r.Fd(), op, fd, &ev) != 0) return false;
    r.watches[fd] = Watch{events, std::move(handler), gen};
    return true;
}

bool ReactorModify(int fd, uint32_t events) {
    Reactor& r = R();
    auto it = r.watches.find(fd);
    if (it == r.watches.end()) return false;
    if (it->second.events == events) return true;
    epoll_event ev{};
    ev.events = events;
    ev.data.u64 = Key(fd, it->second.generation);
    if (epoll_ctl(r.Fd(), EPOLL_CTL_MOD, fd, &ev) != 0) return false;
    it->second.events = events;
    return true;
}

void ReactorUnwatch(int fd) {
    Reactor& r = R();
    auto it = r.watches.find(fd);
    if (it == r.watches.end()) return;
    epoll_ctl(r.Fd(), EPOLL_CTL_DEL, fd, nullptr);
    r.watches.erase(it);
}

uint64_t ReactorAddTimer(int64_t ms, TimerHandler handler) {
    Reactor& r = R();
    uint64_t id = r.nextTimerId++;
    r.timers.emplace(NowMs() + (ms < 0 ? 0 : ms), Timer{id, std::move(handler)});
    return id;
}

void ReactorCancelTimer(uint64_t id) {
    Reactor& r = R();
    for (auto it = r.timers.begin(); it != r.timers.end(); ++it) {
        if (it->second.id == id) {
            r.timers.erase(it);
            return;
        }
    }
}

int ReactorFd() { return R().Fd(); }

int ReactorNextTimeoutMs() {
    Reactor& r = R();
    if (r.timers.empty()) return -1;
    int64_t left = r.timers.begin()->first - NowMs();
    if (left < 0) return 0;
    return left > 1000000 ? 1000000 : static_cast<int>(left);
}

uint64_t ReactorHandlersRun() { return R().handlersRun; }

bool ReactorBytesHeldBack() {
    for (const auto& [fd, watch] : R().watches) {
        int n = 0;
        if (ioctl(fd, SIOCOUTQNSD, &n) == 0 && n > 0) return true;
    }
    return false;
}

bool ReactorRunOnce(int timeoutMs) {
    Reactor& r = R();
    int t = ReactorNextTimeoutMs();
    // A held clock does not move while the reactor waits: only a deadline
    // that is due already shortens the wait.
    if (t >= 0 && (ClockHeld() ? t == 0 : (timeoutMs < 0 || t < timeoutMs))) timeoutMs = t;

    epoll_event evs[64];
    int n;
    do {
        n = epoll_wait(r.Fd(), evs, 64, timeoutMs);
    } while (n < 0 && errno == EINTR);

    bool ran = false;
    for (int i = 0; i < n; ++i) {
        int fd = static_cast<int>(evs[i].data.u64 & 0xffffffffu);
        uint64_t gen = evs[i].data.u64 >> 32;
        auto it = r.watches.find(fd);
        if (it == r.watches.end() || (it->second.generation & 0xffffffffu) != gen) continue;
        // A handler may unwatch or re-watch descriptors, its own included.
        FdHandler h = it->second.handler;
        ++r.handlersRun;
        h(fd, evs[i].events);
        ran = true;
    }

    // The deadlines due now, of timers made before this turn: one that a
    // handler makes for now runs on the next turn (a held clock would
    // otherwise never leave this loop).
    int64_t now = NowMs();
    uint64_t firstNew = r.nextTimerId;
    while (!r.timers.empty() && r.timers.begin()->first <= now && r.timers.begin()->second.id < firstNew) {
        TimerHandler h = std::move(r.timers.begin()->second.handler);
        r.timers.erase(r.timers.begin());
        ++r.handlersRun;
        h();
        ran = true;
    }
    return ran;
}

}  // namespace platform
