// The instance of the HTTPS and HTTP handlers and what the parts of the
// handler share: one source, built twice; CV_HTTPS selects TLS and the proxy
// tunnel.
#pragma once

#include "interfaces/prefs.h"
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

namespace cvhttp {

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

inline HttpInstance *Self(ProtoIFace *self) { return InstanceOf<HttpInstance>(self); }

inline APTR PoolOf(HttpInstance *in) { return in->Base.Pool; }
inline IHost *Host(HttpInstance *in) { return in->Base.IHost_; }
inline void SetError(HttpInstance *in, LONG code) { ProtoSetError(&in->Base, code); }
inline LONG GetError(HttpInstance *in) { return in->Base.IDOS->IoErr(in->Base.IDOS); }
inline IPTR Option(HttpInstance *in, ULONG number) { return Host(in)->Host_GetOption(Host(in), number); }
inline bool LogReplies(HttpInstance *in) { return (in->Base.HostBase->NetLogFlags & 1) != 0; }
inline bool LogRequests(HttpInstance *in) { return (in->Base.HostBase->NetLogFlags & 2) != 0; }
inline bool BreakPending() { return (SetSignal(0, 0) & SIGBREAKF_CTRL_C) != 0; }

inline void Notice(HttpInstance *in, IPTR code, CONST_STRPTR text)
{
    if (in->Request)
        DoMethod(in->Request, CVM_ProtoRequest_Notice, code, text);
}

inline void Status(HttpInstance *in, IPTR code)
{
    if (in->Owner)
        DoMethod(in->Owner, CVM_ProtoStatus, code, kProtoName);
}

inline void ForgetProxyCredentials(HttpInstance *in)
{
    if (in->ProxyCredentials) {
        std::memset(in->ProxyCredentials, 0, std::strlen(in->ProxyCredentials));
        CV_FreeVecPooled(in->Base.Pool, in->ProxyCredentials);
    }
    in->ProxyCredentials = nullptr;
}

inline bool StartsWithI(CONST_STRPTR text, CONST_STRPTR prefix)
{
    return strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

// A header value that would break the header block is not sent.
inline bool SafeHeaderValue(CONST_STRPTR value) { return value && !std::strpbrk(value, "\r\n"); }

// A cookie is sent back only when no control byte can split or bend the
// header it goes into.
inline bool CookieSendable(CONST_STRPTR value)
{
    for (const UBYTE *p = reinterpret_cast<const UBYTE *>(value); *p; ++p)
        if (*p < 0x20 || *p == 0x7F)
            return false;
    return true;
}

// A host name the request line, the Host header and CONNECT can carry.
inline bool SafeHostName(CONST_STRPTR host) { return Authority_TextSafe(host); }

// The error code of a failed socket call from the context's errno.
inline LONG SocketError(HttpInstance *in, bool proxy)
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

// TLS, the connection's reads and writes, and its release (http.cpp).
#if CV_HTTPS
void ClearTlsErrors(HttpInstance *in);
void ShutdownTls(HttpInstance *in);
void FreeSession(HttpInstance *in);
#endif
// Closes the current connection (TLS first) without parking it.
void DropConnection(HttpInstance *in);
LONG ConnRead(HttpInstance *in, APTR buffer, LONG size);
LONG ConnWrite(HttpInstance *in, CONST_APTR data, LONG size);
// The response reader's source.
LONG ReaderSource(APTR arg, APTR buffer, LONG size);
// Writes all of data; the last write's result (<= 0 on failure).
LONG WriteAll(HttpInstance *in, CONST_APTR data, LONG size);
void ReleaseConnection(HttpInstance *in, bool openFailed);

// The body (body.cpp).
LONG ReadBody(HttpInstance *in, UBYTE *buffer, LONG n);
// Why the chunked stream broke, as a ProtoError.
LONG ChunkFailure(HttpInstance *in);

// The route and the connection (connect.cpp): the proxy rule walk; afterwards
// the route is fixed for the fetch. The result is the ProtoError.
LONG ConnectByRules(HttpInstance *in);

// The request (request.cpp). 0 or the ProtoError; stale is set when a kept
// connection turned out dead before anything was sent.
LONG SendRequest(HttpInstance *in, CONST_STRPTR referrer, CONST_STRPTR ifModifiedSince, CONST_STRPTR entityTag,
                 bool *stale);

// The reply (reply.cpp): what the reply step ends in.
enum ReplyOutcome { REPLY_DONE, REPLY_FAIL, REPLY_RESTART_STALE, REPLY_RESTART_LOGIN };
ReplyOutcome ReadReply(HttpInstance *in, LONG *code);

}  // namespace cvhttp
