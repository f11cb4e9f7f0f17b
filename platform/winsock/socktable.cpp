// The table of Winsock sockets and the start-up and last-error state.
#include "socktable.h"

#include <memory>
#include <unordered_map>

#include "platform/reactor.h"
#include "posixsock.h"
#include "tls.h"

namespace platform::ws {
namespace {

int sg_starts = 0;
int sg_lastError = 0;
SOCKET sg_nextId = 1;
// The largest number handed out: below INVALID_SOCKET of either personality.
constexpr SOCKET kLastId = 0xfffe;

std::unordered_map<SOCKET, std::unique_ptr<Sock>>& Table() {
    static auto& t = *new std::unordered_map<SOCKET, std::unique_ptr<Sock>>;  // outlives the globals
    return t;
}

}  // namespace

bool Started() { return sg_starts > 0; }
void AddStart() { ++sg_starts; }
bool DropStart() { return --sg_starts == 0; }

void SetError(int error) { sg_lastError = error; }
int Error() { return sg_lastError; }

int Fail(int error) {
    SetError(error);
    return SOCKET_ERROR;
}

Sock* Lookup(SOCKET s) {
    if (!Started()) {
        SetError(WSANOTINITIALISED);
        return nullptr;
    }
    auto it = Table().find(s);
    if (it == Table().end()) {
        SetError(WSAENOTSOCK);
        return nullptr;
    }
    return it->second.get();
}

Sock* Find(SOCKET s) {
    auto it = Table().find(s);
    return it == Table().end() ? nullptr : it->second.get();
}

Sock* Create(int fd) {
    auto& t = Table();
    if (t.size() >= kMaxSockets) return nullptr;
    // Numbers go round, so that a closed socket's number comes back late.
    while (t.count(sg_nextId)) sg_nextId = sg_nextId >= kLastId ? 1 : sg_nextId + 1;
    SOCKET id = sg_nextId;
    sg_nextId = sg_nextId >= kLastId ? 1 : sg_nextId + 1;
    auto rec = std::make_unique<Sock>();
    rec->id = id;
    rec->fd = fd;
    Sock* p = rec.get();
    t.emplace(id, std::move(rec));
    return p;
}

int Destroy(SOCKET s) {
    auto& t = Table();
    auto it = t.find(s);
    if (it == t.end()) return 0;
    int fd = it->second->fd;
    if (it->second->watched) ReactorUnwatch(fd);
    TlsFree(it->second.get());
    t.erase(it);
    int r = px::Close(fd);
    return r < 0 ? -r : 0;
}

void DestroyAll() {
    auto& t = Table();
    while (!t.empty()) Destroy(t.begin()->first);
}

}  // namespace platform::ws
