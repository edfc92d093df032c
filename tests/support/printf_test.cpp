// Formatting into buffers: the unbounded forms and the bounded ones, which
// must never write past the size they are given.
#include "support/cvsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Checks formatting into buffers for three things: the text produced, the length returned, and the
// bytes left untouched. Buffers are filled with a known byte beforehand, so a write past the
// terminator shows. The bounded tests share a fixture whose array is longer than the largest size
// passed, and they expect the return value to be the length of the whole text, even when it was
// cut.
TEST(SPrintf, FormatsInlineValues)
{
    char buf[128];
    std::memset(buf, 'X', sizeof buf);
    // As a 32-bit value -5 prints under %lu as 2^32 - 5 = 4294967291, while %lld has to consume a
    // full 64-bit argument: -1 * 2^40 = -1099511627776.
    ULONG n = CV_SPrintf(buf, "%s=%ld (%lu) %lld", "size", -5, static_cast<LONG>(-5), static_cast<QUAD>(-1) << 40);
    EXPECT_STREQ(buf, "size=-5 (4294967291) -1099511627776");
    EXPECT_EQ(n, std::strlen(buf));
    // buf[n] holds the NUL, so n + 1 is the first byte that must keep the fill.
    EXPECT_EQ(buf[n + 1], 'X');

    EXPECT_EQ(CV_SPrintf(buf, "plain"), 5u);
    EXPECT_STREQ(buf, "plain");
    EXPECT_EQ(CV_SPrintf(buf, ""), 0u);
    EXPECT_STREQ(buf, "");
}

TEST(SPrintf, VectorFormMatchesInlineForm)
{
    const FmtArg args[] = {FmtArg("GET"), FmtArg(200u), FmtArg(0xBEEF)};
    char a[64], b[64];
    ULONG na = CV_VSPrintf(a, "%s %lu %lx", args, 3);
    ULONG nb = CV_SPrintf(b, "%s %lu %lx", "GET", 200u, 0xBEEF);
    EXPECT_STREQ(a, "GET 200 beef");
    EXPECT_STREQ(a, b);
    EXPECT_EQ(na, nb);
}

class BoundedPrintf : public ::testing::Test {
protected:
    static constexpr size_t kRoom = 32;
    static constexpr char kGuard = '\x5A';
    void SetUp() override { std::memset(area, kGuard, sizeof area); }
    // Everything from size on must be untouched.
    void ExpectUntouchedFrom(size_t size)
    {
        for (size_t i = size; i < sizeof area; ++i)
            ASSERT_EQ(area[i], kGuard) << "byte " << i << " written";
    }
    // The eight bytes beyond kRoom keep an overrun at the largest size inside the array, where the
    // guard check sees it.
    char area[kRoom + 8];
};

TEST_F(BoundedPrintf, CutsAtSizeAndReportsWantedLength)
{
    const std::string full = "host=example.invalid port=8080";
    // The full text has 30 characters, so size 30 loses the last one, 31 fits exactly and 32
    // leaves one byte spare.
    for (ULONG size : {1u, 2u, 5u, 30u, 31u, 32u}) {
        SetUp();
        ULONG wanted = CV_SNPrintf(area, size, "host=%s port=%ld", "example.invalid", 8080);
        EXPECT_EQ(wanted, full.size()) << size;
        std::string expect = full.substr(0, size - 1);
        EXPECT_STREQ(area, expect.c_str()) << size;
        ExpectUntouchedFrom(size);
    }
}

TEST_F(BoundedPrintf, SizeZeroWritesNothing)
{
    EXPECT_EQ(CV_SNPrintf(area, 0, "%s", "anything"), 8u);
    ExpectUntouchedFrom(0);
    // With size 0 the destination may be null, which lets a caller measure a text first.
    EXPECT_EQ(CV_SNPrintf(nullptr, 0, "%ld", 12345), 5u);
}

TEST_F(BoundedPrintf, LongArgumentsAndWidthsStayInside)
{
    std::string outside(1000, 'q');
    ULONG wanted = CV_SNPrintf(area, kRoom, "[%s]", outside.c_str());
    EXPECT_EQ(wanted, 1002u);
    EXPECT_EQ(std::strlen(area), kRoom - 1);
    ExpectUntouchedFrom(kRoom);

    SetUp();
    // Left-justified in 500 columns, '1' is followed by 499 blanks, and the bar makes 501.
    wanted = CV_SNPrintf(area, kRoom, "%-500ld|", 1);
    EXPECT_EQ(wanted, 501u);
    EXPECT_EQ(area[0], '1');
    EXPECT_EQ(area[kRoom - 1], '\0');
    ExpectUntouchedFrom(kRoom);
}

TEST_F(BoundedPrintf, ExactFitKeepsWholeText)
{
    ULONG wanted = CV_SNPrintf(area, 6, "%s", "abcde");
    EXPECT_EQ(wanted, 5u);
    EXPECT_STREQ(area, "abcde");
    ExpectUntouchedFrom(6);
}

}  // namespace
