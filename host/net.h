// The reference host's network services behind IHost: the name cache, the
// keep-alive pool and the TLS context (host/ops_net.cpp, host/keepalive.cpp,
// host/tls.cpp), with the controls that tools and tests use.
//
// Name cache (Host_LookupHostCache / Host_AddHostCache): names are matched
// case-insensitively; one IPv4 address per name (the first of the host entry,
// taken only when the entry is AF_INET with h_length 4); bounded, entries
// expire after HOST_NAMECACHE_SECONDS.
//
// Keep-alive pool (Host_KeepConnection / Host_TakeKeptConnection):
// - The host text argument is the keep-alive key and must be the same text on
//   both sides: build it with Net_KeepAliveKey (protocols/net/socketlayer.h).
//   A connection is handed out only when the key text matches exactly, the
//   address record's address and port match, and it carries a TLS session
//   exactly when the taker asks for one (tlsSession pointer not NULL).
// - Keep: returns 1 when the host took the connection. From then on the
//   TcpConn record and its socket are the host's (the socket was released from
//   the keeper's SocketCtx and survives its close); for TLS the host holds its
//   own reference to the session, so the keeper still calls SSL_free on its
//   reference, SSL_CTX_free and SocketCtx_Close. 0: nothing was taken (the
//   keeper frees the connection as usual).
// - Take: returns the kept TcpConn re-obtained into the taker's SocketCtx
//   (Ctx, ISocket, Kind and Fd rewritten), or NULL. For TLS *tlsSession
//   receives the session, bound to the new descriptor through the taker's
//   ISocket, with application data slot 0 cleared; the taker owns that
//   reference (frees it with SSL_free). The taker frees the record with
//   TcpConn_Free when done, or keeps it again.
// - A parked connection that became readable (the peer closed it, or sent
//   something unasked) or that sat idle longer than HOST_KEEPALIVE_SECONDS is
//   dropped instead of handed out. Of the connections kept under one key (one
//   scheme, dialled host and port, and tunnel target: one origin, or one
//   proxy) the most recently parked is handed out first.
// - Bounds: at most HOST_KEEPALIVE_PER_ORIGIN connections are parked under
//   one key and HOST_KEEPALIVE_MAX in the whole host; parking one more drops
//   the least recently used one of that key, or of the host when the host's
//   bound is reached. Idle ones are dropped when the pool is next used.
//   The bound per key is as large as the number of tasks expected to fetch
//   from one server at once: nothing here makes a fetch wait for another's
//   connection, so a smaller bound would close, while its task is between
//   two fetches, a connection that task is about to ask for again.
//
// TLS sessions (Host_PrepareTLS): the session of every verified handshake
// (TLS 1.3 tickets included) is kept per origin, that is the host name and
// port given to Host_PrepareTLS, and offered to the next handshake to the
// same origin whose context trusts the same store and whose session has the
// same protocol versions, ciphers and peer check. A TLS 1.3 ticket is offered
// once; a TLS 1.2 session until it expires. At most HOST_TLS_SESSIONS_PER_ORIGIN
// per origin and HOST_TLS_SESSIONS_MAX in all are kept, newest first.
#pragma once

#include "host/host.h"

constexpr unsigned HOST_NAMECACHE_MAX = 256;
constexpr unsigned HOST_NAMECACHE_SECONDS = 600;
constexpr unsigned HOST_KEEPALIVE_PER_ORIGIN = 64;
constexpr unsigned HOST_KEEPALIVE_MAX = 256;
constexpr unsigned HOST_KEEPALIVE_SECONDS = 60;
constexpr unsigned HOST_TLS_SESSIONS_PER_ORIGIN = 8;
constexpr unsigned HOST_TLS_SESSIONS_MAX = 256;

// Number of connections parked now (tests).
size_t HostKeptConnectionCount(CVHostBase *host);
// Closes every parked connection, empties the name cache and forgets the
// TLS sessions kept for resumption.
void HostFlushNetState(CVHostBase *host);
// Moves the clock of the name cache and the keep-alive pool forward (tests).
void HostAdvanceNetClock(CVHostBase *host, unsigned seconds);

// A PEM file of CA certificates trusted besides the store at AmiSSL:certs
// (cvhost --cacert). NULL removes it. Takes effect for TLS contexts created
// afterwards; parked TLS connections, checked against the old store, are
// closed.
//
// Each Host_CreateTLSContext notices a change of AmiSSL:certs (a file made,
// deleted or renamed) and builds the store afresh, so a CA moved into or out
// of it counts at the next fetch; the old store's spare contexts, kept
// sessions and parked TLS connections go. Its versions and ciphers are the
// record's (TLSVersion_840/844, CipherFilterMask, UseCustomCiphers with
// CustomCiphers); a change of them also closes the parked TLS connections.
void HostSetExtraCAFile(CVHostBase *host, CONST_STRPTR path);

// Why the host refused the TLS peer of the latest fetch that made a TLS
// context, as the TLS library words it ("certificate has expired",
// "hostname mismatch", ...); empty when it refused none.
std::string HostLastPeerRefusal(CVHostBase *host);

// The TLS library table the host hands out, or NULL when the host was built
// without one.
struct AmiSSLIFace;
AmiSSLIFace *HostTLSInterface();
// Contexts kept for later fetches (0 without TLS).
size_t HostSpareTLSContextCount();
