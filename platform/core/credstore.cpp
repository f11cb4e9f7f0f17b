// The credential store on the Secret Service (libsecret), with a copy kept
// in memory for the session when no store answers.
#include <libsecret/secret.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/reactor.h"
#include "platform/window.h"
#include "win/credstore.h"
#include "win/testseam.h"
#include "windows.h"

namespace {

// Long enough for the store to ask the user to unlock a locked keyring,
// short enough that a store that never answers does not hang the program.
constexpr int kDefaultTimeoutMs = 15000;
// After a cancel, how long to wait for the call to come back.
constexpr int kCancelGraceMs = 1000;
// Most calls are answered at once; one that is not (the keyring asks the
// user to unlock it) is waited for in the program's loop after this long.
constexpr int kQuietWaitMs = 100;

int sg_timeoutMs = kDefaultTimeoutMs;
BOOL sg_bAvailable = FALSE;
GDBusConnection* sg_pBus = nullptr;
SecretService* sg_pService = nullptr;

const SecretSchema* Schema() {
    static const SecretSchema schema = {
        "platform.credstore.Secret",
        SECRET_SCHEMA_NONE,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

// Secrets that no store would take, for this session only. Wiped when
// replaced or removed.
struct SessionSecrets {
    std::map<std::pair<std::string, std::string>, std::string> items;
    ~SessionSecrets() {
        for (auto& item : items) explicit_bzero(item.second.data(), item.second.size());
    }
};

SessionSecrets& Session() {
    static SessionSecrets s;
    return s;
}

void ForgetSession(const std::pair<std::string, std::string>& key) {
    auto it = Session().items.find(key);
    if (it == Session().items.end()) return;
    explicit_bzero(it->second.data(), it->second.size());
    Session().items.erase(it);
}

void KeepForSession(const std::pair<std::string, std::string>& key, LPCSTR secret) {
    ForgetSession(key);
    Session().items[key] = secret;
}

// All calls run on a context of our own, iterated only while a call is in
// progress, so that the program's loop never sees libsecret's sources.
GMainContext* Context() {
    static GMainContext* ctx = g_main_context_new();
    return ctx;
}

// Our context is the thread's default while a call starts and while its
// callbacks run, so that what libsecret starts from them reports here too;
// never while the program's own code runs.
struct ContextScope {
    ContextScope() { g_main_context_push_thread_default(Context()); }
    ~ContextScope() { g_main_context_pop_thread_default(Context()); }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;
};

// One call in flight. Heap-held: a call that outlives its deadline is
// abandoned and frees itself when it finally completes.
struct Call {
    enum Kind { GETBUS, GETSERVICE, STORE, LOOKUP, CLEAR };
    Kind kind;
    bool done = false;
    bool abandoned = false;
    bool wakeLoop = false;  // the program's loop waits for it
    bool ok = false;        // the store answered without error
    SecretValue* value = nullptr;  // LOOKUP: the secret, or null when none
    GDBusConnection* bus = nullptr;
    SecretService* service = nullptr;
    GCancellable* cancellable = g_cancellable_new();
    explicit Call(Kind k) : kind(k) {}
    ~Call() {
        if (value) secret_value_unref(value);
        if (service) g_object_unref(service);
        if (bus) g_object_unref(bus);
        g_object_unref(cancellable);
    }
};

void Finished(GObject* source, GAsyncResult* result, gpointer data) {
    Call* call = static_cast<Call*>(data);
    GError* error = nullptr;
    switch (call->kind) {
    case Call::GETBUS: call->bus = g_bus_get_finish(result, &error); break;
    case Call::GETSERVICE: call->service = secret_service_get_finish(result, &error); break;
    case Call::STORE: secret_service_store_finish(SECRET_SERVICE(source), result, &error); break;
    case Call::LOOKUP: call->value = secret_service_lookup_finish(SECRET_SERVICE(source), result, &error); break;
    case Call::CLEAR: secret_service_clear_finish(SECRET_SERVICE(source), result, &error); break;
    }
    call->ok = error == nullptr;
    if (error) g_error_free(error);
    call->done = true;
    if (call->wakeLoop) PostMessage(nullptr, WM_NULL, 0, 0);
    if (call->abandoned) delete call;
}

gboolean Expired(gpointer data) {
    *static_cast<bool*>(data) = true;
    return G_SOURCE_REMOVE;
}

// Waits on our context alone: nothing of the program runs meanwhile.
void WaitQuietly(Call* call, int ms) {
    bool expired = false;
    GSource* timer = g_timeout_source_new(static_cast<guint>(ms));
    g_source_set_callback(timer, Expired, &expired, nullptr);
    g_source_attach(timer, Context());
    ContextScope scope;
    while (!call->done && !expired) g_main_context_iteration(Context(), TRUE);
    g_source_destroy(timer);
    g_source_unref(timer);
}

// ---- our context in the program's loop ----

std::vector<int>& WatchedFds() {
    static auto& fds = *new std::vector<int>;
    return fds;
}
uint64_t sg_contextTimer = 0;

void PumpContext();

// Gives the reactor our context's descriptors and its next deadline, so
// that the program's loop wakes when an answer comes in. Nothing is run
// here: what is ready already is run by the next PumpContext, at once.
void WatchContext() {
    GMainContext* ctx = Context();
    if (!g_main_context_acquire(ctx)) return;
    gint priority = 0;
    gboolean ready = g_main_context_prepare(ctx, &priority);
    GPollFD fds[16];
    gint timeout = -1;
    gint n = std::min(g_main_context_query(ctx, priority, &timeout, fds, 16), 16);
    for (gint i = 0; i < n; ++i) fds[i].revents = 0;
    ready = g_main_context_check(ctx, priority, fds, n) || ready;
    g_main_context_release(ctx);

    for (int fd : WatchedFds()) platform::ReactorUnwatch(fd);
    WatchedFds().clear();
    for (gint i = 0; i < n; ++i) {
        uint32_t events = 0;
        if (fds[i].events & G_IO_IN) events |= platform::kReadable;
        if (fds[i].events & G_IO_OUT) events |= platform::kWritable;
        if (platform::ReactorWatch(fds[i].fd, events, [](int, uint32_t) { PumpContext(); }))
            WatchedFds().push_back(fds[i].fd);
    }
    if (sg_contextTimer) platform::ReactorCancelTimer(sg_contextTimer);
    sg_contextTimer = 0;
    if (ready) timeout = 0;
    if (timeout >= 0) sg_contextTimer = platform::ReactorAddTimer(timeout, [] {
        sg_contextTimer = 0;
        PumpContext();
    });
}

void PumpContext() {
    {
        ContextScope scope;
        while (g_main_context_iteration(Context(), FALSE)) {
        }
    }
    WatchContext();
}

// The program's visible top-level windows take no input while it waits, as
// under a task-modal message box: the caller is in the middle of its work.
std::vector<HWND> DisableTopLevelWindows() {
    std::vector<HWND> disabled;
    for (HWND h : platform::AllWindows()) {
        platform::WindowRecord* r = platform::FindWindowRecord(h);
        if (!r || (r->style & WS_CHILD) || !r->visible || !r->enabled || r->destroying) continue;
        EnableWindow(h, FALSE);
        disabled.push_back(h);
    }
    return disabled;
}

// Waits in the program's loop: sockets, posted messages and painting go on
// while the keyring's own prompt is up.
void WaitInProgramLoop(Call* call, int ms) {
    if (call->done || ms <= 0) return;
    std::vector<HWND> disabled = DisableTopLevelWindows();
    bool expired = false;
    uint64_t deadline = platform::ReactorAddTimer(ms, [&expired] {
        expired = true;
        PostMessage(nullptr, WM_NULL, 0, 0);
    });
    call->wakeLoop = true;
    PumpContext();
    while (!call->done && !expired) {
        MSG msg;
        if (!GetMessage(&msg, nullptr, 0, 0)) {
            PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop that ends the program
            break;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    call->wakeLoop = false;
    if (!expired) platform::ReactorCancelTimer(deadline);
    for (HWND h : disabled)
        if (IsWindow(h)) EnableWindow(h, TRUE);
}

void IterateUntilDone(Call* call, int ms) {
    int quiet = std::min(ms, kQuietWaitMs);
    WaitQuietly(call, quiet);
    WaitInProgramLoop(call, ms - quiet);
}

// Starts the call on our context and waits for it, bounded. FALSE when it
// did not complete in time (the call is then abandoned, not freed).
template <typename Start>
bool Run(Call* call, Start start) {
    {
        ContextScope scope;
        start(call);
    }
    IterateUntilDone(call, sg_timeoutMs);
    if (!call->done) {
        g_cancellable_cancel(call->cancellable);
        IterateUntilDone(call, kCancelGraceMs);
    }
    if (!call->done) call->abandoned = true;
    return call->done;
}

// The session bus and the store's service on it, connected once (bounded).
// A bus that goes away must not end the program, as it would by default.
//
// The calls go to a service object of our own, never through libsecret's
// password functions: those keep a second cached service that nothing
// releases, and GLib hands out its shared bus connection, closed or not,
// for as long as anything holds it. Once our service is dropped nothing
// does, and the next call finds the bus that came back.
void DropService() {
    g_clear_object(&sg_pService);
    secret_service_disconnect();
    g_clear_object(&sg_pBus);
}

bool ServiceReady() {
    if (sg_pService && sg_pBus && !g_dbus_connection_is_closed(sg_pBus)) return true;
    DropService();
    Call* call = new Call(Call::GETBUS);
    bool finished = Run(call, [](Call* c) { g_bus_get(G_BUS_TYPE_SESSION, c->cancellable, Finished, c); });
    if (!finished) return false;
    // A connection already closed is the old one, still held by a call in
    // flight: no store this time.
    if (call->bus && !g_dbus_connection_is_closed(call->bus)) {
        g_dbus_connection_set_exit_on_close(call->bus, FALSE);
        sg_pBus = call->bus;
        call->bus = nullptr;
    }
    delete call;
    if (!sg_pBus) return false;
    call = new Call(Call::GETSERVICE);
    finished = Run(call, [](Call* c) { secret_service_get(SECRET_SERVICE_NONE, c->cancellable, Finished, c); });
    if (!finished) return false;
    if (call->service) {
        sg_pService = call->service;
        call->service = nullptr;
    }
    delete call;
    return sg_pService != nullptr;
}

GHashTable* Attributes(LPCSTR service, LPCSTR account) {
    GHashTable* attrs = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attrs, const_cast<char*>("service"), const_cast<char*>(service));
    g_hash_table_insert(attrs, const_cast<char*>("account"), const_cast<char*>(account));
    return attrs;
}

// Runs one store call; the finished call, or null when no store answered
// in time.
template <typename Start>
Call* StoreCall(Call::Kind kind, Start start) {
    if (!ServiceReady()) return nullptr;
    Call* call = new Call(kind);
    if (!Run(call, start)) return nullptr;
    return call;
}

}  // namespace

BOOL CredStoreWrite(LPCSTR lpszService, LPCSTR lpszAccount, LPCSTR lpszSecret) {
    if (!lpszService || !lpszAccount || !lpszSecret) return FALSE;
    auto key = std::make_pair(std::string(lpszService), std::string(lpszAccount));
    std::string label = std::string(lpszService) + " password for " + lpszAccount;
    GHashTable* attrs = Attributes(lpszService, lpszAccount);
    SecretValue* value = secret_value_new(lpszSecret, -1, "text/plain");
    Call* call = StoreCall(Call::STORE, [&](Call* c) {
        secret_service_store(sg_pService, Schema(), attrs, SECRET_COLLECTION_DEFAULT, label.c_str(), value,
                             c->cancellable, Finished, c);
    });
    secret_value_unref(value);
    g_hash_table_unref(attrs);
    bool stored = call && call->ok;
    delete call;
    sg_bAvailable = stored ? TRUE : FALSE;
    if (stored) {
        ForgetSession(key);
        return TRUE;
    }
    KeepForSession(key, lpszSecret);
    return FALSE;
}

int CredStoreRead(LPCSTR lpszService, LPCSTR lpszAccount, LPSTR lpszSecret, int cchMax) {
    if (!lpszService || !lpszAccount || !lpszSecret || cchMax <= 0) return -1;
    auto copy = [&](const char* s) {
        size_t n = strlen(s);
        if (n > static_cast<size_t>(cchMax - 1)) n = static_cast<size_t>(cchMax - 1);
        memcpy(lpszSecret, s, n);
        lpszSecret[n] = 0;
        return static_cast<int>(n);
    };
    // A secret kept for the session is newer than anything in the store:
    // it was kept because the store would not take it.
    auto it = Session().items.find(std::make_pair(std::string(lpszService), std::string(lpszAccount)));
    if (it != Session().items.end()) {
        sg_bAvailable = FALSE;
        return copy(it->second.c_str());
    }
    GHashTable* attrs = Attributes(lpszService, lpszAccount);
    Call* call = StoreCall(Call::LOOKUP, [&](Call* c) {
        secret_service_lookup(sg_pService, Schema(), attrs, c->cancellable, Finished, c);
    });
    g_hash_table_unref(attrs);
    sg_bAvailable = call && call->ok ? TRUE : FALSE;
    const gchar* text = call && call->ok && call->value ? secret_value_get_text(call->value) : nullptr;
    int result = text ? copy(text) : -1;
    delete call;
    return result;
}

BOOL CredStoreDelete(LPCSTR lpszService, LPCSTR lpszAccount) {
    if (!lpszService || !lpszAccount) return FALSE;
    ForgetSession(std::make_pair(std::string(lpszService), std::string(lpszAccount)));
    GHashTable* attrs = Attributes(lpszService, lpszAccount);
    Call* call = StoreCall(Call::CLEAR, [&](Call* c) {
        secret_service_clear(sg_pService, Schema(), attrs, c->cancellable, Finished, c);
    });
    g_hash_table_unref(attrs);
    sg_bAvailable = call && call->ok ? TRUE : FALSE;
    delete call;
    return sg_bAvailable;
}

BOOL CredStoreAvailable(void) { return sg_bAvailable; }

namespace platform {
void SeamSetCredStoreTimeout(int ms) { sg_timeoutMs = ms > 0 ? ms : kDefaultTimeoutMs; }
}  // namespace platform
