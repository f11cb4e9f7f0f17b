// The controls' code page, GetACP's answer. UTF-8 (a 32-bit program whose
// manifest asks for it): a byte
// that is not part of a well-formed sequence becomes U+FFFD followed by one
// of the variation selectors U+E0100..U+E017F that records the byte. The
// pair draws as one replacement mark (the selector has no glyph of its own
// and does not move the caret), and the byte comes back unchanged on the
// way out. So that the mapping stays one to one, a well-formed selector of
// that range right after a U+FFFD is escaped byte by byte too. The Western
// 8-bit code page (the 16-bit personality, a program without that manifest)
// keeps one byte per character: byte b is U+00bb.
#include "form.h"

#include <cstdint>
#include <cstring>

namespace platform::ui {

#if !defined(WIN16)
namespace {

constexpr char32_t kMark = 0xfffd;
constexpr char32_t kFirstTag = 0xe0100;  // stands for byte 0x80

bool IsTag(char32_t c) { return c >= kFirstTag && c < kFirstTag + 0x80; }

// The code point of the well-formed sequence at s (n bytes left) and its
// length, or 0 when the byte at s starts no such sequence.
int Sequence(const unsigned char* s, size_t n, char32_t* cp) {
    unsigned char b = s[0];
    int len;
    char32_t c, min;
    if (b < 0x80) {
        *cp = b;
        return 1;
    }
    if (b >= 0xc2 && b <= 0xdf) len = 2, c = b & 0x1f, min = 0x80;
    else if (b >= 0xe0 && b <= 0xef) len = 3, c = b & 0x0f, min = 0x800;
    else if (b >= 0xf0 && b <= 0xf4) len = 4, c = b & 0x07, min = 0x10000;
    else return 0;
    if (n < static_cast<size_t>(len)) return 0;
    for (int i = 1; i < len; ++i) {
        if ((s[i] & 0xc0) != 0x80) return 0;
        c = (c << 6) | (s[i] & 0x3f);
    }
    if (c < min || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) return 0;
    *cp = c;
    return len;
}

void Put(QString& out, char32_t c) {
    if (c < 0x10000) {
        out += QChar(static_cast<char16_t>(c));
    } else {
        out += QChar(QChar::highSurrogate(c));
        out += QChar(QChar::lowSurrogate(c));
    }
}

void Escape(QString& out, unsigned char b) {
    Put(out, kMark);
    Put(out, kFirstTag + (b - 0x80));
}

void PutUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xe0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
}

// The code point at q[i] (a lone surrogate reads as U+FFFD) and its width.
char32_t At(QStringView q, qsizetype i, int* width) {
    char16_t u = q[i].unicode();
    *width = 1;
    if (QChar::isHighSurrogate(u) && i + 1 < q.size() && QChar::isLowSurrogate(q[i + 1].unicode())) {
        *width = 2;
        return QChar::surrogateToUcs4(u, q[i + 1].unicode());
    }
    return QChar::isSurrogate(u) ? kMark : u;
}

// Walks the text as the bytes it stands for: emit(byte) for an escaped
// byte, code(c) for a character to be written in UTF-8.
template <typename Byte, typename Code>
void Walk(QStringView q, Byte byte, Code code) {
    for (qsizetype i = 0; i < q.size();) {
        int w;
        char32_t c = At(q, i, &w);
        if (c == kMark && i + w < q.size()) {
            int w2;
            char32_t t = At(q, i + w, &w2);
            if (IsTag(t)) {
                byte(static_cast<unsigned char>(0x80 + (t - kFirstTag)));
                i += w + w2;
                continue;
            }
        }
        code(c);
        i += w;
    }
}

QString Utf8ToQ(const char* s, size_t n) {
    QString out;
    out.reserve(static_cast<qsizetype>(n));
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    // Well-formed runs, the whole of most text, go across in one step
    // through the toolkit's own decoder; only the bytes that need escaping
    // are handled one by one.
    size_t from = 0, i = 0;
    bool afterMark = false;
    auto flush = [&] {
        if (i > from) out += QString::fromUtf8(s + from, static_cast<qsizetype>(i - from));
    };
    while (i < n) {
        if (p[i] < 0x80) {
            // Eight bytes at a time through ASCII.
            uint64_t w;
            while (i + 8 <= n && (std::memcpy(&w, p + i, 8), (w & 0x8080808080808080ull) == 0)) i += 8;
            while (i < n && p[i] < 0x80) ++i;
            afterMark = false;
            continue;
        }
        char32_t c;
        int len = Sequence(p + i, n - i, &c);
        if (len != 0 && !(afterMark && IsTag(c))) {
            afterMark = c == kMark;
            i += static_cast<size_t>(len);
            continue;
        }
        flush();
        int count = len == 0 ? 1 : len;
        for (int k = 0; k < count; ++k) Escape(out, p[i + k]);
        i += static_cast<size_t>(count);
        from = i;
        afterMark = false;  // an escape ends in its selector
    }
    if (from == 0 && i == n && out.isEmpty()) return QString::fromUtf8(s, static_cast<qsizetype>(n));
    flush();
    return out;
}

QString Utf8Shown(QStringView q) {
    QString out;
    out.reserve(q.size());
    for (qsizetype i = 0; i < q.size();) {
        int w;
        char32_t c = At(q, i, &w);
        Put(out, c);
        i += w;
        if (c == kMark && i < q.size() && IsTag(At(q, i, &w))) i += w;  // the byte it records stays behind
    }
    return out;
}

std::string Utf8FromQ(QStringView q) {
    std::string out;
    out.reserve(static_cast<size_t>(q.size()));
    Walk(q, [&](unsigned char b) { out += static_cast<char>(b); }, [&](char32_t c) { PutUtf8(out, c); });
    return out;
}

// A tight loop: the edit control counts the bytes of every line it holds.
size_t Utf8ByteLength(QStringView q) {
    const char16_t* d = q.utf16();
    qsizetype len = q.size();
    size_t n = 0;
    for (qsizetype i = 0; i < len; ++i) {
        char16_t u = d[i];
        if (u < 0x80) {
            ++n;
        } else if (u < 0x800) {
            n += 2;
        } else if (QChar::isHighSurrogate(u) && i + 1 < len && QChar::isLowSurrogate(d[i + 1])) {
            n += 4;
            ++i;
        } else if (u == kMark && i + 2 < len && d[i + 1] == QChar::highSurrogate(kFirstTag) &&
                   d[i + 2] >= QChar::lowSurrogate(kFirstTag) && d[i + 2] < QChar::lowSurrogate(kFirstTag) + 0x80) {
            ++n;  // an escaped byte
            i += 2;
        } else {
            n += 3;  // a lone surrogate goes out as U+FFFD
        }
    }
    return n;
}

qsizetype Utf8CharsForBytes(QStringView q, size_t bytes) {
    size_t n = 0;
    qsizetype i = 0;
    while (i < q.size() && n < bytes) {
        int w;
        char32_t c = At(q, i, &w);
        if (c == kMark && i + w < q.size()) {
            int w2;
            if (IsTag(At(q, i + w, &w2))) {
                n += 1;
                i += w + w2;
                continue;
            }
        }
        n += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        i += w;
    }
    return i;
}

}  // namespace
#endif

namespace {

QString ByteToQ(const char* s, size_t n) { return QString::fromLatin1(s, static_cast<qsizetype>(n)); }

std::string ByteFromQ(QStringView q) {
    std::string out;
    out.reserve(static_cast<size_t>(q.size()));
    for (QChar c : q) out += c.unicode() <= 0xff ? static_cast<char>(c.unicode()) : '?';
    return out;
}

#if !defined(WIN16)
// Asked once: the answer holds for the program's life.
bool Utf8() {
    static const bool utf8 = GetACP() == CP_UTF8;
    return utf8;
}
#endif

}  // namespace

QString ToQ(const char* s, size_t n) {
#if !defined(WIN16)
    if (Utf8()) return Utf8ToQ(s, n);
#endif
    return ByteToQ(s, n);
}

std::string FromQ(QStringView q) {
#if !defined(WIN16)
    if (Utf8()) return Utf8FromQ(q);
#endif
    return ByteFromQ(q);
}

size_t ByteLength(QStringView q) {
#if !defined(WIN16)
    if (Utf8()) return Utf8ByteLength(q);
#endif
    return static_cast<size_t>(q.size());
}

qsizetype CharsForBytes(QStringView q, size_t bytes) {
#if !defined(WIN16)
    if (Utf8()) return Utf8CharsForBytes(q, bytes);
#endif
    return std::min(q.size(), static_cast<qsizetype>(bytes));
}

QString Shown(QStringView q) {
#if !defined(WIN16)
    if (Utf8()) return Utf8Shown(q);
#endif
    return q.toString();
}

}  // namespace platform::ui
