// WSAAsyncGetHostByName and WSACancelAsyncRequest: lookups answered from the
// reactor (c-ares, or no name server at all for a dotted address or
// "localhost") and posted to the caller's window with the entry in the
// caller's buffer. A lookup ends within its own time limit: a name server
// that never answers is reported as one (WSATRY_AGAIN), before the caller's
// wait for its mail or news server runs out and blames that server.
#include "hostlookup.h"

#include <strings.h>

#include <unordered_map>

#include "aresdriver.h"
#include "hostent.h"
#include "platform/netfault.h"
#include "platform/reactor.h"
#include "socktable.h"

namespace platform {
namespace {

// Long enough for the resolver to ask again and to try a second name
// server; well inside the programs' 60 seconds for a server's answer.
constexpr int kLookupTimeoutMs = 20000;

struct Request {
    HWND hwnd;
    UINT msg;
    char* buf;
    int buflen;
    uint64_t dnsId = 0;  // the c-ares lookup, if any
    uint64_t timer = 0;  // the answer without one, or the lookup's time limit
};

std::unordered_map<unsigned, Request>& Requests() {
    static auto& r = *new std::unordered_map<unsigned, Request>;  // outlives the globals
    return r;
}

unsigned sg_nextHandle = 1;
constexpr unsigned kLastHandle = 0xffff;

// Handles go round like socket numbers, so that a late completion of a
// cancelled request does not meet a new one.
unsigned NewHandle() {
    auto& r = Requests();
    while (r.count(sg_nextHandle)) sg_nextHandle = sg_nextHandle >= kLastHandle ? 1 : sg_nextHandle + 1;
    unsigned h = sg_nextHandle;
    sg_nextHandle = sg_nextHandle >= kLastHandle ? 1 : sg_nextHandle + 1;
    return h;
}

int WSAErrorOf(dns::Status s) {
    switch (s) {
    case dns::Status::Ok: return 0;
    case dns::Status::NotFound: return WSAHOST_NOT_FOUND;
    case dns::Status::NoData: return WSANO_DATA;
    case dns::Status::TryAgain: return WSATRY_AGAIN;
    case dns::Status::NoMemory: return WSAENOBUFS;
    default: return WSANO_RECOVERY;
    }
}

void Complete(unsigned handle, const dns::Answer& answer) {
    auto it = Requests().find(handle);
    if (it == Requests().end()) return;
    Request req = it->second;
    Requests().erase(it);
    if (req.dnsId) dns::Cancel(req.dnsId);
    if (req.timer) ReactorCancelTimer(req.timer);
    int error = WSAErrorOf(answer.status);
    int len = 0;
    if (!error) {
        len = LayOutHostEntry(req.buf, req.buflen, answer);
        // Too small: the reply carries the size that would have done.
        if (len > req.buflen) error = WSAENOBUFS;
    }
    PostMessage(req.hwnd, req.msg, static_cast<WPARAM>(handle), WSAMAKEASYNCREPLY(len, error));
}

// A dotted address or "localhost" needs no name server.
bool AnswerWithoutDns(const char* name, dns::Answer* a) {
    unsigned long addr = inet_addr(name);
    if (addr != INADDR_NONE) {
        a->name = name;
    } else if (strcasecmp(name, "localhost") == 0) {
        a->name = "localhost";
        addr = htonl(INADDR_LOOPBACK);
    } else {
        return false;
    }
    a->status = dns::Status::Ok;
    a->addrs.push_back(static_cast<uint32_t>(addr));
    return true;
}

}  // namespace

void CancelAllLookups() {
    for (auto& [handle, req] : Requests()) {
        if (req.dnsId) dns::Cancel(req.dnsId);
        if (req.timer) ReactorCancelTimer(req.timer);
    }
    Requests().clear();
}

}  // namespace platform

using namespace platform;

HANDLE WSAAsyncGetHostByName(HWND hWnd, UINT wMsg, const char* name, char* buf, int buflen) {
    if (!ws::Started()) {
        ws::SetError(WSANOTINITIALISED);
        return nullptr;
    }
    if (!name || !buf || buflen < 0) {
        ws::SetError(WSAEFAULT);
        return nullptr;
    }
    if (Requests().size() >= kLastHandle) {
        ws::SetError(WSAENOBUFS);
        return nullptr;
    }
    unsigned handle = NewHandle();
    Request& req = Requests()[handle];
    req = Request{hWnd, wMsg, buf, buflen};
    dns::Answer direct;
    if (AnswerWithoutDns(name, &direct)) {
        // Still answered from the loop, after this call has returned.
        req.timer = ReactorAddTimer(0, [handle, direct] { Complete(handle, direct); });
    } else {
        dns::Answer none;
        none.status = dns::Status::TryAgain;
        req.timer = ReactorAddTimer(NetFaultLookupTimeout(kLookupTimeoutMs), [handle, none] { Complete(handle, none); });
        if (!NetFaultLookupSilent(name)) {
            uint64_t id = dns::Lookup(name, [handle](const dns::Answer& a) { Complete(handle, a); });
            Requests()[handle].dnsId = id;
        }
    }
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(handle));
}

int WSACancelAsyncRequest(HANDLE hAsyncTaskHandle) {
    if (!ws::Started()) return ws::Fail(WSANOTINITIALISED);
    unsigned handle = static_cast<unsigned>(reinterpret_cast<uintptr_t>(hAsyncTaskHandle));
    auto it = Requests().find(handle);
    if (it == Requests().end()) return ws::Fail(WSAEINVAL);  // finished, cancelled or unknown
    if (it->second.dnsId) dns::Cancel(it->second.dnsId);
    if (it->second.timer) ReactorCancelTimer(it->second.timer);
    Requests().erase(it);
    return 0;
}
