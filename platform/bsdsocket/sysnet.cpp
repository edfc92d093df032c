// POSIX side of bsdsocket.library (see sysnet.h).
#include "bsdsocket/sysnet.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sysnet {

namespace {

// Turns the errno of the call that just failed into a negative result, so callers can tell it from
// a descriptor, a byte count or 0. It must run before any other call can change errno. The number
// is the system's, not one of the BSD_E codes.
int Fail() { return -errno; }

// Address and port are stored unchanged, so both must already be in network order; the memset also
// clears sin_zero.
sockaddr_in Make(uint32_t addr, uint16_t port)
{
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = port;
    sa.sin_addr.s_addr = addr;
    return sa;
}

// Bits other than these three are dropped: 0x82 yields only MSG_PEEK. Recv and Send add
// MSG_DONTWAIT themselves.
int MsgFlags(int bsd)
{
    int f = 0;
    if (bsd & 0x1)
        f |= MSG_OOB;
    if (bsd & 0x2)
        f |= MSG_PEEK;
    if (bsd & 0x4)
        f |= MSG_DONTROUTE;
    return f;
}

// The stack's (BSD) option numbers to the system's.
bool MapOption(int level, int name, int *sysLevel, int *sysName)
{
    // The stack's values are written as literals because the same names mean the system's values
    // in this file.
    if (level == 0xFFFF) {
        *sysLevel = SOL_SOCKET;
        switch (name) {
        case 0x0004: *sysName = SO_REUSEADDR; return true;
        case 0x0008: *sysName = SO_KEEPALIVE; return true;
        case 0x0020: *sysName = SO_BROADCAST; return true;
        case 0x0080: *sysName = SO_LINGER; return true;
        case 0x0100: *sysName = SO_OOBINLINE; return true;
        case 0x0200: *sysName = SO_REUSEPORT; return true;
        case 0x1001: *sysName = SO_SNDBUF; return true;
        case 0x1002: *sysName = SO_RCVBUF; return true;
        case 0x1007: *sysName = SO_ERROR; return true;
        case 0x1008: *sysName = SO_TYPE; return true;
        default: return false;
        }
    }
    if (level == IPPROTO_TCP && name == 0x01) {
        *sysLevel = IPPROTO_TCP;
        *sysName = TCP_NODELAY;
        return true;
    }
    return false;
}

}  // namespace

int Socket(int type, int protocol)
{
    // Only 1 and 2 are accepted; a type of 3 becomes -1 and is refused without a system call.
    int sysType = type == 1 ? SOCK_STREAM : type == 2 ? SOCK_DGRAM : -1;
    if (sysType < 0)
        return -ESOCKTNOSUPPORT;
    // Non-blocking from birth, so waiting is left to the caller; close-on-exec keeps the
    // descriptor out of programs started by exec.
    int fd = ::socket(AF_INET, sysType | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
    return fd < 0 ? Fail() : fd;
}

// On a non-blocking stream socket this usually returns -EINPROGRESS; PendingError gives the
// outcome once the socket is writable.
int Connect(int fd, uint32_t addr, uint16_t port)
{
    sockaddr_in sa = Make(addr, port);
    return ::connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) < 0 ? Fail() : 0;
}

int Bind(int fd, uint32_t addr, uint16_t port)
{
    sockaddr_in sa = Make(addr, port);
    return ::bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) < 0 ? Fail() : 0;
}

int Listen(int fd, int backlog) { return ::listen(fd, backlog) < 0 ? Fail() : 0; }

int Accept(int fd, uint32_t *addr, uint16_t *port)
{
    sockaddr_in sa;
    socklen_t len = sizeof sa;
    std::memset(&sa, 0, sizeof sa);
    // The flags are passed again because an accepted socket does not inherit them from the
    // listener on Linux.
    int s = ::accept4(fd, reinterpret_cast<sockaddr *>(&sa), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (s < 0)
        return Fail();
    *addr = sa.sin_addr.s_addr;
    *port = sa.sin_port;
    return s;
}

// addr and port are written only on success, in network order.
int Name(int fd, bool peer, uint32_t *addr, uint16_t *port)
{
    sockaddr_in sa;
    socklen_t len = sizeof sa;
    std::memset(&sa, 0, sizeof sa);
    int r = peer ? ::getpeername(fd, reinterpret_cast<sockaddr *>(&sa), &len)
                 : ::getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len);
    if (r < 0)
        return Fail();
    *addr = sa.sin_addr.s_addr;
    *port = sa.sin_port;
    return 0;
}

long Recv(int fd, void *buf, size_t len, int bsdFlags)
{
    // On a stream socket, 0 for a nonzero len means the peer has finished sending; with nothing
    // waiting the result is -EAGAIN.
    ssize_t r = ::recv(fd, buf, len, MsgFlags(bsdFlags) | MSG_DONTWAIT);
    return r < 0 ? Fail() : static_cast<long>(r);
}

long Send(int fd, const void *buf, size_t len, int bsdFlags)
{
    // MSG_NOSIGNAL makes a broken connection return -EPIPE instead of raising SIGPIPE, which by
    // default ends the process. The count may be less than len.
    ssize_t r = ::send(fd, buf, len, MsgFlags(bsdFlags) | MSG_DONTWAIT | MSG_NOSIGNAL);
    return r < 0 ? Fail() : static_cast<long>(r);
}

int Shutdown(int fd, int how) { return ::shutdown(fd, how) < 0 ? Fail() : 0; }

int SetOpt(int fd, int level, int name, const void *value, unsigned length)
{
    int sysLevel, sysName;
    if (!MapOption(level, name, &sysLevel, &sysName))
        return -ENOPROTOOPT;
    return ::setsockopt(fd, sysLevel, sysName, value, length) < 0 ? Fail() : 0;
}

int GetOpt(int fd, int level, int name, void *value, unsigned *length)
{
    int sysLevel, sysName;
    if (!MapOption(level, name, &sysLevel, &sysName))
        return -ENOPROTOOPT;
    // length gives the buffer size on entry and receives the size written, on success only.
    socklen_t len = *length;
    if (::getsockopt(fd, sysLevel, sysName, value, &len) < 0)
        return Fail();
    *length = len;
    return 0;
}

// Reading SO_ERROR also clears it, so a second call no longer reports the same error.
int PendingError(int fd)
{
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0)
        return Fail();
    return -err;
}

int BytesReadable(int fd)
{
    int n = 0;
    return ::ioctl(fd, FIONREAD, &n) < 0 ? Fail() : n;
}

// Failure shares its value with the valid address 255.255.255.255. "127.1" is read as 127.0.0.1.
uint32_t InetAddr(const char *text)
{
    in_addr a;
    // inet_aton takes the classic forms a, a.b, a.b.c and a.b.c.d.
    if (!text || !::inet_aton(text, &a))
        return 0xFFFFFFFFu;
    return a.s_addr;
}

std::string NtoA(uint32_t addr)
{
    char buf[INET_ADDRSTRLEN];
    in_addr a;
    a.s_addr = addr;
    return ::inet_ntop(AF_INET, &a, buf, sizeof buf) ? std::string(buf) : std::string();
}

// Returns 0 or an h_errno code: 1 not found, 2 try again, 3 no recovery, 4 no data. Addresses are
// appended to what the vector already holds.
int Resolve(const char *name, std::vector<uint32_t> &addresses, std::string &canonical)
{
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    // Without a socket type, getaddrinfo would list each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo *list = nullptr;
    int r = ::getaddrinfo(name, nullptr, &hints, &list);
    if (r != 0)
        return r == EAI_AGAIN ? 2 : r == EAI_FAIL ? 3 : 1;
    // Copied before the list is freed; only the first entry carries the canonical name.
    canonical = list->ai_canonname ? list->ai_canonname : name;
    for (addrinfo *ai = list; ai; ai = ai->ai_next) {
        if (ai->ai_family != AF_INET)
            continue;
        uint32_t a = reinterpret_cast<sockaddr_in *>(ai->ai_addr)->sin_addr.s_addr;
        bool seen = false;
        for (uint32_t b : addresses)
            seen = seen || b == a;
        if (!seen)
            addresses.push_back(a);
    }
    ::freeaddrinfo(list);
    return addresses.empty() ? 4 : 0;
}

}  // namespace sysnet
