// exec tasks and signals: one Task per thread, made on first FindTask(NULL)
// and freed when the thread ends.
//
// Every live task is in a registry under one mutex. Signal looks its task up
// there and keeps the registry locked while it delivers, so a signal sent to
// a task whose thread is just ending is dropped rather than written into
// freed memory. Each task also owns an eventfd that every Signal writes, so a
// poll() on sockets can include it and be woken by a break.
#include "exec/exec.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace {

// Signals 0-15 belong to the system (the breaks are 12-15).
constexpr ULONG SYSTEM_SIGNALS = 0x0000FFFFu;
constexpr int FIRST_USER_SIGNAL = 16;

}  // namespace

struct TaskPrivate {
    std::mutex lock;
    std::condition_variable arrived;
    ULONG received = 0;
    ULONG allocated = SYSTEM_SIGNALS;
    int wakeFD = -1;
};

namespace {

std::mutex g_registryLock;
List g_tasks;  // set up on first use, under g_registryLock
bool g_tasksReady = false;
pthread_key_t g_taskKey;
pthread_once_t g_keyOnce = PTHREAD_ONCE_INIT;
thread_local Task *t_task = nullptr;

void EnsureRegistry()
{
    if (!g_tasksReady) {
        NewList(&g_tasks);
        g_tasksReady = true;
    }
}

bool IsLive(const Task *task)
{
    EnsureRegistry();
    for (Node *n = GetHead(&g_tasks); n; n = GetSucc(n)) {
        if (reinterpret_cast<Task *>(n) == task)
            return true;
    }
    return false;
}

void DestroyTask(void *value)
{
    auto *task = static_cast<Task *>(value);
    {
        std::lock_guard<std::mutex> guard(g_registryLock);
        Remove(&task->tc_Node);
    }
    if (t_task == task)
        t_task = nullptr;
    if (task->tc_Private->wakeFD >= 0)
        close(task->tc_Private->wakeFD);
    std::free(task->tc_Node.ln_Name);
    delete task->tc_Private;
    delete reinterpret_cast<Process *>(task);
}

void MakeKey()
{
    if (pthread_key_create(&g_taskKey, DestroyTask) != 0) {
        std::fprintf(stderr, "exec: cannot create the task key\n");
        std::abort();
    }
}

Task *CreateTask()
{
    pthread_once(&g_keyOnce, MakeKey);
    auto *process = new (std::nothrow) Process{};
    Task *task = process ? &process->pr_Task : nullptr;
    auto *priv = new (std::nothrow) TaskPrivate;
    if (!task || !priv) {
        std::fprintf(stderr, "exec: out of memory making a task\n");
        std::abort();
    }
    task->tc_Node.ln_Type = NT_TASK;
    task->tc_Private = priv;
    // Without a descriptor the task still works; only poll() cannot be woken.
    priv->wakeFD = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    {
        std::lock_guard<std::mutex> guard(g_registryLock);
        EnsureRegistry();
        AddTail(&g_tasks, &task->tc_Node);
    }
    pthread_setspecific(g_taskKey, task);
    return task;
}

Task *Self()
{
    if (!t_task)
        t_task = CreateTask();
    return t_task;
}

void Deliver(Task *task, ULONG signals)
{
    TaskPrivate *p = task->tc_Private;
    {
        std::lock_guard<std::mutex> guard(p->lock);
        p->received |= signals;
    }
    p->arrived.notify_all();
    if (p->wakeFD >= 0) {
        uint64_t one = 1;
        // EAGAIN only when the counter is already huge, i.e. readable anyway.
        while (write(p->wakeFD, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }
}

}  // namespace

Task *FindTask(CONST_STRPTR name)
{
    if (!name)
        return Self();
    std::lock_guard<std::mutex> guard(g_registryLock);
    EnsureRegistry();
    return reinterpret_cast<Task *>(FindName(&g_tasks, name));
}

void RenameTask(Task *task, CONST_STRPTR name)
{
    if (!task)
        task = Self();
    char *copy = name ? strdup(name) : nullptr;
    if (name && !copy)
        return;
    std::lock_guard<std::mutex> guard(g_registryLock);
    std::free(task->tc_Node.ln_Name);
    task->tc_Node.ln_Name = copy;
}

BYTE AllocSignal(BYTE number)
{
    TaskPrivate *p = Self()->tc_Private;
    std::lock_guard<std::mutex> guard(p->lock);
    int bit = -1;
    if (number < 0) {
        for (int b = 31; b >= FIRST_USER_SIGNAL; --b) {
            if (!(p->allocated & (1u << b))) {
                bit = b;
                break;
            }
        }
    } else if (number < 32 && !(p->allocated & (1u << number))) {
        bit = number;
    }
    if (bit < 0)
        return -1;
    p->allocated |= 1u << bit;
    p->received &= ~(1u << bit);  // a new signal starts out clear
    return static_cast<BYTE>(bit);
}

void FreeSignal(BYTE number)
{
    if (number < FIRST_USER_SIGNAL || number > 31)
        return;
    TaskPrivate *p = Self()->tc_Private;
    std::lock_guard<std::mutex> guard(p->lock);
    p->allocated &= ~(1u << number);
}

void Signal(Task *task, ULONG signals)
{
    if (!task || !signals)
        return;
    std::lock_guard<std::mutex> guard(g_registryLock);
    if (IsLive(task))
        Deliver(task, signals);
}

ULONG SetSignal(ULONG newSignals, ULONG mask)
{
    TaskPrivate *p = Self()->tc_Private;
    std::lock_guard<std::mutex> guard(p->lock);
    ULONG old = p->received;
    p->received = (old & ~mask) | (newSignals & mask);
    return old;
}

ULONG Wait(ULONG mask)
{
    // Nothing could ever end a wait for no signals; return rather than hang.
    if (!mask)
        return 0;
    TaskPrivate *p = Self()->tc_Private;
    std::unique_lock<std::mutex> guard(p->lock);
    p->arrived.wait(guard, [&] { return (p->received & mask) != 0; });
    ULONG got = p->received & mask;
    p->received &= ~got;
    return got;
}

int TaskWakeFD(Task *task)
{
    if (!task)
        task = Self();
    return task->tc_Private->wakeFD;
}

void TaskDrainWakeFD(Task *task)
{
    if (!task)
        task = Self();
    int fd = task->tc_Private->wakeFD;
    if (fd < 0)
        return;
    uint64_t count;
    while (read(fd, &count, sizeof count) < 0 && errno == EINTR) {
    }
}
