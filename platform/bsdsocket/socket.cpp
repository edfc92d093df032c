// bsdsocket.library of the stand-in platform: per-opener descriptor tables
// over non-blocking system sockets, blocking emulated with poll so that the
// task's break signals can end a wait.
#include "bsdsocket/socket.h"
#include "bsdsocket/sysnet.h"
#include "dos/dos.h"
#include "utility/utility.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------- process state

std::mutex &ProcessLock()
{
    // A function-local static is built on first use, so the lock is ready even for calls made
    // during static initialisation. It guards the released sockets, the id counter and the test
    // hosts.
    static std::mutex m;
    return m;
}

// A socket between Socket_ReleaseSocket and Socket_ObtainSocket. It sits in no opener's table
// then, so LibClose of the releasing opener does not close it.
struct Released {
    int fd;
};
std::map<LONG, Released> &ReleasedSockets()
{
    static std::map<LONG, Released> m;
    return m;
}
// Next candidate for an id chosen by Socket_ReleaseSocket; read and advanced only under
// ProcessLock.
LONG g_nextUniqueId = 0x10000;

std::atomic<ULONG> g_probeAnswer{1};
std::atomic<bool> g_hostNameFails{false};
// System sockets now open: raised by Socket_socket and Socket_accept, lowered by CloseReal.
// Releasing and obtaining leave it alone, so a released socket still counts.
std::atomic<size_t> g_liveFds{0};

struct TestHosts {
    // While true, Socket_gethostbyname answers names from this table and never reaches
    // sysnet::Resolve.
    bool active = false;
    // Set once the environment has been looked at, or once a setter has made that unnecessary;
    // either way the file is not read later.
    bool envChecked = false;
    std::map<std::string, ULONG> names;  // lower case -> address (network order)
};
TestHosts &Hosts()
{
    static TestHosts h;
    return h;
}

std::string Lower(const char *s)
{
    std::string out(s ? s : "");
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char above 127 may have.
    for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

void LoadTestHostsFromEnvLocked()
{
    // The caller holds ProcessLock.
    TestHosts &h = Hosts();
    if (h.envChecked || h.active)
        return;
    // Set before the variable is examined, so that its absence is remembered too and later lookups
    // do not ask again.
    h.envChecked = true;
    const char *file = std::getenv("CV_TEST_HOSTS");
    if (!file || !*file)
        return;
    std::ifstream in(file);
    std::string line;
    h.active = true;  // a named file means: never ask the system, even when it is empty
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name, address;
        // Lines with fewer than two words are skipped, and so are those whose first word starts
        // with '#'. Words after the address are ignored.
        if (!(words >> name >> address) || name[0] == '#')
            continue;
        ULONG a = sysnet::InetAddr(address.c_str());
        if (a != INADDR_NONE)
            h.names[Lower(name.c_str())] = a;
    }
}

void CloseReal(int fd)
{
    // A negative fd marks a free slot, so LibClose can pass every table entry without testing it
    // first.
    if (fd >= 0) {
        ::close(fd);
        --g_liveFds;
    }
}

// ---------------------------------------------------------------- errno

LONG BsdErrno(int e)
{
    // Translates the system's errno into the stack's own numbering; a value without a case becomes
    // BSD_EIO. EWOULDBLOCK has no case because on Linux it is the same number as EAGAIN, and a
    // duplicate label would not compile.
    switch (e) {
    case 0: return 0;
    case EPERM: return BSD_EPERM;
    case ENOENT: return BSD_ENOENT;
    case EINTR: return BSD_EINTR;
    case EIO: return BSD_EIO;
    case EBADF: return BSD_EBADF;
    case EAGAIN: return BSD_EAGAIN;
    case ENOMEM: return BSD_ENOMEM;
    case EACCES: return BSD_EACCES;
    case EFAULT: return BSD_EFAULT;
    case EBUSY: return BSD_EBUSY;
    case EEXIST: return BSD_EEXIST;
    case EINVAL: return BSD_EINVAL;
    case ENFILE: return BSD_ENFILE;
    case EMFILE: return BSD_EMFILE;
    case ENOSPC: return BSD_ENOSPC;
    case EPIPE: return BSD_EPIPE;
    case EINPROGRESS: return BSD_EINPROGRESS;
    case EALREADY: return BSD_EALREADY;
    case ENOTSOCK: return BSD_ENOTSOCK;
    case EDESTADDRREQ: return BSD_EDESTADDRREQ;
    case EMSGSIZE: return BSD_EMSGSIZE;
    case EPROTOTYPE: return BSD_EPROTOTYPE;
    case ENOPROTOOPT: return BSD_ENOPROTOOPT;
    case EPROTONOSUPPORT: return BSD_EPROTONOSUPPORT;
    case ESOCKTNOSUPPORT: return BSD_ESOCKTNOSUPPORT;
    case EOPNOTSUPP: return BSD_EOPNOTSUPP;
    case EPFNOSUPPORT: return BSD_EPFNOSUPPORT;
    case EAFNOSUPPORT: return BSD_EAFNOSUPPORT;
    case EADDRINUSE: return BSD_EADDRINUSE;
    case EADDRNOTAVAIL: return BSD_EADDRNOTAVAIL;
    case ENETDOWN: return BSD_ENETDOWN;
    case ENETUNREACH: return BSD_ENETUNREACH;
    case ENETRESET: return BSD_ENETRESET;
    case ECONNABORTED: return BSD_ECONNABORTED;
    case ECONNRESET: return BSD_ECONNRESET;
    case ENOBUFS: return BSD_ENOBUFS;
    case EISCONN: return BSD_EISCONN;
    case ENOTCONN: return BSD_ENOTCONN;
    case ESHUTDOWN: return BSD_ESHUTDOWN;
    case ETOOMANYREFS: return BSD_ETOOMANYREFS;
    case ETIMEDOUT: return BSD_ETIMEDOUT;
    case ECONNREFUSED: return BSD_ECONNREFUSED;
    case ELOOP: return BSD_ELOOP;
    case ENAMETOOLONG: return BSD_ENAMETOOLONG;
    case EHOSTDOWN: return BSD_EHOSTDOWN;
    case EHOSTUNREACH: return BSD_EHOSTUNREACH;
    default: return BSD_EIO;
    }
}

// ---------------------------------------------------------------- openers

struct Descriptor {
    // -1 marks a free slot. The program never sees this number: its descriptor is the index of the
    // slot in Opener::table.
    int fd = -1;
    // The mode the program asked for. It only decides whether the calls here wait with poll after
    // the system socket reports EAGAIN or EINPROGRESS.
    bool nonBlocking = false;
    int sendTimeoutMs = -1;  // SO_SNDTIMEO (connect too); -1 for ever
    int recvTimeoutMs = -1;  // SO_RCVTIMEO
};

// All state of one opening of the library, created by LibOpen and deleted by LibClose.
struct Opener {
    std::vector<Descriptor> table;
    LONG errnoValue = 0;
    LONG hErrno = 0;
    // The caller's own errno word, set with SBT_ErrnoLongPtr. SetErr writes through it on every
    // error, so it must stay valid while it is registered; NULL turns the copying off.
    LONG *errnoPtr = nullptr;
    ULONG breakMask = 0;
    // gethostbyname's result
    hostent entry{};
    // These members hold the memory that entry points into. The next successful lookup by the same
    // opener overwrites them, so a returned hostent is good only until then.
    std::string entryName;
    std::vector<ULONG> entryAddresses;
    std::vector<char *> entryList;
    char *entryAliases[1] = {nullptr};
    char ntoa[16] = {};
};

// Lib must stay the first member: LibOpen, LibClose and Op() cast the library base straight to
// this type.
struct SocketBase {
    Library Lib;
    Opener *Op;
};

Opener *Op(SocketIFace *self) { return reinterpret_cast<SocketBase *>(self->Data.LibBase)->Op; }

// Records an error and returns -1, so a call can fail with a single return statement. Successful
// calls do not reset the value, so errno means something only after a failure.
LONG SetErr(Opener *op, LONG bsd)
{
    op->errnoValue = bsd;
    if (op->errnoPtr)
        *op->errnoPtr = bsd;
    return -1;
}
// The sysnet calls return a negated system errno: -ECONNREFUSED becomes ECONNREFUSED here and is
// then stored as BSD_ECONNREFUSED.
LONG SysErr(Opener *op, long negErrno) { return SetErr(op, BsdErrno(static_cast<int>(-negErrno))); }

// Returns NULL for a number out of range or a free slot. The pointer goes into the vector, so it
// must not be used after AddDescriptor, which may move the table.
Descriptor *Find(Opener *op, LONG s)
{
    if (s < 0 || static_cast<size_t>(s) >= op->table.size() || op->table[s].fd < 0)
        return nullptr;
    return &op->table[s];
}

LONG AddDescriptor(Opener *op, int fd)
{
    // The lowest free slot is reused first: with 0 and 2 open and 1 closed, the new socket becomes
    // 1.
    for (size_t i = 0; i < op->table.size(); ++i) {
        if (op->table[i].fd < 0) {
            // The whole entry is replaced, so the mode and time limits of the slot's former socket
            // do not carry over. An accepted or obtained socket therefore starts out blocking and
            // without limits.
            op->table[i] = Descriptor{fd, false};
            return static_cast<LONG>(i);
        }
    }
    op->table.push_back(Descriptor{fd, false});
    return static_cast<LONG>(op->table.size() - 1);
}

// SetSignal(0, 0) only reads the signals. The break stays set, so the program can still find it
// after the call has failed with BSD_EINTR. A zero mask means nothing breaks a wait.
bool BreakPending(Opener *op) { return op->breakMask && (SetSignal(0, 0) & op->breakMask); }

int64_t NowMs()
{
    timespec ts;
    // The monotonic clock keeps deadlines right when the system time is changed during a wait.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// WAIT_BREAK comes from the opener's break mask, WAIT_SIGNAL from the extra signals, which only
// Socket_WaitSelect passes.
enum WaitResult { WAIT_READY, WAIT_TIMEOUT, WAIT_BREAK, WAIT_SIGNAL, WAIT_FAILED };

// Polls the descriptors and the task's wake descriptor until one is ready,
// the time passes (timeoutMs < 0: never), a break signal or (sigmask) one of
// the extra signals is set. The signals are tested before every wait, so a
// signal that came before the call is seen too.
WaitResult WaitFor(Opener *op, std::vector<pollfd> &fds, int timeoutMs, ULONG extraSignals)
{
    Task *task = FindTask(nullptr);
    int wake = TaskWakeFD(task);
    // A fixed deadline keeps interruptions from stretching the wait: with a limit of 500 ms and a
    // wake-up after 200 ms, the next poll gets about 300 ms.
    int64_t deadline = timeoutMs < 0 ? -1 : NowMs() + timeoutMs;
    size_t n = fds.size();
    // The wake descriptor goes in at index n, behind the caller's entries. Each way out shrinks
    // the vector back to n, because Socket_WaitSelect matches the entries by index with its own
    // list.
    fds.push_back(pollfd{wake, POLLIN, 0});
    for (;;) {
        // Tested before the extra signals, so a break wins when both are pending.
        if (BreakPending(op)) {
            fds.resize(n);
            return WAIT_BREAK;
        }
        if (extraSignals && (SetSignal(0, 0) & extraSignals)) {
            fds.resize(n);
            return WAIT_SIGNAL;
        }
        int wait = -1;
        if (deadline >= 0) {
            int64_t left = deadline - NowMs();
            // The remainder is never larger than timeoutMs, so it fits an int. A deadline already
            // passed gives 0, which still checks the descriptors once.
            wait = left < 0 ? 0 : static_cast<int>(left);
        }
        for (auto &p : fds)
            p.revents = 0;
        int r = ::poll(fds.data(), wake >= 0 ? fds.size() : n, wait);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            fds.resize(n);
            return WAIT_FAILED;
        }
        bool woken = wake >= 0 && fds[n].revents;
        bool ready = false;
        for (size_t i = 0; i < n; ++i)
            ready = ready || fds[i].revents;
        // Without draining, the wake descriptor would stay readable and each further poll would
        // return at once. The signals themselves are tested again at the top of the loop, after
        // the draining.
        if (woken)
            TaskDrainWakeFD(task);
        if (ready) {
            // A break that came with the data still wins, as the signal
            // test above would have seen it first a moment later.
            if (woken && BreakPending(op)) {
                fds.resize(n);
                return WAIT_BREAK;
            }
            fds.resize(n);
            return WAIT_READY;
        }
        // A wake-up by a signal nobody here waits for is not a timeout; the loop goes round again
        // with the time that is left.
        if (!woken && r == 0) {
            fds.resize(n);
            return WAIT_TIMEOUT;
        }
    }
}

// Waits for one descriptor, at most timeoutMs (-1: for ever); 0 ready, else
// -1 with errno set (EWOULDBLOCK when the time passed).
LONG WaitOne(Opener *op, int fd, short events, int timeoutMs = -1)
{
    std::vector<pollfd> fds{pollfd{fd, events, 0}};
    switch (WaitFor(op, fds, timeoutMs, 0)) {
    case WAIT_READY: return 0;
    case WAIT_BREAK: return SetErr(op, BSD_EINTR);
    case WAIT_TIMEOUT: return SetErr(op, BSD_EWOULDBLOCK);
    // Only WAIT_FAILED arrives here, since no extra signals were passed and WAIT_SIGNAL cannot
    // occur.
    default: return SetErr(op, BSD_EIO);
    }
}

// A timeval option as milliseconds; -1 for zero (no limit).
int TimeoutMs(const void *optval, LONG optlen)
{
    timeval tv{};
    // Copies no more than the caller supplied; whatever a shorter option leaves out stays zero.
    std::memcpy(&tv, optval, static_cast<size_t>(optlen) < sizeof tv ? static_cast<size_t>(optlen) : sizeof tv);
    long long ms = static_cast<long long>(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
    // A limit below one millisecond must not turn into "no limit": 400 microseconds divide down to
    // 0 and are returned as 1, while a true zero gives -1. As an ordinary case, 2 s and 500000 us
    // give 2500.
    if (ms <= 0)
        return tv.tv_usec > 0 || tv.tv_sec > 0 ? 1 : -1;
    return ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms);
}

void WriteAddr(sockaddr *out, LONG *outLen, uint32_t addr, uint16_t port)
{
    // Both pointers are optional together, so Socket_accept can be called without asking for the
    // peer's address.
    if (!out || !outLen)
        return;
    sockaddr_in sa{};
    sa.sin_len = sizeof sa;
    sa.sin_family = AF_INET;
    sa.sin_port = port;
    sa.sin_addr.s_addr = addr;
    // A short buffer receives only the part of the address that fits, but the length reported back
    // is the full size, which lets the caller notice the cut.
    LONG room = *outLen < 0 ? 0 : *outLen;
    std::memcpy(out, &sa, room < static_cast<LONG>(sizeof sa) ? room : sizeof sa);
    *outLen = sizeof sa;
}

bool ReadAddr(const sockaddr *name, LONG len, uint32_t *addr, uint16_t *port)
{
    // Eight bytes cover the length, family, port and address fields; the padding after them is not
    // required.
    if (!name || len < 8)
        return false;
    auto *sa = reinterpret_cast<const sockaddr_in *>(name);
    if (sa->sin_family != AF_INET && sa->sin_family != AF_UNSPEC)
        return false;
    *addr = sa->sin_addr.s_addr;
    *port = sa->sin_port;
    return true;
}

// ---------------------------------------------------------------- the calls

LONG Socket_socket(SocketIFace *self, LONG domain, LONG type, LONG protocol)
{
    Opener *op = Op(self);
    // Only IPv4 is offered; other domains are refused before a system socket is made.
    if (domain != AF_INET)
        return SetErr(op, BSD_EAFNOSUPPORT);
    int fd = sysnet::Socket(type, protocol);
    if (fd < 0)
        return SysErr(op, fd);
    ++g_liveFds;
    return AddDescriptor(op, fd);
}

LONG Socket_bind(SocketIFace *self, LONG s, const sockaddr *name, LONG namelen)
{
    Opener *op = Op(self);
    Descriptor *d = Find(op, s);
    if (!d)
        return SetErr(op, BSD_EBADF);
    uint32_t addr;
    uint16_t port;
    if (!ReadAddr(name, namelen, &addr, &port))
        return SetErr(op, BSD_EINVAL);
    int r = sysnet::Bind(d->fd, addr, port);
    return r < 0 ? SysErr(op, r) : 0;
}

LONG Socket_listen(SocketIFace *self, LONG s, LONG backlog)
{
    Opener *op = Op(self);
    Descriptor *d = Find(op, s);
    if (!d)
        return SetErr(op, BSD_EBADF);
    int r = sysnet::Listen(d->fd, backlog);
    return r < 0 ? SysErr(op, r) : 0;
}

LONG Socket_accept(SocketIFace *self, LONG s, sockaddr *addr, LONG *addrlen)
{
    Opener *op = Op(self);
    // The wait only says that a connection was there. If it is gone by the time of the next
    // Accept, that reports EAGAIN again and the loop waits once more.
    for (;;) {
        Descriptor *d = Find(op, s);
        if (!d)
            return SetErr(op, BSD_EBADF);
        uint32_t a;
        uint16_t p;
        int fd = sysnet::Accept(d->fd, &a, &p);
        if (fd >= 0) {
            ++g_liveFds;
            WriteAddr(addr, addrlen, a, p);
            return AddDescriptor(op, fd);
        }
        // Both names are tested because POSIX allows them to be different numbers.
        if (fd != -EAGAIN && fd != -EWOULDBLOCK)
            return SysErr(op, fd);
        if (d->nonBlocking)
            return SetErr(op, BSD_EWOULDBLOCK);
        if (WaitOne(op, d->fd, POLLIN) < 0)
            return -1;
    }
}

LONG Socket_connect(SocketIFace *self, LONG s, const sockaddr *name, LONG namelen)
{
    Opener *op = Op(self);
    Descriptor *d = Find(op, s);
    if (!d)
        return SetErr(op, BSD_EBADF);
    uint32_t addr;
    uint16_t port;
    if (!ReadAddr(name, namelen, &addr, &port))
        return SetErr(op, BSD_EINVAL);
    int r = sysnet::Connect(d->fd, addr, port);
    if (r == 0)
        return 0;
    // The system socket is non-blocking, so EINPROGRESS is the normal answer for a connection
    // still being set up; anything else is a real failure.
    if (r != -EINPROGRESS)
        return SysErr(op, r);
    if (d->nonBlocking)
        return SetErr(op, BSD_EINPROGRESS);
    // The send time limit bounds the connection attempt as well. WaitOne reports its end as
    // BSD_EWOULDBLOCK, which is replaced here by BSD_ETIMEDOUT so the caller can tell it from a
    // non-blocking result.
    if (WaitOne(op, d->fd, POLLOUT, d->sendTimeoutMs) < 0) {
        if (op->errnoValue == BSD_EWOULDBLOCK)
            SetErr(op, BSD_ETIMEDOUT);
        return -1;
    }
    // The socket becomes writable when the attempt fails too, so the pending error has to be
    // fetched to learn how it ended.
    r = sysnet::PendingError(d->fd);
    return r < 0 ? SysErr(op, r) : 0;
}

LONG Socket_send(SocketIFace *self, LONG s, const void *msg, LONG len, LONG flags)
{
    Opener *op = Op(self);
    Descriptor *d = Find(op, s);
    if (!d)
        return SetErr(op, BSD_EBADF);
    if (len < 0)
        return SetErr(op, BSD_EINVAL);
    // MSG_DONTWAIT makes this one call non-blocking without changing the descriptor's mode.
    bool block = !d->nonBlocking && !(flags & MSG_DONTWAIT);
    // A peer that always has room (or data) must not keep a break from
    // being seen: a blocking call notices a pending break before it starts.
    if (block && BreakPending(op))
        return SetErr(op, BSD_EINTR);
    LONG done = 0;
    // A blocking send repeats until all of len is taken; a non-blocking one makes a single
    // attempt. The continue below jumps to the loop's condition, not past it.
    do {
        long r = sysnet::Send(d->fd, static_cast<const UBYTE *>(msg) + done, static_cast<size_t>(len - done), flags);
        if (r >= 0) {
            done += static_cast<LONG>(r);
            continue;
        }
        if ((r != -EAGAIN && r != -EWOULDBLOCK) || !block) {
            // Bytes already handed over must be reported, or the caller would send them twice.
            // This error is not stored then.
            if (done > 0)
                return done;
            return SysErr(op, r);
        }
        // The limit applies to each wait, not to the whole call. If 6000 of 10000 bytes were taken
        // and the next wait fails, the result is 6000, although WaitOne has already set errno.
        if (WaitOne(op, d->fd, POLLOUT, d->sendTimeoutMs) < 0)
            return done > 0 ? done : -1;
    } while (block && done < len);
    return done;
}

LONG Socket_recv(SocketIFace *self, LONG s, void *buf, LONG len, LONG flags)
{
    Opener *op = Op(self);
    Descriptor *d = Find(op, s);
    if (!d)
        return SetErr(op, BSD_EBADF);
    if (len < 0)
        return SetErr(op, BSD_EINVAL);
    bool block = !d->nonBlocking && !(flags & MSG_DONTWAIT);
    bool all = flags & MSG_WAITALL;
    if (block && BreakPending(op))
        return SetErr(op, BSD_EINTR);
    LONG done = 0;
    for (;;) {
        long r = sysnet::Recv(d->fd, static_cast<UBYTE *>(buf) + done, static_cast<size_t>(len - done), flags);
        if (r > 0) {
            done += static_cast<LONG>(r);
            // Without MSG_WAITALL the first data ends the call. A peek ends it as well, because
            // the bytes stay queued and another round would read the same ones again.
            if (!all || done == len || (flags & MSG_PEEK))
                return done;
            continue;
        }
        // Zero means the peer has closed its side. With MSG_WAITALL this may return fewer bytes
        // than asked for.
        if (r == 0 || len == 0)
            return done;
        if ((r != -EAGAIN && r != -EWOULDBLOCK) || !block)
            return done > 0 ? done : SysErr(op, r);
        if (WaitOne(op, d->fd, POLLIN, d->recvTimeoutMs) < 0)
            return done > 0 ? done : -1;
    }
}

LONG Socket_shutdown(SocketIFace *self, LONG s, LONG how)
{
    Opener *op = Op(self);
    Descriptor *d = Find(op, s);
    if (!d)
        return SetErr(op, BSD_EBADF);
    int r = sysnet::Shutdown(d->fd, how);
    return r < 0 ? SysErr(op, r) : 0;
}

LONG Socket_setsockopt(SocketIFace *self, LONG s, LONG level, LONG optname, const void *optval, LONG optlen)
{
    Opener *op = Op(self);
    Descriptor *d = Find(op, s);
    if (!d)
        return SetErr(op, BSD_EBADF);
    if (!optval || optlen < 0)
        return SetErr(op, BSD_EFAULT);
    // The stack's own waits honour the time limits.
    if (level == SOL_SOCKET && (optname == SO_SNDTIMEO || optname == SO_RCVTIMEO)) {
        (optname == SO_SNDTIMEO ? d->sendTimeoutMs : d->recvTimeoutMs) = TimeoutMs(optval, optlen);
        // The limits stay in the descriptor, where WaitOne receives them, and are not passed to
        // the system socket: it never blocks, so it would have no wait to apply them to.
        return 0;
    }
    int r = sysnet::SetOpt(d->fd, level, optname, optval, static_cast<unsigned>(optlen));
    return r < 0 ? SysErr(op, r) : 0;
}

LONG Socket_getsockopt(SocketIFace *self, LONG s, LONG level, LONG optname, void *optval, LONG *optlen)
{
    Opener *op = Op(self);
    Descriptor *d = Find(op, s);
    if (!d)
        return SetErr(op, BSD_EBADF);
    if (!optval || !optlen || *optlen < 0)
        return SetErr(op, BSD_EFAULT);
    unsigned len = static_cast<unsigned>(*optlen);
    int r = sysnet::GetOpt(d->fd, level, optname, optval, &len);
    if (r < 0)
        return SysErr(op, r);
    // SO_ERROR reports in the stack's numbering.
    if (level == SOL_SOCKET && optname == SO_ERROR && len >= sizeof(LONG)) {
        // Copied through a local because optval need not be aligned for a LONG. With no error
        // pending, 0 stays 0.
        LONG e;
        std::memcpy(&e, optval, sizeof e);
        e = BsdErrno(e);
        std::memcpy(optval, &e, sizeof e);
    }
    *optlen = static_cast<LONG>(len);
    return 0;
}

LONG SockName(SocketIFace *self, LONG s, sockaddr *name, LONG *namelen, bool peer)
{
    Opener *op = Op(self);
    Descriptor *d = Find(op, s);
    if (!d)
        return SetErr(op, BSD_EBADF);
    if (!name || !namelen)
        return SetErr(op, BSD_EFAULT);
    uint32_t a;
    uint16_t p;
    int r = sysnet::Name(d->fd, peer, &a, &p);
    if (r < 0)
        return SysErr(op, r);
    WriteAddr(name, namelen, a, p);
    return 0;
}
LONG Socket_getsockname(SocketIFace *self, LONG s, sockaddr *name, LONG *namelen)
{
    return SockName(self, s, name, namelen, false);
}
LONG Socket_getpeername(SocketIFace *self, LONG s, sockaddr *name, LONG *namelen)
{
    return SockName(self, s, name, namelen, true);
}

LONG Socket_IoctlSocket(SocketIFace *self, LONG s, ULONG request, void *argp)
{
    Opener *op = Op(self);
    Descriptor *d = Find(op, s);
    if (!d)
        return SetErr(op, BSD_EBADF);
    if (!argp)
        return SetErr(op, BSD_EFAULT);
    auto *arg = static_cast<LONG *>(argp);
    if (request == FIONBIO) {
        // Only the flag changes; the system socket keeps its own mode.
        d->nonBlocking = *arg != 0;
        return 0;
    }
    if (request == FIONREAD) {
        int n = sysnet::BytesReadable(d->fd);
        if (n < 0)
            return SysErr(op, n);
        *arg = n;
        return 0;
    }
    return SetErr(op, BSD_EINVAL);
}

LONG Socket_CloseSocket(SocketIFace *self, LONG s)
{
    Opener *op = Op(self);
    Descriptor *d = Find(op, s);
    if (!d)
        return SetErr(op, BSD_EBADF);
    // The slot is then emptied but the table does not shrink, so the numbers of the other
    // descriptors stay the same.
    CloseReal(d->fd);
    *d = Descriptor{};
    return 0;
}

// A NULL set counts as empty. Descriptor 37 is bit 5 of word 1 (37 / 32 and 37 % 32).
bool TestBit(const SocketSetWord *set, LONG d) { return set && (set[d / 32] >> (d % 32)) & 1u; }
// Unlike TestBit this does not accept NULL; Socket_WaitSelect tests the set first.
void SetBit(SocketSetWord *set, LONG d) { set[d / 32] |= 1u << (d % 32); }

LONG Socket_WaitSelect(SocketIFace *self, LONG nfds, SocketSetWord *readfds, SocketSetWord *writefds,
                       SocketSetWord *exceptfds, timeval *timeout, ULONG *sigmask)
{
    Opener *op = Op(self);
    if (nfds < 0)
        return SetErr(op, BSD_EINVAL);
    if (timeout && (timeout->tv_sec < 0 || timeout->tv_usec < 0))
        return SetErr(op, BSD_EINVAL);
    std::vector<pollfd> fds;
    // which[i] is the program's descriptor number for fds[i], needed to set the right bits at the
    // end.
    std::vector<LONG> which;
    for (LONG d = 0; d < nfds; ++d) {
        short events = 0;
        if (TestBit(readfds, d))
            events |= POLLIN;
        if (TestBit(writefds, d))
            events |= POLLOUT;
        if (TestBit(exceptfds, d))
            events |= POLLPRI;
        if (!events)
            continue;
        Descriptor *desc = Find(op, d);
        // One bad descriptor fails the whole call, before any of the caller's sets has been
        // changed.
        if (!desc)
            return SetErr(op, BSD_EBADF);
        fds.push_back(pollfd{desc->fd, events, 0});
        which.push_back(d);
    }
    // Break signals are taken out of the extra ones, so a break always ends the wait as BSD_EINTR
    // and is never consumed as an ordinary signal.
    ULONG extra = sigmask ? *sigmask & ~op->breakMask : 0;

    // What is ready now counts even when a signal is pending: a wait that
    // need not sleep is not broken.
    int timeoutMs = -1;
    if (timeout) {
        // Microseconds are rounded up, so a short wait does not become a mere poll: 1 us gives 1
        // ms and 1500 us give 2 ms.
        int64_t ms = static_cast<int64_t>(timeout->tv_sec) * 1000 + (timeout->tv_usec + 999) / 1000;
        timeoutMs = ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms);
    }
    ULONG gotSignals = 0;
    int r = fds.empty() ? 0 : ::poll(fds.data(), fds.size(), 0);
    if (r < 0 && errno != EINTR)
        return SysErr(op, -errno);
    if (r <= 0) {
        for (auto &p : fds)
            p.revents = 0;
        // A zero timeout is a pure poll: it neither sleeps nor looks at signals.
        if (timeoutMs != 0) {
            switch (WaitFor(op, fds, timeoutMs, extra)) {
            case WAIT_READY: break;
            case WAIT_TIMEOUT:
                for (auto &p : fds)
                    p.revents = 0;
                break;
            case WAIT_BREAK:
                // On a break the signal result is cleared, but the descriptor sets keep what the
                // caller put in them.
                if (sigmask)
                    *sigmask = 0;
                return SetErr(op, BSD_EINTR);
            case WAIT_SIGNAL:
                // SetSignal returns the old signals while clearing the extra ones, so those that
                // arrived are consumed here and reported through sigmask. The descriptor count is
                // then 0.
                gotSignals = SetSignal(0, extra) & extra;
                for (auto &p : fds)
                    p.revents = 0;
                break;
            case WAIT_FAILED: return SetErr(op, BSD_EIO);
            }
        }
    }
    if (sigmask)
        *sigmask = gotSignals;

    // Whole words are cleared, rounded up: nfds 32 clears one word, 33 clears two. The input bits
    // are no longer needed, since fds holds the requests.
    size_t words = (static_cast<size_t>(nfds) + 31) / 32;
    for (SocketSetWord *set : {readfds, writefds, exceptfds})
        if (set)
            std::memset(set, 0, words * sizeof(SocketSetWord));
    LONG count = 0;
    for (size_t i = 0; i < fds.size(); ++i) {
        short ev = fds[i].revents;
        if (ev & POLLNVAL)
            continue;
        // A hang-up or an error counts as readable, and below as writable, so the program makes
        // its next call and learns the reason there.
        if (readfds && (fds[i].events & POLLIN) && (ev & (POLLIN | POLLHUP | POLLERR))) {
            SetBit(readfds, which[i]);
            ++count;
        }
        if (writefds && (fds[i].events & POLLOUT) && (ev & (POLLOUT | POLLHUP | POLLERR))) {
            SetBit(writefds, which[i]);
            // Counts bits, not descriptors: one that is both readable and writable adds 2.
            ++count;
        }
        if (exceptfds && (fds[i].events & POLLPRI) && (ev & POLLPRI)) {
            SetBit(exceptfds, which[i]);
            ++count;
        }
    }
    return count;
}

LONG Socket_SocketBaseTagList(SocketIFace *self, const TagItem *tags)
{
    Opener *op = Op(self);
    const TagItem *state = tags;
    // The result is the 1-based place of the first tag not handled, or 0 when all were. If the
    // second of three tags is unknown, the result is 2: the first has taken effect and the third
    // is not looked at.
    LONG position = 0;
    while (TagItem *t = NextTagItem(&state)) {
        ++position;
        switch (t->ti_Tag) {
        case SBT_ErrnoLongPtr: op->errnoPtr = reinterpret_cast<LONG *>(t->ti_Data); break;
        case SBT_BreakMask: op->breakMask = static_cast<ULONG>(t->ti_Data); break;
        case SBT_GetBreakMask:
            if (t->ti_Data)
                *reinterpret_cast<ULONG *>(t->ti_Data) = op->breakMask;
            break;
        case SBT_GetErrno:
            if (t->ti_Data)
                *reinterpret_cast<LONG *>(t->ti_Data) = op->errnoValue;
            break;
        case SBT_GetHErrno:
            if (t->ti_Data)
                *reinterpret_cast<LONG *>(t->ti_Data) = op->hErrno;
            break;
        case SBT_Probe: {
            ULONG answer = g_probeAnswer.load();
            if (!answer)
                return position;  // a stack that does not know the probe
            if (t->ti_Data)
                *reinterpret_cast<ULONG *>(t->ti_Data) = answer;
            break;
        }
        default: return position;
        }
    }
    return 0;
}

LONG Socket_ReleaseSocket(SocketIFace *self, LONG s, LONG id)
{
    Opener *op = Op(self);
    Descriptor *d = Find(op, s);
    if (!d)
        return SetErr(op, BSD_EBADF);
    std::lock_guard<std::mutex> g(ProcessLock());
    auto &released = ReleasedSockets();
    if (id == UNIQUE_ID) {
        // The mask keeps the id from being negative, as -1 reports failure; ids still in use are
        // skipped.
        do
            id = g_nextUniqueId++ & 0x7FFFFFFF;
        while (id == UNIQUE_ID || released.count(id));
    } else if (released.count(id)) {
        // The caller's own id is already taken: the socket stays open in this opener's table.
        return SetErr(op, BSD_EBUSY);
    }
    // Ownership moves to the process-wide list. The slot is then emptied without CloseReal, so the
    // system socket stays open.
    released[id] = Released{d->fd};
    *d = Descriptor{};
    return id;
}

LONG Socket_ObtainSocket(SocketIFace *self, LONG id, LONG, LONG, LONG)
{
    Opener *op = Op(self);
    int fd;
    {
        std::lock_guard<std::mutex> g(ProcessLock());
        auto &released = ReleasedSockets();
        auto it = released.find(id);
        if (it == released.end())
            return SetErr(op, BSD_EINVAL);
        fd = it->second.fd;
        // Removed under the same lock as the search, so two tasks asking for one id cannot both
        // get the socket.
        released.erase(it);
    }
    return AddDescriptor(op, fd);
}

LONG Socket_Errno(SocketIFace *self) { return Op(self)->errnoValue; }

ULONG Socket_inet_addr(SocketIFace *, CONST_STRPTR cp) { return sysnet::InetAddr(cp); }

STRPTR Socket_Inet_NtoA(SocketIFace *self, ULONG in)
{
    Opener *op = Op(self);
    std::string text = sysnet::NtoA(in);
    std::snprintf(op->ntoa, sizeof op->ntoa, "%s", text.c_str());
    return op->ntoa;
}

hostent *FillEntry(Opener *op, const std::string &name, const std::vector<ULONG> &addresses)
{
    op->entryName = name;
    op->entryAddresses = addresses;
    op->entryList.clear();
    // The reference matters: the list must point at the elements stored in the opener, not at a
    // copy that ends with the loop. The vector is not changed afterwards, so the pointers hold.
    for (ULONG &a : op->entryAddresses)
        op->entryList.push_back(reinterpret_cast<char *>(&a));
    op->entryList.push_back(nullptr);
    op->entry.h_name = op->entryName.data();
    op->entry.h_aliases = op->entryAliases;
    op->entry.h_addrtype = AF_INET;
    op->entry.h_length = 4;
    op->entry.h_addr_list = op->entryList.data();
    op->hErrno = 0;
    return &op->entry;
}

hostent *Socket_gethostbyname(SocketIFace *self, CONST_STRPTR name)
{
    Opener *op = Op(self);
    if (!name || !*name) {
        op->hErrno = BSD_HOST_NOT_FOUND;
        return nullptr;
    }
    ULONG numeric = sysnet::InetAddr(name);
    if (numeric != INADDR_NONE || std::strcmp(name, "255.255.255.255") == 0)
        return FillEntry(op, name, {numeric});
    std::string key = Lower(name);
    {
        // The lock is given up before sysnet::Resolve, so a slow lookup does not hold up other
        // tasks.
        std::lock_guard<std::mutex> g(ProcessLock());
        LoadTestHostsFromEnvLocked();
        TestHosts &h = Hosts();
        if (h.active) {
            auto it = h.names.find(key);
            if (it != h.names.end())
                return FillEntry(op, key, {it->second});
            // Tested after the table, so a test host may give "localhost" another address.
            if (key == "localhost")
                return FillEntry(op, key, {sysnet::InetAddr("127.0.0.1")});
            op->hErrno = BSD_HOST_NOT_FOUND;
            return nullptr;
        }
    }
    std::vector<uint32_t> found;
    std::string canonical;
    int r = sysnet::Resolve(name, found, canonical);
    if (r != 0) {
        op->hErrno = r;
        return nullptr;
    }
    return FillEntry(op, canonical, std::vector<ULONG>(found.begin(), found.end()));
}

LONG Socket_gethostname(SocketIFace *self, STRPTR name, LONG namelen)
{
    Opener *op = Op(self);
    if (!name || namelen <= 0 || g_hostNameFails.load())
        return SetErr(op, BSD_EINVAL);
    if (::gethostname(name, static_cast<size_t>(namelen)) < 0)
        return SysErr(op, -errno);
    // POSIX does not promise a terminating NUL when the name was cut to fit.
    name[namelen - 1] = '\0';
    return 0;
}

// ---------------------------------------------------------------- library

BOOL LibOpen(Library *base)
{
    auto *sb = reinterpret_cast<SocketBase *>(base);
    // The nothrow form turns lack of memory into a failed open instead of an exception.
    sb->Op = new (std::nothrow) Opener;
    return sb->Op != nullptr;
}

void LibClose(Library *base)
{
    auto *sb = reinterpret_cast<SocketBase *>(base);
    if (!sb->Op)
        return;
    // Closes whatever the program left open. Sockets it released are no longer in the table and
    // survive.
    for (Descriptor &d : sb->Op->table)
        CloseReal(d.fd);
    delete sb->Op;
    sb->Op = nullptr;
}

// The entries are matched by position, so their order must follow the members of SocketIFace.
constexpr SocketIFace kInterface = {
    {}, nullptr, nullptr, nullptr, nullptr,
    Socket_socket, Socket_bind, Socket_listen, Socket_accept, Socket_connect, Socket_send, Socket_recv,
    Socket_shutdown, Socket_setsockopt, Socket_getsockopt, Socket_getsockname, Socket_getpeername,
    Socket_IoctlSocket, Socket_CloseSocket, Socket_WaitSelect, Socket_SocketBaseTagList, Socket_ReleaseSocket,
    Socket_ObtainSocket, Socket_Errno, Socket_inet_addr, Socket_Inet_NtoA, Socket_gethostbyname,
    Socket_gethostname,
};

constexpr Resident kResident = {
    RTC_MATCHWORD, "bsdsocket.library", 4, RTF_INSTANCE, sizeof(SocketBase), "main",
    &kInterface,   sizeof(kInterface), LibOpen, LibClose, nullptr,
};

// The stack is there from the start, like the system's.
const bool g_registered = (AddResidentLibrary(&kResident), true);

}  // namespace

void SocketSetTestHosts(const char *const *pairs, size_t count)
{
    std::lock_guard<std::mutex> g(ProcessLock());
    TestHosts &h = Hosts();
    h.names.clear();
    h.envChecked = true;
    // A NULL or empty list turns the table off. Because envChecked is set as well, the environment
    // file does not come back and lookups go to the system.
    h.active = pairs && count > 0;
    for (size_t i = 0; h.active && i < count; ++i) {
        // The array alternates name and address: pair i is at 2 * i and 2 * i + 1.
        ULONG a = sysnet::InetAddr(pairs[2 * i + 1]);
        if (pairs[2 * i] && a != INADDR_NONE)
            h.names[Lower(pairs[2 * i])] = a;
    }
}

void SocketAddTestHost(CONST_STRPTR name, CONST_STRPTR address)
{
    std::lock_guard<std::mutex> g(ProcessLock());
    TestHosts &h = Hosts();
    h.envChecked = true;
    // Adding one host, even with an address that cannot be parsed, stops all lookups through the
    // system.
    h.active = true;
    ULONG a = sysnet::InetAddr(address);
    if (name && a != INADDR_NONE)
        h.names[Lower(name)] = a;
}

// With 0, SBT_Probe is treated like an unknown tag and its position is returned.
void SocketSetProbeAnswer(ULONG answer) { g_probeAnswer = answer; }

void SocketSetHostNameFails(BOOL fails) { g_hostNameFails = fails != FALSE; }

size_t SocketReleasedCount()
{
    std::lock_guard<std::mutex> g(ProcessLock());
    return ReleasedSockets().size();
}

size_t SocketLiveCount() { return g_liveFds.load(); }
