// ScriptServer over the kernel's sockets, watched by the layer's reactor.
#include "scriptserver.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "loopback.h"
#include "platform/reactor.h"

namespace {

bool SameAddress(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_port == b.sin_port && a.sin_addr.s_addr == b.sin_addr.s_addr;
}

// The descriptor of this process whose local address is addr: the client's
// end of a loopback connection, so that the server can see whether the
// client has read what was written.
int FindLocalSocket(const sockaddr_in& addr) {
    DIR* d = opendir("/proc/self/fd");
    if (!d) return -1;
    int found = -1;
    while (dirent* e = readdir(d)) {
        int fd = std::atoi(e->d_name);
        if (e->d_name[0] < '0' || e->d_name[0] > '9' || fd == dirfd(d)) continue;
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
        sockaddr_in local{};
        socklen_t len = sizeof local;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0 && local.sin_family == AF_INET &&
            SameAddress(local, addr)) {
            found = fd;
            break;
        }
    }
    closedir(d);
    return found;
}

}  // namespace

ScriptServer::ScriptServer(std::vector<Step> script, size_t iChunk, long iCutAfter)
    : m_script(std::move(script)), m_iChunk(iChunk), m_iCutAfter(iCutAfter) {
    m_listen = harness::ListenLoopback(&m_port, SOCK_NONBLOCK);
    if (m_listen < 0) return;
    platform::ReactorWatch(m_listen, platform::kReadable, [this](int, uint32_t) { OnAccept(); });
}

ScriptServer::~ScriptServer() {
    if (m_timer) platform::ReactorCancelTimer(m_timer);
    if (m_delayTimer) platform::ReactorCancelTimer(m_delayTimer);
    CloseConnection();
    if (m_listen >= 0) {
        platform::ReactorUnwatch(m_listen);
        close(m_listen);
    }
}

void ScriptServer::OnAccept() {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int fd = accept4(m_listen, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    // One connection per script; a second one is turned away.
    platform::ReactorUnwatch(m_listen);
    if (m_conn >= 0 || m_bOver) {
        close(fd);
        return;
    }
    m_conn = fd;
    m_bAccepted = true;
    int one = 1;
    setsockopt(m_conn, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    m_clientFd = FindLocalSocket(peer);
    platform::ReactorWatch(m_conn, platform::kReadable | platform::kPeerClosed,
                           [this](int, uint32_t) { OnReadable(); });
    Advance();
}

void ScriptServer::OnReadable() {
    char buf[8192];
    for (;;) {
        ssize_t n = recv(m_conn, buf, sizeof buf, 0);
        if (n > 0) {
            m_received.append(buf, static_cast<size_t>(n));
            for (size_t i; (i = m_received.find("\r\n", m_iLineStart)) != std::string::npos; m_iLineStart = i + 2)
                m_arrivals.push_back({m_received.substr(m_iLineStart, i - m_iLineStart), m_iWritten});
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
        // The client closed (or the connection broke).
        CloseConnection();
        return;
    }
    Advance();
}

// Takes the steps whose commands have arrived; stops at the first one still
// waiting, and gives up (closing) where the client said something else.
void ScriptServer::Advance() {
    while (m_conn >= 0 && m_iStep < m_script.size()) {
        const Step& s = m_script[m_iStep];
        if (!s.command.empty()) {
            std::string want = s.command + "\r\n";
            std::string got = m_received.substr(m_iMatched, want.size());
            if (want.compare(0, got.size(), got) != 0) {
                m_mismatch = m_received.substr(m_iMatched);
                CloseConnection();
                return;
            }
            if (got.size() < want.size()) break;
        }
        if (s.iDelayMs > 0 && m_iDelayed != m_iStep) {
            if (!m_delayTimer)
                m_delayTimer = platform::ReactorAddTimer(s.iDelayMs, [this] {
                    m_delayTimer = 0;
                    m_iDelayed = m_iStep;
                    Advance();
                });
            break;
        }
        if (!s.command.empty()) m_iMatched += s.command.size() + 2;
        m_pending += s.reply;
        ++m_iStep;
    }
    Flush();
}

bool ScriptServer::ClientHoldsUnread() const {
    int n = 0;
    return m_clientFd >= 0 && ioctl(m_clientFd, FIONREAD, &n) == 0 && n > 0;
}

void ScriptServer::ArmFlush(int iDelayMs) {
    if (!m_timer)
        m_timer = platform::ReactorAddTimer(iDelayMs, [this] {
            m_timer = 0;
            Flush();
        });
}

void ScriptServer::Flush() {
    while (m_conn >= 0) {
        if (m_iCutAfter >= 0 && m_iWritten >= m_iCutAfter) {
            if (m_bReset)
                ResetNow();
            else
                CloseConnection();
            return;
        }
        if (m_pending.empty()) return;
        if (m_iChunk > 0 && ClientHoldsUnread()) {
            ArmFlush();
            return;
        }
        size_t n = m_iChunk > 0 ? std::min(m_iChunk, m_pending.size()) : m_pending.size();
        if (m_iCutAfter >= 0) n = std::min(n, static_cast<size_t>(m_iCutAfter - m_iWritten));
        ssize_t w = send(m_conn, m_pending.data(), n, MSG_NOSIGNAL);
        if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
            ArmFlush();
            return;
        }
        if (w < 0) {
            CloseConnection();
            return;
        }
        m_pending.erase(0, static_cast<size_t>(w));
        m_iWritten += w;
        if (m_iChunk > 0) {
            // The next piece waits until the client has read this one.
            ArmFlush(m_iPaceMs);
            if (!(m_iCutAfter >= 0 && m_iWritten >= m_iCutAfter)) return;
        }
    }
}

void ScriptServer::ResetNow() {
    if (m_conn < 0) return;
    linger l{1, 0};
    setsockopt(m_conn, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    CloseConnection();
}

void ScriptServer::CloseConnection() {
    if (m_conn < 0) return;
    // What the client sent and we have not read would turn the close into a
    // reset, which could cost the client the data still on its way to it.
    char buf[4096];
    while (recv(m_conn, buf, sizeof buf, 0) > 0) {
    }
    platform::ReactorUnwatch(m_conn);
    close(m_conn);
    m_conn = -1;
    m_clientFd = -1;
    m_bOver = true;
}

const ScriptServer::Arrival* ScriptServer::ArrivalOf(const std::string& line) const {
    for (const Arrival& a : m_arrivals)
        if (a.line == line) return &a;
    return nullptr;
}
