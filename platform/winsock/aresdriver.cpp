// Host lookups through c-ares, driven by the reactor (see aresdriver.h).
#include "aresdriver.h"

#include <ares.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <set>
#include <unordered_map>

#include "platform/reactor.h"

namespace platform::dns {
namespace {

// Runs host lookups from the reactor over one shared c-ares channel. Lookup files the caller's
// Done under an id and gives c-ares that id as the callback argument. OnSocketState has the
// reactor watch c-ares's sockets, and both their readiness and the timer set by Rearm lead to
// Process, which moves c-ares on. The result reaches OnHost, is copied into an Answer and goes to
// the Done through Finish. An id no longer in pending means that nobody waits, which is how Cancel
// and Stop silence a lookup.
struct Driver {
    ares_channel channel = nullptr;
    bool libraryReady = false;
    uint64_t timer = 0;
    // Starts at 1 and only grows, so 0 can mean "no lookup" and a late callback cannot meet a
    // newer one.
    uint64_t nextId = 1;
    bool inLookup = false;  // inside ares_gethostbyname
    std::unordered_map<uint64_t, Done> pending;
    std::set<int> fds;
};

Driver& D() {
    static Driver& d = *new Driver;  // outlives the globals that clean up through it
    return d;
}

void Process(int readFd, int writeFd);

// c-ares's deadline for its next retry or timeout as a reactor deadline.
void Rearm() {
    Driver& d = D();
    if (d.timer) {
        ReactorCancelTimer(d.timer);
        d.timer = 0;
    }
    if (!d.channel) return;  // also for cancelled lookups still in c-ares
    timeval tv{};
    if (!ares_timeout(d.channel, nullptr, &tv)) return;
    // Rounded up so as not to wake before the deadline: 1 s and 200 us give 1000 + 1199 / 1000 =
    // 1001 ms.
    int64_t ms = static_cast<int64_t>(tv.tv_sec) * 1000 + (tv.tv_usec + 999) / 1000;
    d.timer = ReactorAddTimer(ms, [] {
        // This timer has run; Rearm, called by Process, must not cancel it.
        D().timer = 0;
        Process(ARES_SOCKET_BAD, ARES_SOCKET_BAD);
    });
}

void Process(int readFd, int writeFd) {
    if (!D().channel) return;
    ares_process_fd(D().channel, readFd, writeFd);
    Rearm();
}

void OnSocketState(void*, ares_socket_t fd, int readable, int writable) {
    Driver& d = D();
    if (!readable && !writable) {
        ReactorUnwatch(fd);
        d.fds.erase(fd);
        return;
    }
    uint32_t bits = (readable ? uint32_t{kReadable} : 0u) | (writable ? uint32_t{kWritable} : 0u);
    // Errors and hang-ups count as readable, so that c-ares meets the failure at once and not at
    // its timeout.
    ReactorWatch(fd, bits, [](int fd, uint32_t ev) {
        Process((ev & (kReadable | kError | kHangup)) ? fd : ARES_SOCKET_BAD,
                (ev & kWritable) ? fd : ARES_SOCKET_BAD);
    });
    d.fds.insert(fd);
}

Status FromAres(int status) {
    switch (status) {
    case ARES_SUCCESS: return Status::Ok;
    case ARES_ENOTFOUND:
    case ARES_EBADNAME: return Status::NotFound;
    case ARES_ENODATA: return Status::NoData;
    case ARES_ESERVFAIL:
    case ARES_ETIMEOUT:
    case ARES_ECONNREFUSED: return Status::TryAgain;
    case ARES_ENOMEM: return Status::NoMemory;
    default: return Status::NoRecovery;
    }
}

void Finish(uint64_t id, const Answer& answer) {
    Driver& d = D();
    auto it = d.pending.find(id);
    if (it == d.pending.end()) return;  // cancelled, or the resolver closed
    // Taken out before the call, so that done may start or cancel lookups while it runs.
    Done done = std::move(it->second);
    d.pending.erase(it);
    done(answer);
}

void OnHost(void* arg, int status, int, hostent* he) {
    uint64_t id = reinterpret_cast<uintptr_t>(arg);
    if (!D().pending.count(id)) return;
    // Copied in full, as c-ares frees the hostent after this callback.
    Answer a;
    a.status = FromAres(status);
    if (status == ARES_SUCCESS && he) {
        if (he->h_name) a.name = he->h_name;
        for (char** p = he->h_aliases; p && *p; ++p) a.aliases.emplace_back(*p);
        if (he->h_addrtype == AF_INET && he->h_length == 4) {
            for (char** p = he->h_addr_list; p && *p; ++p) {
                uint32_t addr;
                std::memcpy(&addr, *p, 4);
                a.addrs.push_back(addr);
            }
        }
        if (a.addrs.empty()) a.status = Status::NoData;
    }
    if (D().inLookup) {
        // c-ares answered before Lookup returned (a bad name, no memory):
        // the caller hears of it from the reactor like of any other.
        ReactorAddTimer(0, [id, a] { Finish(id, a); });
        return;
    }
    Finish(id, a);
}

}  // namespace

void Start(const char* servers) {
    Driver& d = D();
    if (d.channel) return;
    if (!d.libraryReady) {
        if (ares_library_init(ARES_LIB_INIT_ALL) != ARES_SUCCESS) return;
        d.libraryReady = true;
    }
    ares_options opts{};
    int mask = ARES_OPT_SOCK_STATE_CB;
    opts.sock_state_cb = OnSocketState;
    opts.sock_state_cb_data = nullptr;
    char lookups[] = "b";
    if (servers) {
        // "b" asks name servers only, without the hosts file; the empty domain list adds no suffix
        // to names.
        mask |= ARES_OPT_LOOKUPS | ARES_OPT_DOMAINS;
        opts.lookups = lookups;
        opts.domains = nullptr;
        opts.ndomains = 0;
    }
    if (ares_init_options(&d.channel, &opts, mask) != ARES_SUCCESS) {
        d.channel = nullptr;
        return;
    }
    if (servers && ares_set_servers_ports_csv(d.channel, servers) != ARES_SUCCESS) {
        ares_destroy(d.channel);
        d.channel = nullptr;
    }
}

void Stop() {
    Driver& d = D();
    // Must come before ares_destroy, which calls OnHost for each lookup still running: with its id
    // gone, OnHost drops it.
    d.pending.clear();
    if (d.timer) ReactorCancelTimer(d.timer);
    d.timer = 0;
    if (d.channel) ares_destroy(d.channel);
    d.channel = nullptr;
    for (int fd : d.fds) ReactorUnwatch(fd);
    d.fds.clear();
}

uint64_t Lookup(const char* name, Done done) {
    Driver& d = D();
    uint64_t id = d.nextId++;
    d.pending.emplace(id, std::move(done));
    if (!d.channel) {
        Answer a;
        a.status = Status::NotReady;
        ReactorAddTimer(0, [id, a] { Finish(id, a); });
        return id;
    }
    d.inLookup = true;
    ares_gethostbyname(d.channel, name, AF_INET, OnHost, reinterpret_cast<void*>(static_cast<uintptr_t>(id)));
    d.inLookup = false;
    // The new query has a deadline of its own, which the timer must now cover.
    Rearm();
    return id;
}

// c-ares is not told and finishes the query; OnHost or Finish then finds no id and drops the
// answer.
void Cancel(uint64_t id) { D().pending.erase(id); }

}  // namespace platform::dns
