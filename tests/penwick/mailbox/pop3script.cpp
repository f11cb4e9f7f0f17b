// The scripted POP3 server of the mailbox window tests.
#include "pop3script.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "loopback.h"
#include "platform/reactor.h"

// Accept, match and send all run from reactor callbacks, so nothing here blocks. OnAccept and
// OnEvents feed Advance, which queues replies in m_pending for Flush to send. If listening fails,
// m_listen stays negative and nothing is watched.
Pop3Script::Pop3Script(std::vector<Pop3Step> script, int iCutAfter)
    : m_script(std::move(script)), m_iCutAfter(iCutAfter) {
    m_listen = harness::ListenLoopback(&m_port, SOCK_NONBLOCK);
    if (m_listen < 0) return;
    platform::ReactorWatch(m_listen, platform::kReadable, [this](int, uint32_t) { OnAccept(); });
}

Pop3Script::~Pop3Script() {
    CloseConnection();
    if (m_listen >= 0) {
        platform::ReactorUnwatch(m_listen);
        close(m_listen);
    }
}

void Pop3Script::OnAccept() {
    int fd = accept4(m_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    // One connection only.
    platform::ReactorUnwatch(m_listen);
    m_conn = fd;
    platform::ReactorWatch(m_conn, platform::kReadable, [this](int, uint32_t ev) { OnEvents(ev); });
    // Sends a greeting at once when the first step has an empty command, before the client has
    // written anything.
    Advance();
}

void Pop3Script::OnEvents(unsigned events) {
    if (events & platform::kWritable) Flush();
    // Flush may just have closed the connection, so m_conn is tested again before reading.
    if (m_conn < 0 || !(events & (platform::kReadable | platform::kHangup | platform::kError))) return;
    char buf[4096];
    ssize_t n = recv(m_conn, buf, sizeof buf, 0);
    if (n > 0) {
        m_received.append(buf, static_cast<size_t>(n));
        Advance();
    } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
        CloseConnection();
    }
}

// Runs every step the received bytes already satisfy, so pipelined commands are answered in one
// call.
void Pop3Script::Advance() {
    while (m_conn >= 0 && !m_bCutPending && m_iStep < m_script.size()) {
        const Pop3Step& s = m_script[m_iStep];
        if (!s.command.empty()) {
            std::string want = s.command + "\r\n";
            std::string got = m_received.substr(m_iMatched, want.size());
            // Compares only what has arrived: for "QUIT", "QU" waits for more bytes, while "QX" is
            // a mismatch at once.
            if (want.compare(0, got.size(), got) != 0) {
                m_mismatch = m_received.substr(m_iMatched);
                CloseConnection();
                return;
            }
            if (got.size() < want.size()) break;
            m_iMatched += want.size();
        }
        m_pending += s.reply;
        // Ends the loop; Flush hangs up only after m_pending is empty, so this reply goes out
        // whole. The default -1 matches no step.
        if (static_cast<int>(m_iStep) == m_iCutAfter) m_bCutPending = true;
        m_iStep++;
    }
    Flush();
}

void Pop3Script::Flush() {
    while (m_conn >= 0 && !m_pending.empty()) {
        ssize_t n = send(m_conn, m_pending.data(), m_pending.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // The unsent rest stays in m_pending until OnEvents sees the socket writable.
                platform::ReactorModify(m_conn, platform::kReadable | platform::kWritable);
                return;
            }
            CloseConnection();
            return;
        }
        m_pending.erase(0, static_cast<size_t>(n));
    }
    if (m_conn < 0) return;
    platform::ReactorModify(m_conn, platform::kReadable);
    if (m_bCutPending) CloseConnection();
}

void Pop3Script::CloseConnection() {
    // Makes repeated calls harmless, and keeps m_bOver false if no client ever connected.
    if (m_conn < 0) return;
    platform::ReactorUnwatch(m_conn);
    close(m_conn);
    m_conn = -1;
    m_bOver = true;
}
