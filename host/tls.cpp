// The host's TLS library (AmiSSL, over OpenSSL 3): the interface table that
// the host hands out, the TLS context of a fetch with the host's peer check,
// and sessions that read and write through a socket opener of the platform.
#include "amissl/amissl.h"
#include "host/hostops.h"
#include "host/netstate.h"

#include "dos/dos.h"
#include "utility/utility.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cctype>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// ProtoError the host leaves when it refuses a peer during the handshake.
constexpr LONG kRefusedPeer = 0x1A;
constexpr LONG kNoMemory = 6;
constexpr LONG kNoTls = 0x31;

// Which socket opener a context's or a session's descriptors belong to.
struct SocketBinding {
    SocketIFace *ISocket;
    LONG *ErrnoPtr;
};

// What a session's BIO reads and writes through.
struct BioTarget {
    SocketIFace *ISocket;
    LONG *ErrnoPtr;
    LONG Fd;
};

struct Globals {
    BIO_METHOD *Method = nullptr;
    int CtxIndex = -1;
    int SslIndex = -1;
};

void FreeBinding(void *, void *ptr, CRYPTO_EX_DATA *, int, long, void *) { delete static_cast<SocketBinding *>(ptr); }

LONG LastErrno(const BioTarget *t)
{
    return t->ErrnoPtr ? *t->ErrnoPtr : t->ISocket->Errno(t->ISocket);
}

int BioWrite(BIO *bio, const char *data, int length)
{
    auto *t = static_cast<BioTarget *>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    if (!t || !t->ISocket || t->Fd < 0)
        return -1;
    LONG r = t->ISocket->send(t->ISocket, t->Fd, data, length, 0);
    if (r < 0 && LastErrno(t) == BSD_EWOULDBLOCK)
        BIO_set_retry_write(bio);
    return r;
}

int BioRead(BIO *bio, char *data, int length)
{
    auto *t = static_cast<BioTarget *>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    if (!t || !t->ISocket || t->Fd < 0)
        return -1;
    LONG r = t->ISocket->recv(t->ISocket, t->Fd, data, length, 0);
    if (r < 0 && LastErrno(t) == BSD_EWOULDBLOCK)
        BIO_set_retry_read(bio);
    return r;
}

long BioCtrl(BIO *, int cmd, long, void *)
{
    switch (cmd) {
    case BIO_CTRL_FLUSH:
    case BIO_CTRL_DUP: return 1;
    default: return 0;
    }
}

int BioDestroy(BIO *bio)
{
    delete static_cast<BioTarget *>(BIO_get_data(bio));
    BIO_set_data(bio, nullptr);
    BIO_set_init(bio, 0);
    return 1;
}

Globals &G()
{
    static Globals g;
    static std::once_flag once;
    std::call_once(once, [] {
        g.Method = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "bsdsocket");
        if (g.Method) {
            BIO_meth_set_write(g.Method, BioWrite);
            BIO_meth_set_read(g.Method, BioRead);
            BIO_meth_set_ctrl(g.Method, BioCtrl);
            BIO_meth_set_destroy(g.Method, BioDestroy);
        }
        // Indices from here start above 0, which stays the application's.
        g.CtxIndex = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, FreeBinding);
        g.SslIndex = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, FreeBinding);
    });
    return g;
}

SocketBinding *BindingOf(const SSL *ssl)
{
    return static_cast<SocketBinding *>(SSL_get_ex_data(ssl, G().SslIndex));
}

bool SetBinding(SSL *ssl, SocketIFace *is, LONG *errnoPtr)
{
    SocketBinding *b = BindingOf(ssl);
    if (!b) {
        b = new (std::nothrow) SocketBinding{};
        if (!b || !SSL_set_ex_data(ssl, G().SslIndex, b)) {
            delete b;
            return false;
        }
    }
    b->ISocket = is;
    b->ErrnoPtr = errnoPtr;
    return true;
}

// A fresh BIO over descriptor fd of the binding's opener (is NULL: a BIO that
// fails every call, for a session parked with the host).
bool AttachBio(SSL *ssl, SocketIFace *is, LONG *errnoPtr, LONG fd)
{
    if (!G().Method)
        return false;
    BIO *bio = BIO_new(G().Method);
    auto *t = new (std::nothrow) BioTarget{is, errnoPtr, fd};
    if (!bio || !t) {
        BIO_free(bio);
        delete t;
        return false;
    }
    BIO_set_data(bio, t);
    BIO_set_init(bio, 1);
    SSL_set_bio(ssl, bio, bio);
    return true;
}

// Contexts given back by finished fetches, kept for the next ones: making a
// context is most of what a small fetch over a kept connection costs. Made on
// first use, after the TLS library is up, so it is emptied before the
// library's own clean-up at exit.
struct SpareContexts {
    std::mutex Lock;
    std::vector<SSL_CTX *> Contexts;
    ~SpareContexts()
    {
        for (SSL_CTX *ctx : Contexts)
            SSL_CTX_free(ctx);
    }
};
constexpr size_t kMaxSpareContexts = 4;

SpareContexts &Spares()
{
    static SpareContexts spares;
    return spares;
}

// A spare context that trusts exactly this store, or NULL.
SSL_CTX *TakeSpareContext(X509_STORE *store)
{
    SpareContexts &sp = Spares();
    std::lock_guard<std::mutex> g(sp.Lock);
    for (auto it = sp.Contexts.begin(); it != sp.Contexts.end(); ++it) {
        if (SSL_CTX_get_cert_store(*it) == store) {
            SSL_CTX *ctx = *it;
            sp.Contexts.erase(it);
            return ctx;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------- sessions resumed per origin

// A session is offered again only where it was made: the same origin (host
// name as given, and port), a context that trusts the same store, and the
// same protocol versions, ciphers and peer check. The store pointer is safe
// to compare because every kept session holds a reference to its store.
struct SessionKey {
    std::string Origin;    // lower-case host, ':', port
    X509_STORE *Store;     // referenced by the holder of the key
    std::string Settings;  // versions, verify mode, options and cipher names
};

struct KeptSession {
    SessionKey Key;
    SSL_SESSION *Session;
};

struct SessionStore {
    std::mutex Lock;
    std::deque<KeptSession> Kept;  // oldest first
    ~SessionStore() { Clear(); }
    void Clear()
    {
        for (KeptSession &k : Kept) {
            SSL_SESSION_free(k.Session);
            X509_STORE_free(k.Key.Store);
        }
        Kept.clear();
    }
};

// What a handshake's session is kept under, hung on the SSL by
// Host_PrepareTLS for the new-session callback.
struct SessionSlot {
    std::shared_ptr<SessionStore> Store;
    SessionKey Key;
};

void FreeSessionSlot(void *, void *ptr, CRYPTO_EX_DATA *, int, long, void *)
{
    auto *slot = static_cast<SessionSlot *>(ptr);
    if (slot)
        X509_STORE_free(slot->Key.Store);
    delete slot;
}

int SessionSlotIndex()
{
    static int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, FreeSessionSlot);
    return index;
}

bool SameKey(const SessionKey &a, const SessionKey &b)
{
    return a.Store == b.Store && a.Origin == b.Origin && a.Settings == b.Settings;
}

bool StillResumable(const SSL_SESSION *s)
{
    return SSL_SESSION_is_resumable(s) &&
           static_cast<int64_t>(SSL_SESSION_get_time(s)) + SSL_SESSION_get_timeout(s) >
               static_cast<int64_t>(std::time(nullptr));
}

std::string SettingsOf(const SSL *ssl)
{
    std::string s = std::to_string(SSL_get_min_proto_version(const_cast<SSL *>(ssl))) + "," +
                    std::to_string(SSL_get_max_proto_version(const_cast<SSL *>(ssl))) + "," +
                    std::to_string(SSL_get_verify_mode(ssl)) + "," + std::to_string(SSL_get_options(ssl)) + ",";
    STACK_OF(SSL_CIPHER) *ciphers = SSL_get_ciphers(ssl);
    for (int i = 0; ciphers && i < sk_SSL_CIPHER_num(ciphers); ++i) {
        s += SSL_CIPHER_get_name(sk_SSL_CIPHER_value(ciphers, i));
        s += ':';
    }
    return s;
}

// Called by the TLS library for the session of a finished handshake and for
// every TLS 1.3 ticket that comes later; 1 means the reference is ours.
int KeepNewSession(SSL *ssl, SSL_SESSION *session)
{
    auto *slot = static_cast<SessionSlot *>(SSL_get_ex_data(ssl, SessionSlotIndex()));
    if (!slot || !slot->Store || SSL_get_verify_result(ssl) != X509_V_OK || !SSL_SESSION_is_resumable(session))
        return 0;
    SessionStore &st = *slot->Store;
    std::lock_guard<std::mutex> g(st.Lock);
    size_t sameKey = 0;
    for (const KeptSession &k : st.Kept)
        sameKey += SameKey(k.Key, slot->Key);
    // The oldest of the origin goes first, then the oldest of all.
    for (auto it = st.Kept.begin(); sameKey >= HOST_TLS_SESSIONS_PER_ORIGIN && it != st.Kept.end();) {
        if (SameKey(it->Key, slot->Key)) {
            SSL_SESSION_free(it->Session);
            X509_STORE_free(it->Key.Store);
            it = st.Kept.erase(it);
            --sameKey;
        } else {
            ++it;
        }
    }
    while (st.Kept.size() >= HOST_TLS_SESSIONS_MAX) {
        SSL_SESSION_free(st.Kept.front().Session);
        X509_STORE_free(st.Kept.front().Key.Store);
        st.Kept.pop_front();
    }
    X509_STORE_up_ref(slot->Key.Store);
    st.Kept.push_back(KeptSession{slot->Key, session});
    return 1;
}

// Every context hands the sessions of its handshakes to KeepNewSession and
// keeps none itself.
void KeepSessionsOf(SSL_CTX *ctx)
{
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    SSL_CTX_sess_set_new_cb(ctx, KeepNewSession);
}

std::shared_ptr<SessionStore> SessionStoreOf(IHost *self)
{
    hostnet::State &st = hostnet::Of(self);
    std::lock_guard<std::mutex> g(st.Lock);
    if (!st.TlsSessions)
        st.TlsSessions = std::make_shared<SessionStore>();
    return std::static_pointer_cast<SessionStore>(st.TlsSessions);
}

// Hangs the key on the SSL and offers the newest session kept under it.
// A TLS 1.3 ticket is offered once, so that connections cannot be linked by
// it; a TLS 1.2 session serves until it expires.
void OfferSession(IHost *self, SSL *ssl, CONST_STRPTR host, LONG port)
{
    X509_STORE *store = SSL_CTX_get_cert_store(SSL_get_SSL_CTX(ssl));
    if (!store || SessionSlotIndex() < 0)
        return;
    auto *slot = new (std::nothrow) SessionSlot{};
    if (!slot)
        return;
    slot->Store = SessionStoreOf(self);
    slot->Key.Origin = host;
    for (char &c : slot->Key.Origin)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    slot->Key.Origin += ":" + std::to_string(port);
    slot->Key.Store = store;
    X509_STORE_up_ref(store);
    slot->Key.Settings = SettingsOf(ssl);
    // A slot replaced here (a second call) is freed by the library.
    if (!SSL_set_ex_data(ssl, SessionSlotIndex(), slot)) {
        FreeSessionSlot(nullptr, slot, nullptr, 0, 0, nullptr);
        return;
    }

    SessionStore &st = *slot->Store;
    SSL_SESSION *offer = nullptr;
    {
        std::lock_guard<std::mutex> g(st.Lock);
        for (size_t i = st.Kept.size(); i-- > 0;) {
            KeptSession &k = st.Kept[i];
            if (!SameKey(k.Key, slot->Key))
                continue;
            auto at = st.Kept.begin() + static_cast<long>(i);
            if (!StillResumable(k.Session)) {
                SSL_SESSION_free(k.Session);
                X509_STORE_free(k.Key.Store);
                st.Kept.erase(at);
                continue;
            }
            offer = k.Session;
            if (SSL_SESSION_get_protocol_version(offer) >= TLS1_3_VERSION) {
                X509_STORE_free(k.Key.Store);
                st.Kept.erase(at);  // its reference is now the offer's
            } else {
                SSL_SESSION_up_ref(offer);
            }
            break;
        }
    }
    if (offer) {
        SSL_set_session(ssl, offer);
        SSL_SESSION_free(offer);
    }
}

// ---------------------------------------------------------------- the table's own entries

SSL *Tls_SSL_new(SSL_CTX *ctx)
{
    SSL *ssl = SSL_new(ctx);
    if (!ssl)
        return nullptr;
    auto *b = static_cast<SocketBinding *>(SSL_CTX_get_ex_data(ctx, G().CtxIndex));
    if (b && !SetBinding(ssl, b->ISocket, b->ErrnoPtr)) {
        SSL_free(ssl);
        return nullptr;
    }
    return ssl;
}

// The fetch's socket binding goes with the fetch; the context may serve again.
void Tls_SSL_CTX_free(SSL_CTX *ctx)
{
    if (!ctx)
        return;
    delete static_cast<SocketBinding *>(SSL_CTX_get_ex_data(ctx, G().CtxIndex));
    SSL_CTX_set_ex_data(ctx, G().CtxIndex, nullptr);
    {
        SpareContexts &sp = Spares();
        std::lock_guard<std::mutex> g(sp.Lock);
        if (sp.Contexts.size() < kMaxSpareContexts) {
            sp.Contexts.push_back(ctx);
            return;
        }
    }
    SSL_CTX_free(ctx);
}

int Tls_SSL_set_fd(SSL *ssl, int fd)
{
    SocketBinding *b = ssl ? BindingOf(ssl) : nullptr;
    if (!b || !b->ISocket || fd < 0)
        return 0;
    return AttachBio(ssl, b->ISocket, b->ErrnoPtr, fd) ? 1 : 0;
}

LONG Tls_CleanupAmiSSL(const TagItem *) { return 0; }

// The host's peer check: a chain that does not verify (unknown CA, wrong
// name, expired, ...) is refused. The fetch learns it from IoErr.
int VerifyPeer(int ok, X509_STORE_CTX *store)
{
    if (ok)
        return 1;
    // A host that asks its user would find the fetch through the session's
    // slot 0 (its ProtoResponse); the reference host refuses at once, and
    // keeps the reason for the message of the failed fetch.
    SetIoErr(kRefusedPeer);
    CVTaskContext *tc = CurrentTaskContext();
    if (tc && tc->HostBase) {
        hostnet::State &st = hostnet::Of(tc->HostBase);
        std::lock_guard<std::mutex> g(st.Lock);
        st.LastRefusal = X509_verify_cert_error_string(X509_STORE_CTX_get_error(store));
    }
    return 0;
}

bool IsAddressLiteral(CONST_STRPTR host)
{
    if (!*host)
        return false;
    bool colon = std::strchr(host, ':') != nullptr;  // IPv6
    bool digitsAndDots = std::strspn(host, "0123456789.") == std::strlen(host);
    return colon || digitsAndDots;
}

const AmiSSLIFace kTable = {
    AMISSL_IFACE_VERSION,
    sizeof(AmiSSLIFace),
    Tls_SSL_new,
    SSL_free,
    Tls_SSL_set_fd,
    SSL_connect,
    SSL_read,
    SSL_write,
    SSL_shutdown,
    SSL_get_error,
    SSL_ctrl,
    SSL_set_ex_data,
    SSL_get_ex_data,
    SSL_set_cipher_list,
    SSL_set_ciphersuites,
    SSL_get_current_cipher,
    SSL_CIPHER_get_bits,
    SSL_CIPHER_get_name,
    SSL_pending,
    SSL_set1_host,
    SSL_get_verify_result,
    X509_verify_cert_error_string,
    SSL_get1_peer_certificate,
    Tls_SSL_CTX_free,
    SSL_CTX_ctrl,
    SSL_CTX_set_cipher_list,
    SSL_CTX_set_ciphersuites,
    ERR_get_error,
    ERR_peek_error,
    ERR_error_string_n,
    ERR_clear_error,
    X509_free,
    X509_get_subject_name,
    X509_get_issuer_name,
    X509_NAME_oneline,
    Tls_CleanupAmiSSL,
};

}  // namespace

AmiSSLIFace *HostTLSInterface() { return const_cast<AmiSSLIFace *>(&kTable); }

namespace hostnet {

bool TlsAvailable() { return G().Method != nullptr; }

void TlsPark(APTR session)
{
    auto *ssl = static_cast<SSL *>(session);
    SSL_up_ref(ssl);
    SetBinding(ssl, nullptr, nullptr);
    AttachBio(ssl, nullptr, nullptr, -1);
    SSL_set_ex_data(ssl, 0, nullptr);
}

void TlsBind(APTR session, SocketIFace *is, LONG *errnoPtr, LONG fd)
{
    auto *ssl = static_cast<SSL *>(session);
    SetBinding(ssl, is, errnoPtr);
    AttachBio(ssl, is, errnoPtr, fd);
    SSL_set_ex_data(ssl, 0, nullptr);
}

// A parked connection is closed while idle, between whole replies: that
// is no failure of the session, which stays resumable.
void TlsFree(APTR session)
{
    auto *ssl = static_cast<SSL *>(session);
    if (ssl)
        SSL_set_shutdown(ssl, SSL_SENT_SHUTDOWN | SSL_RECEIVED_SHUTDOWN);
    SSL_free(ssl);
}

void TlsForgetSessions(State &st)
{
    if (st.TlsSessions) {
        auto *store = static_cast<SessionStore *>(st.TlsSessions.get());
        std::lock_guard<std::mutex> g(store->Lock);
        store->Clear();
    }
}

}  // namespace hostnet

namespace hostops {

APTR CreateTLSContext(IHost *self, APTR *tlsInterface, const TagItem *tags)
{
    if (tlsInterface)
        *tlsInterface = HostTLSInterface();
    auto *is = reinterpret_cast<SocketIFace *>(GetTagData(AMISSL_SocketIFace, 0, tags));
    auto *errnoPtr = reinterpret_cast<LONG *>(GetTagData(AMISSL_ErrnoPtr, 0, tags));
    if (!is || !G().Method) {
        SetIoErr(kNoTls);
        return nullptr;
    }

    // The CA store: AmiSSL:certs (hashed names), and the host's extra file.
    // Loading it is most of the cost of a small fetch, so it is loaded once
    // and shared; each context holds its own reference.
    std::shared_ptr<void> store;
    {
        hostnet::State &st = hostnet::Of(self);
        std::lock_guard<std::mutex> g(st.Lock);
        if (!st.TrustStore) {
            X509_STORE *fresh = X509_STORE_new();
            if (fresh) {
                char dir[1024];
                if (DosPathToHost("AmiSSL:certs", dir, sizeof dir))
                    X509_STORE_load_path(fresh, dir);
                if (!st.ExtraCAFile.empty())
                    X509_STORE_load_file(fresh, st.ExtraCAFile.c_str());
                st.TrustStore = std::shared_ptr<void>(fresh, [](void *p) { X509_STORE_free(static_cast<X509_STORE *>(p)); });
            }
        }
        store = st.TrustStore;
    }
    auto *trust = static_cast<X509_STORE *>(store.get());

    SSL_CTX *ctx = trust ? TakeSpareContext(trust) : nullptr;
    if (!ctx) {
        ctx = SSL_CTX_new(TLS_client_method());
        if (ctx) {
            KeepSessionsOf(ctx);
            SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
            SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, VerifyPeer);
            if (trust)
                SSL_CTX_set1_cert_store(ctx, trust);
        }
    }
    auto *binding = new (std::nothrow) SocketBinding{is, errnoPtr};
    if (!ctx || !binding || !SSL_CTX_set_ex_data(ctx, G().CtxIndex, binding)) {
        delete binding;
        SSL_CTX_free(ctx);
        ERR_clear_error();
        SetIoErr(kNoMemory);
        return nullptr;
    }
    // A missing store is no error of the fetch; leave no stale entry behind.
    ERR_clear_error();
    return ctx;
}

LONG PrepareTLS(IHost *self, APTR session, CONST_STRPTR host, LONG port)
{
    auto *ssl = static_cast<SSL *>(session);
    if (!ssl || !host || !*host)
        return 0;
    // An address literal is checked against the certificate's IP entries.
    if (!SSL_set1_host(ssl, host))
        return 0;
    SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    // Server name indication carries names only, never addresses.
    if (!SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name) && !IsAddressLiteral(host))
        SSL_set_tlsext_host_name(ssl, host);
    OfferSession(self, ssl, host, port);
    return 1;
}

}  // namespace hostops
