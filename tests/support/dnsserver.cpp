// DnsServer: start dnsmasq, wait until it answers, stop it.
#include "dnsserver.h"

#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "loopback.h"
#include "temproot.h"

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in LoopbackAddr(unsigned short port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A port free for both UDP and TCP on 127.0.0.1 right now.
unsigned short FreePort() {
    for (int attempt = 0; attempt < 20; ++attempt) {
        unsigned short port = 0;
        int u = harness::BindLoopback(SOCK_DGRAM, &port);
        if (u < 0) continue;
        int t = harness::BindLoopback(SOCK_STREAM, &port);
        bool tcpFree = t >= 0;
        if (tcpFree) close(t);
        close(u);
        if (tcpFree) return port;
    }
    return 0;
}

// True once a query for name (a label under .test) gets an address back.
// Only our own server knows the name: another test program's server that
// took the same port in the meantime answers, but not with an address.
bool Answers(unsigned short port, const std::string& label) {
    std::string query("\x12\x34\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00", 12);
    query += static_cast<char>(label.size());
    query += label;
    query += std::string("\x04test\x00\x00\x01\x00\x01", 10);
    int u = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (u < 0) return false;
    sockaddr_in a = LoopbackAddr(port);
    bool ok = false;
    if (sendto(u, query.data(), query.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a) ==
        static_cast<ssize_t>(query.size())) {
        pollfd p{u, POLLIN, 0};
        if (poll(&p, 1, 100) == 1) {
            unsigned char reply[512];
            ssize_t n = recv(u, reply, sizeof reply, 0);
            ok = n >= 12 && reply[0] == 0x12 && reply[1] == 0x34 && (reply[3] & 0x0f) == 0 &&
                 (reply[6] != 0 || reply[7] != 0);
        }
    }
    close(u);
    if (!ok) usleep(5000);  // not bound yet: the query was refused at once
    return ok;
}

}  // namespace

bool DnsServer::Start(const std::string& hosts, const std::vector<std::string>& options) {
    m_owner = getpid();
    std::string tmpl = ProcessTempTemplate("testdns");
    if (!mkdtemp(tmpl.data())) {
        m_error = "no temporary folder";
        return false;
    }
    m_dir = tmpl;
    std::ofstream(m_dir + "/hosts") << hosts;
    // A free port may be taken by another test program before dnsmasq binds
    // it: try a few.
    for (int attempt = 0; attempt < 5; ++attempt)
        if (Launch(options)) return true;
    return false;
}

bool DnsServer::Launch(const std::vector<std::string>& options) {
    m_port = FreePort();
    if (!m_port) {
        m_error = "no free port";
        return false;
    }
    const std::string ready = "ready-" + std::to_string(getpid()) + "-" + std::to_string(m_port);
    std::vector<std::string> args = {"dnsmasq", "--host-record=" + ready + ".test,192.0.2.254", "--keep-in-foreground", "--conf-file=/dev/null",
                                     "--no-resolv", "--no-hosts", "--no-poll",
                                     "--addn-hosts=" + m_dir + "/hosts", "--local=/test/",
                                     "--listen-address=127.0.0.1", "--bind-interfaces",
                                     "--port=" + std::to_string(m_port), "--pid-file=" + m_dir + "/pid",
                                     "--log-facility=" + m_dir + "/log", "--cache-size=0"};
    // Staying the user the tests run as keeps the temporary folder readable
    // to it and keeps the parent-death signal, which stops it should the
    // test process die without cleaning up.
    if (const passwd* pw = getpwuid(getuid())) args.push_back(std::string("--user=") + pw->pw_name);
    if (const group* gr = getgrgid(getgid())) args.push_back(std::string("--group=") + gr->gr_name);
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string out = m_dir + "/output";
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        execv("/usr/sbin/dnsmasq", argv.data());
        execvp("dnsmasq", argv.data());
        _exit(127);
    }
    if (pid < 0) {
        m_error = "fork failed";
        return false;
    }
    m_pid = pid;
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        if (Answers(m_port, ready)) return true;
        int status;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {  // it gave up
            m_pid = -1;
            std::ifstream in(out);
            m_error = "dnsmasq ended (is dnsmasq-base installed?): " +
                      std::string(std::istreambuf_iterator<char>(in), {});
            return false;
        }
    }
    m_error = "dnsmasq did not answer on port " + std::to_string(m_port);
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
    return false;
}

DnsServer::~DnsServer() {
    // Death tests fork: their child may run this destructor on its way out.
    if (getpid() != m_owner) return;
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    if (!m_dir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
}

std::string DnsServer::Servers() const { return "127.0.0.1:" + std::to_string(m_port); }
