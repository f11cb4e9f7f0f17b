// A proxy on 127.0.0.1 in front of a real server, on the layer's reactor,
// that cuts the next connection after a chosen number of the server's bytes
// have reached the client: with a close (FIN) or a reset (RST), or that
// drops the client's QUIT and then closes, as a lost QUIT looks, or that
// closes once a chosen number of the client's bytes reached the server. It can
// also hide the server's PIPELINING capability, so that the client speaks
// one command at a time.
#pragma once
#include <functional>
#include <string>

class CutProxy {
public:
    enum MODE { CLOSE, RESET, DROP_QUIT, AFTER_COMMAND, CLOSE_AFTER_CLIENT };

    explicit CutProxy(unsigned short ushTarget);
    ~CutProxy();
    CutProxy(const CutProxy&) = delete;
    CutProxy& operator=(const CutProxy&) = delete;

    unsigned short Port() const { return m_port; }
    // For the next connection: cut once iCut server bytes went through
    // (-1: never), in the given way; DROP_QUIT ignores iCut;
    // CLOSE_AFTER_CLIENT counts the client's bytes that reached the server.
    void Arm(long iCut, MODE mode);
    // For the next connection: cut (a close) once the client's iNth line
    // that begins with prefix has gone through to the server.
    void ArmAfterCommand(const std::string& prefix, int iNth);
    // Called at an armed cut, before the connection closes (a test kills
    // the client there).
    void OnCut(std::function<void()> onCut) { m_onCut = std::move(onCut); }
    // Server bytes passed to the client in the last connection, and the
    // bytes themselves.
    long Forwarded() const { return m_iForwarded; }
    long ClientForwarded() const { return m_iClientForwarded; }
    const std::string& Sent() const { return m_fromServer; }
    // Drops the line "PIPELINING" from what the server sends (its CAPA
    // reply comes in one piece).
    void HidePipelining(bool bHide) { m_bHidePipelining = bHide; }
    bool Over() const { return m_bOver; }

private:
    void OnAccept();
    void FromClient();
    void FromServer();
    void Cut(bool bReset);

    unsigned short m_ushTarget;
    unsigned short m_port = 0;
    int m_listen = -1;
    int m_client = -1;
    int m_server = -1;
    long m_iCut = -1;
    MODE m_mode = CLOSE;
    long m_iForwarded = 0;
    long m_iClientForwarded = 0;
    bool m_bOver = false;
    std::string m_fromClient;  // DROP_QUIT, AFTER_COMMAND: what the client sent, to find lines in
    std::string m_prefix;
    int m_iNth = 0;
    std::function<void()> m_onCut;
    std::string m_fromServer;
    bool m_bHidePipelining = false;
};
