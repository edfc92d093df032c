// Memory: blocks and pools, their accounting, caller faults and failure
// injection.
#include "exec/exec.h"
#include "utility/utility.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

// Every test must give back all it took.
class Memory : public ::testing::Test {
protected:
    // The baselines are taken before a test allocates, so later checks compare against them with
    // small offsets such as blocks + 4 and don't depend on what was already live in the process.
    void SetUp() override
    {
        blocks = ExecLiveBlocks();
        pools = ExecLivePools();
    }
    void TearDown() override
    {
        // A process-wide injection left armed would make some allocation of a later test fail, so
        // it is switched off here whatever the test did.
        ExecFailAllocation(nullptr, 0);
        EXPECT_EQ(ExecLiveBlocks(), blocks);
        EXPECT_EQ(ExecLivePools(), pools);
    }

    // The pool itself counts as one live block as well as one live pool, which is why tests expect
    // blocks + 1 right after this call. A null name is passed on as it is, and PoolName then gives
    // null back.
    static APTR NewPool(const char *name = nullptr, ULONG flags = MEMF_SHARED)
    {
        return AllocSysObjectTags(ASOT_MEMPOOL, ASOPOOL_MFlags, flags, ASOPOOL_Puddle, 1024, ASOPOOL_Threshold, 256,
                                  ASOPOOL_Name, name);
    }

    size_t blocks = 0;
    size_t pools = 0;
};

bool AllBytes(const void *p, size_t n, UBYTE value)
{
    auto *b = static_cast<const UBYTE *>(p);
    for (size_t i = 0; i < n; ++i) {
        if (b[i] != value)
            return false;
    }
    return true;
}

TEST_F(Memory, ClearedAndFilledBlocks)
{
    auto *a = static_cast<UBYTE *>(AllocVec(300, MEMF_CLEAR));
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(AllBytes(a, 300, 0));
    auto *b = static_cast<UBYTE *>(AllocVecTags(77, AVT_Type, MEMF_SHARED, AVT_ClearWithValue, 0xA5));
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(AllBytes(b, 77, 0xA5));
    // MEMF_CLEAR inside the type tag has to clear the block without any AVT_ClearWithValue.
    auto *c = static_cast<UBYTE *>(AllocVecTags(40, AVT_Type, MEMF_PRIVATE | MEMF_CLEAR));
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(AllBytes(c, 40, 0));
    // Callers built elsewhere pass the tag by its number.
    auto *d = static_cast<UBYTE *>(AllocVecTags(33, Tag(0x80000001u), MEMF_SHARED, Tag(0x80000006u), 0x3C));
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(AllBytes(d, 33, 0x3C));
    EXPECT_EQ(ExecLiveBlocks(), blocks + 4);
    FreeVec(a);
    FreeVec(b);
    FreeVec(c);
    FreeVec(d);
    // Freeing null is allowed and must leave the count alone, which TearDown confirms.
    FreeVec(nullptr);
}

class Alignment : public Memory, public ::testing::WithParamInterface<IPTR> {};

TEST_P(Alignment, BlockStartsOnTheBoundaryAndIsUsable)
{
    IPTR align = GetParam();
    auto *p = static_cast<UBYTE *>(AllocVecTags(100, AVT_Alignment, align, AVT_ClearWithValue, 0));
    ASSERT_NE(p, nullptr);
    // Alignment 0 asks for the default, which must still be a multiple of 8. For the other values
    // the address must divide by the value itself, so 4 may give an address that is no multiple of
    // 8.
    EXPECT_EQ(reinterpret_cast<IPTR>(p) % (align ? align : 8), 0u);
    EXPECT_TRUE(AllBytes(p, 100, 0));
    std::memset(p, 1, 100);
    FreeVec(p);
}

INSTANTIATE_TEST_SUITE_P(Memory, Alignment, ::testing::Values(0, 4, 16, 32, 64, 256, 4096));

TEST_F(Memory, AlignmentThatIsNoPowerOfTwoFails)
{
    // 24 is 16 + 8, a multiple of 8 but no power of two, so it must give null and leave nothing
    // allocated.
    EXPECT_EQ(AllocVecTags(100, AVT_Alignment, 24), nullptr);
    EXPECT_EQ(ExecLiveBlocks(), blocks);
}

struct SizeCase {
    ULONG size;
    bool ok;
};

class SizeLimit : public Memory, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(SizeLimit, HugeAndEmptyRequestsFail)
{
    SizeCase c = GetParam();
    APTR pool = NewPool();
    ASSERT_NE(pool, nullptr);
    APTR v = AllocVec(c.size, MEMF_ANY);
    APTR t = AllocVecTags(c.size, AVT_Type, MEMF_SHARED);
    APTR p = AllocPooled(pool, c.size);
    EXPECT_EQ(v != nullptr, c.ok);
    EXPECT_EQ(t != nullptr, c.ok);
    EXPECT_EQ(p != nullptr, c.ok);
    // The pool's count must follow the outcome: a refused request, such as size 0, may not leave a
    // block counted in the pool.
    EXPECT_EQ(PoolLiveBlocks(pool), c.ok ? 1u : 0u);
    // For the failing sizes all three pointers are null, so these calls also check that FreeVec
    // and FreePooled accept null.
    FreeVec(v);
    FreeVec(t);
    FreePooled(pool, p, c.size);
    FreeSysObject(ASOT_MEMPOOL, pool);
}

INSTANTIATE_TEST_SUITE_P(Memory, SizeLimit,
                         ::testing::Values(SizeCase{0, false}, SizeCase{1, true}, SizeCase{1u << 20, true},
                                           SizeCase{static_cast<ULONG>(EXEC_MAX_ALLOCATION) + 1, false},
                                           SizeCase{3u << 30, false}, SizeCase{0xFFFFFFFFu, false}));

TEST_F(Memory, PoolCountsItsBlocksAndFreesTheRest)
{
    // An array rather than a literal, because the test overwrites it once the pool exists.
    char name[] = "test pool";
    APTR pool = NewPool(name);
    ASSERT_NE(pool, nullptr);
    name[0] = 'X';  // the pool keeps its own copy
    EXPECT_STREQ(PoolName(pool), "test pool");
    EXPECT_EQ(ExecLivePools(), pools + 1);
    EXPECT_EQ(ExecLiveBlocks(), blocks + 1);

    std::vector<APTR> got;
    // The sizes run 10, 20, 30, 40, 50, so got[i] has (i + 1) * 10 bytes. FreePooled needs the
    // exact size back, hence 30 for got[2] and 10 for got[0] below.
    for (ULONG i = 1; i <= 5; ++i) {
        APTR b = AllocPooled(pool, i * 10);
        ASSERT_NE(b, nullptr);
        std::memset(b, 0x55, i * 10);
        got.push_back(b);
    }
    EXPECT_EQ(PoolLiveBlocks(pool), 5u);
    // Five pooled blocks plus the one the pool itself takes. After two are freed, 3 + 1 = 4
    // remain.
    EXPECT_EQ(ExecLiveBlocks(), blocks + 6);
    FreePooled(pool, got[2], 30);
    FreePooled(pool, got[0], 10);
    EXPECT_EQ(PoolLiveBlocks(pool), 3u);
    EXPECT_EQ(ExecLiveBlocks(), blocks + 4);
    // The three still in it go with the pool (LeakSanitizer would see them).
    FreeSysObject(ASOT_MEMPOOL, pool);
    EXPECT_EQ(ExecLiveBlocks(), blocks);
}

TEST_F(Memory, PoolWithoutNameAndClearingPool)
{
    APTR pool = NewPool(nullptr, MEMF_SHARED | MEMF_CLEAR);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(PoolName(pool), nullptr);
    for (int i = 0; i < 4; ++i) {
        auto *b = static_cast<UBYTE *>(AllocPooled(pool, 512));
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(AllBytes(b, 512, 0));
        // Dirties the block before it is freed, so that if the next round gets the same memory, a
        // pool that failed to clear it would be caught.
        std::memset(b, 0xFF, 512);
        FreePooled(pool, b, 512);
    }
    EXPECT_EQ(PoolLiveBlocks(pool), 0u);
    FreeSysObject(ASOT_MEMPOOL, pool);
    FreeSysObject(ASOT_MEMPOOL, nullptr);
}

TEST_F(Memory, ConcurrentPoolUseKeepsTheCounts)
{
    APTR pool = NewPool("shared");
    ASSERT_NE(pool, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([pool, t] {
            std::vector<APTR> mine;
            // Of the 500 rounds, i % 3 == 0 holds for 167, whose block goes back at once. The
            // other 333 blocks stay until the loop ends, so each thread mixes immediate and late
            // frees. The size 16 + t differs per thread.
            for (int i = 0; i < 500; ++i) {
                mine.push_back(AllocPooled(pool, 16 + t));
                if (i % 3 == 0) {
                    FreePooled(pool, mine.back(), 16 + t);
                    mine.pop_back();
                }
                // Plain blocks are mixed in so that the process-wide count is changed from several
                // threads too, not just the pool's.
                FreeVec(AllocVec(8, MEMF_ANY));
            }
            for (APTR b : mine)
                FreePooled(pool, b, 16 + t);
        });
    }
    // The threads must be finished before the count is read and the pool is deleted, as they use
    // it up to their last free.
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(PoolLiveBlocks(pool), 0u);
    FreeSysObject(ASOT_MEMPOOL, pool);
}

// ---------------------------------------------------------------- failure injection

// Each kind of allocation the process-wide injection must reach.
enum class Kind { Vec, VecTags, Pool, Pooled };

class ProcessInjection : public Memory, public ::testing::WithParamInterface<Kind> {
protected:
    void SetUp() override
    {
        // The base class goes first so that its baselines leave out the pool made next. That pool
        // also exists before a test arms an injection, so making it doesn't use up a count.
        Memory::SetUp();
        pool = NewPool();
        ASSERT_NE(pool, nullptr);
    }
    void TearDown() override
    {
        // Order matters: pooled blocks need their pool alive to be freed, and the base class
        // compares the counts last, when everything has been returned.
        for (APTR p : made)
            Free(p);
        FreeSysObject(ASOT_MEMPOOL, pool);
        Memory::TearDown();
    }
    APTR Alloc()
    {
        APTR p = nullptr;
        switch (GetParam()) {
        case Kind::Vec: p = AllocVec(32, MEMF_ANY); break;
        case Kind::VecTags: p = AllocVecTags(32, AVT_Type, MEMF_SHARED); break;
        case Kind::Pool: p = NewPool(); break;
        case Kind::Pooled: p = AllocPooled(pool, 32); break;
        }
        // A null from an injected failure is not recorded, so TearDown frees just what was really
        // obtained.
        if (p)
            made.push_back(p);
        return p;
    }
    // Must mirror Alloc case by case. The 32 given to FreePooled has to equal the size allocated
    // there, or the call aborts.
    void Free(APTR p)
    {
        switch (GetParam()) {
        case Kind::Vec:
        case Kind::VecTags: FreeVec(p); break;
        case Kind::Pool: FreeSysObject(ASOT_MEMPOOL, p); break;
        case Kind::Pooled: FreePooled(pool, p, 32); break;
        }
    }
    APTR pool = nullptr;
    std::vector<APTR> made;
};

TEST_P(ProcessInjection, TheNthAllocationFailsOnce)
{
    // The counter is not reset for a test, so the check below uses the difference: four successes
    // and one failure make 5. For Kind::Pool this also means that creating a pool counts as one
    // allocation.
    size_t start = ExecAllocationCount();
    ExecFailAllocation(nullptr, 3);
    EXPECT_NE(Alloc(), nullptr);
    EXPECT_NE(Alloc(), nullptr);
    EXPECT_EQ(Alloc(), nullptr);
    EXPECT_NE(Alloc(), nullptr) << "the injection must be one-shot";
    EXPECT_NE(Alloc(), nullptr);
    EXPECT_EQ(ExecAllocationCount() - start, 5u) << "failed attempts count too";
}

TEST_P(ProcessInjection, ZeroSwitchesItOff)
{
    ExecFailAllocation(nullptr, 1);
    ExecFailAllocation(nullptr, 0);
    EXPECT_NE(Alloc(), nullptr);
    // Arming again after the switch-off must work, with the count starting afresh: 1 fails the
    // very next allocation.
    ExecFailAllocation(nullptr, 1);
    EXPECT_EQ(Alloc(), nullptr);
}

std::string KindName(const ::testing::TestParamInfo<Kind> &info)
{
    // Indexed by the enum's value, so the names must stay in the order of Kind, and a new kind
    // needs an entry at the same position.
    static const char *const names[] = {"AllocVec", "AllocVecTags", "AllocSysObject", "AllocPooled"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Memory, ProcessInjection, ::testing::Values(Kind::Vec, Kind::VecTags, Kind::Pool, Kind::Pooled),
                         KindName);

TEST_F(Memory, PoolInjectionCountsOnlyThatPool)
{
    APTR a = NewPool("a");
    APTR b = NewPool("b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // a1 is the pool's first allocation, so the next one from a is the second and fails, however
    // many blocks come from elsewhere in between.
    ExecFailAllocation(a, 2);
    APTR a1 = AllocPooled(a, 8);
    APTR b1 = AllocPooled(b, 8);  // neither of these moves the pool's count
    APTR v1 = AllocVec(8, MEMF_ANY);
    APTR b2 = AllocPooled(b, 8);
    EXPECT_NE(a1, nullptr);
    EXPECT_NE(b1, nullptr);
    EXPECT_NE(v1, nullptr);
    EXPECT_NE(b2, nullptr);
    EXPECT_EQ(AllocPooled(a, 8), nullptr);
    EXPECT_NE(AllocPooled(a, 8), nullptr) << "the injection must be one-shot";
    // a1 and the block from the last call, whose pointer is not kept. Both are released when the
    // pool is deleted.
    EXPECT_EQ(PoolLiveBlocks(a), 2u);
    FreeVec(v1);
    FreeSysObject(ASOT_MEMPOOL, a);
    FreeSysObject(ASOT_MEMPOOL, b);
}

TEST_F(Memory, PoolAndProcessInjectionsRunSideBySide)
{
    APTR pool = NewPool();
    ASSERT_NE(pool, nullptr);
    // The first AllocPooled advances both counts: it is the pool's first, which fails, and the
    // process's first. That makes the AllocVec after it the process's second. An attempt failed by
    // the pool's injection must therefore still count for the process.
    ExecFailAllocation(pool, 1);
    ExecFailAllocation(nullptr, 2);
    EXPECT_EQ(AllocPooled(pool, 8), nullptr);  // the pool's first
    EXPECT_EQ(AllocVec(8, MEMF_ANY), nullptr);  // the process's second
    EXPECT_NE(AllocPooled(pool, 8), nullptr);
    ExecFailAllocation(pool, 1);
    ExecFailAllocation(pool, 0);
    EXPECT_NE(AllocPooled(pool, 8), nullptr);
    EXPECT_EQ(PoolLiveBlocks(pool), 2u);
    FreeSysObject(ASOT_MEMPOOL, pool);
}

// ---------------------------------------------------------------- caller faults

using MemoryDeathTest = Memory;

// GoogleTest runs suites whose name ends in DeathTest ahead of the others, so these fork before
// the threaded test has started any threads.
TEST_F(MemoryDeathTest, FreePooledWithAnotherSizeAborts)
{
    APTR pool = NewPool();
    APTR b = AllocPooled(pool, 64);
    // The statement runs in a child process that dies. In the parent the block is still live, so
    // it can be tried again with 65 and finally freed with the right size.
    EXPECT_DEATH(FreePooled(pool, b, 63), "size 63 given, block was allocated with 64");
    EXPECT_DEATH(FreePooled(pool, b, 65), "allocated with 64");
    FreePooled(pool, b, 64);
    FreeSysObject(ASOT_MEMPOOL, pool);
}

TEST_F(MemoryDeathTest, FreeingIntoTheWrongPlaceAborts)
{
    APTR a = NewPool();
    APTR b = NewPool();
    APTR inA = AllocPooled(a, 16);
    APTR vec = AllocVec(16, MEMF_ANY);
    // Each mismatch has its own message: a block of a given to pool b, a pooled block given to
    // FreeVec, and an AllocVec block given to a pool.
    EXPECT_DEATH(FreePooled(b, inA, 16), "another pool");
    EXPECT_DEATH(FreeVec(inA), "belongs to a memory pool");
    EXPECT_DEATH(FreePooled(a, vec, 16), "comes from AllocVec");
    FreeVec(vec);
    FreeSysObject(ASOT_MEMPOOL, a);
    FreeSysObject(ASOT_MEMPOOL, b);
}

TEST_F(MemoryDeathTest, DoubleFreeAborts)
{
    // With AddressSanitizer the second free is reported by it first.
    EXPECT_DEATH(
        {
            APTR p = AllocVec(48, MEMF_ANY);
            FreeVec(p);
            FreeVec(p);
        },
        "not a live block|use-after-free");
    // The pool is made inside the statement and so exists in the child alone. The parent has
    // nothing to free and its counts stay at the baseline.
    EXPECT_DEATH(
        {
            APTR pool = NewPool();
            APTR p = AllocPooled(pool, 48);
            FreePooled(pool, p, 48);
            FreePooled(pool, p, 48);
        },
        "not a live block|use-after-free");
}

}  // namespace
