// WSAAsyncSelect: socket readiness from the reactor turned into posted
// notifications, with Winsock's re-enabling rules (see socktable.h).
#include "platform/reactor.h"
#include <win/securesock.h>
#include "posixsock.h"
#include "socktable.h"
#include "tls.h"
#include "wsaerror.h"

namespace platform::ws {
namespace {

constexpr long kAllEvents = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE | FD_SECURE;

bool Wants(const Sock* s, long event) { return s->hwnd && (s->events & event); }

void Notify(Sock* s, long event, int error) {
    PostMessage(s->hwnd, s->msg, static_cast<WPARAM>(s->id), WSAMAKESELECTREPLY(event, error));
}

void ReportConnect(Sock* s) {
    if (s->connectReported || !Wants(s, FD_CONNECT)) return;
    s->connectReported = true;
    Notify(s, FD_CONNECT, s->connectError);
}

void ReportClose(Sock* s) {
    if (s->closeReported || !Wants(s, FD_CLOSE)) return;
    s->closeReported = true;
    Notify(s, FD_CLOSE, s->brokenError);
}

void Broken(Sock* s, int wsaError) {
    s->brokenError = wsaError ? wsaError : WSAECONNRESET;
    ReportClose(s);
}

// What the socket may report now, as reactor bits.
uint32_t Interest(const Sock* s) {
    switch (s->phase) {
    case Phase::Connecting:
        return kWritable;  // the attempt's end, whatever is selected
    case Phase::Listening:
        return Wants(s, FD_ACCEPT) && !s->acceptPosted ? uint32_t{kReadable} : 0u;
    case Phase::Connected: {
        if (s->tls) return TlsInterest(s);
        if (s->brokenError) return 0;
        uint32_t bits = 0;
        bool readSide = (Wants(s, FD_READ) && !s->readPosted) || (Wants(s, FD_CLOSE) && !s->closeReported);
        // After our own shutdown for receiving the kernel reads as the
        // peer's close; that is no event.
        // The peer's close is asked for too: readable without it is data.
        if (!s->eof && !s->waitDrain && !s->recvShut && readSide) bits |= kReadable | kPeerClosed;
        if (Wants(s, FD_WRITE) && s->writeArmed) bits |= kWritable;
        return bits;
    }
    default:
        return 0;
    }
}

// The end of a non-blocking connect: writable, or an error.
void OnConnecting(Sock* s, uint32_t ev) {
    int err = px::PendingError(s->fd);
    if (err == 0 && !(ev & kWritable)) return;
    FinishConnect(s, WSAErrorFromErrno(err));
}

void OnListening(Sock* s, uint32_t ev) {
    if (!(ev & (kReadable | kError | kHangup)) || s->acceptPosted || !Wants(s, FD_ACCEPT)) return;
    s->acceptPosted = true;
    Notify(s, FD_ACCEPT, 0);
}

// Data, the peer's close, or a broken connection. FD_CLOSE for an orderly
// close waits until every byte before it has been read. Readable with the
// peer still sending is data for certain; only once it has closed need the
// kernel be asked whether bytes remain before the end.
void OnReadSide(Sock* s, uint32_t ev) {
    unsigned long avail = 0;
    bool data = (ev & kReadable) && !(ev & (kPeerClosed | kHangup | kError));
    if (data || (px::BytesReadable(s->fd, &avail) == 0 && avail > 0)) {
        if (Wants(s, FD_READ) && !s->readPosted) {
            s->readPosted = true;
            Notify(s, FD_READ, 0);
        } else {
            s->waitDrain = true;  // until recv or a new selection
        }
        return;
    }
    int r = px::PeekEof(s->fd);
    if (r < 0) {
        Broken(s, WSAErrorFromErrno(-r));
    } else if (r == 1 || (ev & kHangup)) {
        s->eof = true;
        ReportClose(s);
    }
}

void OnConnected(Sock* s, uint32_t ev) {
    if (s->tls) {
        TlsOnReady(s, ev);
        return;
    }
    if (ev & kHangup) s->hangup = true;
    if (ev & kError) {
        int err = px::PendingError(s->fd);
        if (err != 0) {
            Broken(s, WSAErrorFromErrno(err));
            return;
        }
    }
    if (ev & (kReadable | kPeerClosed | kHangup | kError)) OnReadSide(s, ev);
    if (s->brokenError) return;
    if ((ev & kWritable) && s->writeArmed && Wants(s, FD_WRITE)) {
        s->writeArmed = false;
        Notify(s, FD_WRITE, 0);
    }
}

void OnReady(SOCKET id, uint32_t ev) {
    Sock* s = Find(id);
    if (!s) return;
    switch (s->phase) {
    case Phase::Connecting: OnConnecting(s, ev); break;
    case Phase::Listening: OnListening(s, ev); break;
    case Phase::Connected: OnConnected(s, ev); break;
    default: break;
    }
    UpdateWatch(s);
}

}  // namespace

void UpdateWatch(Sock* s) {
    uint32_t bits = Interest(s);
    // A connection that may still break stays watched with no bits: the
    // kernel reports errors and hang-ups regardless, so a reset is seen at
    // once even while unread data waits. Anything else with nothing to
    // report is not watched at all, or its hang-up would wake the loop for
    // nothing.
    bool guard = s->phase == Phase::Connected && !s->brokenError && !s->hangup;
    bool watch = bits != 0 || guard;
    if (!watch) {
        if (s->watched) ReactorUnwatch(s->fd);
        s->watched = false;
        s->bits = 0;
        return;
    }
    if (!s->watched) {
        SOCKET id = s->id;
        ReactorWatch(s->fd, bits, [id](int, uint32_t ev) { OnReady(id, ev); });
    } else if (bits != s->bits) {
        ReactorModify(s->fd, bits);
    }
    s->watched = true;
    s->bits = bits;
}

void NotifySelected(Sock* s, long event, int error) {
    if (Wants(s, event)) Notify(s, event, error);
}

void ReportCloseOnce(Sock* s) { ReportClose(s); }

void FinishConnect(Sock* s, int wsaError) {
    s->connectError = wsaError;
    s->connectReported = false;
    s->phase = wsaError ? Phase::ConnectFailed : Phase::Connected;
    if (!wsaError) s->writeArmed = true;
    ReportConnect(s);
    UpdateWatch(s);
}

}  // namespace platform::ws

using namespace platform::ws;

int WSAAsyncSelect(SOCKET s, HWND hWnd, UINT wMsg, long lEvent) {
    Sock* k = Lookup(s);
    if (!k) return SOCKET_ERROR;
    if ((lEvent & ~kAllEvents) || (lEvent && !hWnd)) return Fail(WSAEINVAL);
    if (!k->nonBlocking) {
        int r = platform::px::SetNonBlocking(k->fd, true);
        if (r < 0) return Fail(platform::WSAErrorFromErrno(-r));
        k->nonBlocking = true;
    }
    k->hwnd = lEvent ? hWnd : nullptr;
    k->msg = lEvent ? wMsg : 0;
    k->events = lEvent;
    // A new selection looks afresh at data and connections waiting now.
    k->readPosted = false;
    k->acceptPosted = false;
    k->waitDrain = false;
    // Events that happened before this selection and that readiness alone
    // would not show again.
    if (k->phase == Phase::Connected || k->phase == Phase::ConnectFailed) ReportConnect(k);
    if (k->phase == Phase::Connected && (k->eof || k->brokenError)) ReportClose(k);
    // The secure side holds data of its own that readiness will not show.
    if (k->tls) TlsOnReady(k, 0);
    UpdateWatch(k);
    return 0;
}
