// The secure side of a connected socket (see tls.h). OpenSSL reads from and
// writes to two memory buffers; this file moves cipher text between them and
// the kernel socket when the reactor says it can, keeps the decrypted text
// for recv, and turns what happens into Winsock's notifications.
#include "tls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <win/securesock.h>

#include "platform/reactor.h"
#include "posixsock.h"
#include "wsaerror.h"

namespace platform::ws {

struct Tls {
    SSL* ssl = nullptr;
    BIO* rbio = nullptr;  // cipher text from the peer, owned by ssl
    BIO* wbio = nullptr;  // cipher text for the peer, owned by ssl
    bool handshaking = true;
    bool closeSeen = false;  // the peer's close alert
    bool kernelEof = false;  // the peer closed the connection itself
    bool heard = false;      // a byte has come from the peer
    int failure = 0;         // why the handshake failed
    std::string failureText;
    std::string plain;  // decrypted, not yet taken by recv
    size_t plainPos = 0;
    std::string out;  // cipher text the kernel has not taken yet
    size_t outPos = 0;
    uint64_t timer = 0;
};

namespace {

// Bounds of what waits in each direction: reading stops while this much is
// undecrypted or unread, and send takes nothing more while this much waits.
constexpr size_t kChunk = 16384;
constexpr size_t kInMax = 65536;
constexpr size_t kPlainMax = 65536;
constexpr size_t kOutMax = 65536;

SSL_CTX* MakeContext() {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx) return nullptr;
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    bool ok = SSL_CTX_set_default_verify_paths(ctx) == 1;
    // An authority file that was asked for and cannot be read is an error,
    // not a quiet fall-back to the system's store alone.
    const char* caFile = std::getenv("PLATFORM_TLS_CA_FILE");
    if (ok && caFile && *caFile) ok = SSL_CTX_load_verify_locations(ctx, caFile, nullptr) == 1;
    ERR_clear_error();
    if (!ok) {
        SSL_CTX_free(ctx);
        return nullptr;
    }
    return ctx;
}

SSL_CTX* Context() {
    static SSL_CTX* ctx = MakeContext();  // one per process, never freed
    return ctx;
}

bool IsDottedAddress(const char* host) {
    return inet_addr(host) != INADDR_NONE || std::strcmp(host, "255.255.255.255") == 0;
}

size_t PlainAvail(const Tls* t) { return t->plain.size() - t->plainPos; }

size_t OutBacklog(const Tls* t) { return t->out.size() - t->outPos + BIO_ctrl_pending(t->wbio); }

void FlushOut(Sock* s, bool report);

int VerifyFailure(long v) {
    switch (v) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return WSAETLSEXPIRED;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return WSAETLSHOSTNAME;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
        return WSAETLSUNTRUSTED;
    default:
        return WSAETLSCERT;
    }
}

// Why the handshake failed, from the certificate check or the library.
int HandshakeFailure(Tls* t) {
    long v = SSL_get_verify_result(t->ssl);
    if (v != X509_V_OK) {
        t->failureText = X509_verify_cert_error_string(v);
        ERR_clear_error();
        return VerifyFailure(v);
    }
    unsigned long e = ERR_peek_last_error();
    const char* reason = e ? ERR_reason_error_string(e) : nullptr;
    t->failureText = reason ? reason : "handshake failed";
    ERR_clear_error();
    return WSAETLSFAILED;
}

void FailHandshake(Sock* s, int error) {
    Tls* t = s->tls;
    t->handshaking = false;
    t->failure = error;
    if (t->failureText.empty())
        t->failureText = error == WSAETIMEDOUT ? "the handshake took too long" : "the connection was lost";
    if (t->timer) ReactorCancelTimer(t->timer);
    t->timer = 0;
    if (!s->brokenError) s->brokenError = error;
    s->closeReported = true;  // FD_SECURE says it all: no FD_CLOSE after it
    // The alert that tells the server why, when the kernel takes it.
    FlushOut(s, false);
    NotifySelected(s, FD_SECURE, error);
}

void Broken(Sock* s, int wsaError) {
    if (s->brokenError) return;
    s->brokenError = wsaError ? wsaError : WSAECONNRESET;
    if (s->tls->handshaking)
        FailHandshake(s, s->brokenError);
    else
        ReportCloseOnce(s);
}

// Moves cipher text from OpenSSL to the kernel until it would block.
void FlushOut(Sock* s, bool report) {
    Tls* t = s->tls;
    char buf[kChunk];
    for (;;) {
        if (t->outPos == t->out.size()) {
            t->out.clear();
            t->outPos = 0;
            int n = BIO_read(t->wbio, buf, sizeof buf);
            if (n <= 0) return;
            t->out.assign(buf, static_cast<size_t>(n));
        }
        long r = px::Send(s->fd, t->out.data() + t->outPos, t->out.size() - t->outPos, 0);
        if (r > 0) {
            t->outPos += static_cast<size_t>(r);
            continue;
        }
        if (r == -EAGAIN || r == -EWOULDBLOCK || r == 0) return;
        if (report) Broken(s, WSAErrorFromErrno(static_cast<int>(-r)));
        return;
    }
}

// What a server's first record can be: its handshake, or an alert.
bool StartsRecord(char c) { return c == 0x16 || c == 0x15; }

// Moves cipher text from the kernel to OpenSSL while it has room.
void FillIn(Sock* s) {
    Tls* t = s->tls;
    char buf[kChunk];
    while (!t->kernelEof && !s->brokenError && BIO_ctrl_pending(t->rbio) < kInMax) {
        long r = px::Recv(s->fd, buf, sizeof buf, 0);
        if (r > 0 && !t->heard && !StartsRecord(buf[0])) {
            // Plain text where the server's first record belongs: most often
            // a server that went on talking after agreeing to the upgrade.
            t->failureText = "the server sent plain text";
            FailHandshake(s, WSAETLSPLAIN);
            return;
        }
        if (r > 0) {
            t->heard = true;
            BIO_write(t->rbio, buf, static_cast<int>(r));
        } else if (r == 0) {
            t->kernelEof = true;
        } else {
            if (r != -EAGAIN && r != -EWOULDBLOCK) Broken(s, WSAErrorFromErrno(static_cast<int>(-r)));
            return;
        }
    }
}

void Handshake(Sock* s) {
    Tls* t = s->tls;
    int r = SSL_do_handshake(t->ssl);
    if (r == 1) {
        t->handshaking = false;
        if (t->timer) ReactorCancelTimer(t->timer);
        t->timer = 0;
        s->writeArmed = true;  // FD_WRITE, as after a connect
        NotifySelected(s, FD_SECURE, 0);
        return;
    }
    int e = SSL_get_error(t->ssl, r);
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
        ERR_clear_error();
        if (t->kernelEof) FailHandshake(s, WSAECONNRESET);
        return;
    }
    FailHandshake(s, HandshakeFailure(t));
}

void Decrypt(Sock* s) {
    Tls* t = s->tls;
    char buf[kChunk];
    while (!t->closeSeen && !s->brokenError && PlainAvail(t) < kPlainMax) {
        int n = SSL_read(t->ssl, buf, sizeof buf);
        if (n > 0) {
            if (t->plainPos == t->plain.size()) {
                t->plain.clear();
                t->plainPos = 0;
            }
            t->plain.append(buf, static_cast<size_t>(n));
            continue;
        }
        int e = SSL_get_error(t->ssl, n);
        ERR_clear_error();
        if (e == SSL_ERROR_ZERO_RETURN) t->closeSeen = true;
        else if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) Broken(s, WSAECONNABORTED);
        return;
    }
}

// The notifications that the state now calls for.
void Report(Sock* s) {
    Tls* t = s->tls;
    if (t->handshaking || t->failure) return;
    if (PlainAvail(t) > 0) {
        if (!s->readPosted && (s->events & FD_READ)) {
            s->readPosted = true;
            NotifySelected(s, FD_READ, 0);
        }
    } else if ((t->closeSeen || t->kernelEof) && !s->brokenError) {
        s->eof = true;
        ReportCloseOnce(s);
    }
    if (s->writeArmed && !s->brokenError && OutBacklog(t) < kOutMax && (s->events & FD_WRITE)) {
        s->writeArmed = false;
        NotifySelected(s, FD_WRITE, 0);
    }
}

void Pump(Sock* s, bool fromKernel) {
    Tls* t = s->tls;
    if (t->failure) return;
    if (fromKernel) FillIn(s);
    if (t->handshaking && !t->failure) Handshake(s);
    if (!t->handshaking && !t->failure) Decrypt(s);
    if (!t->failure) FlushOut(s, true);
    Report(s);
    UpdateWatch(s);
}

}  // namespace

int TlsStart(Sock* s, const char* host, long timeoutMs) {
    if (s->phase != Phase::Connected || s->brokenError || s->eof) return WSAENOTCONN;
    if (s->tls) return WSAEISCONN;
    if (!host || !*host) return WSAEINVAL;
    SSL_CTX* ctx = Context();
    if (!ctx) return WSAETLSNOTREADY;
    Tls* t = new Tls;
    t->ssl = SSL_new(ctx);
    t->rbio = BIO_new(BIO_s_mem());
    t->wbio = BIO_new(BIO_s_mem());
    if (!t->ssl || !t->rbio || !t->wbio) {
        BIO_free(t->rbio);
        BIO_free(t->wbio);
        SSL_free(t->ssl);
        delete t;
        ERR_clear_error();
        return WSAENOBUFS;
    }
    SSL_set_bio(t->ssl, t->rbio, t->wbio);
    SSL_set_connect_state(t->ssl);
    // The certificate must name the host as the user gave it: a name is
    // also sent to the server, so that it can choose its certificate.
    if (IsDottedAddress(host)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(t->ssl), host);
    } else {
        SSL_set_tlsext_host_name(t->ssl, host);
        SSL_set_hostflags(t->ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        SSL_set1_host(t->ssl, host);
    }
    s->tls = t;
    s->readPosted = false;
    s->writeArmed = false;
    s->waitDrain = false;
    SOCKET id = s->id;
    t->timer = ReactorAddTimer(timeoutMs > 0 ? timeoutMs : 1, [id]() {
        Sock* k = Find(id);
        if (!k || !k->tls || !k->tls->handshaking) return;
        k->tls->timer = 0;
        FailHandshake(k, WSAETIMEDOUT);
        UpdateWatch(k);
    });
    Pump(s, true);
    return 0;
}

void TlsFree(Sock* s) {
    Tls* t = s->tls;
    if (!t) return;
    if (t->timer) ReactorCancelTimer(t->timer);
    // The close alert goes out if the kernel takes it at once; nothing
    // waits for it.
    if (!t->handshaking && !t->failure && !s->brokenError) {
        SSL_shutdown(t->ssl);
        FlushOut(s, false);
    }
    ERR_clear_error();
    SSL_free(t->ssl);
    delete t;
    s->tls = nullptr;
}

long TlsSend(Sock* s, const char* buf, size_t len) {
    Tls* t = s->tls;
    if (t->handshaking) return -WSAENOTCONN;
    if (s->brokenError) return -s->brokenError;
    if (len == 0) return 0;
    size_t backlog = OutBacklog(t);
    if (backlog >= kOutMax) {
        s->writeArmed = true;
        UpdateWatch(s);
        return -WSAEWOULDBLOCK;
    }
    size_t n = len < kOutMax - backlog ? len : kOutMax - backlog;
    int r = SSL_write(t->ssl, buf, static_cast<int>(n));
    if (r <= 0) {
        ERR_clear_error();
        Broken(s, WSAECONNABORTED);
        return -s->brokenError;
    }
    FlushOut(s, true);
    UpdateWatch(s);
    return r;
}

long TlsRecv(Sock* s, char* buf, size_t len, bool peek) {
    Tls* t = s->tls;
    // A notice of plain data from before the handshake may still be on its
    // way: there is nothing to read yet, rather than an error.
    if (t->handshaking) return -WSAEWOULDBLOCK;
    size_t avail = PlainAvail(t);
    long r;
    if (avail > 0) {
        size_t n = len < avail ? len : avail;
        std::memcpy(buf, t->plain.data() + t->plainPos, n);
        if (!peek) t->plainPos += n;
        // What was taken goes from the front, so that a reader who never
        // empties the buffer does not make it grow with the stream.
        if (t->plainPos == t->plain.size()) {
            t->plain.clear();
            t->plainPos = 0;
        } else if (t->plainPos >= kChunk) {
            t->plain.erase(0, t->plainPos);
            t->plainPos = 0;
        }
        r = static_cast<long>(n);
    } else if (s->brokenError) {
        r = -s->brokenError;
    } else if (t->closeSeen || t->kernelEof) {
        r = 0;
    } else {
        r = -WSAEWOULDBLOCK;
    }
    // recv re-enables FD_READ: what is left, or what the buffers still
    // hold undecrypted, is reported again.
    s->readPosted = false;
    Pump(s, false);
    return r;
}

unsigned long TlsReadable(const Sock* s) { return static_cast<unsigned long>(PlainAvail(s->tls)); }

uint32_t TlsInterest(const Sock* s) {
    const Tls* t = s->tls;
    if (t->failure || s->brokenError) return 0;
    uint32_t bits = 0;
    if (!t->kernelEof && BIO_ctrl_pending(t->rbio) < kInMax) bits |= kReadable;
    if (t->outPos < t->out.size()) bits |= kWritable;
    return bits;
}

void TlsOnReady(Sock* s, uint32_t ev) {
    if (ev & kHangup) s->hangup = true;
    if (ev & kError) {
        int err = px::PendingError(s->fd);
        if (err != 0) Broken(s, WSAErrorFromErrno(err));
    }
    Pump(s, true);
}

const char* TlsFailureText(const Sock* s) { return s->tls ? s->tls->failureText.c_str() : ""; }

}  // namespace platform::ws

using namespace platform::ws;

int WSASecureSocket(SOCKET s, const char* lpszHost, long lTimeoutMs) {
    Sock* k = Lookup(s);
    if (!k) return SOCKET_ERROR;
    if (int e = TlsStart(k, lpszHost, lTimeoutMs)) return Fail(e);
    return Fail(WSAEWOULDBLOCK);
}

int WSAGetSecureErrorText(SOCKET s, char* lpszBuf, int iBufLen) {
    Sock* k = Lookup(s);
    if (!k) return SOCKET_ERROR;
    if (!lpszBuf || iBufLen <= 0) return Fail(WSAEFAULT);
    const char* text = TlsFailureText(k);
    size_t n = std::strlen(text);
    if (n >= static_cast<size_t>(iBufLen)) n = static_cast<size_t>(iBufLen) - 1;
    std::memcpy(lpszBuf, text, n);
    lpszBuf[n] = '\0';
    return 0;
}
