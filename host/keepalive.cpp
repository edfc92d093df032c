// The host's keep-alive pool of IHost (see host/net.h): parked sockets live
// in the host's own socket opener between fetches.
#include "host/hostops.h"
#include "host/netstate.h"

#include "interfaces/netconn.h"

#include <cstring>
#include <vector>

namespace hostnet {

void Drop(State &st, Parked &p)
{
    if (st.ISocket && p.Fd != -1)
        st.ISocket->CloseSocket(st.ISocket, p.Fd);
    FreeVec(p.Record);
    TlsFree(p.Session);
}

}  // namespace hostnet

namespace {

using hostnet::Drop;
using hostnet::Parked;
using hostnet::State;

bool EnsureOpener(State &st)
{
    if (st.ISocket)
        return true;
    st.SocketBase = OpenLibrary("bsdsocket.library", 4);
    if (!st.SocketBase)
        return false;
    st.ISocket = GetInterfaceAs<SocketIFace>(st.SocketBase, "main", 1);
    if (!st.ISocket) {
        CloseLibrary(st.SocketBase);
        st.SocketBase = nullptr;
        return false;
    }
    return true;
}

// A parked connection is still good when nothing can be read from it: a
// readable socket has been closed by the peer or carries bytes no request
// asked for.
bool StillQuiet(State &st, LONG fd)
{
    std::vector<SocketSetWord> readSet(static_cast<size_t>(fd) / 32 + 1, 0);
    readSet[fd / 32] |= 1u << (fd % 32);
    timeval zero{0, 0};
    return st.ISocket->WaitSelect(st.ISocket, fd + 1, readSet.data(), nullptr, nullptr, &zero, nullptr) == 0;
}

void DropExpired(State &st)
{
    int64_t now = st.Now();
    for (auto it = st.Pool.begin(); it != st.Pool.end();) {
        if (now - it->LastUsed > static_cast<int64_t>(HOST_KEEPALIVE_SECONDS)) {
            Drop(st, *it);
            it = st.Pool.erase(it);
        } else {
            ++it;
        }
    }
}

// Room for one more connection under key: the least recently used one of
// the key goes when the key has its share, else the host's least recently
// used one when the host is full.
void MakeRoom(State &st, const std::string &key)
{
    size_t sameKey = 0;
    auto oldestOfKey = st.Pool.end();
    for (auto it = st.Pool.begin(); it != st.Pool.end(); ++it) {
        if (it->Key != key)
            continue;
        if (oldestOfKey == st.Pool.end())
            oldestOfKey = it;
        ++sameKey;
    }
    if (sameKey >= HOST_KEEPALIVE_PER_ORIGIN) {
        Drop(st, *oldestOfKey);
        st.Pool.erase(oldestOfKey);
    }
    while (st.Pool.size() >= HOST_KEEPALIVE_MAX) {
        Drop(st, st.Pool.front());
        st.Pool.pop_front();
    }
}

}  // namespace

namespace hostops {

LONG KeepConnection(IHost *self, APTR connection, APTR addressRecord, CONST_STRPTR host, APTR tlsSession,
                    APTR socketCtx)
{
    auto *conn = static_cast<TcpConn *>(connection);
    auto *addr = static_cast<const sockaddr_in *>(addressRecord);
    if (!conn || !addr || !host || !*host || !conn->ISocket || conn->Fd < 0)
        return 0;
    if (tlsSession && !hostnet::TlsAvailable())
        return 0;
    State &st = hostnet::Of(self);
    std::lock_guard<std::mutex> g(st.Lock);
    if (!EnsureOpener(st))
        return 0;
    SocketIFace *is = conn->ISocket;
    LONG id = is->ReleaseSocket(is, conn->Fd, UNIQUE_ID);
    if (id == -1)
        return 0;
    LONG fd = st.ISocket->ObtainSocket(st.ISocket, id, AF_INET, SOCK_STREAM, 0);
    if (fd == -1) {
        // Give it back: the keeper still owns its connection.
        conn->Fd = is->ObtainSocket(is, id, AF_INET, SOCK_STREAM, 0);
        return 0;
    }
    if (tlsSession)
        hostnet::TlsPark(tlsSession);
    // Nothing of the keeper's context may be used through the record again.
    conn->Ctx = nullptr;
    conn->ISocket = nullptr;
    conn->Fd = -1;

    DropExpired(st);
    std::string key(host);
    MakeRoom(st, key);
    st.Pool.push_back(Parked{std::move(key), addr->sin_addr.s_addr, addr->sin_port, fd, conn, tlsSession, st.Now()});
    return 1;
}

APTR TakeKeptConnection(IHost *self, APTR addressRecord, CONST_STRPTR host, APTR *tlsSession, APTR socketCtx)
{
    auto *ctx = static_cast<SocketCtx *>(socketCtx);
    auto *addr = static_cast<const sockaddr_in *>(addressRecord);
    if (!ctx || !ctx->ISocket || !addr || !host || !*host)
        return nullptr;
    State &st = hostnet::Of(self);
    std::lock_guard<std::mutex> g(st.Lock);
    if (st.Pool.empty())
        return nullptr;
    DropExpired(st);
    bool wantTls = tlsSession != nullptr;
    // Most recently used first: the one most likely still open at the peer.
    for (size_t i = st.Pool.size(); i-- > 0;) {
        Parked &p = st.Pool[i];
        if (p.Key != host || p.Address != addr->sin_addr.s_addr || p.Port != addr->sin_port ||
            (p.Session != nullptr) != wantTls)
            continue;
        Parked taken = p;
        st.Pool.erase(st.Pool.begin() + static_cast<long>(i));
        if (!StillQuiet(st, taken.Fd)) {
            Drop(st, taken);
            continue;
        }
        LONG id = st.ISocket->ReleaseSocket(st.ISocket, taken.Fd, UNIQUE_ID);
        LONG fd = id == -1 ? -1 : ctx->ISocket->ObtainSocket(ctx->ISocket, id, AF_INET, SOCK_STREAM, 0);
        if (fd == -1) {
            if (id != -1)
                taken.Fd = st.ISocket->ObtainSocket(st.ISocket, id, AF_INET, SOCK_STREAM, 0);
            Drop(st, taken);
            continue;
        }
        TcpConn *rec = taken.Record;
        rec->Kind = ctx->Kind;
        rec->Ctx = ctx;
        rec->ISocket = ctx->ISocket;
        rec->Fd = fd;
        if (taken.Session) {
            hostnet::TlsBind(taken.Session, ctx->ISocket, &ctx->Errno, fd);
            *tlsSession = taken.Session;  // the host's reference goes to the taker
        }
        return rec;
    }
    return nullptr;
}

}  // namespace hostops
