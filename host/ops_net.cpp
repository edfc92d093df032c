// The host's name cache of IHost, and the state behind host/net.h.
#include "host/hostops.h"
#include "host/netstate.h"

#include "interfaces/netconn.h"

#include <cctype>
#include <cstring>
#include <memory>

namespace hostnet {

// Parked connections go first, while the socket interface and library are still there, then the
// interface, and the library it came from last.
State::~State()
{
    for (Parked &p : Pool)
        Drop(*this, p);
    Pool.clear();
    if (ISocket)
        DropInterface(reinterpret_cast<Interface *>(ISocket));
    CloseLibrary(SocketBase);
}

// Creates the host's network state on first use, under a lock of its own. It does not take the
// state's Lock; callers do that before touching the contents.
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

// Host names ignore case, so both storing and looking up go through here to arrive at one key. The
// cast to unsigned char matters: tolower is undefined for negative values.
std::string LowerName(CONST_STRPTR name)
{
    std::string s(name);
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

namespace hostops {

// Returns 1 and fills in the address alone on a hit; the family and port of the caller's record
// are left as they were. On a miss the record is untouched.
LONG LookupHostCache(IHost *self, CONST_STRPTR name, APTR addressRecord)
{
    if (!name || !*name || !addressRecord)
        return 0;
    hostnet::State &st = hostnet::Of(self);
    std::lock_guard<std::mutex> g(st.Lock);
    auto it = st.Names.find(LowerName(name));
    if (it == st.Names.end())
        return 0;
    // Expired names are removed when somebody asks for them. An entry exactly
    // HOST_NAMECACHE_SECONDS old still counts.
    if (st.Now() - it->second.Stored > static_cast<int64_t>(HOST_NAMECACHE_SECONDS)) {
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
    // The four bytes are stored in the order they came and copied back unchanged by
    // LookupHostCache, so no byte order conversion is needed on either side.
    std::memcpy(&address, entry->h_addr_list[0], 4);
    hostnet::State &st = hostnet::Of(self);
    std::lock_guard<std::mutex> g(st.Lock);
    int64_t now = st.Now();
    std::string key = LowerName(name);
    // Room is made only for a new name; refreshing a known one does not push another out. The
    // oldest is judged by the time it was stored, since lookups do not renew an entry.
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
void TlsForgetSessions(State &) {}
}  // namespace hostnet
AmiSSLIFace *HostTLSInterface() { return nullptr; }
size_t HostSpareTLSContextCount() { return 0; }
#endif

size_t HostKeptConnectionCount(CVHostBase *host)
{
    hostnet::State &st = hostnet::Of(host);
    std::lock_guard<std::mutex> g(st.Lock);
    return st.Pool.size();
}

// Forgets names, parked connections and TLS sessions in one locked step; the socket library and
// interface stay open.
void HostFlushNetState(CVHostBase *host)
{
    hostnet::State &st = hostnet::Of(host);
    std::lock_guard<std::mutex> g(st.Lock);
    st.Names.clear();
    for (hostnet::Parked &p : st.Pool)
        hostnet::Drop(st, p);
    st.Pool.clear();
    hostnet::TlsForgetSessions(st);
}

void HostAdvanceNetClock(CVHostBase *host, unsigned seconds)
{
    hostnet::State &st = hostnet::Of(host);
    std::lock_guard<std::mutex> g(st.Lock);
    st.ClockShift += seconds;
}

void HostSetExtraCAFile(CVHostBase *host, CONST_STRPTR path)
{
    hostnet::State &st = hostnet::Of(host);
    std::lock_guard<std::mutex> g(st.Lock);
    st.ExtraCAFile = path ? path : "";
    // The trust store and the parked TLS connections date from before the new file, so neither may
    // be used again. A null path clears the extra file.
    st.TrustStore.reset();
    hostnet::DropTlsConnections(st);
}

// The caller holds st.Lock. Only entries with a TLS session go; plain connections stay parked.
// erase returns the next element, so the iterator advances by itself only when nothing was
// removed.
void hostnet::DropTlsConnections(State &st)
{
    for (auto it = st.Pool.begin(); it != st.Pool.end();) {
        if (it->Session) {
            Drop(st, *it);
            it = st.Pool.erase(it);
        } else {
            ++it;
        }
    }
}

std::string HostLastPeerRefusal(CVHostBase *host)
{
    hostnet::State &st = hostnet::Of(host);
    std::lock_guard<std::mutex> g(st.Lock);
    return st.LastRefusal;
}
