// A name server for the lookup tests (see dnsserver.h).
#include "dnsserver.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace wstest {
namespace {

// Starts dnsmasq as a child process on a loopback port and waits for it to answer. Start makes a
// temporary folder with the hosts file, takes a port from FreePort and forks, then for up to five
// seconds alternates between checking whether the child has ended and querying it through Answers.
// A failure leaves its reason in error_, and what was made so far stays in dir_ and pid_ for the
// destructor to clean up. Start is meant for one call per object, since another would overwrite
// both.
sockaddr_in LoopbackAddr(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A port free for both UDP and TCP on 127.0.0.1 right now.
int FreePort() {
    for (int attempt = 0; attempt < 20; ++attempt) {
        int u = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = LoopbackAddr(0);
        socklen_t len = sizeof a;
        // Port 0 lets the kernel choose, and getsockname writes the choice into a, so the TCP bind
        // below tries the same number.
        if (bind(u, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            getsockname(u, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            close(u);
            continue;
        }
        int t = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Tried while the UDP socket still holds the port. If TCP has it in use, both sockets
        // close and the next round asks for another.
        bool tcpFree = bind(t, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(t);
        close(u);
        if (tcpFree) return ntohs(a.sin_port);
    }
    // Zero is the failure value Start tests for.
    return 0;
}

long long NowMs() {
    using namespace std::chrono;
    // The steady clock does not jump when the system time is set, so the deadlines built on it
    // hold.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int SilentUdpPort() { return FreePort(); }

DnsServer::~DnsServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        long long until = NowMs() + 3000;
        // waitpid gives 0 while the child still runs. After three seconds SIGKILL, which cannot be
        // caught or ignored, lets the blocking waitpid finish.
        while (waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (NowMs() > until) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                break;
            }
            usleep(5000);
        }
    }
    if (!dir_.empty()) {
        // rmdir removes only an empty folder, so the files go first; unlink on one that was never
        // made just fails.
        for (const char* f : {"/hosts", "/log", "/pid"}) unlink((dir_ + f).c_str());
        rmdir(dir_.c_str());
    }
}

bool DnsServer::Start(const std::string& hosts, const std::vector<std::string>& options) {
    char tmpl[] = "/tmp/wsdnsXXXXXX";
    if (!mkdtemp(tmpl)) {
        error_ = "no temporary folder";
        return false;
    }
    dir_ = tmpl;
    // dnsmasq started as root reads its files as nobody.
    chmod(dir_.c_str(), 0755);
    std::ofstream(dir_ + "/hosts") << hosts;
    chmod((dir_ + "/hosts").c_str(), 0644);
    port_ = FreePort();
    if (!port_) {
        error_ = "no free port";
        return false;
    }

    std::vector<std::string> args = {"dnsmasq", "--no-daemon", "--conf-file=/dev/null",
                                     "--port=" + std::to_string(port_), "--listen-address=127.0.0.1",
                                     "--bind-interfaces", "--no-resolv", "--no-hosts",
                                     "--addn-hosts=" + dir_ + "/hosts", "--local=/test/",
                                     "--pid-file=" + dir_ + "/pid"};
    args.insert(args.end(), options.begin(), options.end());
    // The pointers are taken after the caller's options are in, because inserting can move the
    // strings.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string log = dir_ + "/log";

    pid_ = fork();
    if (pid_ == 0) {
        // The child's output goes to the log, which Start reads back into error_ if the child ends
        // early. If the open fails, the child keeps the inherited stdout and stderr.
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        execvp("dnsmasq", argv.data());
        execv("/usr/sbin/dnsmasq", argv.data());
        // With dnsmasq not found, the child ends here and the parent's waitpid loop sees it.
        _exit(127);
    }
    if (pid_ < 0) {
        error_ = "fork failed";
        return false;
    }
    long long until = NowMs() + 5000;
    while (NowMs() < until) {
        int status;
        // Checked before each query, so an early end is reported at once rather than at the
        // deadline. The child is reaped by then, and pid_ = -1 keeps the destructor from
        // signalling a reused pid.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            std::ifstream in(log);
            error_ = "dnsmasq ended: " + std::string(std::istreambuf_iterator<char>(in), {});
            return false;
        }
        if (Answers()) return true;
    }
    // The child is still running here; pid_ keeps its value so that the destructor stops it.
    error_ = "dnsmasq did not answer";
    return false;
}

// Sends one query ("ready.test", A) and waits briefly for any answer.
bool DnsServer::Answers() const {
    static const unsigned char query[] = {
        0x12, 0x34, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        5, 'r', 'e', 'a', 'd', 'y', 4, 't', 'e', 's', 't', 0, 0x00, 0x01, 0x00, 0x01};
    int u = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = LoopbackAddr(port_);
    bool ok = false;
    if (sendto(u, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&a), sizeof a) == sizeof query) {
        pollfd p{u, POLLIN, 0};
        if (poll(&p, 1, 50) == 1) {
            unsigned char reply[512];
            // Twelve bytes is the length of a DNS header. As the result code is not examined, a
            // reply that the name does not exist also shows the server is up.
            ok = recv(u, reply, sizeof reply, 0) >= 12 && reply[0] == 0x12 && reply[1] == 0x34;
        }
    }
    close(u);
    if (!ok) usleep(5000);  // not bound yet: the query was refused at once
    return ok;
}

std::string DnsServer::Servers() const { return "127.0.0.1:" + std::to_string(port_); }

}  // namespace wstest
