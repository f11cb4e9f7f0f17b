// How fast each connection's peer answers, so that the wait for an answer
// that comes within microseconds does not sleep: waking a sleeping thread
// costs tens of microseconds, which a peer on this machine or the next
// answers within.
#include <algorithm>
#include <chrono>

#include "platform/reactor.h"
#include "socktable.h"

namespace platform::ws {
namespace {

// An answer expected within this is waited for without sleeping, at most
// twice the peer's usual time.
constexpr int64_t kMaxSpinUs = 500;

int64_t NowUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void NoteSent(Sock* s) {
    if (!s->hwnd || !(s->events & FD_READ)) return;
    int64_t now = NowUs();
    if (s->sentUs == 0) s->sentUs = now;
    if (s->answerUs > 0 && s->answerUs <= kMaxSpinUs) ReactorExpectWithin(std::min(s->answerUs * 2, kMaxSpinUs));
}

void NoteAnswer(Sock* s) {
    if (s->sentUs == 0) return;
    int64_t took = NowUs() - s->sentUs;
    s->sentUs = 0;
    s->answerUs = s->answerUs ? (s->answerUs * 3 + took) / 4 : took;
}

}  // namespace platform::ws
