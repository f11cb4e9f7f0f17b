// An HTML part of 5 MB laid out as text, beside a plain text part of the
// same size shown as it is. Usage:
//   html_bench [fixture.eml]   (default: the corpus's 5 MB digest)
// Prints the median of five runs of each: the conversion alone (charset,
// parse, layout and wrapping at 80 columns, against converting the plain
// text from its charset), then the viewer opening each message (WM_MDICREATE
// until it returns, the part shown).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "charset.h"
#include "cmime.h"
#include "htmltext.h"
#include "bodypart.h"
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
    size_t nShown = 0;
    for (int run = 0; run < 5; ++run) {
        vHtml.push_back(bench::Seconds([&] {
            BOOL bUnknown;
            CHTMLText text;
            text.Parse(HTMLBodyToUTF8(html, charset.c_str(), &bUnknown));
            nShown = text.Wrap(80).size();
        }));
        vPlain.push_back(bench::Seconds([&] {
            CCharsetConverter converter;
            converter.Open("utf-8");
            std::string out;
            converter.Convert(plain.data(), plain.size(), out);
            converter.Finish(out);
        }));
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
    for (int run = 0; run < 5; ++run) {
        for (const char* name : {"html.txt", "plain.txt"}) {
            HWND h = nullptr;
            double s = bench::Seconds([&] { h = host.Open(name); });
            if (!h) return 1;
            host.Close(h);
            (name[0] == 'h' ? vViewHtml : vViewPlain).push_back(s);
        }
    }
    std::printf("viewer opening it: HTML %s; plain %s; peak RSS %ld KB\n", bench::MedianAndSpread(vViewHtml).c_str(),
                bench::MedianAndSpread(vViewPlain).c_str(), bench::PeakKilobytes());
    return 0;
}
