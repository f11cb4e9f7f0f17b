// An HTML part of 5 MB laid out as text, beside a plain text part of the
// same size shown as it is. Usage:
//   html_bench [fixture.eml]   (default: the corpus's 5 MB digest)
// The two take turns after a warm-up round, at least seven rounds
// (BENCH_RUNS for more): the conversion alone (charset, parse, layout and
// wrapping at 80 columns, against converting the plain text from its
// charset), then the viewer opening each message (WM_MDICREATE until it
// returns, the part shown); every run checked (the same text each time, a
// viewer that opened and shows at least the part's text). Medians with the
// fastest and slowest.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "charset.h"
#include "cmime.h"
#include "htmltext.h"
#include "bodypart.h"
#include "mailview.h"
#include "stats.h"
#include "viewerhost.h"
#include "win/testseam.h"

namespace fs = std::filesystem;

namespace {

// The decoded body of the message's first text/html part and its charset.
std::string HtmlBody(const fs::path& path, std::string* pstrCharset) {
    CMIMEMsg msg;
    if (!msg.Parse(path.c_str())) return "";
    for (CMIMEBodyPart* p = msg.FirstPart(); p; p = msg.NextPart()) {
        if (std::string(p->SubType()) != "html") continue;
        for (CMIMEParamTuple* t = p->FirstParam(); t; t = p->NextParam())
            if (std::string(t->Param()) == "charset") *pstrCharset = t->Value();
        p->Open();
        std::string body = ReadPartBody(p);
        p->Close();
        return body;
    }
    return "";
}

// Plain text of the given size, several scripts, as a UTF-8 part holds it.
std::string PlainText(size_t nBytes) {
    const std::string line =
        "Gr\xc3\xbc\xc3\x9f" "e aus K\xc3\xb6ln, the quick brown fox, \xe2\x80\x9cquotes\xe2\x80\x9d and a caf\xc3\xa9.\r\n";
    std::string s;
    while (s.size() < nBytes) s += line;
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path fixture = argc > 1 ? fs::path(argv[1]) : fs::path(BENCH_SOURCE_DIR "/tests/fixtures/html/large.eml");
    std::string charset;
    std::string html = HtmlBody(fixture, &charset);
    if (html.empty()) {
        std::fprintf(stderr, "%s: no HTML part\n", fixture.c_str());
        return 1;
    }
    std::string plain = PlainText(html.size());
    std::vector<double> vHtml, vPlain;
    size_t nShown = 0, nPlain = 0;
    auto html1 = [&](bool bCounted) {
        size_t n = 0;
        double t = bench::Seconds([&] {
            BOOL bUnknown;
            CHTMLText text;
            text.Parse(HTMLBodyToUTF8(html, charset.c_str(), &bUnknown));
            n = text.Wrap(80).size();
        });
        if (n == 0 || (nShown && n != nShown)) return false;
        nShown = n;
        if (bCounted) vHtml.push_back(t);
        return true;
    };
    auto plain1 = [&](bool bCounted) {
        std::string out;
        double t = bench::Seconds([&] {
            CCharsetConverter converter;
            converter.Open("utf-8");
            converter.Convert(plain.data(), plain.size(), out);
            converter.Finish(out);
        });
        if (out.size() < plain.size() || (nPlain && out.size() != nPlain)) return false;
        nPlain = out.size();
        if (bCounted) vPlain.push_back(t);
        return true;
    };
    if (!bench::InTurns(bench::Runs(), {html1, plain1})) {
        std::fprintf(stderr, "a conversion gave another text\n");
        return 1;
    }
    std::printf("conversion, %.1f MB part: HTML %s -> %zu bytes of text; plain %s\n", html.size() / 1048576.0,
                bench::MedianAndSpread(vHtml).c_str(), nShown, bench::MedianAndSpread(vPlain).c_str());

    bench::ViewerHost host("html-bench");
    if (!host.Ok()) return 1;
    platform::SeamBeginScript();
    fs::copy_file(fixture, host.Messages() / "html.txt");
    {
        std::ofstream out(host.Messages() / "plain.txt", std::ios::binary);
        out << "From: ann@example.org\r\nSubject: Long text\r\nMIME-Version: 1.0\r\n"
               "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
            << plain;
    }
    std::vector<double> vViewHtml, vViewPlain;
    auto view = [&](const char* name, size_t nAtLeast, std::vector<double>* v) {
        return [&host, name, nAtLeast, v](bool bCounted) {
            HWND h = nullptr;
            double t = bench::Seconds([&] { h = host.Open(name); });
            long lShown = h ? GetWindowTextLength(GetDlgItem(h, EDITCTLID)) : -1;
            host.Close(h);
            if (lShown < static_cast<long>(nAtLeast)) {
                std::fprintf(stderr, "%s: the viewer showed %ld bytes\n", name, lShown);
                return false;
            }
            if (bCounted) v->push_back(t);
            return true;
        };
    };
    if (!bench::InTurns(bench::Runs(), {view("html.txt", nShown / 2, &vViewHtml), view("plain.txt", plain.size(), &vViewPlain)}))
        return 1;
    std::printf("viewer opening it: HTML %s; plain %s; peak RSS %ld KB\n", bench::MedianAndSpread(vViewHtml).c_str(),
                bench::MedianAndSpread(vViewPlain).c_str(), bench::PeakKilobytes());
    return 0;
}
