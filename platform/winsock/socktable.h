// The layer's record of each Winsock socket: its kernel descriptor, what
// WSAAsyncSelect asked for, and the re-enabling state of each event.
#pragma once
#include <cstdint>

#include "winsock.h"

namespace platform::ws {

enum class Phase { Idle, Connecting, ConnectFailed, Connected, Listening };

struct Tls;  // tls.h: the secure side of a connected socket

struct Sock {
    SOCKET id = INVALID_SOCKET;
    int fd = -1;
    bool nonBlocking = false;
    Phase phase = Phase::Idle;
    bool sendShut = false;  // shutdown for sending was called
    bool recvShut = false;  // shutdown for receiving: no FD_READ or FD_CLOSE

    // The selection of WSAAsyncSelect.
    HWND hwnd = nullptr;
    UINT msg = 0;
    long events = 0;

    // Re-enabling state: an event is posted once, then again only after its
    // re-enabling call (recv for FD_READ, accept for FD_ACCEPT, a send that
    // would block for FD_WRITE); FD_CONNECT and FD_CLOSE come once.
    bool readPosted = false;
    bool acceptPosted = false;
    bool writeArmed = false;     // FD_WRITE recorded and not posted yet
    bool waitDrain = false;      // unread data that nothing may report now
    bool connectReported = true; // FD_CONNECT due when false
    int connectError = 0;
    bool eof = false;            // the peer's close seen behind the last byte
    int brokenError = 0;         // the connection broke with this error
    bool closeReported = false;

    Tls* tls = nullptr;  // set by WSASecureSocket; send and recv go through it

    bool hangup = false;   // both directions are closed: nothing more can come
    bool watched = false;  // known to the reactor (perhaps with no bits,
    uint32_t bits = 0;     // which still reports errors and hang-ups)
};

// Start-up reference count of WSAStartup/WSACleanup.
bool Started();
void AddStart();
bool DropStart();  // true when the last start-up ended

// The last error of the calling thread (there is one thread).
void SetError(int error);
int Error();
// Sets the error and returns SOCKET_ERROR, for the calls that return int.
int Fail(int error);

// The socket behind s, or null with the error set (WSANOTINITIALISED before
// start-up, WSAENOTSOCK for a number that names no socket).
Sock* Lookup(SOCKET s);
// The same without touching the error, for the event side.
Sock* Find(SOCKET s);
// A record for a new descriptor with a fresh number, or null when the table
// is full. Numbers fit in 16 bits and a closed one is not handed out again
// soon, so that a notification still queued for it finds no new socket.
Sock* Create(int fd);
// Forgets the socket: stops watching it and closes its descriptor; returns
// the close's errno (0 when it went well).
int Destroy(SOCKET s);
void DestroyAll();

inline constexpr unsigned kMaxSockets = 4096;

// The event side (asyncselect.cpp).
// Brings the reactor watch in line with what the socket may report now.
void UpdateWatch(Sock* s);
// A connect attempt ended with wsaError (0: connected); reports FD_CONNECT
// when it is selected, else when it is selected later.
void FinishConnect(Sock* s, int wsaError);
// Posts event when it is selected (the TLS side's events).
void NotifySelected(Sock* s, long event, int error);
// FD_CLOSE once, with brokenError, when it is selected.
void ReportCloseOnce(Sock* s);

}  // namespace platform::ws
