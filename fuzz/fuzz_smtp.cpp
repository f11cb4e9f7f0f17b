// Fuzz target: CSMTP's handling of a server's replies (replies split at
// 0x01: the greeting, then one reply per command and one for the text).
// Every exchange must end with exactly one notice.
#include <cstddef>
#include <cstdint>
#include <sstream>

#include "csmtp.h"
#include "fuzzpeer.h"

namespace {

struct Owner : CSMTPCallback {
    int iCalls = 0;
    void SMTPCallback(int, CSMTP::RESULT) override { ++iCalls; }
};

const char kMessage[] =
    "From: me@example.org\r\nTo: you@example.org\r\nSubject: x\r\n\r\n.leading dot\r\nline two\r\n";

const int kSpentMs = 3 * FuzzPeer::kQuietMs;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartWinsock();
    static FuzzPeer peer("DATA");
    peer.Serve(SplitReplies(data, size));
    Owner owner;
    {
        CAddrList rcpts;
        rcpts.Add("you@example.org");
        rcpts.Add("other@example.org");
        std::istringstream in(kMessage);
        CSMTPWithCallback smtp(&owner, 1);
        if (smtp.SendMessage("127.0.0.1", peer.Port(), &in, "me@example.org", &rcpts)) {
            FuzzPump([&] { return owner.iCalls > 0 || peer.SpentFor(kSpentMs); }, 2000);
            if (!(owner.iCalls > 0)) smtp.Abort(TRUE);
            FuzzPump([] { return false; }, 0);
        }
        if (owner.iCalls > 1) __builtin_trap();
    }
    peer.Drop();
    FuzzPump([] { return false; }, 0);
    return 0;
}
