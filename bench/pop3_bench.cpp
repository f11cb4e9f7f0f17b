// Retrieving a mailbox from Dovecot (the harness's server): CPOP3 beside
// mpop and beside a raw pipelined client of our own (the floor), each run
// emptying a freshly filled mailbox. CPOP3 runs twice: bare, and as the mail
// program sets it up, with its file of the ids already stored (UIDL asked,
// the ids synced with every batch). Three cases: 200 messages of 50 KB
// and 1000 of 10 KB on loopback, and 50 of 20 KB through the latency proxy
// at 25 ms each way.
//
// Fair by construction: all three write every message to a file of its
// own on the same disk, sync it before its DELE, and delete it on the
// server; mpop writes no Received line of its own and pipelines as it
// does by default; every runner gets the mailbox filled the same way just
// before its run, and the mailbox is checked empty after it; the order of
// the runners rotates from run to run (the second of a pair ran 4-7 %
// slower); one warm-up run of each is not counted; medians are reported
// with the fastest and slowest run.
//
// POP3_BENCH_RUNS sets the counted runs (8: each runner in each place
// twice); POP3_BENCH_CASES picks cases as messages x kilobytes @ round
// trip ("50x20@50,200x50@0"); POP3_BENCH_RUNNERS some of
// "cpop3,ids,mpop,raw", for a profiler.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench_util.h"
#include "cpop3.h"
#include "latencyproxy.h"
#include "owners.h"
#include "rawpop3.h"
#include "servers.h"
#include "win/testseam.h"

namespace {

#ifdef WIN16
const char kPersonality[] = "16-bit";
#else
const char kPersonality[] = "32-bit";
#endif

struct Case {
    int messages;
    size_t kilobytes;
    int roundTripMs;
};

std::vector<Case> Cases() {
    const char* psz = std::getenv("POP3_BENCH_CASES");
    if (!psz) return {{200, 50, 0}, {1000, 10, 0}, {50, 20, 50}};
    std::vector<Case> v;
    for (const char* p = psz; *p;) {
        Case c{};
        int used = 0;
        if (std::sscanf(p, "%dx%zu@%d%n", &c.messages, &c.kilobytes, &c.roundTripMs, &used) != 3) break;
        if (c.messages > 0 && c.kilobytes > 0 && c.roundTripMs >= 0) v.push_back(c);
        p += used;
        if (*p == ',') ++p;
    }
    return v;
}

std::string Message(int i, size_t kilobytes) {
    std::string m = "From: bench@example.org\r\nTo: pop@localhost\r\nSubject: message " + std::to_string(i) +
                    "\r\n\r\n";
    while (m.size() < kilobytes * 1024)
        m += "line of the body " + std::to_string(m.size()) + std::string(50, 'b') + "\r\n";
    return m;
}

class Bench {
public:
    enum Runner { CPOP3_, CPOP3_IDS, MPOP, RAW, RUNNERS };
    static constexpr const char* kNames[RUNNERS] = {"CPOP3", "CPOP3+ids", "mpop", "raw client"};
    static constexpr const char* kTags[RUNNERS] = {"cpop3", "ids", "mpop", "raw"};

    Bench(harness::Servers& s, const std::string& work) : m_s(s), m_work(work) {}

    bool Run(Runner r, const Case& c, unsigned short port, double* seconds) {
        if (!Fill(c)) return false;
        switch (r) {
        case CPOP3_:
            return Ours(c, port, "", seconds);
        case CPOP3_IDS:
            // Kept from run to run, as the program keeps it.
            return Ours(c, port, m_work + "/uidl.txt", seconds);
        case MPOP:
            return Mpop(c, port, seconds);
        default:
            return Raw(c, port, seconds);
        }
    }

private:
    bool Ours(const Case& c, unsigned short port, const std::string& ids, double* seconds) {
        std::string dir = m_work + "/ours";
        std::filesystem::create_directories(dir);
        Pop3Owner owner;
        CStringList files;
        *seconds = bench::Seconds([&] {
            CPOP3WithCallback pop(&owner, 0);
            if (!ids.empty()) pop.SetSeenIdsFile(ids.c_str());
            pop.RetrieveMessages("127.0.0.1", port, "pop", "pw-pop", dir.c_str(), &files);
            platform::PumpMessagesUntil([&] { return owner.iCalls > 0; }, 600000);
        });
        int n = 0;
        for (char* p = files.First(); p; p = files.Next()) ++n;
        bool whole = Bytes(dir) == m_bytes;
        std::filesystem::remove_all(dir);
        return Check(ids.empty() ? "CPOP3" : "CPOP3+ids", owner.result == CPOP3::RESULT_SUCCESS && whole, n, c);
    }

    bool Mpop(const Case& c, unsigned short port, double* seconds) {
        std::string conf = m_work + "/mpoprc", maildir = m_work + "/mpop-maildir";
        {
            std::ofstream f(conf);
            f << "account bench\nhost 127.0.0.1\nport " << port
              << "\nauth user\nuser pop\npassword pw-pop\ntls off\nkeep off\nonly_new off\nreceived_header off\n"
              << "pipelining auto\nuidls_file " << m_work << "/uidls\ndelivery maildir " << maildir << "\n";
        }
        chmod(conf.c_str(), 0600);
        for (const char* sub : {"/new", "/cur", "/tmp"}) std::filesystem::create_directories(maildir + sub);
        bool ok = false;
        *seconds =
            bench::Seconds([&] { ok = bench::RunProgram({"/usr/bin/mpop", "-C", conf, "-q", "bench"}, "", 600000); });
        auto n = std::distance(std::filesystem::directory_iterator(maildir + "/new"), {});
        std::filesystem::remove_all(maildir);
        return Check("mpop", ok, static_cast<int>(n), c);
    }

    bool Raw(const Case& c, unsigned short port, double* seconds) {
        std::string dir = m_work + "/raw";
        std::filesystem::create_directories(dir);
        int n = -1;
        *seconds = bench::Seconds([&] { n = RawPop3Retrieve(port, "pop", "pw-pop", dir); });
        auto stored = std::distance(std::filesystem::directory_iterator(dir), {});
        bool whole = Bytes(dir) == m_bytes;
        std::filesystem::remove_all(dir);
        return Check("raw client", n == stored && whole, n, c);
    }

    bool Check(const char* who, bool ok, int stored, const Case& c) {
        if (ok && stored == c.messages && m_s.Mailbox("pop").empty()) return true;
        std::fprintf(stderr, "%s: %s, %d messages stored, %zu left on the server\n", who, ok ? "done" : "failed",
                     stored, m_s.Mailbox("pop").size());
        return false;
    }

    bool Fill(const Case& c) {
        m_bytes = 0;
        for (int i = 0; i < c.messages; ++i) {
            std::string m = Message(i, c.kilobytes);
            m_bytes += m.size();
            if (!m_s.Deliver("pop", m)) return false;
        }
        return true;
    }

    // CPOP3 and the raw client store each message as the server holds it.
    static uintmax_t Bytes(const std::string& dir) {
        uintmax_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir)) n += e.file_size();
        return n;
    }

    harness::Servers& m_s;
    std::string m_work;
    uintmax_t m_bytes = 0;  // of the messages filled in
};

std::vector<Bench::Runner> Runners() {
    const char* psz = std::getenv("POP3_BENCH_RUNNERS");
    std::vector<Bench::Runner> v;
    for (int r = 0; r < Bench::RUNNERS; ++r)
        if (!psz || std::strstr(psz, Bench::kTags[r])) v.push_back(static_cast<Bench::Runner>(r));
    return v;
}

double Ratio(const std::vector<double>& a, const std::vector<double>& b) {
    return bench::Median(b) > 0 ? bench::Median(a) / bench::Median(b) : 0;
}

}  // namespace

int main() {
    int runs = std::getenv("POP3_BENCH_RUNS") ? std::atoi(std::getenv("POP3_BENCH_RUNS")) : 8;
    std::vector<Bench::Runner> runners = Runners();
    harness::Servers s(harness::Servers::POP3);
    if (!s.Start() || !s.AddMailbox("pop", "pw-pop")) {
        std::fprintf(stderr, "servers: %s\n", s.Error().c_str());
        return 1;
    }
    bench::StartWinsock();
    std::string work = s.Dir() + "/bench";
    std::filesystem::create_directories(work);
    Bench b(s, work);

    for (const Case& c : Cases()) {
        std::unique_ptr<harness::LatencyProxy> proxy;
        unsigned short port = s.Pop3Port();
        if (c.roundTripMs > 0) {
            proxy = std::make_unique<harness::LatencyProxy>(s.Pop3Port(), c.roundTripMs / 2);
            if (!proxy->Start()) return 1;
            port = proxy->Port();
        }
        std::vector<double> times[Bench::RUNNERS];
        double t;
        for (Bench::Runner r : runners)
            if (!b.Run(r, c, port, &t)) return 1;  // warm-up
        for (int run = 0; run < runs; ++run)
            for (size_t i = 0; i < runners.size(); ++i) {
                Bench::Runner r = runners[(i + static_cast<size_t>(run)) % runners.size()];
                if (!b.Run(r, c, port, &t)) return 1;
                times[r].push_back(t);
            }
        std::printf("POP3, %s, %d messages of %zu KB, %d ms round trip:\n", kPersonality, c.messages, c.kilobytes,
                    c.roundTripMs);
        for (Bench::Runner r : runners)
            std::printf("  %-10s %s\n", Bench::kNames[r], bench::MedianAndSpread(times[r]).c_str());
        const char* sep = "  ";
        const std::pair<Bench::Runner, Bench::Runner> pairs[] = {{Bench::CPOP3_, Bench::MPOP},
                                                                 {Bench::CPOP3_, Bench::RAW},
                                                                 {Bench::CPOP3_IDS, Bench::MPOP},
                                                                 {Bench::CPOP3_IDS, Bench::RAW},
                                                                 {Bench::MPOP, Bench::RAW}};
        for (auto [x, y] : pairs)
            if (!times[x].empty() && !times[y].empty()) {
                std::printf("%s%s / %s %.2f", sep, Bench::kNames[x], Bench::kNames[y], Ratio(times[x], times[y]));
                sep = ", ";
            }
        if (sep[0] == ',') std::printf("\n");
        std::printf("  machine: %s\n", bench::Machine().c_str());
        std::fflush(stdout);
    }
    return 0;
}
