// Saving a large attachment from the message viewer, against Debian's
// munpack extracting it from the same stored message. Usage:
//   viewer_bench [megabytes]   (default 50)
// Prints the median of five runs of each (after a warm-up, alternating
// which goes first) with the fastest and slowest, the ratio of the
// medians, and the viewer's peak memory after a small and after the large
// attachment.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "mailview.h"
#include "penwickr.h"
#include "stats.h"
#include "viewerhost.h"
#include "win/testseam.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

extern char** environ;

namespace {

// A multipart message with a short text part and the attachment in base64
// lines of 76 characters, stored with CR LF as the POP3 client stores it.
void WriteMessage(const fs::path& path, const fs::path& original, size_t nBytes, unsigned seed) {
    static const char kCode[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::mt19937 gen(seed);
    std::ofstream orig(original, std::ios::binary);
    std::ofstream out(path, std::ios::binary);
    out << "From: ann@example.org\r\nTo: bob@example.net\r\nSubject: Big file\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"=_ Boundary 0123456789abcdefg\"\r\n\r\n"
           "--=_ Boundary 0123456789abcdefg\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n"
           "The file is attached.\r\n"
           "--=_ Boundary 0123456789abcdefg\r\n"
           "Content-Type: application/octet-stream; name=\"big.bin\"\r\n"
           "Content-Disposition: attachment; filename=\"big.bin\"\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n";
    // Written as it is made, in lines of 57 bytes, so that making the file
    // adds nothing to this process's peak memory.
    unsigned char data[57];
    char line[80];
    for (size_t nDone = 0; nDone < nBytes;) {
        size_t n = std::min<size_t>(57, nBytes - nDone);
        for (size_t i = 0; i < n; ++i) data[i] = static_cast<unsigned char>(gen() & 0xff);
        orig.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(n));
        size_t k = 0;
        for (size_t i = 0; i < n; i += 3) {
            unsigned b0 = data[i], b1 = i + 1 < n ? data[i + 1] : 0, b2 = i + 2 < n ? data[i + 2] : 0;
            line[k++] = kCode[b0 >> 2];
            line[k++] = kCode[((b0 << 4) | (b1 >> 4)) & 63];
            line[k++] = i + 1 < n ? kCode[((b1 << 2) | (b2 >> 6)) & 63] : '=';
            line[k++] = i + 2 < n ? kCode[b2 & 63] : '=';
        }
        line[k++] = '\r';
        line[k++] = '\n';
        out.write(line, static_cast<std::streamsize>(k));
        nDone += n;
    }
    out << "--=_ Boundary 0123456789abcdefg--\r\n";
}

bool SameFile(const fs::path& a, const fs::path& b) {
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    std::vector<char> ba(1 << 16), bb(1 << 16);
    for (;;) {
        fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
        fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
        if (fa.gcount() != fb.gcount()) return false;
        if (fa.gcount() == 0) return true;
        if (std::memcmp(ba.data(), bb.data(), static_cast<size_t>(fa.gcount())) != 0) return false;
    }
}

double MunpackSeconds(const fs::path& message, const fs::path& outDir) {
    fs::remove_all(outDir);
    fs::create_directories(outDir);
    std::string sMsg = message.string(), sDir = outDir.string();
    const char* argv[] = {"munpack", "-q", "-f", "-C", sDir.c_str(), sMsg.c_str(), nullptr};
    auto t0 = Clock::now();
    // It names each file it writes on standard output, even when quiet.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int iSpawn = posix_spawnp(&pid, "munpack", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (iSpawn != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? s : -1;
}

// Opening the viewer (which parses the message) and saving the second part
// through the scripted question and save dialog.
double ViewerSeconds(bench::ViewerHost& host, const char* name, const fs::path& saved) {
    fs::remove(saved);
    platform::SeamBeginScript();
    platform::SeamPushAnswer({IDYES, ""});
    platform::SeamPushAnswer({1, saved.string()});
    HWND h = nullptr;
    double s = bench::Seconds([&] {
        h = host.Open(name);
        if (h) SendMessage(h, WM_COMMAND, IDM_MAIL_NEXTPART, 0);
    });
    host.Close(h);
    platform::SeamEndScript();
    return h ? s : -1;
}

}  // namespace

int main(int argc, char** argv) {
    size_t nMegabytes = argc > 1 ? static_cast<size_t>(std::atol(argv[1])) : 50;
    bench::ViewerHost host("viewer-bench");
    if (!host.Ok()) return 1;
    const fs::path& dir = host.Dir();

    WriteMessage(dir / "messages" / "small.txt", dir / "small.orig", 1 << 20, 1);

    // The small attachment first: the peak after it is the viewer's own
    // footprint; the peak after the large one shows what the size adds.
    if (ViewerSeconds(host, "small.txt", dir / "small.saved") < 0 || !SameFile(dir / "small.orig", dir / "small.saved")) {
        std::fprintf(stderr, "viewer: small attachment not saved correctly\n");
        return 1;
    }
    long kbSmall = bench::PeakKilobytes();
    WriteMessage(dir / "messages" / "big.txt", dir / "big.orig", nMegabytes << 20, 2);

    // One warm-up run of each, then five, alternating which goes first.
    std::vector<double> viewer, munpack;
    for (int run = -1; run < 5; ++run) {
        double v, m;
        if (run % 2) {
            v = ViewerSeconds(host, "big.txt", dir / "big.saved");
            m = MunpackSeconds(dir / "messages" / "big.txt", dir / "munpack");
        } else {
            m = MunpackSeconds(dir / "messages" / "big.txt", dir / "munpack");
            v = ViewerSeconds(host, "big.txt", dir / "big.saved");
        }
        if (v < 0 || !SameFile(dir / "big.orig", dir / "big.saved")) {
            std::fprintf(stderr, "viewer: attachment not saved correctly\n");
            return 1;
        }
        if (m < 0 || !SameFile(dir / "big.orig", dir / "munpack" / "big.bin")) {
            std::fprintf(stderr, "munpack: failed or wrote something else\n");
            return 1;
        }
        if (run < 0) continue;
        viewer.push_back(v);
        munpack.push_back(m);
    }
    long kbBig = bench::PeakKilobytes();

    std::printf("attachment          %zu MB (message file %.1f MB)\n", nMegabytes,
                static_cast<double>(fs::file_size(dir / "messages" / "big.txt")) / (1 << 20));
    std::printf("viewer open+save    %s\n", bench::MedianAndSpread(viewer).c_str());
    std::printf("munpack             %s\n", bench::MedianAndSpread(munpack).c_str());
    std::printf("ratio of the medians viewer/munpack %.2f\n", bench::Median(viewer) / bench::Median(munpack));
    std::printf("viewer peak RSS     %ld KB after 1 MB, %ld KB after %zu MB\n", kbSmall, kbBig, nMegabytes);
    return 0;
}
