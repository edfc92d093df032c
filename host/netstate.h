// The host's network state behind host/net.h, shared by the name cache and
// keep-alive pool (ops_net.cpp, keepalive.cpp) and the TLS code (tls.cpp).
#pragma once

#include "bsdsocket/socket.h"
#include "host/net.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

struct TcpConn;

namespace hostnet {

struct CachedName {
    ULONG Address;  // network order
    int64_t Stored;  // Now() when it was stored
};

struct Parked {
    std::string Key;       // the keep-alive key text, exactly as given
    ULONG Address;         // of the address record, network order
    UWORD Port;            // of the address record, network order
    LONG Fd;               // descriptor in the host's own socket opener
    TcpConn *Record;       // the keeper's record, now the host's
    APTR Session;          // the host's reference to the TLS session, or NULL
    int64_t LastUsed;      // Now() when it was parked, that is when it last served
};

struct State {
    std::mutex Lock;
    std::map<std::string, CachedName> Names;  // lower-case name
    std::deque<Parked> Pool;                  // least recently used first
    Library *SocketBase = nullptr;            // the host's own opener, for parked sockets
    SocketIFace *ISocket = nullptr;
    std::string ExtraCAFile;
    // The trusted certificates, loaded once and shared by every fetch's TLS
    // context (an X509_STORE when the host has TLS); dropped when the extra
    // CA file changes.
    std::shared_ptr<void> TrustStore;
    std::string LastRefusal;  // the TLS library's reason for the last refused peer
    std::string TrustStamp;  // what AmiSSL:certs looked like when it was built
    std::string TlsSettings; // the record's TLS settings of the last TLS context
    // TLS sessions of finished handshakes, to resume per origin (tls.cpp).
    std::shared_ptr<void> TlsSessions;
    // Added to the clock (tests).
    int64_t ClockShift = 0;

    // Seconds on a clock that never goes back; the caller holds Lock.
    int64_t Now() const
    {
        using namespace std::chrono;
        return duration_cast<seconds>(steady_clock::now().time_since_epoch()).count() + ClockShift;
    }

    ~State();
};

// Closes a parked connection and frees what it holds (keepalive.cpp); the
// caller holds Lock and takes it out of the pool.
void Drop(State &st, Parked &p);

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
// Forgets every TLS session kept for resumption; the caller holds Lock.
void TlsForgetSessions(State &st);
// Closes every kept TLS connection (checked against a store that is gone);
// the caller holds Lock.
void DropTlsConnections(State &st);

}  // namespace hostnet
