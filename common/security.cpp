// Secure-connection helpers shared by the protocol clients.
#include "security.h"

#include <cstring>
#include <win/securesock.h>

#include "cbase64.h"

SECURITY SecurityFromInt(int i) {
    return i == SECURITY_TLS ? SECURITY_TLS : i == SECURITY_STARTTLS ? SECURITY_STARTTLS : SECURITY_NONE;
}

BOOL EncodeBase64Text(const char* p, size_t n, char* out, size_t outSize) {
    const unsigned char* in = reinterpret_cast<const unsigned char*>(p);
    size_t need = (n + 2) / 3 * 4 + 1;
    if (outSize < need) {
        if (outSize) out[0] = '\0';
        return FALSE;
    }
    char* o = out;
    for (size_t i = 0; i < n; i += 3) {
        unsigned v = static_cast<unsigned>(in[i]) << 16;
        if (i + 1 < n) v |= static_cast<unsigned>(in[i + 1]) << 8;
        if (i + 2 < n) v |= in[i + 2];
        *o++ = szBASE64CODE[(v >> 18) & 63];
        *o++ = szBASE64CODE[(v >> 12) & 63];
        *o++ = i + 1 < n ? szBASE64CODE[(v >> 6) & 63] : '=';
        *o++ = i + 2 < n ? szBASE64CODE[v & 63] : '=';
    }
    *o = '\0';
    return TRUE;
}

void WipeMemory(void* p, size_t n) {
    volatile unsigned char* v = static_cast<volatile unsigned char*>(p);
    while (n--) *v++ = 0;
}

void WipeString(char* psz) {
    if (psz) WipeMemory(psz, std::strlen(psz));
}
