// The event reactor behind GetMessage: file descriptors and deadlines that
// wake the one thread. Internal to the layer; programs never include it.
#pragma once
#include <cstdint>
#include <functional>

namespace platform {

// Readiness bits passed to and from the reactor (the epoll bits).
enum : uint32_t {
    kReadable = 0x001,  // EPOLLIN
    kWritable = 0x004,  // EPOLLOUT
    kError = 0x008,     // EPOLLERR
    kHangup = 0x010,    // EPOLLHUP
    kPeerClosed = 0x2000  // EPOLLRDHUP
};

using FdHandler = std::function<void(int fd, uint32_t events)>;
using TimerHandler = std::function<void()>;

// Watch fd for the given readiness bits (level-triggered); the handler runs
// from inside GetMessage/PeekMessage on the one thread. Watching a watched fd
// again replaces its bits and handler.
bool ReactorWatch(int fd, uint32_t events, FdHandler handler);
// Change only the bits of a watched fd (0 stops reporting without forgetting).
bool ReactorModify(int fd, uint32_t events);
void ReactorUnwatch(int fd);

// One-shot deadlines in milliseconds from now; returns an id for cancelling.
uint64_t ReactorAddTimer(int64_t ms, TimerHandler handler);
void ReactorCancelTimer(uint64_t id);

// Wait at most timeoutMs (-1: until something happens) and run the handlers
// of what became ready and of expired deadlines. Returns true if any ran.
// Deadlines are on the layer's clock (platform/clock.h).
bool ReactorRunOnce(int timeoutMs);
// How many handlers have run so far: a caller can tell whether a turn did
// anything, also when the toolkit ran it.
uint64_t ReactorHandlersRun();
// Whether a watched socket holds bytes it has not sent yet (TCP keeps a
// small write back until the peer acknowledges the one before): they will
// come without anything else happening first.
bool ReactorBytesHeldBack();

// The epoll descriptor itself (readable when a watched fd is ready), and the
// milliseconds until the next deadline (-1: none), so that another event loop
// (Qt's) can wait on the reactor's behalf.
int ReactorFd();
int ReactorNextTimeoutMs();

// The UI half waits on the reactor's behalf (UiBackend::Wait in
// platform/window.h): it watches ReactorFd() and the next deadline and calls
// ReactorRunOnce(0) when either is due.

}  // namespace platform
