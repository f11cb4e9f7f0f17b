// CPOP3 against servers that send without end or beyond every bound: the
// client's peak memory (its process alone), how long until its one
// completion, and the reason it gives. Each form runs in a process of its
// own, against a server process that writes the form as fast as the
// client reads it (hostileserver.cpp).
//
// Forms: a UIDL listing without end (for a mailbox of 5 messages, and for
// one that claims 2,000,000,000), an id of 1 MB, a CAPA listing without
// end, a CAPA line of 100 KB, a greeting without end, a message line
// without end (at the default size limit of 100 MB).
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_util.h"
#include "cpop3.h"
#include "files.h"
#include "pop3hostileserver.h"
#include "owners.h"
#include "pump.h"

namespace {

struct OUTCOME {
    int iResult = -1, iError = 0;
    DWORD dwStoreError = 0;
    double dSeconds = 0;
};

}  // namespace

int main() {
    std::printf("CPOP3 against hostile replies: %s\n", bench::Machine().c_str());
    std::printf("| form | result, reason | seconds to the completion | peak memory of the client |\n|---|---|---|---|\n");
    for (int iForm = 0; iForm < HostileForms(); ++iForm) {
        unsigned short port = 0;
        pid_t server = StartHostileServer(iForm, &port);
        if (server < 0) return 1;
        int fds[2];
        if (pipe(fds) != 0) return 1;
        pid_t client = fork();
        if (client == 0) {
            close(fds[0]);
            bench::StartWinsock();
            std::string dir = MakeTempDir("pop3hostile");
            WriteFile(dir + "/uidl.txt", "");
            OUTCOME o;
            Pop3Owner owner;
            CStringList files;
            auto t0 = std::chrono::steady_clock::now();
            {
                CPOP3WithCallback pop(&owner, 0);
                pop.SetSeenIdsFile((dir + "/uidl.txt").c_str());
                pop.RetrieveMessages("127.0.0.1", port, "u", "p", dir.c_str(), &files);
                PumpUntil([&] { return owner.iCalls > 0; }, 600000);
                o.iError = pop.LastError();
                o.dwStoreError = pop.StoreError();
            }
            o.dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            o.iResult = owner.iCalls == 1 ? owner.result : -owner.iCalls;
            std::filesystem::remove_all(dir);
            if (write(fds[1], &o, sizeof o) != sizeof o) _exit(1);
            _exit(0);
        }
        close(fds[1]);
        OUTCOME o;
        bool bGot = read(fds[0], &o, sizeof o) == sizeof o;
        close(fds[0]);
        int status = 0;
        rusage ru{};
        wait4(client, &status, 0, &ru);
        kill(server, SIGKILL);
        waitpid(server, &status, 0);
        char szReason[64];
        std::snprintf(szReason, sizeof szReason, o.iResult == CPOP3::RESULT_SUCCESS ? "success" : "failure, %d",
                      o.iError);
        std::printf("| %s | %s | %.2f | %.1f MB |\n", HostileFormName(iForm), bGot ? szReason : "no completion", o.dSeconds,
                    static_cast<double>(ru.ru_maxrss) / 1024.0);
    }
    return 0;
}
