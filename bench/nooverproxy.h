// A news server without an overview, made from INN (which always keeps
// one): a relay on 127.0.0.1 that drops OVER and XOVER from the server's
// capability list and answers those commands 500 itself, passing every
// other byte on unchanged. The clients measured through it wait for each
// reply before the next command, which the relay relies on to answer in
// order.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace bench {

class NoOverviewProxy {
public:
    explicit NoOverviewProxy(unsigned short targetPort);
    ~NoOverviewProxy();  // ends every connection and the relay
    NoOverviewProxy(const NoOverviewProxy&) = delete;
    NoOverviewProxy& operator=(const NoOverviewProxy&) = delete;

    bool Start();
    unsigned short Port() const { return m_port; }
    // The overview commands answered 500 so far.
    int Refused() const { return m_refused; }

    struct Link;

private:
    void Accept();

    unsigned short m_target;
    unsigned short m_port = 0;
    int m_listen = -1;
    std::atomic<int> m_refused{0};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<std::shared_ptr<Link>> m_links;
};

}  // namespace bench
