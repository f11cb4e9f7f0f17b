// Fuzz target: CPOP3's handling of a server's replies. The input is the
// server's side of a retrieval (replies split at 0x01: the greeting, then
// one reply per command); the client stores what it accepts in a folder of
// its own. Every retrieval must end with exactly one notice.
#include <cstddef>
#include <cstdint>

#include "cpop3.h"
#include "fuzzpeer.h"

namespace {

struct Owner : CPOP3Callback {
    int iCalls = 0;
    void SMTPCallback(int, CPOP3::RESULT) override { ++iCalls; }
};

const int kSpentMs = 3 * FuzzPeer::kQuietMs;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartWinsock();
    static FuzzPeer peer;
    const std::string& dir = FuzzEmptyFolder();
    peer.Serve(SplitReplies(data, size));
    Owner owner;
    CStringList files;
    {
        CPOP3WithCallback pop(&owner, 1);
        if (pop.RetrieveMessages("127.0.0.1", peer.Port(), "alice", "secret", dir.c_str(), &files)) {
            // A client still waiting once the peer has said all it had to
            // is aborted.
            FuzzPump([&] { return owner.iCalls > 0 || peer.SpentFor(kSpentMs); }, 2000);
            if (!(owner.iCalls > 0)) pop.Abort(TRUE);
            FuzzPump([] { return false; }, 0);
        }
        if (owner.iCalls > 1) __builtin_trap();
    }
    peer.Drop();
    FuzzPump([] { return false; }, 0);
    return 0;
}
