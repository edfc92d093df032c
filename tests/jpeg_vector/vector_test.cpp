// The JPEG codec's IDCT, colour conversion and upsampling routines: the
// scalar references against libjpeg's own arithmetic (written out here as
// libjpeg states it), and the vector forms of this build (AltiVec where the
// CPU has the unit, SSE2 and SSSE3 on x86-64) against the scalar references
// with guard bytes after every row.
#include "codecs/jpeg/jpeg_vector.h"
#include "exec/types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------- rows with guards

constexpr UBYTE kGuard = 0xA5;
// Three 16-byte vectors, so a loop that runs a store or two too far still lands in checked bytes.
constexpr size_t kGuardBytes = 48;

// Rows as the codec's allocator makes them: 16-byte aligned, the width
// rounded up to 32 samples, then guard bytes (or the guards right after
// exactly `bytes` when exact is set).
struct Rows {
    std::vector<UBYTE *> Ptr;
    std::vector<void *> Blocks;
    size_t Used = 0, Span = 0;

    // Span is where the guards start. A row of 40 bytes rounds up to 64, leaving 24 bytes of
    // padding that may be overwritten; with exact the guards start at byte 40.
    Rows(size_t count, size_t bytes, bool exact = false)
    {
        Used = bytes;
        Span = exact ? bytes : (bytes + 31) / 32 * 32;
        for (size_t i = 0; i < count; ++i) {
            void *p = nullptr;
            EXPECT_EQ(posix_memalign(&p, 16, Span + kGuardBytes + 16), 0);
            // The padding gets the guard value too, so two outputs that receive the same stores
            // compare equal over their whole length.
            std::memset(p, kGuard, Span + kGuardBytes + 16);
            Blocks.push_back(p);
            Ptr.push_back(static_cast<UBYTE *>(p));
        }
    }
    ~Rows()
    {
        for (void *p : Blocks)
            std::free(p);
    }
    // The destructor frees Blocks, so a copy would free the same memory twice.
    Rows(const Rows &) = delete;
    UBYTE **Data() { return Ptr.data(); }
    void Fill(std::mt19937 &rng)
    {
        for (UBYTE *r : Ptr)
            for (size_t i = 0; i < Used; ++i)
                r[i] = UBYTE(rng());
    }
    bool GuardsIntact() const
    {
        // The check begins at Span, not at Used, because stores into the padding are allowed.
        for (UBYTE *r : Ptr)
            for (size_t i = Span; i < Span + kGuardBytes; ++i)
                if (r[i] != kGuard)
                    return false;
        return true;
    }
};

// ---------------------------------------------------------------- libjpeg's arithmetic

int Clamp(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// ycc_rgb_convert's tables (SCALEBITS 16, ONE_HALF rounding).
void LibjpegYCC(int y, int cb, int cr, UBYTE out[3])
{
    // Factors are scaled by 65536 and rounded: 1.402 becomes 91881. For Cr 255, x is 127 and
    // (91881 * 127 + 32768) >> 16 is 178, so Y 128 gives 306, clamped to 255.
    constexpr long kOneHalf = 1L << 15;
    auto fix = [](double x) { return long(x * 65536.0 + 0.5); };
    int x = cr - 128, xb = cb - 128;
    int crR = int((fix(1.40200) * x + kOneHalf) >> 16);
    int cbB = int((fix(1.77200) * xb + kOneHalf) >> 16);
    long crG = -fix(0.71414) * x;
    // Green adds two products before a single shift, so the rounding half goes into only one of
    // them; in both it would count twice.
    long cbG = -fix(0.34414) * xb + kOneHalf;
    out[0] = UBYTE(Clamp(y + crR));
    out[1] = UBYTE(Clamp(y + int((cbG + crG) >> 16)));
    out[2] = UBYTE(Clamp(y + cbB));
}

// jpeg_idct_ifast in 32-bit arithmetic, with its range-limit table.
void LibjpegIdct(const int16_t *table, const int16_t *coef, UBYTE out[64])
{
    // The factors have 8 fraction bits: 362 is 1.414 * 256. The shift rounds down, so mul(-1, 362)
    // is -2. A routine has to drop the same bits to match exactly.
    auto mul = [](long v, long c) { return long((v * c) >> 8); };
    long ws[64];
    // Columns first, then rows: because mul drops bits, the other order could give slightly
    // different samples. This pass also dequantises, multiplying each coefficient by its table
    // entry.
    for (int c = 0; c < 8; ++c) {
        long in[8];
        for (int r = 0; r < 8; ++r)
            in[r] = long(coef[r * 8 + c]) * table[r * 8 + c];
        // The even coefficients give t0 to t3 and the odd ones t4 to t7; each value then serves
        // two outputs, once added and once subtracted.
        long t10 = in[0] + in[4], t11 = in[0] - in[4], t13 = in[2] + in[6];
        long t12 = mul(in[2] - in[6], 362) - t13;
        long t0 = t10 + t13, t3 = t10 - t13, t1 = t11 + t12, t2 = t11 - t12;
        long z13 = in[5] + in[3], z10 = in[5] - in[3], z11 = in[1] + in[7], z12 = in[1] - in[7];
        long t7 = z11 + z13, t11b = mul(z11 - z13, 362), z5 = mul(z10 + z12, 473);
        long t10b = mul(z12, 277) - z5, t12b = mul(z10, -669) + z5;
        long t6 = t12b - t7, t5 = t11b - t6, t4 = t10b + t5;
        // The middle pair has its signs the other way round: output 3 is t3 - t4 and output 4 is
        // t3 + t4.
        long o[8] = {t0 + t7, t1 + t6, t2 + t5, t3 - t4, t3 + t4, t2 - t5, t1 - t6, t0 - t7};
        for (int r = 0; r < 8; ++r)
            ws[r * 8 + c] = o[r];
    }
    for (int r = 0; r < 8; ++r) {
        const long *w = ws + r * 8;
        long t10 = w[0] + w[4], t11 = w[0] - w[4], t13 = w[2] + w[6];
        long t12 = mul(w[2] - w[6], 362) - t13;
        long t0 = t10 + t13, t3 = t10 - t13, t1 = t11 + t12, t2 = t11 - t12;
        long z13 = w[5] + w[3], z10 = w[5] - w[3], z11 = w[1] + w[7], z12 = w[1] - w[7];
        long t7 = z11 + z13, t11b = mul(z11 - z13, 362), z5 = mul(z10 + z12, 473);
        long t10b = mul(z12, 277) - z5, t12b = mul(z10, -669) + z5;
        long t6 = t12b - t7, t5 = t11b - t6, t4 = t10b + t5;
        long o[8] = {t0 + t7, t1 + t6, t2 + t5, t3 - t4, t3 + t4, t2 - t5, t1 - t6, t0 - t7};
        for (int c = 0; c < 8; ++c) {
            // range_limit[(x >> 5) & 1023] of libjpeg's post-IDCT table.
            long k = (o[c] >> 5) & 1023;
            // Near the normal range this adds 128 and clamps: o = -32 shifts to -1, k is 1023 and
            // the sample 127. Values far outside wrap instead, so a shifted value of 600 gives 0,
            // not 255.
            out[r * 8 + c] = UBYTE(k < 128 ? k + 128 : k < 512 ? 255 : k < 896 ? 0 : k - 896);
        }
    }
}

// A block as a valid file holds it: the forward DCT of 8x8 samples (smooth,
// edged or pure noise), quantised.
void ValidBlock(std::mt19937 &rng, int16_t *coef, int16_t *table)
{
    uint16_t q[64];
    const int scale = 1 + int(rng() % 8);
    // The steps grow with frequency. At scale 8 the last is 1 + 14 * 8 / 2 = 57, while the first
    // is 1 at any scale.
    for (int i = 0; i < 64; ++i)
        q[i] = uint16_t(1 + (i / 8 + i % 8) * scale / 2);
    JPEG_BuildIFastTable(q, table);
    double s[8][8];
    const int kind = int(rng() % 3);
    const double base = double(rng() % 256), gx = double(int(rng() % 61) - 30), gy = double(int(rng() % 61) - 30);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            double v = kind == 0 ? base + gx * x / 2 + gy * y / 2 : kind == 1 ? (x + y < 7 ? 0 : 255) : rng() % 256;
            // A steep gradient is cut back to 0..255, then shifted to -128..127 as JPEG does
            // before the transform.
            s[y][x] = std::min(255.0, std::max(0.0, v)) - 128;
        }
    static const std::vector<double> cosines = [] {
        // cos(m pi / 16) by rotation (the target's libm uses an instruction
        // the emulator does not know).
        const double c1 = 0.98078528040323044913, s1 = 0.19509032201612826785;
        // The largest index used below is (2 * 7 + 1) * 7 = 105, so 128 entries are enough.
        std::vector<double> m(128);
        double re = 1, im = 0;
        for (int k = 0; k < 128; ++k) {
            m[k] = re;
            // Each step turns the angle by pi / 16. r2 holds the new cosine back until im has been
            // worked out from the old one.
            double r2 = re * c1 - im * s1;
            im = re * s1 + im * c1;
            re = r2;
        }
        std::vector<double> c(64);
        for (int x = 0; x < 8; ++x)
            for (int u = 0; u < 8; ++u)
                c[x * 8 + u] = m[(2 * x + 1) * u];
        return c;
    }();
    // Splitting the transform takes two passes of 512 products instead of 4096 for the direct sum.
    double rows[8][8];  // the transform along x first
    for (int y = 0; y < 8; ++y)
        for (int u = 0; u < 8; ++u) {
            double sum = 0;
            for (int x = 0; x < 8; ++x)
                sum += s[y][x] * cosines[x * 8 + u];
            rows[y][u] = sum;
        }
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
            double sum = 0;
            for (int y = 0; y < 8; ++y)
                sum += rows[y][u] * cosines[y * 8 + v];
            // JPEG's scaling: a flat block of 127 sums to 8128, and 8128 * 0.5 / 4 gives a DC of
            // 1016 before the division by the step.
            double cu = u ? 1 : 0.70710678118654752440, cv = v ? 1 : 0.70710678118654752440;
            double x = sum * cu * cv / 4 / q[v * 8 + u];
            // The cast cuts towards zero, so the half takes the sign of x: -2.6 becomes -3.1 and
            // then -3.
            coef[v * 8 + u] = int16_t(long(x + (x < 0 ? -0.5 : 0.5)));
        }
}

TEST(JpegScalar, ColourConversionEqualsLibjpegsTablesForEveryInput)
{
    UBYTE y[256], cb[256], cr[256], out[3 * 256], want[3];
    for (int i = 0; i < 256; ++i)
        y[i] = UBYTE(i);
    UBYTE *yr = y, *cbr = cb, *crr = cr, *outr = out;
    UBYTE **planes[3] = {&yr, &cbr, &crr};
    // Each row holds all 256 Y values, so 65536 calls cover the 2^24 inputs.
    for (int b = 0; b < 256; ++b)
        for (int r = 0; r < 256; ++r) {
            std::memset(cb, b, sizeof cb);
            std::memset(cr, r, sizeof cr);
            JPEG_YCCToRGB_Scalar(256, planes, 0, &outr, 1);
            for (int v = 0; v < 256; ++v) {
                LibjpegYCC(v, b, r, want);
                ASSERT_EQ(0, std::memcmp(out + 3 * v, want, 3)) << "Y " << v << " Cb " << b << " Cr " << r;
            }
        }
    // The points named for the routine.
    UBYTE mid[3];
    // This checks the reference itself: neutral chroma adds nothing, so grey has to stay grey.
    LibjpegYCC(128, 128, 128, mid);
    EXPECT_EQ(mid[0], 128);
    EXPECT_EQ(mid[1], 128);
    EXPECT_EQ(mid[2], 128);
}

TEST(JpegScalar, FastIdctEqualsLibjpegsOnValidBlocks)
{
    // The seed is fixed, so the block number in a failure message leads back to the same input on
    // the next run.
    std::mt19937 rng(7);
    alignas(16) int16_t coef[64], table[64];
    UBYTE want[64];
    Rows out(8, 8);
    for (int n = 0; n < 20000; ++n) {
        // The reference calculates in long, so it is compared on blocks a valid file could hold;
        // random extremes are left to the test of vector against scalar forms.
        ValidBlock(rng, coef, table);
        if (n % 5 == 0)
            std::memset(coef + 8, 0, 56 * sizeof(int16_t));  // first row only
        if (n % 7 == 0)
            std::memset(coef + 1, 0, 63 * sizeof(int16_t));  // DC only
        LibjpegIdct(table, coef, want);
        JPEG_IDCTFast_Scalar(table, coef, out.Data(), 0);
        for (int r = 0; r < 8; ++r)
            ASSERT_EQ(0, std::memcmp(out.Ptr[r], want + 8 * r, 8)) << "block " << n << " row " << r;
    }
}

TEST(JpegScalar, BlocksOfTheFirstRowOnlyGiveEightEqualRows)
{
    alignas(16) int16_t coef[64] = {}, table[64];
    uint16_t q[64];
    for (int i = 0; i < 64; ++i)
        q[i] = 16;
    JPEG_BuildIFastTable(q, table);
    coef[0] = 40;
    coef[3] = -7;
    coef[6] = 3;
    Rows out(8, 16);
    // The last argument is the first output column, so columns 8 to 15 are written. Without
    // vertical frequencies nothing varies down the block, hence the equal rows.
    JPEG_IDCTFast_Scalar(table, coef, out.Data(), 8);
    for (int r = 1; r < 8; ++r)
        EXPECT_EQ(0, std::memcmp(out.Ptr[r] + 8, out.Ptr[0] + 8, 8));
    EXPECT_EQ(out.Ptr[0][0], kGuard) << "only the block's 8 columns are written";
    std::memset(coef + 1, 0, 63 * sizeof(int16_t));
    JPEG_IDCTFast_Scalar(table, coef, out.Data(), 0);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            EXPECT_EQ(out.Ptr[r][c], out.Ptr[0][0]);
}

TEST(JpegScalar, UpsamplersFollowTheTriangleFilter)
{
    std::mt19937 rng(3);
    for (uint32_t w : {3u, 16u, 17u, 40u}) {
        Rows in(4, w + 1), out(4, 2 * w);
        in.Fill(rng);
        UBYTE **ctx = in.Data() + 1;  // rows -1, 0, 1, 2
        JPEG_UpsampleH2V1Fancy_Scalar(1, w, ctx, out.Data());
        const UBYTE *s = ctx[0];
        for (uint32_t i = 0; i < w; ++i) {
            // At either end the missing neighbour is the sample itself, which gives back s
            // unchanged. The two halves round differently: 10 beside 12 gives 10 on the left, with
            // + 1, and 11 on the right, with + 2.
            int prev = s[i ? i - 1 : 0], next = s[i + 1 < w ? i + 1 : i];
            ASSERT_EQ(out.Ptr[0][2 * i], (3 * s[i] + prev + 1) >> 2);
            ASSERT_EQ(out.Ptr[0][2 * i + 1], (3 * s[i] + next + 2) >> 2);
        }
        EXPECT_EQ(out.Ptr[0][2 * w - 1], s[w - 1]) << "the last sample is carried to the edge";
        JPEG_UpsampleH2V2Fancy_Scalar(2, w, ctx, out.Data());
        for (int v = 0; v < 2; ++v) {
            // The upper output row mixes in the row above, the lower one the row below, with the
            // near row counting three times. sum stays unrounded; the shift by 4 below divides by
            // 4 * 4 at once.
            const UBYTE *near = ctx[0], *far = v ? ctx[1] : ctx[-1];
            auto sum = [&](long i) { return 3 * near[i] + far[i]; };
            for (uint32_t i = 0; i < w; ++i) {
                int last = sum(i ? i - 1 : 0), next = sum(i + 1 < w ? i + 1 : i), cur = sum(i);
                ASSERT_EQ(out.Ptr[v][2 * i], (3 * cur + last + 8) >> 4);
                ASSERT_EQ(out.Ptr[v][2 * i + 1], (3 * cur + next + 7) >> 4);
            }
        }
        EXPECT_TRUE(out.GuardsIntact());
    }
}

// ---------------------------------------------------------------- vector forms against scalar

// Every vector form this build has, each against the scalar references.
struct VectorForm {
    const char *Name;
    const JpegVectorRoutines *Routines;
};

// The list is made when gtest sets up the parameters, where nothing can be skipped. The AltiVec
// form is therefore listed on any CPU and skipped in SetUp if the unit is absent.
std::vector<VectorForm> VectorForms()
{
    std::vector<VectorForm> forms;
#if JPEG_HAVE_ALTIVEC_ROUTINES
    forms.push_back({"AltiVec", JPEG_VectorRoutines(1)});
#endif
#if JPEG_HAVE_SSE2_ROUTINES
    // Filled by hand because JPEG_VectorRoutines(0) gives the SSSE3 conversion on a CPU that has
    // it, which would leave the SSE2 one untested there. Entries go by position and have to keep
    // the order of the struct's fields.
    static const JpegVectorRoutines sse2 = {
        JPEG_IDCTFast_SSE2,     JPEG_YCCToRGB_SSE2,          JPEG_UpsampleH2V1_SSE2,
        JPEG_UpsampleH2V2_SSE2, JPEG_UpsampleH2V1Fancy_SSE2, JPEG_UpsampleH2V2Fancy_SSE2,
    };
    forms.push_back({"SSE2", &sse2});
    // The set the codec installs where the CPU has byte shuffles.
    if (JPEG_CPUHasSSSE3())
        forms.push_back({"SSSE3", JPEG_VectorRoutines(0)});
#endif
    return forms;
}

class JpegVectorForm : public ::testing::TestWithParam<VectorForm> {
protected:
    void SetUp() override
    {
#if JPEG_HAVE_ALTIVEC_ROUTINES
        if (std::strcmp(GetParam().Name, "AltiVec") == 0 && !JPEG_CPUHasAltiVec())
            GTEST_SKIP() << "no vector unit on this CPU";
#endif
    }
    const JpegVectorRoutines &V() const { return *GetParam().Routines; }
};
// A build with neither set has an empty list, which gtest would otherwise report as a failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(JpegVectorForm);

TEST_P(JpegVectorForm, IdctEqualsScalarOnValidAndExtremeBlocks)
{
    std::mt19937 rng(11);
    alignas(16) int16_t coef[64], table[64];
    Rows a(8, 32), b(8, 32);
    for (int n = 0; n < 20000; ++n) {
        // Even blocks are random in all 16 bits, table included, so sums can overflow; the vector
        // form has to give the scalar result there too.
        if (n % 2) {
            ValidBlock(rng, coef, table);
        } else {
            for (int i = 0; i < 64; ++i) {
                coef[i] = int16_t(rng());
                table[i] = int16_t(rng());
            }
        }
        if (n % 5 == 0)
            std::memset(coef + 8, 0, 56 * sizeof(int16_t));
        uint32_t col = 8 * (n % 3);
        JPEG_IDCTFast_Scalar(table, coef, a.Data(), col);
        V().IDCTFast(table, coef, b.Data(), col);
        // Each compare spans the row and its guards, 80 bytes. Both outputs started alike and
        // receive the same columns, so a stray store of one form shows as a difference.
        for (int r = 0; r < 8; ++r)
            ASSERT_EQ(0, std::memcmp(a.Ptr[r], b.Ptr[r], 32 + kGuardBytes)) << "block " << n << " row " << r;
    }
}

TEST_P(JpegVectorForm, ColourConversionEqualsScalarForWidthsUpTo1021)
{
    std::mt19937 rng(5);
    // The single steps up to 40 meet each remainder of a 16-pixel vector; after that the odd step
    // of 13 keeps the remainder changing.
    for (uint32_t w = 1; w <= 1021; w += (w < 40 ? 1 : 13)) {
        Rows y(3, w), cb(3, w), cr(3, w);
        y.Fill(rng);
        cb.Fill(rng);
        cr.Fill(rng);
        // No padding here: at width 5 the guards start at byte 15, so the last store may not be
        // rounded up to a whole vector.
        Rows a(2, 3 * w, true), b(2, 3 * w, true);
        UBYTE **planes[3] = {y.Data(), cb.Data(), cr.Data()};
        // Input is read from row 1 while output starts at row 0, so a form that ignored the start
        // row would fail.
        JPEG_YCCToRGB_Scalar(w, planes, 1, a.Data(), 2);
        V().YCCToRGB(w, planes, 1, b.Data(), 2);
        for (int r = 0; r < 2; ++r)
            ASSERT_EQ(0, std::memcmp(a.Ptr[r], b.Ptr[r], 3 * w)) << "width " << w;
        ASSERT_TRUE(b.GuardsIntact()) << "stored past the row at width " << w;
    }
}

TEST_P(JpegVectorForm, ColourConversionEqualsScalarForEveryInput)
{
    // All 2^24 inputs in rows of 256 Y values.
    Rows y(1, 256), cb(1, 256), cr(1, 256);
    for (int i = 0; i < 256; ++i)
        y.Ptr[0][i] = UBYTE(i);
    Rows a(1, 3 * 256, true), b(1, 3 * 256, true);
    UBYTE *yr = y.Ptr[0], *cbr = cb.Ptr[0], *crr = cr.Ptr[0];
    UBYTE **planes[3] = {&yr, &cbr, &crr};
    for (int bv = 0; bv < 256; ++bv)
        for (int rv = 0; rv < 256; ++rv) {
            std::memset(cbr, bv, 256);
            std::memset(crr, rv, 256);
            JPEG_YCCToRGB_Scalar(256, planes, 0, a.Data(), 1);
            V().YCCToRGB(256, planes, 0, b.Data(), 1);
            ASSERT_EQ(0, std::memcmp(a.Ptr[0], b.Ptr[0], 3 * 256)) << "Cb " << bv << " Cr " << rv;
        }
}

TEST_P(JpegVectorForm, UpsamplersEqualScalarForWidthsUpTo1021)
{
    std::mt19937 rng(9);
    for (uint32_t w = 1; w <= 1021; w += (w < 40 ? 1 : 11)) {
        const uint32_t outW = w;            // plain: output width
        const uint32_t inW = (w + 1) / 2;   // its input
        Rows in(6, std::max(inW, w) + 1);
        in.Fill(rng);
        UBYTE **ctx = in.Data() + 1;
        for (int kind = 0; kind < 4; ++kind) {
            int maxV = kind == 1 || kind == 3 ? 2 : 1;
            // The plain routines take the output width, the fancy ones the input width. At w = 5
            // the plain ones need 3 samples and are compared over 6 bytes, the fancy ones over 10.
            uint32_t outBytes = kind < 2 ? 2 * inW : 2 * w;
            Rows a(2, outBytes), b(2, outBytes);
            switch (kind) {
            case 0:
                JPEG_UpsampleH2V1_Scalar(maxV, outW, ctx, a.Data());
                V().UpsampleH2V1(maxV, outW, ctx, b.Data());
                break;
            case 1:
                JPEG_UpsampleH2V2_Scalar(maxV, outW, ctx, a.Data());
                V().UpsampleH2V2(maxV, outW, ctx, b.Data());
                break;
            case 2:
                JPEG_UpsampleH2V1Fancy_Scalar(maxV, w, ctx, a.Data());
                V().UpsampleH2V1Fancy(maxV, w, ctx, b.Data());
                break;
            default:
                JPEG_UpsampleH2V2Fancy_Scalar(maxV, w, ctx, a.Data());
                V().UpsampleH2V2Fancy(maxV, w, ctx, b.Data());
                break;
            }
            for (int r = 0; r < maxV; ++r)
                ASSERT_EQ(0, std::memcmp(a.Ptr[r], b.Ptr[r], outBytes)) << "kind " << kind << " width " << w;
            ASSERT_TRUE(b.GuardsIntact()) << "kind " << kind << " width " << w;
            ASSERT_TRUE(in.GuardsIntact()) << "input written, kind " << kind << " width " << w;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, JpegVectorForm, ::testing::ValuesIn(VectorForms()),
                         [](const ::testing::TestParamInfo<VectorForm> &info) { return std::string(info.param.Name); });

TEST(JpegVector, TheSwitchFollowsTheCPU)
{
#if JPEG_HAVE_ALTIVEC_ROUTINES
    EXPECT_EQ(JPEG_VectorRoutines(1)->IDCTFast == JPEG_IDCTFast_AltiVec, true);
#else
    EXPECT_EQ(JPEG_CPUHasAltiVec(), 0);
#endif
#if JPEG_HAVE_SSE2_ROUTINES
    EXPECT_EQ(JPEG_VectorRoutines(0)->IDCTFast, JPEG_IDCTFast_SSE2);
    // Only the conversion depends on SSSE3; the IDCT checked above is the SSE2 one either way.
    EXPECT_EQ(JPEG_VectorRoutines(0)->YCCToRGB, JPEG_CPUHasSSSE3() ? JPEG_YCCToRGB_SSSE3 : JPEG_YCCToRGB_SSE2);
#else
    EXPECT_EQ(JPEG_VectorRoutines(0)->IDCTFast, JPEG_IDCTFast_Scalar);
#endif
    EXPECT_EQ(JPEG_ScalarRoutines()->YCCToRGB, JPEG_YCCToRGB_Scalar);
}

}  // namespace
