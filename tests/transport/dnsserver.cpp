// TestDnsServer: start, wait until it answers, stop.
#include "dnsserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// Runs dnsmasq as a child process that answers lookups from a hosts file in a temporary folder.
// The constructor writes the hosts file and calls Launch until a child is up; Launch takes a port
// from FreeUdpPort, forks, and polls with Answers until the child replies, ends or ten seconds
// pass. m_pid carries the outcome: after Launch it is positive only if the child answered, and the
// destructor goes by it when stopping the child before removing the folder.
unsigned short FreeUdpPort() {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sin;
    // The port in sin is still zero, so bind lets the kernel pick an unused one and getsockname
    // reads back which.
    bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
    getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &len);
    close(fd);
    return ntohs(sin.sin_port);
}

// True once a query for "ready.test" gets any answer.
bool Answers(unsigned short port) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(port);
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const unsigned char query[] = {0x12, 0x34, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 5, 'r', 'e', 'a', 'd', 'y',
                                   4,    't',  'e', 's', 't', 0, 0, 1, 0, 1};
    sendto(fd, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
    pollfd p{fd, POLLIN, 0};
    bool ok = poll(&p, 1, 100) == 1;
    if (ok) {
        unsigned char reply[512];
        // A failed recv gives -1, so the size test also keeps the byte checks off an unfilled
        // buffer. The reply must repeat the query's first two bytes; its result code is not looked
        // at, so a "no such name" reply counts too.
        ok = recv(fd, reply, sizeof reply, 0) >= 2 && reply[0] == 0x12 && reply[1] == 0x34;
    }
    close(fd);
    return ok;
}

}  // namespace

TestDnsServer::TestDnsServer(const std::string& hosts) {
    char tmpl[] = "/tmp/transport-dns-XXXXXX";
    m_owner = getpid();
    // On failure m_dir stays empty and m_pid stays -1, so Running() is false and the destructor
    // finds nothing to do.
    if (!mkdtemp(tmpl)) return;
    m_dir = tmpl;
    // The unnamed stream closes at the end of this statement, so the text is written out before
    // dnsmasq reads it.
    std::ofstream(m_dir + "/hosts") << hosts;
    // A free port may be taken by another test program before dnsmasq binds
    // it: try a few.
    for (int attempt = 0; attempt < 5 && m_pid <= 0; ++attempt) Launch();
}

void TestDnsServer::Launch() {
    m_port = FreeUdpPort();
    std::vector<std::string> args = {"dnsmasq",
                                     "--keep-in-foreground",
                                     "--conf-file=/dev/null",
                                     "--no-resolv",
                                     "--no-hosts",
                                     "--no-poll",
                                     "--addn-hosts=" + m_dir + "/hosts",
                                     "--local=/test/",
                                     "--listen-address=127.0.0.1",
                                     "--bind-interfaces",
                                     "--port=" + std::to_string(m_port),
                                     "--pid-file=" + m_dir + "/pid",
                                     "--log-facility=" + m_dir + "/log",
                                     "--cache-size=0"};
    // Staying the user the tests run as keeps the temporary folder readable
    // to it and keeps the parent-death signal, which stops it should the
    // test process die without cleaning up.
    if (const passwd* pw = getpwuid(getuid())) args.push_back(std::string("--user=") + pw->pw_name);
    if (const group* gr = getgrgid(getgid())) args.push_back(std::string("--group=") + gr->gr_name);
    // argv points into the strings of args, so args must not change from here on.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // A forked child does not inherit this setting, so it has to be made here, before the
        // exec.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        execv("/usr/sbin/dnsmasq", argv.data());
        execvp("dnsmasq", argv.data());
        // Reached only if both execs failed; _exit skips the exit handlers and stdio buffers
        // copied from the test process.
        _exit(127);
    }
    if (pid < 0) return;
    m_pid = pid;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (Answers(m_port)) return;
        int status;
        // This call has reaped the child, so m_pid goes back to -1 and neither the code below nor
        // the destructor signals a pid that may since belong to another process.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {  // it gave up
            m_pid = -1;
            break;
        }
    }
    std::fprintf(stderr, "dnsmasq did not start on port %u\n", m_port);
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
}

TestDnsServer::~TestDnsServer() {
    // Death tests fork: their child may run this destructor on its way out.
    if (getpid() != m_owner) return;
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        // Blocks until the child is gone, so it no longer writes into the folder removed next.
        waitpid(m_pid, nullptr, 0);
    }
    if (!m_dir.empty()) {
        // With ec a failed removal is ignored instead of thrown out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
}

std::string TestDnsServer::Address() const { return "127.0.0.1:" + std::to_string(m_port); }
