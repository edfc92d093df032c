// Host_RunCommand: the mailer command, expanded by the handler's expander
// and run by /bin/sh, synchronously.
#include "host/hostops.h"

#include "protocols/http/text.h"
#include "support/cvsupport.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using Expander = LONG (*)(TextBuf *buf, CONST_STRPTR commandTemplate, APTR record);

constexpr LONG kNotRun = -1;

int RunShell(const char *command)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The mailer reads its text from the file it is given, never from us.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    char sh[] = "sh", dashC[] = "-c";
    char *argv[] = {sh, dashC, const_cast<char *>(command), nullptr};
    pid_t pid = -1;
    int rc = posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return kNotRun;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return kNotRun;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace

LONG hostops::RunCommand(IHost *, CONST_STRPTR commandTemplate, APTR expander, APTR record, ULONG)
{
    if (!commandTemplate)
        return kNotRun;
    APTR pool = AllocSysObjectTags(ASOT_MEMPOOL, ASOPOOL_MFlags, MEMF_SHARED, ASOPOOL_Puddle, 4096,
                                   ASOPOOL_Threshold, 2048, ASOPOOL_Name, "Corvane command");
    if (!pool)
        return kNotRun;
    // The buffer is the handlers' TextBuf, made here by hand: the expander
    // grows it in this pool.
    TextBuf buf{};
    buf.Capacity = 256;
    buf.Step = 256;
    buf.Pool = pool;
    buf.Data = static_cast<STRPTR>(CV_AllocVecPooled(pool, static_cast<ULONG>(buf.Capacity)));
    LONG result = kNotRun;
    if (buf.Data) {
        buf.Data[0] = 0;
        bool ok;
        if (expander) {
            ok = reinterpret_cast<Expander>(expander)(&buf, commandTemplate, record) != 0 && buf.Data;
        } else {
            CV_FreeVecPooled(pool, buf.Data);
            buf.Data = CV_StrDupPooled(pool, commandTemplate);
            ok = buf.Data != nullptr;
        }
        if (ok)
            result = RunShell(buf.Data);
        if (buf.Data)
            CV_FreeVecPooled(pool, buf.Data);
    }
    FreeSysObject(ASOT_MEMPOOL, pool);
    return result;
}
