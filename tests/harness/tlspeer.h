// The tests' certificate authority (made by testca.sh) and a TLS server on
// 127.0.0.1 that runs on a thread of its own with OpenSSL's blocking calls:
// it echoes, forwards the plain text to a scripted server's port, or
// misbehaves in the handshake in the ways a client must survive.
#pragma once
#include <atomic>
#include <string>
#include <thread>

namespace harness {

// The folder of the test authority's files, made once per process and
// removed at its end; empty if the openssl command failed.
const std::string& TestCADir();
// Points the layer's extra trust (PLATFORM_TLS_CA_FILE) at the test
// authority; call before the first handshake of the process.
bool TrustTestCA();

class TlsPeer {
public:
    enum Mode {
        ECHO,       // handshake, then send back what arrives
        FORWARD,    // handshake, then relay to 127.0.0.1:backend both ways
        DROP,       // read the client's first bytes and close
        STALL,      // accept and never answer
        TLS11_ONLY  // offer nothing newer than TLS 1.1
    };

    // cert names the key pair in TestCADir(): "server", "other", "expired",
    // "rogue".
    TlsPeer(const std::string& cert, Mode mode, unsigned short backend = 0);
    ~TlsPeer();
    TlsPeer(const TlsPeer&) = delete;
    TlsPeer& operator=(const TlsPeer&) = delete;

    unsigned short Port() const { return m_port; }
    // Connections whose handshake completed, and those that were accepted.
    int Handshakes() const { return m_handshakes; }
    int Accepted() const { return m_accepted; }
    // Plain bytes received from clients after the handshake (ECHO, FORWARD).
    long PlainBytes() const { return m_plainBytes; }

private:
    void Run();
    void Serve(int fd);

    std::string m_cert;
    Mode m_mode;
    unsigned short m_backend;
    int m_listen = -1;
    int m_stop[2] = {-1, -1};
    unsigned short m_port = 0;
    std::atomic<int> m_handshakes{0};
    std::atomic<int> m_accepted{0};
    std::atomic<long> m_plainBytes{0};
    void* m_ctx = nullptr;
    std::thread m_thread;
};

}  // namespace harness
