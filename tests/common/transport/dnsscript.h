// A scripted name server for the connection manager's tests: it answers
// from a fixed table in the table's order, which a real server does not
// promise (it rotates the addresses of a name), and "no such name" for
// anything else. It lives on 127.0.0.1 and is served by the layer's
// reactor, so it answers while a test pumps messages. A name under
// "silent.test" is never answered, as by a name server that has gone
// silent.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class ScriptedDns {
public:
    // names: each name with its IPv4 addresses (host byte order), in order.
    explicit ScriptedDns(std::vector<std::pair<std::string, std::vector<uint32_t>>> names);
    ~ScriptedDns();
    ScriptedDns(const ScriptedDns&) = delete;
    ScriptedDns& operator=(const ScriptedDns&) = delete;

    bool Running() const { return m_fd >= 0; }
    std::string Address() const;  // "127.0.0.1:port"
    // Questions about a silent name received so far.
    int Unanswered() const { return m_iUnanswered; }

private:
    void Answer();
    friend const ScriptedDns& TestNameServer();
    int m_fd = -1;
    unsigned short m_port = 0;
    int m_iUnanswered = 0;
    std::vector<std::pair<std::string, std::vector<uint32_t>>> m_names;
};

// The name server of the connection manager's tests (connmgr_env.cpp).
const ScriptedDns& TestNameServer();
