// The server side of the hostile-server benchmark: a thread on a loopback
// port that answers one connection with a reply that never ends. Kept apart
// from the layer's Winsock, whose names the kernel's sockets share.
#pragma once
#include <atomic>
#include <thread>

// What the server says before its endless reply, and what it repeats then;
// it reads a line of the client's before each part.
struct FORM {
    const char* pszName;
    bool bNews;
    const char* apszBefore[3];  // the greeting, then one reply per line read
    const char* pszEndlessStart;
    const char* pszRepeat;  // "%d" (up to twice) for a counter
};

class CHostileServer {
public:
    explicit CHostileServer(const FORM& form);
    // The thread is left to the process's end: it may be blocked in a write.
    ~CHostileServer() { m_thread.detach(); }
    unsigned short Port() const { return m_port; }
    long Sent() const { return m_sent; }

private:
    void Serve();

    const FORM& m_form;
    int m_listen;
    unsigned short m_port;
    std::atomic<long> m_sent;
    std::thread m_thread;
};
