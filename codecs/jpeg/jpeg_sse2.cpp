// SSE2 forms of the vector-unit routines for x86-64 (SSE2 is part of the
// baseline there, so no CPU test is needed), and an SSSE3 colour converter
// for CPUs that have byte shuffles (chosen at run time). They follow the scalar
// references lane for lane: the same wrapping 16-bit sums, the same
// (a * b) >> 15 products, the same saturations. Loads and stores stay inside
// the samples a row holds; the ends of rows are finished one sample at a
// time with the scalar arithmetic.
#include "codecs/jpeg/jpeg_vector.h"

#if JPEG_HAVE_SSE2_ROUTINES

#include <cpuid.h>
#include <emmintrin.h>
#include <tmmintrin.h>
#include <string.h>

namespace {

// ---------------------------------------------------------------- inverse DCT

// (x << 2) * f >> 15 as one high-half multiply: (a * 2f) >> 16 is
// floor(a * f / 2^15) exactly, and 2f fits 16 bits for every factor. No
// product here reaches the saturation bound of the vector form.
inline __m128i Mul(__m128i x, __m128i f2) { return _mm_mulhi_epi16(_mm_slli_epi16(x, 2), f2); }

// The factors of the inverse DCT, each doubled as Mul expects and repeated in all eight lanes, so
// that one multiply serves eight columns.
struct IdctConsts {
    __m128i F1414, F1847, F1082, FM1613;
};

// One eight-point inverse transform, done on eight columns side by side: in[n] holds coefficient n
// of each column and out[n] sample n. Sums wrap at 16 bits except for the one marked below. It is
// run twice, with a transpose between.
inline void Butterfly(const __m128i in[8], __m128i out[8], const IdctConsts &k)
{
    // The even half, from coefficients 0, 2, 4 and 6. It gives tmp0 to tmp3, which are symmetric
    // about the middle of the column.
    __m128i tmp10 = _mm_add_epi16(in[0], in[4]), tmp11 = _mm_sub_epi16(in[0], in[4]);
    __m128i tmp13 = _mm_add_epi16(in[2], in[6]);
    __m128i tmp12 = _mm_sub_epi16(Mul(_mm_sub_epi16(in[2], in[6]), k.F1414), tmp13);
    __m128i tmp0 = _mm_add_epi16(tmp10, tmp13), tmp3 = _mm_sub_epi16(tmp10, tmp13);
    __m128i tmp1 = _mm_add_epi16(tmp11, tmp12), tmp2 = _mm_sub_epi16(tmp11, tmp12);

    // The odd half, from coefficients 1, 3, 5 and 7. tmp6, tmp5 and tmp4 are each built from the
    // one before, so the order of these lines is fixed.
    __m128i z13 = _mm_add_epi16(in[5], in[3]), z10 = _mm_sub_epi16(in[5], in[3]);
    __m128i z11 = _mm_add_epi16(in[1], in[7]), z12 = _mm_sub_epi16(in[1], in[7]);
    __m128i tmp7 = _mm_add_epi16(z11, z13);
    __m128i tmp11b = Mul(_mm_sub_epi16(z11, z13), k.F1414);
    __m128i z5 = Mul(_mm_add_epi16(z10, z12), k.F1847);
    __m128i tmp10b = _mm_sub_epi16(Mul(z12, k.F1082), z5);
    // This sum saturates in the vector form (vec_madds adds before it
    // clamps), so it does here.
    __m128i tmp12b = _mm_sub_epi16(_mm_adds_epi16(Mul(z10, k.FM1613), z5), z10);
    // The factor wanted for z10 is -2.613, which does not fit 16 bits once scaled. The multiply
    // took -1.613 of it and the subtraction of z10 above supplied the remaining -1.
    __m128i tmp6 = _mm_sub_epi16(tmp12b, tmp7);
    __m128i tmp5 = _mm_sub_epi16(tmp11b, tmp6);
    __m128i tmp4 = _mm_add_epi16(tmp10b, tmp5);

    // Each pair of outputs mirrored about the middle is the sum and the difference of an even and
    // an odd term.
    out[0] = _mm_add_epi16(tmp0, tmp7);
    out[7] = _mm_sub_epi16(tmp0, tmp7);
    out[1] = _mm_add_epi16(tmp1, tmp6);
    out[6] = _mm_sub_epi16(tmp1, tmp6);
    out[2] = _mm_add_epi16(tmp2, tmp5);
    out[5] = _mm_sub_epi16(tmp2, tmp5);
    // Here the signs are the other way round: the sum goes to output 4 and the difference to
    // output 3.
    out[4] = _mm_add_epi16(tmp3, tmp4);
    out[3] = _mm_sub_epi16(tmp3, tmp4);
}

// Turns rows into columns in three rounds of interleaving, of 16, 32 and 64 bits. Writing rc for
// row r, column c, a0 begins 00 10 01 11, b0 is 00 10 20 30 01 11 21 31, and c[0] becomes 00 10 20
// up to 70.
inline void Transpose8x8(const __m128i r[8], __m128i c[8])
{
    __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
    __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
    __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
    __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
    // Joins pairs from rows 0 to 3 in b0 to b3 and from rows 4 to 7 in b4 to b7, so each register
    // holds two half columns.
    __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    c[0] = _mm_unpacklo_epi64(b0, b4);
    c[1] = _mm_unpackhi_epi64(b0, b4);
    c[2] = _mm_unpacklo_epi64(b1, b5);
    c[3] = _mm_unpackhi_epi64(b1, b5);
    c[4] = _mm_unpacklo_epi64(b2, b6);
    c[5] = _mm_unpackhi_epi64(b2, b6);
    c[6] = _mm_unpacklo_epi64(b3, b7);
    c[7] = _mm_unpackhi_epi64(b3, b7);
}

// ---------------------------------------------------------------- colour

inline uint8_t Sat8(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// One pixel with the reference's arithmetic, for the ends of rows.
inline void YCCPixel(int32_t y, int32_t cb, int32_t cr, uint8_t *out)
{
    // Chroma is stored with 128 as zero.
    cb -= 128;
    cr -= 128;
    // Red needs 1.402 * cr; the whole cr is added below and only the 0.402 is multiplied. For cr =
    // 100 the product is 80, rounded and halved to 40, and red rises by 140.
    int32_t rAdd = ((((2 * cr) * 13172) >> 15) + 1) >> 1;
    // Blue needs 1.772 * cb, taken as 2 * cb less 0.228 * cb. For cb = 100 this is -23, and blue
    // rises by 177.
    int32_t bAdd = ((((2 * cb) * -7471) >> 15) + 1) >> 1;
    // Green's factor for cr, -0.714, would not fit a signed 16-bit multiplier at this scale, so it
    // is split into +0.286 and -1. For cb = cr = 100 the shift gives -6 and the result is -106.
    int32_t gAdd = ((-22554 * cb + 18734 * cr + 32768) >> 16) - cr;
    out[0] = Sat8(y + cr + rAdd);
    out[1] = Sat8(y + gAdd);
    out[2] = Sat8(y + 2 * cb + bAdd);
}

// Multipliers and rounding terms for YCC8. RMul and BMul are doubled because the high-half
// multiply shifts by 16 where the scalar code shifts by 15.
struct ColourConsts {
    __m128i Zero, C128, One, RMul, BMul, GMul, Half;
};

// Eight pixels of 16-bit lanes (y, cb, cr as 0..255) to R, G, B lanes.
inline void YCC8(__m128i y, __m128i cb, __m128i cr, const ColourConsts &k, __m128i *r, __m128i *g, __m128i *b)
{
    // Centred chroma lies between -128 and 127, so the doubled values and the sums below stay well
    // inside 16 bits.
    cb = _mm_sub_epi16(cb, k.C128);
    cr = _mm_sub_epi16(cr, k.C128);
    __m128i cb2 = _mm_add_epi16(cb, cb), cr2 = _mm_add_epi16(cr, cr);
    __m128i rAdd = _mm_srai_epi16(_mm_add_epi16(_mm_mulhi_epi16(cr2, k.RMul), k.One), 1);
    __m128i bAdd = _mm_srai_epi16(_mm_add_epi16(_mm_mulhi_epi16(cb2, k.BMul), k.One), 1);
    // cb and cr are interleaved so that the multiply-add forms cb * -22554 + cr * 18734 in one
    // 32-bit lane. Each half covers four pixels.
    __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(cb, cr), k.GMul);
    __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(cb, cr), k.GMul);
    lo = _mm_srai_epi32(_mm_add_epi32(lo, k.Half), 16);
    hi = _mm_srai_epi32(_mm_add_epi32(hi, k.Half), 16);
    // The pack puts the two halves back in pixel order. The results may lie outside 0 to 255;
    // YCC16 clamps them when it packs to bytes.
    __m128i gAdd = _mm_sub_epi16(_mm_packs_epi32(lo, hi), cr);
    *r = _mm_add_epi16(_mm_add_epi16(y, cr), rAdd);
    *g = _mm_add_epi16(y, gAdd);
    *b = _mm_add_epi16(_mm_add_epi16(y, cb2), bAdd);
}

// Four 0x00BBGGRR pixels to 12 bytes R, G, B at the bottom of the register
// (the top four bytes zero).
inline __m128i Pack3(__m128i p)
{
    // Keeps the first pixel of each 64-bit half where it is, in bits 0 to 23.
    const __m128i low24 = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
    // Selects bits 24 to 47, where the second pixel of each half lands after the shift by 8 has
    // closed up the empty byte.
    const __m128i mid24 = _mm_set_epi32(0x0000FFFF, static_cast<int>(0xFF000000u), 0x0000FFFF,
                                        static_cast<int>(0xFF000000u));
    // Each half now has six bytes of colour followed by two zero bytes.
    __m128i u = _mm_or_si128(_mm_and_si128(p, low24), _mm_and_si128(_mm_srli_epi64(p, 8), mid24));
    const __m128i lane0 = _mm_set_epi32(0, 0, -1, -1);
    // The upper six bytes move down by two, from bytes 8 to 13 to bytes 6 to 11, which closes the
    // gap between the halves.
    return _mm_or_si128(_mm_and_si128(u, lane0), _mm_srli_si128(_mm_andnot_si128(lane0, u), 2));
}

// ---------------------------------------------------------------- upsampling

// 3 x near + far of eight samples as 16-bit lanes.
inline __m128i ColSum(const uint8_t *near, const uint8_t *far, __m128i zero)
{
    // Reads exactly eight bytes from each row, so the caller must have eight samples left in both.
    __m128i n = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(near)), zero);
    __m128i f = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(far)), zero);
    // The largest sum is 3 * 255 + 255 = 1020. Even four times that fits a 16-bit lane, as the
    // second filter step needs.
    return _mm_add_epi16(_mm_add_epi16(n, _mm_add_epi16(n, n)), f);
}

// Widens eight samples to 16-bit lanes. It reads exactly eight bytes and needs no alignment.
inline __m128i Load8(const uint8_t *p, __m128i zero)
{
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)), zero);
}

// Even and odd outputs (16-bit lanes, each below 256) interleaved into 16
// bytes.
inline void StorePairs(uint8_t *o, __m128i even, __m128i odd)
{
    // Interleaving the words first gives e0 o0 e1 o1, an order the pack keeps. With values below
    // 256 its saturation changes nothing.
    __m128i lo = _mm_unpacklo_epi16(even, odd), hi = _mm_unpackhi_epi16(even, odd);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o), _mm_packus_epi16(lo, hi));
}

}  // namespace

// Turns one block of 64 coefficients into samples at column col of eight output rows. The
// coefficients are multiplied by the table here, before the transform, and only eight bytes per
// row are written.
void JPEG_IDCTFast_SSE2(const int16_t *table, const int16_t *coef, JpegRow *output, uint32_t col)
{
    const IdctConsts k = {
        _mm_set1_epi16(2 * JPEG_IDCT_F1414),
        _mm_set1_epi16(2 * JPEG_IDCT_F1847),
        _mm_set1_epi16(2 * JPEG_IDCT_F1082),
        _mm_set1_epi16(2 * JPEG_IDCT_FM1613),
    };
    __m128i in[8], ws[8], t[8];
    for (int r = 0; r < 8; ++r)
        in[r] = _mm_mullo_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(coef + 8 * r)),
                                _mm_loadu_si128(reinterpret_cast<const __m128i *>(table + 8 * r)));
    // Pass 1 on all eight columns at once (a register per row), pass 2 on
    // the transposed work area (a register per column).
    Butterfly(in, ws, k);
    // The first transform worked down the columns; after the transpose the same code works along
    // the rows. The second transpose puts the result back into rows, ready to store.
    Transpose8x8(ws, t);
    Butterfly(t, in, k);
    Transpose8x8(in, t);
    // Flipping the top bit of a signed byte adds 128, which turns -128..127 into 0..255.
    const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
    for (int r = 0; r < 8; r += 2) {
        // The shift by 5 removes the scale carried through both passes, and the pack clamps: 640
        // becomes 20 and then 148, while -5000 becomes -157, is clamped to -128 and ends as 0.
        __m128i b = _mm_packs_epi16(_mm_srai_epi16(t[r], 5), _mm_srai_epi16(t[r + 1], 5));
        b = _mm_xor_si128(b, bias);
        // One packed register holds two rows: the low eight bytes are row r, the high eight row r
        // + 1.
        _mm_storel_epi64(reinterpret_cast<__m128i *>(output[r] + col), b);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(output[r + 1] + col), _mm_unpackhi_epi64(b, b));
    }
}

namespace {

// The conversion of 16 pixels to R, G and B bytes, shared by both forms.
inline void YCC16(const uint8_t *yp, const uint8_t *cbp, const uint8_t *crp, const ColourConsts &k, __m128i *r,
                  __m128i *g, __m128i *b)
{
    // Takes 16 bytes from each plane, so callers must not come here with fewer than 16 pixels left
    // in the row.
    __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(yp));
    __m128i cb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(cbp));
    __m128i cr = _mm_loadu_si128(reinterpret_cast<const __m128i *>(crp));
    __m128i r0, g0, b0, r1, g1, b1;
    // The samples are widened in two halves of eight, and the unsigned packs below join them again
    // and clamp to 0 to 255.
    YCC8(_mm_unpacklo_epi8(y, k.Zero), _mm_unpacklo_epi8(cb, k.Zero), _mm_unpacklo_epi8(cr, k.Zero), k, &r0, &g0,
         &b0);
    YCC8(_mm_unpackhi_epi8(y, k.Zero), _mm_unpackhi_epi8(cb, k.Zero), _mm_unpackhi_epi8(cr, k.Zero), k, &r1, &g1,
         &b1);
    *r = _mm_packus_epi16(r0, r1);
    *g = _mm_packus_epi16(g0, g1);
    *b = _mm_packus_epi16(b0, b1);
}

// Builds the constants in registers; the converters call it once for all their rows. The green
// weights are listed from the highest lane down, so -22554 falls in lane 0, where YCC8 puts cb.
ColourConsts MakeColourConsts()
{
    return {
        _mm_setzero_si128(),
        _mm_set1_epi16(128),
        _mm_set1_epi16(1),
        _mm_set1_epi16(2 * 13172),
        _mm_set1_epi16(2 * -7471),
        _mm_set_epi16(18734, -22554, 18734, -22554, 18734, -22554, 18734, -22554),
        _mm_set1_epi32(32768),
    };
}

// Byte shuffles that spread 16 samples of one channel over the 48 bytes of
// triplets: table[3 * part + channel], 0x80 where another channel goes.
struct TripletShuffles {
    // The alignment is required: the converter reads the tables with aligned loads, which fault on
    // other addresses.
    alignas(16) uint8_t Table[9][16];
};

// Works out the tables at compile time from the position of each byte, so they take no set-up when
// the codec runs.
constexpr TripletShuffles MakeTripletShuffles()
{
    TripletShuffles t{};
    for (int part = 0; part < 3; ++part)
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 16; ++i) {
                // p is the place among the 48 output bytes, p % 3 its channel and p / 3 its
                // sample. For part 1, i = 0, p is 16: channel 1, sample 5, so Table[4][0] is 5 and
                // Tables 3 and 5 have 0x80 there.
                int p = 16 * part + i;
                t.Table[3 * part + c][i] = static_cast<uint8_t>(p % 3 == c ? p / 3 : 0x80);
            }
    return t;
}

constexpr TripletShuffles kTripletShuffles = MakeTripletShuffles();

}  // namespace

// Asked of the CPU each time (cheap, and no process-wide record of the
// answer, which the codec may not keep).
int JPEG_CPUHasSSSE3(void)
{
    unsigned int eax, ebx, ecx, edx;
    // A CPU that does not report this leaf counts as one without the feature.
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return 0;
    return (ecx & bit_SSSE3) ? 1 : 0;
}

// Converts rows of separate Y, Cb and Cr samples to RGB triplets. The attribute allows SSSE3
// instructions in this function alone, so it may be called only after JPEG_CPUHasSSSE3 has said
// yes. Its output is the same as that of JPEG_YCCToRGB_SSE2.
__attribute__((target("ssse3"))) void JPEG_YCCToRGB_SSSE3(uint32_t width, JpegRow *const *input, uint32_t input_row,
                                                          JpegRow *output, int num_rows)
{
    const ColourConsts k = MakeColourConsts();
    __m128i m[9];
    for (int i = 0; i < 9; ++i)
        m[i] = _mm_load_si128(reinterpret_cast<const __m128i *>(kTripletShuffles.Table[i]));
    for (int i = 0; i < num_rows; ++i) {
        // input_row offsets the rows of the three planes; output rows count from 0.
        const uint8_t *yp = input[0][input_row + i];
        const uint8_t *cbp = input[1][input_row + i];
        const uint8_t *crp = input[2][input_row + i];
        uint8_t *o = output[i];
        uint32_t x = 0;
        // Whole blocks of 16 only, so no load or store passes the end of the row. A width of 40
        // takes two blocks here and leaves eight pixels to the loop below.
        for (; x + 16 <= width; x += 16, o += 48) {
            __m128i r, g, b;
            YCC16(yp + x, cbp + x, crp + x, k, &r, &g, &b);
            // A shuffle index of 0x80 yields a zero byte, and each output byte belongs to one
            // channel, so the three shuffled registers can simply be joined with OR.
            for (int part = 0; part < 3; ++part) {
                __m128i v = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(r, m[3 * part]),
                                                      _mm_shuffle_epi8(g, m[3 * part + 1])),
                                         _mm_shuffle_epi8(b, m[3 * part + 2]));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 16 * part), v);
            }
        }
        for (; x < width; ++x, o += 3)
            YCCPixel(yp[x], cbp[x], crp[x], o);
    }
}

// The same conversion for CPUs without byte shuffles. It differs only in how the three channels
// are woven into triplets.
void JPEG_YCCToRGB_SSE2(uint32_t width, JpegRow *const *input, uint32_t input_row, JpegRow *output, int num_rows)
{
    const ColourConsts k = MakeColourConsts();
    for (int i = 0; i < num_rows; ++i) {
        const uint8_t *yp = input[0][input_row + i];
        const uint8_t *cbp = input[1][input_row + i];
        const uint8_t *crp = input[2][input_row + i];
        uint8_t *o = output[i];
        uint32_t x = 0;
        for (; x + 16 <= width; x += 16, o += 48) {
            __m128i r, g, b;
            YCC16(yp + x, cbp + x, crp + x, k, &r, &g, &b);
            // Triplets by way of 0x00BBGGRR words.
            __m128i rgLo = _mm_unpacklo_epi8(r, g), rgHi = _mm_unpackhi_epi8(r, g);
            // Blue is paired with zero bytes so that the next interleave gives four-byte pixels
            // with an empty top byte, the form Pack3 takes.
            __m128i bzLo = _mm_unpacklo_epi8(b, k.Zero), bzHi = _mm_unpackhi_epi8(b, k.Zero);
            __m128i v0 = Pack3(_mm_unpacklo_epi16(rgLo, bzLo)), v1 = Pack3(_mm_unpackhi_epi16(rgLo, bzLo));
            __m128i v2 = Pack3(_mm_unpacklo_epi16(rgHi, bzHi)), v3 = Pack3(_mm_unpackhi_epi16(rgHi, bzHi));
            // Four registers of 12 bytes fill three of 16: v0 with 4 bytes of v1, the other 8 of
            // v1 with 8 of v2, the last 4 of v2 with v3. The zero top bytes from Pack3 are what
            // lets OR join them.
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o), _mm_or_si128(v0, _mm_slli_si128(v1, 12)));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 16),
                             _mm_or_si128(_mm_srli_si128(v1, 4), _mm_slli_si128(v2, 8)));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 32),
                             _mm_or_si128(_mm_srli_si128(v2, 8), _mm_slli_si128(v3, 4)));
        }
        for (; x < width; ++x, o += 3)
            YCCPixel(yp[x], cbp[x], crp[x], o);
    }
}

// Doubles each sample along the row, with no smoothing.
void JPEG_UpsampleH2V1_SSE2(int max_v, uint32_t output_width, JpegRow *input, JpegRow *output)
{
    // Rounds up so that an odd width is covered. An output width of 33 takes 17 samples and writes
    // 34, so output rows need room for an even count.
    const uint32_t n = (output_width + 1) / 2;
    for (int r = 0; r < max_v; ++r) {
        const uint8_t *in = input[r];
        uint8_t *o = output[r];
        uint32_t i = 0;
        for (; i + 16 <= n; i += 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
            // Interleaving a register with itself writes each byte twice: 16 samples become 32
            // bytes in two stores.
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 2 * i), _mm_unpacklo_epi8(v, v));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 2 * i + 16), _mm_unpackhi_epi8(v, v));
        }
        for (; i < n; ++i)
            o[2 * i] = o[2 * i + 1] = in[i];
    }
}

// Doubles each sample in both directions, again without smoothing.
void JPEG_UpsampleH2V2_SSE2(int max_v, uint32_t output_width, JpegRow *input, JpegRow *output)
{
    const uint32_t n = (output_width + 1) / 2;
    // max_v counts output rows, and each input row fills two of them.
    for (int r = 0; 2 * r < max_v; ++r) {
        const uint8_t *in = input[r];
        uint8_t *o0 = output[2 * r], *o1 = output[2 * r + 1];
        uint32_t i = 0;
        for (; i + 16 <= n; i += 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
            // The doubled samples are computed once and stored to both rows, which are identical.
            __m128i lo = _mm_unpacklo_epi8(v, v), hi = _mm_unpackhi_epi8(v, v);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o0 + 2 * i), lo);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o0 + 2 * i + 16), hi);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o1 + 2 * i), lo);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o1 + 2 * i + 16), hi);
        }
        for (; i < n; ++i)
            o0[2 * i] = o0[2 * i + 1] = o1[2 * i] = o1[2 * i + 1] = in[i];
    }
}

// Doubles the width with smoothing: each output is three parts of the sample it lies in and one
// part of the neighbour on its side. The width given is that of the input row, and 2 * w samples
// are written.
void JPEG_UpsampleH2V1Fancy_SSE2(int max_v, uint32_t downsampled_width, JpegRow *input, JpegRow *output)
{
    const uint32_t w = downsampled_width;
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1), two = _mm_set1_epi16(2);
    for (int r = 0; r < max_v; ++r) {
        const uint8_t *s = input[r];
        uint8_t *o = output[r];
        // Sample 0 and the samples from the last block of eight whose right
        // neighbours all exist to the end take the edge rules.
        auto one_sample = [&](uint32_t i) {
            // At either end the missing neighbour is replaced by the sample itself, which leaves
            // it unchanged. The row 100, 200 becomes 100, 125, 175, 200.
            int prev = s[i == 0 ? 0 : i - 1], next = s[i + 1 < w ? i + 1 : i], c3 = 3 * s[i];
            // The two outputs round with 1 and 2 in turn, so that exact halves do not all go the
            // same way. The vector loop must use the same terms.
            o[2 * i] = static_cast<uint8_t>((c3 + prev + 1) >> 2);
            o[2 * i + 1] = static_cast<uint8_t>((c3 + next + 2) >> 2);
        };
        // An empty row has no sample 0 to read.
        if (w == 0)
            continue;
        one_sample(0);
        uint32_t i = 1;
        // The right-hand load reaches s[i + 8], so that index must exist. For w = 17 one block
        // runs at i = 1, and samples 9 to 16 are done singly.
        for (; i + 8 < w; i += 8) {
            __m128i cur = Load8(s + i, zero);
            __m128i c3 = _mm_add_epi16(cur, _mm_add_epi16(cur, cur));
            // The load from i - 1 is why the loop starts at 1, after sample 0 has been done by
            // itself.
            __m128i even = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(c3, Load8(s + i - 1, zero)), one), 2);
            __m128i odd = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(c3, Load8(s + i + 1, zero)), two), 2);
            StorePairs(o + 2 * i, even, odd);
        }
        for (; i < w; ++i)
            one_sample(i);
    }
}

// Doubles both directions with smoothing. Each output row first mixes the nearer input row with
// the farther one as 3 to 1, then the same mix is made between neighbouring columns, for a total
// weight of 16.
void JPEG_UpsampleH2V2Fancy_SSE2(int max_v, uint32_t downsampled_width, JpegRow *input, JpegRow *output)
{
    const uint32_t w = downsampled_width;
    const __m128i zero = _mm_setzero_si128(), eight = _mm_set1_epi16(8), seven = _mm_set1_epi16(7);
    int outRow = 0;
    // outRow is advanced in the inner loop, two output rows for each input row, so max_v is met in
    // steps of two.
    for (int inRow = 0; outRow < max_v; ++inRow) {
        for (int v = 0; v < 2; ++v) {
            const uint8_t *near = input[inRow];
            // The upper output row leans on the input row above and the lower one on the row
            // below. The caller must therefore supply valid rows at input[-1] and one past the
            // last: with max_v = 2, rows -1, 0 and 1 are read.
            const uint8_t *far = v == 0 ? input[inRow - 1] : input[inRow + 1];
            uint8_t *o = output[outRow++];
            if (w == 0)
                continue;
            // The column sum is kept unrounded, at four times the sample scale, so that rounding
            // happens once, at the end.
            auto sum = [&](uint32_t i) { return 3 * near[i] + far[i]; };
            auto one_sample = [&](uint32_t i) {
                // At the ends the sum stands in for its missing neighbour. With near 100 and far
                // 60 throughout, the sum is 360 and the output (1440 + 8) >> 4 = 90.
                int cur = sum(i), last = sum(i == 0 ? 0 : i - 1), next = sum(i + 1 < w ? i + 1 : i);
                o[2 * i] = static_cast<uint8_t>((3 * cur + last + 8) >> 4);
                o[2 * i + 1] = static_cast<uint8_t>((3 * cur + next + 7) >> 4);
            };
            one_sample(0);
            uint32_t i = 1;
            // As in the H2V1 filter, the load at i + 1 reaches sample i + 8, here in both rows.
            for (; i + 8 < w; i += 8) {
                // ColSum works on the same near and far rows as sum does, so the vector and single
                // samples join without a seam.
                __m128i cur = ColSum(near + i, far + i, zero);
                __m128i c3 = _mm_add_epi16(cur, _mm_add_epi16(cur, cur));
                __m128i even =
                    _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(c3, ColSum(near + i - 1, far + i - 1, zero)), eight), 4);
                __m128i odd =
                    _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(c3, ColSum(near + i + 1, far + i + 1, zero)), seven), 4);
                // The largest value before the shift is 4 * 1020 + 8 = 4088, which gives 255, so
                // the lanes meet the limit StorePairs asks for.
                StorePairs(o + 2 * i, even, odd);
            }
            for (; i < w; ++i)
                one_sample(i);
        }
    }
}

#endif
