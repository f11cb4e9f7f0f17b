// Saving a large attachment from the message viewer, against Debian's
// munpack extracting it from the same stored message, and against a floor
// of our own: the stored message read in one go, the attachment found by
// its known place, decoded with a table and written in one go, as little
// as any program can do for it. Usage:
//   viewer_bench [megabytes]   (default 50)
// The three take turns after a warm-up round, at least seven rounds
// (BENCH_RUNS for more), every output checked against the original bytes;
// prints their medians with the fastest and slowest, the ratios of the
// medians, and the viewer's peak memory after a small and after the large
// attachment.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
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

// The floor: the attachment of the message WriteMessage made, found by its
// place (its header block ends in the first kilobytes, the closing
// delimiter is the file's last line), decoded with a table as it is read
// and written, a megabyte at a time each way.
double FloorSeconds(const fs::path& message, const fs::path& saved) {
    static const struct Table {
        signed char v[256];
        Table() : v() {
            const char kCode[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
            for (int i = 0; i < 256; ++i) v[i] = -1;
            for (int i = 0; i < 64; ++i) v[static_cast<unsigned char>(kCode[i])] = static_cast<signed char>(i);
        }
    } table;
    const size_t kBlock = 1 << 20;
    static std::vector<char> in(kBlock), out(kBlock);
    bool ok = false;
    double s = bench::Seconds([&] {
        int fd = open(message.c_str(), O_RDONLY | O_CLOEXEC);
        int ofd = open(saved.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        struct stat st {};
        if (fd < 0 || ofd < 0 || fstat(fd, &st) != 0) {
            if (fd >= 0) close(fd);
            if (ofd >= 0) close(ofd);
            return;
        }
        const std::string kStart = "Content-Transfer-Encoding: base64\r\n\r\n";
        const size_t kTrailer = std::strlen("--=_ Boundary 0123456789abcdefg--\r\n");
        ssize_t n = read(fd, in.data(), kBlock);
        size_t first = n > 0 ? std::string(in.data(), static_cast<size_t>(n)).find(kStart) : std::string::npos;
        size_t left = static_cast<size_t>(st.st_size) - kTrailer;
        bool good = first != std::string::npos;
        first += kStart.size();
        size_t pos = 0;  // of the block in the file
        unsigned acc = 0;
        int have = 0;
        while (good && n > 0) {
            size_t end = std::min(static_cast<size_t>(n), left - pos), nOut = 0;
            for (size_t i = pos == 0 ? first : 0; i < end; ++i) {
                int v = table.v[static_cast<unsigned char>(in[i])];
                if (v < 0) continue;  // line ends and the padding
                acc = (acc << 6) | static_cast<unsigned>(v);
                if (++have < 4) continue;
                out[nOut++] = static_cast<char>(acc >> 16);
                out[nOut++] = static_cast<char>(acc >> 8);
                out[nOut++] = static_cast<char>(acc);
                have = 0;
                acc = 0;
            }
            bool bLast = pos + end >= left;
            if (bLast && have >= 2) out[nOut++] = static_cast<char>(acc >> (6 * have - 8));
            if (bLast && have == 3) out[nOut++] = static_cast<char>(acc >> 2);
            good = write(ofd, out.data(), nOut) == static_cast<ssize_t>(nOut);
            if (bLast) break;
            pos += static_cast<size_t>(n);
            n = read(fd, in.data(), kBlock);
        }
        close(fd);
        ok = close(ofd) == 0 && good;
    });
    return ok ? s : -1;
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

    std::vector<double> viewer, munpack, floor;
    const fs::path original = dir / "big.orig";
    auto side = [&](std::vector<double>* v, const char* who, const fs::path& out, std::function<double()> run) {
        return [=, &original](bool bCounted) {
            double t = run();
            if (t < 0 || !SameFile(original, out)) {
                std::fprintf(stderr, "%s: failed or wrote something else\n", who);
                return false;
            }
            if (bCounted) v->push_back(t);
            return true;
        };
    };
    const fs::path message = dir / "messages" / "big.txt";
    if (!bench::InTurns(bench::Runs(),
                        {side(&viewer, "viewer", dir / "big.saved", [&] { return ViewerSeconds(host, "big.txt", dir / "big.saved"); }),
                         side(&munpack, "munpack", dir / "munpack" / "big.bin",
                              [&] { return MunpackSeconds(message, dir / "munpack"); }),
                         side(&floor, "floor", dir / "floor.bin", [&] { return FloorSeconds(message, dir / "floor.bin"); })}))
        return 1;
    long kbBig = bench::PeakKilobytes();

    std::printf("attachment          %zu MB (message file %.1f MB)\n", nMegabytes,
                static_cast<double>(fs::file_size(dir / "messages" / "big.txt")) / (1 << 20));
    std::printf("viewer open+save    %s\n", bench::MedianAndSpread(viewer).c_str());
    std::printf("munpack             %s\n", bench::MedianAndSpread(munpack).c_str());
    std::printf("floor               %s\n", bench::MedianAndSpread(floor).c_str());
    std::printf("ratios of the medians viewer/munpack %.2f, viewer/floor %.2f\n",
                bench::Median(viewer) / bench::Median(munpack), bench::Median(viewer) / bench::Median(floor));
    std::printf("machine: %s\n", bench::Machine().c_str());
    std::printf("viewer peak RSS     %ld KB after 1 MB, %ld KB after %zu MB\n", kbSmall, kbBig, nMegabytes);
    return 0;
}
