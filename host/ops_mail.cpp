// Host_RunCommand: the mailer command, an action string as the mail page
// stores it or a plain shell template, expanded by the handler's expander
// and run by /bin/sh, synchronously.
#include "host/hostops.h"

#include "interfaces/textbuf.h"
#include "support/cvsupport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <strings.h>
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

constexpr char kCommandPrefix[] = "x-command:///";
constexpr char kScriptPrefix[] = "x-rexx:///";
constexpr char kActionSeparator = '\xA0';

bool HasPrefix(CONST_STRPTR text, const char *prefix) { return strncasecmp(text, prefix, std::strlen(prefix)) == 0; }

// One word for /bin/sh whatever the path holds.
std::string ShellWord(const std::string &text)
{
    std::string word = "'";
    for (char c : text)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

// Splits an action string after its prefix into the command's path (up to
// the separator) and its arguments, returned as where they start (the end
// when there is no separator).
CONST_STRPTR SplitAction(CONST_STRPTR action, std::string *path)
{
    CONST_STRPTR rest = action + std::strlen(kCommandPrefix);
    CONST_STRPTR separator = std::strchr(rest, kActionSeparator);
    *path = separator ? std::string(rest, separator) : std::string(rest);
    return separator ? separator + 1 : rest + path->size();
}

}  // namespace

LONG hostops::RunCommand(IHost *, CONST_STRPTR commandTemplate, APTR expander, APTR record, ULONG)
{
    if (!commandTemplate)
        return kNotRun;
    std::string prefix;
    if (HasPrefix(commandTemplate, kScriptPrefix)) {
        CONST_STRPTR script = commandTemplate + std::strlen(kScriptPrefix);
        std::fprintf(stderr, "cvhost: ARexx scripts cannot run here: %.*s\n",
                     static_cast<int>(std::strcspn(script, "\xA0")), script);
        return kNotRun;
    }
    if (HasPrefix(commandTemplate, kCommandPrefix)) {
        std::string path;
        commandTemplate = SplitAction(commandTemplate, &path);
        if (path.empty()) {
            std::fprintf(stderr, "cvhost: the command names no program\n");
            return kNotRun;
        }
        // The path is taken as it stands, one word; only the arguments are
        // a template.
        prefix = ShellWord(path) + " ";
    }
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
            result = RunShell((prefix + buf.Data).c_str());
        if (buf.Data)
            CV_FreeVecPooled(pool, buf.Data);
    }
    FreeSysObject(ASOT_MEMPOOL, pool);
    return result;
}
