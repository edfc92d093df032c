// Scalar references of the vector-unit routines, the routine tables and the
// CPU test. The arithmetic mirrors the 16-bit lanes of the vector forms
// operation by operation, so the two agree bit for bit on any input.
#include "codecs/jpeg/jpeg_vector.h"

#if JPEG_HAVE_ALTIVEC_ROUTINES
#include <sys/auxv.h>
#ifndef PPC_FEATURE_HAS_ALTIVEC
#define PPC_FEATURE_HAS_ALTIVEC 0x10000000
#endif
#endif

namespace {

// A lane result: wraps modulo 2^16.
inline int16_t L(int32_t v) { return static_cast<int16_t>(v); }

// In MAddS only -32768 * -32768 leaves the 16-bit range by itself: shifted right by 15 it gives
// 32768, which becomes 32767 when c is 0. The clamp comes once, after c is added.
inline int16_t Sat16(int32_t v) { return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// vec_madds: ((a * b) >> 15) + c, saturated.
inline int16_t MAddS(int16_t a, int16_t b, int16_t c) { return Sat16(((int32_t(a) * b) >> 15) + c); }

// x times a factor of JPEG_IDCT_*: the input shifted left by 2 (wrapping).
inline int16_t Mul(int16_t x, int16_t f) { return MAddS(L(x * 4), f, 0); }

inline uint8_t Sat8(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// The 8-point butterflies of libjpeg's fast IDCT on one column or row.
inline void Butterfly(const int16_t in[8], int16_t out[8])
{
    // Even inputs first. Sums wrap through L instead of clamping, so an overflowing block still
    // gives the lanes' result.
    int16_t tmp10 = L(in[0] + in[4]), tmp11 = L(in[0] - in[4]);
    int16_t tmp13 = L(in[2] + in[6]);
    // Mul takes the factor at 1/32768 after a shift by 2: a difference of 100 gives 400 * 11584 >>
    // 15 = 141.
    int16_t tmp12 = L(Mul(L(in[2] - in[6]), JPEG_IDCT_F1414) - tmp13);
    int16_t tmp0 = L(tmp10 + tmp13), tmp3 = L(tmp10 - tmp13);
    int16_t tmp1 = L(tmp11 + tmp12), tmp2 = L(tmp11 - tmp12);

    int16_t z13 = L(in[5] + in[3]), z10 = L(in[5] - in[3]);
    int16_t z11 = L(in[1] + in[7]), z12 = L(in[1] - in[7]);
    int16_t tmp7 = L(z11 + z13);
    int16_t tmp11b = Mul(L(z11 - z13), JPEG_IDCT_F1414);
    int16_t z5 = Mul(L(z10 + z12), JPEG_IDCT_F1847);
    int16_t tmp10b = L(Mul(z12, JPEG_IDCT_F1082) - z5);
    // Forms z5 - 2.613 * z10 in two steps. The multiply-add saturates while the last subtraction
    // wraps, so the steps cannot be merged without changing extreme results. With z10 = 100 and z5
    // = 0: -162 - 100 = -262.
    int16_t tmp12b = L(MAddS(L(z10 * 4), JPEG_IDCT_FM1613, z5) - z10);
    // Each of the next three values needs the one before it, so their order is fixed.
    int16_t tmp6 = L(tmp12b - tmp7);
    int16_t tmp5 = L(tmp11b - tmp6);
    int16_t tmp4 = L(tmp10b + tmp5);

    out[0] = L(tmp0 + tmp7);
    out[7] = L(tmp0 - tmp7);
    out[1] = L(tmp1 + tmp6);
    out[6] = L(tmp1 - tmp6);
    out[2] = L(tmp2 + tmp5);
    out[5] = L(tmp2 - tmp5);
    // The signs are swapped here compared with the other pairs: tmp4 is added for output 4 and
    // subtracted for output 3.
    out[4] = L(tmp3 + tmp4);
    out[3] = L(tmp3 - tmp4);
}

// Pass-2 result to a sample: >> 5, saturated to a signed byte, + 128.
inline uint8_t IdctSample(int16_t v)
{
    // The factors from JPEG_BuildIFastTable carry two fraction bits and the two passes leave a
    // gain of 8, hence 5 bits. The shift rounds down: -1 stays -1 and gives sample 127.
    int32_t s = v >> 5;
    s = s < -128 ? -128 : s > 127 ? 127 : s;
    return static_cast<uint8_t>(s + 128);
}

}  // namespace

// A block with only its first coefficient set shows the scaling: coefficient 10 with quantiser 16
// has factor 64, so 640 passes through both passes unchanged, and 640 >> 5 = 20 gives 148 in all
// 64 samples.
void JPEG_IDCTFast_Scalar(const int16_t *table, const int16_t *coef, JpegRow *output, uint32_t col)
{
    int16_t ws[64];
    // Pass 1: columns, on dequantised coefficients.
    for (int c = 0; c < 8; ++c) {
        int16_t in[8], out[8];
        for (int r = 0; r < 8; ++r)
            in[r] = L(int32_t(coef[r * 8 + c]) * table[r * 8 + c]);
        Butterfly(in, out);
        for (int r = 0; r < 8; ++r)
            ws[r * 8 + c] = out[r];
    }
    // Pass 2: rows.
    for (int r = 0; r < 8; ++r) {
        int16_t out[8];
        Butterfly(ws + r * 8, out);
        uint8_t *o = output[r] + col;
        for (int c = 0; c < 8; ++c)
            o[c] = IdctSample(out[c]);
    }
}

void JPEG_YCCToRGB_Scalar(uint32_t width, JpegRow *const *input, uint32_t input_row, JpegRow *output, int num_rows)
{
    for (int i = 0; i < num_rows; ++i) {
        const uint8_t *yp = input[0][input_row + i];
        const uint8_t *cbp = input[1][input_row + i];
        const uint8_t *crp = input[2][input_row + i];
        uint8_t *o = output[i];
        // In blocks of planes first (the compiler can run these loops in
        // its vector registers), then interleaved into triplets.
        for (uint32_t x0 = 0; x0 < width; x0 += 32) {
            // The last block may be shorter: width 70 runs as 32, 32 and 6, so nothing is stored
            // past 3 * width bytes.
            const uint32_t n = width - x0 < 32 ? width - x0 : 32;
            uint8_t r[32], g[32], b[32];
            for (uint32_t k = 0; k < n; ++k) {
                // The lanes' arithmetic in plain integers: for 8-bit inputs
                // no multiply saturates and no sum leaves 16 bits.
                int32_t y = yp[x0 + k], cb = int32_t(cbp[x0 + k]) - 128, cr = int32_t(crp[x0 + k]) - 128;
                // Red needs 1.402 * cr; the whole cr is added later and only 0.402 is formed here.
                // Doubling first keeps one extra bit for the rounding: cr = 100 gives 80, then 81
                // >> 1 = 40, so 140 in total.
                int32_t rAdd = ((((2 * cr) * 13172) >> 15) + 1) >> 1;
                // Blue uses 2 * cb minus 0.228 * cb: cb = 100 gives -46, then -45 >> 1 = -23, so
                // 177 in total.
                int32_t bAdd = ((((2 * cb) * -7471) >> 15) + 1) >> 1;
                // The cr weight is -0.714, split into 0.286 - 1; 32768 rounds the shared shift.
                // With cb = 0 and cr = 100 this is 29 - 100 = -71.
                int32_t gAdd = ((-22554 * cb + 18734 * cr + 32768) >> 16) - cr;
                r[k] = Sat8(y + cr + rAdd);
                g[k] = Sat8(y + gAdd);
                b[k] = Sat8(y + 2 * cb + bAdd);
            }
            uint8_t *out = o + 3 * x0;
            for (uint32_t k = 0; k < n; ++k) {
                out[3 * k] = r[k];
                out[3 * k + 1] = g[k];
                out[3 * k + 2] = b[k];
            }
        }
    }
}

void JPEG_UpsampleH2V1_Scalar(int max_v, uint32_t output_width, JpegRow *input, JpegRow *output)
{
    // An odd width rounds up: 5 reads 3 samples and writes 6, so the output row needs room for the
    // extra one.
    const uint32_t n = (output_width + 1) / 2;
    for (int r = 0; r < max_v; ++r) {
        const uint8_t *in = input[r];
        uint8_t *o = output[r];
        for (uint32_t i = 0; i < n; ++i)
            o[2 * i] = o[2 * i + 1] = in[i];
    }
}

void JPEG_UpsampleH2V2_Scalar(int max_v, uint32_t output_width, JpegRow *input, JpegRow *output)
{
    const uint32_t n = (output_width + 1) / 2;
    // max_v counts output rows, which are written in pairs from one input row.
    for (int r = 0; 2 * r < max_v; ++r) {
        const uint8_t *in = input[r];
        uint8_t *o0 = output[2 * r], *o1 = output[2 * r + 1];
        for (uint32_t i = 0; i < n; ++i)
            o0[2 * i] = o0[2 * i + 1] = o1[2 * i] = o1[2 * i + 1] = in[i];
    }
}

void JPEG_UpsampleH2V1Fancy_Scalar(int max_v, uint32_t downsampled_width, JpegRow *input, JpegRow *output)
{
    const uint32_t w = downsampled_width;
    for (int r = 0; r < max_v; ++r) {
        const uint8_t *s = input[r];
        uint8_t *o = output[r];
        for (uint32_t i = 0; i < w; ++i) {
            // At both ends the sample stands in for its missing neighbour, so the outer outputs
            // equal it exactly. The differing biases 1 and 2 keep rounding from leaning one way:
            // inputs 10, 20 give 10, 13, 17, 20. Input and output must not overlap, since
            // neighbours are read after earlier outputs are stored.
            int prev = s[i == 0 ? 0 : i - 1], next = s[i + 1 < w ? i + 1 : i], c3 = 3 * s[i];
            o[2 * i] = static_cast<uint8_t>((c3 + prev + 1) >> 2);
            o[2 * i + 1] = static_cast<uint8_t>((c3 + next + 2) >> 2);
        }
    }
}

void JPEG_UpsampleH2V2Fancy_Scalar(int max_v, uint32_t downsampled_width, JpegRow *input, JpegRow *output)
{
    const uint32_t w = downsampled_width;
    int outRow = 0;
    for (int inRow = 0; outRow < max_v; ++inRow) {
        for (int v = 0; v < 2; ++v) {
            const uint8_t *near = input[inRow];
            // The upper output row leans on the input row above, the lower one on the row below.
            const uint8_t *far = v == 0 ? input[inRow - 1] : input[inRow + 1];
            uint8_t *o = output[outRow++];
            // Column sums weigh near to far 3:1, and the horizontal step repeats that, giving
            // 9:3:3:1 over 16. The largest sum is 1020, so the result cannot exceed 255 and needs
            // no clamp.
            int last = 3 * near[0] + far[0], cur = last;
            for (uint32_t i = 0; i < w; ++i) {
                int next = i + 1 < w ? 3 * near[i + 1] + far[i + 1] : cur;
                o[2 * i] = static_cast<uint8_t>((3 * cur + last + 8) >> 4);
                o[2 * i + 1] = static_cast<uint8_t>((3 * cur + next + 7) >> 4);
                last = cur;
                cur = next;
            }
        }
    }
}

void JPEG_BuildIFastTable(const uint16_t *quantval, int16_t *table)
{
    // Scale factors with 14 fraction bits, 16384 being 1.0. The shift by 12 leaves two of them:
    // quantiser 16 at index 1 gives 89. An 8-bit quantiser reaches at most 1962, well inside
    // int16_t.
    static constexpr int16_t kAanScales[64] = {
        16384, 22725, 21407, 19266, 16384, 12873, 8867,  4520,  22725, 31521, 29692, 26722, 22725,
        17855, 12299, 6270,  21407, 29692, 27969, 25172, 21407, 16819, 11585, 5906,  19266, 26722,
        25172, 22654, 19266, 15137, 10426, 5315,  16384, 22725, 21407, 19266, 16384, 12873, 8867,
        4520,  12873, 17855, 16819, 15137, 12873, 10114, 6967,  3552,  8867,  12299, 11585, 10426,
        8867,  6967,  4799,  2446,  4520,  6270,  5906,  5315,  4520,  3552,  2446,  1247,
    };
    for (int i = 0; i < 64; ++i)
        table[i] = static_cast<int16_t>((int32_t(quantval[i]) * kAanScales[i] + (1 << 11)) >> 12);
}

namespace {

// Entries follow the member order of JpegVectorRoutines. The four upsamplers share one signature,
// so the compiler would accept a swapped pair.
constexpr JpegVectorRoutines kScalarRoutines = {
    JPEG_IDCTFast_Scalar,          JPEG_YCCToRGB_Scalar,          JPEG_UpsampleH2V1_Scalar,
    JPEG_UpsampleH2V2_Scalar,      JPEG_UpsampleH2V1Fancy_Scalar, JPEG_UpsampleH2V2Fancy_Scalar,
};

#if JPEG_HAVE_ALTIVEC_ROUTINES
constexpr JpegVectorRoutines kAltiVecRoutines = {
    JPEG_IDCTFast_AltiVec,          JPEG_YCCToRGB_AltiVec,          JPEG_UpsampleH2V1_AltiVec,
    JPEG_UpsampleH2V2_AltiVec,      JPEG_UpsampleH2V1Fancy_AltiVec, JPEG_UpsampleH2V2Fancy_AltiVec,
};
#endif

#if JPEG_HAVE_SSE2_ROUTINES
constexpr JpegVectorRoutines kSSE2Routines = {
    JPEG_IDCTFast_SSE2,          JPEG_YCCToRGB_SSE2,          JPEG_UpsampleH2V1_SSE2,
    JPEG_UpsampleH2V2_SSE2,      JPEG_UpsampleH2V1Fancy_SSE2, JPEG_UpsampleH2V2Fancy_SSE2,
};
// Differs from the SSE2 set only in the colour converter.
constexpr JpegVectorRoutines kSSSE3Routines = {
    JPEG_IDCTFast_SSE2,          JPEG_YCCToRGB_SSSE3,         JPEG_UpsampleH2V1_SSE2,
    JPEG_UpsampleH2V2_SSE2,      JPEG_UpsampleH2V1Fancy_SSE2, JPEG_UpsampleH2V2Fancy_SSE2,
};
#endif

}  // namespace

int JPEG_CPUHasAltiVec(void)
{
#if JPEG_HAVE_ALTIVEC_ROUTINES
    return (getauxval(AT_HWCAP) & PPC_FEATURE_HAS_ALTIVEC) ? 1 : 0;
#else
    return 0;
#endif
}

// The CPU is not tested for AltiVec here, so a caller passes nonzero only after JPEG_CPUHasAltiVec
// returned 1. Builds without those routines ignore the argument. The returned set is static and
// must not be freed.
const JpegVectorRoutines *JPEG_VectorRoutines(int useAltiVec)
{
#if JPEG_HAVE_ALTIVEC_ROUTINES
    if (useAltiVec)
        return &kAltiVecRoutines;
#endif
#if JPEG_HAVE_SSE2_ROUTINES
    return JPEG_CPUHasSSSE3() ? &kSSSE3Routines : &kSSE2Routines;
#else
    return &kScalarRoutines;
#endif
}

const JpegVectorRoutines *JPEG_ScalarRoutines(void) { return &kScalarRoutines; }
