// Tag list walking, look-ups, unique numbers and hooks.
#include "utility/utility.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The arrays below mix real items with ignore, skip, jump and end controls, and several put a T9
// item where a correct walk never arrives, so a misread control shows up as an extra pair. The
// same arrays serve the parameterised walk through NextTagItem and the look-ups by FindTagItem and
// GetTagData. The last tests check UniqueID and CallHookPkt, the latter with a hook that records
// its arguments through h_Data.
constexpr Tag T1 = TAG_USER + 1, T2 = TAG_USER + 2, T3 = TAG_USER + 3, T9 = TAG_USER + 9;

// The chain is built from its end: middle stores the address of tail, and chained stores that of
// middle.
const IPTR tail[] = {T3, 30, TAG_DONE, 0, T9, 99};
const IPTR middle[] = {TAG_IGNORE, 0, T2, 20, TAG_MORE, reinterpret_cast<IPTR>(tail), T9, 99};

const IPTR plain[] = {T1, 10, T2, 20, TAG_DONE, 0, T9, 99};
// T9 sits in the data word of an ignored item, so a walker that moved on by one word instead of a
// pair would take it for a tag.
const IPTR ignored[] = {TAG_IGNORE, T9, T1, 10, TAG_IGNORE, 0, TAG_DONE, 0};
// A skip of 2 passes over the control item and the two T9 items after it, so the walk resumes at
// T1.
const IPTR skipped[] = {TAG_SKIP, 2, T9, 99, T9, 98, T1, 10, TAG_DONE, 0};
const IPTR skipNone[] = {TAG_SKIP, 0, T1, 10, TAG_DONE, 0};
const IPTR chained[] = {T1, 10, TAG_MORE, reinterpret_cast<IPTR>(middle), T9, 99};
// TAG_MORE with a null address ends the list just as TAG_DONE does.
const IPTR moreNull[] = {T1, 10, TAG_MORE, 0, T9, 99};
const IPTR empty[] = {TAG_DONE, 0, T9, 99};

struct WalkCase {
    const char *name;
    const IPTR *words;
    std::vector<IPTR> pairs;  // tag, data, tag, data ...
};

class TagWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(TagWalk, YieldsOnlyTheRealItemsInOrder)
{
    const WalkCase &c = GetParam();
    const TagItem *state = AsTagList(c.words);
    std::vector<IPTR> seen;
    // NextTagItem keeps its place in state, which it moves on by itself and sets to null at the
    // end of the list.
    while (TagItem *item = NextTagItem(&state)) {
        seen.push_back(item->ti_Tag);
        seen.push_back(item->ti_Data);
    }
    EXPECT_EQ(seen, c.pairs);
    EXPECT_EQ(state, nullptr);
    EXPECT_EQ(NextTagItem(&state), nullptr);  // stays at the end
}

INSTANTIATE_TEST_SUITE_P(Lists, TagWalk,
    ::testing::Values(WalkCase{"plain", plain, {T1, 10, T2, 20}},
        WalkCase{"ignore", ignored, {T1, 10}},
        WalkCase{"skip", skipped, {T1, 10}},
        WalkCase{"skipNone", skipNone, {T1, 10}},
        WalkCase{"chained", chained, {T1, 10, T2, 20, T3, 30}},
        WalkCase{"moreNull", moreNull, {T1, 10}},
        WalkCase{"empty", empty, {}},
        WalkCase{"null", nullptr, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TagLookup, FindsThroughChainsButNotInSkippedOrEndedItems)
{
    const TagItem *list = AsTagList(chained);
    TagItem *t3 = FindTagItem(T3, list);
    ASSERT_NE(t3, nullptr);
    // Compares addresses: the look-up returns the item inside the tail array, not a copy of it.
    EXPECT_EQ(t3, AsTagList(tail));
    EXPECT_EQ(FindTagItem(T9, list), nullptr);
    EXPECT_EQ(FindTagItem(T9, AsTagList(skipped)), nullptr);
    EXPECT_EQ(FindTagItem(TAG_IGNORE, AsTagList(ignored)), nullptr);
    EXPECT_EQ(FindTagItem(T1, nullptr), nullptr);
}

TEST(TagLookup, GetTagDataFallsBackOnlyWhenAbsent)
{
    const IPTR zero[] = {T1, 0, TAG_DONE, 0};
    EXPECT_EQ(GetTagData(T2, 7, AsTagList(chained)), 20u);
    EXPECT_EQ(GetTagData(T9, 7, AsTagList(chained)), 7u);
    EXPECT_EQ(GetTagData(T1, 7, AsTagList(zero)), 0u);  // a present 0 is a value
    EXPECT_EQ(GetTagData(T1, 7, nullptr), 7u);
    const int negative = -2;
    auto words = MakeTags(T1, negative);
    // The int must be sign-extended on its way into the wider IPTR, or the cast back to signed
    // would give a large positive number.
    EXPECT_EQ(SIPTR(GetTagData(T1, 0, AsTagList(words.data()))), -2);
}

TEST(Utility, UniqueIDsDifferAndAreNotZero)
{
    ULONG a = UniqueID(), b = UniqueID();
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);
}

IPTR RecordingHook(Hook *hook, APTR object, APTR message)
{
    // h_Data carries the caller's vector, which lets a plain function record into a local of the
    // test.
    auto *seen = static_cast<std::vector<APTR> *>(hook->h_Data);
    seen->push_back(object);
    seen->push_back(message);
    return 0x55;
}

TEST(Utility, CallHookPktPassesHookObjectAndMessage)
{
    std::vector<APTR> seen;
    Hook hook = {{nullptr, nullptr}, RecordingHook, nullptr, &seen};
    int object = 0, message = 0;
    EXPECT_EQ(CallHookPkt(&hook, &object, &message), 0x55u);
    EXPECT_EQ(seen, (std::vector<APTR>{&object, &message}));
    // A null hook is accepted and yields 0, without any call.
    EXPECT_EQ(CallHookPkt(nullptr, &object, &message), 0u);
}

}  // namespace
