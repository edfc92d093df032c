// DOS notification over inotify. The watch is on the file's directory, not on
// the file: an editor that saves by writing a new file and renaming it over
// the old one replaces the inode, and a watch on the old inode would never
// hear of the new text. Events are filtered by the file's name.
//
// A file that was opened for writing and closed unchanged (any MODE_OLDFILE
// open, such as a reader's) is no change: a close counts only after the file
// was written or truncated.
//
// Each request owns one message. It comes back to a private port when the
// receiver replies; while it is out, further changes are folded into it, so a
// burst of writes costs one message, not a queue that grows without bound.
#include "dos/dos.h"
#include "exec/ports_private.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <list>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr uint32_t CHANGE_MASK = IN_MOVED_TO | IN_CREATE | IN_DELETE;
constexpr uint32_t WATCH_MASK = IN_MODIFY | IN_CLOSE_WRITE | CHANGE_MASK | IN_ONLYDIR;

struct Watcher {
    NotifyRequest *request;
    int wd;  // -1 once the directory itself went away
    std::string base;
    NotifyMessage *message;  // NRF_SEND_MESSAGE only
    bool outstanding;        // the message is queued or with the receiver
    bool written;            // modified since the last close that counted
};

std::mutex g_lock;
int g_inotify = -1;
std::list<Watcher> g_watchers;
// Where replied messages come back. It signals no one: the messages are
// only taken back when events are handled or a request starts or ends.
MsgPort g_returnsPort;
MsgPort *g_returns = nullptr;
std::vector<NotifyMessage *> g_orphans;  // out when their request ended

Watcher *Find(const NotifyRequest *request)
{
    for (Watcher &w : g_watchers) {
        if (w.request == request)
            return &w;
    }
    return nullptr;
}

// Takes back every replied message: its request may send again, or, when
// the request has ended meanwhile, the message is freed.
void CollectReplies()
{
    if (!g_returns)
        return;
    while (Message *m = GetMsg(g_returns)) {
        auto *nm = reinterpret_cast<NotifyMessage *>(m);
        bool owned = false;
        for (Watcher &w : g_watchers) {
            if (w.message == nm) {
                w.outstanding = false;
                owned = true;
                break;
            }
        }
        if (owned)
            continue;
        for (auto it = g_orphans.begin(); it != g_orphans.end(); ++it) {
            if (*it == nm) {
                g_orphans.erase(it);
                FreeVec(nm);
                break;
            }
        }
    }
}

void Dispatch(Watcher &w)
{
    NotifyRequest *r = w.request;
    if ((r->nr_Flags & NRF_SEND_MESSAGE) && w.message && !w.outstanding) {
        NotifyMessage *m = w.message;
        m->nm_ExecMessage.mn_ReplyPort = g_returns;
        m->nm_ExecMessage.mn_Length = sizeof(NotifyMessage);
        m->nm_Class = NOTIFY_CLASS;
        m->nm_Code = NOTIFY_CODE;
        m->nm_NReq = r;
        w.outstanding = true;
        PutMsg(r->nr_stuff.nr_Msg.nr_Port, &m->nm_ExecMessage);
    }
    if (r->nr_Flags & NRF_SEND_SIGNAL)
        Signal(r->nr_stuff.nr_Signal.nr_Task, 1u << r->nr_stuff.nr_Signal.nr_SignalNum);
}

void OnEvents(int fd, APTR)
{
    std::lock_guard<std::mutex> guard(g_lock);
    CollectReplies();
    std::vector<Watcher *> due;
    auto mark = [&](Watcher &w) {
        for (Watcher *d : due) {
            if (d == &w)
                return;
        }
        due.push_back(&w);
    };
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            const auto *ev = reinterpret_cast<const inotify_event *>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            if (ev->mask & IN_Q_OVERFLOW) {
                // Events were lost: any file may have changed.
                for (Watcher &w : g_watchers)
                    mark(w);
                continue;
            }
            for (Watcher &w : g_watchers) {
                if (w.wd != ev->wd)
                    continue;
                if (ev->mask & IN_IGNORED) {
                    w.wd = -1;
                } else if (ev->len > 0 && w.base == ev->name) {
                    if (ev->mask & IN_MODIFY)
                        w.written = true;
                    if ((ev->mask & CHANGE_MASK) || ((ev->mask & IN_CLOSE_WRITE) && w.written)) {
                        w.written = false;
                        mark(w);
                    }
                }
            }
        }
    }
    for (Watcher *w : due)
        Dispatch(*w);
}

bool EnsureInotify()
{
    if (g_inotify >= 0)
        return true;
    g_inotify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (g_inotify < 0)
        return false;
    if (!g_returns) {
        NewList(&g_returnsPort.mp_MsgList);
        g_returnsPort.mp_Node.ln_Type = NT_MSGPORT;
        g_returns = &g_returnsPort;
    }
    AddPollSource(g_inotify, OnEvents, nullptr);
    return true;
}

LONG WatchError(int e)
{
    switch (e) {
    case ENOENT:
    case ENOTDIR:
        return ERROR_DIR_NOT_FOUND;
    case EACCES:
        return ERROR_READ_PROTECTED;
    case ENOSPC:  // the per-user watch limit
    case ENOMEM:
        return ERROR_NO_FREE_STORE;
    default:
        return ERROR_ACTION_NOT_KNOWN;
    }
}

}  // namespace

BOOL StartNotify(NotifyRequest *request)
{
    if (!request || !request->nr_Name) {
        SetIoErr(ERROR_REQUIRED_ARG_MISSING);
        return FALSE;
    }
    bool wantsMessage = (request->nr_Flags & NRF_SEND_MESSAGE) != 0;
    if ((wantsMessage && !request->nr_stuff.nr_Msg.nr_Port) ||
        (!wantsMessage && !(request->nr_Flags & NRF_SEND_SIGNAL))) {
        SetIoErr(ERROR_REQUIRED_ARG_MISSING);
        return FALSE;
    }
    char path[PATH_MAX];
    if (!DosPathToHost(request->nr_Name, path, sizeof path))
        return FALSE;
    std::string full(path);
    size_t slash = full.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : full.substr(0, slash);
    std::string base = slash == std::string::npos ? full : full.substr(slash + 1);
    if (base.empty()) {
        SetIoErr(ERROR_OBJECT_WRONG_TYPE);
        return FALSE;
    }

    std::lock_guard<std::mutex> guard(g_lock);
    CollectReplies();
    if (Find(request)) {
        SetIoErr(ERROR_OBJECT_IN_USE);
        return FALSE;
    }
    if (!EnsureInotify()) {
        SetIoErr(ERROR_NO_FREE_STORE);
        return FALSE;
    }
    int wd = inotify_add_watch(g_inotify, dir.c_str(), WATCH_MASK);
    if (wd < 0) {
        SetIoErr(WatchError(errno));
        return FALSE;
    }
    auto *fullName = static_cast<STRPTR>(AllocVec(static_cast<ULONG>(full.size() + 1), MEMF_ANY));
    NotifyMessage *message = nullptr;
    if (wantsMessage)
        message = static_cast<NotifyMessage *>(AllocVec(sizeof(NotifyMessage), MEMF_CLEAR));
    if (!fullName || (wantsMessage && !message)) {
        FreeVec(fullName);
        FreeVec(message);
        bool shared = false;
        for (const Watcher &w : g_watchers)
            shared = shared || w.wd == wd;
        if (!shared)
            inotify_rm_watch(g_inotify, wd);
        SetIoErr(ERROR_NO_FREE_STORE);
        return FALSE;
    }
    std::memcpy(fullName, full.c_str(), full.size() + 1);
    request->nr_FullName = fullName;
    g_watchers.push_back(Watcher{request, wd, base, message, false, false});
    request->nr_Private = &g_watchers.back();
    if (request->nr_Flags & NRF_NOTIFY_INITIAL)
        Dispatch(g_watchers.back());
    return TRUE;
}

void EndNotify(NotifyRequest *request)
{
    if (!request)
        return;
    std::lock_guard<std::mutex> guard(g_lock);
    Watcher *w = Find(request);
    if (!w)
        return;
    CollectReplies();
    if (NotifyMessage *m = w->message) {
        bool withdrawn = w->outstanding && ExecWithdrawMessage(request->nr_stuff.nr_Msg.nr_Port, &m->nm_ExecMessage);
        if (!w->outstanding || withdrawn)
            FreeVec(m);
        else
            g_orphans.push_back(m);  // the receiver has it; freed once it is replied
    }
    int wd = w->wd;
    FreeVec(request->nr_FullName);
    request->nr_FullName = nullptr;
    request->nr_Private = nullptr;
    for (auto it = g_watchers.begin(); it != g_watchers.end(); ++it) {
        if (&*it == w) {
            g_watchers.erase(it);
            break;
        }
    }
    bool shared = false;
    for (const Watcher &other : g_watchers)
        shared = shared || other.wd == wd;
    if (wd >= 0 && !shared)
        inotify_rm_watch(g_inotify, wd);
    if (g_watchers.empty()) {
        RemPollSource(g_inotify);
        close(g_inotify);
        g_inotify = -1;
    }
}
