// A proxy on 127.0.0.1 that holds every chunk it forwards for a set time,
// in both directions: a server at a network distance, for tests and
// benchmarks. Order is kept, bandwidth is not limited, and an end (or a
// reset) reaches the other side after the same delay as the data before it.
#pragma once
#include <atomic>
#include <thread>

namespace harness {

class LatencyProxy {
public:
    // Forwards connections to 127.0.0.1:targetPort, each chunk oneWayMs
    // after it arrived (so a round trip takes 2 * oneWayMs more).
    LatencyProxy(unsigned short targetPort, int oneWayMs);
    ~LatencyProxy();  // stops the proxy and closes its connections
    LatencyProxy(const LatencyProxy&) = delete;
    LatencyProxy& operator=(const LatencyProxy&) = delete;

    // Listens on a free port and starts forwarding; false when it cannot.
    bool Start();
    unsigned short Port() const { return m_port; }
    // The connections forwarded so far.
    int Accepted() const { return m_accepted; }

private:
    void Run();

    unsigned short m_target;
    int m_oneWayMs;
    unsigned short m_port = 0;
    std::atomic<int> m_accepted{0};
    int m_listen = -1;
    int m_wake[2] = {-1, -1};  // written to on stop
    std::thread m_thread;
};

}  // namespace harness
