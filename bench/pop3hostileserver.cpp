// The hostile POP3 servers: one connection each, a command a line, and the
// endless reply written until the client goes.
#include "pop3hostileserver.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

struct FORM {
    const char* name;
    const char* greeting;
    std::function<std::string(const std::string&)> reply;  // to a command; "" keeps silent
    std::function<std::string(long)> endless;  // the n-th piece of an endless reply, after the command named
    const char* endlessAfter;                  // "" for none, "greeting" at once
};

const std::string kMsg = "+OK\r\nSubject: x\r\n\r\nx\r\n.\r\n";

std::string Plain(const std::string& cmd, const char* stat) {
    if (cmd == "CAPA") return "-ERR\r\n";
    if (cmd.rfind("USER", 0) == 0 || cmd.rfind("PASS", 0) == 0 || cmd.rfind("DELE", 0) == 0) return "+OK\r\n";
    if (cmd == "STAT") return stat;
    if (cmd.rfind("RETR", 0) == 0) return kMsg;
    if (cmd == "QUIT") return "+OK\r\n";
    return "-ERR\r\n";
}

bool SendAll(int fd, const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
        ssize_t n = send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The server: one connection, a command a line; an endless reply is
// written until the client goes.
void Serve(int listenFd, const FORM& f) {
    int fd = accept(listenFd, nullptr, nullptr);
    if (fd < 0) _exit(1);
    auto endless = [&] {
        std::string chunk;
        for (long n = 0;; ++n) {
            chunk += f.endless(n);
            if (chunk.size() < 65536) continue;
            if (!SendAll(fd, chunk)) _exit(0);
            chunk.clear();
        }
    };
    if (std::strcmp(f.endlessAfter, "greeting") == 0) endless();
    SendAll(fd, f.greeting);
    std::string in;
    char buf[4096];
    for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) {
        in.append(buf, static_cast<size_t>(n));
        for (size_t i; (i = in.find("\r\n")) != std::string::npos;) {
            std::string cmd = in.substr(0, i);
            in.erase(0, i + 2);
            if (*f.endlessAfter && cmd == f.endlessAfter) endless();
            if (!SendAll(fd, f.reply(cmd))) _exit(0);
        }
    }
    _exit(0);
}

const std::vector<FORM>& Forms() {
    // The long id and line are made in the server, when it sends them: the
    // client is forked from this process too, and its peak is measured.
    static const std::vector<FORM> forms = [] {
        return std::vector<FORM>{
        {"UIDL listing without end (5 messages)", "+OK\r\n", [](const std::string& c) { return Plain(c, "+OK 5 50\r\n"); },
         [](long n) { return n == 0 ? std::string("+OK\r\n") : "1 id" + std::to_string(n) + "\r\n"; }, "UIDL"},
        {"UIDL listing without end (2,000,000,000 messages)", "+OK\r\n",
         [](const std::string& c) { return Plain(c, "+OK 2000000000 0\r\n"); },
         [](long n) { return n == 0 ? std::string("+OK\r\n") : std::to_string(n) + " id-" + std::to_string(n) + "\r\n"; },
         "UIDL"},
        {"an id of 1 MB", "+OK\r\n",
         [](const std::string& c) {
             return c == "UIDL" ? "+OK\r\n1 " + std::string(1024 * 1024, 'i') + "\r\n.\r\n" : Plain(c, "+OK 1 10\r\n");
         },
         nullptr, ""},
        {"CAPA listing without end", "+OK\r\n", [](const std::string& c) { return Plain(c, "+OK 0 0\r\n"); },
         [](long n) { return n == 0 ? std::string("+OK\r\n") : "X-CAPA-" + std::to_string(n) + "\r\n"; }, "CAPA"},
        {"a CAPA line of 100 KB", "+OK\r\n",
         [](const std::string& c) {
             return c == "CAPA" ? "+OK\r\n" + std::string(100 * 1024, 'c') + "\r\n.\r\n" : Plain(c, "+OK 1 10\r\n");
         },
         nullptr, ""},
        {"a greeting without end", "", [](const std::string& c) { return Plain(c, "+OK 0 0\r\n"); },
         [](long n) { return n == 0 ? std::string("+OK ") : std::string(4096, 'g'); }, "greeting"},
        {"a message line without end (limit 100 MB)", "+OK\r\n", [](const std::string& c) { return Plain(c, "+OK 1 10\r\n"); },
         [](long n) { return n == 0 ? std::string("+OK\r\n") : std::string(65536, 'm'); }, "RETR 1"},
        };
    }();
    return forms;
}

}  // namespace

int HostileForms() { return static_cast<int>(Forms().size()); }

const char* HostileFormName(int iForm) { return Forms()[static_cast<size_t>(iForm)].name; }

pid_t StartHostileServer(int iForm, unsigned short* pushPort) {
    int listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (listenFd < 0 || bind(listenFd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(listenFd, 1) != 0 ||
        getsockname(listenFd, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return -1;
    *pushPort = ntohs(sa.sin_port);
    pid_t pid = fork();
    if (pid == 0) Serve(listenFd, Forms()[static_cast<size_t>(iForm)]);
    close(listenFd);
    return pid;
}
