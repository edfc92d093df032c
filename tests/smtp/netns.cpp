// Enters a private network namespace before the tests start (see netns.h).
#include "netns.h"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace smtptest {
namespace {

// Moves the process into a new network namespace and brings its loopback interface up, keeping
// either success or the name of the failing step with its errno text. Enter runs once, when
// g_entered is initialised, and InPrivateNetwork only reads that stored result. A failed step does
// not end the program: the caller decides what to do about it.
struct Entered {
    bool Ok = false;
    std::string Why;
};

Entered Enter()
{
    Entered e;
    if (unshare(CLONE_NEWNET) != 0) {
        e.Why = std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
        return e;
    }
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        e.Why = std::string("socket: ") + std::strerror(errno);
        return e;
    }
    ifreq ifr;
    std::memset(&ifr, 0, sizeof ifr);
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    if (ioctl(fd, SIOCGIFFLAGS, &ifr) != 0) {
        e.Why = std::string("SIOCGIFFLAGS: ") + std::strerror(errno);
        close(fd);
        return e;
    }
    ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP);
    if (ioctl(fd, SIOCSIFFLAGS, &ifr) != 0) {
        e.Why = std::string("SIOCSIFFLAGS: ") + std::strerror(errno);
        close(fd);
        return e;
    }
    close(fd);
    e.Ok = true;
    return e;
}

// Before main, while the process has one thread.
const Entered g_entered = Enter();

}  // namespace

bool InPrivateNetwork(std::string *why)
{
    if (why)
        *why = g_entered.Why;
    return g_entered.Ok;
}

}  // namespace smtptest
