// Running the article reader and taking its lines apart.
#include "articlecheck.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <windows.h>
#include <strings.h>

namespace {

std::string Run(const std::string& args, bool* pbOk) {
    // popen hands this line to a shell, which is why the callers put paths and message ids in
    // single quotes.
    std::string command = std::string("/usr/bin/python3 ") + ARTICLES_SCRIPT + " " + args;
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    *pbOk = pipe != nullptr;
    if (!pipe) return output;
    char sz[4096];
    // Reads to end of file before pclose, so the script can finish writing instead of losing its
    // reader midway.
    for (size_t n; (n = fread(sz, 1, sizeof sz, pipe)) > 0;) output.append(sz, n);
    *pbOk = pclose(pipe) == 0;
    // A non-zero exit records a test failure but does not stop here: the caller still gets the
    // output and decides by *pbOk.
    EXPECT_TRUE(*pbOk) << command;
    return output;
}

// Collects six bits per digit and emits a byte whenever eight are held. "QQ==" gives 16 and 16, so
// 1040 in 12 bits; shifted right by 4 that is 65, "A", and the four bits left over are dropped.
std::string FromBase64(const std::string& s) {
    static const std::string kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned uValue = 0;
    int iBits = 0;
    for (char c : s) {
        size_t d = kDigits.find(c);
        // Padding and anything else outside the alphabet is skipped.
        if (d == std::string::npos) continue;
        uValue = (uValue << 6) | static_cast<unsigned>(d);
        if ((iBits += 6) >= 8) out += static_cast<char>((uValue >> (iBits -= 8)) & 0xFF);
    }
    return out;
}

// Each line is a letter, a tab and a value. *pra is reset first, and the result is true only if a
// B line came, so output without a body counts as unread.
bool Parse(const std::string& output, READARTICLE* pra) {
    *pra = READARTICLE();
    bool bBody = false;
    for (size_t at = 0; at < output.size();) {
        size_t end = output.find('\n', at);
        if (end == std::string::npos) end = output.size();
        std::string line = output.substr(at, end - at);
        at = end + 1;
        // An empty body still passes: "B" and the tab make two characters.
        if (line.size() < 2 || line[1] != '\t') continue;
        std::string rest = line.substr(2);
        switch (line[0]) {
        case 'H': {
            size_t tab = rest.find('\t');
            pra->headers.emplace_back(rest.substr(0, tab), tab == std::string::npos ? "" : rest.substr(tab + 1));
            break;
        }
        case 'B': pra->body = FromBase64(rest); bBody = true; break;
        case 'C': pra->charset = rest; break;
        case 'L': pra->iLongestLine = std::stoul(rest); break;
        case 'D': pra->defects.push_back(rest); break;
        }
    }
    return bBody;
}

}  // namespace

std::string READARTICLE::Header(const std::string& name) const {
    for (const auto& h : headers)
        if (strcasecmp(h.first.c_str(), name.c_str()) == 0) return h.second;
    // A missing header and an empty one look alike here; Count tells them apart.
    return "";
}

size_t READARTICLE::Count(const std::string& name) const {
    size_t n = 0;
    for (const auto& h : headers) n += strcasecmp(h.first.c_str(), name.c_str()) == 0;
    return n;
}

bool ReadArticleFile(const std::string& path, READARTICLE* pra) {
    bool bOk = false;
    std::string output = Run("file '" + path + "'", &bOk);
    // When the run fails, Parse is skipped and *pra keeps its old contents.
    return bOk && Parse(output, pra);
}

bool FetchArticle(unsigned short port, const std::string& messageId, READARTICLE* pra) {
    bool bOk = false;
    std::string output = Run("fetch " + std::to_string(port) + " '" + messageId + "'", &bOk);
    return bOk && Parse(output, pra);
}

bool ArticleOnServer(unsigned short port, const std::string& messageId) {
    bool bOk = false;
    std::string output = Run("stat " + std::to_string(port) + " '" + messageId + "'", &bOk);
    return bOk && output == "there\n";
}

std::string CodePageText(const std::string& utf8) {
    if (GetACP() == CP_UTF8) return utf8;
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        // Lead bytes C2 and C3 cover U+0080 to U+00FF. C3 A9 becomes (3 << 6) | 0x29 = 0xE9; other
        // bytes are copied as they are.
        if (c >= 0xC2 && c <= 0xC3 && i + 1 < utf8.size())
            out += static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
        else
            out += static_cast<char>(c);
    }
    return out;
}

std::string AsRead(const std::string& text) {
    std::string out;
    // Drops a CR only when an LF follows, so a lone CR stays.
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}
