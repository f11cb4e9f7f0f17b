// Sending one message with a 10 MB base64 attachment to aiosmtpd: CSMTP
// beside msmtp, the same file to the same server. Then one 1 MB message to
// five recipients on the port that announces PIPELINING, on loopback and
// through the harness's latency proxy at 50 ms round trip: CSMTP and msmtp
// there, and CSMTP on the plain port (every command waiting for its reply)
// beside them. Runs alternate in order, after one warm-up.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "bench_util.h"
#include "csmtp.h"
#include "latencyproxy.h"
#include "owners.h"
#include "servers.h"
#include "win/testseam.h"

namespace {

const int kRuns = 5;

// A MIME message whose attachment is iBytes random bytes in base64 lines
// of 76 characters.
void WriteMessage(const std::string& path, size_t iBytes = 10u * 1024 * 1024) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::ofstream f(path, std::ios::binary);
    // With its own Date and Message-ID, so that msmtp adds none.
    f << "From: bench@example.org\nTo: sink@example.org\nSubject: attachment\n"
         "Date: Mon, 1 Jan 2024 00:00:00 +0000\nMessage-ID: <bench@example.org>\nMIME-Version: 1.0\n"
         "Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\nContent-Type: text/plain\n\nSee the file.\n"
         "--b\nContent-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n\n";
    std::mt19937 rng(42);
    const size_t kEncoded = (iBytes + 2) / 3 * 4;
    std::string line(76, 'A');
    for (size_t done = 0; done < kEncoded; done += 76) {
        size_t n = std::min<size_t>(76, kEncoded - done);
        line.resize(n);
        for (auto& c : line) c = kAlphabet[rng() & 63];
        f << line << '\n';
    }
    f << "--b--\n";
}

const char* const kFive[] = {"one@example.org", "two@example.org", "three@example.org", "four@example.org",
                             "five@example.org"};

bool SendOurs(const std::string& msg, unsigned short port) {
    SmtpOwner owner;
    std::ifstream in(msg);
    CAddrList rcpts;
    for (const char* r : kFive) rcpts.Add(r);
    CSMTPWithCallback smtp(&owner, 0);
    smtp.SendMessage("127.0.0.1", port, &in, "bench@example.org", &rcpts);
    platform::PumpMessagesUntil([&] { return owner.iCalls > 0; }, 120000);
    return owner.result == CSMTP::RESULT_SUCCESS;
}

bool SendMsmtp(const std::string& msg, unsigned short port) {
    std::vector<std::string> argv = {"/usr/bin/msmtp", "--host=127.0.0.1", "--port=" + std::to_string(port),
                                     "--auth=off", "--tls=off", "--from=bench@example.org"};
    for (const char* r : kFive) argv.push_back(r);
    return bench::RunProgram(argv, msg, 120000);
}

std::string Spread(const std::vector<double>& v) {
    if (v.empty()) return "-";
    auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    char buf[96];
    std::snprintf(buf, sizeof buf, "%.3f s (%.3f-%.3f)", bench::Median(v), *lo, *hi);
    return buf;
}

// The five-recipient message at each round trip; false when a send failed.
bool FiveRecipients(harness::Servers& s) {
    std::string msg = s.Dir() + "/one-megabyte.txt";
    WriteMessage(msg, 1024 * 1024);
    std::printf("| round trip | CSMTP, PIPELINING announced | msmtp, PIPELINING announced | CSMTP, plain port | "
                "CSMTP / msmtp |\n|---|---|---|---|---|\n");
    for (int iDelay : {0, 50}) {
        harness::LatencyProxy pipe(s.SmtpPipeliningPort(), iDelay / 2), plain(s.SmtpPort(), iDelay / 2);
        if (iDelay > 0 && (!pipe.Start() || !plain.Start())) return false;
        unsigned short pipePort = iDelay > 0 ? pipe.Port() : s.SmtpPipeliningPort();
        unsigned short plainPort = iDelay > 0 ? plain.Port() : s.SmtpPort();
        std::vector<double> ours, theirs, unpiped;
        for (int run = 0; run <= kRuns; ++run) {
            bool ok = true;
            double tOurs = 0, tTheirs = 0;
            auto runOurs = [&] { tOurs = bench::Seconds([&] { ok = SendOurs(msg, pipePort) && ok; }); };
            auto runTheirs = [&] { tTheirs = bench::Seconds([&] { ok = SendMsmtp(msg, pipePort) && ok; }); };
            if (run % 2) {
                runTheirs();
                runOurs();
            } else {
                runOurs();
                runTheirs();
            }
            double tPlain = bench::Seconds([&] { ok = SendOurs(msg, plainPort) && ok; });
            if (!ok) return false;
            if (run == 0) continue;  // the warm-up
            ours.push_back(tOurs);
            theirs.push_back(tTheirs);
            unpiped.push_back(tPlain);
        }
        std::printf("| %d ms | %s | %s | %s | %.2f |\n", iDelay, Spread(ours).c_str(), Spread(theirs).c_str(),
                    Spread(unpiped).c_str(), bench::Median(ours) / bench::Median(theirs));
        std::fflush(stdout);
    }
    std::printf("medians (fastest-slowest) of %d runs after a warm-up; machine: %s\n", kRuns,
                bench::Machine().c_str());
    return true;
}

}  // namespace

int main() {
    harness::Servers s(harness::Servers::SMTP);
    if (!s.Start()) {
        std::fprintf(stderr, "servers: %s\n", s.Error().c_str());
        return 1;
    }
    bench::StartWinsock();
    std::string msg = s.Dir() + "/attachment.txt";
    WriteMessage(msg);
    const std::string port = std::to_string(s.SmtpPort());

    std::vector<double> ours, theirs;
    for (int run = 0; run < kRuns; ++run) {
        SmtpOwner owner;
        ours.push_back(bench::Seconds([&] {
            std::ifstream in(msg);
            CAddrList rcpts;
            rcpts.Add("sink@example.org");
            CSMTPWithCallback smtp(&owner, 0);
            smtp.SendMessage("127.0.0.1", s.SmtpPort(), &in, "bench@example.org", &rcpts);
            platform::PumpMessagesUntil([&] { return owner.iCalls > 0; }, 120000);
        }));
        if (owner.result != CSMTP::RESULT_SUCCESS) {
            std::fprintf(stderr, "CSMTP: result %d\n", owner.result);
            return 1;
        }
        bool ok = true;
        theirs.push_back(bench::Seconds([&] {
            ok = bench::RunProgram({"/usr/bin/msmtp", "--host=127.0.0.1", "--port=" + port, "--auth=off", "--tls=off",
                                    "--from=bench@example.org", "sink@example.org"},
                                   msg, 120000);
        }));
        if (!ok) return 1;
    }
    auto envs = s.Envelopes();
    if (envs.size() != 2u * kRuns || envs[0].data != envs[1].data) {
        std::fprintf(stderr, "the server did not get the same message from both (%zu envelopes, %zu and %zu bytes)\n", envs.size(), envs.empty() ? 0 : envs[0].data.size(), envs.size() < 2 ? 0 : envs[1].data.size());
        return 1;
    }
    bench::Report("SMTP, one message with a 10 MB base64 attachment", "msmtp", ours, theirs);
    size_t iBefore = s.Envelopes().size();
    if (!FiveRecipients(s)) {
        std::fprintf(stderr, "a five-recipient send failed\n");
        return 1;
    }
    // Every send of the second part reached the server with all five.
    auto after = s.Envelopes();
    for (size_t i = iBefore; i < after.size(); ++i)
        if (after[i].recipients.size() != 5 || after[i].data != after[iBefore].data) {
            std::fprintf(stderr, "envelope %zu differs\n", i);
            return 1;
        }
    return 0;
}
