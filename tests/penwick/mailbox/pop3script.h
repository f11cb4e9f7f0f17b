// A scripted POP3 server for the mailbox window tests: one connection on
// 127.0.0.1, served from a table of expected commands and replies, on the
// layer's reactor so that it runs inside the test's message loop. It does
// what a real server will not do on request: stop answering, or hang up at
// a chosen step.
#pragma once
#include <string>
#include <vector>

struct Pop3Step {
    std::string command;  // the line expected before the reply (without CR LF); empty: reply at once
    std::string reply;
};

class Pop3Script {
public:
    // iCutAfter >= 0 closes the connection once the reply of that step (an
    // index into the script) is written. After the last step the server
    // stays connected and silent.
    explicit Pop3Script(std::vector<Pop3Step> script, int iCutAfter = -1);
    ~Pop3Script();
    Pop3Script(const Pop3Script&) = delete;
    Pop3Script& operator=(const Pop3Script&) = delete;

    unsigned short Port() const { return m_port; }
    const std::string& Received() const { return m_received; }
    // What the client sent where the script expected something else.
    const std::string& Mismatch() const { return m_mismatch; }
    // The connection was accepted and has ended, by either side.
    bool Over() const { return m_bOver; }

private:
    void OnAccept();
    void OnEvents(unsigned events);
    void Advance();
    void Flush();
    void CloseConnection();

    std::vector<Pop3Step> m_script;
    int m_iCutAfter;
    int m_listen = -1;
    int m_conn = -1;
    unsigned short m_port = 0;
    size_t m_iStep = 0;
    size_t m_iMatched = 0;
    std::string m_received, m_pending, m_mismatch;
    bool m_bCutPending = false;
    bool m_bOver = false;
};
