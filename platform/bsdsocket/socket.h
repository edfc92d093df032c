// bsdsocket.library: the TCP/IP stack of the stand-in platform, over POSIX
// sockets.
//
// Open it by name, version 4, and get its "main" interface:
//
//     Library *base = OpenLibrary("bsdsocket.library", 4);
//     auto *is = GetInterfaceAs<SocketIFace>(base, "main", 1);
//     ...
//     DropInterface(reinterpret_cast<Interface *>(is));
//     CloseLibrary(base);
//
// Every OpenLibrary yields its own base (an opener): its own descriptor table,
// errno, break mask and name-lookup buffer. Descriptors are small numbers
// local to the opener (lowest free first, no upper limit but the process's
// file limit); they mean nothing to another opener. Closing the library closes
// every descriptor the opener still holds, except those it gave away with
// ReleaseSocket.
//
// Records are the stack's own, with the byte layout of the target: a TU that
// includes this header must not include the POSIX network headers
// (<sys/socket.h>, <netinet/in.h>, <netdb.h>, <arpa/inet.h>), whose records
// carry the same names.
//
// Errors: a failing call returns -1 (NULL for gethostbyname) and leaves the
// error code, in BSD numbering (BSD_E* below), in the opener's errno (Errno())
// and in the word registered with SBT_ErrnoLongPtr.
//
// Blocking and the break signal: every call that can block (connect, accept,
// recv, send, WaitSelect) first tests the calling task's signals against the
// break mask (SBT_BreakMask, none by default) and then waits on the socket and
// on the task's wake descriptor. When a break signal is set it returns -1 with
// errno BSD_EINTR (4). The signal is left set, so the caller sees it too.
#pragma once

#include "exec/exec.h"

#include <sys/time.h>  // timeval: seconds and microseconds

// ---------------------------------------------------------------- records

struct in_addr {
    ULONG s_addr;  // network order
};

// 16 bytes: length byte, family byte, port (network order), IPv4 address
// (network order), 8 zero bytes. The length byte is not checked; the length
// argument of the calls is what counts.
struct sockaddr_in {
    UBYTE sin_len;
    UBYTE sin_family;
    UWORD sin_port;
    in_addr sin_addr;
    UBYTE sin_zero[8];
};
CV_ASSERT_OFFSET_ALWAYS(sockaddr_in, sin_family, 1);
CV_ASSERT_OFFSET_ALWAYS(sockaddr_in, sin_port, 2);
CV_ASSERT_OFFSET_ALWAYS(sockaddr_in, sin_addr, 4);
CV_ASSERT_OFFSET_ALWAYS(sockaddr_in, sin_zero, 8);
static_assert(sizeof(sockaddr_in) == 16);

struct sockaddr {
    UBYTE sa_len;
    UBYTE sa_family;
    char sa_data[14];
};
static_assert(sizeof(sockaddr) == 16);

// What gethostbyname gives: owned by the opener, valid until its next
// gethostbyname or its close.
struct hostent {
    char *h_name;
    char **h_aliases;     // NULL-terminated
    LONG h_addrtype;      // AF_INET
    LONG h_length;        // 4
    char **h_addr_list;   // NULL-terminated; each entry h_length bytes, network order
};

struct linger {
    LONG l_onoff;
    LONG l_linger;  // seconds
};

enum : LONG {
    AF_UNSPEC = 0,
    AF_INET = 2,
    PF_INET = 2,
    SOCK_STREAM = 1,
    SOCK_DGRAM = 2,
    IPPROTO_TCP = 6,
    IPPROTO_UDP = 17,
};
constexpr ULONG INADDR_ANY = 0;
constexpr ULONG INADDR_NONE = 0xFFFFFFFFu;

// recv/send flags (BSD values)
enum : LONG { MSG_OOB = 0x1, MSG_PEEK = 0x2, MSG_DONTROUTE = 0x4, MSG_WAITALL = 0x40, MSG_DONTWAIT = 0x80 };

// shutdown
enum : LONG { SHUT_RD = 0, SHUT_WR = 1, SHUT_RDWR = 2 };

// socket options (BSD values)
enum : LONG {
    SOL_SOCKET = 0xFFFF,
    SO_REUSEADDR = 0x0004,
    SO_KEEPALIVE = 0x0008,
    SO_BROADCAST = 0x0020,
    SO_LINGER = 0x0080,
    SO_OOBINLINE = 0x0100,
    SO_REUSEPORT = 0x0200,
    SO_SNDBUF = 0x1001,
    SO_RCVBUF = 0x1002,
    SO_SNDTIMEO = 0x1005,  // timeval: how long a send or connect may wait; 0 for ever
    SO_RCVTIMEO = 0x1006,  // timeval: how long a receive may wait; 0 for ever
    SO_ERROR = 0x1007,
    SO_TYPE = 0x1008,
    TCP_NODELAY = 0x01,  // level IPPROTO_TCP
};

// IoctlSocket requests: argument a LONG*.
constexpr ULONG FIONBIO = 0x8004667Eu;   // *arg nonzero: the descriptor no longer blocks
constexpr ULONG FIONREAD = 0x4004667Fu;  // *arg := bytes waiting

// ReleaseSocket: let the stack pick a unique key.
constexpr LONG UNIQUE_ID = -1;

// Error codes as the stack reports them (BSD numbering).
enum : LONG {
    BSD_EPERM = 1,
    BSD_ENOENT = 2,
    BSD_EINTR = 4,
    BSD_EIO = 5,
    BSD_EBADF = 9,
    BSD_ENOMEM = 12,
    BSD_EACCES = 13,
    BSD_EFAULT = 14,
    BSD_EBUSY = 16,
    BSD_EEXIST = 17,
    BSD_EINVAL = 22,
    BSD_ENFILE = 23,
    BSD_EMFILE = 24,
    BSD_ENOSPC = 28,
    BSD_EPIPE = 32,
    BSD_EAGAIN = 35,
    BSD_EWOULDBLOCK = 35,
    BSD_EINPROGRESS = 36,
    BSD_EALREADY = 37,
    BSD_ENOTSOCK = 38,
    BSD_EDESTADDRREQ = 39,
    BSD_EMSGSIZE = 40,
    BSD_EPROTOTYPE = 41,
    BSD_ENOPROTOOPT = 42,
    BSD_EPROTONOSUPPORT = 43,
    BSD_ESOCKTNOSUPPORT = 44,
    BSD_EOPNOTSUPP = 45,
    BSD_EPFNOSUPPORT = 46,
    BSD_EAFNOSUPPORT = 47,
    BSD_EADDRINUSE = 48,
    BSD_EADDRNOTAVAIL = 49,
    BSD_ENETDOWN = 50,
    BSD_ENETUNREACH = 51,
    BSD_ENETRESET = 52,
    BSD_ECONNABORTED = 53,
    BSD_ECONNRESET = 54,
    BSD_ENOBUFS = 55,
    BSD_EISCONN = 56,
    BSD_ENOTCONN = 57,
    BSD_ESHUTDOWN = 58,
    BSD_ETOOMANYREFS = 59,
    BSD_ETIMEDOUT = 60,
    BSD_ECONNREFUSED = 61,
    BSD_ELOOP = 62,
    BSD_ENAMETOOLONG = 63,
    BSD_EHOSTDOWN = 64,
    BSD_EHOSTUNREACH = 65,
};

// h_errno after a failed gethostbyname (SBT_GetHErrno)
enum : LONG { BSD_HOST_NOT_FOUND = 1, BSD_TRY_AGAIN = 2, BSD_NO_RECOVERY = 3, BSD_NO_DATA = 4 };

// ---------------------------------------------------------------- SocketBaseTagList tags

enum : Tag {
    // Set: the data is the address of a 32-bit word (LONG) that receives the
    // error code of every failing call of this opener from now on.
    SBT_ErrnoLongPtr = TAG_USER + 0x5001,
    // Set: signals that break a blocking call (e.g. SIGBREAKF_CTRL_C).
    SBT_BreakMask = TAG_USER + 0x5002,
    // Get: data is a ULONG* receiving the break mask.
    SBT_GetBreakMask = TAG_USER + 0x5003,
    // Get: data is a LONG* receiving the opener's errno / h_errno.
    SBT_GetErrno = TAG_USER + 0x5004,
    SBT_GetHErrno = TAG_USER + 0x5005,
    // Probe of the stack's feature level: the data is the address of a ULONG;
    // a stack that knows the probe writes a nonzero value there (see
    // SocketSetProbeAnswer). The number is fixed by the handlers.
    SBT_Probe = 0x43,
};

// ---------------------------------------------------------------- the "main" interface

// WaitSelect sets: arrays of 32-bit words, descriptor d is bit (d % 32) of
// word (d / 32); a set covers (nfds + 31) / 32 words. Any NULL set is empty.
using SocketSetWord = ULONG;

struct SocketIFace {
    CV_INTERFACE_HEADER(SocketIFace);

    LONG (*socket)(SocketIFace *self, LONG domain, LONG type, LONG protocol);
    LONG (*bind)(SocketIFace *self, LONG s, const sockaddr *name, LONG namelen);
    LONG (*listen)(SocketIFace *self, LONG s, LONG backlog);
    LONG (*accept)(SocketIFace *self, LONG s, sockaddr *addr, LONG *addrlen);
    LONG (*connect)(SocketIFace *self, LONG s, const sockaddr *name, LONG namelen);
    LONG (*send)(SocketIFace *self, LONG s, const void *msg, LONG len, LONG flags);
    LONG (*recv)(SocketIFace *self, LONG s, void *buf, LONG len, LONG flags);
    LONG (*shutdown)(SocketIFace *self, LONG s, LONG how);
    LONG (*setsockopt)(SocketIFace *self, LONG s, LONG level, LONG optname, const void *optval, LONG optlen);
    LONG (*getsockopt)(SocketIFace *self, LONG s, LONG level, LONG optname, void *optval, LONG *optlen);
    LONG (*getsockname)(SocketIFace *self, LONG s, sockaddr *name, LONG *namelen);
    LONG (*getpeername)(SocketIFace *self, LONG s, sockaddr *name, LONG *namelen);
    LONG (*IoctlSocket)(SocketIFace *self, LONG s, ULONG request, void *argp);
    LONG (*CloseSocket)(SocketIFace *self, LONG s);
    // Waits until a descriptor of the sets is ready, the time-out (NULL: none)
    // passes, a break signal arrives (-1, errno 4) or, when sigmask is given,
    // one of the signals in *sigmask arrives (those are cleared and returned
    // in *sigmask; else *sigmask becomes 0). Returns the number of ready
    // descriptors, with the sets reduced to them; 0 on time-out.
    LONG (*WaitSelect)(SocketIFace *self, LONG nfds, SocketSetWord *readfds, SocketSetWord *writefds,
                       SocketSetWord *exceptfds, timeval *timeout, ULONG *sigmask);
    // 0 when every tag was taken, else the 1-based position of the first
    // tag it did not know (the rest are not looked at).
    LONG (*SocketBaseTagList)(SocketIFace *self, const TagItem *tags);
    // Gives a descriptor up to whoever obtains it by the returned key (id, or
    // a new unique key for UNIQUE_ID): the descriptor leaves this opener's
    // table, and the socket survives this opener's close. -1 on failure.
    LONG (*ReleaseSocket)(SocketIFace *self, LONG s, LONG id);
    // Takes a released socket into this opener's table: its new descriptor,
    // or -1 (errno BSD_EINVAL when no socket was released under the key).
    // domain, type and protocol are not checked.
    LONG (*ObtainSocket)(SocketIFace *self, LONG id, LONG domain, LONG type, LONG protocol);
    LONG (*Errno)(SocketIFace *self);
    // Numeric dotted form (a, a.b, a.b.c, a.b.c.d) to an address in network
    // order; INADDR_NONE when the text is not one.
    ULONG (*inet_addr)(SocketIFace *self, CONST_STRPTR cp);
    // The dotted form of an address in network order, in a buffer of the
    // opener (valid until its next call).
    STRPTR (*Inet_NtoA)(SocketIFace *self, ULONG in);
    // Numeric names, the test host table (SocketSetTestHosts) or, when no
    // table is set, the system's resolver. NULL with h_errno set on failure.
    hostent *(*gethostbyname)(SocketIFace *self, CONST_STRPTR name);
    LONG (*gethostname)(SocketIFace *self, STRPTR name, LONG namelen);
};
static_assert(offsetof(SocketIFace, socket) == InterfaceVectorOffset(4));

// SocketBaseTags(is, SBT_ErrnoLongPtr, &word, SBT_BreakMask, SIGBREAKF_CTRL_C)
template <typename... Args>
LONG SocketBaseTags(SocketIFace *is, Args... args);

// ---------------------------------------------------------------- platform controls (tests, host tools)

// Names gethostbyname resolves from now on, without any query to the system:
// count pairs of texts, name then dotted IPv4 address, e.g.
// {"www.example.test", "127.0.9.1", "other.test", "127.0.9.2"} with count 2.
// Lookups are case-insensitive; a name not in the table is not found. NULL
// (or an empty list) removes the table, and lookups of other names go to the
// system resolver again. The environment variable CV_TEST_HOSTS may name a
// file with one "name address" pair per line that is loaded at the first
// lookup when no table was set.
void SocketSetTestHosts(const char *const *pairs, size_t count);
void SocketAddTestHost(CONST_STRPTR name, CONST_STRPTR address);

// What the stack writes through the SBT_Probe tag: 0 makes it ignore the
// probe (the word stays as it was). Default 1.
void SocketSetProbeAnswer(ULONG answer);

// TRUE makes gethostname fail with EINVAL, as a stack without a name of its
// own may. Default FALSE.
void SocketSetHostNameFails(BOOL fails);

// Sockets released and not yet obtained (for leak checks in tests).
size_t SocketReleasedCount();
// Real descriptors held by all openers and the released list.
size_t SocketLiveCount();

// ---------------------------------------------------------------- inline

#include "utility/utility.h"

template <typename... Args>
LONG SocketBaseTags(SocketIFace *is, Args... args)
{
    auto tags = MakeTags(args...);
    return is->SocketBaseTagList(is, AsTagList(tags.data()));
}
