// Charset conversion into UTF-8 on glibc's iconv.
#include "win/charconv.h"

#include <iconv.h>

#include <cerrno>

namespace {

iconv_t Cd(HCHARCONV hcc) { return reinterpret_cast<iconv_t>(hcc); }

}  // namespace

HCHARCONV CharConvOpen(const char* pszCharset) {
    if (!pszCharset || !*pszCharset) return nullptr;  // iconv would take the locale's
    iconv_t cd = iconv_open("UTF-8", pszCharset);
    return cd == reinterpret_cast<iconv_t>(-1) ? nullptr : reinterpret_cast<HCHARCONV>(cd);
}

void CharConvClose(HCHARCONV hcc) {
    if (hcc) iconv_close(Cd(hcc));
}

void CharConvFlush(HCHARCONV hcc, std::string& strOut) {
    char buf[64];
    char* out = buf;
    size_t outLeft = sizeof buf;
    iconv(Cd(hcc), nullptr, nullptr, &out, &outLeft);
    strOut.append(buf, static_cast<size_t>(out - buf));
}

int CharConvRun(HCHARCONV hcc, const char** ppIn, const char* pEnd, std::string& strOut) {
    char buf[8192];
    while (*ppIn < pEnd) {
        char* in = const_cast<char*>(*ppIn);
        size_t inLeft = static_cast<size_t>(pEnd - *ppIn);
        char* out = buf;
        size_t outLeft = sizeof buf;
        size_t r = iconv(Cd(hcc), &in, &inLeft, &out, &outLeft);
        int err = r == static_cast<size_t>(-1) ? errno : 0;
        strOut.append(buf, static_cast<size_t>(out - buf));
        *ppIn = in;
        if (err == 0 || err == E2BIG) continue;
        return err == EINVAL ? CHARCONV_INCOMPLETE : CHARCONV_INVALID;
    }
    return CHARCONV_DONE;
}
