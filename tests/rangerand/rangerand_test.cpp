// RangeRand: results stay in range, a seed fixes the sequence, fresh seeds
// give different sequences (multipart boundaries of two fetches differ).
#include "amiga/rangerand.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// Each call seeds a state of its own, so nothing carries over between draws and two results with
// the same max can be compared element by element.
std::vector<ULONG> Draw(ULONG seed, ULONG max, int n)
{
    RangeRandState s{};
    RangeRandSeed(&s, seed);
    std::vector<ULONG> out;
    for (int i = 0; i < n; ++i)
        out.push_back(RangeRand(&s, max));
    return out;
}

TEST(RangeRand, StaysBelowTheLimitAndCoversIt)
{
    for (ULONG max : {2u, 10u, 10000u, 65535u, 0xFFFFFFFFu}) {
        std::set<ULONG> seen;
        for (ULONG v : Draw(12345, max, 4000)) {
            ASSERT_LT(v, max);
            seen.insert(v);
        }
        // Below 4000, more than max - 1 distinct values means every one: for 10, that is all of 0
        // to 9. Larger limits only need over 3000 distinct values in 4000 draws.
        EXPECT_GT(seen.size(), max < 4000 ? max - 1 : 3000u) << max;
    }
    RangeRandState s{};
    EXPECT_EQ(RangeRand(&s, 0), 0u);
    EXPECT_EQ(RangeRand(&s, 1), 0u);
}

TEST(RangeRand, TheSeedFixesTheSequenceAndFreshSeedsDiffer)
{
    EXPECT_EQ(Draw(7, 65535, 8), Draw(7, 65535, 8));
    EXPECT_NE(Draw(7, 65535, 8), Draw(8, 65535, 8));
    int salt = 0;
    // Both calls pass the same address, so the argument alone can't make the seeds differ.
    ULONG a = RangeRandFreshSeed(&salt), b = RangeRandFreshSeed(&salt);
    EXPECT_NE(a, b);
    EXPECT_NE(Draw(a, 65535, 3), Draw(b, 65535, 3));
}

}  // namespace
