// Hostile servers: replies without end, of endless lines or of one endless
// line, where a client keeps what it reads (SMTP's EHLO extensions, NNTP's
// capabilities and overview lines). Each case runs in a process of its own
// so that its peak resident memory is its own; the server is a thread that
// writes as fast as the client reads until the client closes. Printed per
// case: the completions, the result and LastError, the bytes the server got
// out, the time, and the process's peak memory. A case that has not ended
// after the limit is stopped and says so.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "bench_util.h"
#include "cnntp.h"
#include "csmtp.h"
#include "hostileserver.h"
#include "owners.h"
#include "platform/window.h"
#include "win/testseam.h"

namespace {

const int kLimitMs = 20000;

const FORM kForms[] = {
    {"SMTP: endless 250- lines to EHLO", false, {"220 hi\r\n"}, "", "250-EXTENSION%d\r\n"},
    {"SMTP: one endless 250- line to EHLO", false, {"220 hi\r\n"}, "250-", "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee"},
    {"NNTP: endless CAPABILITIES lines", true, {"200 hi\r\n"}, "101 list\r\n", "X-CAPABILITY-%d\r\n"},
    {"NNTP: one endless capability line", true, {"200 hi\r\n"}, "101 list\r\nX-", "cccccccccccccccccccccccccccccccc"},
    {"NNTP: endless overview lines", true, {"200 hi\r\n", "101 list\r\nOVER\r\n.\r\n"}, "224 overview\r\n",
     "%d\tsubject\tfrom@example.org\tFri, 1 Mar 2024 10:00:00 +0000\t<%d@x>\t\t99\t3\r\n"},
    {"NNTP: one endless overview line", true, {"200 hi\r\n", "101 list\r\nOVER\r\n.\r\n"}, "224 overview\r\n1\t",
     "rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr"},
};

struct NewsNotices {
    int iCount = 0;
    WPARAM lastResult = 0;
};
NewsNotices s_news;

LRESULT CALLBACK NewsOwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg >= WM_USER && msg <= WM_USER + 3) {
        ++s_news.iCount;
        s_news.lastResult = wParam;
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// The client's side of one form; what it reports, as one line of text.
std::string RunClient(const FORM& form, unsigned short port) {
    char szOut[160];
    if (!form.bNews) {
        SmtpOwner owner;
        CAddrList rcpts;
        rcpts.Add("a@example.org");
        std::istringstream in("Subject: x\n\nx\n");
        CSMTPWithCallback smtp(&owner, 0);
        smtp.SendMessage("127.0.0.1", port, &in, "b@example.org", &rcpts);
        platform::PumpMessagesUntil([&] { return owner.iCalls > 0; }, kLimitMs);
        platform::PumpMessagesUntil([] { return false; }, 20);
        std::snprintf(szOut, sizeof szOut, "%d completion(s), result %d, LastError %d", owner.iCalls, owner.result,
                      smtp.LastError());
        return szOut;
    }
    HWND hwnd = bench::NoticeWindow(NewsOwnerProc);
    CNNTP nntp;
    nntp.Connect(hwnd, WM_USER, const_cast<char*>("127.0.0.1"), port);
    platform::PumpMessagesUntil([] { return s_news.iCount > 0; }, kLimitMs);
    if (s_news.iCount == 1 && s_news.lastResult == CNNTP::RESULT_SUCCESS && nntp.Connected()) {
        nntp.Overview(hwnd, WM_USER + 2, 1, 500);  // a range as the group window asks
        platform::PumpMessagesUntil([] { return s_news.iCount > 1; }, kLimitMs);
    }
    platform::PumpMessagesUntil([] { return false; }, 20);
    std::snprintf(szOut, sizeof szOut, "%d completion(s), last result %d, LastError %d", s_news.iCount,
                  static_cast<int>(s_news.lastResult), nntp.LastError());
    return szOut;
}

// One form in a child process: its line of the table, or why it failed.
void RunCase(const FORM& form) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        // A client that keeps everything stops here, not in the machine's swap.
        rlimit limit = {3ul << 30, 3ul << 30};
        setrlimit(RLIMIT_AS, &limit);
        CHostileServer server(form);
        bench::StartWinsock();
        std::string what;
        double seconds = bench::Seconds([&] { what = RunClient(form, server.Port()); });
        char szLine[320];
        std::snprintf(szLine, sizeof szLine, "%s | %.1f MB | %.2f s", what.c_str(), server.Sent() / 1e6, seconds);
        ssize_t n = write(pipeFds[1], szLine, std::strlen(szLine));
        (void)n;
        _exit(0);  // the server's thread may still be in a write
    }
    close(pipeFds[1]);
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    char szBuf[400] = "";
    ssize_t n = read(pipeFds[0], szBuf, sizeof szBuf - 1);
    szBuf[n > 0 ? n : 0] = '\0';
    close(pipeFds[0]);
    std::printf("| %s | %s | %.1f MB |\n", form.pszName, n > 0 ? szBuf : "no report (the process died)",
                ru.ru_maxrss / 1024.0);
    std::fflush(stdout);
}

}  // namespace

int main() {
    std::printf("%s\n\n| form | completions, result, LastError | sent by the server | time | peak memory |\n"
                "|---|---|---|---|---|\n",
                bench::Machine().c_str());
    std::fflush(stdout);
    for (const FORM& form : kForms) RunCase(form);
    return 0;
}
