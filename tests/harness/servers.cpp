// The real-server harness: runs servers.py and reads what the servers left.
#include "servers.h"

#include "temproot.h"
#include "tlspeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace harness {
namespace {

const char* const kPython = "/usr/bin/python3";
const int kScriptTimeoutMs = 60000;

// Runs argv with stdout and stderr into *out; false if it failed or ran
// over its time, in which case it is killed.
bool RunBounded(const std::vector<std::string>& argv, std::string* out, int timeoutMs) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, 0);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool timedOut = false;
    char buf[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        int r = poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) continue;
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out->append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (timedOut) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return !timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

unsigned short PortFrom(const std::string& out, const char* name) {
    std::string key = std::string(name) + "=";
    auto at = out.find(key);
    if (at == std::string::npos) return 0;
    return static_cast<unsigned short>(std::atoi(out.c_str() + at + key.size()));
}

std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

}  // namespace

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

Servers::Servers(int which) : m_which(which) {}

Servers::~Servers() { Stop(); }

bool Servers::Script(const std::vector<std::string>& args, std::string* out) {
    std::vector<std::string> argv{kPython, HARNESS_SCRIPT};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string local;
    if (!out) out = &local;
    out->clear();
    if (RunBounded(argv, out, kScriptTimeoutMs)) return true;
    m_error = "servers.py " + (args.empty() ? std::string() : args[0]) + ": " + Trimmed(*out);
    return false;
}

bool Servers::Start() {
    if (m_bRunning) return true;
    std::string tmpl = ProcessTempTemplate("harness");
    if (!mkdtemp(tmpl.data())) {
        m_error = "cannot make a temporary folder";
        return false;
    }
    m_dir = tmpl;
    // The servers' own users must be able to read their part of it.
    chmod(m_dir.c_str(), 0755);
    std::vector<std::string> args{"start", m_dir};
    if (m_which & POP3) args.push_back("pop3");
    if (m_which & SMTP) args.push_back("smtp");
    if (m_which & NNTP) args.push_back("nntp");
    if (m_which & TLS) {
        if (TestCADir().empty()) {
            m_error = "the test authority could not be made (openssl)";
            return false;
        }
        args.push_back("--certs");
        args.push_back(TestCADir());
    }
    args.push_back("--watch");
    args.push_back(std::to_string(getpid()));
    std::string out;
    if (!Script(args, &out)) {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
        m_dir.clear();
        return false;
    }
    m_pop3Port = PortFrom(out, "POP3_PORT");
    m_smtpPort = PortFrom(out, "SMTP_PORT");
    m_smtpPipeliningPort = PortFrom(out, "SMTPPIPE_PORT");
    m_nntpPort = PortFrom(out, "NNTP_PORT");
    m_pop3StlsPort = PortFrom(out, "POP3STLS_PORT");
    m_pop3sPort = PortFrom(out, "POP3S_PORT");
    m_smtpsPort = PortFrom(out, "SMTPS_PORT");
    m_submissionPort = PortFrom(out, "SUBMISSION_PORT");
    m_nntpsPort = PortFrom(out, "NNTPS_PORT");
    m_nntpStlsPort = PortFrom(out, "NNTPSTLS_PORT");
    m_bRunning = true;
    return true;
}

void Servers::Stop() {
    if (!m_bRunning) return;
    m_bRunning = false;
    // HARNESS_KEEP=1 keeps the servers' files (logs, mailboxes) to look at.
    bool keep = std::getenv("HARNESS_KEEP") != nullptr;
    Script({"stop", m_dir}, nullptr);
    if (keep) {
        std::fprintf(stderr, "harness: kept %s\n", m_dir.c_str());
        return;
    }
    std::error_code ec;
    fs::remove_all(m_dir, ec);
}

bool Servers::AddMailbox(const std::string& user, const std::string& password) {
    return Script({"user", m_dir, user, password}, nullptr);
}

bool Servers::Deliver(const std::string& user, const std::string& message) {
    // Written here rather than through the script: tests deliver often.
    std::string md = m_dir + "/pop3/users/" + user + "/Maildir";
    char name[96];
    std::snprintf(name, sizeof name, "%010ld.M%06uP%d.harness", static_cast<long>(time(nullptr)),
                  ++m_uSeq, static_cast<int>(getpid()));
    std::string tmp = md + "/tmp/" + name;
    {
        std::ofstream f(tmp, std::ios::binary);
        f << message;
        if (!f.flush()) {
            m_error = "cannot write " + tmp;
            return false;
        }
    }
    if (geteuid() == 0) {
        if (passwd* pw = getpwnam("mail")) {
            if (chown(tmp.c_str(), pw->pw_uid, pw->pw_gid) != 0) return false;
        }
    }
    return rename(tmp.c_str(), (md + "/new/" + name).c_str()) == 0;
}

std::vector<std::string> Servers::Mailbox(const std::string& user) const {
    std::string md = m_dir + "/pop3/users/" + user + "/Maildir";
    std::vector<std::pair<std::string, std::string>> found;  // base name, path
    for (const char* sub : {"/new", "/cur"}) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(md + sub, ec)) {
            std::string base = e.path().filename().string();
            base = base.substr(0, base.find(':'));
            found.emplace_back(base, e.path().string());
        }
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> messages;
    for (const auto& f : found) messages.push_back(ReadFile(f.second));
    return messages;
}

std::vector<Envelope> Servers::Envelopes() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(m_dir + "/smtp/envelopes", ec)) {
        std::string n = e.path().filename().string();
        if (!n.empty() && n[0] != '.') names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    std::vector<Envelope> envelopes;
    for (const auto& n : names) {
        std::string d = m_dir + "/smtp/envelopes/" + n + "/";
        Envelope env;
        env.sender = ReadFile(d + "sender");
        std::istringstream rcpts(ReadFile(d + "recipients"));
        for (std::string line; std::getline(rcpts, line);) env.recipients.push_back(line);
        env.data = ReadFile(d + "data");
        envelopes.push_back(std::move(env));
    }
    return envelopes;
}

void Servers::ForgetEnvelopes() {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(m_dir + "/smtp/envelopes", ec)) {
        std::string n = e.path().filename().string();
        if (!n.empty() && n[0] != '.') fs::remove_all(e.path(), ec);
    }
}

bool Servers::AddSmtpUser(const std::string& user, const std::string& password) {
    return Script({"smtpuser", m_dir, user, password}, nullptr);
}

bool Servers::AddNewsUser(const std::string& user, const std::string& password) {
    return Script({"newsuser", m_dir, user, password}, nullptr);
}

bool Servers::AddGroup(const std::string& group, bool bPosts) {
    return Script({bPosts ? "group" : "nopost", m_dir, group}, nullptr);
}

bool Servers::Describe(const std::string& group, const std::string& description) {
    return Script({"describe", m_dir, group, description}, nullptr);
}

bool Servers::Post(const std::vector<std::string>& articles) {
    std::vector<std::string> args{"post", m_dir};
    std::vector<std::string> files;
    for (size_t i = 0; i < articles.size(); ++i) {
        std::string path = m_dir + "/post-" + std::to_string(++m_uSeq);
        std::ofstream(path, std::ios::binary) << articles[i];
        files.push_back(path);
        args.push_back(path);
    }
    bool ok = Script(args, nullptr);
    for (const auto& f : files) unlink(f.c_str());
    return ok;
}

bool Servers::Fill(const std::string& group, int count, int size) {
    return Script({"fill", m_dir, group, std::to_string(count), std::to_string(size)}, nullptr);
}

namespace {

std::unique_ptr<Servers>& SharedSlot() {
    static std::unique_ptr<Servers> s;
    return s;
}

class ServersEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (!SharedSlot()->Start())
            std::fprintf(stderr, "harness: servers did not start: %s\n", SharedSlot()->Error().c_str());
    }
    void TearDown() override { SharedSlot()->Stop(); }
};

}  // namespace

void UseServers(int which) {
    if (SharedSlot()) return;
    SharedSlot() = std::make_unique<Servers>(which);
    ::testing::AddGlobalTestEnvironment(new ServersEnvironment);
}

Servers& Shared() { return *SharedSlot(); }

}  // namespace harness
