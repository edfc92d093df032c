// The host's name cache of IHost, and the state behind host/net.h.
#include "host/hostops.h"
#include "host/netstate.h"

#include "protocols/net/socketlayer.h"

#include <cctype>
#include <cstring>
#include <memory>

namespace hostnet {

State::~State()
{
    for (Parked &p : Pool) {
        if (ISocket)
            ISocket->CloseSocket(ISocket, p.Fd);
        FreeVec(p.Record);
        TlsFree(p.Session);
    }
    Pool.clear();
    if (ISocket)
        DropInterface(reinterpret_cast<Interface *>(ISocket));
    CloseLibrary(SocketBase);
}

State &Of(CVHostBase *host)
{
    static std::mutex creation;
    std::lock_guard<std::mutex> g(creation);
    auto &slot = host->Private->NetState;
    if (!slot)
        slot = std::make_shared<State>();
    return *static_cast<State *>(slot.get());
}

State &Of(IHost *self) { return Of(reinterpret_cast<CVHostBase *>(self->Data.LibBase)); }

}  // namespace hostnet

namespace {

std::string LowerName(CONST_STRPTR name)
{
    std::string s(name);
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

namespace hostops {

LONG LookupHostCache(IHost *self, CONST_STRPTR name, APTR addressRecord)
{
    if (!name || !*name || !addressRecord)
        return 0;
    hostnet::State &st = hostnet::Of(self);
    std::lock_guard<std::mutex> g(st.Lock);
    auto it = st.Names.find(LowerName(name));
    if (it == st.Names.end())
        return 0;
    if (std::time(nullptr) - it->second.Stored > static_cast<time_t>(HOST_NAMECACHE_SECONDS)) {
        st.Names.erase(it);
        return 0;
    }
    auto *addr = static_cast<sockaddr_in *>(addressRecord);
    std::memcpy(&addr->sin_addr.s_addr, &it->second.Address, 4);
    return 1;
}

void AddHostCache(IHost *self, CONST_STRPTR name, hostent *entry)
{
    // Only an IPv4 address of four bytes fits the address record.
    if (!name || !*name || !entry || entry->h_addrtype != AF_INET || entry->h_length != 4 || !entry->h_addr_list ||
        !entry->h_addr_list[0])
        return;
    ULONG address;
    std::memcpy(&address, entry->h_addr_list[0], 4);
    hostnet::State &st = hostnet::Of(self);
    std::lock_guard<std::mutex> g(st.Lock);
    time_t now = std::time(nullptr);
    std::string key = LowerName(name);
    if (st.Names.size() >= HOST_NAMECACHE_MAX && !st.Names.count(key)) {
        auto oldest = st.Names.begin();
        for (auto it = st.Names.begin(); it != st.Names.end(); ++it)
            if (it->second.Stored < oldest->second.Stored)
                oldest = it;
        st.Names.erase(oldest);
    }
    st.Names[key] = hostnet::CachedName{address, now};
}

#if !CV_WITH_OPENSSL
// Built without a TLS library: https cannot get a context.
APTR CreateTLSContext(IHost *, APTR *tlsInterface, const TagItem *)
{
    if (tlsInterface)
        *tlsInterface = nullptr;
    SetIoErr(0x31);  // ProtoError: no TLS, so no handshake can succeed
    return nullptr;
}
LONG PrepareTLS(IHost *, APTR, CONST_STRPTR, LONG) { return 0; }
#endif

}  // namespace hostops

#if !CV_WITH_OPENSSL
namespace hostnet {
bool TlsAvailable() { return false; }
void TlsPark(APTR) {}
void TlsBind(APTR, SocketIFace *, LONG *, LONG) {}
void TlsFree(APTR) {}
}  // namespace hostnet
AmiSSLIFace *HostTLSInterface() { return nullptr; }
#endif

size_t HostKeptConnectionCount(CVHostBase *host)
{
    hostnet::State &st = hostnet::Of(host);
    std::lock_guard<std::mutex> g(st.Lock);
    return st.Pool.size();
}

void HostFlushNetState(CVHostBase *host)
{
    hostnet::State &st = hostnet::Of(host);
    std::lock_guard<std::mutex> g(st.Lock);
    st.Names.clear();
    for (hostnet::Parked &p : st.Pool) {
        st.ISocket->CloseSocket(st.ISocket, p.Fd);
        FreeVec(p.Record);
        hostnet::TlsFree(p.Session);
    }
    st.Pool.clear();
}

void HostSetExtraCAFile(CVHostBase *host, CONST_STRPTR path)
{
    hostnet::State &st = hostnet::Of(host);
    std::lock_guard<std::mutex> g(st.Lock);
    st.ExtraCAFile = path ? path : "";
    st.TrustStore.reset();
}

std::string HostLastPeerRefusal(CVHostBase *host)
{
    hostnet::State &st = hostnet::Of(host);
    std::lock_guard<std::mutex> g(st.Lock);
    return st.LastRefusal;
}
