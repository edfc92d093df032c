// The socket context and connection records of the protocol handlers. They
// cross to the host with kept-alive connections (Host_KeepConnection,
// Host_TakeKeptConnection), so their layout is fixed. A connection holds the
// ISocket at the same place as a context, so the calls that take a context
// also accept a connection.
#pragma once

#include "bsdsocket/socket.h"
#include "exec/exec.h"

struct SocketCtx {
    ULONG Kind;            // +0x00 1, or 6 when the stack answered the probe
    LONG Errno;            // +0x04 the stack writes the code of a failed call here
    SocketIFace *ISocket;  // +0x08 "main" interface; its library base is ISocket->Data.LibBase
};
CV_ASSERT_OFFSET(SocketCtx, Kind, 0x00);
CV_ASSERT_OFFSET(SocketCtx, Errno, 0x04);
CV_ASSERT_OFFSET(SocketCtx, ISocket, 0x08);
CV_ASSERT_SIZE(SocketCtx, 12);

struct TcpConn {
    ULONG Kind;            // +0x00 copied from the context
    SocketCtx *Ctx;        // +0x04 the context it belongs to
    SocketIFace *ISocket;  // +0x08 copied from the context
    LONG Fd;               // +0x0C socket descriptor (of the context's opener)
    ULONG Reserved;        // +0x10 0 in a new record, copied by TcpConn_Accept
};
CV_ASSERT_OFFSET(TcpConn, Kind, 0x00);
CV_ASSERT_OFFSET(TcpConn, Ctx, 0x04);
CV_ASSERT_OFFSET(TcpConn, ISocket, 0x08);
CV_ASSERT_OFFSET(TcpConn, Fd, 0x0C);
CV_ASSERT_OFFSET(TcpConn, Reserved, 0x10);
CV_ASSERT_SIZE(TcpConn, 20);
