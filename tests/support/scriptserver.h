// A scripted server for the protocol tests: a listening socket on 127.0.0.1
// that serves one connection from a table of expected commands and replies.
// It runs inside the test's message pump (on the layer's reactor), so the
// client under test and its server share the one thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Step {
    std::string command;  // the bytes expected before the reply, without the
                          // final CR LF; empty: reply at once
    std::string reply;
    int iDelayMs = 0;  // the reply waits this long after the command arrived
};

class ScriptServer {
public:
    // iChunk > 0 writes each reply in pieces of that many bytes, each piece
    // only once the client has read everything before it, so that every
    // piece is a read of its own. iCutAfter >= 0 closes the connection once
    // that many reply bytes have gone out.
    explicit ScriptServer(std::vector<Step> script, size_t iChunk = 0, long iCutAfter = -1);
    ~ScriptServer();
    ScriptServer(const ScriptServer&) = delete;
    ScriptServer& operator=(const ScriptServer&) = delete;

    unsigned short Port() const { return m_port; }
    // Everything the client sent.
    const std::string& Received() const { return m_received; }
    // Empty, or what the client sent where the script expected otherwise.
    const std::string& Mismatch() const { return m_mismatch; }
    // The connection has ended (closed by either side).
    bool Over() const { return m_bOver; }
    // A client has connected.
    bool Accepted() const { return m_bAccepted; }
    // The cut (iCutAfter) resets the connection instead of closing it.
    void ResetOnCut() { m_bReset = true; }
    // Resets the connection now: a test that pumps the client's messages
    // itself can do it between the client's read of a reply and its answer
    // to it, where the server's own turn never comes.
    void ResetNow();
    // The client has not read everything written to it yet.
    bool ClientHoldsUnread() const;
    // With iChunk > 0: each piece after the first waits this long once the
    // client has read the one before, as a slow server's replies trickle in.
    void Pace(int iDelayMs) { m_iPaceMs = iDelayMs; }
    // Reply bytes written so far.
    long Written() const { return m_iWritten; }
    // Each line the client sent (without CR LF), with the reply bytes
    // written when it arrived: with iChunk > 0 the client has read about
    // that much, so a command sent before some reply was read shows it.
    struct Arrival {
        std::string line;
        long iWritten;
    };
    const std::vector<Arrival>& Arrivals() const { return m_arrivals; }
    // The first arrival of that line, or nullptr.
    const Arrival* ArrivalOf(const std::string& line) const;

private:
    void OnAccept();
    void OnReadable();
    void Advance();
    void Flush();
    void ArmFlush(int iDelayMs = 0);
    void CloseConnection();

    std::vector<Step> m_script;
    size_t m_iChunk;
    long m_iCutAfter;
    int m_listen = -1;
    int m_conn = -1;
    int m_clientFd = -1;  // the client's end, in this process
    unsigned short m_port = 0;
    size_t m_iStep = 0;
    size_t m_iMatched = 0;  // bytes of m_received consumed by steps
    std::string m_received;
    std::vector<Arrival> m_arrivals;
    size_t m_iLineStart = 0;  // where the next line of m_received begins
    std::string m_pending;
    std::string m_mismatch;
    long m_iWritten = 0;
    bool m_bOver = false;
    bool m_bAccepted = false;
    bool m_bReset = false;
    int m_iPaceMs = 0;
    uint64_t m_timer = 0;
    uint64_t m_delayTimer = 0;
    size_t m_iDelayed = SIZE_MAX;  // the step whose delay has passed
};
