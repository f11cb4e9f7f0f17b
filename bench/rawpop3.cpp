// A pipelined POP3 retrieval with as little else as a client can do.
#include "rawpop3.h"

#include "loopback.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

class Connection {
public:
    explicit Connection(unsigned short port) : m_fd(harness::ConnectLoopback(port)) {}
    ~Connection() { Close(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool Send(const std::string& s) {
        for (size_t at = 0; at < s.size();) {
            ssize_t n = m_fd >= 0 ? send(m_fd, s.data() + at, s.size() - at, MSG_NOSIGNAL) : -1;
            if (n <= 0) return false;
            at += static_cast<size_t>(n);
        }
        return true;
    }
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
            // As the layer does: no delayed acknowledgement holding up the
            // server's next write.
            int one = 1;
            setsockopt(m_fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
            m_len += static_cast<size_t>(n);
        }
    }
    bool Positive() {
        const char* line;
        size_t len;
        return Line(&line, &len) && len >= 3 && std::memcmp(line, "+OK", 3) == 0;
    }

private:
    void Close() {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }
    int m_fd = -1;
    std::vector<char> m_buf = std::vector<char>(65536);
    size_t m_pos = 0, m_len = 0;
};

bool WriteAll(int fd, const std::string& s) {
    for (size_t at = 0; at < s.size();) {
        ssize_t n = write(fd, s.data() + at, s.size() - at);
        if (n <= 0) return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

// Every file stays open until it is synced: enough descriptors for the
// largest mailbox the benchmarks fill.
void AllowFiles(size_t count) {
    rlimit r{};
    if (getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur >= count + 64) return;
    r.rlim_cur = std::min<rlim_t>(r.rlim_max, count + 64);
    setrlimit(RLIMIT_NOFILE, &r);
}

int Fail(const char* what) {
    std::fprintf(stderr, "raw POP3 client: %s\n", what);
    return -1;
}

}  // namespace

int RawPop3Retrieve(unsigned short port, const std::string& user, const std::string& password,
                    const std::string& dir) {
    Connection c(port);
    if (!c.Positive()) return Fail("no greeting");
    if (!c.Send("USER " + user + "\r\n") || !c.Positive()) return Fail("USER refused");
    if (!c.Send("PASS " + password + "\r\n") || !c.Positive()) return Fail("PASS refused");
    const char* line;
    size_t len;
    if (!c.Send("STAT\r\n") || !c.Line(&line, &len) || len < 4 || std::memcmp(line, "+OK ", 4) != 0)
        return Fail("STAT refused");
    int count = std::atoi(std::string(line + 4, len - 4).c_str());
    if (count <= 0) return c.Send("QUIT\r\n") && c.Positive() ? 0 : Fail("QUIT refused");

    std::string commands;
    for (int i = 1; i <= count; ++i) commands += "RETR " + std::to_string(i) + "\r\n";
    if (!c.Send(commands)) return Fail("cannot send the RETRs");

    AllowFiles(static_cast<size_t>(count));
    std::vector<int> files;
    auto closeAll = [&] {
        for (int fd : files) close(fd);
    };
    std::string out;
    out.reserve(1 << 17);
    for (int i = 1; i <= count; ++i) {
        if (!c.Positive()) return closeAll(), Fail("RETR refused");
        char name[32];
        std::snprintf(name, sizeof name, "/%08d.txt", i);
        int fd = open((dir + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) return closeAll(), Fail("cannot create a message file");
        files.push_back(fd);
        out.clear();
        for (;;) {
            if (!c.Line(&line, &len)) return closeAll(), Fail("connection ended inside a message");
            if (len == 1 && line[0] == '.') break;
            size_t skip = len > 0 && line[0] == '.' ? 1 : 0;
            out.append(line + skip, len - skip);
            out += "\r\n";
            if (out.size() >= (1 << 16)) {
                if (!WriteAll(fd, out)) return closeAll(), Fail("cannot write a message file");
                out.clear();
            }
        }
        if (!WriteAll(fd, out)) return closeAll(), Fail("cannot write a message file");
    }

    // Only messages on disk, and found by name after a crash, are deleted.
    for (int fd : files)
        if (fsync(fd) != 0) return closeAll(), Fail("cannot sync a message file");
    closeAll();
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool synced = dfd >= 0 && fsync(dfd) == 0;
    if (dfd >= 0) close(dfd);
    if (!synced) return Fail("cannot sync the directory");

    commands.clear();
    for (int i = 1; i <= count; ++i) commands += "DELE " + std::to_string(i) + "\r\n";
    if (!c.Send(commands)) return Fail("cannot send the DELEs");
    for (int i = 1; i <= count; ++i)
        if (!c.Positive()) return Fail("DELE refused");
    if (!c.Send("QUIT\r\n") || !c.Positive()) return Fail("QUIT refused");
    return count;
}
