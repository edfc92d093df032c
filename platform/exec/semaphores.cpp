// exec semaphores: exclusive or shared, nesting in the tasks that hold them.
//
// The public record is embedded in other records at fixed offsets, so all
// real state lives in a heap record hung at ss_Private. Tasks waiting for
// exclusive access hold back new shared holders, so a steady stream of
// readers cannot starve a writer; a task already holding the semaphore
// always nests at once, since making it wait could only deadlock.
#include "exec/exec.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

struct SemaphorePrivate {
    std::mutex lock;
    std::condition_variable changed;
    Task *owner = nullptr;  // the exclusive holder
    int exclusiveNest = 0;  // its Obtain calls, shared ones included
    std::vector<std::pair<Task *, int>> shared;  // shared holders and their nesting
    int waitingExclusive = 0;
    int waiting = 0;
};

namespace {

[[noreturn]] void Fault(const char *what, const SignalSemaphore *sem, const char *why)
{
    std::fprintf(stderr, "exec: %s(%p): %s\n", what, static_cast<const void *>(sem), why);
    std::fflush(stderr);
    std::abort();
}

SemaphorePrivate *Checked(SignalSemaphore *sem, const char *what)
{
    if (!sem || !sem->ss_Private)
        Fault(what, sem, "semaphore not initialised");
    return sem->ss_Private;
}

std::pair<Task *, int> *SharedEntry(SemaphorePrivate *p, Task *me)
{
    for (auto &e : p->shared) {
        if (e.first == me)
            return &e;
    }
    return nullptr;
}

int TotalNest(SemaphorePrivate *p)
{
    int n = p->exclusiveNest;
    for (auto &e : p->shared)
        n += e.second;
    return n;
}

// Mirrors the state into the public fields for anyone looking at them.
void Publish(SignalSemaphore *sem, SemaphorePrivate *p)
{
    sem->ss_Owner = p->owner;
    sem->ss_NestCount = static_cast<WORD>(TotalNest(p));
    sem->ss_QueueCount = static_cast<WORD>(p->waiting);
}

// Called with the lock held: takes the semaphore if that needs no waiting.
bool TryExclusive(SemaphorePrivate *p, Task *me)
{
    if (p->owner == me) {
        ++p->exclusiveNest;
        return true;
    }
    if (!p->owner && p->shared.empty()) {
        p->owner = me;
        p->exclusiveNest = 1;
        return true;
    }
    return false;
}

bool TryShared(SemaphorePrivate *p, Task *me)
{
    if (p->owner == me) {
        ++p->exclusiveNest;
        return true;
    }
    if (auto *e = SharedEntry(p, me)) {
        ++e->second;
        return true;
    }
    if (!p->owner && p->waitingExclusive == 0) {
        p->shared.emplace_back(me, 1);
        return true;
    }
    return false;
}

}  // namespace

void InitSemaphore(SignalSemaphore *sem)
{
    auto *p = new (std::nothrow) SemaphorePrivate;
    if (!p)
        Fault("InitSemaphore", sem, "out of memory");
    sem->ss_Link.ln_Succ = nullptr;
    sem->ss_Link.ln_Pred = nullptr;
    sem->ss_Link.ln_Type = NT_SEMAPHORE;
    sem->ss_NestCount = 0;
    sem->ss_QueueCount = 0;
    sem->ss_Owner = nullptr;
    sem->ss_Private = p;
    for (IPTR &r : sem->ss_Reserved)
        r = 0;
}

void DeleteSemaphore(SignalSemaphore *sem)
{
    if (!sem || !sem->ss_Private)
        return;
    SemaphorePrivate *p = sem->ss_Private;
    {
        std::lock_guard<std::mutex> guard(p->lock);
        if (p->owner || !p->shared.empty() || p->waiting)
            Fault("DeleteSemaphore", sem, "semaphore still held or waited for");
    }
    delete p;
    sem->ss_Private = nullptr;
    sem->ss_Owner = nullptr;
    sem->ss_NestCount = 0;
    sem->ss_QueueCount = 0;
}

void ObtainSemaphore(SignalSemaphore *sem)
{
    SemaphorePrivate *p = Checked(sem, "ObtainSemaphore");
    Task *me = FindTask(nullptr);
    std::unique_lock<std::mutex> guard(p->lock);
    if (!TryExclusive(p, me)) {
        if (SharedEntry(p, me))
            Fault("ObtainSemaphore", sem, "task holds the semaphore shared and asks for it exclusively: deadlock");
        ++p->waiting;
        ++p->waitingExclusive;
        Publish(sem, p);
        p->changed.wait(guard, [&] { return TryExclusive(p, me); });
        --p->waiting;
        --p->waitingExclusive;
    }
    Publish(sem, p);
}

void ObtainSemaphoreShared(SignalSemaphore *sem)
{
    SemaphorePrivate *p = Checked(sem, "ObtainSemaphoreShared");
    Task *me = FindTask(nullptr);
    std::unique_lock<std::mutex> guard(p->lock);
    if (!TryShared(p, me)) {
        ++p->waiting;
        Publish(sem, p);
        p->changed.wait(guard, [&] { return TryShared(p, me); });
        --p->waiting;
    }
    Publish(sem, p);
}

ULONG AttemptSemaphore(SignalSemaphore *sem)
{
    SemaphorePrivate *p = Checked(sem, "AttemptSemaphore");
    Task *me = FindTask(nullptr);
    std::lock_guard<std::mutex> guard(p->lock);
    bool got = TryExclusive(p, me);
    Publish(sem, p);
    return got ? TRUE : FALSE;
}

ULONG AttemptSemaphoreShared(SignalSemaphore *sem)
{
    SemaphorePrivate *p = Checked(sem, "AttemptSemaphoreShared");
    Task *me = FindTask(nullptr);
    std::lock_guard<std::mutex> guard(p->lock);
    bool got = TryShared(p, me);
    Publish(sem, p);
    return got ? TRUE : FALSE;
}

void ReleaseSemaphore(SignalSemaphore *sem)
{
    SemaphorePrivate *p = Checked(sem, "ReleaseSemaphore");
    Task *me = FindTask(nullptr);
    bool freed = false;
    std::lock_guard<std::mutex> guard(p->lock);
    {
        if (p->owner == me) {
            if (--p->exclusiveNest == 0) {
                p->owner = nullptr;
                freed = true;
            }
        } else if (auto *e = SharedEntry(p, me)) {
            if (--e->second == 0) {
                *e = p->shared.back();
                p->shared.pop_back();
                freed = p->shared.empty();
            }
        } else {
            Fault("ReleaseSemaphore", sem, "released by a task that does not hold it");
        }
        Publish(sem, p);
    }
    // Under the lock: once it is dropped, a new holder may delete the semaphore.
    if (freed)
        p->changed.notify_all();
}
