// The far end of the transport tests: a plain kernel socket listening on
// 127.0.0.1, on a port the kernel chooses. Kept apart from the layer's
// headers, whose socket names are its own.
#pragma once
#include <string>

class TestPeer {
public:
    // rcvbuf > 0 makes the accepted connection's receive buffer small, so
    // that a sender fills it quickly.
    explicit TestPeer(int rcvbuf = 0);
    ~TestPeer();
    TestPeer(const TestPeer&) = delete;
    TestPeer& operator=(const TestPeer&) = delete;

    unsigned short Port() const { return m_port; }
    // Accepts one waiting connection, waiting at most timeoutMs.
    bool Accept(int timeoutMs);
    // Appends what can be read now to Received(); returns false once the
    // other side has closed.
    bool ReadAvailable();
    const std::string& Received() const { return m_received; }
    bool Write(const std::string& data);
    void CloseConnection();
    void CloseListener();

private:
    int m_listen = -1;
    int m_conn = -1;
    unsigned short m_port = 0;
    bool m_eof = false;
    std::string m_received;
};
