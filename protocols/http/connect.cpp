// The HTTP handlers' connection: name resolution, kept connections, the TCP
// connect, the CONNECT tunnel and the TLS session, and the proxy rule walk.
#include "protocols/http/httpinstance.h"

namespace cvhttp {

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
    LONG headerBytes = 0;
    while (result == 0) {
        line = LineReader_Read(&lines);
        if (!line) {
            result = lines.TooLong ? PROTOERR_TUNNEL : tunnelError();
            break;
        }
        // The proxy's reply is bounded as a server's header block is.
        headerBytes += lines.Line.Length + 2;
        if (headerBytes > kMaxHeaderBlock || *line == '<') {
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

}  // namespace cvhttp
