// The test authority and the threaded TLS server (see tlspeer.h).
#include "tlspeer.h"
#include "loopback.h"
#include "temproot.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace harness {
namespace {

// Every wait of the server thread is bounded, so that a test that went
// wrong still ends.
constexpr int kPollMs = 100;
constexpr int kIdleRounds = 300;  // 30 s without traffic ends a connection

std::string& CADirSlot() {
    static std::string dir;
    return dir;
}

void RemoveCADir() {
    std::error_code ec;
    if (!CADirSlot().empty()) std::filesystem::remove_all(CADirSlot(), ec);
}

bool Readable(int fd, int stopFd, int ms) {
    pollfd p[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    int r = poll(p, 2, ms);
    return r > 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR)) && !(p[1].revents & POLLIN);
}

bool Stopped(int stopFd) {
    pollfd p{stopFd, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
}

}  // namespace

const std::string& TestCADir() {
    static bool made = [] {
        std::string tmpl = ProcessTempTemplate("testca");
        if (!mkdtemp(tmpl.data())) return false;
        std::string cmd = std::string("/bin/sh ") + TESTCA_SCRIPT + " " + tmpl + " >/dev/null 2>&1";
        CADirSlot() = tmpl;
        std::atexit(RemoveCADir);
        if (std::system(cmd.c_str()) != 0) {
            RemoveCADir();
            CADirSlot().clear();
            return false;
        }
        return true;
    }();
    (void)made;
    return CADirSlot();
}

bool TrustTestCA() {
    if (TestCADir().empty()) return false;
    return setenv("PLATFORM_TLS_CA_FILE", (TestCADir() + "/ca.pem").c_str(), 1) == 0;
}

TlsPeer::TlsPeer(const std::string& cert, Mode mode, unsigned short backend)
    : m_cert(cert), m_mode(mode), m_backend(backend) {
    // OpenSSL writes to the socket itself: a client that went away must not
    // end the test program.
    signal(SIGPIPE, SIG_IGN);
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    std::string base = TestCADir() + "/" + cert;
    SSL_CTX_use_certificate_chain_file(ctx, (base + ".chain.pem").c_str());
    SSL_CTX_use_PrivateKey_file(ctx, (base + ".key").c_str(), SSL_FILETYPE_PEM);
    if (mode == TLS11_ONLY) {
        SSL_CTX_set_min_proto_version(ctx, TLS1_VERSION);
        SSL_CTX_set_max_proto_version(ctx, TLS1_1_VERSION);
        SSL_CTX_set_security_level(ctx, 0);
    }
    m_ctx = ctx;
    if (pipe2(m_stop, O_CLOEXEC) != 0) return;
    m_listen = ListenLoopback(&m_port);
    if (m_listen < 0) return;
    m_thread = std::thread([this] { Run(); });
}

TlsPeer::~TlsPeer() {
    if (m_stop[1] >= 0 && write(m_stop[1], "x", 1) < 0) {
    }
    if (m_thread.joinable()) m_thread.join();
    if (m_listen >= 0) close(m_listen);
    for (int fd : m_stop)
        if (fd >= 0) close(fd);
    SSL_CTX_free(static_cast<SSL_CTX*>(m_ctx));
}

void TlsPeer::Run() {
    while (!Stopped(m_stop[0])) {
        if (!Readable(m_listen, m_stop[0], kPollMs)) continue;
        int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++m_accepted;
        Serve(fd);
        close(fd);
    }
}

void TlsPeer::Serve(int fd) {
    if (m_mode == STALL) {
        for (int i = 0; i < kIdleRounds && !Stopped(m_stop[0]); ++i) {
            char buf[4096];
            if (Readable(fd, m_stop[0], kPollMs) && read(fd, buf, sizeof buf) <= 0) return;
        }
        return;
    }
    if (m_mode == DROP) {
        char buf[64];
        if (Readable(fd, m_stop[0], 5000)) (void)!read(fd, buf, sizeof buf);
        return;
    }
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(m_ctx));
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) != 1) {
        ERR_clear_error();
        SSL_free(ssl);
        return;
    }
    ++m_handshakes;
    int backend = m_mode == FORWARD ? ConnectLoopback(m_backend) : -1;
    char buf[16384];
    for (int idle = 0; idle < kIdleRounds && !Stopped(m_stop[0]);) {
        pollfd p[2] = {{fd, POLLIN, 0}, {backend, POLLIN, 0}};
        int n = SSL_pending(ssl) > 0 ? 1 : poll(p, backend >= 0 ? 2 : 1, kPollMs);
        if (n <= 0) {
            ++idle;
            continue;
        }
        idle = 0;
        if (SSL_pending(ssl) > 0 || (p[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            int r = SSL_read(ssl, buf, sizeof buf);
            if (r <= 0) break;
            m_plainBytes += r;
            if (m_mode == ECHO) {
                if (SSL_write(ssl, buf, r) <= 0) break;
            } else if (backend < 0 || write(backend, buf, static_cast<size_t>(r)) != r) {
                break;
            }
        }
        if (backend >= 0 && (p[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            ssize_t r = read(backend, buf, sizeof buf);
            if (r <= 0 || SSL_write(ssl, buf, static_cast<int>(r)) <= 0) break;
        }
    }
    SSL_shutdown(ssl);
    ERR_clear_error();
    SSL_free(ssl);
    if (backend >= 0) close(backend);
}

}  // namespace harness
