// Retrieving a mailbox from Dovecot (the harness's server): CPOP3 beside
// mpop on the same server, each run emptying a freshly filled mailbox.
// Three cases: 200 messages of 50 KB and 1000 of 10 KB on loopback, and
// 50 of 20 KB through the latency proxy at 50 ms round trip.
//
// Fair by construction: both write every message to the same disk and
// delete it on the server; mpop writes no Received line of its own; the
// two alternate which goes first (the second of a pair ran 4-7 % slower);
// one warm-up run of each is not counted; medians are reported with the
// fastest and slowest run. POP3_BENCH_RUNS sets the counted runs (5).
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "bench_util.h"
#include "cpop3.h"
#include "latencyproxy.h"
#include "servers.h"
#include "win/testseam.h"

namespace {

struct Case {
    int messages;
    size_t kilobytes;
    int roundTripMs;
};

const Case kCases[] = {{200, 50, 0}, {1000, 10, 0}, {50, 20, 50}};

struct Owner : CPOP3Callback {
    int iCalls = 0;
    CPOP3::RESULT result = CPOP3::RESULT_ABORT;
    void SMTPCallback(int, CPOP3::RESULT r) override {
        ++iCalls;
        result = r;
    }
};

std::string Message(int i, size_t kilobytes) {
    std::string m = "From: bench@example.org\r\nTo: pop@localhost\r\nSubject: message " + std::to_string(i) +
                    "\r\n\r\n";
    while (m.size() < kilobytes * 1024)
        m += "line of the body " + std::to_string(m.size()) + std::string(50, 'b') + "\r\n";
    return m;
}

class Bench {
public:
    Bench(harness::Servers& s, const std::string& work) : m_s(s), m_work(work) {}

    bool Ours(const Case& c, unsigned short port, double* seconds) {
        if (!Fill(c)) return false;
        std::string dir = m_work + "/ours";
        std::filesystem::create_directories(dir);
        Owner owner;
        CStringList files;
        *seconds = bench::Seconds([&] {
            CPOP3WithCallback pop(&owner, 0);
            pop.RetrieveMessages("127.0.0.1", port, "pop", "pw-pop", dir.c_str(), &files);
            platform::PumpMessagesUntil([&] { return owner.iCalls > 0; }, 600000);
        });
        int n = 0;
        for (char* p = files.First(); p; p = files.Next()) ++n;
        std::filesystem::remove_all(dir);
        if (owner.result != CPOP3::RESULT_SUCCESS || n != c.messages || !m_s.Mailbox("pop").empty()) {
            std::fprintf(stderr, "CPOP3: result %d, %d messages\n", owner.result, n);
            return false;
        }
        return true;
    }

    bool Mpop(const Case& c, unsigned short port, double* seconds) {
        if (!Fill(c)) return false;
        std::string conf = m_work + "/mpoprc", maildir = m_work + "/mpop-maildir";
        {
            std::ofstream f(conf);
            f << "account bench\nhost 127.0.0.1\nport " << port
              << "\nauth user\nuser pop\npassword pw-pop\ntls off\nkeep off\nonly_new off\nreceived_header off\n"
              << "uidls_file " << m_work << "/uidls\ndelivery maildir " << maildir << "\n";
        }
        chmod(conf.c_str(), 0600);
        for (const char* sub : {"/new", "/cur", "/tmp"}) std::filesystem::create_directories(maildir + sub);
        bool ok = false;
        *seconds =
            bench::Seconds([&] { ok = bench::RunProgram({"/usr/bin/mpop", "-C", conf, "-q", "bench"}, "", 600000); });
        size_t n = static_cast<size_t>(std::distance(std::filesystem::directory_iterator(maildir + "/new"), {}));
        std::filesystem::remove_all(maildir);
        if (!ok || n != static_cast<size_t>(c.messages) || !m_s.Mailbox("pop").empty()) {
            std::fprintf(stderr, "mpop: %zu messages stored\n", n);
            return false;
        }
        return true;
    }

private:
    bool Fill(const Case& c) {
        for (int i = 0; i < c.messages; ++i)
            if (!m_s.Deliver("pop", Message(i, c.kilobytes))) return false;
        return true;
    }

    harness::Servers& m_s;
    std::string m_work;
};

}  // namespace

int main() {
    int runs = std::getenv("POP3_BENCH_RUNS") ? std::atoi(std::getenv("POP3_BENCH_RUNS")) : 5;
    harness::Servers s(harness::Servers::POP3);
    if (!s.Start() || !s.AddMailbox("pop", "pw-pop")) {
        std::fprintf(stderr, "servers: %s\n", s.Error().c_str());
        return 1;
    }
    bench::StartWinsock();
    std::string work = s.Dir() + "/bench";
    std::filesystem::create_directories(work);
    Bench b(s, work);

    for (const Case& c : kCases) {
        std::unique_ptr<harness::LatencyProxy> proxy;
        unsigned short port = s.Pop3Port();
        if (c.roundTripMs > 0) {
            proxy = std::make_unique<harness::LatencyProxy>(s.Pop3Port(), c.roundTripMs / 2);
            if (!proxy->Start()) return 1;
            port = proxy->Port();
        }
        std::vector<double> ours, theirs;
        double t;
        if (!b.Ours(c, port, &t) || !b.Mpop(c, port, &t)) return 1;  // warm-up
        for (int run = 0; run < runs; ++run) {
            double a = 0, m = 0;
            bool ok = run % 2 ? b.Mpop(c, port, &m) && b.Ours(c, port, &a) : b.Ours(c, port, &a) && b.Mpop(c, port, &m);
            if (!ok) return 1;
            ours.push_back(a);
            theirs.push_back(m);
        }
        std::string what = "POP3, " + std::to_string(c.messages) + " messages of " + std::to_string(c.kilobytes) +
                           " KB, " + std::to_string(c.roundTripMs) + " ms round trip";
        bench::Report(what.c_str(), "mpop", ours, theirs);
        std::fflush(stdout);
    }
    return 0;
}
