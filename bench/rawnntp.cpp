// One OVER of a whole group, as little as a client can do.
#include "rawnntp.h"

#include "loopback.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

namespace {

class RawClient {
public:
    explicit RawClient(unsigned short port) : m_fd(harness::ConnectLoopback(port)) {}
    ~RawClient() { Close(); }
    bool Send(const std::string& s) { return m_fd >= 0 && send(m_fd, s.data(), s.size(), 0) == ssize_t(s.size()); }
    // The next line without its CR LF; false at the end of the stream.
    bool Line(std::string* line) {
        for (;;) {
            size_t at = m_buf.find("\r\n", m_pos);
            if (at != std::string::npos) {
                line->assign(m_buf, m_pos, at - m_pos);
                m_pos = at + 2;
                return true;
            }
            m_buf.erase(0, m_pos);
            m_pos = 0;
            char chunk[65536];
            ssize_t n = m_fd >= 0 ? recv(m_fd, chunk, sizeof chunk, 0) : -1;
            if (n <= 0) return false;
            // As the layer does: no delayed acknowledgement holding up the
            // server's next write.
            int one = 1;
            setsockopt(m_fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
            m_buf.append(chunk, static_cast<size_t>(n));
        }
    }

private:
    void Close() {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }
    int m_fd = -1;
    std::string m_buf;
    size_t m_pos = 0;
};

}  // namespace

int RawOver(unsigned short port, const std::string& group, long lNewest) {
    RawClient c(port);
    std::string line;
    if (!c.Line(&line) || line.empty() || line[0] != '2' || !c.Send("GROUP " + group + "\r\n") || !c.Line(&line)) return -1;
    long count = 0, first = 0, last = 0;
    if (std::sscanf(line.c_str(), "211 %ld %ld %ld", &count, &first, &last) != 3) return -1;
    if (lNewest > 0 && last - lNewest + 1 > first) first = last - lNewest + 1;
    if (!c.Send("OVER " + std::to_string(first) + "-" + std::to_string(last) + "\r\n") || !c.Line(&line) ||
        line.compare(0, 3, "224") != 0)
        return -1;
    int n = 0;
    while (c.Line(&line) && line != ".") ++n;
    if (!c.Send("QUIT\r\n") || !c.Line(&line)) return -1;
    return n;
}

