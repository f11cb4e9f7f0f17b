// Address texts and byte order: inet_addr, inet_ntoa, htons and friends.
#include <cstdio>

#include "winsock.h"

namespace {

int DigitValue(char c, int base) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else return -1;
    return v < base ? v : -1;
}

// One part of a dotted address: decimal, octal with a leading 0, or
// hexadecimal with 0x. Returns false for anything else.
bool ReadPart(const char*& p, uint64_t* value) {
    int base = 10;
    if (*p == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    } else if (*p == '0') {
        base = 8;
    }
    if (DigitValue(*p, base) < 0) {
        // A lone "0" is a part; "0x" or an "8" in octal is not.
        return false;
    }
    uint64_t v = 0;
    int d;
    while ((d = DigitValue(*p, base)) >= 0) {
        v = v * base + d;
        if (v > 0xffffffffu) return false;
        ++p;
    }
    if (*p >= '0' && *p <= '9') return false;  // 8 or 9 in an octal part
    *value = v;
    return true;
}

}  // namespace

// Winsock's rules: "a.b.c.d", "a.b.c" (c fills 16 bits), "a.b" (b fills 24
// bits) or "a" (32 bits), each part in C notation; trailing blanks are
// allowed. Anything else, the empty text included, is INADDR_NONE.
unsigned long inet_addr(const char* cp) {
    if (!cp) return INADDR_NONE;
    uint64_t parts[4];
    int n = 0;
    const char* p = cp;
    for (;;) {
        if (n == 4 || !ReadPart(p, &parts[n])) return INADDR_NONE;
        ++n;
        if (*p != '.') break;
        ++p;
    }
    while (*p == ' ' || *p == '\t') ++p;
    if (*p) return INADDR_NONE;
    uint64_t addr;
    switch (n) {
    case 1:
        addr = parts[0];
        break;
    case 2:
        if (parts[0] > 0xff || parts[1] > 0xffffff) return INADDR_NONE;
        addr = parts[0] << 24 | parts[1];
        break;
    case 3:
        if (parts[0] > 0xff || parts[1] > 0xff || parts[2] > 0xffff) return INADDR_NONE;
        addr = parts[0] << 24 | parts[1] << 16 | parts[2];
        break;
    default:
        for (int i = 0; i < 4; ++i)
            if (parts[i] > 0xff) return INADDR_NONE;
        addr = parts[0] << 24 | parts[1] << 16 | parts[2] << 8 | parts[3];
        break;
    }
    return htonl(static_cast<uint32_t>(addr));
}

char* inet_ntoa(struct in_addr in) {
    static char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", in.S_un.S_un_b.s_b1, in.S_un.S_un_b.s_b2,
                  in.S_un.S_un_b.s_b3, in.S_un.S_un_b.s_b4);
    return text;
}

#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
u_short htons(u_short hostshort) { return hostshort; }
uint32_t htonl(uint32_t hostlong) { return hostlong; }
#else
u_short htons(u_short hostshort) {
    return static_cast<u_short>(((hostshort & 0xff) << 8) | ((hostshort >> 8) & 0xff));
}
uint32_t htonl(uint32_t hostlong) {
    return ((hostlong & 0xffu) << 24) | ((hostlong & 0xff00u) << 8) | ((hostlong >> 8) & 0xff00u) |
           (hostlong >> 24);
}
#endif

u_short ntohs(u_short netshort) { return htons(netshort); }

uint32_t ntohl(uint32_t netlong) { return htonl(netlong); }
