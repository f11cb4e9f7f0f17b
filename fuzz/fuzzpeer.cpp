// FuzzPeer over the kernel's sockets, watched by the layer's reactor.
#include "fuzzpeer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "loopback.h"
#include "platform/clock.h"
#include "platform/reactor.h"

namespace {
int64_t NowMs() { return platform::ClockNowMs(); }
}  // namespace

FuzzPeer::FuzzPeer(std::string dataCommand) : m_dataCommand(std::move(dataCommand)) {
    m_listen = harness::ListenLoopback(&m_port, SOCK_NONBLOCK);
    if (m_listen < 0) std::abort();  // no loopback: nothing can be fuzzed
    platform::ReactorWatch(m_listen, platform::kReadable, [this](int, uint32_t) { OnAccept(); });
}

FuzzPeer::~FuzzPeer() {
    Drop();
    platform::ReactorUnwatch(m_listen);
    close(m_listen);
}

void FuzzPeer::Serve(std::vector<std::string> replies) {
    Drop();
    m_replies = std::move(replies);
    m_iNext = 0;
    m_lastActivityMs = NowMs();
}

void FuzzPeer::Drop() {
    if (m_timer) platform::ReactorCancelTimer(m_timer);
    m_timer = 0;
    if (m_conn < 0) return;
    platform::ReactorUnwatch(m_conn);
    close(m_conn);
    m_conn = -1;
}

void FuzzPeer::OnAccept() {
    int fd = accept4(m_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    if (m_conn >= 0) {  // one connection at a time
        close(fd);
        return;
    }
    m_conn = fd;
    // Neither side's small writes wait for an acknowledgement: on the held
    // clock such a wait takes real time (the pump waits for held-back
    // bytes), which is all an input would cost.
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    m_line.clear();
    m_out.clear();
    m_bInData = false;
    platform::ReactorWatch(m_conn, platform::kReadable, [this](int, uint32_t ev) {
        if (ev & platform::kWritable) Flush();
        if (m_conn >= 0 && (ev & ~platform::kWritable)) OnReadable();
    });
    if (m_iNext < m_replies.size()) Send(m_replies[m_iNext++]);
}

bool FuzzPeer::SpentFor(int ms) const {
    return m_iNext == m_replies.size() && m_out.empty() && NowMs() - m_lastActivityMs >= ms;
}

void FuzzPeer::OnReadable() {
    m_lastActivityMs = NowMs();
    char buf[4096];
    ssize_t n = recv(m_conn, buf, sizeof buf, 0);
    int one = 1;  // acknowledged at once, so that the client's next write goes out
    setsockopt(m_conn, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
    if (n <= 0) {
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        Drop();
        return;
    }
    for (ssize_t i = 0; i < n && m_conn >= 0; ++i) {
        m_line += buf[i];
        if (buf[i] != '\n') continue;
        std::string line = m_line;
        m_line.clear();
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (m_bInData) {
            if (line != ".") continue;
            m_bInData = false;
        } else if (!m_dataCommand.empty() && line == m_dataCommand) {
            m_bInData = true;  // its reply goes out first, the text's after the dot
        }
        if (m_iNext < m_replies.size()) Send(m_replies[m_iNext++]);
    }
}

void FuzzPeer::Send(const std::string& bytes) {
    m_lastActivityMs = NowMs();
    m_out += bytes;
    Flush();
    // A client that says nothing for a while waits for more of a reply:
    // it gets the next one unasked, so that no input stalls the exchange.
    if (m_timer) platform::ReactorCancelTimer(m_timer);
    m_timer = 0;
    if (m_conn >= 0 && m_iNext < m_replies.size())
        m_timer = platform::ReactorAddTimer(kQuietMs, [this] {
            m_timer = 0;
            if (m_conn >= 0 && m_iNext < m_replies.size()) Send(m_replies[m_iNext++]);
        });
}

void FuzzPeer::Flush() {
    while (!m_out.empty() && m_conn >= 0) {
        ssize_t n = send(m_conn, m_out.data(), m_out.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            platform::ReactorModify(m_conn, platform::kReadable | platform::kWritable);
            return;
        }
        if (n <= 0) {
            Drop();
            return;
        }
        m_out.erase(0, static_cast<size_t>(n));
    }
    if (m_conn < 0) return;
    platform::ReactorModify(m_conn, platform::kReadable);
    // Nothing more to say: the client sees the end at once rather than
    // waiting for more of a reply.
    if (m_iNext == m_replies.size()) shutdown(m_conn, SHUT_WR);
}

std::vector<std::string> SplitReplies(const uint8_t* data, size_t size) {
    std::vector<std::string> replies(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0x01)
            replies.emplace_back();
        else
            replies.back() += static_cast<char>(data[i]);
    }
    return replies;
}
