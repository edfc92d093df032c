// The HTTPS and HTTP handlers: one source, built twice. CV_HTTPS selects TLS
// and the proxy tunnel.
#include "protocols/http/httpinstance.h"

namespace cvhttp {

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
    // Only a result of 0 leads on to waiting for the peer; with any other result there is nothing
    // more to read here.
    if (Tls_Shutdown(in->ISSL, in->Session) != 0)
        return;
    // The peer's close notify is waited for briefly and read with a bound;
    // a peer that never sends it must not hold the fetch.
    auto *buffer = static_cast<UBYTE *>(CV_AllocVecPooled(PoolOf(in), 1024));
    if (!buffer)
        return;
    // At most four waits and four reads of 1024 bytes, so the time spent on a silent or talkative
    // peer is limited.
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
    // Cleared even if nothing could be freed, so that calling this twice in a row does no harm.
    in->Session = nullptr;
}
#endif

// Closes the current connection (TLS first) without parking it.
void DropConnection(HttpInstance *in)
{
#if CV_HTTPS
    // The shutdown still talks over the socket, so it has to come before TcpConn_Free. Clearing
    // Pooled and Tunnel afterwards matters to the retries, which would otherwise judge the next
    // connection by the last one.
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
    // Without a session there is nothing to read through; -1 makes this look like a failed read.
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
    // A TLS read that returns -1 is tried once more, unless the user has asked for a break. A
    // result of 0, the end of the data, is passed on as it is.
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
    // Starting at 1 makes an empty write count as success, since callers test for a result of 0 or
    // less.
    LONG result = 1;
    while (size > 0) {
        // The connection may take fewer bytes than offered. Pointer and size move on by what was
        // accepted until nothing is left.
        result = ConnWrite(in, p, size);
        if (result <= 0)
            return result;
        p += result;
        size -= result;
    }
    return result;
}

// ---------------------------------------------------------------- release

void ReleaseConnection(HttpInstance *in, bool openFailed)
{
    if (in->Conn) {
        // Parking requires a clean fetch on an HTTP-level reply whose body has a known end.
        // ToClose rules out bodies that end with the connection, and ProtoLevel 0 rules out
        // replies without a status line.
        bool keep = !openFailed && in->KeepAlive && !in->Response.Broken && GetError(in) == 0 && !in->ToClose &&
                    in->ProtoLevel == 1 && !in->ErrorFlag;
        // Saved because the drain below goes through ReadBody, which may report a failure the
        // caller's fetch never had.
        UBYTE brokenBefore = in->Response.Broken;
        BOOL errorBefore = in->ErrorFlag;
        LONG codeBefore = GetError(in);
        if (keep && !in->BodyEnded) {
            // What is left of the body is read, within a bound.
            auto *buffer = static_cast<UBYTE *>(CV_AllocVecPooled(PoolOf(in), 1024));
            LONG drained = 0, got = 1;
            if (buffer) {
                // The limit is tested before each read, so at most 64 KB plus one buffer of 1024
                // bytes is taken in.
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
        // A chunked body has to be read through its closing part; otherwise the rest of it would
        // be taken for the next reply.
        if (keep && in->Chunked && !(in->Chunks.State & CHUNK_CLEAN_END))
            keep = false;
        // Bytes left in the reader belong to nobody and would be lost with it, while the next user
        // of the connection would start in the middle of a reply.
        if (keep && (in->Reader.Left > 0 || (in->Reader.Flags & (BYTEREADER_EOF | BYTEREADER_ERROR))))
            keep = false;
        if (keep) {
            // The key names the peer that was really dialled, the proxy if there was one, plus the
            // tunnel's target. A tunnel to one host is thus not handed to a fetch for another.
            // Connect has to build its key in the same way.
            char key[KEEPKEY_SIZE];
            KeepKey_Format(key, sizeof key, in->UseProxy ? in->ProxyHost : in->Host,
                           in->UseProxy ? in->ProxyPort : in->Port, CV_HTTPS, in->Tunnel ? in->Host : nullptr,
                           in->Port);
#if CV_HTTPS
            APTR session = in->Session;
#else
            APTR session = nullptr;
#endif
            // Once the host has accepted the connection it is the owner, so Conn is cleared before
            // the test below that would close it.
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
    // The context goes after its session and ISSL is cleared last, because both calls before it
    // need the interface.
    if (in->TlsCtx && in->ISSL)
        Tls_FreeContext(in->ISSL, in->TlsCtx);
    in->TlsCtx = nullptr;
    if (in->ISSL)
        Tls_Cleanup(in->ISSL);
    in->ISSL = nullptr;
    // The host must never find a freed instance here.
    CVTaskContext *tc = CurrentTaskContext();
    // The check for this very instance keeps another fetch's registration in the same task from
    // being cleared.
    if (tc && tc->HttpsInstance == in)
        tc->HttpsInstance = nullptr;
#endif
    // The context goes last, as the calls above work on sockets opened through it. A NULL Ctx
    // afterwards also tells Proto_Read and LibClose that no fetch is open.
    if (in->Ctx)
        SocketCtx_Close(in->Ctx);
    in->Ctx = nullptr;
    in->Conn = nullptr;
}

}  // namespace cvhttp

namespace {

using namespace cvhttp;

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
    // IoErr is set after the release, which makes socket calls of its own and could change it.
    ReleaseConnection(in, true);
    SetError(in, code);
    return nullptr;
}

// Loops over complete attempts: take the URL apart, connect, send, read the reply head. A dead
// kept connection or a login starts the loop again; anything else ends in the response or in
// FailOpen. The body is left to Proto_Read, apart from the first bytes.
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
    // Allocated once and kept for later fetches of this instance.
    if (!in->ReadBuffer)
        in->ReadBuffer = static_cast<UBYTE *>(CV_AllocVecPooled(pool, kReadBufferSize));
    if (!in->GivenURL || !in->ReadBuffer)
        return FailOpen(in, PROTOERR_NOMEM);
    // From here on a fetch counts as open, and each way out has to pass through ReleaseConnection.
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
            // Read before the release for the same reason as in FailOpen: the host's explanation
            // would otherwise be lost.
            LONG code = GetError(in);
            ReleaseConnection(in, true);
            SetError(in, code);
            return nullptr;
        }
    }
#endif
    // Set once per fetch and not per attempt, as the login loop depends on these lasting across
    // restarts. Credentials of an earlier fetch must not reach another server.
    in->ServerCredentials = nullptr;
    in->LoginProxyCredentials = nullptr;
    in->Realm = nullptr;
    in->Retried = FALSE;
    in->RouteChosen = FALSE;
    in->UseProxy = FALSE;
    // Every fetch draws its own boundary digits.
    RangeRandSeed(&in->Rand, RangeRandFreshSeed(in));
#if CV_HTTPS
    // Lets the host find the fetch that runs in this task; ReleaseConnection takes the entry back.
    CurrentTaskContext()->HttpsInstance = in;
#endif

    // One counter for failures while sending and while reading. Each retry may draw another dead
    // connection from the host, so the number has to be limited.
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
        // Three restarts are allowed. On the fourth stale failure the condition is false and the
        // socket error in code ends the fetch below.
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
        // The retries are used up: the restart becomes an ordinary failure with an error code of
        // its own.
        if (outcome == REPLY_RESTART_STALE) {
            outcome = REPLY_FAIL;
            code = PROTOERR_NOREPLY;
        }
        if (outcome == REPLY_RESTART_LOGIN) {
            // The refused reply's body is still unread on this connection, so it is closed and the
            // login goes out on another one. This loop has no counter; it ends when the server
            // accepts or the owner gives no login.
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
    // Points into the instance, so it lasts only until the next fetch resets it or the library
    // base is closed.
    return &in->Response;
}

LONG Proto_Read(ProtoIFace *self, APTR buffer, LONG length)
{
    HttpInstance *in = Self(self);
    // After a failure the position in the body is unknown, so nothing more is read.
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
    // Passing false allows parking, which may first drain the body. The line reader is freed after
    // that, because the early bytes still to be drained can lie in its buffer.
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
    // The old credentials go first, so that they cannot be sent to a newly set proxy even if a
    // later step fails.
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
    // GetVar gives the length of the value, or a negative number when the variable is missing.
    // Without a user name no credentials are built, but the rules still count as set.
    LONG userLength = dos->GetVar(dos, "http_proxy_username", login, sizeof login, GVF_GLOBAL_ONLY);
    if (userLength >= 0 && userLength < 128) {
        login[userLength] = ':';
        // The password is read straight in behind the colon: for a name of 4 characters the colon
        // is at index 4, the password starts at 5, and 251 bytes of the buffer are left for it.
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
    // The plain login must not stay behind on the stack, whichever way the steps above went.
    std::memset(login, 0, sizeof login);
    return 1;
}

LONG Proto_SetResumeOffset(ProtoIFace *self, QUAD offset)
{
    // An offset of 0 means "no resume" to the rest of the code, so only positive values are taken.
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
    // The cast relies on Base being the first member. Passing true below closes the connection
    // without draining or parking it, since the instance is about to go away.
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
