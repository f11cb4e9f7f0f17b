// NoOverviewProxy: a thread per direction of each connection, blocking
// sockets, and line parsing only where the relay changes something.
#include "nooverproxy.h"

#include "loopback.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <strings.h>

namespace bench {

struct NoOverviewProxy::Link {
    int client = -1, server = -1;
    std::mutex toClient;                  // both directions write to the client
    std::atomic<bool> capabilities{false};  // the next reply is the list to filter
    std::atomic<int>* refused = nullptr;    // the relay's count of overview commands
    std::thread up, down;
};

namespace {

void NoDelay(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// The relay is a hop of the measured exchange and should cost it little:
// a thread woken from sleep for every chunk took longer than the walk's
// own work, so each side spins briefly on a socket that was just busy
// before it sleeps. Nor may it hold the server's second write of a reply
// for a delayed acknowledgement.
long Receive(int fd, char* buf, size_t len) {
    using Clock = std::chrono::steady_clock;
    auto spinUntil = Clock::now() + std::chrono::milliseconds(2);
    ssize_t n;
    for (;;) {
        n = recv(fd, buf, len, MSG_DONTWAIT);
        if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) break;
        if (Clock::now() < spinUntil) continue;
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, -1);
        spinUntil = Clock::now() + std::chrono::milliseconds(2);
    }
    if (n > 0) {
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
    }
    return n;
}

bool Names(const std::string& line, const char* word) {
    size_t n = std::strlen(word);
    return line.size() >= n && strncasecmp(line.c_str(), word, n) == 0 &&
           (line.size() == n || line[n] == ' ' || line[n] == '\t' || line[n] == '\r');
}

// Client to server, line by line: the overview commands never reach it.
void Up(NoOverviewProxy::Link* l) {
    std::string pending;
    char buf[16384];
    for (;;) {
        long n = Receive(l->client, buf, sizeof buf);
        if (n <= 0) break;
        pending.append(buf, static_cast<size_t>(n));
        std::string out;
        size_t at = 0, end;
        while ((end = pending.find('\n', at)) != std::string::npos) {
            std::string line = pending.substr(at, end + 1 - at);
            at = end + 1;
            if (Names(line, "OVER") || Names(line, "XOVER")) {
                // What came before it goes first; its reply is ours.
                if (!out.empty() && !harness::SendAll(l->server, out.data(), out.size())) return;
                out.clear();
                static const char kRefusal[] = "500 What?\r\n";
                l->refused->fetch_add(1);
                std::lock_guard<std::mutex> lock(l->toClient);
                harness::SendAll(l->client, kRefusal, sizeof kRefusal - 1);
                continue;
            }
            if (Names(line, "CAPABILITIES")) l->capabilities = true;
            out += line;
        }
        pending.erase(0, at);
        if (!out.empty() && !harness::SendAll(l->server, out.data(), out.size())) break;
    }
    shutdown(l->server, SHUT_WR);
}

// Server to client: raw, but for the capability list, whose OVER and
// XOVER lines are dropped.
void Down(NoOverviewProxy::Link* l) {
    std::string pending;  // of the capability reply only
    bool inList = false;
    char buf[65536];
    for (;;) {
        long n = Receive(l->server, buf, sizeof buf);
        if (n <= 0) break;
        std::string out;
        if (!l->capabilities && !inList) {
            out.assign(buf, static_cast<size_t>(n));
        } else {
            pending.append(buf, static_cast<size_t>(n));
            size_t at = 0, end;
            while ((l->capabilities || inList) && (end = pending.find('\n', at)) != std::string::npos) {
                std::string line = pending.substr(at, end + 1 - at);
                at = end + 1;
                if (l->capabilities) {
                    l->capabilities = false;
                    inList = line.compare(0, 3, "101") == 0;
                } else if (line == ".\r\n" || line == ".\n") {
                    inList = false;
                } else if (Names(line, "OVER") || Names(line, "XOVER")) {
                    continue;
                }
                out += line;
            }
            if (!l->capabilities && !inList) {
                out.append(pending, at, std::string::npos);
                pending.clear();
            } else {
                pending.erase(0, at);
            }
        }
        std::lock_guard<std::mutex> lock(l->toClient);
        if (!out.empty() && !harness::SendAll(l->client, out.data(), out.size())) break;
    }
    shutdown(l->client, SHUT_WR);
}

}  // namespace

NoOverviewProxy::NoOverviewProxy(unsigned short targetPort) : m_target(targetPort) {}

NoOverviewProxy::~NoOverviewProxy() {
    if (m_listen >= 0) shutdown(m_listen, SHUT_RDWR);
    if (m_acceptor.joinable()) m_acceptor.join();
    if (m_listen >= 0) close(m_listen);
    for (auto& l : m_links) {
        shutdown(l->client, SHUT_RDWR);
        shutdown(l->server, SHUT_RDWR);
        l->up.join();
        l->down.join();
        close(l->client);
        close(l->server);
    }
}

bool NoOverviewProxy::Start() {
    m_listen = harness::ListenLoopback(&m_port);
    if (m_listen < 0) return false;
    m_acceptor = std::thread([this] { Accept(); });
    return true;
}

void NoOverviewProxy::Accept() {
    for (;;) {
        int c = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;  // shut down
        }
        int s = harness::ConnectLoopback(m_target);
        if (s < 0) {
            close(c);
            continue;
        }
        NoDelay(c);
        auto l = std::make_shared<Link>();
        l->client = c;
        l->server = s;
        l->refused = &m_refused;
        l->up = std::thread(Up, l.get());
        l->down = std::thread(Down, l.get());
        std::lock_guard<std::mutex> lock(m_mutex);
        m_links.push_back(std::move(l));
    }
}

}  // namespace bench
