// What the store tests share: the mail program started as a process of its
// own in the test's working folder (storechild.cpp), and a look at the
// store afterwards: every message listed once, no file the list does not
// name, no partial file.
#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "files.h"

namespace storetest {

namespace fs = std::filesystem;

// Starts the helper in mode (another build of it, when named);
// *pOutFd (when given) reads what it prints. Returns its pid; the caller
// waits for it.
inline pid_t Spawn(const std::string& mode, int* pOutFd = nullptr, const char* pszChild = STORECHILD) {
    int fds[2];
    if (pOutFd && pipe(fds) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        if (pOutFd) {
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
        }
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execl(pszChild, pszChild, mode.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pOutFd) {
        close(fds[1]);
        *pOutFd = fds[0];
    }
    return pid;
}

// Helpers that must not outlive the test that started them: one still
// running when the scope ends (an assertion returned early) is killed and
// reaped, or it would hold the store and the test's output open.
struct REAPER {
    std::vector<pid_t> pids;
    ~REAPER() {
        for (pid_t pid : pids)
            if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
    }
};

inline std::string ReadAll(int fd) {
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    close(fd);
    return out;
}

// Runs the helper to its end: its exit status (-1 killed) and what it said.
inline int Run(const std::string& mode, std::string* pOut = nullptr) {
    int fd = -1;
    pid_t pid = Spawn(mode, &fd);
    std::string out = ReadAll(fd);
    if (pOut) *pOut = out;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The store as a user would find it: the subjects the list names (with how
// often), the files the list does not name, and the partial files.
struct STORE {
    std::map<std::string, int> listed;  // subject: times
    std::vector<std::string> unlisted, partial, missing;
};

inline STORE Look(const fs::path& dir) {
    STORE st;
    std::string list = ReadFile(dir / "mailbox.txt");
    std::vector<std::string> lines;
    for (size_t i = 0, j; (j = list.find("\r\n", i)) != std::string::npos; i = j + 2) lines.push_back(list.substr(i, j - i));
    std::vector<std::string> names;
    for (size_t i = 0; i + 3 < lines.size(); i += 4) {
        names.push_back(lines[i]);
        ++st.listed[lines[i + 2]];
        if (!fs::exists(dir / "messages" / lines[i])) st.missing.push_back(lines[i]);
    }
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir / "messages", ec)) {
        std::string name = e.path().filename().string();
        if (e.path().extension() == ".tmp")
            st.partial.push_back(name);
        else if (std::find(names.begin(), names.end(), name) == names.end())
            st.unlisted.push_back(name);
    }
    return st;
}

}  // namespace storetest
