// The connection of the benchmarks' floor clients: a plain blocking socket
// to 127.0.0.1, whole sends, lines read out of one growing buffer, and the
// acknowledgement of what arrived sent at once, as the layer's sockets
// send it (a delayed one would hold up the server's next write).
#pragma once
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "loopback.h"

namespace bench {

class RawConnection {
public:
    explicit RawConnection(unsigned short port) : m_fd(harness::ConnectLoopback(port)) {}
    ~RawConnection() {
        if (m_fd >= 0) close(m_fd);
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool Send(const char* p, size_t n) {
        for (size_t at = 0; at < n;) {
            ssize_t k = m_fd >= 0 ? send(m_fd, p + at, n - at, MSG_NOSIGNAL) : -1;
            if (k <= 0) return false;
            at += static_cast<size_t>(k);
        }
        return true;
    }
    bool Send(const std::string& s) { return Send(s.data(), s.size()); }

    // The next line without its CR LF, pointing into the buffer until the
    // next call; false at the end of the stream.
    bool Line(const char** line, size_t* len) {
        for (;;) {
            const char* start = m_buf.data() + m_pos;
            const void* lf = std::memchr(start, '\n', m_len - m_pos);
            if (lf) {
                size_t end = static_cast<size_t>(static_cast<const char*>(lf) - m_buf.data());
                *line = start;
                *len = end - m_pos - (end > m_pos && m_buf[end - 1] == '\r' ? 1 : 0);
                m_pos = end + 1;
                return true;
            }
            std::memmove(m_buf.data(), start, m_len - m_pos);
            m_len -= m_pos;
            m_pos = 0;
            if (m_len == m_buf.size()) m_buf.resize(m_buf.size() * 2);
            ssize_t n = m_fd >= 0 ? recv(m_fd, m_buf.data() + m_len, m_buf.size() - m_len, 0) : -1;
            if (n <= 0) return false;
            int one = 1;
            setsockopt(m_fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
            m_len += static_cast<size_t>(n);
        }
    }
    bool Line(std::string* line) {
        const char* p;
        size_t n;
        if (!Line(&p, &n)) return false;
        line->assign(p, n);
        return true;
    }
    // The next line begins with prefix.
    bool LineStarts(const char* prefix) {
        const char* p;
        size_t n;
        size_t k = std::strlen(prefix);
        return Line(&p, &n) && n >= k && std::memcmp(p, prefix, k) == 0;
    }

private:
    int m_fd = -1;
    std::vector<char> m_buf = std::vector<char>(65536);
    size_t m_pos = 0, m_len = 0;
};

}  // namespace bench
