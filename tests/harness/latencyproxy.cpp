// LatencyProxy: one thread, poll(), and per direction a queue of chunks
// stamped with the time they may go out.
#include "latencyproxy.h"
#include "loopback.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <deque>
#include <list>
#include <string>
#include <vector>

namespace harness {

namespace {

using Clock = std::chrono::steady_clock;

// What one side sent, waiting to reach the other: bytes, or the side's
// end (an orderly close, or a reset).
struct Chunk {
    Clock::time_point due;
    std::string bytes;
    enum Kind { DATA, END, RESET } kind = DATA;
};

struct Direction {
    int from = -1, to = -1;
    std::deque<Chunk> queue;
    bool readDone = false;  // nothing more will be read from `from`
    bool ended = false;     // the end has been passed on to `to`
};

struct Pair {
    int client = -1, server = -1;
    Direction up, down;  // client to server, server to client
    bool dead = false;
};

void NoDelay(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

int ConnectTo(unsigned short port) {
    int fd = ConnectLoopback(port);
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

// A close with unread data or SO_LINGER 0 sends a reset: the far side
// sees the same as from the real peer.
void ResetAndClose(int fd) {
    linger l{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    close(fd);
}

void ReadSide(Direction& d, int oneWayMs) {
    char buf[65536];
    ssize_t n = recv(d.from, buf, sizeof buf, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    Chunk c;
    c.due = Clock::now() + std::chrono::milliseconds(oneWayMs);
    if (n > 0) {
        c.bytes.assign(buf, static_cast<size_t>(n));
    } else {
        c.kind = n == 0 ? Chunk::END : Chunk::RESET;
        d.readDone = true;
    }
    d.queue.push_back(std::move(c));
}

// Sends what is due; false when the pair is to be dropped at once.
bool WriteSide(Direction& d, Clock::time_point now) {
    while (!d.queue.empty() && d.queue.front().due <= now) {
        Chunk& c = d.queue.front();
        if (c.kind == Chunk::RESET) return false;
        if (c.kind == Chunk::END) {
            shutdown(d.to, SHUT_WR);
            d.ended = true;
            d.queue.pop_front();
            continue;
        }
        ssize_t n = send(d.to, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
        if (n < 0) return false;
        c.bytes.erase(0, static_cast<size_t>(n));
        if (c.bytes.empty()) d.queue.pop_front();
    }
    return true;
}

}  // namespace

LatencyProxy::LatencyProxy(unsigned short targetPort, int oneWayMs)
    : m_target(targetPort), m_oneWayMs(oneWayMs) {}

LatencyProxy::~LatencyProxy() {
    if (m_thread.joinable()) {
        char c = 0;
        (void)!write(m_wake[1], &c, 1);
        m_thread.join();
    }
    for (int fd : {m_listen, m_wake[0], m_wake[1]})
        if (fd >= 0) close(fd);
}

bool LatencyProxy::Start() {
    m_listen = ListenLoopback(&m_port, SOCK_NONBLOCK);
    if (m_listen < 0 || pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void LatencyProxy::Run() {
    std::list<Pair> pairs;
    for (;;) {
        // What to wait for: new connections, readable sides whose reading
        // is not over, writable sides with a chunk due, and the next due
        // time. Writes wait for their time, not for the socket.
        std::vector<pollfd> fds = {{m_wake[0], POLLIN, 0}, {m_listen, POLLIN, 0}};
        std::vector<std::pair<Pair*, Direction*>> owners = {{nullptr, nullptr}, {nullptr, nullptr}};
        Clock::time_point now = Clock::now();
        int timeout = -1;
        for (Pair& p : pairs) {
            for (Direction* d : {&p.up, &p.down}) {
                short ev = d->readDone ? 0 : POLLIN;
                if (!d->queue.empty()) {
                    if (d->queue.front().due <= now) {
                        ev |= POLLOUT;  // due: send when the socket takes it
                    } else {
                        auto ms = std::chrono::ceil<std::chrono::milliseconds>(d->queue.front().due - now).count();
                        if (timeout < 0 || ms < timeout) timeout = static_cast<int>(ms);
                    }
                }
                fds.push_back({d->from, static_cast<short>(ev & POLLIN), 0});
                owners.push_back({&p, d});
                fds.push_back({d->to, static_cast<short>(ev & POLLOUT), 0});
                owners.push_back({&p, d});
            }
        }
        if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;
        if (fds[0].revents) break;
        if (fds[1].revents & POLLIN) {
            int c = accept4(m_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (c >= 0) {
                int s = ConnectTo(m_target);
                if (s < 0) {
                    ResetAndClose(c);
                } else {
                    NoDelay(c);
                    ++m_accepted;
                    Pair& p = pairs.emplace_back();
                    p.client = c;
                    p.server = s;
                    p.up.from = p.down.to = c;
                    p.up.to = p.down.from = s;
                }
            }
        }
        for (size_t i = 2; i < fds.size(); ++i) {
            auto [p, d] = owners[i];
            if (p->dead) continue;
            bool reading = fds[i].fd == d->from && fds[i].events == POLLIN;
            if (reading && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) ReadSide(*d, m_oneWayMs);
        }
        now = Clock::now();
        for (Pair& p : pairs) {
            if (!WriteSide(p.up, now) || !WriteSide(p.down, now)) p.dead = true;
            if (p.up.ended && p.down.ended) p.dead = true;
        }
        for (auto it = pairs.begin(); it != pairs.end();) {
            if (!it->dead) {
                ++it;
                continue;
            }
            bool orderly = it->up.ended && it->down.ended;
            for (int fd : {it->client, it->server}) orderly ? (void)close(fd) : ResetAndClose(fd);
            it = pairs.erase(it);
        }
    }
    for (Pair& p : pairs) {
        close(p.client);
        close(p.server);
    }
}

}  // namespace harness
