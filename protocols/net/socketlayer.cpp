// The socket layer of the protocol handlers (see socketlayer.h).
#include "protocols/net/socketlayer.h"

#include "utility/utility.h"

#include <cstring>

namespace {

constexpr ULONG kSocketLibraryVersion = 4;

// Clearing is left out where the caller overwrites the whole record at once, as TcpConn_Accept
// does.
APTR AllocShared(ULONG size, bool clear) { return AllocVec(size, clear ? ULONG(MEMF_SHARED | MEMF_CLEAR) : ULONG(MEMF_SHARED)); }

// Copies at most size - 1 bytes of text to out; false when it did not fit.
bool Append(STRPTR out, ULONG size, ULONG *at, CONST_STRPTR text, bool lower)
{
    for (; *text; ++text) {
        if (*at + 1 >= size)
            return false;
        char c = *text;
        if (lower && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        out[(*at)++] = c;
    }
    out[*at] = '\0';
    return true;
}

// The digits come out lowest first and are turned round before the append: 443 is gathered as 3,
// 4, 4. A 32-bit value has at most 10 digits, so 12 bytes also hold the NUL. The loop tests at its
// end so that 0 still gives "0".
bool AppendNumber(STRPTR out, ULONG size, ULONG *at, ULONG value)
{
    char digits[12];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    char text[12];
    for (int i = 0; i < n; ++i)
        text[i] = digits[n - 1 - i];
    text[n] = '\0';
    return Append(out, size, at, text, false);
}

}  // namespace

SocketCtx *SocketCtx_Open(APTR)
{
    auto *ctx = static_cast<SocketCtx *>(AllocShared(sizeof(SocketCtx), true));
    if (!ctx)
        return nullptr;
    Library *base = OpenLibrary("bsdsocket.library", kSocketLibraryVersion);
    if (!base) {
        FreeVec(ctx);
        return nullptr;
    }
    ctx->ISocket = GetInterfaceAs<SocketIFace>(base, "main", 1);
    if (!ctx->ISocket) {
        CloseLibrary(base);
        FreeVec(ctx);
        return nullptr;
    }
    ULONG probe = 0;
    // The stack is given the address of Errno, so the context must stay where it is until the
    // library is closed. probe starts at 0, so a stack that leaves it alone yields Kind 1.
    SocketBaseTags(ctx->ISocket, SBT_ErrnoLongPtr, &ctx->Errno, SBT_BreakMask, SIGBREAKF_CTRL_C, SBT_Probe, &probe);
    ctx->Kind = probe ? 6 : 1;
    return ctx;
}

void SocketCtx_Close(SocketCtx *ctx)
{
    if (!ctx)
        return;
    if (ctx->ISocket) {
        // The library base is reached through the interface, so it is fetched before the interface
        // is dropped. The context's memory goes last because the stack writes to its Errno word.
        Library *base = ctx->ISocket->Data.LibBase;
        DropInterface(reinterpret_cast<Interface *>(ctx->ISocket));
        CloseLibrary(base);
    }
    FreeVec(ctx);
}

// The record keeps the context pointer and TcpConn_WaitReadable goes through it, so the context
// must outlive the connection. When no socket can be had, only the record is undone.
TcpConn *TcpConn_New(SocketCtx *ctx)
{
    auto *conn = static_cast<TcpConn *>(AllocShared(sizeof(TcpConn), true));
    if (!conn)
        return nullptr;
    SocketIFace *is = ctx->ISocket;
    conn->Fd = is->socket(is, AF_INET, SOCK_STREAM, 0);
    if (conn->Fd == -1) {
        FreeVec(conn);
        return nullptr;
    }
    conn->Kind = ctx->Kind;
    conn->ISocket = is;
    conn->Ctx = ctx;
    return conn;
}

LONG TcpConn_Free(TcpConn *conn)
{
    SocketIFace *is = conn->ISocket;
    // The record is freed even when CloseSocket fails, so the connection is gone whatever the
    // result and the call cannot be repeated.
    LONG r = is->CloseSocket(is, conn->Fd);
    FreeVec(conn);
    return r;
}

LONG TcpConn_Recv(TcpConn *conn, APTR buffer, LONG length, LONG flags)
{
    return conn->ISocket->recv(conn->ISocket, conn->Fd, buffer, length, flags);
}

LONG TcpConn_Send(TcpConn *conn, CONST_APTR buffer, LONG length, LONG flags)
{
    return conn->ISocket->send(conn->ISocket, conn->Fd, buffer, length, flags);
}

hostent *SocketCtx_GetHostByName(SocketCtx *ctx, CONST_STRPTR name)
{
    return ctx->ISocket->gethostbyname(ctx->ISocket, name);
}

void SockAddr_Init(SocketCtx *, sockaddr_in *addr, UWORD port)
{
    auto *bytes = reinterpret_cast<UBYTE *>(addr);
    bytes[0] = 4;
    bytes[1] = AF_INET;
    // High byte first, whatever the processor's own order: port 8080 is 0x1F90 and is stored as
    // 0x1F, 0x90. The address bytes after it are zeroed, so a caller fills in the peer's address
    // after this call, not before.
    bytes[2] = static_cast<UBYTE>(port >> 8);
    bytes[3] = static_cast<UBYTE>(port);
    std::memset(bytes + 4, 0, 4);
}

LONG TcpConn_Connect(TcpConn *conn, const sockaddr_in *addr)
{
    return conn->ISocket->connect(conn->ISocket, conn->Fd, reinterpret_cast<const sockaddr *>(addr), 16);
}

LONG Net_GetHostName(SocketCtx *ctx, STRPTR buffer, LONG size)
{
    return ctx->ISocket->gethostname(ctx->ISocket, buffer, size);
}

LONG TcpConn_GetSockName(TcpConn *conn, sockaddr_in *addr, LONG *length)
{
    return conn->ISocket->getsockname(conn->ISocket, conn->Fd, reinterpret_cast<sockaddr *>(addr), length);
}

LONG TcpConn_Listen(TcpConn *conn, LONG backlog) { return conn->ISocket->listen(conn->ISocket, conn->Fd, backlog); }

TcpConn *TcpConn_Accept(TcpConn *listening, sockaddr_in *addr, LONG *length)
{
    // The record is allocated before accept, so an accepted descriptor cannot end up without a
    // record to hold it.
    auto *conn = static_cast<TcpConn *>(AllocShared(sizeof(TcpConn), false));
    if (!conn) {
        listening->Ctx->Errno = 12;  // ENOMEM
        return nullptr;
    }
    *conn = *listening;
    conn->Fd = listening->ISocket->accept(listening->ISocket, listening->Fd, reinterpret_cast<sockaddr *>(addr),
                                          length);
    // Only the copy is freed here; the listening record and its descriptor are untouched.
    if (conn->Fd < 0) {
        FreeVec(conn);
        return nullptr;
    }
    return conn;
}

LONG TcpConn_Bind(TcpConn *conn, const sockaddr_in *addr, LONG length)
{
    return conn->ISocket->bind(conn->ISocket, conn->Fd, reinterpret_cast<const sockaddr *>(addr), length);
}

LONG TcpConn_SetTimeLimit(TcpConn *conn, LONG seconds)
{
    timeval tv;
    tv.tv_sec = seconds > 0 ? seconds : 0;
    tv.tv_usec = 0;
    if (conn->ISocket->setsockopt(conn->ISocket, conn->Fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) < 0)
        return -1;
    return conn->ISocket->setsockopt(conn->ISocket, conn->Fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

LONG TcpConn_WaitReadable(TcpConn *conn, LONG seconds, LONG microseconds)
{
    SocketSetWord readSet[8] = {};
    LONG fd = conn->Fd;
    // One bit per descriptor, 32 to a word: descriptor 37 is bit 5 of word 1, and nfds is then 38.
    if (fd >= 0 && fd <= 255)
        readSet[fd / 32] |= 1u << (fd % 32);
    timeval tv;
    tv.tv_sec = seconds;
    tv.tv_usec = microseconds;
    // Above 255 the descriptor is not in the set and only the time-out can
    // end the wait; nfds is kept within the set, so the stack never reads
    // past its 8 words.
    LONG nfds = fd + 1 > 256 ? 256 : fd + 1;
    SocketIFace *is = conn->Ctx->ISocket;
    LONG r = is->WaitSelect(is, nfds, readSet, nullptr, nullptr, &tv, nullptr);
    return r <= 0 ? 1 : 0;
}

LONG TcpConn_GetFd(TcpConn *conn) { return conn->Fd; }
SocketIFace *SocketCtx_GetInterface(SocketCtx *ctx) { return ctx->ISocket; }
// This needs a real context: a connection has its Ctx pointer at the offset where a context has
// Errno.
LONG *SocketCtx_GetErrnoPtr(SocketCtx *ctx) { return &ctx->Errno; }
ULONG SocketCtx_InetAddr(SocketCtx *ctx, CONST_STRPTR text) { return ctx->ISocket->inet_addr(ctx->ISocket, text); }

ULONG Net_KeepAliveKey(STRPTR buffer, ULONG size, CONST_STRPTR dialledHost, ULONG dialledPort, BOOL tls,
                       CONST_STRPTR tunnelHost, ULONG tunnelPort)
{
    if (!buffer || size == 0)
        return 0;
    buffer[0] = '\0';
    // An empty tunnel host is refused rather than taken as "no tunnel"; only NULL means that.
    if (!dialledHost || !*dialledHost || std::strlen(dialledHost) > 255 ||
        (tunnelHost && (!*tunnelHost || std::strlen(tunnelHost) > 255)))
        return 0;
    ULONG at = 0;
    // The longest key is 8 + 255 + 1 + 10 bytes for the dialled peer and 1 + 255 + 1 + 10 for the
    // tunnel, 541 in all and 542 with the NUL. The chain stops at the first piece that does not
    // fit.
    bool ok = Append(buffer, size, &at, tls ? "https://" : "http://", false) &&
              Append(buffer, size, &at, dialledHost, true) && Append(buffer, size, &at, ":", false) &&
              AppendNumber(buffer, size, &at, dialledPort);
    if (ok && tunnelHost)
        ok = Append(buffer, size, &at, "/", false) && Append(buffer, size, &at, tunnelHost, true) &&
             Append(buffer, size, &at, ":", false) && AppendNumber(buffer, size, &at, tunnelPort);
    if (!ok) {
        // Wipes the partial key, so that it cannot be mistaken for the key of another connection.
        buffer[0] = '\0';
        return 0;
    }
    return at;
}
