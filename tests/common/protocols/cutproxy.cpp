// CutProxy over the kernel's sockets, watched by the layer's reactor. The
// exchanges are small, so a write to either side goes out whole at once.
#include "cutproxy.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "loopback.h"
#include "platform/reactor.h"

CutProxy::CutProxy(unsigned short ushTarget) : m_ushTarget(ushTarget) {
    m_listen = harness::ListenLoopback(&m_port, SOCK_NONBLOCK);
    if (m_listen < 0) return;
    platform::ReactorWatch(m_listen, platform::kReadable, [this](int, uint32_t) { OnAccept(); });
}

CutProxy::~CutProxy() {
    Cut(false);
    if (m_listen >= 0) {
        platform::ReactorUnwatch(m_listen);
        close(m_listen);
    }
}

void CutProxy::Arm(long iCut, MODE mode) {
    m_iCut = iCut;
    m_mode = mode;
}

void CutProxy::ArmAfterCommand(const std::string& prefix, int iNth) {
    m_iCut = -1;
    m_mode = AFTER_COMMAND;
    m_prefix = prefix;
    m_iNth = iNth;
}

void CutProxy::OnAccept() {
    int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    if (m_client >= 0) {  // one connection at a time
        close(fd);
        return;
    }
    int server = harness::ConnectLoopback(m_ushTarget);
    if (server < 0) {
        close(fd);
        return;
    }
    m_client = fd;
    m_server = server;
    m_iForwarded = m_iClientForwarded = 0;
    m_bOver = false;
    m_fromClient.clear();
    m_fromServer.clear();
    platform::ReactorWatch(m_client, platform::kReadable, [this](int, uint32_t) { FromClient(); });
    platform::ReactorWatch(m_server, platform::kReadable, [this](int, uint32_t) { FromServer(); });
    if (m_iCut == 0 && m_mode != DROP_QUIT) {
        if (m_onCut) m_onCut();
        Cut(m_mode == RESET);
    }
}

void CutProxy::FromClient() {
    char buf[4096];
    ssize_t n = recv(m_client, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) {
        Cut(false);
        return;
    }
    if (m_mode == DROP_QUIT) {
        m_fromClient.append(buf, static_cast<size_t>(n));
        size_t i = m_fromClient.find("QUIT\r\n");
        if (i != std::string::npos) {
            // What came before QUIT goes through; QUIT never does.
            size_t iBefore = static_cast<size_t>(n) - (m_fromClient.size() - i);
            harness::SendAll(m_server, buf, iBefore);
            Cut(false);
            return;
        }
    }
    if (m_mode == AFTER_COMMAND && m_iNth > 0) {
        m_fromClient.append(buf, static_cast<size_t>(n));
        // Whole lines only: the cut falls right after the one counted.
        size_t iLine = 0;
        for (size_t j; (j = m_fromClient.find("\r\n", iLine)) != std::string::npos; iLine = j + 2) {
            if (m_fromClient.compare(iLine, m_prefix.size(), m_prefix) != 0 || --m_iNth > 0) continue;
            size_t iThrough = static_cast<size_t>(n) - (m_fromClient.size() - (j + 2));
            harness::SendAll(m_server, buf, iThrough);
            if (m_onCut) m_onCut();
            Cut(false);
            return;
        }
        m_fromClient.erase(0, iLine);
    }
    // What lies beyond the cut never reaches the server.
    bool bCut = m_mode == CLOSE_AFTER_CLIENT && m_iCut >= 0 && m_iClientForwarded + n >= m_iCut;
    if (bCut) n = m_iCut - m_iClientForwarded;
    if (!harness::SendAll(m_server, buf, static_cast<size_t>(n))) {
        Cut(false);
        return;
    }
    m_iClientForwarded += n;
    if (bCut) Cut(false);
}

void CutProxy::FromServer() {
    char buf[4096];
    ssize_t n = recv(m_server, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) {
        Cut(false);
        return;
    }
    std::string chunk(buf, static_cast<size_t>(n));
    const std::string kLine = "\r\nPIPELINING\r\n";
    size_t i = m_bHidePipelining ? chunk.find(kLine) : std::string::npos;
    if (i != std::string::npos) chunk.erase(i + 2, kLine.size() - 2);
    // What lies beyond the cut never reaches the client.
    bool bCut = m_iCut >= 0 && (m_mode == CLOSE || m_mode == RESET) &&
                m_iForwarded + static_cast<long>(chunk.size()) >= m_iCut;
    if (bCut) chunk.resize(static_cast<size_t>(m_iCut - m_iForwarded));
    if (!harness::SendAll(m_client, chunk.data(), chunk.size())) {
        Cut(false);
        return;
    }
    m_fromServer += chunk;
    m_iForwarded += static_cast<long>(chunk.size());
    if (bCut && m_onCut) m_onCut();
    if (bCut) Cut(m_mode == RESET);
}

void CutProxy::Cut(bool bReset) {
    if (m_client < 0) return;
    if (bReset) {
        linger l{1, 0};
        setsockopt(m_client, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    platform::ReactorUnwatch(m_client);
    platform::ReactorUnwatch(m_server);
    close(m_client);
    close(m_server);
    m_client = m_server = -1;
    m_bOver = true;
}
