// Retrieving 200 messages of 50 KB from Dovecot over TLS: CPOP3 over TLS
// beside CPOP3 in clear on the same mailboxes, and beside mpop over TLS
// (trusting the test's authority), each run emptying a freshly filled
// mailbox and checked (every message stored, the mailbox empty). The three
// take turns after a warm-up round, at least seven rounds (BENCH_RUNS for
// more).
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "bench_util.h"
#include "cpop3.h"
#include "owners.h"
#include "servers.h"
#include "tlspeer.h"
#include "win/testseam.h"

namespace {

const int kMessages = 200;

std::string Message(int i) {
    std::string m = "From: bench@example.org\r\nTo: pop@localhost\r\nSubject: message " + std::to_string(i) +
                    "\r\n\r\n";
    while (m.size() < 50 * 1024) m += "line of the body " + std::to_string(m.size()) + std::string(50, 'b') + "\r\n";
    return m;
}

bool Fill(harness::Servers& s) {
    for (int i = 0; i < kMessages; ++i)
        if (!s.Deliver("pop", Message(i))) return false;
    return true;
}

// One timed retrieval into a fresh folder; negative when it failed. *pCpu
// gets the processor time this process spent on it (the client's own work:
// the server runs elsewhere).
double Ours(harness::Servers& s, const std::string& work, unsigned short port, SECURITY security, int run,
            double* pCpu) {
    if (!Fill(s)) return -1;
    std::string dir = work + "/ours" + std::to_string(run);
    std::filesystem::create_directories(dir);
    Pop3Owner owner;
    CStringList files;
    double cpu = bench::CpuSeconds();
    double t = bench::Seconds([&] {
        CPOP3WithCallback pop(&owner, 0);
        pop.SetSecurity(security);
        pop.RetrieveMessages("127.0.0.1", port, "pop", "pw-pop", dir.c_str(), &files);
        platform::PumpMessagesUntil([&] { return owner.iCalls > 0; }, 120000);
    });
    *pCpu = bench::CpuSeconds() - cpu;
    int n = 0;
    for (char* p = files.First(); p; p = files.Next()) ++n;
    std::filesystem::remove_all(dir);
    if (owner.result != CPOP3::RESULT_SUCCESS || n != kMessages || !s.Mailbox("pop").empty()) {
        std::fprintf(stderr, "CPOP3 (security %d): result %d, %d messages, %zu left\n", security, owner.result, n,
                     s.Mailbox("pop").size());
        return -1;
    }
    return t;
}

}  // namespace

int main() {
    if (!harness::TrustTestCA()) {
        std::fprintf(stderr, "the test authority could not be made\n");
        return 1;
    }
    harness::Servers s(harness::Servers::POP3 | harness::Servers::TLS);
    if (!s.Start() || !s.AddMailbox("pop", "pw-pop")) {
        std::fprintf(stderr, "servers: %s\n", s.Error().c_str());
        return 1;
    }
    bench::StartWinsock();
    std::string work = s.Dir() + "/bench";
    std::filesystem::create_directories(work);
    std::string conf = work + "/mpoprc";
    {
        std::ofstream f(conf);
        f << "account bench\nhost 127.0.0.1\nport " << s.Pop3sPort()
          << "\nauth user\nuser pop\npassword pw-pop\ntls on\ntls_starttls off\ntls_trust_file "
          << harness::TestCADir() << "/ca.pem\nkeep off\nonly_new off\nuidls_file " << work
          << "/uidls\ndelivery maildir " << work << "/mpop-maildir\n";
    }
    chmod(conf.c_str(), 0600);
    for (const char* sub : {"/mpop-maildir/new", "/mpop-maildir/cur", "/mpop-maildir/tmp"})
        std::filesystem::create_directories(work + sub);

    std::vector<double> clear, secure, theirs, clearCpu, secureCpu;
    int run = 0;
    auto ours = [&](unsigned short port, SECURITY security, std::vector<double>* v, std::vector<double>* vCpu) {
        return [&, port, security, v, vCpu](bool bCounted) {
            double cpu = 0, t = Ours(s, work, port, security, run++, &cpu);
            if (t < 0) return false;
            if (bCounted) v->push_back(t), vCpu->push_back(cpu);
            return true;
        };
    };
    auto mpop = [&](bool bCounted) {
        if (!Fill(s)) return false;
        bool ok = true;
        std::string out;
        double t = bench::Seconds(
            [&] { ok = bench::RunProgram({"/usr/bin/mpop", "-C", conf, "-q", "bench"}, "", 120000, &out); });
        auto n = std::distance(std::filesystem::directory_iterator(work + "/mpop-maildir/new"), {});
        std::filesystem::remove_all(work + "/mpop-maildir/new");
        std::filesystem::create_directories(work + "/mpop-maildir/new");
        if (!ok || n != kMessages || !s.Mailbox("pop").empty()) {
            std::fprintf(stderr, "mpop over TLS: %ld messages stored, the mailbox not emptied: %s\n",
                         static_cast<long>(n), out.c_str());
            return false;
        }
        if (bCounted) theirs.push_back(t);
        return true;
    };
    if (!bench::InTurns(bench::Runs(), {ours(s.Pop3Port(), SECURITY_NONE, &clear, &clearCpu),
                                         ours(s.Pop3sPort(), SECURITY_TLS, &secure, &secureCpu), mpop}))
        return 1;
    bench::Report("POP3, 200 messages of 50 KB, CPOP3 over TLS against CPOP3 in clear", "CPOP3 in clear", secure,
                  clear);
    bench::Report("POP3, 200 messages of 50 KB over TLS", "mpop over TLS", secure, theirs);
    bench::Report("POP3, 200 messages of 50 KB, processor time of CPOP3 over TLS against in clear", "in clear",
                  secureCpu, clearCpu);
    return 0;
}
