// Poll sources: the descriptors of the platform's own services (file
// notification, child processes), waited on together with the calling task's
// wake descriptor. Callbacks run only inside PumpPollSources, on the thread
// that pumps, so a single-threaded user interface never sees them elsewhere.
#include "exec/exec.h"

#include <poll.h>

#include <cerrno>
#include <mutex>
#include <vector>

namespace {

struct Source {
    int fd;
    PollSourceFunc func;
    APTR data;
    unsigned long serial;  // tells a source apart from a later one on the same fd
};

std::mutex g_lock;
std::vector<Source> g_sources;
unsigned long g_nextSerial = 1;

// The source registered now under fd, if it is still the one seen before.
bool StillRegistered(const Source &seen, Source &now)
{
    std::lock_guard<std::mutex> guard(g_lock);
    for (const Source &s : g_sources) {
        if (s.fd == seen.fd && s.serial == seen.serial) {
            now = s;
            return true;
        }
    }
    return false;
}

}  // namespace

void AddPollSource(int fd, PollSourceFunc func, APTR data)
{
    if (fd < 0 || !func)
        return;
    std::lock_guard<std::mutex> guard(g_lock);
    for (Source &s : g_sources) {
        if (s.fd == fd) {
            s = Source{fd, func, data, g_nextSerial++};
            return;
        }
    }
    g_sources.push_back(Source{fd, func, data, g_nextSerial++});
}

void RemPollSource(int fd)
{
    std::lock_guard<std::mutex> guard(g_lock);
    for (auto it = g_sources.begin(); it != g_sources.end(); ++it) {
        if (it->fd == fd) {
            g_sources.erase(it);
            return;
        }
    }
}

int PumpPollSources(int timeoutMs)
{
    std::vector<Source> seen;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        seen = g_sources;
    }
    std::vector<pollfd> fds;
    fds.reserve(seen.size() + 1);
    for (const Source &s : seen)
        fds.push_back(pollfd{s.fd, POLLIN, 0});
    int wake = TaskWakeFD(nullptr);
    if (wake >= 0)
        fds.push_back(pollfd{wake, POLLIN, 0});
    if (fds.empty())
        return 0;
    int ready = poll(fds.data(), fds.size(), timeoutMs < 0 ? -1 : timeoutMs);
    if (ready <= 0)
        return 0;  // timeout, or EINTR: the caller looks at its signals and comes back
    // The wake descriptor only says "look at your signals"; the signal bits
    // themselves stay set, so emptying it loses nothing and keeps the next
    // wait from returning at once.
    if (wake >= 0 && fds.back().revents)
        TaskDrainWakeFD(nullptr);
    int ran = 0;
    for (size_t i = 0; i < seen.size(); ++i) {
        // POLLNVAL: closed without RemPollSource; there is nothing to read.
        if (!fds[i].revents || (fds[i].revents & POLLNVAL))
            continue;
        // An earlier callback may have removed or replaced this one.
        Source now{};
        if (!StillRegistered(seen[i], now))
            continue;
        now.func(now.fd, now.data);
        ++ran;
    }
    return ran;
}
