// The build lane a test program came from is visible in its machine facts:
// byte order, pointer width, the signedness of char. These are checked at run
// time on purpose, from values the compiler cannot fold away, so that a binary
// built for the wrong machine (or run on the wrong one) fails here first.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>

#include "exec/types.h"

#if defined(__linux__)
#include <sys/auxv.h>
#endif
#if defined(__powerpc__)
#include <asm/cputable.h>
#endif

#ifndef CV_EXPECT_TARGET
#error "CV_EXPECT_TARGET must be set by tests/lane/links.cmake"
#endif

namespace {

// volatile keeps the probes honest: the answer comes from the memory of the
// machine that runs the program.
bool StoresBigEndian() {
    volatile uint32_t word = 0x01020304u;
    unsigned char bytes[4];
    std::memcpy(bytes, const_cast<const uint32_t *>(&word), sizeof bytes);
    return bytes[0] == 0x01 && bytes[1] == 0x02 && bytes[2] == 0x03 && bytes[3] == 0x04;
}

bool StoresLittleEndian() {
    volatile uint32_t word = 0x01020304u;
    unsigned char bytes[4];
    std::memcpy(bytes, const_cast<const uint32_t *>(&word), sizeof bytes);
    return bytes[0] == 0x04 && bytes[3] == 0x01;
}

bool CharIsUnsigned() {
    volatile unsigned char raw = 0xFF;
    char c = static_cast<char>(raw);
    return static_cast<int>(c) == 255;
}

#if CV_EXPECT_TARGET

TEST(TargetLane, IsBigEndian) {
    EXPECT_TRUE(StoresBigEndian());
    EXPECT_FALSE(StoresLittleEndian());
}

TEST(TargetLane, PointersAndWordsAreFourBytes) {
    EXPECT_EQ(sizeof(void *), 4u);
    EXPECT_EQ(sizeof(IPTR), 4u);
    EXPECT_EQ(sizeof(long), 4u);
    EXPECT_EQ(CV_TARGET_LAYOUT, 1);
}

TEST(TargetLane, CharIsUnsigned) {
    EXPECT_TRUE(CharIsUnsigned());
    EXPECT_EQ(CHAR_MIN, 0);
}

TEST(TargetLane, IsPowerPC) {
#if defined(__powerpc__) && !defined(__powerpc64__)
    SUCCEED();
#else
    ADD_FAILURE() << "the target lane was not built by the 32-bit PowerPC compiler";
#endif
}

#if defined(__powerpc__)
extern "C" int cv_lane_altivec_built();
extern "C" void cv_lane_altivec_add4(const int *a, const int *b, int *out);

// The lane's emulator plays a G4, so the AltiVec paths must be taken there;
// the baseline build itself must not assume the unit.
TEST(TargetLane, AltiVecIsDetectedAtRunTime) {
    EXPECT_NE(getauxval(AT_HWCAP) & PPC_FEATURE_HAS_ALTIVEC, 0ul);
}

TEST(TargetLane, MarkedSourceRunsOnTheVectorUnit) {
    ASSERT_EQ(cv_lane_altivec_built(), 1);
    ASSERT_NE(getauxval(AT_HWCAP) & PPC_FEATURE_HAS_ALTIVEC, 0ul);
    alignas(16) int a[4] = {1, -2, 0x7FFF0000, 40};
    alignas(16) int b[4] = {10, 2, 0x0000FFFF, -41};
    alignas(16) int sum[4] = {};
    cv_lane_altivec_add4(a, b, sum);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(sum[i], a[i] + b[i]) << "lane " << i;
}

TEST(TargetLane, BaselineIsBuiltWithoutAltiVec) {
#if defined(__ALTIVEC__)
    ADD_FAILURE() << "the whole program was built for AltiVec; only marked sources may be";
#else
    SUCCEED();
#endif
}
#endif

#else  // native lane

TEST(NativeLane, IsLittleEndian) {
    EXPECT_TRUE(StoresLittleEndian());
    EXPECT_FALSE(StoresBigEndian());
}

TEST(NativeLane, PointersAreEightBytes) {
    EXPECT_EQ(sizeof(void *), 8u);
    EXPECT_EQ(sizeof(IPTR), 8u);
    EXPECT_EQ(CV_TARGET_LAYOUT, 0);
}

#if defined(__x86_64__)
TEST(NativeLane, CharIsSigned) {
    EXPECT_FALSE(CharIsUnsigned());
    EXPECT_LT(CHAR_MIN, 0);
}
#endif

#endif

}  // namespace
