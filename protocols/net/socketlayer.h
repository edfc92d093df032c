// The socket layer of the protocol handlers: one socket library context per
// fetch and one connection record per TCP socket, over bsdsocket.library 4.
//
// Both records cross to the host with kept-alive connections
// (Host_KeepConnection, Host_TakeKeptConnection), so their layout is fixed.
// A connection holds the ISocket at the same place as a context, so the calls
// that take a context also accept a connection.
//
// Failures: the call's result is the stack's, passed back unchanged (-1,
// NULL); the error code stays in the context's Errno word (BSD numbering,
// BSD_* in bsdsocket/socket.h). A blocking call returns -1 with errno 4 when
// the task gets Ctrl-C (the context's break mask).
//
// Linked into the handlers (static library cvnet); it holds no state of its
// own.
#pragma once

#include "bsdsocket/socket.h"
#include "exec/exec.h"
#include "interfaces/netconn.h"

// Opens bsdsocket.library 4 and its interface, registers the context's Errno
// word, Ctrl-C as break mask and probes the stack for Kind. The argument is
// not used (callers pass &CVHostBase::SocketField). NULL when the library,
// its interface or memory is missing (the caller reports ProtoError 8).
SocketCtx *SocketCtx_Open(APTR unused);
// Drops the interface, closes the library (closing every socket the context
// still holds) and frees the context. NULL is fine.
void SocketCtx_Close(SocketCtx *ctx);

// A connection on a fresh socket(AF_INET, SOCK_STREAM, 0), or NULL.
TcpConn *TcpConn_New(SocketCtx *ctx);
// CloseSocket of the descriptor and frees the record; the CloseSocket result.
LONG TcpConn_Free(TcpConn *conn);

// recv / send: bytes, 0 at the peer's end (recv), -1 with errno set.
LONG TcpConn_Recv(TcpConn *conn, APTR buffer, LONG length, LONG flags);
LONG TcpConn_Send(TcpConn *conn, CONST_APTR buffer, LONG length, LONG flags);

// The stack's host entry (owned by the stack, valid until the next lookup of
// this context) or NULL. The context argument may be a connection.
hostent *SocketCtx_GetHostByName(SocketCtx *ctx, CONST_STRPTR name);

// Length byte 4, family 2 (AF_INET), port in network order, address 0; the 8
// trailing bytes are left as they are. The context is not used.
void SockAddr_Init(SocketCtx *ctx, sockaddr_in *addr, UWORD port);

// connect(fd, addr, 16): 0, or -1 with errno (61 refused, 4 on Ctrl-C, ...).
LONG TcpConn_Connect(TcpConn *conn, const sockaddr_in *addr);

// gethostname: 0, or negative on failure.
LONG Net_GetHostName(SocketCtx *ctx, STRPTR buffer, LONG size);

// For the ftp active mode.
LONG TcpConn_GetSockName(TcpConn *conn, sockaddr_in *addr, LONG *length);
LONG TcpConn_Listen(TcpConn *conn, LONG backlog);
// A new record (the listening record's five words, then the accepted
// descriptor) or NULL: with no memory errno is 12 and the listening socket
// stays open.
TcpConn *TcpConn_Accept(TcpConn *listening, sockaddr_in *addr, LONG *length);
LONG TcpConn_Bind(TcpConn *conn, const sockaddr_in *addr, LONG length);

// 0 when data (or the peer's end) can be read within the time, 1 on
// time-out, error or break. The read set covers descriptors 0-255 only: a
// descriptor above 255 cannot be marked, and the wait then lasts the whole
// time-out and reports 1.
LONG TcpConn_WaitReadable(TcpConn *conn, LONG seconds, LONG microseconds);
// How long a connect, send or receive on the connection may wait before it
// fails with ETIMEDOUT or EWOULDBLOCK; 0 lifts the limit.
LONG TcpConn_SetTimeLimit(TcpConn *conn, LONG seconds);

// Accessors for the host calls.
LONG TcpConn_GetFd(TcpConn *conn);
SocketIFace *SocketCtx_GetInterface(SocketCtx *ctx);
LONG *SocketCtx_GetErrnoPtr(SocketCtx *ctx);
// inet_addr through the context's ISocket: network order, INADDR_NONE
// (0xFFFFFFFF) when the text is not a dotted address.
ULONG SocketCtx_InetAddr(SocketCtx *ctx, CONST_STRPTR text);

// ---------------------------------------------------------------- keep-alive key

// The text a handler passes as the host name argument of BOTH
// Host_KeepConnection and Host_TakeKeptConnection, so that one connection is
// kept and taken under one key: the peer that was dialled (its name as given,
// lower-cased, and port), whether TLS runs on the connection, and for a
// CONNECT tunnel the URL's host and port behind it:
//
//     "http://dialled:port"                    plain connection
//     "https://dialled:port"                   TLS directly to the server
//     "https://proxy:port/urlhost:urlport"     TLS through a tunnel
//
// tunnelHost NULL means no tunnel. Returns the length written (without the
// NUL), or 0 when the buffer (NET_KEEPKEY_MAX bytes are always enough for
// names of up to 255 bytes) is too small or a name is missing/too long.
constexpr ULONG NET_KEEPKEY_MAX = 600;
ULONG Net_KeepAliveKey(STRPTR buffer, ULONG size, CONST_STRPTR dialledHost, ULONG dialledPort, BOOL tls,
                       CONST_STRPTR tunnelHost, ULONG tunnelPort);
