// A host entry laid out inside the caller's buffer (see hostent.h).
#include "hostent.h"

#include <cstring>

#include "winsock.h"

namespace platform {
namespace {

size_t AlignUp(size_t n, size_t a) { return (n + a - 1) / a * a; }

}  // namespace

// Layout: hostent | alias pointers, null | address pointers, null |
// 4-byte addresses | official name | alias names. The caller's buffer may
// sit anywhere, so everything is stored with memcpy.
int LayOutHostEntry(char* buf, int buflen, const dns::Answer& answer) {
    const size_t ptr = sizeof(char*);
    size_t aliasesAt = AlignUp(sizeof(hostent), ptr);
    size_t addrPtrsAt = aliasesAt + (answer.aliases.size() + 1) * ptr;
    size_t addrsAt = addrPtrsAt + (answer.addrs.size() + 1) * ptr;
    size_t nameAt = addrsAt + answer.addrs.size() * 4;
    size_t end = nameAt + answer.name.size() + 1;
    for (const std::string& a : answer.aliases) end += a.size() + 1;
    if (end > 0xffff) end = 0xffff;  // the reply has 16 bits for it; never fits
    if (!buf || buflen < 0 || end > static_cast<size_t>(buflen) || end == 0xffff) return static_cast<int>(end);

    auto putPtr = [&](size_t at, char* p) { std::memcpy(buf + at, &p, ptr); };
    size_t text = nameAt;
    auto putText = [&](const std::string& s) {
        char* where = buf + text;
        std::memcpy(where, s.c_str(), s.size() + 1);
        text += s.size() + 1;
        return where;
    };

    hostent he{};
    he.h_name = putText(answer.name);
    he.h_aliases = reinterpret_cast<char**>(buf + aliasesAt);
    he.h_addrtype = AF_INET;
    he.h_length = 4;
    he.h_addr_list = reinterpret_cast<char**>(buf + addrPtrsAt);
    for (size_t i = 0; i < answer.aliases.size(); ++i) putPtr(aliasesAt + i * ptr, putText(answer.aliases[i]));
    putPtr(aliasesAt + answer.aliases.size() * ptr, nullptr);
    for (size_t i = 0; i < answer.addrs.size(); ++i) {
        std::memcpy(buf + addrsAt + i * 4, &answer.addrs[i], 4);
        putPtr(addrPtrsAt + i * ptr, buf + addrsAt + i * 4);
    }
    putPtr(addrPtrsAt + answer.addrs.size() * ptr, nullptr);
    std::memcpy(buf, &he, sizeof he);
    return static_cast<int>(end);
}

}  // namespace platform
