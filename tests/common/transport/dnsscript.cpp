// ScriptedDns: one UDP socket, one reply per query.
#include "dnsscript.h"

#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include "loopback.h"
#include "platform/reactor.h"

ScriptedDns::ScriptedDns(std::vector<std::pair<std::string, std::vector<uint32_t>>> names)
    : m_names(std::move(names)) {
    m_fd = harness::BindLoopback(SOCK_DGRAM | SOCK_NONBLOCK, &m_port);
    if (m_fd < 0) return;
    platform::ReactorWatch(m_fd, platform::kReadable, [this](int, uint32_t) { Answer(); });
}

ScriptedDns::~ScriptedDns() {
    if (m_fd < 0) return;
    platform::ReactorUnwatch(m_fd);
    close(m_fd);
}

std::string ScriptedDns::Address() const { return "127.0.0.1:" + std::to_string(m_port); }

void ScriptedDns::Answer() {
    for (;;) {
        unsigned char q[512];
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        ssize_t n = recvfrom(m_fd, q, sizeof q, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n < 12) return;
        // The question: labels up to the root, then type and class.
        size_t pos = 12;
        std::string name;
        while (pos < static_cast<size_t>(n) && q[pos] != 0) {
            size_t l = q[pos];
            if (pos + 1 + l > static_cast<size_t>(n)) return;
            if (!name.empty()) name += '.';
            name.append(reinterpret_cast<char*>(q + pos + 1), l);
            pos += 1 + l;
        }
        pos += 1;
        if (pos + 4 > static_cast<size_t>(n)) continue;
        unsigned qtype = (q[pos] << 8) | q[pos + 1];
        size_t questionEnd = pos + 4;

        const std::string kSilent = "silent.test";
        if (name.size() >= kSilent.size() &&
            strcasecmp(name.c_str() + name.size() - kSilent.size(), kSilent.c_str()) == 0) {
            ++m_iUnanswered;
            continue;
        }
        const std::vector<uint32_t>* addrs = nullptr;
        for (auto& [known, list] : m_names)
            if (strcasecmp(known.c_str(), name.c_str()) == 0) addrs = &list;
        std::string r(reinterpret_cast<char*>(q), questionEnd);
        r[2] = static_cast<char>(0x84 | (q[2] & 0x01));  // response, authoritative, RD copied
        r[3] = static_cast<char>(addrs ? 0x00 : 0x03);   // NXDOMAIN for unknown names
        size_t count = (addrs && qtype == 1) ? addrs->size() : 0;
        r[4] = 0, r[5] = 1;
        r[6] = static_cast<char>(count >> 8), r[7] = static_cast<char>(count & 0xff);
        r[8] = r[9] = r[10] = r[11] = 0;
        for (size_t i = 0; i < count; ++i) {
            uint32_t a = (*addrs)[i];
            const unsigned char rr[] = {0xc0, 0x0c, 0, 1, 0, 1, 0, 0, 0, 0, 0, 4,
                                        static_cast<unsigned char>(a >> 24), static_cast<unsigned char>(a >> 16),
                                        static_cast<unsigned char>(a >> 8), static_cast<unsigned char>(a)};
            r.append(reinterpret_cast<const char*>(rr), sizeof rr);
        }
        sendto(m_fd, r.data(), r.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
    }
}
