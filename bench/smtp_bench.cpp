// Sending with CSMTP to the harness's server (aiosmtpd), beside msmtp and
// beside a raw client of our own that waits only where the protocol makes
// it wait (the floor, rawsmtp.h), the same file to the same server:
//   one message with a 10 MB base64 attachment to one recipient, on
//   loopback;
//   one 1 MB message to five recipients on the port that announces
//   PIPELINING, on loopback and through the harness's latency proxy at
//   50 ms round trip, with CSMTP on the plain port (every command waiting
//   for its reply) beside them.
// The senders take turns after a warm-up round, at least seven rounds
// (BENCH_RUNS for more); every send is checked at the server: one envelope
// more, with every recipient and the message as the first send left it.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "bench_util.h"
#include "csmtp.h"
#include "latencyproxy.h"
#include "owners.h"
#include "rawsmtp.h"
#include "servers.h"
#include "win/testseam.h"

namespace {

#ifdef WIN16
const char kPersonality[] = "16-bit";
#else
const char kPersonality[] = "32-bit";
#endif

// A MIME message whose attachment is iBytes random bytes in base64 lines
// of 76 characters.
void WriteMessage(const std::string& path, size_t iBytes) {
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

const char kFrom[] = "bench@example.org";

bool SendOurs(const std::string& msg, unsigned short port, const std::vector<std::string>& rcpts) {
    SmtpOwner owner;
    std::ifstream in(msg);
    CAddrList list;
    for (const std::string& r : rcpts) list.Add(r.c_str());
    CSMTPWithCallback smtp(&owner, 0);
    smtp.SendMessage("127.0.0.1", port, &in, kFrom, &list);
    platform::PumpMessagesUntil([&] { return owner.iCalls > 0; }, 120000);
    return owner.result == CSMTP::RESULT_SUCCESS;
}

bool SendMsmtp(const std::string& msg, unsigned short port, const std::vector<std::string>& rcpts) {
    std::vector<std::string> argv = {"/usr/bin/msmtp", "--host=127.0.0.1", "--port=" + std::to_string(port),
                                     "--auth=off", "--tls=off", std::string("--from=") + kFrom};
    argv.insert(argv.end(), rcpts.begin(), rcpts.end());
    return bench::RunProgram(argv, msg, 120000);
}

// One column of a table: a sender, its figures, and the check at the
// server after each of its sends.
struct Sender {
    const char* name;
    std::function<bool()> send;
    std::vector<double> seconds;
};

// The senders of one case taking turns; false when a send failed or the
// server did not get what it should have.
bool Compare(harness::Servers& s, std::vector<Sender>& senders, const std::vector<std::string>& rcpts) {
    std::string data;  // as the first send left it at the server
    std::vector<std::function<bool(bool)>> sides;
    for (Sender& x : senders)
        sides.push_back([&, px = &x](bool bCounted) {
            size_t iBefore = s.Envelopes().size();
            bool ok = false;
            double t = bench::Seconds([&] { ok = px->send(); });
            auto envs = s.Envelopes();
            if (!ok || envs.size() != iBefore + 1 || envs.back().recipients != rcpts ||
                (!data.empty() && envs.back().data != data)) {
                std::fprintf(stderr, "%s: %s, %zu envelopes more\n", px->name, ok ? "sent" : "failed",
                             envs.size() - iBefore);
                return false;
            }
            data = envs.back().data;
            if (bCounted) px->seconds.push_back(t);
            return true;
        });
    return bench::InTurns(bench::Runs(), sides);
}

bool OneAttachment(harness::Servers& s) {
    std::string msg = s.Dir() + "/attachment.txt";
    WriteMessage(msg, 10u * 1024 * 1024);
    const std::vector<std::string> rcpts = {"sink@example.org"};
    unsigned short port = s.SmtpPort();
    std::vector<Sender> senders = {{"CSMTP", [&] { return SendOurs(msg, port, rcpts); }, {}},
                                   {"msmtp", [&] { return SendMsmtp(msg, port, rcpts); }, {}}};
    if (!Compare(s, senders, rcpts)) return false;
    std::printf("| 10 MB attachment, one recipient, loopback (%s) | CSMTP %s | msmtp %s | CSMTP / msmtp %.2f |\n",
                kPersonality, bench::Spread(senders[0].seconds).c_str(), bench::Spread(senders[1].seconds).c_str(),
                bench::Median(senders[0].seconds) / bench::Median(senders[1].seconds));
    return true;
}

bool FiveRecipients(harness::Servers& s) {
    std::string msg = s.Dir() + "/one-megabyte.txt";
    WriteMessage(msg, 1024 * 1024);
    const std::vector<std::string> rcpts = {"one@example.org", "two@example.org", "three@example.org",
                                            "four@example.org", "five@example.org"};
    std::printf("| personality | round trip | CSMTP, PIPELINING announced | floor client | msmtp | CSMTP, plain "
                "port | CSMTP / floor | CSMTP / msmtp |\n|---|---|---|---|---|---|---|---|\n");
    for (int iDelay : {0, 50}) {
        harness::LatencyProxy pipe(s.SmtpPipeliningPort(), iDelay / 2), plain(s.SmtpPort(), iDelay / 2);
        if (iDelay > 0 && (!pipe.Start() || !plain.Start())) return false;
        unsigned short pipePort = iDelay > 0 ? pipe.Port() : s.SmtpPipeliningPort();
        unsigned short plainPort = iDelay > 0 ? plain.Port() : s.SmtpPort();
        std::vector<Sender> senders = {
            {"CSMTP", [&] { return SendOurs(msg, pipePort, rcpts); }, {}},
            {"floor client", [&] { return RawSmtpSend(pipePort, kFrom, rcpts, msg); }, {}},
            {"msmtp", [&] { return SendMsmtp(msg, pipePort, rcpts); }, {}},
            {"CSMTP, plain port", [&] { return SendOurs(msg, plainPort, rcpts); }, {}}};
        if (!Compare(s, senders, rcpts)) return false;
        double ours = bench::Median(senders[0].seconds);
        std::printf("| %s | %d ms | %s | %s | %s | %s | %.2f | %.2f |\n", kPersonality, iDelay,
                    bench::Spread(senders[0].seconds).c_str(), bench::Spread(senders[1].seconds).c_str(),
                    bench::Spread(senders[2].seconds).c_str(), bench::Spread(senders[3].seconds).c_str(),
                    ours / bench::Median(senders[1].seconds), ours / bench::Median(senders[2].seconds));
        std::fflush(stdout);
    }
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
    std::printf("machine before: %s\n", bench::Machine().c_str());
    if (!OneAttachment(s) || !FiveRecipients(s)) return 1;
    std::printf("medians (fastest-slowest) of %d runs after a warm-up round; machine after: %s\n", bench::Runs(),
                bench::Machine().c_str());
    return 0;
}
