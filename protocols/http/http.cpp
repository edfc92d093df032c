// The HTTPS and HTTP handlers: one source, built twice. CV_HTTPS selects TLS
// and the proxy tunnel.
#include "host/prefs.h"
#include "protocols/http/httpnet.h"
#include "protocols/http/text.h"
#include "protocols/protolib.h"
#include "support/authority.h"
#include "support/cvsupport.h"

#include <cstdlib>
#include <cstring>

#ifndef CV_HTTPS
#error "CV_HTTPS must be 0 or 1"
#endif

namespace {

#if CV_HTTPS
constexpr char kLibraryName[] = "https.protocol";
constexpr char kPoolName[] = "Corvane HTTPS Protocol";
constexpr char kProtoName[] = "HTTPS";
constexpr LONG kDefaultPort = 443;
#else
constexpr char kLibraryName[] = "http.protocol";
constexpr char kPoolName[] = "Corvane HTTP Protocol";
constexpr char kProtoName[] = "HTTP";
constexpr LONG kDefaultPort = 80;
#endif

// Host options read by the handlers.
enum : ULONG {
    OPT_CACHE_TEXT = 62,
    OPT_CACHE_IMAGES = 63,
    OPT_TLS_FALLBACK = 64,
    OPT_SEND_REFERER = 79,
    OPT_SEND_DNT = 88,
    OPT_KEEPALIVE = 92,
    OPT_UPGRADE_INSECURE = 93,
    OPT_SETUP_TIME_LIMIT = 96,  // seconds a connect and a TLS handshake may take; 0: the default
};

// A peer that takes the connection and never answers the handshake must not
// hold the fetch for ever; a started document is read without a limit.
constexpr LONG kDefaultSetupTimeLimit = 300;
constexpr LONG kErrnoTimedOut = 60;


constexpr LONG kReadBufferSize = 1024;
constexpr LONG kUploadBufferSize = 8192;
// What the release reads of a body that was not read to its end before it
// gives up on parking the connection.
constexpr LONG kDrainLimit = 64 * 1024;
// A kept connection that keeps failing is not retried for ever.
constexpr int kMaxStaleRetries = 3;
// What a peer may send before the body: the whole header block, interim
// replies included, and the number of interim replies.
constexpr LONG kMaxHeaderBlock = 256 * 1024;
constexpr int kMaxInterimReplies = 32;

struct HttpInstance {
    ProtoInstance Base;
    ProtoResponse Response;
    STRPTR ProxyRules;        // as given to Proto_SetProxy
    STRPTR ProxyCredentials;  // Base64 of user:password from the DOS variables
    QUAD ResumeOffset;
    BOOL ErrorFlag;           // every later Proto_Read fails at once

    Object *Owner;
    Object *Request;
    STRPTR GivenURL;  // the URL of this fetch, as given

    // The connection.
    SocketCtx *Ctx;
    TcpConn *Conn;
    NetAddress Addr;
    WORD Pooled;
    BOOL Tunnel;
#if CV_HTTPS
    TlsIFace *ISSL;
    APTR TlsCtx;
    APTR Session;
    char TlsError[256];
#endif

    // The route, chosen once per fetch.
    BOOL RouteChosen;
    BOOL UseProxy;
    STRPTR ProxyHost;
    LONG ProxyPort;

    // The URL taken apart.
    STRPTR Host;
    STRPTR Path;
    STRPTR PortText;
    LONG Port;
    STRPTR UrlUser;
    STRPTR UrlPassword;

    // Credentials and the login loop.
    STRPTR ServerCredentials;
    STRPTR LoginProxyCredentials;
    STRPTR Realm;
    BOOL Challenge;
    BOOL Retried;

    // The reply.
    UBYTE *ReadBuffer;
    ByteReader Reader;
    LineReader Lines;
    BOOL LinesReady;
    ChunkReader Chunks;
    QUAD Expected;  // -1: unknown
    BOOL LengthSeen;        // a Content-length came; its value:
    QUAD LengthValue;
    BOOL CodingNotChunked;  // a transfer coding other than chunked ends the body at the close
    WORD Chunked;
    WORD KeepAlive;
    WORD ProtoLevel;
    BOOL ToClose;    // the body ends at the close: the connection cannot be kept
    BOOL BodyEnded;  // the body was read to its end
    LONG Status;
    STRPTR Redirect;
    QUAD RangeStart;  // of a 206 reply; -1 when none came
    UBYTE Early[16];
    UBYTE *EarlyData;
    LONG EarlyTotal;
    LONG EarlyPos;

    RangeRandState Rand;
};

HttpInstance *Self(ProtoIFace *self) { return InstanceOf<HttpInstance>(self); }

APTR PoolOf(HttpInstance *in) { return in->Base.Pool; }
IHost *Host(HttpInstance *in) { return in->Base.IHost_; }
void SetError(HttpInstance *in, LONG code) { ProtoSetError(&in->Base, code); }
LONG GetError(HttpInstance *in) { return in->Base.IDOS->IoErr(in->Base.IDOS); }
IPTR Option(HttpInstance *in, ULONG number) { return Host(in)->Host_GetOption(Host(in), number); }
bool LogReplies(HttpInstance *in) { return (in->Base.HostBase->NetLogFlags & 1) != 0; }
bool LogRequests(HttpInstance *in) { return (in->Base.HostBase->NetLogFlags & 2) != 0; }
bool BreakPending() { return (SetSignal(0, 0) & SIGBREAKF_CTRL_C) != 0; }

void Notice(HttpInstance *in, IPTR code, CONST_STRPTR text)
{
    if (in->Request)
        DoMethod(in->Request, CVM_ProtoRequest_Notice, code, text);
}

void Status(HttpInstance *in, IPTR code)
{
    if (in->Owner)
        DoMethod(in->Owner, CVM_ProtoStatus, code, kProtoName);
}

void ForgetProxyCredentials(HttpInstance *in)
{
    if (in->ProxyCredentials) {
        std::memset(in->ProxyCredentials, 0, std::strlen(in->ProxyCredentials));
        CV_FreeVecPooled(in->Base.Pool, in->ProxyCredentials);
    }
    in->ProxyCredentials = nullptr;
}

bool StartsWithI(CONST_STRPTR text, CONST_STRPTR prefix)
{
    return strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

// A header value that would break the header block is not sent.
bool SafeHeaderValue(CONST_STRPTR value) { return value && !std::strpbrk(value, "\r\n"); }

// A cookie is sent back only when no control byte can split or bend the
// header it goes into.
bool CookieSendable(CONST_STRPTR value)
{
    for (const UBYTE *p = reinterpret_cast<const UBYTE *>(value); *p; ++p)
        if (*p < 0x20 || *p == 0x7F)
            return false;
    return true;
}

// A host name the request line, the Host header and CONNECT can carry.
bool SafeHostName(CONST_STRPTR host) { return Authority_TextSafe(host); }

// The error code of a failed socket call from the context's errno.
LONG SocketError(HttpInstance *in, bool proxy)
{
    LONG e = in->Ctx ? SocketCtx_Errno(in->Ctx) : 0;
    // A blocking call that would block is one whose time limit passed.
    if (e == 35)
        e = kErrnoTimedOut;
    if (e == 4)
        return PROTOERR_BREAK;
    if (e >= 0x400)
        return PROTOERR_SOCKET_HIGH;
    return PROTOERR_SOCKET + e + (proxy ? PROTOERR_PROXY_SOCKET : 0);
}

// ---------------------------------------------------------------- TLS

#if CV_HTTPS
void ClearTlsErrors(HttpInstance *in)
{
    if (in->ISSL)
        Tls_ClearErrors(in->ISSL);
}

void ShutdownTls(HttpInstance *in)
{
    if (!in->Session || !in->ISSL)
        return;
    if (Tls_Shutdown(in->ISSL, in->Session) != 0)
        return;
    // The peer's close notify is waited for briefly and read with a bound;
    // a peer that never sends it must not hold the fetch.
    auto *buffer = static_cast<UBYTE *>(CV_AllocVecPooled(PoolOf(in), 1024));
    if (!buffer)
        return;
    for (int i = 0; i < 4; ++i) {
        if (!in->Conn || TcpConn_WaitReadable(in->Conn, 0, 200000) != 0)
            break;
        if (Tls_Read(in->ISSL, in->Session, buffer, 1024) <= 0)
            break;
    }
    CV_FreeVecPooled(PoolOf(in), buffer);
    ClearTlsErrors(in);
}

void FreeSession(HttpInstance *in)
{
    if (in->Session && in->ISSL)
        Tls_Free(in->ISSL, in->Session);
    in->Session = nullptr;
}
#endif

// Closes the current connection (TLS first) without parking it.
void DropConnection(HttpInstance *in)
{
#if CV_HTTPS
    ShutdownTls(in);
    FreeSession(in);
#endif
    if (in->Conn)
        TcpConn_Free(in->Conn);
    in->Conn = nullptr;
    in->Pooled = 0;
    in->Tunnel = FALSE;
}

// ---------------------------------------------------------------- reading

LONG ConnRead(HttpInstance *in, APTR buffer, LONG size)
{
#if CV_HTTPS
    if (!in->Session)
        return -1;
    return Tls_Read(in->ISSL, in->Session, buffer, size);
#else
    return TcpConn_Recv(in->Conn, buffer, size, 0);
#endif
}

LONG ConnWrite(HttpInstance *in, CONST_APTR data, LONG size)
{
#if CV_HTTPS
    if (!in->Session)
        return -1;
    return Tls_Write(in->ISSL, in->Session, data, size);
#else
    return TcpConn_Send(in->Conn, data, size, 0);
#endif
}

// The response reader's source.
LONG ReaderSource(APTR arg, APTR buffer, LONG size)
{
    auto *in = static_cast<HttpInstance *>(arg);
#if CV_HTTPS
    LONG got = ConnRead(in, buffer, size);
    if (got == -1 && !BreakPending())
        got = ConnRead(in, buffer, size);
    return got;
#else
    return ConnRead(in, buffer, size);
#endif
}

// Writes all of data; the last write's result (<= 0 on failure).
LONG WriteAll(HttpInstance *in, CONST_APTR data, LONG size)
{
    auto *p = static_cast<const UBYTE *>(data);
    LONG result = 1;
    while (size > 0) {
        result = ConnWrite(in, p, size);
        if (result <= 0)
            return result;
        p += result;
        size -= result;
    }
    return result;
}

// ---------------------------------------------------------------- the body

LONG BodyFailure(HttpInstance *in, LONG code)
{
    SetError(in, code);
    in->Response.Broken = 1;
    in->ErrorFlag = TRUE;
    return -1;
}

// Why the chunked stream broke: the connection failed, a size line did not
// parse, or the stream was cut before the last chunk.
LONG ChunkFailure(HttpInstance *in)
{
    if (in->Reader.Flags & BYTEREADER_ERROR)
        return SocketError(in, false);
    if (in->Chunks.State & CHUNK_BAD_SIZE)
        return PROTOERR_FRAMING;
    return PROTOERR_HEADEREOF;
}

LONG ReadBody(HttpInstance *in, UBYTE *buffer, LONG n)
{
    if (BreakPending())
        return BodyFailure(in, PROTOERR_BREAK);
    if (n <= 0)
        return 0;
    LONG delivered = 0;
    if (in->EarlyPos < in->EarlyTotal) {
        LONG k = in->EarlyTotal - in->EarlyPos;
        if (k > n)
            k = n;
        std::memcpy(buffer, in->EarlyData + in->EarlyPos, static_cast<size_t>(k));
        in->EarlyPos += k;
        delivered = k;
        if (!in->Chunked && in->Expected > 0)
            in->Expected = in->Expected > k ? in->Expected - k : 0;
        if (delivered == n)
            return delivered;
    }
    if (!in->Conn) {
        in->BodyEnded = TRUE;
        return delivered;
    }
    if (in->Chunked) {
        LONG got = ChunkReader_Read(&in->Chunks, buffer + delivered, n - delivered);
        if (got >= 0) {
            if (got == 0 && delivered == 0)
                in->BodyEnded = TRUE;
            return delivered + got;
        }
        if (delivered > 0)
            return delivered;
        return BodyFailure(in, ChunkFailure(in));
    }
    if (in->Expected == 0) {
        in->BodyEnded = TRUE;
        return delivered;
    }
    // Bytes the header reader took in beyond the headers come next.
    if (in->Reader.Left > 0) {
        LONG k = n - delivered;
        if (k > in->Reader.Left)
            k = in->Reader.Left;
        if (in->Expected >= 0 && in->Expected < k)
            k = static_cast<LONG>(in->Expected);
        std::memcpy(buffer + delivered, in->Reader.Position, static_cast<size_t>(k));
        in->Reader.Position += k;
        in->Reader.Left -= k;
        delivered += k;
        if (in->Expected > 0)
            in->Expected -= k;
    }
    LONG want = n - delivered;
    if (in->Expected >= 0 && in->Expected < want)
        want = static_cast<LONG>(in->Expected);
    if (want <= 0)
        return delivered;
    if (in->Reader.Flags & BYTEREADER_EOF) {
        if (in->Expected > 0)
            return delivered ? delivered : BodyFailure(in, PROTOERR_HEADEREOF);
        in->BodyEnded = TRUE;
        return delivered;
    }
    LONG got = ConnRead(in, buffer + delivered, want);
    if (got > 0) {
        if (in->Expected > 0)
            in->Expected -= got;
        return delivered + got;
    }
    if (got == 0) {
        in->Reader.Flags |= BYTEREADER_EOF;
        if (in->Expected > 0) {
            // A body shorter than its Content-length was cut off.
            if (delivered)
                return delivered;
            return BodyFailure(in, PROTOERR_HEADEREOF);
        }
        in->BodyEnded = TRUE;
        return delivered;
    }
    if (delivered)
        return delivered;
    return BodyFailure(in, SocketError(in, false));
}

// ---------------------------------------------------------------- release

void ReleaseConnection(HttpInstance *in, bool openFailed)
{
    if (in->Conn) {
        bool keep = !openFailed && in->KeepAlive && !in->Response.Broken && GetError(in) == 0 && !in->ToClose &&
                    in->ProtoLevel == 1 && !in->ErrorFlag;
        UBYTE brokenBefore = in->Response.Broken;
        BOOL errorBefore = in->ErrorFlag;
        LONG codeBefore = GetError(in);
        if (keep && !in->BodyEnded) {
            // What is left of the body is read, within a bound.
            auto *buffer = static_cast<UBYTE *>(CV_AllocVecPooled(PoolOf(in), 1024));
            LONG drained = 0, got = 1;
            if (buffer) {
                while (drained <= kDrainLimit && (got = ReadBody(in, buffer, 1024)) > 0)
                    drained += got;
                CV_FreeVecPooled(PoolOf(in), buffer);
            }
            keep = buffer && got == 0 && in->BodyEnded && !in->Response.Broken;
            // A failed drain only decides against parking; what the host was
            // told of the fetch stays as it was.
            if (!keep) {
                in->Response.Broken = brokenBefore;
                in->ErrorFlag = errorBefore;
                SetError(in, codeBefore);
            }
        }
        if (keep && in->Chunked && !(in->Chunks.State & CHUNK_CLEAN_END))
            keep = false;
        if (keep && (in->Reader.Left > 0 || (in->Reader.Flags & (BYTEREADER_EOF | BYTEREADER_ERROR))))
            keep = false;
        if (keep) {
            char key[KEEPKEY_SIZE];
            KeepKey_Format(key, sizeof key, in->UseProxy ? in->ProxyHost : in->Host,
                           in->UseProxy ? in->ProxyPort : in->Port, CV_HTTPS, in->Tunnel ? in->Host : nullptr,
                           in->Port);
#if CV_HTTPS
            APTR session = in->Session;
#else
            APTR session = nullptr;
#endif
            if (key[0] && Host(in)->Host_KeepConnection(Host(in), in->Conn, &in->Addr, key, session, in->Ctx)) {
                in->Conn = nullptr;
                in->Pooled = 0;
            } else {
                keep = false;
            }
        }
        if (in->Conn)
            DropConnection(in);
    }
#if CV_HTTPS
    FreeSession(in);
    if (in->TlsCtx && in->ISSL)
        Tls_FreeContext(in->ISSL, in->TlsCtx);
    in->TlsCtx = nullptr;
    if (in->ISSL)
        Tls_Cleanup(in->ISSL);
    in->ISSL = nullptr;
    // The host must never find a freed instance here.
    CVTaskContext *tc = CurrentTaskContext();
    if (tc && tc->HttpsInstance == in)
        tc->HttpsInstance = nullptr;
#endif
    if (in->Ctx)
        SocketCtx_Close(in->Ctx);
    in->Ctx = nullptr;
    in->Conn = nullptr;
}

// ---------------------------------------------------------------- connecting

LONG ResolveHost(HttpInstance *in, CONST_STRPTR name, bool proxy)
{
    LONG failure = proxy ? PROTOERR_PROXYNAME : PROTOERR_HOSTNAME;
    bool numeric = true;
    for (CONST_STRPTR p = name; *p; ++p)
        if (!((*p >= '0' && *p <= '9') || *p == '.'))
            numeric = false;
    if (numeric) {
        // Not a valid address (an empty name, 999.1.1.1) is as good as not
        // resolved: it must never be dialled as the broadcast address.
        ULONG address = *name ? SocketCtx_InetAddr(in->Ctx, name) : 0xFFFFFFFFu;
        if (address == 0xFFFFFFFFu)
            return failure;
        NetAddress_SetIPv4(&in->Addr, address);
        return 0;
    }
    if (!SafeHostName(name))
        return failure;
    if (Host(in)->Host_LookupHostCache(Host(in), name, &in->Addr))
        return 0;
    hostent *entry = SocketCtx_GetHostByName(in->Ctx, name);
    if (!entry || !NetAddress_FromHostEntry(&in->Addr, entry))
        return failure;
    Host(in)->Host_AddHostCache(Host(in), name, entry);
    return 0;
}

void ConnectStatus(HttpInstance *in, CONST_STRPTR name)
{
    const UBYTE *a = NetAddress_Bytes(&in->Addr);
    if (in->Owner)
        DoMethod(in->Owner, CVM_ProtoStatus, PROTOSTATUS_CONNECTING, kProtoName, name, static_cast<IPTR>(a[0]),
                 static_cast<IPTR>(a[1]), static_cast<IPTR>(a[2]), static_cast<IPTR>(a[3]));
}

#if CV_HTTPS
// CONNECT through the proxy on the fresh connection. 0 when the tunnel is open.
LONG OpenTunnel(HttpInstance *in)
{
    auto tunnelError = [&]() -> LONG {
        if (BreakPending())
            return PROTOERR_BREAK;
        return SocketError(in, true);
    };
    STRPTR text = Net_PoolPrintf(PoolOf(in), "CONNECT %s:%lu HTTP/1.1\r\n\r\n", in->Host,
                                 static_cast<ULONG>(in->Port));
    if (!text)
        return PROTOERR_LINEMEM;
    LONG length = static_cast<LONG>(std::strlen(text));
    LONG sent = TcpConn_Send(in->Conn, text, length, 0);
    CV_FreeVecPooled(PoolOf(in), text);
    if (sent != length)
        return tunnelError();
    auto *buffer = static_cast<UBYTE *>(CV_AllocVecPooled(PoolOf(in), 1024));
    if (!buffer)
        return PROTOERR_LINEMEM;
    struct Plain {
        static LONG Read(APTR arg, APTR b, LONG size)
        {
            return TcpConn_Recv(static_cast<TcpConn *>(arg), b, size, 0);
        }
    };
    ByteReader reader;
    ByteReader_Init(&reader, Plain::Read, in->Conn, buffer, 1024);
    LineReader lines;
    LONG result = 0;
    if (!LineReader_Init(&lines, &reader, PoolOf(in))) {
        CV_FreeVecPooled(PoolOf(in), buffer);
        return PROTOERR_LINEMEM;
    }
    STRPTR line = LineReader_Read(&lines);
    if (!line) {
        result = lines.TooLong ? PROTOERR_TUNNEL : tunnelError();
    } else {
        CONST_STRPTR blank = std::strchr(line, ' ');
        if (!*line || !StartsWithI(line, "HTTP/") || !blank || std::atoi(blank + 1) != 200)
            result = PROTOERR_TUNNEL;
    }
    while (result == 0) {
        line = LineReader_Read(&lines);
        if (!line) {
            result = lines.TooLong ? PROTOERR_TUNNEL : tunnelError();
            break;
        }
        if (*line == '<') {
            result = PROTOERR_TUNNEL;
            break;
        }
        if (!*line) {
            if (lines.EndKind == LINEEND_EOF)
                result = PROTOERR_TUNNEL;
            break;
        }
    }
    // A proxy that sent bytes of the tunnel along with its reply would lose
    // them here; a sound proxy sends nothing before the client speaks.
    LineReader_Free(&lines);
    CV_FreeVecPooled(PoolOf(in), buffer);
    if (result == 0)
        in->Tunnel = TRUE;
    return result;
}

// The cipher lists of the fallback, tried after the context's own settings.
constexpr char kCipherListWithDH[] = "ALL:!ADH:!eNULL:!aNULL:+HIGH:+MEDIUM";
constexpr char kCipherListNoDH[] = "ALL:!ADH:!eNULL:!aNULL:+HIGH:+MEDIUM:-DH";
constexpr char kTls13Suites[] =
    "TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256:TLS_AES_128_GCM_SHA256:TLS_AES_128_CCM_8_SHA256:"
    "TLS_AES_128_CCM_SHA256";

void CipherNotice(HttpInstance *in)
{
    APTR cipher = Tls_CurrentCipher(in->ISSL, in->Session);
    if (in->Request)
        RequestView(in->Request)->CipherBits = static_cast<WORD>(cipher ? Tls_CipherBits(in->ISSL, cipher) : 0);
    Notice(in, NOTICE_CIPHER, cipher ? Tls_CipherName(in->ISSL, cipher) : "");
}
#endif

LONG SetupTimeLimit(HttpInstance *in)
{
    LONG limit = static_cast<LONG>(Option(in, OPT_SETUP_TIME_LIMIT));
    return limit > 0 ? limit : kDefaultSetupTimeLimit;
}

// Connects to name:port (the proxy's when proxy is set). The result is the
// ProtoError, also left in IoErr.
LONG Connect(HttpInstance *in, CONST_STRPTR name, LONG port, bool proxy)
{
    SetError(in, 0);
#if CV_HTTPS
    ULONG option = static_cast<ULONG>(Option(in, OPT_TLS_FALLBACK));
#endif
    SockAddr_Init(in->Ctx, &in->Addr, static_cast<UWORD>(port));
    if (in->Owner)
        DoMethod(in->Owner, CVM_ProtoStatus, PROTOSTATUS_RESOLVING, name);
    LONG code = ResolveHost(in, name, proxy);
    if (code) {
        SetError(in, code);
        return code;
    }
    ConnectStatus(in, name);

    char key[KEEPKEY_SIZE];
    bool tunnel = CV_HTTPS && proxy;
    KeepKey_Format(key, sizeof key, name, port, CV_HTTPS, tunnel ? in->Host : nullptr, in->Port);
#if CV_HTTPS
    APTR *sessionSlot = &in->Session;
#else
    APTR *sessionSlot = nullptr;
#endif
    TcpConn *kept = nullptr;
    if (key[0])
        kept = static_cast<TcpConn *>(Host(in)->Host_TakeKeptConnection(Host(in), &in->Addr, key, sessionSlot, in->Ctx));
    if (kept) {
        in->Conn = kept;
        in->Pooled = 1;
        in->Tunnel = tunnel;
#if CV_HTTPS
        if (!in->Session) {
            DropConnection(in);
        } else {
            Tls_SetAppData(in->ISSL, in->Session, &in->Response);
            Tls_SetFd(in->ISSL, in->Session, TcpConn_GetFd(kept));
            CipherNotice(in);
            SetError(in, 0);
            return 0;
        }
#else
        SetError(in, 0);
        return 0;
#endif
    }
    in->Pooled = 0;
#if CV_HTTPS
    CONST_STRPTR cipherList = nullptr;
    for (;;) {
        in->Session = Tls_New(in->ISSL, in->TlsCtx);
        if (!in->Session) {
            SetError(in, PROTOERR_BREAK);
            return PROTOERR_BREAK;
        }
        Tls_SetAppData(in->ISSL, in->Session, &in->Response);
        if (cipherList) {
            Tls_SetCipherList(in->ISSL, in->Session, cipherList);
            Tls_SetCipherSuites(in->ISSL, in->Session, kTls13Suites);
        }
        in->Conn = TcpConn_New(in->Ctx);
        if (!in->Conn) {
            code = SocketError(in, false);
            FreeSession(in);
            SetError(in, code);
            return code;
        }
        TcpConn_SetTimeLimit(in->Conn, SetupTimeLimit(in));
        if (TcpConn_Connect(in->Conn, &in->Addr) < 0) {
            code = SocketError(in, proxy);
            DropConnection(in);
            SetError(in, code);
            return code;
        }
        if (!Tls_SetFd(in->ISSL, in->Session, TcpConn_GetFd(in->Conn))) {
            DropConnection(in);
            SetError(in, PROTOERR_BREAK);
            return PROTOERR_BREAK;
        }
        in->Tunnel = FALSE;
        if (proxy) {
            code = OpenTunnel(in);
            if (code) {
                DropConnection(in);
                SetError(in, code);
                return code;
            }
        }
        Tls_SetHostName(in->ISSL, in->Session, in->Host);
        Host(in)->Host_PrepareTLS(Host(in), in->Session, in->Host, in->Port);
        ClearTlsErrors(in);
        SetError(in, 0);
        if (Tls_Connect(in->ISSL, in->Session) > 0) {
            TcpConn_SetTimeLimit(in->Conn, 0);
            CipherNotice(in);
            SetError(in, 0);
            return 0;
        }
        // A break ends the fetch; it is no reason to try other ciphers.
        if (BreakPending() || SocketCtx_Errno(in->Ctx) == 4) {
            DropConnection(in);
            SetError(in, PROTOERR_BREAK);
            return PROTOERR_BREAK;
        }
        // Nor is a peer that let the time limit pass: it would again.
        if (SocketCtx_Errno(in->Ctx) == 35 || SocketCtx_Errno(in->Ctx) == kErrnoTimedOut) {
            code = SocketError(in, proxy);
            DropConnection(in);
            SetError(in, code);
            return code;
        }
        // The host refused the peer: no cipher list changes its mind.
        if (GetError(in) == PROTOERR_NOCONTENT) {
            DropConnection(in);
            in->Response.Broken = 1;
            SetError(in, PROTOERR_NOCONTENT);
            return PROTOERR_NOCONTENT;
        }
        if ((option & 0x2FFFFF) == 0x2FFFFF) {
            ULONG e = Tls_GetError(in->ISSL);
            Tls_ErrorString(in->ISSL, e, in->TlsError, sizeof in->TlsError);
            DropConnection(in);
            Notice(in, NOTICE_TLSERROR, in->TlsError);
            SetError(in, PROTOERR_TLSHANDSHAKE);
            return PROTOERR_TLSHANDSHAKE;
        }
        if (option & 2) {
            cipherList = kCipherListNoDH;
            option = 0xFFFFFFFDu;
        } else {
            cipherList = kCipherListWithDH;
            option = 0xFFFFFFFFu;
        }
        DropConnection(in);
    }
#else
    in->Conn = TcpConn_New(in->Ctx);
    if (!in->Conn) {
        code = SocketError(in, false);
        SetError(in, code);
        return code;
    }
    TcpConn_SetTimeLimit(in->Conn, SetupTimeLimit(in));
    if (TcpConn_Connect(in->Conn, &in->Addr) < 0) {
        code = SocketError(in, proxy);
        DropConnection(in);
        SetError(in, code);
        return code;
    }
    TcpConn_SetTimeLimit(in->Conn, 0);
    in->Tunnel = FALSE;
    SetError(in, 0);
    return 0;
#endif
}

// The user learns of a proxy that failed before the fetch goes on without
// it (through the next rule, or directly).
void ProxyFailedNotice(HttpInstance *in, CONST_STRPTR proxy, LONG port, LONG code)
{
    if (in->Owner)
        DoMethod(in->Owner, CVM_ProtoStatus, PROTOSTATUS_PROXYFAILED, proxy, static_cast<IPTR>(port),
                 static_cast<IPTR>(code));
}

// The proxy rule walk; afterwards the route is fixed for the fetch.
LONG ConnectByRules(HttpInstance *in)
{
    if (in->RouteChosen) {
        if (in->UseProxy)
            return Connect(in, in->ProxyHost, in->ProxyPort, true);
        return Connect(in, in->Host, in->Port, false);
    }
    in->RouteChosen = TRUE;
    in->UseProxy = FALSE;
    STRPTR rules = in->ProxyRules;
    if (rules) {
        STRPTR rule = rules;
        while (rule && *rule) {
            while (*rule == ' ')
                ++rule;
            // An empty rule (a trailing "; ", a doubled ";;", only blanks)
            // is no rule: the walk goes on.
            if (!*rule)
                break;
            if (*rule == ';') {
                ++rule;
                continue;
            }
            if (strcasecmp(rule, "DIRECT") == 0 || StartsWithI(rule, "DIRECT ") || StartsWithI(rule, "DIRECT;"))
                break;
            STRPTR semi = std::strchr(rule, ';');
            if (!StartsWithI(rule, "SOCKS ")) {
                STRPTR p = rule;
                if (StartsWithI(p, "PROXY "))
                    p += 6;
                while (*p == ' ')
                    ++p;
                ULONG length = static_cast<ULONG>(semi ? semi - p : static_cast<long>(std::strlen(p)));
                STRPTR proxy = static_cast<STRPTR>(CV_AllocVecPooled(PoolOf(in), length + 1));
                if (!proxy) {
                    SetError(in, PROTOERR_NOMEM);
                    return PROTOERR_NOMEM;
                }
                std::memcpy(proxy, p, length);
                proxy[length] = 0;
                // Trailing blanks are no part of the name.
                while (length > 0 && proxy[length - 1] == ' ')
                    proxy[--length] = 0;
                LONG port = 80;
                if (STRPTR colon = std::strchr(proxy, ':')) {
                    *colon = 0;
                    port = std::atoi(colon + 1);
                    if (port <= 0 || port > 65535)
                        port = 80;
                }
                in->ProxyHost = proxy;
                in->ProxyPort = port;
                in->UseProxy = TRUE;
                LONG code = Connect(in, proxy, port, true);
                if (!(code & PROTOERR_SOCKET_HIGH) && code != PROTOERR_TUNNEL)
                    return code;
                ProxyFailedNotice(in, proxy, port, code);
                in->UseProxy = FALSE;
                in->ProxyHost = nullptr;
                CV_FreeVecPooled(PoolOf(in), proxy);
            }
            rule = semi ? semi + 1 : nullptr;
        }
    }
    return Connect(in, in->Host, in->Port, false);
}

// ---------------------------------------------------------------- the request

// The request text for the log: credentials and cookies masked.
void LogRequest(HttpInstance *in, CONST_STRPTR text)
{
    TextBuf masked;
    if (!TextBuf_Init(&masked, static_cast<LONG>(std::strlen(text)) + 16, 64, PoolOf(in)))
        return;
    CONST_STRPTR p = text;
    while (*p) {
        CONST_STRPTR end = std::strchr(p, '\n');
        size_t length = end ? static_cast<size_t>(end - p + 1) : std::strlen(p);
        CONST_STRPTR hidden = nullptr;
        if (StartsWithI(p, "Authorization: Basic "))
            hidden = "Authorization: Basic ********\r\n";
        else if (StartsWithI(p, "Proxy-Authorization: Basic "))
            hidden = "Proxy-Authorization: Basic ********\r\n";
        else if (StartsWithI(p, "Cookie: "))
            hidden = "Cookie: ********\r\n";
        if (hidden)
            TextBuf_AddString(&masked, hidden);
        else
            TextBuf_AddBytes(&masked, p, static_cast<LONG>(length));
        p += length;
    }
    if (masked.Data)
        Notice(in, NOTICE_REQUEST, masked.Data);
    TextBuf_Free(&masked);
}

struct UploadFile {
    BPTR File;
    QUAD Size;
};

// The pseudo-random numbers of the boundary; the seed lives in the fetch.
LONG BoundaryDigits(HttpInstance *in, ULONG range) { return static_cast<LONG>(RangeRand(&in->Rand, range)); }

struct Body {
    // Either a plain text...
    CONST_STRPTR Text;
    LONG TextLength;
    // ...or a multipart form.
    bool Multipart;
    char Boundary[48];
    IPTR *Parts;
    LONG Pairs;
    UploadFile *Files;
    LONG FileCount;
    QUAD Length;
};

void CloseUploadFiles(HttpInstance *in, Body *body)
{
    DOSIFace *dos = in->Base.IDOS;
    for (LONG i = 0; i < body->FileCount; ++i)
        if (body->Files[i].File)
            dos->Close(dos, body->Files[i].File);
    if (body->Files)
        CV_FreeVecPooled(PoolOf(in), body->Files);
    body->Files = nullptr;
    body->FileCount = 0;
}

LONG Len(CONST_STRPTR text) { return text ? static_cast<LONG>(std::strlen(text)) : 0; }

// Opens every file of the form and takes its size, so that the length sent
// is the length of what follows.
LONG PrepareMultipart(HttpInstance *in, Body *body)
{
    CV_SPrintf(body->Boundary, "---------------------------%05ld%04ld%04ld", BoundaryDigits(in, 65535),
               BoundaryDigits(in, 10000), BoundaryDigits(in, 10000));
    body->Parts = reinterpret_cast<IPTR *>(Net_GetAttr(in->Request, CVA_ProtoRequest_Parts));
    body->Pairs = static_cast<LONG>(Net_GetAttr(in->Request, CVA_ProtoRequest_PartCount));
    if (!body->Parts)
        body->Pairs = 0;
    DOSIFace *dos = in->Base.IDOS;
    LONG files = 0;
    for (LONG i = 0; i < body->Pairs; ++i)
        if (body->Parts[2 * i] == 0x0C)
            ++files;
    if (files) {
        body->Files = static_cast<UploadFile *>(CV_AllocVecPooled(PoolOf(in), static_cast<ULONG>(files * sizeof(UploadFile))));
        if (!body->Files)
            return PROTOERR_NOMEM;
        std::memset(body->Files, 0, static_cast<size_t>(files) * sizeof(UploadFile));
    }
    const QUAD b = Len(body->Boundary);
    QUAD length = 0;
    for (LONG i = 0; i < body->Pairs; ++i) {
        IPTR tag = body->Parts[2 * i];
        if (tag == 0x0C) {
            auto disposition = reinterpret_cast<CONST_STRPTR>(body->Parts[2 * i + 1]);
            CONST_STRPTR type = nullptr;
            bool typed = false;
            if (i + 1 < body->Pairs && body->Parts[2 * (i + 1)] == 0x0E) {
                type = reinterpret_cast<CONST_STRPTR>(body->Parts[2 * (i + 1) + 1]);
                typed = true;
                ++i;
            }
            CONST_STRPTR name = nullptr;
            if (i + 1 < body->Pairs) {
                name = reinterpret_cast<CONST_STRPTR>(body->Parts[2 * (i + 1) + 1]);
                ++i;
            }
            UploadFile &f = body->Files[body->FileCount++];
            f.File = name ? dos->Open(dos, name, MODE_OLDFILE) : 0;
            f.Size = 0;
            if (f.File) {
                QUAD end = -1;
                if (dos->Seek(dos, f.File, 0, OFFSET_END) >= 0)
                    end = dos->Seek(dos, f.File, 0, OFFSET_BEGINNING);
                if (end < 0) {
                    dos->Close(dos, f.File);
                    f.File = 0;
                } else {
                    f.Size = end;
                }
            }
            if (typed)
                length += b + Len(disposition) + Len(type) + f.Size + 47;
            else
                length += b + Len(disposition) + f.Size + 71;
        } else if (tag == 0x0F) {
            auto disposition = reinterpret_cast<CONST_STRPTR>(body->Parts[2 * i + 1]);
            CONST_STRPTR value = nullptr;
            if (i + 1 < body->Pairs) {
                value = reinterpret_cast<CONST_STRPTR>(body->Parts[2 * (i + 1) + 1]);
                ++i;
            }
            length += b + Len(disposition) + Len(value) + 31;
        }
    }
    body->Length = length + b + 6;
    body->Multipart = true;
    return 0;
}

// Sends the multipart body; 0 or the ProtoError.
LONG SendMultipart(HttpInstance *in, Body *body)
{
    DOSIFace *dos = in->Base.IDOS;
    QUAD sent = 0;
    LONG fileIndex = 0;
    auto put = [&](CONST_STRPTR text) -> bool {
        LONG n = Len(text);
        if (n == 0)
            return true;
        if (WriteAll(in, text, n) <= 0)
            return false;
        sent += n;
        return true;
    };
    auto progress = [&]() {
        if (in->Response.Owner)
            DoMethod(in->Response.Owner, CVM_ProtoStatus, PROTOSTATUS_UPLOAD, static_cast<IPTR>(sent),
                     static_cast<IPTR>(body->Length));
    };
    UBYTE *buffer = static_cast<UBYTE *>(CV_AllocVecPooled(PoolOf(in), kUploadBufferSize));
    if (!buffer)
        return PROTOERR_NOMEM;
    LONG result = 0;
    for (LONG i = 0; i < body->Pairs && result == 0; ++i) {
        IPTR tag = body->Parts[2 * i];
        auto data = reinterpret_cast<CONST_STRPTR>(body->Parts[2 * i + 1]);
        if (tag == 0x0C) {
            CONST_STRPTR type = nullptr;
            bool typed = false;
            if (i + 1 < body->Pairs && body->Parts[2 * (i + 1)] == 0x0E) {
                type = reinterpret_cast<CONST_STRPTR>(body->Parts[2 * (i + 1) + 1]);
                typed = true;
                ++i;
            }
            if (i + 1 < body->Pairs)
                ++i;
            UploadFile &f = body->Files[fileIndex++];
            bool ok = put("--") && put(body->Boundary) && put("\r\nContent-Disposition: ") && put(data) && put("\r\n");
            if (ok && typed)
                ok = put("Content-Type: ") && put(type) && put("\r\n\r\n");
            else if (ok)
                ok = put("Content-Type: application/octet-stream\r\n\r\n");
            QUAD left = f.Size;
            while (ok && f.File && left > 0) {
                progress();
                LONG want = left < kUploadBufferSize ? static_cast<LONG>(left) : kUploadBufferSize;
                LONG got = dos->Read(dos, f.File, buffer, want);
                if (got <= 0) {
                    // The file changed under the upload: what was announced
                    // cannot be sent.
                    result = PROTOERR_NOMEM;
                    in->Response.Broken = 1;
                    break;
                }
                if (WriteAll(in, buffer, got) <= 0) {
                    ok = false;
                    break;
                }
                sent += got;
                left -= got;
            }
            if (result)
                break;
            if (ok)
                ok = put("\r\n");
            if (!ok)
                result = SocketError(in, false);
        } else if (tag == 0x0F) {
            CONST_STRPTR value = nullptr;
            if (i + 1 < body->Pairs) {
                value = reinterpret_cast<CONST_STRPTR>(body->Parts[2 * (i + 1) + 1]);
                ++i;
            }
            bool ok = put("--") && put(body->Boundary) && put("\r\nContent-Disposition: ") && put(data) &&
                      put("\r\n\r\n") && put(value) && put("\r\n");
            if (!ok)
                result = SocketError(in, false);
            else if ((i + 1) % 4 == 0)
                progress();
        }
    }
    if (result == 0 && !(put("--") && put(body->Boundary) && put("--\r\n")))
        result = SocketError(in, false);
    CV_FreeVecPooled(PoolOf(in), buffer);
    return result;
}

// Builds and sends the request. 0, or the ProtoError (also in IoErr);
// *stale tells that a kept connection failed at once.
LONG SendRequest(HttpInstance *in, CONST_STRPTR referrer, CONST_STRPTR ifModifiedSince, CONST_STRPTR entityTag,
                 bool *stale)
{
    *stale = false;
    ProtoRequestView *view = in->Request ? RequestView(in->Request) : nullptr;
    bool post = view && view->Method == PROTOMETHOD_POST;
    TextBuf req;
    if (!TextBuf_Init(&req, 64, 32, PoolOf(in)))
        return PROTOERR_NOMEM;

    TextBuf_AddString(&req, post ? "POST " : "GET ");
    bool viaProxy = in->UseProxy && !in->Tunnel;
    if (viaProxy) {
        // A proxy gets the absolute form, without user, password or fragment.
        TextBuf_AddString(&req, CV_HTTPS ? "https://" : "http://");
        Url_EscapePath(&req, in->Host);
        if (in->PortText) {
            TextBuf_AddChar(&req, ':');
            TextBuf_AddString(&req, in->PortText);
        }
    }
    Url_EscapePath(&req, in->Path);
    TextBuf_AddString(&req, " HTTP/1.1\r\n");
    if (view && (view->Flags & PROTOREQ_NOCACHE))
        TextBuf_AddString(&req, "Pragma: no-cache\r\n");
    if (viaProxy) {
        CONST_STRPTR cred = in->LoginProxyCredentials ? in->LoginProxyCredentials : in->ProxyCredentials;
        if (cred)
            TextBuf_Printf(&req, "Proxy-Authorization: Basic %s\r\n", cred);
    }
    if (!in->ServerCredentials && in->Owner) {
        auto *login = reinterpret_cast<ProtoLogin *>(DoMethod(in->Owner, CVM_ProtoObtainLogin, in->Host,
                                                              static_cast<IPTR>(in->Port), in->Path + 1,
                                                              static_cast<IPTR>(LOGINKIND_PREEMPTIVE | 0x40),
                                                              in->UrlUser, static_cast<IPTR>(0)));
        if (login && reinterpret_cast<SIPTR>(login) != -1) {
            if (login->User && login->Password)
                in->ServerCredentials = Base64_Credentials(PoolOf(in), login->User, login->Password);
            DoMethod(in->Owner, CVM_ProtoReleaseLogin);
        }
    }
    if (in->ServerCredentials)
        TextBuf_Printf(&req, "Authorization: Basic %s\r\n", in->ServerCredentials);
    if (!post) {
        if (ifModifiedSince && SafeHeaderValue(ifModifiedSince))
            TextBuf_Printf(&req, "If-Modified-Since: %s\r\n", ifModifiedSince);
        if (entityTag && SafeHeaderValue(entityTag))
            TextBuf_Printf(&req, "If-None-Match: %s\r\n", entityTag);
    }
    TextBuf_Printf(&req, "Host: %s", in->Host);
    if (in->PortText)
        TextBuf_Printf(&req, ":%s", in->PortText);
    TextBuf_AddString(&req, "\r\n");
    TextBuf_AddString(&req, Option(in, OPT_KEEPALIVE) ? "Connection: keep-alive\r\n" : "Connection: close\r\n");

    LONG identity = view ? view->DefaultIdentity : 0;
    if (in->Request)
        identity = static_cast<LONG>(DoMethod(in->Request, CVM_ProtoRequest_GetValue, static_cast<IPTR>(0x26),
                                              static_cast<SIPTR>(identity)));
    CONST_STRPTR agent = Host(in)->Host_GetUserAgent(Host(in), identity, 1);
    TextBuf_AddString(&req, "User-Agent: ");
    if (agent)
        TextBuf_AddString(&req, agent);
    if (identity != 8 && identity != 0) {
        CONST_STRPTR own = Host(in)->Host_GetUserAgent(Host(in), 8, 1);
        if (own) {
            TextBuf_AddChar(&req, ' ');
            TextBuf_AddString(&req, own);
        }
    }
    TextBuf_AddString(&req, "\r\n");

    CVPrefs *prefs = Host(in)->Host_LockPrefs(Host(in));
    if (prefs) {
        CONST_STRPTR language = prefs->AcceptLanguage;
        bool gzip = prefs->OfferGzip, deflate = prefs->OfferDeflate;
        if (language && SafeHeaderValue(language))
            TextBuf_Printf(&req, "Accept-Language: %s\r\n", language);
        if (!in->ResumeOffset && !(view && (view->Flags & PROTOREQ_NOCOMPRESSION)) && (gzip || deflate)) {
            TextBuf_AddString(&req, "Accept-Encoding: ");
            if (gzip)
                TextBuf_AddString(&req, "gzip");
            if (gzip && deflate)
                TextBuf_AddString(&req, ", ");
            if (deflate)
                TextBuf_AddString(&req, "deflate");
            TextBuf_AddString(&req, "\r\n");
        }
    }
    Host(in)->Host_UnlockPrefs(Host(in));
    if (in->ResumeOffset)
        TextBuf_Printf(&req, "Range: bytes=%lld-\r\n", in->ResumeOffset);
    if (in->Request) {
        auto cookies = reinterpret_cast<STRPTR>(
            DoMethod(in->Request, CVM_ProtoRequest_GetCookies, in->Host, in->Path, static_cast<IPTR>(CV_HTTPS)));
        if (cookies) {
            if (CookieSendable(cookies))
                TextBuf_Printf(&req, "Cookie: %s\r\n", cookies);
            DoMethod(in->Request, CVM_ProtoReleaseText, cookies);
        }
    }
    TextBuf_AddString(&req, "Accept: text/html;level=3\r\nAccept: text/html;version=3.0\r\nAccept: */*\r\n");
    if (Option(in, OPT_SEND_DNT))
        TextBuf_AddString(&req, "DNT: 1\r\n");
#if !CV_HTTPS
    if (Option(in, OPT_UPGRADE_INSECURE) && strcasecmp(in->Host, "localhost") == 0)
        TextBuf_AddString(&req, "Upgrade-Insecure-Requests: 1\r\n");
#endif
    if (referrer && Option(in, OPT_SEND_REFERER) && SafeHeaderValue(referrer))
        TextBuf_Printf(&req, "Referer: %s\r\n", referrer);
    if (LogRequests(in) && req.Data)
        LogRequest(in, req.Data);

    Body body{};
    LONG code = 0;
    if (!post) {
        TextBuf_AddString(&req, "\r\n");
    } else {
        auto type = reinterpret_cast<CONST_STRPTR>(DoMethod(in->Request, CVM_ProtoRequest_GetPostData, static_cast<IPTR>(0x11)));
        auto text = reinterpret_cast<CONST_STRPTR>(DoMethod(in->Request, CVM_ProtoRequest_GetPostData, static_cast<IPTR>(0x12)));
        if (type && text) {
            body.Text = text;
            body.TextLength = Len(text);
            body.Length = body.TextLength;
            if (SafeHeaderValue(type))
                TextBuf_Printf(&req, "Content-type: %s\r\n", type);
            TextBuf_Printf(&req, "Content-length: %ld\r\n\r\n", body.TextLength);
        } else if (!DoMethod(in->Request, CVM_ProtoRequest_GetPostData, static_cast<IPTR>(0x0F)) &&
                   !DoMethod(in->Request, CVM_ProtoRequest_GetPostData, static_cast<IPTR>(0x0C))) {
            body.Text = "lose\r\n";
            body.TextLength = 6;
            body.Length = 6;
            TextBuf_AddString(&req, "Content-type: lose\r\nContent-length: 6\r\n\r\n");
        } else {
            code = PrepareMultipart(in, &body);
            if (code == 0)
                TextBuf_Printf(&req, "Content-type: multipart/form-data; boundary=%s\r\nContent-length: %lld\r\n\r\n",
                               body.Boundary, body.Length);
        }
        if (code == 0 && body.Length == 0)
            code = PROTOERR_NOMEM;
    }
    if (code == 0 && !req.Data)
        code = PROTOERR_NOMEM;
    if (code) {
        CloseUploadFiles(in, &body);
        TextBuf_Free(&req);
        return code;
    }

    Status(in, PROTOSTATUS_SENDING);
    LONG written = WriteAll(in, req.Data, req.Length);
    if (written < 0 || (written == 0 && req.Length > 0 && !post)) {
        if (LogRequests(in))
            LogRequest(in, req.Data);
        LONG e = SocketCtx_Errno(in->Ctx);
        if (e == 4 || BreakPending())
            code = PROTOERR_BREAK;
        else if (in->Pooled)
            *stale = true, code = PROTOERR_SOCKET + e;
        else if (!post && (e == 32 || e == 54 || e == 57))
            code = PROTOERR_SOCKET + e;
        else
            code = SocketError(in, in->UseProxy);
    } else if (post && written > 0) {
        if (body.Multipart)
            code = SendMultipart(in, &body);
        else if (WriteAll(in, body.Text, body.TextLength) <= 0)
            code = SocketError(in, false);
    }
    CloseUploadFiles(in, &body);
    TextBuf_Free(&req);
    return code;
}

// ---------------------------------------------------------------- the reply

enum HeaderIndex {
    H_OTHER = 0, H_SERVER, H_CONTENT_TYPE, H_DATE, H_LAST_MODIFIED, H_CONTENT_LENGTH, H_LOCATION, H_URI,
    H_WWW_AUTHENTICATE, H_PROXY_AUTHENTICATE, H_MIME_VERSION, H_SET_COOKIE, H_CONTENT_DISPOSITION, H_REFRESH,
    H_CONTENT_ENCODING, H_ETAG, H_EXPIRES, H_CACHE_CONTROL, H_TRANSFER_ENCODING, H_CONNECTION,
};

struct HeaderName {
    char Name[24];
    HeaderIndex Index;
};

constexpr HeaderName kHeaders[] = {
    {"Server:", H_SERVER}, {"Date:", H_DATE}, {"Content-type:", H_CONTENT_TYPE},
    {"Last-modified:", H_LAST_MODIFIED}, {"Content-length:", H_CONTENT_LENGTH}, {"Location:", H_LOCATION},
    {"URI:", H_URI}, {"WWW-authenticate:", H_WWW_AUTHENTICATE}, {"Proxy-Authenticate:", H_PROXY_AUTHENTICATE},
    {"MIME-Version:", H_MIME_VERSION}, {"Set-Cookie:", H_SET_COOKIE},
    {"Content-Disposition:", H_CONTENT_DISPOSITION}, {"Refresh:", H_REFRESH},
    {"Content-Encoding:", H_CONTENT_ENCODING}, {"ETag:", H_ETAG}, {"Expires:", H_EXPIRES},
    {"Cache-Control:", H_CACHE_CONTROL}, {"Transfer-Encoding:", H_TRANSFER_ENCODING},
    {"Connection:", H_CONNECTION},
};

STRPTR TrimSpaces(STRPTR value)
{
    while (*value == ' ')
        ++value;
    size_t n = std::strlen(value);
    while (n > 0 && value[n - 1] == ' ')
        value[--n] = 0;
    return value;
}

// The index of a header line and its value (NULL: none), trimmed in place.
HeaderIndex ParseHeaderLine(STRPTR line, STRPTR *value)
{
    for (const HeaderName &h : kHeaders) {
        if (StartsWithI(line, h.Name)) {
            *value = TrimSpaces(line + std::strlen(h.Name));
            return h.Index;
        }
    }
    STRPTR colon = std::strchr(line, ':');
    *value = colon ? TrimSpaces(colon + 1) : nullptr;
    return H_OTHER;
}

bool IsRedirect(LONG s) { return s == 301 || s == 302 || s == 303 || s == 307; }

LONG SetRedirect(HttpInstance *in, CONST_STRPTR value)
{
    APTR pool = PoolOf(in);
    STRPTR copy = CV_StrDupPooled(pool, value);
    if (!copy)
        return PROTOERR_NOMEM;
    STRPTR v = copy;
    size_t n = std::strlen(v);
    if (n >= 2 && v[0] == '<' && v[n - 1] == '>') {
        v[n - 1] = 0;
        ++v;
    }
    STRPTR absolute = Host(in)->Host_ResolveURL(Host(in), pool, v, in->GivenURL);
    CV_FreeVecPooled(pool, copy);
    if (!absolute)
        return PROTOERR_NOMEM;
    STRPTR host, path;
    if (!Url_Parse(pool, absolute, &host, &path)) {
        CV_FreeVecPooled(pool, absolute);
        return PROTOERR_NOMEM;
    }
    bool empty = !*host;
    CV_FreeVecPooled(pool, host);
    CV_FreeVecPooled(pool, path);
    if (empty) {
        CV_FreeVecPooled(pool, absolute);
        SetError(in, PROTOERR_REDIRECTHOST);
        return 0;
    }
    // A repeated Location replaces the earlier target.
    if (in->Redirect)
        CV_FreeVecPooled(pool, in->Redirect);
    in->Redirect = absolute;
    return 0;
}

// A Content-length value: digits, or a list of equal digit values. -1 for
// anything else.
QUAD ContentLengthValue(CONST_STRPTR value)
{
    QUAD result = -1;
    CONST_STRPTR p = value;
    for (;;) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p < '0' || *p > '9')
            return -1;
        QUAD v = 0;
        while (*p >= '0' && *p <= '9') {
            if (v > (0x7FFFFFFFFFFFFFFFLL - 9) / 10)
                return -1;
            v = v * 10 + (*p++ - '0');
        }
        if (result >= 0 && v != result)
            return -1;
        result = v;
        while (*p == ' ' || *p == '\t')
            ++p;
        if (!*p)
            return result;
        if (*p++ != ',')
            return -1;
    }
}

// Whether the last coding of a Transfer-Encoding list is chunked, as a whole
// token in any case.
bool FinalCodingIsChunked(CONST_STRPTR value)
{
    CONST_STRPTR last = std::strrchr(value, ',');
    last = last ? last + 1 : value;
    while (*last == ' ' || *last == '\t')
        ++last;
    size_t n = std::strcspn(last, " \t;");
    if (n != 7 || strncasecmp(last, "chunked", 7) != 0)
        return false;
    last += n;
    while (*last == ' ' || *last == '\t')
        ++last;
    return *last == 0;
}

// A header that repeats replaces the copy of its earlier value.
LONG ReplaceHeaderText(HttpInstance *in, STRPTR *field, CONST_STRPTR value)
{
    STRPTR copy = CV_StrDupPooled(PoolOf(in), value);
    if (!copy)
        return PROTOERR_NOMEM;
    if (*field)
        CV_FreeVecPooled(PoolOf(in), *field);
    *field = copy;
    return 0;
}

// Only the last path component of a proposed file name is passed on.
void FileNameNotice(HttpInstance *in, STRPTR value)
{
    STRPTR at = CV_StrIStr(value, "filename=");
    if (!at)
        return;
    STRPTR name = at + 9;
    STRPTR end;
    if (*name == '"') {
        ++name;
        end = std::strchr(name, '"');
        if (!end)
            end = name + std::strlen(name);
    } else {
        end = name + std::strcspn(name, ";");
    }
    char saved = *end;
    *end = 0;
    STRPTR last = name;
    for (STRPTR p = name; *p; ++p)
        if (*p == '/' || *p == '\\' || *p == ':')
            last = p + 1;
    if (*last && std::strcmp(last, ".") != 0 && std::strcmp(last, "..") != 0)
        Notice(in, NOTICE_FILENAME, last);
    *end = saved;
}

LONG HeaderEffect(HttpInstance *in, HeaderIndex index, STRPTR line, STRPTR value)
{
    ProtoResponse *r = &in->Response;
    APTR pool = PoolOf(in);
    switch (index) {
    case H_CONTENT_TYPE: {
        STRPTR copy = CV_StrDupPooled(pool, value);
        if (!copy)
            return PROTOERR_NOMEM;
        STRPTR semi = std::strchr(copy, ';');
        if (semi) {
            *semi = 0;
            STRPTR cs = CV_StrIStr(semi + 1, "charset=");
            if (cs) {
                cs += 8;
                while (*cs == ' ' || *cs == '\t')
                    ++cs;
                if (*cs && *cs != ';') {
                    r->Charset = CV_StrDupSpanPooled(pool, cs, "; ");
                    if (!r->Charset)
                        return PROTOERR_NOMEM;
                }
            }
        }
        STRPTR t = copy;
        while (*t == ' ' || *t == '\t')
            ++t;
        size_t n = std::strlen(t);
        while (n > 0 && (t[n - 1] == ' ' || t[n - 1] == '\t'))
            t[--n] = 0;
        r->ContentType = t;
        break;
    }
    case H_DATE:
        // Until a Date came, the field may share the Last-modified copy.
        if (r->Date == r->LastModified)
            r->Date = nullptr;
        return ReplaceHeaderText(in, &r->Date, value);
    case H_LAST_MODIFIED: {
        bool shared = r->Date && r->Date == r->LastModified;
        if (LONG c = ReplaceHeaderText(in, &r->LastModified, value))
            return c;
        if (!r->Date || shared)
            r->Date = r->LastModified;
        break;
    }
    case H_CONTENT_LENGTH: {
        // Digits only; repeated equal values are one value, conflicting
        // ones leave no length to trust.
        QUAD length = ContentLengthValue(value);
        if (length < 0 || (in->LengthSeen && length != in->LengthValue))
            return PROTOERR_FRAMING;
        in->LengthSeen = TRUE;
        in->LengthValue = length;
        if (!in->Chunked && !in->CodingNotChunked) {
            r->ContentLength = length;
            in->Expected = length;
        }
        break;
    }
    case H_LOCATION:
        return SetRedirect(in, value);
    case H_URI:
        if (!in->Redirect)
            return SetRedirect(in, value);
        break;
    case H_WWW_AUTHENTICATE:
    case H_PROXY_AUTHENTICATE: {
        if (in->Status != 401 && in->Status != 407)
            break;
        TokenScan ts;
        TokenScan_Init(&ts, value);
        STRPTR scheme = TokenScan_Next(&ts);
        LONG code = 0;
        // Only Basic credentials are ever sent; another scheme's challenge
        // is one this fetch cannot meet.
        if (scheme && strcasecmp(scheme, "Basic") == 0) {
            in->Challenge = TRUE;
            STRPTR second = TokenScan_Next(&ts);
            if (second && StartsWithI(second, "realm=")) {
                STRPTR realm = Http_ParseRealm(pool, second + 6);
                if (!realm)
                    code = PROTOERR_NOMEM;
                else if (!Http_RealmUnterminated(realm))
                    in->Realm = realm;
            }
        }
        TokenScan_End(&ts);
        return code;
    }
    case H_SET_COOKIE: {
        if (!in->Request)
            break;
        STRPTR dir = CV_StrDupSpanPooled(pool, in->Path, "?");
        if (!dir)
            return PROTOERR_NOMEM;
        STRPTR slash = std::strrchr(dir, '/');
        if (slash && slash[1])
            slash[1] = 0;
        DoMethod(in->Request, CVM_ProtoRequest_SetCookie, value, in->Host, dir, in->Owner);
        CV_FreeVecPooled(pool, dir);
        break;
    }
    case H_CONTENT_DISPOSITION:
        FileNameNotice(in, value);
        break;
    case H_REFRESH:
        Notice(in, NOTICE_REFRESH, value);
        break;
    case H_CONTENT_ENCODING:
        return ReplaceHeaderText(in, &r->ContentEncoding, value);
    case H_ETAG:
        return ReplaceHeaderText(in, &r->EntityTag, value);
    case H_EXPIRES:
        return ReplaceHeaderText(in, &r->Expires, value);
    case H_CACHE_CONTROL:
        if (STRPTR age = CV_StrIStr(value, "max-age=")) {
            age += 8;
            while (*age == ' ')
                ++age;
            r->MaxAge = std::atoi(age);
        }
        break;
    case H_TRANSFER_ENCODING:
        if (strcasecmp(value, "identity") == 0)
            break;
        if (FinalCodingIsChunked(value)) {
            in->Chunked = 1;
            r->ContentLength = -1;
            in->Expected = -1;
        } else {
            // Another final coding: the body runs to the close, whatever
            // length was announced.
            in->Chunked = 0;
            in->Expected = -1;
            r->ContentLength = -1;
            in->LengthSeen = FALSE;
            in->CodingNotChunked = TRUE;
        }
        break;
    case H_CONNECTION:
        if (CV_StrIStr(value, "close"))
            in->KeepAlive = 0;
        else if (CV_StrIStr(value, "keep-alive") && Option(in, OPT_KEEPALIVE))
            in->KeepAlive = 1;
        break;
    case H_OTHER:
        if (StartsWithI(line, "Content-Range:")) {
            STRPTR p = CV_StrIStr(value, "bytes");
            if (p) {
                p += 5;
                while (*p == ' ' || *p == '=')
                    ++p;
                if (*p >= '0' && *p <= '9')
                    in->RangeStart = std::strtoll(p, nullptr, 10);
            }
        }
        break;
    default:
        break;
    }
    return 0;
}

// What the reply step ends in.
enum ReplyOutcome { REPLY_DONE, REPLY_FAIL, REPLY_RESTART_STALE, REPLY_RESTART_LOGIN };

// The early body bytes from the response reader.
LONG ReadEarly(HttpInstance *in)
{
    LONG got = 0;
    if (in->Chunked) {
        got = ChunkReader_Read(&in->Chunks, in->Early, 16);
        if (got < 0)
            return -ChunkFailure(in);
        if (got == 0)
            in->BodyEnded = TRUE;
    } else if (in->Expected != 0) {
        // Never ask for more than the body holds: on a kept connection more
        // would wait for the server to give up.
        LONG want = 16;
        if (in->Expected > 0 && in->Expected < want)
            want = static_cast<LONG>(in->Expected);
        got = ByteReader_Read(&in->Reader, in->Early, want);
        if (got < 0)
            return -SocketError(in, false);
        if (got < want && in->Expected > 0) {
            // Fewer than announced: the body was cut.
            in->Response.Broken = 1;
            in->ToClose = TRUE;
        }
        if (got < want)
            in->BodyEnded = TRUE;
    } else {
        in->BodyEnded = TRUE;
    }
    in->EarlyData = in->Early;
    in->EarlyTotal = got;
    in->EarlyPos = 0;
    in->Response.EarlyBytes = in->Early;
    in->Response.EarlyCount = got;
    return got;
}

// A line of the reply that is already body (HTTP/0.9, or markup among the
// headers) becomes the early bytes.
LONG LineAsBody(HttpInstance *in)
{
    STRPTR line = LineReader_RestoreEnd(&in->Lines);
    if (!line)
        return PROTOERR_LINEMEM;
    LONG length = in->Lines.Line.Length;
    if (length >= 16) {
        in->EarlyData = reinterpret_cast<UBYTE *>(line);
        in->EarlyTotal = length;
        in->Response.EarlyBytes = in->EarlyData;
        in->Response.EarlyCount = 16;
    } else {
        std::memcpy(in->Early, line, static_cast<size_t>(length));
        LONG got = 0;
        LONG want = 16 - length;
        if (in->Expected >= 0 && in->Expected - length < want)
            want = in->Expected - length > 0 ? static_cast<LONG>(in->Expected - length) : 0;
        if (want > 0)
            got = ByteReader_Read(&in->Reader, in->Early + length, want);
        if (got < 0)
            return SocketError(in, false);
        in->EarlyData = in->Early;
        in->EarlyTotal = length + got;
        in->Response.EarlyBytes = in->Early;
        in->Response.EarlyCount = length + got;
    }
    in->EarlyPos = 0;
    // These bytes are all the reader held before the rest of the body; the
    // body of a 0.9 reply runs to the close.
    if (in->ProtoLevel == 0)
        in->ToClose = TRUE;
    return 0;
}

bool StatusAccepted(HttpInstance *in, LONG s)
{
    switch (s) {
    case 200: case 204: case 301: case 302: case 303: case 304: case 307: case 401: case 407:
        return true;
    case 206:
        return in->ResumeOffset > 0;
    default:
        return false;
    }
}

// Fails the reply with a read error of the header block.
ReplyOutcome LineFailure(HttpInstance *in, LONG *code)
{
    *code = in->Lines.TooLong ? PROTOERR_STATUS : SocketError(in, false);
    return REPLY_FAIL;
}

// The status of a status line: exactly three digits after the first blank,
// ended by a blank or the end of the line; 0 when the line has no blank,
// -1 when the code is anything else.
LONG StatusCode(CONST_STRPTR line)
{
    CONST_STRPTR blank = std::strchr(line, ' ');
    if (!blank)
        return 0;
    CONST_STRPTR p = blank + 1;
    for (int i = 0; i < 3; ++i)
        if (p[i] < '0' || p[i] > '9')
            return -1;
    if (p[3] && p[3] != ' ')
        return -1;
    return (p[0] - '0') * 100 + (p[1] - '0') * 10 + (p[2] - '0');
}

// Counts a line of the reply against the bound of what may come before the
// body; false once the bound is passed.
bool WithinHeaderBlock(HttpInstance *in, LONG *total)
{
    *total += in->Lines.Line.Length + 2;
    return *total <= kMaxHeaderBlock;
}

ReplyOutcome ReadReply(HttpInstance *in, LONG *code)
{
    ProtoResponse *r = &in->Response;
    *code = 0;
    if (LogReplies(in))
        Notice(in, NOTICE_REPLYSTART, "");
    STRPTR line;
    LONG headerBytes = 0;
    int interim = 0;
    for (;;) {
        line = LineReader_Read(&in->Lines);
        if (!line) {
#if CV_HTTPS
            ClearTlsErrors(in);
#endif
            if (BreakPending() || SocketCtx_Errno(in->Ctx) == 4) {
                *code = PROTOERR_BREAK;
                return REPLY_FAIL;
            }
            if (in->Pooled && !in->Lines.TooLong)
                return REPLY_RESTART_STALE;
            return LineFailure(in, code);
        }
        if (!*line) {
            if (in->Pooled)
                return REPLY_RESTART_STALE;
            *code = PROTOERR_NOREPLY;
            return REPLY_FAIL;
        }
        Status(in, PROTOSTATUS_REPLY);
        if (!StartsWithI(line, "HTTP/")) {
            // On a kept connection this is what is left of an earlier reply.
            if (in->Pooled)
                return REPLY_RESTART_STALE;
            r->ContentType = CV_StrDupPooled(PoolOf(in), "text/html");
            if (!r->ContentType) {
                *code = PROTOERR_NOMEM;
                return REPLY_FAIL;
            }
            in->ProtoLevel = 0;
            in->KeepAlive = 0;
            *code = LineAsBody(in);
            return *code ? REPLY_FAIL : REPLY_DONE;
        }
        LONG status = StatusCode(line);
        if (LogReplies(in))
            Notice(in, NOTICE_REPLYLINE, line);
        if (status < 0) {
            *code = PROTOERR_FRAMING;
            return REPLY_FAIL;
        }
        if (status < 100 || status >= 200 || status == 101)
            break;
        if (++interim > kMaxInterimReplies || !WithinHeaderBlock(in, &headerBytes)) {
            *code = PROTOERR_REPLYSIZE;
            return REPLY_FAIL;
        }
        // An interim reply: its header block is skipped.
        for (;;) {
            STRPTR h = LineReader_Read(&in->Lines);
            if (!h)
                return LineFailure(in, code);
            if (!WithinHeaderBlock(in, &headerBytes)) {
                *code = PROTOERR_REPLYSIZE;
                return REPLY_FAIL;
            }
            if (!*h) {
                if (in->Lines.EndKind == LINEEND_EOF) {
                    *code = PROTOERR_NOREPLY;
                    return REPLY_FAIL;
                }
                break;
            }
        }
    }
    in->KeepAlive = Option(in, OPT_KEEPALIVE) && std::strncmp(line + 5, "1.1", 3) == 0;
    in->Status = StatusCode(line);
    LONG status = in->Status;
    if (!StatusAccepted(in, status)) {
        if (in->Request && (RequestView(in->Request)->Flags & PROTOREQ_ANYSTATUS)) {
            r->Cacheable = 0;
        } else {
            *code = status == 404 ? PROTOERR_NOTFOUND : PROTOERR_STATUS;
            return REPLY_FAIL;
        }
    }
    bool bodyless = status == 304 || status == 204;
    bool lineIsBody = false;
    WithinHeaderBlock(in, &headerBytes);
    for (;;) {
        line = LineReader_Read(&in->Lines);
        if (!line)
            return LineFailure(in, code);
        if (!WithinHeaderBlock(in, &headerBytes)) {
            *code = PROTOERR_REPLYSIZE;
            return REPLY_FAIL;
        }
        if (!*line) {
            if (in->Lines.EndKind == LINEEND_EOF) {
                in->Reader.Flags |= BYTEREADER_EOF;
                if (!(IsRedirect(status) || status == 304 || status == 204 || status == 401 || status == 407)) {
                    *code = PROTOERR_HEADEREOF;
                    return REPLY_FAIL;
                }
            }
            break;
        }
        if (*line == '<') {
            if (IsRedirect(status)) {
                if (in->Redirect)
                    break;
                continue;
            }
            if (status == 304 || status == 204 || status == 401 || status == 407)
                break;
            lineIsBody = true;
            break;
        }
        STRPTR value;
        HeaderIndex index = ParseHeaderLine(line, &value);
        if (!value)
            continue;
        if (LogReplies(in))
            Notice(in, NOTICE_REPLYLINE, line);
        LONG c = HeaderEffect(in, index, line, value);
        if (c) {
            *code = c;
            return REPLY_FAIL;
        }
    }
    if (!r->ContentType || !*r->ContentType || strcasecmp(r->ContentType, "(null)") == 0) {
        r->ContentType = CV_StrDupPooled(PoolOf(in), "text/html");
        if (!r->ContentType) {
            *code = PROTOERR_NOMEM;
            return REPLY_FAIL;
        }
    }
    if (bodyless) {
        // These statuses never carry a body, whatever their headers say.
        in->Chunked = 0;
        in->Expected = 0;
    } else if (!in->Chunked && in->Expected < 0) {
        // Neither a length nor chunks: the body ends with the connection.
        in->ToClose = TRUE;
    }
    if (lineIsBody) {
        *code = LineAsBody(in);
        return *code ? REPLY_FAIL : REPLY_DONE;
    }
#if CV_HTTPS
    if ((StartsWithI(r->ContentType, "text/") && !Option(in, OPT_CACHE_TEXT)) ||
        (StartsWithI(r->ContentType, "image/") && !Option(in, OPT_CACHE_IMAGES)))
        r->Cacheable = 0;
#endif
    if (in->ResumeOffset > 0) {
        // A 206 that does not start where the fetch resumes is no resume.
        bool resumed = status == 206 && in->RangeStart == in->ResumeOffset;
        if (!resumed && status != 401 && status != 407) {
            *code = GetError(in);
            return REPLY_FAIL;
        }
    }
    if (status == 304) {
        r->New = 0;
        in->BodyEnded = TRUE;
        return REPLY_DONE;
    }
    if (IsRedirect(status)) {
        if (in->Owner)
            DoMethod(in->Owner, CVM_ProtoStatus, PROTOSTATUS_REDIRECT, in->Redirect);
        if (!in->Redirect) {
            *code = GetError(in);
            return REPLY_FAIL;
        }
        r->RedirectTarget = in->Redirect;
        return REPLY_DONE;
    }
    if (status == 204) {
        *code = PROTOERR_NOCONTENT;
        return REPLY_FAIL;
    }
    if (status == 401 || status == 407) {
        bool refused = !in->Challenge;
        if (!refused) {
            r->URL = nullptr;
            ProtoLogin *login;
            if (status == 401) {
                IPTR kind = (in->Realm ? IPTR(0) : IPTR(LOGINKIND_NO_REALM)) | (in->Retried ? IPTR(LOGINKIND_REFUSED_BEFORE) : IPTR(0));
                login = reinterpret_cast<ProtoLogin *>(
                    DoMethod(in->Owner, CVM_ProtoObtainLogin, in->Host, static_cast<IPTR>(in->Port),
                             in->Realm ? in->Realm : in->Path + 1, kind, in->UrlUser, static_cast<IPTR>(0)));
            } else {
                if (!in->UseProxy) {
                    *code = PROTOERR_NOMEM;
                    return REPLY_FAIL;
                }
                IPTR kind = IPTR(LOGINKIND_PROXY) | (in->Retried ? IPTR(LOGINKIND_REFUSED_BEFORE) : IPTR(0));
                login = reinterpret_cast<ProtoLogin *>(DoMethod(in->Owner, CVM_ProtoObtainLogin, in->ProxyHost,
                                                                static_cast<IPTR>(in->ProxyPort), in->Realm, kind,
                                                                static_cast<IPTR>(0), static_cast<IPTR>(0)));
            }
            if (!login) {
                *code = PROTOERR_NOMEM;
                return REPLY_FAIL;
            }
            if (reinterpret_cast<SIPTR>(login) == -1) {
                refused = true;
            } else {
                STRPTR cred = login->User && login->Password
                                  ? Base64_Credentials(PoolOf(in), login->User, login->Password)
                                  : nullptr;
                DoMethod(in->Owner, CVM_ProtoReleaseLogin);
                if (status == 401)
                    in->ServerCredentials = cred;
                else
                    in->LoginProxyCredentials = cred;
                in->Retried = TRUE;
                return REPLY_RESTART_LOGIN;
            }
        }
        if (refused) {
            if (in->Request && (RequestView(in->Request)->Flags & PROTOREQ_ANYSTATUS) && r->ContentLength != 0) {
                r->Cacheable = 0;
            } else {
                *code = status == 401 ? PROTOERR_AUTH : PROTOERR_PROXYAUTH;
                return REPLY_FAIL;
            }
        }
    }
    LONG got = ReadEarly(in);
    if (got < 0) {
        *code = -got;
        return REPLY_FAIL;
    }
    if (got < 16) {
        if (status == 404) {
            *code = PROTOERR_NOTFOUND;
            return REPLY_FAIL;
        }
        if (status == 401) {
            *code = PROTOERR_AUTH;
            return REPLY_FAIL;
        }
        if (status == 407) {
            *code = PROTOERR_PROXYAUTH;
            return REPLY_FAIL;
        }
    }
    return REPLY_DONE;
}

// ---------------------------------------------------------------- one attempt

// Resets the fetch state and takes the URL apart. 0 or the ProtoError.
LONG StartAttempt(HttpInstance *in)
{
    APTR pool = PoolOf(in);
    ProtoResponse *r = &in->Response;
    SetError(in, 0);
    in->Expected = -1;
    in->LengthSeen = FALSE;
    in->LengthValue = -1;
    in->CodingNotChunked = FALSE;
    r->Cacheable = 1;
    in->Chunked = 0;
    r->Broken = 0;
    r->MaxAge = -1;
    r->New = 1;
    r->ContentLength = -1;
    r->RedirectTarget = nullptr;
    r->ContentType = nullptr;
    r->Charset = nullptr;
    r->Date = nullptr;
    r->LastModified = nullptr;
    r->EntityTag = nullptr;
    r->Expires = nullptr;
    r->ContentEncoding = nullptr;
    r->EarlyBytes = nullptr;
    r->EarlyCount = 0;
    in->KeepAlive = 0;
    in->ProtoLevel = 1;
    in->ToClose = FALSE;
    in->BodyEnded = FALSE;
    in->Challenge = FALSE;
    in->Redirect = nullptr;
    in->Status = 0;
    in->RangeStart = -1;
    in->EarlyData = nullptr;
    in->EarlyTotal = 0;
    in->EarlyPos = 0;
    in->UrlUser = nullptr;
    in->UrlPassword = nullptr;
    in->ErrorFlag = FALSE;

    ByteReader_Init(&in->Reader, ReaderSource, in, in->ReadBuffer, kReadBufferSize);
    if (in->LinesReady)
        LineReader_Free(&in->Lines);
    in->LinesReady = FALSE;
    if (!LineReader_Init(&in->Lines, &in->Reader, pool))
        return PROTOERR_NOMEM;
    in->LinesReady = TRUE;
    ChunkReader_Init(&in->Chunks, &in->Reader);

    r->URL = CV_StrDupPooled(pool, in->GivenURL);
    if (!r->URL)
        return PROTOERR_NOMEM;

    STRPTR host, path;
    if (!Url_Parse(pool, in->GivenURL, &host, &path))
        return PROTOERR_NOMEM;
    if (STRPTR at = std::strrchr(host, '@')) {
        *at = 0;
        STRPTR userPart = host;
        host = at + 1;
        // User info goes into a header and a login request: nothing in it
        // may end a line or a field.
        if (!Authority_TextSafe(userPart))
            return PROTOERR_BADURL;
        if (!in->ServerCredentials) {
            in->UrlUser = userPart;
            if (STRPTR colon = std::strchr(userPart, ':')) {
                *colon = 0;
                in->UrlPassword = colon + 1;
                in->ServerCredentials = Base64_Credentials(pool, in->UrlUser, in->UrlPassword);
            }
        }
    }
    in->Port = kDefaultPort;
    in->PortText = nullptr;
    if (STRPTR colon = std::strchr(host, ':')) {
        *colon = 0;
        // An empty port is the default one; anything else must be a port
        // number, never a text that reaches the Host header as it stands.
        if (colon[1]) {
            LONG port = Authority_Port(colon + 1);
            if (port < 0)
                return PROTOERR_BADURL;
            in->Port = port;
            in->PortText = colon + 1;
        }
    }
    in->Host = host;
    in->Path = path;
    r->Path = path;
    r->Port = in->Port;
    r->Host = host;
    // A host that would break the request line or CONNECT is not dialled.
    if (!*host || !SafeHostName(host))
        return PROTOERR_HOSTNAME;
    return 0;
}

ProtoResponse *FailOpen(HttpInstance *in, LONG code)
{
    ReleaseConnection(in, true);
    SetError(in, code);
    return nullptr;
}

ProtoResponse *Proto_OpenURL(ProtoIFace *self, CONST_STRPTR url, CONST_STRPTR referrer, CONST_STRPTR ifModifiedSince,
                             CONST_STRPTR entityTag, Object *owner, Object *request)
{
    HttpInstance *in = Self(self);
    APTR pool = PoolOf(in);
    in->Owner = owner;
    in->Request = request;
    in->ErrorFlag = FALSE;
    in->Response.Owner = owner;
    if (!url)
        return FailOpen(in, PROTOERR_NOMEM);
    in->GivenURL = CV_StrDupPooled(pool, url);
    if (!in->ReadBuffer)
        in->ReadBuffer = static_cast<UBYTE *>(CV_AllocVecPooled(pool, kReadBufferSize));
    if (!in->GivenURL || !in->ReadBuffer)
        return FailOpen(in, PROTOERR_NOMEM);
    in->Ctx = SocketCtx_Open(&in->Base.HostBase->SocketField);
    if (!in->Ctx)
        return FailOpen(in, PROTOERR_NOSOCKETLIB);
#if CV_HTTPS
    {
        auto tags = MakeTags(0x80000007u, SocketCtx_GetInterface(in->Ctx), 0x8000000Bu, SocketCtx_GetErrnoPtr(in->Ctx));
        APTR tlsInterface = nullptr;
        in->TlsCtx = Host(in)->Host_CreateTLSContext(Host(in), &tlsInterface, AsTagList(tags.data()));
        in->ISSL = static_cast<TlsIFace *>(tlsInterface);
        if (!in->TlsCtx || !in->ISSL) {
            LONG code = GetError(in);
            ReleaseConnection(in, true);
            SetError(in, code);
            return nullptr;
        }
    }
#endif
    in->ServerCredentials = nullptr;
    in->LoginProxyCredentials = nullptr;
    in->Realm = nullptr;
    in->Retried = FALSE;
    in->RouteChosen = FALSE;
    in->UseProxy = FALSE;
    // Every fetch draws its own boundary digits.
    RangeRandSeed(&in->Rand, RangeRandFreshSeed(in));
#if CV_HTTPS
    CurrentTaskContext()->HttpsInstance = in;
#endif

    int staleRetries = 0;
    for (;;) {
        LONG code = StartAttempt(in);
        if (code)
            return FailOpen(in, code);
        code = ConnectByRules(in);
        if (code)
            return FailOpen(in, code);
        bool stale = false;
        code = SendRequest(in, referrer, ifModifiedSince, entityTag, &stale);
        if (stale && staleRetries++ < kMaxStaleRetries) {
            DropConnection(in);
            continue;
        }
        if (code)
            return FailOpen(in, code);
        Status(in, PROTOSTATUS_SENT);
        ReplyOutcome outcome = ReadReply(in, &code);
        if (outcome == REPLY_RESTART_STALE && staleRetries++ < kMaxStaleRetries) {
            DropConnection(in);
            continue;
        }
        if (outcome == REPLY_RESTART_STALE) {
            outcome = REPLY_FAIL;
            code = PROTOERR_NOREPLY;
        }
        if (outcome == REPLY_RESTART_LOGIN) {
            DropConnection(in);
            continue;
        }
        if (outcome == REPLY_FAIL)
            return FailOpen(in, code);
        break;
    }
    SetError(in, 0);
    if (in->Request)
        RequestView(in->Request)->Flags |= PROTOREQ_HEADERSTAKEN;
    return &in->Response;
}

LONG Proto_Read(ProtoIFace *self, APTR buffer, LONG length)
{
    HttpInstance *in = Self(self);
    if (in->ErrorFlag)
        return -1;
    if (!in->Ctx && in->EarlyPos >= in->EarlyTotal) {
        // No fetch is open: nothing can be delivered.
        in->ErrorFlag = TRUE;
        return -1;
    }
    return ReadBody(in, static_cast<UBYTE *>(buffer), length);
}

void Proto_CloseURL(ProtoIFace *self)
{
    HttpInstance *in = Self(self);
    ReleaseConnection(in, false);
    if (in->LinesReady)
        LineReader_Free(&in->Lines);
    in->LinesReady = FALSE;
}

LONG Proto_SetProxy(ProtoIFace *self, CONST_STRPTR rules)
{
    HttpInstance *in = Self(self);
    APTR pool = in->Base.Pool;
    DOSIFace *dos = in->Base.IDOS;
    ForgetProxyCredentials(in);
    if (!rules) {
        if (in->ProxyRules)
            CV_FreeVecPooled(pool, in->ProxyRules);
        in->ProxyRules = nullptr;
        return 0;
    }
    if (!CV_StrReplacePooled(pool, &in->ProxyRules, rules))
        return 0;

    char login[256];
    LONG userLength = dos->GetVar(dos, "http_proxy_username", login, sizeof login, GVF_GLOBAL_ONLY);
    if (userLength >= 0 && userLength < 128) {
        login[userLength] = ':';
        LONG passLength = dos->GetVar(dos, "http_proxy_password", login + userLength + 1,
                                      static_cast<LONG>(sizeof login) - userLength - 1, GVF_GLOBAL_ONLY);
        // A password cut short by the buffer makes the text 255 long: refused.
        LONG total = userLength + 1 + passLength;
        if (passLength >= 0 && total <= 254) {
            auto *encoded = static_cast<STRPTR>(CV_AllocVecPooled(pool, Base64_EncodedSize(total)));
            if (encoded) {
                Base64_Encode(reinterpret_cast<const UBYTE *>(login), total, encoded);
                in->ProxyCredentials = encoded;
            }
        }
    }
    std::memset(login, 0, sizeof login);
    return 1;
}

LONG Proto_SetResumeOffset(ProtoIFace *self, QUAD offset)
{
    if (offset <= 0)
        return 0;
    Self(self)->ResumeOffset = offset;
    return 1;
}

LONG Proto_HasFeature(ProtoIFace *, ULONG feature) { return feature == PROTOFEATURE_HTTP ? 1 : 0; }

BOOL LibOpen(Library *base)
{
    return ProtoLib_Setup(reinterpret_cast<ProtoInstance *>(base), kPoolName);
}

void LibClose(Library *base)
{
    auto *in = reinterpret_cast<HttpInstance *>(base);
    // A fetch the host never closed is released with the instance.
    if (in->Ctx)
        ReleaseConnection(in, true);
    ProtoLib_Teardown(&in->Base);
}

constexpr ProtoIFace kInterface =
    ProtoInterface(Proto_OpenURL, Proto_Read, Proto_CloseURL, Proto_SetProxy, Proto_SetResumeOffset, Proto_HasFeature);

}  // namespace

CV_EXPORT const Resident cv_resident = ProtoResident<HttpInstance>(kLibraryName, &kInterface, LibOpen, LibClose);
