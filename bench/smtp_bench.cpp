// Sending one message with a 10 MB base64 attachment to aiosmtpd: CSMTP
// beside msmtp, the same file to the same server.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "bench_util.h"
#include "csmtp.h"
#include "servers.h"
#include "win/testseam.h"

namespace {

const int kRuns = 5;

struct Owner : CSMTPCallback {
    int iCalls = 0;
    CSMTP::RESULT result = CSMTP::RESULT_ABORT;
    void SMTPCallback(int, CSMTP::RESULT r) override {
        ++iCalls;
        result = r;
    }
};

// A MIME message whose attachment is 10 MB of random bytes in base64 lines
// of 76 characters.
void WriteMessage(const std::string& path) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::ofstream f(path, std::ios::binary);
    // With its own Date and Message-ID, so that msmtp adds none.
    f << "From: bench@example.org\nTo: sink@example.org\nSubject: attachment\n"
         "Date: Mon, 1 Jan 2024 00:00:00 +0000\nMessage-ID: <bench@example.org>\nMIME-Version: 1.0\n"
         "Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\nContent-Type: text/plain\n\nSee the file.\n"
         "--b\nContent-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n\n";
    std::mt19937 rng(42);
    const size_t kEncoded = (10u * 1024 * 1024 + 2) / 3 * 4;
    std::string line(76, 'A');
    for (size_t done = 0; done < kEncoded; done += 76) {
        size_t n = std::min<size_t>(76, kEncoded - done);
        line.resize(n);
        for (auto& c : line) c = kAlphabet[rng() & 63];
        f << line << '\n';
    }
    f << "--b--\n";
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
        Owner owner;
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
    return 0;
}
