// A peer for fuzzing the protocol clients: a loopback server whose replies
// come from the fuzzer's input, one reply per command the client sends,
// whatever the command was. It runs on the layer's reactor, inside the
// client's own message pump.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class FuzzPeer {
public:
    // dataCommand: the command after whose acceptance the client sends a
    // text ended by a line of one dot (SMTP's DATA); the text earns one
    // reply, not one per line. Empty: none.
    explicit FuzzPeer(std::string dataCommand = "");
    ~FuzzPeer();
    FuzzPeer(const FuzzPeer&) = delete;
    FuzzPeer& operator=(const FuzzPeer&) = delete;

    static constexpr int kQuietMs = 30;
    unsigned short Port() const { return m_port; }

    // The next connection is served these replies: the first as the
    // greeting, each further one after a command, or unasked once the
    // client has been quiet for kQuietMs. After the last the peer closes
    // its sending side and reads on until the client closes.
    void Serve(std::vector<std::string> replies);
    // Closes the connection if one is open.
    void Drop();
    bool Open() const { return m_conn >= 0; }
    // Every reply has gone out and nothing has come or gone for ms: a
    // client that is still busy then waits for what will never come.
    bool SpentFor(int ms) const;

private:
    void OnAccept();
    void OnReadable();
    void Send(const std::string& bytes);
    void Flush();

    std::string m_dataCommand;
    int m_listen = -1;
    int m_conn = -1;
    unsigned short m_port = 0;
    std::vector<std::string> m_replies;
    size_t m_iNext = 0;
    std::string m_line;
    std::string m_out;
    bool m_bInData = false;
    uint64_t m_timer = 0;
    int64_t m_lastActivityMs = 0;
};

// The fuzzer's input as replies: split at every byte 0x01 (no reply of a
// sane exchange holds one).
std::vector<std::string> SplitReplies(const uint8_t* data, size_t size);

// Windows Sockets and the event window, started once for the process, and
// the layer's clock held: the peer's quiet periods and the clients' limits
// pass in no time, whenever nothing else is left to run.
void FuzzStartWinsock();

// Pumps messages until done() or timeoutMs on the held clock; returns done().
bool FuzzPump(const std::function<bool()>& done, int timeoutMs);

// A folder of the process's own (in /dev/shm, else in the temporary
// folder), emptied on each call and removed at exit.
const std::string& FuzzEmptyFolder();
