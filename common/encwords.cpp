// Encoded words of RFC 2047 in header texts, decoded for display (see
// charset.h).
#include <cstring>
#include <string>
#include <vector>

#include "charset.h"
#include "charsettext.h"

using namespace charsettext;

namespace {

struct Word {
    size_t nStart, nEnd;  // the word's bytes in the text
    std::string strCharset;
    std::string strBytes;  // decoded, still in the charset
};

bool DecodeQ(const std::string& s, std::string& out) {
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '_') {
            out += ' ';
        } else if (s[i] == '=') {
            int v = HexByte(s, i + 1);
            if (v < 0) return false;
            out += static_cast<char>(v);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return true;
}

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Padding may be missing, as some senders leave it out; anything else that
// is not base64 makes the word malformed.
bool DecodeB(const std::string& s, std::string& out) {
    size_t n = s.size();
    while (n > 0 && s[n - 1] == '=') --n;
    if (s.size() - n > 2) return false;
    unsigned acc = 0;
    int bits = 0;
    for (size_t i = 0; i < n; ++i) {
        int v = Base64Value(s[i]);
        if (v < 0) return false;
        acc = (acc << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xff);
        }
    }
    return n % 4 != 1;
}

// The encoded word that starts at text[i] ("=?"), if it is one.
bool ParseWord(const std::string& text, size_t i, Word* pw) {
    size_t q1 = text.find('?', i + 2);
    if (q1 == std::string::npos || q1 + 3 >= text.size() || text[q1 + 2] != '?') return false;
    char enc = Lower(text[q1 + 1]);
    if (enc != 'q' && enc != 'b') return false;
    size_t end = text.find("?=", q1 + 3);
    if (end == std::string::npos) return false;
    std::string charset = text.substr(i + 2, q1 - i - 2);
    std::string payload = text.substr(q1 + 3, end - q1 - 3);
    for (char c : charset + payload)
        if (IsBlank(c) || c == '?') return false;
    if (size_t star = charset.find('*'); star != std::string::npos) charset.resize(star);  // a language follows
    if (charset.empty()) return false;
    pw->nStart = i;
    pw->nEnd = end + 2;
    pw->strCharset = CleanName(charset.c_str());
    pw->strBytes.clear();
    return enc == 'q' ? DecodeQ(payload, pw->strBytes) : DecodeB(payload, pw->strBytes);
}

// The decoded bytes of a run of words in one charset, as UTF-8 with
// control characters made spaces; FALSE when the charset is unknown.
BOOL WordsToUTF8(const std::string& strCharset, const std::string& strBytes, std::string& strOut) {
    std::string utf8;
    if (!ConvertToUTF8(strCharset.c_str(), strBytes, utf8)) return FALSE;
    for (char& c : utf8)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    strOut += utf8;
    return TRUE;
}

}  // namespace

std::string DecodeHeaderText(LPCSTR pszText) {
    if (!pszText || !std::strstr(pszText, "=?")) return pszText ? pszText : "";
    std::string text = pszText;
    std::string out;
    size_t i = 0;        // copied up to here
    size_t scan = 0;
    while ((scan = text.find("=?", scan)) != std::string::npos) {
        Word w;
        if (!ParseWord(text, scan, &w)) {
            scan += 2;
            continue;
        }
        // The word and the ones that follow it with only blanks between,
        // decoded together while they share a charset.
        out.append(text, i, w.nStart - i);
        std::vector<Word> run{w};
        size_t next = w.nEnd;
        for (;;) {
            size_t k = next;
            while (k < text.size() && IsBlank(text[k])) ++k;
            Word w2;
            if (k == next || k >= text.size() || text.compare(k, 2, "=?") != 0 || !ParseWord(text, k, &w2)) break;
            run.push_back(w2);
            next = w2.nEnd;
        }
        for (size_t a = 0; a < run.size();) {
            size_t b = a;
            std::string bytes;
            while (b < run.size() && run[b].strCharset == run[a].strCharset) bytes += run[b++].strBytes;
            if (!WordsToUTF8(run[a].strCharset, bytes, out)) {
                // Unknown charset: the words as written, with their blanks.
                out.append(text, run[a].nStart, run[b - 1].nEnd - run[a].nStart);
                if (b < run.size()) out.append(text, run[b - 1].nEnd, run[b].nStart - run[b - 1].nEnd);
            }
            a = b;
        }
        i = scan = next;
    }
    out.append(text, i, std::string::npos);
    return out;
}
