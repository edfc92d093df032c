// The debug output: formatted whole, then written in one piece.
#include "exec/exec.h"

#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>

namespace {

std::mutex g_lock;
DebugSinkFunc g_sink = nullptr;  // under g_lock
APTR g_sinkData = nullptr;

void Append(char c, APTR data)
{
    if (c)
        static_cast<std::string *>(data)->push_back(c);
}

}  // namespace

void VDebugPrintF(CONST_STRPTR format, const FmtArg *args, size_t count)
{
    if (!format)
        return;
    std::string text;
    RawDoFmt(format, args, count, Append, &text);
    std::lock_guard<std::mutex> g(g_lock);
    if (g_sink) {
        g_sink(text.c_str(), g_sinkData);
        return;
    }
    const char *p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = write(STDERR_FILENO, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        p += n;
        left -= size_t(n);
    }
}

void SetDebugOutput(DebugSinkFunc sink, APTR data)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_sink = sink;
    g_sinkData = data;
}
