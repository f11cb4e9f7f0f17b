// The private test keyring: dbus-daemon and gnome-keyring-daemon started in
// a temporary folder, with every wait bounded.
#include "testkeyring.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "temproot.h"

extern char** environ;

namespace testkeyring {
namespace {

const char* const kEnvNames[] = {"DBUS_SESSION_BUS_ADDRESS", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                 "XDG_RUNTIME_DIR"};
const char kUnset[] = "\1";
// The keyring's own login password; it guards only this throw-away keyring.
const char kUnlockPassword[] = "test-keyring-unlock";

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for the child to end, at most timeoutMs; true when it was reaped.
bool WaitChild(pid_t pid, int timeoutMs, int* status = nullptr) {
    int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        struct pollfd p = {fd, POLLIN, 0};
        while (poll(&p, 1, timeoutMs) < 0 && errno == EINTR) {
        }
        close(fd);
    }
    int st = 0;
    bool reaped = waitpid(pid, &st, WNOHANG) == pid;
    if (status) *status = st;
    return reaped;
}

void StopChild(pid_t* pid) {
    if (*pid <= 0) return;
    kill(*pid, SIGTERM);
    if (!WaitChild(*pid, 3000)) {
        kill(*pid, SIGKILL);
        WaitChild(*pid, 3000);
    }
    *pid = -1;
}

std::vector<char*> CStrings(std::vector<std::string>& v) {
    std::vector<char*> out;
    for (std::string& s : v) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Spawns argv with the current environment; stdinFd and extraFd (as fd 3)
// when not -1; stdout and stderr go to logPath (or /dev/null).
pid_t Spawn(std::vector<std::string> argv, int stdinFd, int extraFd, const std::string& logPath) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (stdinFd >= 0)
        posix_spawn_file_actions_adddup2(&fa, stdinFd, 0);
    else
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    std::string log = logPath.empty() ? "/dev/null" : logPath;
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    if (extraFd >= 0) posix_spawn_file_actions_adddup2(&fa, extraFd, 3);
    std::vector<char*> args = CStrings(argv);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

// Reads the first line the child writes to fd, bounded.
bool ReadLine(int fd, int timeoutMs, std::string* line) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    line->clear();
    for (;;) {
        struct pollfd p = {fd, POLLIN, 0};
        int r = poll(&p, 1, MsLeft(deadline));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        char c;
        ssize_t n = read(fd, &c, 1);
        if (n <= 0) return false;
        if (c == '\n') return true;
        *line += c;
    }
}

// Writes to a child's pipe; a child that has gone already must not take
// this process with it through SIGPIPE.
bool WriteToChild(int fd, const char* data, size_t size) {
    struct sigaction ignore = {}, old = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old);
    bool ok = size == 0 || write(fd, data, size) == static_cast<ssize_t>(size);
    sigaction(SIGPIPE, &old, nullptr);
    return ok;
}

}  // namespace

int RunCapture(const std::vector<std::string>& argv, const std::string& input, std::string* output,
               int timeoutMs) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return -1;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return -1;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> copy = argv;
    std::vector<char*> args = CStrings(copy);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    close(out[1]);
    if (rc != 0) {
        close(in[1]);
        close(out[0]);
        return -1;
    }
    // Inputs here are short: they fit in the pipe at once.
    WriteToChild(in[1], input.data(), input.size());
    close(in[1]);
    output->clear();
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool timedOut = false;
    for (;;) {
        struct pollfd p = {out[0], POLLIN, 0};
        int r = poll(&p, 1, MsLeft(deadline));
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) {
            timedOut = true;
            break;
        }
        char buf[4096];
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        output->append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    if (timedOut) {
        pid_t p = pid;
        StopChild(&p);
        return -1;
    }
    int status = 0;
    if (!WaitChild(pid, MsLeft(deadline) + 1000, &status)) {
        pid_t p = pid;
        StopChild(&p);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool TestKeyring::Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    Stop();
    return false;
}

bool TestKeyring::Start(std::string* error, bool bWithKeyring) {
    if (Running()) return true;
    std::string tmpl = ProcessTempTemplate("testkeyring");
    if (!mkdtemp(tmpl.data())) return Fail(error, "cannot make a temporary folder");
    m_root = tmpl;
    std::error_code ec;
    std::filesystem::create_directories(ConfigDir(), ec);
    std::filesystem::create_directories(DataDir(), ec);
    std::filesystem::create_directories(m_root + "/run", ec);
    chmod((m_root + "/run").c_str(), 0700);

    for (const char* name : kEnvNames) {
        const char* v = std::getenv(name);
        m_savedEnv.emplace_back(name, v ? v : kUnset);
    }
    setenv("HOME", Home().c_str(), 1);
    setenv("XDG_CONFIG_HOME", ConfigDir().c_str(), 1);
    setenv("XDG_DATA_HOME", DataDir().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (m_root + "/run").c_str(), 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");

    int addr[2];
    if (pipe2(addr, O_CLOEXEC) != 0) return Fail(error, "pipe failed");
    m_busPid = Spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                      "--address=unix:path=" + m_root + "/bus", "--print-address=3"},
                     -1, addr[1], m_root + "/dbus.log");
    close(addr[1]);
    bool gotAddress = m_busPid > 0 && ReadLine(addr[0], 10000, &m_busAddress) && !m_busAddress.empty();
    close(addr[0]);
    if (!gotAddress) return Fail(error, "dbus-daemon did not start (see " + m_root + "/dbus.log)");
    setenv("DBUS_SESSION_BUS_ADDRESS", m_busAddress.c_str(), 1);
    if (!bWithKeyring) return true;

    int in[2];
    if (pipe2(in, O_CLOEXEC) != 0) return Fail(error, "pipe failed");
    m_keyringPid = Spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"}, in[0], -1,
                         m_root + "/keyring.log");
    close(in[0]);
    bool written = m_keyringPid > 0 && WriteToChild(in[1], kUnlockPassword, sizeof kUnlockPassword - 1);
    close(in[1]);
    if (!written) return Fail(error, "gnome-keyring-daemon did not start");
    std::string why;
    if (!WaitUntilReady(10000, &why)) return Fail(error, "the keyring did not answer: " + why);
    return true;
}

// Ready when the default collection exists: the daemon has unlocked (and on
// first start created) the login keyring.
bool TestKeyring::WaitUntilReady(int timeoutMs, std::string* why) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    GError* err = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        m_busAddress.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &err);
    if (!bus) {
        *why = err ? err->message : "no bus";
        if (err) g_error_free(err);
        return false;
    }
    bool ready = false;
    while (!ready && MsLeft(deadline) > 0) {
        GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
                                                  "org.freedesktop.Secret.Service", "ReadAlias",
                                                  g_variant_new("(s)", "default"), G_VARIANT_TYPE("(o)"),
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, MsLeft(deadline) + 1, nullptr,
                                                  &err);
        if (r) {
            const char* path = nullptr;
            g_variant_get(r, "(&o)", &path);
            ready = path && std::strcmp(path, "/") != 0;
            g_variant_unref(r);
        } else {
            *why = err->message;
            g_clear_error(&err);
        }
        if (!ready) {
            // The daemon is still starting: wait a little on the bus's own
            // pace rather than spinning.
            struct pollfd none = {-1, 0, 0};
            poll(&none, 0, MsLeft(deadline) < 20 ? MsLeft(deadline) : 20);
        }
    }
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return ready;
}

void TestKeyring::Stop() {
    StopChild(&m_keyringPid);
    StopChild(&m_busPid);
    for (const auto& [name, value] : m_savedEnv) {
        if (value == kUnset)
            unsetenv(name.c_str());
        else
            setenv(name.c_str(), value.c_str(), 1);
    }
    m_savedEnv.clear();
    m_busAddress.clear();
    if (!m_root.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
        m_root.clear();
    }
}

bool TestKeyring::Lookup(const std::vector<std::string>& attributes, std::string* secret) const {
    std::vector<std::string> argv = {"secret-tool", "lookup"};
    argv.insert(argv.end(), attributes.begin(), attributes.end());
    std::string out;
    int rc = RunCapture(argv, "", &out);
    if (secret) *secret = out;
    return rc == 0 && !out.empty();
}

void KeyringEnvironment::SetUp() {
    std::string error;
    ASSERT_TRUE(Keyring().Start(&error)) << error;
}

void KeyringEnvironment::TearDown() { Keyring().Stop(); }

TestKeyring& KeyringEnvironment::Keyring() {
    static TestKeyring keyring;
    return keyring;
}

}  // namespace testkeyring
