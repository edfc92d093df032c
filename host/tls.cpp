// The host's TLS library (AmiSSL, over OpenSSL 3): the interface table that
// the host hands out, the TLS context of a fetch with the host's peer check,
// and sessions that read and write through a socket opener of the platform.
#include "amissl/amissl.h"
#include "host/hostops.h"
#include "interfaces/ihost.h"
#include "host/netstate.h"
#include "interfaces/prefs.h"
#include "support/cvsupport.h"

#include "dos/dos.h"
#include "utility/utility.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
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
    BIO_METHOD *FileMethod = nullptr;  // files through the platform's DOS calls
    int FileType = 0;
    int CtxIndex = -1;
    int MadeIndex = -1;  // the settings of a context Host_CreateTLSContext made
    int SslIndex = -1;
};

void FreeBinding(void *, void *ptr, CRYPTO_EX_DATA *, int, long, void *) { delete static_cast<SocketBinding *>(ptr); }
void FreeSettings(void *, void *ptr, CRYPTO_EX_DATA *, int, long, void *) { delete static_cast<std::string *>(ptr); }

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

// ---------------------------------------------------------------- file BIOs over DOS calls

// A file BIO holds a whole file read at once, or the data written since the
// last flush, and does its file calls through the DOS interface of the task
// that named the file.
struct DosFile {
    DOSIFace *Dos = nullptr;
    BPTR Out = 0;          // the file being written, or 0
    std::string In;        // what was read
    size_t At = 0;         // next byte of In
    std::string Pending;   // written, not yet given to Write
};

DOSIFace *TaskDos()
{
    Task *self = FindTask(nullptr);
    auto *context = self ? static_cast<CVTaskContext *>(self->tc_UserData) : nullptr;
    return context && context->IDOS ? context->IDOS : GetDOSInterface();
}

// Gives what was collected to Write; false (IoErr set by Write) when it
// failed, and that data is dropped so that a later flush cannot repeat a
// partial write.
bool FlushDosFile(DosFile &f)
{
    if (!f.Out || f.Pending.empty())
        return true;
    const char *data = f.Pending.data();
    LONG left = static_cast<LONG>(f.Pending.size());
    bool ok = true;
    while (left > 0) {
        LONG n = f.Dos->Write(f.Dos, f.Out, data, left);
        if (n <= 0) {
            if (n == 0)
                f.Dos->SetIoErr(f.Dos, ERROR_DISK_FULL);
            ok = false;
            break;
        }
        data += n;
        left -= n;
    }
    f.Pending.clear();
    return ok;
}

// Writes the rest and closes; false when either failed.
bool CloseDosFile(DosFile &f)
{
    bool ok = FlushDosFile(f);
    if (f.Out) {
        LONG err = f.Dos->IoErr(f.Dos);
        if (!f.Dos->Close(f.Dos, f.Out))
            ok = false;
        else if (!ok)
            f.Dos->SetIoErr(f.Dos, err);  // the write's reason, not the close's
        f.Out = 0;
    }
    return ok;
}

DosFile *DosFileOf(BIO *bio);

int DosFileWrite(BIO *bio, const char *data, int length)
{
    DosFile *f = DosFileOf(bio);
    BIO_clear_retry_flags(bio);
    if (!f || !f->Out || length < 0)
        return -1;
    f->Pending.append(data, static_cast<size_t>(length));
    return length;
}

int DosFileRead(BIO *bio, char *data, int length)
{
    DosFile *f = DosFileOf(bio);
    BIO_clear_retry_flags(bio);
    if (!f || length < 0)
        return -1;
    size_t n = std::min(static_cast<size_t>(length), f->In.size() - f->At);
    std::memcpy(data, f->In.data() + f->At, n);
    f->At += n;
    return static_cast<int>(n);
}

int DosFileGets(BIO *bio, char *buf, int size)
{
    DosFile *f = DosFileOf(bio);
    if (!f || size <= 0)
        return -1;
    int n = 0;
    while (n < size - 1 && f->At < f->In.size()) {
        char c = f->In[f->At++];
        buf[n++] = c;
        if (c == '\n')
            break;
    }
    buf[n] = 0;
    return n;
}

int DosFilePuts(BIO *bio, const char *text) { return DosFileWrite(bio, text, static_cast<int>(std::strlen(text))); }

long DosFileCtrl(BIO *bio, int cmd, long, void *)
{
    DosFile *f = DosFileOf(bio);
    if (!f)
        return 0;
    switch (cmd) {
    case BIO_CTRL_FLUSH: return FlushDosFile(*f) ? 1 : 0;
    case BIO_CTRL_RESET: f->At = 0; return 1;
    case BIO_CTRL_EOF: return f->At >= f->In.size() ? 1 : 0;
    case BIO_CTRL_PENDING: return static_cast<long>(f->In.size() - f->At);
    case BIO_CTRL_WPENDING: return static_cast<long>(f->Pending.size());
    case BIO_CTRL_GET_CLOSE:
    case BIO_CTRL_SET_CLOSE: return 1;
    default: return 0;
    }
}

int DosFileCreate(BIO *bio)
{
    auto *f = new (std::nothrow) DosFile{};
    if (!f)
        return 0;
    BIO_set_data(bio, f);
    BIO_set_init(bio, 1);
    return 1;
}

int DosFileDestroy(BIO *bio)
{
    auto *f = static_cast<DosFile *>(BIO_get_data(bio));
    if (f)
        CloseDosFile(*f);
    delete f;
    BIO_set_data(bio, nullptr);
    BIO_set_init(bio, 0);
    return 1;
}

Globals &G()
{
    static Globals g;
    static std::once_flag once;
    std::call_once(once, [] {
        // Both into the default library context that https and the
        // certificate pages share: loading one provider by hand stops
        // "default" from loading by itself. Without "legacy" the rest still
        // works; only its old ciphers (RC2-40 of PKCS#12 files) fail.
        static OSSL_PROVIDER *legacy, *standard;
        legacy = OSSL_PROVIDER_load(nullptr, "legacy");
        standard = OSSL_PROVIDER_load(nullptr, "default");
        ERR_clear_error();
        // Given back before the library's own clean-up at exit, which was
        // registered earlier and so runs later.
        std::atexit([] {
            OSSL_PROVIDER_unload(legacy);
            OSSL_PROVIDER_unload(standard);
        });
        g.FileType = BIO_get_new_index() | BIO_TYPE_SOURCE_SINK;
        g.FileMethod = BIO_meth_new(g.FileType, "DOS file");
        if (g.FileMethod) {
            BIO_meth_set_write(g.FileMethod, DosFileWrite);
            BIO_meth_set_read(g.FileMethod, DosFileRead);
            BIO_meth_set_gets(g.FileMethod, DosFileGets);
            BIO_meth_set_puts(g.FileMethod, DosFilePuts);
            BIO_meth_set_ctrl(g.FileMethod, DosFileCtrl);
            BIO_meth_set_create(g.FileMethod, DosFileCreate);
            BIO_meth_set_destroy(g.FileMethod, DosFileDestroy);
        }
        g.Method = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "bsdsocket");
        if (g.Method) {
            BIO_meth_set_write(g.Method, BioWrite);
            BIO_meth_set_read(g.Method, BioRead);
            BIO_meth_set_ctrl(g.Method, BioCtrl);
            BIO_meth_set_destroy(g.Method, BioDestroy);
        }
        // Indices from here start above 0, which stays the application's.
        g.CtxIndex = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, FreeBinding);
        g.MadeIndex = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, FreeSettings);
        g.SslIndex = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, FreeBinding);
    });
    return g;
}

DosFile *DosFileOf(BIO *bio)
{
    if (!bio || !G().FileMethod || BIO_method_type(bio) != G().FileType)
        return nullptr;
    return static_cast<DosFile *>(BIO_get_data(bio));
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
// context is most of what a small fetch over a kept connection costs. Only
// contexts of Host_CreateTLSContext are kept (a context the caller made
// through the table is simply freed), each under the store it trusts and the
// settings it was made with. Made on first use, after the TLS library is up,
// so it is emptied before the library's own clean-up at exit.
struct SpareContext {
    SSL_CTX *Ctx;
    std::string Settings;
};
struct SpareContexts {
    std::mutex Lock;
    std::vector<SpareContext> Contexts;
    ~SpareContexts()
    {
        for (SpareContext &s : Contexts)
            SSL_CTX_free(s.Ctx);
    }
};
constexpr size_t kMaxSpareContexts = 4;

SpareContexts &Spares()
{
    static SpareContexts spares;
    return spares;
}

// A spare context that trusts exactly this store and was made with these
// settings, or NULL.
SSL_CTX *TakeSpareContext(X509_STORE *store, const std::string &settings)
{
    SpareContexts &sp = Spares();
    std::lock_guard<std::mutex> g(sp.Lock);
    for (auto it = sp.Contexts.begin(); it != sp.Contexts.end(); ++it) {
        if (SSL_CTX_get_cert_store(it->Ctx) == store && it->Settings == settings) {
            SSL_CTX *ctx = it->Ctx;
            sp.Contexts.erase(it);
            return ctx;
        }
    }
    return nullptr;
}

// Frees the spares that trust another store than this one.
void FreeSparesNotOf(X509_STORE *store)
{
    std::vector<SSL_CTX *> gone;
    {
        SpareContexts &sp = Spares();
        std::lock_guard<std::mutex> g(sp.Lock);
        for (auto it = sp.Contexts.begin(); it != sp.Contexts.end();) {
            if (SSL_CTX_get_cert_store(it->Ctx) != store) {
                gone.push_back(it->Ctx);
                it = sp.Contexts.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (SSL_CTX *ctx : gone)
        SSL_CTX_free(ctx);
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

void Forget(KeptSession &k)
{
    SSL_SESSION_free(k.Session);
    X509_STORE_free(k.Key.Store);
}

struct SessionStore {
    std::mutex Lock;
    std::deque<KeptSession> Kept;  // oldest first
    ~SessionStore() { Clear(); }
    void Clear()
    {
        for (KeptSession &k : Kept)
            Forget(k);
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
            Forget(*it);
            it = st.Kept.erase(it);
            --sameKey;
        } else {
            ++it;
        }
    }
    while (st.Kept.size() >= HOST_TLS_SESSIONS_MAX) {
        Forget(st.Kept.front());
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
    slot->Key.Origin += ':';
    slot->Key.Origin += std::to_string(port);
    slot->Key.Store = store;
    X509_STORE_up_ref(store);
    slot->Key.Settings = SettingsOf(ssl);
    // The library frees a slot with its SSL, not when it is replaced.
    void *earlier = SSL_get_ex_data(ssl, SessionSlotIndex());
    if (!SSL_set_ex_data(ssl, SessionSlotIndex(), slot)) {
        FreeSessionSlot(nullptr, slot, nullptr, 0, 0, nullptr);
        return;
    }
    FreeSessionSlot(nullptr, earlier, nullptr, 0, 0, nullptr);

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
                Forget(k);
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

// The fetch's socket binding goes with the fetch; a context the host made
// may serve again, one made through the table is the caller's and goes.
void Tls_SSL_CTX_free(SSL_CTX *ctx)
{
    if (!ctx)
        return;
    auto *settings = static_cast<std::string *>(SSL_CTX_get_ex_data(ctx, G().MadeIndex));
    if (!settings) {
        SSL_CTX_free(ctx);
        return;
    }
    delete static_cast<SocketBinding *>(SSL_CTX_get_ex_data(ctx, G().CtxIndex));
    SSL_CTX_set_ex_data(ctx, G().CtxIndex, nullptr);
    {
        SpareContexts &sp = Spares();
        std::lock_guard<std::mutex> g(sp.Lock);
        if (sp.Contexts.size() < kMaxSpareContexts) {
            sp.Contexts.push_back(SpareContext{ctx, *settings});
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

// ---------------------------------------------------------------- version 2: files, memory, macros

const BIO_METHOD *Tls_BIO_s_file() { return G().FileMethod; }

// The file BIO of bio, done with its previous file and bound to the calling
// task's DOS interface; NULL for another kind of BIO or no name.
DosFile *StartOver(BIO *bio, const char *name)
{
    DosFile *f = DosFileOf(bio);
    if (!f || !name)
        return nullptr;
    CloseDosFile(*f);
    f->In.clear();
    f->At = 0;
    f->Dos = TaskDos();
    return f;
}

// Reads the whole file; a second call reads it again (a caller's rewind).
int Tls_BIO_read_filename(BIO *bio, const char *name)
{
    DosFile *f = StartOver(bio, name);
    if (!f)
        return 0;
    BPTR fh = f->Dos->Open(f->Dos, name, MODE_OLDFILE);
    if (!fh)
        return 0;
    char chunk[16384];
    for (;;) {
        LONG n = f->Dos->Read(f->Dos, fh, chunk, sizeof chunk);
        if (n < 0) {
            LONG err = f->Dos->IoErr(f->Dos);
            f->Dos->Close(f->Dos, fh);
            f->Dos->SetIoErr(f->Dos, err);
            f->In.clear();
            return 0;
        }
        if (n == 0)
            break;
        f->In.append(chunk, static_cast<size_t>(n));
    }
    f->Dos->Close(f->Dos, fh);
    return 1;
}

int OpenForWriting(BIO *bio, const char *name, LONG mode)
{
    DosFile *f = StartOver(bio, name);
    if (!f)
        return 0;
    f->Out = f->Dos->Open(f->Dos, name, mode);
    return f->Out ? 1 : 0;
}

// A new file only: never over a file that appeared since the caller chose
// the name, never through a link (IoErr 203).
int Tls_BIO_write_filename(BIO *bio, const char *name) { return OpenForWriting(bio, name, MODE_NEWEXCLUSIVE); }
// A file the user named: made or emptied.
int Tls_BIO_replace_filename(BIO *bio, const char *name) { return OpenForWriting(bio, name, MODE_NEWFILE); }

int Tls_BIO_flush(BIO *bio) { return bio && BIO_flush(bio) > 0 ? 1 : 0; }

void *Tls_CRYPTO_malloc(size_t size) { return OPENSSL_malloc(size); }
void Tls_CRYPTO_free(void *block) { OPENSSL_free(block); }

// The NID of a PKCS#7 content's type, as PKCS7_type_is_data reads it.
int Tls_PKCS7_type_nid(const PKCS7 *p7) { return p7 && p7->type ? OBJ_obj2nid(p7->type) : NID_undef; }

// The typed stacks of the calls are plain stacks to the table.
OPENSSL_STACK *Plain(void *typed) { return static_cast<OPENSSL_STACK *>(typed); }
OPENSSL_STACK *Tls_PKCS12_unpack_authsafes(const PKCS12 *p12) { return Plain(PKCS12_unpack_authsafes(p12)); }
OPENSSL_STACK *Tls_PKCS12_unpack_p7data(PKCS7 *p7) { return Plain(PKCS12_unpack_p7data(p7)); }
OPENSSL_STACK *Tls_PKCS12_unpack_p7encdata(PKCS7 *p7, const char *pass, int length)
{
    return Plain(PKCS12_unpack_p7encdata(p7, pass, length));
}
const OPENSSL_STACK *Tls_PKCS12_SAFEBAG_get0_safes(const PKCS12_SAFEBAG *bag)
{
    return reinterpret_cast<const OPENSSL_STACK *>(PKCS12_SAFEBAG_get0_safes(bag));
}
PKCS7 *Tls_PKCS12_pack_p7data(OPENSSL_STACK *bags)
{
    return PKCS12_pack_p7data(reinterpret_cast<STACK_OF(PKCS12_SAFEBAG) *>(bags));
}
PKCS7 *Tls_PKCS12_pack_p7encdata(int nid, const char *pass, int length, unsigned char *salt, int saltLength,
                                 int iterations, OPENSSL_STACK *bags)
{
    return PKCS12_pack_p7encdata(nid, pass, length, salt, saltLength, iterations,
                                 reinterpret_cast<STACK_OF(PKCS12_SAFEBAG) *>(bags));
}
int Tls_PKCS12_pack_authsafes(PKCS12 *p12, OPENSSL_STACK *safes)
{
    return PKCS12_pack_authsafes(p12, reinterpret_cast<STACK_OF(PKCS7) *>(safes));
}
OPENSSL_STACK *Tls_SSL_get_ciphers(const SSL *ssl) { return reinterpret_cast<OPENSSL_STACK *>(SSL_get_ciphers(ssl)); }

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

    Tls_BIO_s_file,
    BIO_s_mem,
    BIO_new,
    BIO_free,
    BIO_read,
    BIO_write,
    BIO_number_written,
    Tls_BIO_read_filename,
    Tls_BIO_write_filename,
    Tls_BIO_replace_filename,
    Tls_BIO_flush,

    PEM_read_bio_X509,
    PEM_write_bio_X509,
    PEM_read_bio_PrivateKey,
    PEM_write_bio_PrivateKey,
    PEM_read_bio,
    PEM_write_bio,
    ERR_print_errors,

    d2i_X509_bio,
    i2d_X509_bio,
    X509_up_ref,
    X509_print,
    X509_subject_name_hash,
    X509_cmp,
    X509_NAME_cmp,
    X509_get_pubkey,
    X509_get0_pubkey,
    X509_check_private_key,
    X509_digest,

    X509_NAME_entry_count,
    X509_NAME_get_entry,
    X509_NAME_ENTRY_get_object,
    X509_NAME_ENTRY_get_data,
    OBJ_obj2nid,
    ASN1_STRING_get0_data,
    ASN1_STRING_length,

    EVP_PKEY_new,
    EVP_PKEY_free,
    EVP_PKEY_get_base_id,
    EVP_PKEY_eq,
    i2d_PublicKey,
    d2i_PublicKey,
    i2d_PUBKEY,
    EVP_MD_CTX_new,
    EVP_MD_CTX_free,
    EVP_DigestInit,
    EVP_DigestUpdate,
    EVP_DigestFinal,
    EVP_md5,
    EVP_sha1,
    EVP_aes_256_cbc,
    EVP_PKCS82PKEY,
    EVP_PKEY2PKCS8,
    PKCS8_PRIV_KEY_INFO_free,

    Tls_CRYPTO_malloc,
    Tls_CRYPTO_free,
    OPENSSL_cleanse,

    d2i_PKCS12_bio,
    i2d_PKCS12_bio,
    PKCS12_free,
    PKCS12_verify_mac,
    Tls_PKCS12_unpack_authsafes,
    Tls_PKCS12_unpack_p7data,
    Tls_PKCS12_unpack_p7encdata,
    PKCS12_SAFEBAG_get_nid,
    PKCS12_SAFEBAG_get_bag_nid,
    PKCS12_SAFEBAG_get0_p8inf,
    Tls_PKCS12_SAFEBAG_get0_safes,
    PKCS12_SAFEBAG_get1_cert,
    PKCS12_decrypt_skey,
    PKCS12_SAFEBAG_free,
    PKCS12_SAFEBAG_create_cert,
    PKCS12_SAFEBAG_create_pkcs8_encrypt,
    PKCS12_add_localkeyid,
    Tls_PKCS12_pack_p7data,
    Tls_PKCS12_pack_p7encdata,
    PKCS12_init,
    Tls_PKCS12_pack_authsafes,
    PKCS12_set_mac,
    PKCS7_free,
    Tls_PKCS7_type_nid,

    OPENSSL_sk_new_null,
    OPENSSL_sk_num,
    OPENSSL_sk_value,
    OPENSSL_sk_push,
    OPENSSL_sk_free,
    OPENSSL_sk_pop_free,

    SSL_CTX_new,
    TLS_method,
    Tls_SSL_get_ciphers,
    SSL_CIPHER_get_version,
    SSL_CIPHER_description,
};

// ---------------------------------------------------------------- the record's TLS settings

// What the preferences make of a fetch's context: the protocol versions and
// the cipher choice, and the key spares are matched by.
struct ContextSettings {
    int MinVersion = TLS1_2_VERSION;
    int MaxVersion = 0;  // the library's newest
    bool Custom = false;     // +848: the custom cipher string
    bool Filtered = false;   // a row of the cipher filter is clear
    std::string Ciphers, Suites;
    std::string Key;
};

int ProtocolVersion(ULONG setting)
{
    ULONG v = std::clamp<ULONG>(setting, 1, 4);
    return TLS1_VERSION + static_cast<int>(v - 1);
}

ContextSettings SettingsOfPrefs(IHost *self)
{
    ContextSettings s;
    CVPrefs *prefs = self->Host_LockPrefs(self);
    if (prefs) {
        if (prefs->TLSVersion_844) {
            int a = ProtocolVersion(prefs->TLSVersion_840), b = ProtocolVersion(prefs->TLSVersion_844);
            s.MinVersion = std::min(a, b);
            s.MaxVersion = std::max(a, b);
        }
        if (prefs->UseCustomCiphers) {
            s.Custom = true;
            s.Ciphers = prefs->CustomCiphers ? prefs->CustomCiphers : "";
        } else if (CV_CipherFilterNarrows(prefs->CipherFilterMask)) {
            char list[CV_CIPHER_LIST_SIZE], suites[CV_CIPHER_SUITES_SIZE];
            CV_CipherFilterLists(prefs->CipherFilterMask, list, suites);
            s.Filtered = true;
            s.Ciphers = list;
            s.Suites = suites;
        }
    }
    self->Host_UnlockPrefs(self);
    s.Key = std::to_string(s.MinVersion) + "," + std::to_string(s.MaxVersion) + "," +
            (s.Custom ? "c:" : s.Filtered ? "f:" : "d:") + s.Ciphers + "|" + s.Suites;
    return s;
}

// False when the cipher choice leaves no cipher for TLS 1.2 and older.
bool ApplySettings(SSL_CTX *ctx, const ContextSettings &s)
{
    SSL_CTX_set_min_proto_version(ctx, s.MinVersion);
    SSL_CTX_set_max_proto_version(ctx, s.MaxVersion);
    if (s.Custom)
        return SSL_CTX_set_cipher_list(ctx, s.Ciphers.c_str()) == 1;
    if (s.Filtered)
        return SSL_CTX_set_cipher_list(ctx, s.Ciphers.c_str()) == 1 &&
               SSL_CTX_set_ciphersuites(ctx, s.Suites.c_str()) == 1;
    return true;
}

// ---------------------------------------------------------------- the trusted store

// What AmiSSL:certs holds as far as a change shows: where it is, its
// modification time and its names (a rename within one clock tick still
// changes the names).
std::string CertsDirStamp()
{
    char dir[1024];
    if (!DosPathToHost("AmiSSL:certs", dir, sizeof dir))
        return "-";
    std::string stamp = dir;
    struct stat st;
    if (stat(dir, &st) != 0)
        return stamp + "|missing";
    stamp += "|" + std::to_string(st.st_ino) + "|" + std::to_string(st.st_mtim.tv_sec) + "." +
             std::to_string(st.st_mtim.tv_nsec);
    std::vector<std::string> names;
    if (DIR *d = opendir(dir)) {
        while (dirent *e = readdir(d))
            names.emplace_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    for (const std::string &n : names)
        stamp += "/" + n;
    return stamp;
}

// The store every context trusts: AmiSSL:certs (hashed names) and the
// host's extra file. Loading it is most of the cost of a small fetch, so it
// is shared, and built again only when AmiSSL:certs changed since: then the
// spares, kept sessions and kept TLS connections of the old store go.
std::shared_ptr<void> CurrentTrustStore(IHost *self)
{
    std::string stamp = CertsDirStamp();
    hostnet::State &st = hostnet::Of(self);
    std::lock_guard<std::mutex> g(st.Lock);
    if (st.TrustStore && st.TrustStamp == stamp)
        return st.TrustStore;
    bool replaced = !st.TrustStamp.empty();  // a store was built before
    st.TrustStore.reset();
    X509_STORE *fresh = X509_STORE_new();
    if (fresh) {
        char dir[1024];
        if (DosPathToHost("AmiSSL:certs", dir, sizeof dir))
            X509_STORE_load_path(fresh, dir);
        if (!st.ExtraCAFile.empty())
            X509_STORE_load_file(fresh, st.ExtraCAFile.c_str());
        st.TrustStore = std::shared_ptr<void>(fresh, [](void *p) { X509_STORE_free(static_cast<X509_STORE *>(p)); });
        st.TrustStamp = stamp;
    }
    if (replaced) {
        FreeSparesNotOf(fresh);
        hostnet::TlsForgetSessions(st);
        hostnet::DropTlsConnections(st);
    }
    return st.TrustStore;
}

}  // namespace

size_t HostSpareTLSContextCount()
{
    SpareContexts &sp = Spares();
    std::lock_guard<std::mutex> g(sp.Lock);
    return sp.Contexts.size();
}

// The library is set up (providers, BIO methods) before anyone calls it.
AmiSSLIFace *HostTLSInterface()
{
    G();
    return const_cast<AmiSSLIFace *>(&kTable);
}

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

    ContextSettings settings = SettingsOfPrefs(self);
    std::shared_ptr<void> store = CurrentTrustStore(self);
    {
        // A connection kept under other settings may use a version or a
        // cipher the record no longer allows.
        hostnet::State &st = hostnet::Of(self);
        std::lock_guard<std::mutex> g(st.Lock);
        st.LastRefusal.clear();  // a new fetch: an earlier refusal is not its reason
        if (st.TlsSettings != settings.Key) {
            if (!st.TlsSettings.empty())
                hostnet::DropTlsConnections(st);
            st.TlsSettings = settings.Key;
        }
    }
    auto *trust = static_cast<X509_STORE *>(store.get());

    SSL_CTX *ctx = trust ? TakeSpareContext(trust, settings.Key) : nullptr;
    if (!ctx) {
        ctx = SSL_CTX_new(TLS_client_method());
        if (ctx && !ApplySettings(ctx, settings)) {
            // The record's cipher choice matches no cipher: offering the
            // library's defaults instead would undo the user's choice.
            SSL_CTX_free(ctx);
            ERR_clear_error();
            SetIoErr(kNoTls);
            return nullptr;
        }
        if (ctx) {
            KeepSessionsOf(ctx);
            SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, VerifyPeer);
            if (trust)
                SSL_CTX_set1_cert_store(ctx, trust);
            auto *key = new (std::nothrow) std::string(settings.Key);
            if (!key || !SSL_CTX_set_ex_data(ctx, G().MadeIndex, key)) {
                delete key;
                SSL_CTX_free(ctx);
                ctx = nullptr;
            }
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
