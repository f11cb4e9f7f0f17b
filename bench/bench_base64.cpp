// Benchmark: decoding a stored message's base64 attachment to a file, line
// by line with CBase64Dec, against munpack on the same message. Each decoder
// runs in a process of its own, so that its peak memory is its own.
//
//   bench_base64   (the decoders take turns after a warm-up round, at least
//                   seven rounds, BENCH_RUNS for more; every output is
//                   checked; medians with the fastest and slowest)
//
// "ours" reads the message with the plain file calls and finds the part by
// its blank line and boundary; "through the MIME parser" finds and reads it
// with CMIMEMsg and decodes with the file decoder; "as the viewer saves"
// reads it the same way but decodes each line into a buffer and writes the
// bytes through a buffer of its own, as the message viewer saves a part.
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cbase64.h"
#include "cmime.h"

#include "stats.h"

namespace {

// Generates a message with one base64 attachment, has four programs decode it to files, and prints
// their median times and peak memory. The parent process runs Measure for two sizes: Generate
// writes the message and the raw bytes, and RunChild starts this same executable in one of three
// decoding modes, or munpack, and waits for it. main sends a child in such a mode straight to its
// decoding function, whose return value becomes the exit status that Measure tests. The first
// round is compared with the raw bytes and not timed. Generator and readers depend on each other's
// exact text: the boundary, the encoding header and the attachment's name.
const char szBoundary[] = "=_ Boundary bench0123456789";

// ---- the decoding side: a stored message, read line by line ----

// Lines of a file through the plain file calls, each with its line end.
class CLineReader {
public:
    // The handle stays the caller's to close; the reader has no destructor that does it.
    explicit CLineReader(HFILE hfile) : m_hfile(hfile) {}
    // The next line (pointer and length), false at the end of the file.
    bool Next(const char** ppLine, int* pnLen) {
        // A pass returns a line from the buffer, or reads more and searches again. The returned
        // pointer goes into m_buf, so it holds only until the following call, which may move the
        // bytes or resize the buffer.
        for (;;) {
            char* pStart = m_buf.data() + m_iPos;
            char* pEnd = static_cast<char*>(std::memchr(pStart, '\n', m_nHave - m_iPos));
            if (pEnd) {
                *ppLine = pStart;
                *pnLen = static_cast<int>(pEnd + 1 - pStart);
                m_iPos = static_cast<size_t>(pEnd + 1 - m_buf.data());
                return true;
            }
            // No line end is left in the buffer and no more input will come, so the remaining
            // bytes go out once as an unfinished last line; the call after that returns false.
            if (m_bEof) {
                if (m_iPos == m_nHave) return false;
                *ppLine = pStart;
                *pnLen = static_cast<int>(m_nHave - m_iPos);
                m_iPos = m_nHave;
                return true;
            }
            // The start of the unfinished line moves to the front to make room behind it. The
            // ranges can overlap, hence memmove and not memcpy.
            std::memmove(m_buf.data(), pStart, m_nHave - m_iPos);
            m_nHave -= m_iPos;
            m_iPos = 0;
            // Here one line fills the whole buffer, so it doubles, 65536 to 131072 bytes at first.
            // Without this the read below would ask for 0 bytes, and its 0 would pass for the end
            // of the file.
            if (m_nHave == m_buf.size()) m_buf.resize(m_buf.size() * 2);  // a very long line
            UINT n = _lread(m_hfile, m_buf.data() + m_nHave, static_cast<UINT>(m_buf.size() - m_nHave));
            // A read error is treated like the end of the file; lines already buffered are still
            // handed out.
            if (n == static_cast<UINT>(HFILE_ERROR) || n == 0)
                m_bEof = true;
            else
                m_nHave += n;
        }
    }

private:
    HFILE m_hfile;
    std::vector<char> m_buf = std::vector<char>(64 * 1024);
    // Bytes from m_iPos up to m_nHave are read but not yet returned; m_iPos never passes m_nHave.
    size_t m_nHave = 0;
    size_t m_iPos = 0;
    bool m_bEof = false;
};

bool StartsWith(const char* pLine, int nLen, const std::string& s) {
    // The length test comes first so that memcmp stays within the line, which has no terminating
    // zero.
    return nLen >= static_cast<int>(s.size()) && std::memcmp(pLine, s.data(), s.size()) == 0;
}

bool IsBlank(const char* pLine, int nLen) {
    return (nLen == 2 && pLine[0] == '\r' && pLine[1] == '\n') || (nLen == 1 && pLine[0] == '\n');
}

// Finds the body by the header's blank line and the boundary, and decodes
// the base64 part into pszOut. 0 on success.
int DecodeMessage(const char* pszMessage, const char* pszOut) {
    HFILE hfile = _lopen(pszMessage, OF_READ);
    if (hfile == HFILE_ERROR) return 2;
    HFILE hout = _lcreat(pszOut, 0);
    if (hout == HFILE_ERROR) return 2;
    // The output is created empty and closed again before the decoder opens it by name.
    _lclose(hout);

    CLineReader reader(hfile);
    CBase64Dec dec;
    if (dec.OpenFile(pszOut) != 0) return 2;
    const std::string delimiter = std::string("--") + szBoundary;
    // HEADER runs to the first blank line, PREAMBLE to the first delimiter; after that each part's
    // header leads to BODY or SKIP, and SKIP waits for the next delimiter just as PREAMBLE does.
    enum { HEADER, PREAMBLE, PART_HEADER, BODY, SKIP } where = HEADER;
    bool bBase64 = false;
    const char* pLine;
    int nLen;
    while (reader.Next(&pLine, &nLen)) {
        switch (where) {
        case HEADER:
            if (IsBlank(pLine, nLen)) where = PREAMBLE;
            break;
        case PREAMBLE:
        case SKIP:
            // A prefix match also accepts the closing delimiter with its trailing dashes. The
            // state is then PART_HEADER when the file ends, which gives status 4.
            if (StartsWith(pLine, nLen, delimiter)) {
                where = PART_HEADER;
                // Reset for each part, or a base64 part's flag would carry over to the next one.
                bBase64 = false;
            }
            break;
        case PART_HEADER:
            // Case and spacing must match what Generate writes; this is no general header parser.
            if (StartsWith(pLine, nLen, "Content-Transfer-Encoding: base64")) bBase64 = true;
            if (IsBlank(pLine, nLen)) where = bBase64 ? BODY : SKIP;
            break;
        case BODY:
            // Tested before decoding, so that the delimiter never reaches the decoder as data. The
            // first base64 part ends the work, and the rest of the message is not read.
            if (StartsWith(pLine, nLen, delimiter)) {
                _lclose(hfile);
                return dec.CloseFile() == 0 ? 0 : 3;
            }
            if (dec.DecodeLine(pLine, nLen) < 0) return 3;
            break;
        }
    }
    _lclose(hfile);
    if (dec.CloseFile() != 0) return 3;
    // A body that runs to the end of the file without a delimiter still counts as success; in any
    // other state no base64 part was found.
    return where == BODY ? 0 : 4;
}

// As the viewer saves a part: the MIME parser finds the base64 leaf, its
// lines after the part's blank line go through the decoder into pszOut.
int DecodeMessageMIME(const char* pszMessage, const char* pszOut) {
    HFILE hout = _lcreat(pszOut, 0);
    if (hout == HFILE_ERROR) return 2;
    _lclose(hout);
    CMIMEMsg msg;
    if (!msg.Parse(pszMessage)) return 4;
    for (CMIMEBodyPart* pPart = msg.FirstPart(); pPart; pPart = msg.NextPart()) {
        // Parts without an encoding or with another one are passed over; the first base64 part is
        // decoded and ends the function.
        if (!pPart->Encoding() || std::strcmp(pPart->Encoding(), "base64") != 0) continue;
        if (!pPart->Open()) return 2;
        CBase64Dec dec;
        if (dec.OpenFile(pszOut) != 0) return 2;
        char szLine[1000];
        bool bBody = false;
        // The lines start with the part's own header, so bBody holds back decoding until the blank
        // line has gone by. A negative length ends the loop.
        for (int n = pPart->FirstLine(szLine, sizeof szLine); n >= 0; n = pPart->NextLine(szLine, sizeof szLine)) {
            if (!bBody) {
                bBody = n == 2 && szLine[0] == '\r' && szLine[1] == '\n';
                continue;
            }
            if (dec.DecodeLine(szLine, n) < 0) return 3;
        }
        pPart->Close();
        return dec.CloseFile() == 0 ? 0 : 3;
    }
    return 4;
}

// As the viewer saves a non-text part: the same lines, decoded with the
// four-argument DecodeLine into a 1000-byte buffer, written to pszOut
// through a 32 KB buffer of its own.
int DecodeMessageViewer(const char* pszMessage, const char* pszOut) {
    CMIMEMsg msg;
    if (!msg.Parse(pszMessage)) return 4;
    for (CMIMEBodyPart* pPart = msg.FirstPart(); pPart; pPart = msg.NextPart()) {
        if (!pPart->Encoding() || std::strcmp(pPart->Encoding(), "base64") != 0) continue;
        if (!pPart->Open()) return 2;
        HFILE hout = _lcreat(pszOut, 0);
        if (hout == HFILE_ERROR) return 2;
        CBase64Dec dec;
        std::vector<char> out(32768);
        size_t nUsed = 0;
        bool bFailed = false;
        char szLine[1000];
        // Base64 turns four characters into three bytes, so a line of at most 1000 characters
        // needs about 750 bytes here.
        unsigned char uchDecoded[1000];
        bool bBody = false;
        for (int n = pPart->FirstLine(szLine, sizeof szLine); n >= 0; n = pPart->NextLine(szLine, sizeof szLine)) {
            if (!bBody) {
                bBody = n == 2 && szLine[0] == '\r' && szLine[1] == '\n';
                continue;
            }
            int nBytes = dec.DecodeLine(szLine, n, uchDecoded, sizeof uchDecoded);
            // Lines without decoded bytes add nothing. A negative result is skipped too and does
            // not change the exit status, unlike in the other two decoders.
            if (nBytes <= 0) continue;
            // Flushes before the line that would not fit. With 57 bytes a line, 574 lines make
            // 32718 bytes and the next would make 32775, over 32768, so 32718 are written. One
            // line is at most 1000 bytes and fits the emptied buffer.
            if (nUsed + static_cast<size_t>(nBytes) > out.size()) {
                // A short write and the error value both differ from nUsed. The flag accumulates,
                // so a later good write cannot hide a failure.
                bFailed |= _lwrite(hout, out.data(), static_cast<UINT>(nUsed)) != nUsed;
                nUsed = 0;
            }
            std::memcpy(out.data() + nUsed, uchDecoded, static_cast<size_t>(nBytes));
            nUsed += static_cast<size_t>(nBytes);
        }
        if (nUsed) bFailed |= _lwrite(hout, out.data(), static_cast<UINT>(nUsed)) != nUsed;
        // A failed close counts as a failed save as well.
        bFailed |= _lclose(hout) == HFILE_ERROR;
        pPart->Close();
        return bFailed ? 3 : 0;
    }
    return 4;
}

// ---- the generating side ----

void Fail(const char* what) {
    std::perror(what);
    std::exit(2);
}

// The message and, beside it, the attachment's bytes to compare against.
void Generate(const std::string& message, const std::string& original, size_t nBytes) {
    FILE* msg = std::fopen(message.c_str(), "wb");
    FILE* raw = std::fopen(original.c_str(), "wb");
    if (!msg || !raw) Fail("generate");
    // DecodeMessage looks for this exact transfer encoding line, and Measure expects munpack to
    // name its output data.bin after this header, so changes here must be made there too.
    std::fprintf(msg,
                 "From: Bench <bench@example.invalid>\r\nTo: bench@example.invalid\r\n"
                 "Subject: attachment\r\nDate: Fri, 07 Mar 1997 16:45:04 -0500\r\nMIME-Version: 1.0\r\n"
                 "Content-Type: multipart/mixed;\r\n    boundary=\"%s\"\r\n\r\n"
                 "This is a multi-part message in MIME format.\r\n\r\n"
                 "--%s\r\nContent-Type: text/plain; charset=us-ascii\r\nContent-Transfer-Encoding: 7bit\r\n\r\n"
                 "The file is attached.\r\n\r\n"
                 "--%s\r\nContent-Type: application/octet-stream; name=\"data.bin\"\r\n"
                 "Content-Transfer-Encoding: base64\r\n"
                 "Content-Disposition: attachment; filename=\"data.bin\"\r\n\r\n",
                 szBoundary, szBoundary, szBoundary);
    // The fixed start value makes the same bytes on every run, so results can be compared between
    // runs. The multiplication below wraps, which is well defined for unsigned.
    unsigned x = 12345;
    // 57 bytes become 19 groups of four, a 76-character line; with CR LF that is 78, within
    // line[80].
    unsigned char in[57];
    char line[80];
    for (size_t done = 0; done < nBytes;) {
        size_t n = std::min(sizeof in, nBytes - done);
        for (size_t i = 0; i < n; ++i) {
            x = x * 1103515245u + 12345u;
            in[i] = static_cast<unsigned char>(x >> 16);
        }
        std::fwrite(in, 1, n, raw);
        size_t o = 0;
        for (size_t i = 0; i < n; i += 3) {
            // Bytes past the end count as zero, and the matching characters become '=' below. Of
            // 50,000,000 bytes the last line holds 56, that is 18 full groups and two bytes, so it
            // ends in one '='.
            unsigned b0 = in[i], b1 = i + 1 < n ? in[i + 1] : 0, b2 = i + 2 < n ? in[i + 2] : 0;
            // Three bytes are cut into four 6-bit indexes: 1, 2, 3 gives 0, 16, 8 and 3.
            line[o++] = szBASE64CODE[b0 >> 2];
            line[o++] = szBASE64CODE[((b0 & 3) << 4) | (b1 >> 4)];
            line[o++] = i + 1 < n ? szBASE64CODE[((b1 & 15) << 2) | (b2 >> 6)] : '=';
            line[o++] = i + 2 < n ? szBASE64CODE[b2 & 63] : '=';
        }
        line[o++] = '\r';
        line[o++] = '\n';
        std::fwrite(line, 1, o, msg);
        done += n;
    }
    std::fprintf(msg, "\r\n--%s--\r\n", szBoundary);
    // Buffered data may reach the disk only at fclose, so a full disk can first show here.
    if (std::fclose(msg) != 0 || std::fclose(raw) != 0) Fail("generate");
}

// status is the exit code, or 128 plus the signal number when a signal ended the child: 137 for
// signal 9.
struct RunResult {
    double seconds;
    long maxrssKb;
    int status;
};

// The time runs from before fork until the child is reaped, so program start and exit are part of
// it for every decoder alike.
RunResult RunChild(const std::vector<std::string>& argv) {
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid < 0) Fail("fork");
    if (pid == 0) {
        // Keeps the decoder's messages out of the benchmark's own output.
        int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when execvp fails. _exit leaves the stdio buffers copied by fork unflushed,
        // so that pending output is not printed twice.
        _exit(127);
    }
    int status = 0;
    struct rusage ru {};
    // wait4 reports the usage of this one child; RUSAGE_CHILDREN would give the largest peak among
    // those reaped so far.
    if (wait4(pid, &status, 0, &ru) != pid) Fail("wait4");
    auto t1 = std::chrono::steady_clock::now();
    return {std::chrono::duration<double>(t1 - t0).count(), ru.ru_maxrss,
            WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)};
}

bool SameFile(const std::string& a, const std::string& b) {
    FILE* fa = std::fopen(a.c_str(), "rb");
    FILE* fb = std::fopen(b.c_str(), "rb");
    // A file that cannot be opened makes the result false, so a missing output counts as
    // different.
    bool same = fa && fb;
    std::vector<char> ba(1 << 16), bb(1 << 16);
    while (same) {
        size_t na = std::fread(ba.data(), 1, ba.size(), fa);
        size_t nb = std::fread(bb.data(), 1, bb.size(), fb);
        // Equal counts are checked first, so memcmp compares only bytes both reads delivered;
        // files of different length fail here.
        same = na == nb && std::memcmp(ba.data(), bb.data(), na) == 0;
        if (na == 0) break;
    }
    if (fa) std::fclose(fa);
    if (fb) std::fclose(fb);
    return same;
}

struct Side {
    const char* name;
    std::vector<std::string> argv;
    std::string output;
    std::vector<double> seconds;
    long kb = 0;
};

// The four decoders take turns, each run checked against the original.
std::vector<Side> Measure(const std::string& self, const std::string& dir, size_t nBytes) {
    const std::string message = dir + "/message.txt";
    const std::string original = dir + "/original.bin";
    const std::string munpackDir = dir + "/munpack";
    Generate(message, original, nBytes);
    std::vector<Side> sides = {
        {"ours", {self, "--decode", message, dir + "/ours.bin"}, dir + "/ours.bin", {}},
        {"through the MIME parser", {self, "--decode-mime", message, dir + "/mime.bin"}, dir + "/mime.bin", {}},
        {"as the viewer saves", {self, "--decode-viewer", message, dir + "/viewer.bin"}, dir + "/viewer.bin", {}},
        {"munpack", {"munpack", "-q", "-f", "-C", munpackDir, message}, munpackDir + "/data.bin", {}}};
    std::vector<std::function<bool(bool)>> turns;
    for (Side& x : sides)
        turns.push_back([&x, &original, &munpackDir](bool bCounted) {
            std::filesystem::remove_all(munpackDir);
            std::filesystem::create_directories(munpackDir);
            std::filesystem::remove(x.output);
            RunResult r = RunChild(x.argv);
            if (r.status != 0 || !SameFile(x.output, original)) {
                std::fprintf(stderr, "%s: status %d, or the decoded file differs from the original\n", x.name,
                             r.status);
                return false;
            }
            if (bCounted) x.seconds.push_back(r.seconds);
            x.kb = std::max(x.kb, r.maxrssKb);
            return true;
        });
    if (!bench::InTurns(bench::Runs(), turns)) std::exit(1);
    return sides;
}

void Report(const char* pszSize, const std::vector<Side>& sides) {
    const double munpack = bench::Median(sides.back().seconds);
    std::printf("  %s:\n", pszSize);
    for (const Side& x : sides)
        std::printf("    %-24s %s, %.2f of munpack, peak memory (ru_maxrss) %ld KB\n", x.name,
                    bench::Spread(x.seconds).c_str(), bench::Median(x.seconds) / munpack, x.kb);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--decode") == 0) return DecodeMessage(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "--decode-mime") == 0) return DecodeMessageMIME(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "--decode-viewer") == 0) return DecodeMessageViewer(argv[2], argv[3]);

    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) Fail("readlink");
    self[n] = 0;
    char tmpl[] = "/tmp/benchb64XXXXXX";
    if (!mkdtemp(tmpl)) Fail("mkdtemp");
    const std::string dir = tmpl;

    std::vector<Side> big = Measure(self, dir, 50u * 1000 * 1000);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::vector<Side> small = Measure(self, dir, 5u * 1000 * 1000);
    std::filesystem::remove_all(dir);

    std::printf("base64 attachment decoded to a file, medians (fastest-slowest) of %d runs after a warm-up round; %s\n",
                bench::Runs(), bench::Machine().c_str());
    Report("50 MB", big);
    Report(" 5 MB", small);
    return 0;
}
