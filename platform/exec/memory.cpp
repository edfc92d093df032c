// exec memory: AllocVec blocks and memory pools.
//
// Every block, pooled or not, is its own malloc() with a small header in
// front, so AddressSanitizer still sees each block's bounds and catches
// overruns and use after free. A pool is only the list of its blocks, which
// is what lets FreeSysObject release everything still in it. The magic word
// sits right before the caller's bytes: an underrun or a second free finds
// it changed and stops the process with a message instead of corrupting the
// heap quietly.
#include "exec/exec.h"
#include "exec/ports_private.h"
#include "utility/utility.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Hands out heap blocks, singly or from pools, and checks them when they come back. Each block
// carries a header that names its pool and links it into that pool's list or the global one, so
// freeing a block unlinks it and freeing a pool walks its list. A wrong pointer, pool or size ends
// the process with a message, whereas a failed allocation just returns NULL. One mutex guards the
// lists and counters, and countdowns can make a chosen allocation fail on purpose.
constexpr ULONG BLOCK_MAGIC = 0xB10C4EC5u;
constexpr ULONG BLOCK_DEAD = 0xDEADB10Cu;
constexpr ULONG POOL_MAGIC = 0x9001C0DEu;
constexpr ULONG POOL_DEAD = 0xDEAD9001u;

struct Pool;

// Sized to keep the caller's bytes as aligned as malloc's own.
struct alignas(16) BlockHeader {
    BlockHeader *next;
    BlockHeader *prev;
    Pool *pool;  // NULL for an AllocVec block
    void *raw;   // what malloc returned; differs when an alignment was asked for
    ULONG size;
    ULONG magic;
};

struct Pool {
    ULONG magic;
    ULONG flags;
    char *name;
    BlockHeader *blocks;  // doubly linked, newest first
    size_t live;
    ULONG failIn;  // 0: off; n: the nth AllocPooled from now fails
};

// Not recursive: code that holds it must use the internal helpers, since a public function such as
// FreeVec would lock it a second time and hang.
std::mutex g_lock;
BlockHeader *g_vecBlocks = nullptr;
size_t g_liveVec = 0;
size_t g_livePooled = 0;
size_t g_livePools = 0;
size_t g_attempts = 0;
ULONG g_failIn = 0;

[[noreturn]] void Fault(const char *what, const void *ptr, const char *why)
{
    std::fprintf(stderr, "exec: %s(%p): %s\n", what, ptr, why);
    std::fflush(stderr);
    std::abort();
}

// One allocation is being attempted: count it and see whether it is the one
// chosen to fail. Called with the lock held.
bool ProcessAttemptFails()
{
    ++g_attempts;
    // Stops at 0, which means off, so the unsigned counter never wraps. Set to 3, it lets two
    // attempts through, fails the third and is then off again.
    if (g_failIn > 0 && --g_failIn == 0)
        return true;
    return false;
}

BlockHeader *HeaderOf(const void *block) { return reinterpret_cast<BlockHeader *>(const_cast<char *>(static_cast<const char *>(block)) - sizeof(BlockHeader)); }

void Link(BlockHeader *&head, BlockHeader *h)
{
    h->prev = nullptr;
    h->next = head;
    if (head)
        head->prev = h;
    head = h;
}

void Unlink(BlockHeader *&head, BlockHeader *h)
{
    // No predecessor means the block is first and the head itself must move. The caller must
    // therefore pass the list the block is really on, which is why both free functions check its
    // owner first.
    if (h->prev)
        h->prev->next = h->next;
    else
        head = h->next;
    if (h->next)
        h->next->prev = h->prev;
}

// A power of two shares no bit with the number below it: 64 & 63 is 0, but 48 & 47 is 32. Zero is
// ruled out separately.
bool IsPowerOfTwo(size_t v) { return v && !(v & (v - 1)); }

// Gets the bytes for a block; the size has been checked against the cap.
void *RawBlock(ULONG size, size_t alignment, int fill)
{
    size_t offset = sizeof(BlockHeader);
    void *raw = nullptr;
    // An alignment of 0, or one no larger than the header's, is served by plain malloc. The rest
    // go to posix_memalign, which needs the power of two that AllocVecInternal has checked.
    if (alignment <= alignof(BlockHeader)) {
        raw = std::malloc(offset + size);
    } else {
        // Rounds the header size up to the alignment so that the caller's bytes land on it. With a
        // 48-byte header and an alignment of 32, (48 + 31) & ~31 gives 64; the header then starts
        // 16 bytes into the allocation, directly in front of the block.
        offset = (sizeof(BlockHeader) + alignment - 1) & ~(alignment - 1);
        if (posix_memalign(&raw, alignment, offset + size) != 0)
            raw = nullptr;
    }
    if (!raw)
        return nullptr;
    char *user = static_cast<char *>(raw) + offset;
    BlockHeader *h = HeaderOf(user);
    h->next = h->prev = nullptr;
    h->pool = nullptr;
    h->raw = raw;
    h->size = size;
    h->magic = BLOCK_MAGIC;
    // A negative fill leaves the bytes as malloc gave them.
    if (fill >= 0)
        std::memset(user, fill, size);
    return user;
}

ExecFreeHook g_freeHook = nullptr;
void *g_freeHookData = nullptr;

void ReleaseBlock(BlockHeader *h)
{
    if (g_freeHook)
        g_freeHook(h + 1, h->size, g_freeHookData);
    h->magic = BLOCK_DEAD;
    std::free(h->raw);
}

bool SizeAcceptable(ULONG size) { return size != 0 && size <= EXEC_MAX_ALLOCATION; }

APTR AllocVecInternal(ULONG size, ULONG flags, size_t alignment, int fill)
{
    std::lock_guard<std::mutex> guard(g_lock);
    // The attempt is counted before the size is judged, so a request refused for its size still
    // uses up a step of the countdown.
    if (ProcessAttemptFails() || !SizeAcceptable(size))
        return nullptr;
    if (alignment != 0 && !IsPowerOfTwo(alignment))
        return nullptr;
    // An explicit fill value wins over MEMF_CLEAR, which only applies when none was given.
    if (fill < 0 && (flags & MEMF_CLEAR))
        fill = 0;
    void *user = RawBlock(size, alignment, fill);
    if (!user)
        return nullptr;
    Link(g_vecBlocks, HeaderOf(user));
    ++g_liveVec;
    return user;
}

Pool *CheckedPool(APTR pool, const char *what)
{
    auto *p = static_cast<Pool *>(pool);
    if (p->magic != POOL_MAGIC)
        Fault(what, pool, p->magic == POOL_DEAD ? "pool already deleted" : "not a memory pool");
    return p;
}

// Looks one header back from the pointer, so it must be exactly the one handed out, not an address
// further into the block.
BlockHeader *CheckedBlock(APTR block, const char *what)
{
    BlockHeader *h = HeaderOf(block);
    if (h->magic != BLOCK_MAGIC)
        Fault(what, block, "not a live block (bad pointer, double free or an underrun of the block)");
    return h;
}

}  // namespace

APTR AllocVec(ULONG size, ULONG flags) { return AllocVecInternal(size, flags, 0, -1); }

APTR AllocVecTagList(ULONG size, const TagItem *tags)
{
    ULONG flags = 0;
    size_t alignment = 0;
    int fill = -1;
    const TagItem *state = tags;
    while (TagItem *item = NextTagItem(&state)) {
        switch (item->ti_Tag) {
        case AVT_Type:
            // Types from several tags add up, while for the fill value and the alignment the last
            // tag counts.
            flags |= static_cast<ULONG>(item->ti_Data);
            break;
        case AVT_ClearWithValue:
            // Only the low byte is used: 0x141 fills with 0x41. The mask also keeps the value from
            // turning negative, which would mean no fill.
            fill = static_cast<int>(item->ti_Data & 0xFF);
            break;
        case AVT_Alignment:
            alignment = item->ti_Data;
            break;
        default:
            break;
        }
    }
    return AllocVecInternal(size, flags, alignment, fill);
}

void FreeVec(APTR block)
{
    if (!block)
        return;
    std::lock_guard<std::mutex> guard(g_lock);
    BlockHeader *h = CheckedBlock(block, "FreeVec");
    if (h->pool)
        Fault("FreeVec", block, "block belongs to a memory pool; free it with FreePooled");
    Unlink(g_vecBlocks, h);
    --g_liveVec;
    ReleaseBlock(h);
}

APTR AllocSysObject(ULONG type, const TagItem *tags)
{
    // Ports and I/O requests have their own allocators and are passed on before the lock is taken;
    // only pools are built here.
    if (type == ASOT_PORT)
        return ExecAllocPort(tags);
    if (type == ASOT_IOREQUEST)
        return ExecAllocIORequest(tags);
    if (type != ASOT_MEMPOOL)
        return nullptr;
    ULONG flags = 0;
    CONST_STRPTR name = nullptr;
    const TagItem *state = tags;
    while (TagItem *item = NextTagItem(&state)) {
        switch (item->ti_Tag) {
        case ASOPOOL_MFlags:
            flags = static_cast<ULONG>(item->ti_Data);
            break;
        case ASOPOOL_Name:
            name = reinterpret_cast<CONST_STRPTR>(item->ti_Data);
            break;
        default:  // puddle and threshold sizes mean nothing with one malloc per block
            break;
        }
    }
    std::lock_guard<std::mutex> guard(g_lock);
    if (ProcessAttemptFails())
        return nullptr;
    auto *pool = static_cast<Pool *>(std::calloc(1, sizeof(Pool)));
    if (!pool)
        return nullptr;
    if (name) {
        // The pool keeps its own copy, so the caller's string may go away after the call.
        pool->name = strdup(name);
        if (!pool->name) {
            std::free(pool);
            return nullptr;
        }
    }
    pool->magic = POOL_MAGIC;
    pool->flags = flags;
    ++g_livePools;
    return pool;
}

void FreeSysObject(ULONG type, APTR object)
{
    if (!object)
        return;
    if (type == ASOT_PORT)
        return ExecFreePort(static_cast<MsgPort *>(object));
    if (type == ASOT_IOREQUEST)
        return ExecFreeIORequest(static_cast<IORequest *>(object));
    if (type != ASOT_MEMPOOL)
        Fault("FreeSysObject", object, "unknown object type");
    std::lock_guard<std::mutex> guard(g_lock);
    Pool *pool = CheckedPool(object, "FreeSysObject");
    for (BlockHeader *h = pool->blocks; h;) {
        // Read before the release, because the link lies in the header that is about to be freed.
        BlockHeader *next = h->next;
        ReleaseBlock(h);
        h = next;
    }
    // The loop does not unlink or count block by block, so the whole pool comes off the total at
    // once.
    g_livePooled -= pool->live;
    --g_livePools;
    pool->magic = POOL_DEAD;
    std::free(pool->name);
    std::free(pool);
}

APTR AllocPooled(APTR poolPtr, ULONG size)
{
    if (!poolPtr)
        return nullptr;
    std::lock_guard<std::mutex> guard(g_lock);
    Pool *pool = CheckedPool(poolPtr, "AllocPooled");
    bool fail = ProcessAttemptFails();
    // Both countdowns move on every call, even if the process-wide one has already chosen this
    // allocation to fail.
    if (pool->failIn > 0 && --pool->failIn == 0)
        fail = true;
    if (fail || !SizeAcceptable(size))
        return nullptr;
    // Clearing is settled by the pool's flags at creation, not per allocation.
    void *user = RawBlock(size, 0, (pool->flags & MEMF_CLEAR) ? 0 : -1);
    if (!user)
        return nullptr;
    BlockHeader *h = HeaderOf(user);
    h->pool = pool;
    Link(pool->blocks, h);
    ++pool->live;
    ++g_livePooled;
    return user;
}

void FreePooled(APTR poolPtr, APTR block, ULONG size)
{
    if (!block)
        return;
    std::lock_guard<std::mutex> guard(g_lock);
    // The block is checked before the pool, and a NULL block has already returned, even with no
    // pool given.
    BlockHeader *h = CheckedBlock(block, "FreePooled");
    if (!poolPtr)
        Fault("FreePooled", block, "no pool given");
    Pool *pool = CheckedPool(poolPtr, "FreePooled");
    if (h->pool != pool)
        Fault("FreePooled", block, h->pool ? "block belongs to another pool" : "block comes from AllocVec, not from a pool");
    // The size must be the one asked for at allocation; a mismatch ends the process rather than
    // being corrected.
    if (h->size != size) {
        std::fprintf(stderr, "exec: FreePooled(%p): size %lu given, block was allocated with %lu\n", block,
                     static_cast<unsigned long>(size), static_cast<unsigned long>(h->size));
        std::fflush(stderr);
        std::abort();
    }
    Unlink(pool->blocks, h);
    --pool->live;
    --g_livePooled;
    ReleaseBlock(h);
}

size_t ExecLiveBlocks()
{
    std::lock_guard<std::mutex> guard(g_lock);
    // Pools count as well: two AllocVec blocks and one pool holding three make 2 + 3 + 1 = 6.
    return g_liveVec + g_livePooled + g_livePools;
}

size_t ExecLivePools()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_livePools;
}

size_t PoolLiveBlocks(APTR pool)
{
    if (!pool)
        return 0;
    std::lock_guard<std::mutex> guard(g_lock);
    return CheckedPool(pool, "PoolLiveBlocks")->live;
}

size_t PoolBytesFrom(APTR pool, CONST_APTR address)
{
    if (!pool || !address)
        return 0;
    auto at = reinterpret_cast<uintptr_t>(address);
    std::lock_guard<std::mutex> guard(g_lock);
    for (const BlockHeader *h = CheckedPool(pool, "PoolBytesFrom")->blocks; h; h = h->next) {
        auto start = reinterpret_cast<uintptr_t>(h + 1);
        if (at >= start && at - start < h->size)
            return h->size - (at - start);
    }
    return 0;
}

CONST_STRPTR PoolName(APTR pool)
{
    if (!pool)
        return nullptr;
    std::lock_guard<std::mutex> guard(g_lock);
    // The string belongs to the pool and is freed with it. It is NULL for a pool made without a
    // name.
    return CheckedPool(pool, "PoolName")->name;
}

// Makes the nth attempt from now fail: 1 is the very next one, 0 switches it off. With a pool,
// only AllocPooled on that pool counts; without one, AllocVec calls, pool creations and pooled
// blocks all do.
void ExecFailAllocation(APTR pool, ULONG nth)
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (pool)
        CheckedPool(pool, "ExecFailAllocation")->failIn = nth;
    else
        g_failIn = nth;
}

// Counts attempts, not successes, and is never reset, so compare two readings to measure a stretch
// of work.
size_t ExecAllocationCount()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_attempts;
}

void ExecSetFreeHook(ExecFreeHook hook, void *data)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_freeHook = hook;
    g_freeHookData = data;
}
