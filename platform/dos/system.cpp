// Running programs: SystemTagList starts "/bin/sh -c" in a session of its
// own, with nothing of ours but the standard descriptors it was given. The
// one extra argument goes in argv, where the shell sees it as "$1" and never
// parses it, so a file name cannot turn into a command.
//
// Asynchronous children are reaped by process id: a pidfd per child is a
// poll source, so PumpPollSources collects each as it ends, and SystemTagList
// and the test helpers collect the rest.
#include "dos/dos.h"
#include "dos/dos_private.h"
#include "utility/utility.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

extern char **environ;

namespace {

struct Child {
    pid_t pid;
    int pidfd;  // -1 where the kernel (or the emulator) has none
};

std::mutex g_lock;
std::vector<Child> g_children;

int OpenPidFD(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

// Collects the children that have ended.
void Reap()
{
    std::vector<int> closed;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        for (auto it = g_children.begin(); it != g_children.end();) {
            pid_t r;
            do
                r = waitpid(it->pid, nullptr, WNOHANG);
            while (r < 0 && errno == EINTR);
            // ECHILD: someone else reaped it; it is gone all the same.
            if (r == it->pid || (r < 0 && errno == ECHILD)) {
                if (it->pidfd >= 0)
                    closed.push_back(it->pidfd);
                it = g_children.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (int fd : closed) {
        RemPollSource(fd);
        close(fd);
    }
}

void OnChildEnded(int, APTR) { Reap(); }

// Only async-signal-safe calls from here to the exec: the parent has threads.
[[noreturn]] void RunChild(int in, int out, char *const argv[], int maxFD)
{
    setsid();
    // Move both above the standard three first, so neither dup2 below can
    // overwrite the other's source.
    int highIn = in >= 0 ? fcntl(in, F_DUPFD, 3) : -1;
    int highOut = out >= 0 ? fcntl(out, F_DUPFD, 3) : -1;
    if (highIn < 0)
        highIn = open("/dev/null", O_RDONLY);
    if (highIn < 0 || dup2(highIn, 0) < 0)
        _exit(127);
    if (highOut >= 0 && (dup2(highOut, 1) < 0 || dup2(highOut, 2) < 0))
        _exit(127);
#ifdef SYS_close_range
    if (syscall(SYS_close_range, 3u, ~0u, 0u) != 0)
#endif
    {
        for (int fd = 3; fd < maxFD; ++fd)
            close(fd);
    }
    execve("/bin/sh", argv, environ);
    _exit(127);
}

}  // namespace

LONG SystemTagList(CONST_STRPTR command, const TagItem *tags)
{
    Reap();
    if (!command || !*command) {
        SetIoErr(ERROR_REQUIRED_ARG_MISSING);
        return -1;
    }
    auto input = static_cast<BPTR>(GetTagData(SYS_Input, 0, tags));
    auto output = static_cast<BPTR>(GetTagData(SYS_Output, 0, tags));
    bool async = GetTagData(SYS_Asynch, FALSE, tags) != FALSE;
    auto argument = reinterpret_cast<CONST_STRPTR>(GetTagData(SYS_Argument, 0, tags));
    auto name = reinterpret_cast<CONST_STRPTR>(GetTagData(NP_Name, 0, tags));

    std::string script(command);
    if (argument)
        script += " \"$1\"";
    std::string zero(name && *name ? name : "sh");
    std::string arg(argument ? argument : "");
    char *argv[] = {const_cast<char *>("/bin/sh"), const_cast<char *>("-c"), script.data(), zero.data(),
                    argument ? arg.data() : nullptr, nullptr};
    int in = input ? DosFileDescriptor(input) : -1;
    // Without an output of its own the command writes to ours.
    int out = output ? DosFileDescriptor(output) : -1;

    // The bound of the fallback loop, found before the fork.
    long maxFD = sysconf(_SC_OPEN_MAX);
    if (maxFD < 256 || maxFD > 65536)
        maxFD = 65536;

    pid_t pid = fork();
    if (pid == 0)
        RunChild(in, out, argv, static_cast<int>(maxFD));
    if (pid < 0) {
        SetIoErr(errno == ENOMEM ? ERROR_NO_FREE_STORE : ERROR_OBJECT_IN_USE);
        return -1;
    }

    if (!async) {
        int status = 0;
        pid_t r;
        do
            r = waitpid(pid, &status, 0);
        while (r < 0 && errno == EINTR);
        if (r != pid)
            return -1;
        if (WIFEXITED(status))
            return WEXITSTATUS(status);
        return 128 + WTERMSIG(status);
    }

    int pidfd = OpenPidFD(pid);
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_children.push_back(Child{pid, pidfd});
    }
    if (pidfd >= 0)
        AddPollSource(pidfd, OnChildEnded, nullptr);
    // A started asynchronous command owns its files: they are ours to close.
    if (input)
        Close(input);
    if (output && output != input)
        Close(output);
    return 0;
}

size_t SystemLiveChildren()
{
    Reap();
    std::lock_guard<std::mutex> guard(g_lock);
    return g_children.size();
}

BOOL SystemWaitChildren(LONG timeoutMs)
{
    for (LONG waited = 0;; waited += 10) {
        if (SystemLiveChildren() == 0)
            return TRUE;
        if (timeoutMs >= 0 && waited >= timeoutMs)
            return FALSE;
        timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}
