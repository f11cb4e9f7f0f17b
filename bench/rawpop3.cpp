// A pipelined POP3 retrieval with as little else as a client can do.
#include "rawpop3.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>

#include "rawconn.h"

namespace {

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
    bench::RawConnection c(port);
    const char* line;
    size_t len;
    // Only once the server has said it can may commands go together.
    if (!c.LineStarts("+OK")) return Fail("no greeting");
    if (!c.Send("CAPA\r\n") || !c.LineStarts("+OK")) return Fail("CAPA refused");
    bool bPipelining = false;
    for (;;) {
        if (!c.Line(&line, &len)) return Fail("CAPA list cut short");
        if (len == 1 && line[0] == '.') break;
        bPipelining = bPipelining || (len >= 10 && std::memcmp(line, "PIPELINING", 10) == 0);
    }
    if (!bPipelining) return Fail("the server does not pipeline");
    if (!c.Send("USER " + user + "\r\nPASS " + password + "\r\nSTAT\r\n") || !c.LineStarts("+OK"))
        return Fail("USER refused");
    if (!c.LineStarts("+OK")) return Fail("PASS refused");
    if (!c.Line(&line, &len) || len < 4 || std::memcmp(line, "+OK ", 4) != 0) return Fail("STAT refused");
    int count = std::atoi(std::string(line + 4, len - 4).c_str());
    if (count <= 0) return c.Send("QUIT\r\n") && c.LineStarts("+OK") ? 0 : Fail("QUIT refused");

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
        if (!c.LineStarts("+OK")) return closeAll(), Fail("RETR refused");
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

    // Every DELE and QUIT in one write, and no wait before the last.
    commands.clear();
    for (int i = 1; i <= count; ++i) commands += "DELE " + std::to_string(i) + "\r\n";
    commands += "QUIT\r\n";
    if (!c.Send(commands)) return Fail("cannot send the DELEs");
    for (int i = 1; i <= count; ++i)
        if (!c.LineStarts("+OK")) return Fail("DELE refused");
    if (!c.LineStarts("+OK")) return Fail("QUIT refused");
    return count;
}
