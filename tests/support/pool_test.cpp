// Pooled blocks and pooled string copies against a real exec pool, with its
// block accounting and failure injection.
#include "support/cvsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Checks the pooled block and string helpers by their effects: the size word in front of a block,
// the text a field holds and the number of blocks still live. SetUp gives each test a pool of its
// own. ExecFailAllocation arms a failure just before the call that should meet it, and Live() then
// shows whether a block was leaked, kept or freed. The tests also fix how the update and replace
// helpers differ in what becomes of the old text.
class PoolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The block sizes tested below, 1000 and 5000 among them, fall on both sides of the
        // 1024-byte threshold, and the largest exceeds a 4096-byte puddle.
        pool = AllocSysObjectTags(ASOT_MEMPOOL, ASOPOOL_Puddle, 4096, ASOPOOL_Threshold, 1024);
        ASSERT_NE(pool, nullptr);
    }
    void TearDown() override
    {
        // Disarms a failure that a test left unused. Blocks still live go with the pool, so a test
        // may end without freeing them.
        ExecFailAllocation(pool, 0);
        FreeSysObject(ASOT_MEMPOOL, pool);
    }
    size_t Live() const { return PoolLiveBlocks(pool); }
    APTR pool = nullptr;
};

// Reads the four bytes right before the block. The header may be wider than that, but its last
// word holds the size. memcpy keeps the read free of alignment and aliasing rules.
ULONG SizeWord(APTR block)
{
    ULONG word;
    std::memcpy(&word, static_cast<UBYTE *>(block) - 4, 4);
    return word;
}

TEST_F(PoolTest, BlockCarriesItsTotalSizeAndFreesByIt)
{
    // FreePooled aborts on a size other than the one allocated, so freeing
    // each block proves the stored word.
    for (ULONG size : {0u, 1u, 3u, 4u, 17u, 1000u, 5000u}) {
        APTR block = CV_AllocVecPooled(pool, size);
        ASSERT_NE(block, nullptr) << size;
        // The stored size includes the header: with a header of 4, a request for 17 bytes stores
        // 21. A request for 0 still gives a block of its own.
        EXPECT_EQ(SizeWord(block), size + CV_POOLED_HEADER) << size;
        EXPECT_EQ(reinterpret_cast<IPTR>(block) % CV_POOLED_HEADER, 0u) << size;
        // Writes every byte asked for, so a block that is too short could damage its neighbours or
        // the pool's accounting.
        std::memset(block, 0xA5, size);
        EXPECT_EQ(Live(), 1u);
        CV_FreeVecPooled(pool, block);
        EXPECT_EQ(Live(), 0u);
    }
}

TEST_F(PoolTest, HeaderIsOneWordOnTheTarget)
{
    if (sizeof(void *) == 4)
        EXPECT_EQ(CV_POOLED_HEADER, 4u);
    else
        EXPECT_EQ(CV_POOLED_HEADER % alignof(void *), 0u);
}

TEST_F(PoolTest, AllocationFailuresGiveNull)
{
    ExecFailAllocation(pool, 1);
    EXPECT_EQ(CV_AllocVecPooled(pool, 10), nullptr);
    // The failure armed above is used up by now, so this null comes from the size itself. Adding
    // the header wraps in 32 bits: with a header of 4 the sum would be 3, and a tiny block would
    // pass for a huge one.
    EXPECT_EQ(CV_AllocVecPooled(pool, 0xFFFFFFFFu), nullptr);
    // One armed failure covers one allocation, so it is armed again before each call.
    ExecFailAllocation(pool, 1);
    const char bytes[] = {1, 2, 3};
    EXPECT_EQ(CV_DupVecPooled(pool, bytes, sizeof bytes), nullptr);
    ExecFailAllocation(pool, 1);
    EXPECT_EQ(CV_StrDupPooled(pool, "text"), nullptr);
    ExecFailAllocation(pool, 1);
    EXPECT_EQ(CV_StrDupSpanPooled(pool, "a;b", ";"), nullptr);
    EXPECT_EQ(Live(), 0u);
}

TEST_F(PoolTest, CopiesHoldTheirSource)
{
    // The zero in front shows that the copy goes by the length given and does not stop as a string
    // copy would.
    const UBYTE bytes[] = {0, 1, 0xFF, 0x80, 7};
    auto *dup = static_cast<UBYTE *>(CV_DupVecPooled(pool, bytes, sizeof bytes));
    ASSERT_NE(dup, nullptr);
    EXPECT_EQ(std::memcmp(dup, bytes, sizeof bytes), 0);
    EXPECT_EQ(SizeWord(dup), sizeof bytes + CV_POOLED_HEADER);

    const char text[] = "pooled";
    STRPTR copy = CV_StrDupPooled(pool, text);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, text);
    EXPECT_STREQ(copy, text);
    // sizeof counts the final NUL, so "pooled" takes 7 bytes and the header.
    EXPECT_EQ(SizeWord(copy), sizeof text + CV_POOLED_HEADER);

    STRPTR empty = CV_StrDupPooled(pool, "");
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    // A successful copy of "" is a block of the pool, not the shared empty string that stands in
    // after a failure.
    EXPECT_FALSE(CV_IsSharedEmpty(empty));

    CV_FreeVecPooled(pool, dup);
    CV_FreeVecPooled(pool, copy);
    CV_FreeVecPooled(pool, empty);
    EXPECT_EQ(Live(), 0u);
}

TEST_F(PoolTest, SpanCopyStopsAtFirstSetCharacter)
{
    struct Case {
        const char *text, *set, *want;
    } cases[] = {
        {"host:80/path", ":/", "host"}, {"no-delims", ";", "no-delims"}, {";lead", ";", ""},
        {"", ";", ""},                  {"abc", "", "abc"},              {"a b", " \t", "a"},
    };
    for (const Case &c : cases) {
        // Any character of the set ends the copy: "host:80/path" with ":/" stops at the colon. An
        // empty set never matches, so the whole text is copied.
        STRPTR copy = CV_StrDupSpanPooled(pool, c.text, c.set);
        ASSERT_NE(copy, nullptr) << c.text;
        EXPECT_STREQ(copy, c.want) << c.text;
        // The block is sized for the part copied, not for the source: "host" takes 5 bytes and the
        // header, though the source has 12 characters.
        EXPECT_EQ(SizeWord(copy), std::strlen(c.want) + 1 + CV_POOLED_HEADER);
        CV_FreeVecPooled(pool, copy);
    }
    EXPECT_EQ(Live(), 0u);
}

TEST_F(PoolTest, OrEmptyNeverGivesNull)
{
    STRPTR copy = CV_StrDupPooledOrEmpty(pool, "kept");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "kept");
    EXPECT_FALSE(CV_IsSharedEmpty(copy));
    CV_FreeVecPooled(pool, copy);

    ExecFailAllocation(pool, 1);
    STRPTR a = CV_StrDupPooledOrEmpty(pool, "lost");
    ExecFailAllocation(pool, 1);
    STRPTR b = CV_StrDupPooledOrEmpty(pool, "also lost");
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a, "");
    // Both failures give the same address, so CV_IsSharedEmpty can tell a lost copy from an empty
    // text that was really copied.
    EXPECT_EQ(a, b);
    EXPECT_TRUE(CV_IsSharedEmpty(a));
    // A field holding it goes through the usual free without harm.
    CV_FreeVecPooled(pool, a);
    EXPECT_EQ(Live(), 0u);
}

TEST_F(PoolTest, UpdateWithEqualTextAllocatesNothing)
{
    STRPTR field = CV_StrDupPooled(pool, "same");
    ASSERT_NE(field, nullptr);
    STRPTR before = field;
    // Counted after the first copy, so any allocation made by the update itself would show.
    size_t allocations = ExecAllocationCount();
    const char other[] = "same";  // equal text, another address
    EXPECT_EQ(CV_StrUpdatePooled(pool, &field, other), 1);
    EXPECT_EQ(field, before);
    EXPECT_EQ(ExecAllocationCount(), allocations);
    EXPECT_EQ(Live(), 1u);
}

TEST_F(PoolTest, UpdateWithNewTextLeavesOldTextInPool)
{
    STRPTR field = CV_StrDupPooled(pool, "old");
    STRPTR old = field;
    EXPECT_EQ(CV_StrUpdatePooled(pool, &field, "new"), 1);
    EXPECT_NE(field, old);
    EXPECT_STREQ(field, "new");
    EXPECT_STREQ(old, "old");  // still valid: others may point at it
    // The old block is not freed by the update and lasts as long as the pool. A field updated
    // often therefore makes the pool grow.
    EXPECT_EQ(Live(), 2u);
}

TEST_F(PoolTest, UpdateFailureEmptiesFieldAndNextUpdateCopies)
{
    STRPTR field = CV_StrDupPooled(pool, "old");
    ExecFailAllocation(pool, 1);
    EXPECT_EQ(CV_StrUpdatePooled(pool, &field, "new"), 0);
    // The failed update does not keep the old text in the field, unlike CV_StrReplacePooled, so a
    // caller has to expect null here.
    EXPECT_EQ(field, nullptr);

    // The NULL field is never taken for an equal text.
    EXPECT_EQ(CV_StrUpdatePooled(pool, &field, "new"), 1);
    ASSERT_NE(field, nullptr);
    EXPECT_STREQ(field, "new");

    STRPTR unset = nullptr;
    // An unset field and an empty text count as different, so null becomes a real empty copy.
    EXPECT_EQ(CV_StrUpdatePooled(pool, &unset, ""), 1);
    ASSERT_NE(unset, nullptr);
    EXPECT_STREQ(unset, "");
}

TEST_F(PoolTest, ReplaceFreesOldTextOnlyOnSuccess)
{
    STRPTR field = nullptr;
    STRPTR first = CV_StrReplacePooled(pool, &field, "first");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(field, first);
    EXPECT_STREQ(field, "first");
    EXPECT_EQ(Live(), 1u);

    ExecFailAllocation(pool, 1);
    EXPECT_EQ(CV_StrReplacePooled(pool, &field, "second"), nullptr);
    // The new copy is made before anything is given up, so after a failure the field still points
    // at its old, live block.
    EXPECT_EQ(field, first);
    EXPECT_STREQ(field, "first");
    EXPECT_EQ(Live(), 1u);

    STRPTR second = CV_StrReplacePooled(pool, &field, "second");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(field, second);
    EXPECT_STREQ(field, "second");
    EXPECT_EQ(Live(), 1u);

    // The field's own text as the new one: copied before the old one goes.
    STRPTR third = CV_StrReplacePooled(pool, &field, field);
    ASSERT_NE(third, nullptr);
    EXPECT_STREQ(field, "second");
    EXPECT_EQ(Live(), 1u);
    CV_FreeVecPooled(pool, field);
    EXPECT_EQ(Live(), 0u);
}

// The element function gets only the pool and the element, so the order of the calls has to be
// recorded outside it. Tests clear this before use.
std::vector<APTR> freedElements;
void RecordAndFree(APTR pool, APTR element)
{
    freedElements.push_back(element);
    CV_FreeVecPooled(pool, element);
}

TEST_F(PoolTest, FreeArrayFreesElementsInOrderThenArray)
{
    // A null array is accepted and leaves nothing to do.
    CV_FreeArrayPooled(pool, nullptr, RecordAndFree);

    // Three elements and the null that ends the list. With the array's own block that makes the
    // four live blocks counted below.
    auto **array = static_cast<APTR *>(CV_AllocVecPooled(pool, 4 * sizeof(APTR)));
    ASSERT_NE(array, nullptr);
    std::vector<APTR> made;
    for (int i = 0; i < 3; ++i) {
        array[i] = CV_StrDupPooled(pool, "element");
        made.push_back(array[i]);
    }
    array[3] = nullptr;
    EXPECT_EQ(Live(), 4u);
    freedElements.clear();
    CV_FreeArrayPooled(pool, array, RecordAndFree);
    // Equal vectors mean that each element was passed once and in array order, and that the null
    // at the end was not passed on.
    EXPECT_EQ(freedElements, made);
    EXPECT_EQ(Live(), 0u);

    // The plain block free serves as the element function too.
    auto **texts = static_cast<APTR *>(CV_AllocVecPooled(pool, 2 * sizeof(APTR)));
    texts[0] = CV_StrDupPooled(pool, "x");
    texts[1] = nullptr;
    CV_FreeArrayPooled(pool, texts, CV_FreeVecPooled);
    EXPECT_EQ(Live(), 0u);
}

}  // namespace
