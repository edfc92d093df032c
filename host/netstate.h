// The host's network state behind host/net.h, shared by the name cache and
// keep-alive pool (ops_net.cpp, keepalive.cpp) and the TLS code (tls.cpp).
#pragma once

#include "bsdsocket/socket.h"
#include "host/net.h"

#include <ctime>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

struct TcpConn;

namespace hostnet {

struct CachedName {
    ULONG Address;  // network order
    time_t Stored;
};

struct Parked {
    std::string Key;       // the keep-alive key text, exactly as given
    ULONG Address;         // of the address record, network order
    UWORD Port;            // of the address record, network order
    LONG Fd;               // descriptor in the host's own socket opener
    TcpConn *Record;       // the keeper's record, now the host's
    APTR Session;          // the host's reference to the TLS session, or NULL
    time_t Parked;
};

struct State {
    std::mutex Lock;
    std::map<std::string, CachedName> Names;  // lower-case name
    std::deque<Parked> Pool;                  // oldest first
    Library *SocketBase = nullptr;            // the host's own opener, for parked sockets
    SocketIFace *ISocket = nullptr;
    std::string ExtraCAFile;
    // The trusted certificates, loaded once and shared by every fetch's TLS
    // context (an X509_STORE when the host has TLS); dropped when the extra
    // CA file changes.
    std::shared_ptr<void> TrustStore;
    std::string LastRefusal;  // the TLS library's reason for the last refused peer

    ~State();
};

// The state of a host, made on first use.
State &Of(CVHostBase *host);
State &Of(IHost *self);

// TLS sessions of parked connections (tls.cpp; stubs without TLS).
bool TlsAvailable();
// The host takes its own reference, forgets the keeper's socket binding
// and the fetch's application data.
void TlsPark(APTR session);
// Binds the session to a descriptor of the given socket opener.
void TlsBind(APTR session, SocketIFace *is, LONG *errnoPtr, LONG fd);
void TlsFree(APTR session);

}  // namespace hostnet
