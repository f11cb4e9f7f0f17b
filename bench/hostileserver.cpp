// A server whose reply never ends (see hostileserver.h).
#include "hostileserver.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "loopback.h"

namespace {

bool ReadLine(int fd) {
    char c;
    while (recv(fd, &c, 1, 0) == 1)
        if (c == '\n') return true;
    return false;
}

}  // namespace

CHostileServer::CHostileServer(const FORM& form) : m_form(form), m_port(0), m_sent(0) {
    m_listen = harness::ListenLoopback(&m_port);
    m_thread = std::thread([this] { Serve(); });
}

// The greeting and the replies before, then the endless one in blocks,
// until the client goes.
void CHostileServer::Serve() {
    int fd = accept(m_listen, nullptr, nullptr);
    if (fd < 0) return;
    auto send = [&](const std::string& s) {
        if (!harness::SendAll(fd, s.data(), s.size())) return false;
        m_sent += static_cast<long>(s.size());
        return true;
    };
    bool ok = send(m_form.apszBefore[0]);
    for (int i = 1; ok && i < 3 && m_form.apszBefore[i]; ++i) ok = ReadLine(fd) && send(m_form.apszBefore[i]);
    ok = ok && ReadLine(fd) && send(m_form.pszEndlessStart);
    for (int n = 1; ok;) {
        std::string block;
        char line[256];
        while (block.size() < 65536) {
            std::snprintf(line, sizeof line, m_form.pszRepeat, n, n);
            block += line;
            ++n;
        }
        ok = send(block);
    }
    close(fd);
}
