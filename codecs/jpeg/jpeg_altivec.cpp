// AltiVec forms of the vector-unit routines, built for the vector unit on
// the PowerPC target only (elsewhere this file is empty). Whole 16-byte
// vectors are loaded and stored at aligned addresses; partial groups at the
// end of a row are finished with the same arithmetic one sample at a time,
// so nothing is stored beyond a row. Rows that are not aligned go to the
// scalar references as a whole.
#include "codecs/jpeg/jpeg_vector.h"

#if JPEG_HAVE_ALTIVEC_ROUTINES && defined(CV_ALTIVEC_BUILD)

#include <altivec.h>

// Decodes JPEG samples in vector groups: an 8x8 inverse DCT, YCbCr to RGB conversion, and plain or
// triangle-filtered 2:1 upsampling. The exported routines check alignment before any vector access
// and leave unsuitable work to the scalar functions. The DCT runs Butterfly, Transpose, Butterfly,
// Transpose over eight row vectors; the row loops of the other routines carry a scalar tail. The
// merge and shift patterns rely on big-endian order, with element 0 at the lowest address.
typedef __vector signed short VS16;
typedef __vector unsigned short VU16;
typedef __vector unsigned char VU8;
typedef __vector signed char VS8;
typedef __vector signed int VS32;
typedef __vector unsigned int VU32;

// vec_ld and vec_st ignore the low four address bits, so an access to 0x1008 would silently go to
// 0x1000. The vector paths depend on this test to rule that out.
static inline int Misaligned(const void *p) { return ((uintptr_t)p & 15) != 0; }

static inline VS16 SplatS16(short v)
{
    VS16 r = {v, v, v, v, v, v, v, v};
    return r;
}
static inline VU16 SplatU16(unsigned short v)
{
    VU16 r = {v, v, v, v, v, v, v, v};
    return r;
}

// ---------------------------------------------------------------- inverse DCT

struct IdctConsts {
    // As Mul applies them, the factors have 13 fractional bits, so 8192 stands for 1.0.
    VS16 Zero, F1414, F1847, F1082, FM1613;
    VU16 Two, Five;
};

// vec_madds yields (a * b) >> 15 plus the addend; shifting x left by two first makes that a
// division by 8192. With x = 100 and f = 12288 the result is 400 * 12288 >> 15 = 150. x has to
// stay within -8192..8191, because the shift drops higher bits without saturating.
static inline VS16 Mul(VS16 x, VS16 f, const IdctConsts *k) { return vec_madds(vec_sl(x, k->Two), f, k->Zero); }

// One 8-point pass over eight columns at once, a column being the same lane of all eight inputs.
// Even inputs give tmp0 to tmp3, odd ones tmp4 to tmp7. Additions wrap at 16 bits, so
// intermediates have to fit.
static inline void Butterfly(const VS16 in[8], VS16 out[8], const IdctConsts *k)
{
    VS16 tmp10 = vec_add(in[0], in[4]), tmp11 = vec_sub(in[0], in[4]);
    VS16 tmp13 = vec_add(in[2], in[6]);
    VS16 tmp12 = vec_sub(Mul(vec_sub(in[2], in[6]), k->F1414, k), tmp13);
    VS16 tmp0 = vec_add(tmp10, tmp13), tmp3 = vec_sub(tmp10, tmp13);
    VS16 tmp1 = vec_add(tmp11, tmp12), tmp2 = vec_sub(tmp11, tmp12);

    VS16 z13 = vec_add(in[5], in[3]), z10 = vec_sub(in[5], in[3]);
    VS16 z11 = vec_add(in[1], in[7]), z12 = vec_sub(in[1], in[7]);
    VS16 tmp7 = vec_add(z11, z13);
    VS16 tmp11b = Mul(vec_sub(z11, z13), k->F1414, k);
    VS16 z5 = Mul(vec_add(z10, z12), k->F1847, k);
    VS16 tmp10b = vec_sub(Mul(z12, k->F1082, k), z5);
    // The effective factor on z10 is FM1613 / 8192 - 1: the final subtraction supplies the whole
    // unit.
    VS16 tmp12b = vec_sub(vec_madds(vec_sl(z10, k->Two), k->FM1613, z5), z10);
    VS16 tmp6 = vec_sub(tmp12b, tmp7);
    VS16 tmp5 = vec_sub(tmp11b, tmp6);
    VS16 tmp4 = vec_add(tmp10b, tmp5);

    out[0] = vec_add(tmp0, tmp7);
    out[7] = vec_sub(tmp0, tmp7);
    out[1] = vec_add(tmp1, tmp6);
    out[6] = vec_sub(tmp1, tmp6);
    out[2] = vec_add(tmp2, tmp5);
    out[5] = vec_sub(tmp2, tmp5);
    out[4] = vec_add(tmp3, tmp4);
    out[3] = vec_sub(tmp3, tmp4);
}

// Three rounds of interleaving turn rows into columns: rows four apart first, then two apart, then
// neighbours. a0 starts r0[0], r4[0]; b0 starts r0[0], r2[0], r4[0], r6[0]; t[0] ends as element 0
// of r[0] to r[7].
static inline void Transpose(const VS16 r[8], VS16 t[8])
{
    VS16 a0 = vec_mergeh(r[0], r[4]), a1 = vec_mergel(r[0], r[4]);
    VS16 a2 = vec_mergeh(r[1], r[5]), a3 = vec_mergel(r[1], r[5]);
    VS16 a4 = vec_mergeh(r[2], r[6]), a5 = vec_mergel(r[2], r[6]);
    VS16 a6 = vec_mergeh(r[3], r[7]), a7 = vec_mergel(r[3], r[7]);
    VS16 b0 = vec_mergeh(a0, a4), b1 = vec_mergel(a0, a4);
    VS16 b2 = vec_mergeh(a1, a5), b3 = vec_mergel(a1, a5);
    VS16 b4 = vec_mergeh(a2, a6), b5 = vec_mergel(a2, a6);
    VS16 b6 = vec_mergeh(a3, a7), b7 = vec_mergel(a3, a7);
    t[0] = vec_mergeh(b0, b4);
    t[1] = vec_mergel(b0, b4);
    t[2] = vec_mergeh(b1, b5);
    t[3] = vec_mergel(b1, b5);
    t[4] = vec_mergeh(b2, b6);
    t[5] = vec_mergel(b2, b6);
    t[6] = vec_mergeh(b3, b7);
    t[7] = vec_mergel(b3, b7);
}

// Eight bytes (the first half of v) at a 4-byte aligned address, as two
// word stores of the vector rotated into place.
static inline void Store8(VU8 v, uint8_t *dest)
{
    // vec_ste stores the word lane that matches the address modulo 16. With dest at offset 12, the
    // rotation puts word 0 in lane 3 and word 1 in lane 0, and the second store goes to the start
    // of the next 16 bytes.
    VU32 rot = (VU32)vec_perm(v, v, vec_lvsr(0, dest));
    vec_ste(rot, 0, (unsigned int *)dest);
    vec_ste(rot, 4, (unsigned int *)dest);
}

void JPEG_IDCTFast_AltiVec(const int16_t *table, const int16_t *coef, JpegRow *output, uint32_t col)
{
    // Table and coefficients go through vec_ld and need 16-byte alignment; output rows need just
    // 4, because Store8 writes words. One unsuitable row sends the whole block to the scalar
    // routine before anything is stored.
    int bad = Misaligned(table) | Misaligned(coef);
    for (int r = 0; r < 8; ++r)
        bad |= (int)(((uintptr_t)(output[r] + col)) & 3);
    if (bad) {
        JPEG_IDCTFast_Scalar(table, coef, output, col);
        return;
    }
    IdctConsts k;
    k.Zero = SplatS16(0);
    k.F1414 = SplatS16(JPEG_IDCT_F1414);
    k.F1847 = SplatS16(JPEG_IDCT_F1847);
    k.F1082 = SplatS16(JPEG_IDCT_F1082);
    k.FM1613 = SplatS16(JPEG_IDCT_FM1613);
    k.Two = SplatU16(2);
    k.Five = SplatU16(5);

    VS16 c[8], in[8], out[8], t[8];
    VS16 any = k.Zero;
    for (int r = 0; r < 8; ++r) {
        c[r] = vec_ld(r * 16, coef);
        if (r)
            any = vec_or(any, c[r]);
    }
    // Dequantises, keeping the low 16 bits of each product, so coefficient times table entry has
    // to fit.
    VS16 dc = vec_mladd(c[0], vec_ld(0, table), k.Zero);
    // The second pass wants transposed input, and the transpose of eight equal rows holds dc[j] in
    // every lane of t[j]. The splats build that directly.
    if (vec_all_eq(any, k.Zero)) {
        // Only the first coefficient row: the column pass leaves every row
        // equal to it.
        t[0] = vec_splat(dc, 0);
        t[1] = vec_splat(dc, 1);
        t[2] = vec_splat(dc, 2);
        t[3] = vec_splat(dc, 3);
        t[4] = vec_splat(dc, 4);
        t[5] = vec_splat(dc, 5);
        t[6] = vec_splat(dc, 6);
        t[7] = vec_splat(dc, 7);
    } else {
        in[0] = dc;
        for (int r = 1; r < 8; ++r)
            in[r] = vec_mladd(c[r], vec_ld(r * 16, table), k.Zero);
        Butterfly(in, out, &k);
        Transpose(out, t);
    }
    Butterfly(t, out, &k);
    // Divides by 32, rounding down: 95 gives 2 and -1 gives -1.
    for (int i = 0; i < 8; ++i)
        out[i] = vec_sra(out[i], k.Five);
    Transpose(out, t);
    // Flipping the top bit of a signed byte adds 128. vec_packs clamps first, so 200 becomes 127
    // and then 255, and -300 ends as 0.
    const VS8 bias = {-128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128};
    for (int r = 0; r < 8; r += 2) {
        VU8 pair = (VU8)vec_xor(vec_packs(t[r], t[r + 1]), bias);
        Store8(pair, output[r] + col);
        Store8(vec_sld(pair, pair, 8), output[r + 1] + col);
    }
}

// ---------------------------------------------------------------- YCbCr to RGB

void JPEG_YCCToRGB_AltiVec(uint32_t width, JpegRow *const *input, uint32_t input_row, JpegRow *output, int num_rows)
{
    // Permutes that interleave three planes of 16 bytes into 48 bytes of
    // triplets: first red and green, then blue into the gaps.
    uint8_t masks[6][16] __attribute__((aligned(16)));
    // Byte n of the 48 belongs to pixel n / 3, channel n % 3. For n = 20 that is blue of pixel 6:
    // the first mask leaves a placeholder at byte 4 of the second vector, and the second mask
    // fills it with 16 + 6, which is res[2][6]. Red and green bytes pass through the second mask
    // by their own index j.
    for (int blk = 0; blk < 3; ++blk)
        for (int j = 0; j < 16; ++j) {
            int n = 16 * blk + j, p = n / 3, ch = n % 3;
            masks[blk][j] = (uint8_t)(ch == 0 ? p : ch == 1 ? 16 + p : 0);
            masks[3 + blk][j] = (uint8_t)(ch == 2 ? 16 + p : j);
        }
    VU8 rg[3], b3[3];
    for (int blk = 0; blk < 3; ++blk) {
        rg[blk] = vec_ld(0, masks[blk]);
        b3[blk] = vec_ld(0, masks[3 + blk]);
    }
    const VU8 zero8 = vec_splat_u8(0);
    const VS16 one = SplatS16(1), c128 = SplatS16(128);
    // Fractional parts with 15 fractional bits, about 0.402 and -0.228. The whole parts 1 and 2
    // are added separately, since 1.402 and 1.772 do not fit a signed 16-bit fraction.
    const VS16 kR = SplatS16(13172), kB = SplatS16(-7471);
    // Weights with 16 fractional bits, about -0.344 for Cb and 0.286 for Cr. The latter is -0.714
    // + 1, because -0.714 * 65536 lies below -32768; subtracting cr afterwards makes up for it.
    const VS16 kG = {-22554, 18734, -22554, 18734, -22554, 18734, -22554, 18734};
    const VS32 half = {32768, 32768, 32768, 32768};
    const VU32 sixteen = {16, 16, 16, 16};
    const VU16 oneU = SplatU16(1);

    for (int i = 0; i < num_rows; ++i) {
        const uint8_t *yp = input[0][input_row + i];
        const uint8_t *cbp = input[1][input_row + i];
        const uint8_t *crp = input[2][input_row + i];
        uint8_t *o = output[i];
        uint32_t x = 0;
        // Tested per row, so one call may mix vector and scalar rows. As x is a multiple of 16, 3
        // * x is a multiple of 48 and the stores stay aligned.
        if (width >= 16 && !Misaligned(yp) && !Misaligned(cbp) && !Misaligned(crp) && !Misaligned(o)) {
            for (; x + 16 <= width; x += 16) {
                VU8 y8 = vec_ld(x, yp), cb8 = vec_ld(x, cbp), cr8 = vec_ld(x, crp);
                VU8 res[3];
                VS16 half16[3][2];
                for (int h = 0; h < 2; ++h) {
                    VS16 y = (VS16)(h ? vec_mergel(zero8, y8) : vec_mergeh(zero8, y8));
                    VS16 cb = vec_sub((VS16)(h ? vec_mergel(zero8, cb8) : vec_mergeh(zero8, cb8)), c128);
                    VS16 cr = vec_sub((VS16)(h ? vec_mergel(zero8, cr8) : vec_mergeh(zero8, cr8)), c128);
                    VS16 cr2 = vec_add(cr, cr), cb2 = vec_add(cb, cb);
                    // Doubling, adding one and halving rounds the product. For cr = 100: 200 *
                    // 13172 >> 15 = 80, (80 + 1) >> 1 = 40, so red is y + 140.
                    VS16 r = vec_add(vec_add(y, cr), vec_sra(vec_madds(cr2, kR, one), oneU));
                    VS16 b = vec_add(vec_add(y, cb2), vec_sra(vec_madds(cb2, kB, one), oneU));
                    // Each 32-bit sum takes one cb, cr pair. For cb = cr = 100 it is -382000 +
                    // 32768, which shifts down to -6, and green becomes y - 106.
                    VS32 g0 = vec_sra(vec_msums(vec_mergeh(cb, cr), kG, half), sixteen);
                    VS32 g1 = vec_sra(vec_msums(vec_mergel(cb, cr), kG, half), sixteen);
                    VS16 g = vec_sub(vec_add(y, vec_pack(g0, g1)), cr);
                    half16[0][h] = r;
                    half16[1][h] = g;
                    half16[2][h] = b;
                }
                for (int ch = 0; ch < 3; ++ch)
                    res[ch] = vec_packsu(half16[ch][0], half16[ch][1]);
                for (int blk = 0; blk < 3; ++blk) {
                    VU8 t = vec_perm(res[0], res[1], rg[blk]);
                    vec_st(vec_perm(t, res[2], b3[blk]), 0, o + 3 * x + 16 * blk);
                }
            }
        }
        // x is still 0 for a row that failed the alignment test, so the scalar routine then
        // converts all of it. The pointers are already moved on, hence input row 0.
        if (x < width) {
            // The rest of the row, stored exactly.
            JpegRow ty = (JpegRow)yp + x, tcb = (JpegRow)cbp + x, tcr = (JpegRow)crp + x, to = o + 3 * x;
            JpegRow *planes[3] = {&ty, &tcb, &tcr};
            JPEG_YCCToRGB_Scalar(width - x, planes, 0, &to, 1);
        }
    }
}

// ---------------------------------------------------------------- upsampling

static int RowsAligned(JpegRow *rows, int count)
{
    for (int i = 0; i < count; ++i)
        if (Misaligned(rows[i]))
            return 0;
    return 1;
}

// Doubles n samples into o0 and, unless it is null, the same into o1. n = 20 gives one vector
// group and four scalar samples.
static void DoubleRow(const uint8_t *in, uint8_t *o0, uint8_t *o1, uint32_t n)
{
    uint32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        VU8 v = vec_ld(i, in);
        VU8 lo = vec_mergeh(v, v), hi = vec_mergel(v, v);
        vec_st(lo, 2 * i, o0);
        vec_st(hi, 2 * i + 16, o0);
        if (o1) {
            vec_st(lo, 2 * i, o1);
            vec_st(hi, 2 * i + 16, o1);
        }
    }
    for (; i < n; ++i) {
        o0[2 * i] = o0[2 * i + 1] = in[i];
        if (o1)
            o1[2 * i] = o1[2 * i + 1] = in[i];
    }
}

void JPEG_UpsampleH2V1_AltiVec(int max_v, uint32_t output_width, JpegRow *input, JpegRow *output)
{
    if (!RowsAligned(input, max_v) || !RowsAligned(output, max_v)) {
        JPEG_UpsampleH2V1_Scalar(max_v, output_width, input, output);
        return;
    }
    // An odd width rounds up: output_width 33 reads 17 samples and stores 34, so the row needs
    // room for the extra one.
    for (int r = 0; r < max_v; ++r)
        DoubleRow(input[r], output[r], 0, (output_width + 1) / 2);
}

void JPEG_UpsampleH2V2_AltiVec(int max_v, uint32_t output_width, JpegRow *input, JpegRow *output)
{
    if (!RowsAligned(input, (max_v + 1) / 2) || !RowsAligned(output, max_v)) {
        JPEG_UpsampleH2V2_Scalar(max_v, output_width, input, output);
        return;
    }
    for (int r = 0; 2 * r < max_v; ++r)
        DoubleRow(input[r], output[2 * r], output[2 * r + 1], (output_width + 1) / 2);
}

void JPEG_UpsampleH2V1Fancy_AltiVec(int max_v, uint32_t downsampled_width, JpegRow *input, JpegRow *output)
{
    if (!RowsAligned(input, max_v) || !RowsAligned(output, max_v)) {
        JPEG_UpsampleH2V1Fancy_Scalar(max_v, downsampled_width, input, output);
        return;
    }
    const uint32_t w = downsampled_width;
    const VU8 zero8 = vec_splat_u8(0);
    const VU16 one = SplatU16(1), two = SplatU16(2);
    for (int r = 0; r < max_v; ++r) {
        const uint8_t *s = input[r];
        uint8_t *o = output[r];
        uint32_t i = 0;
        if (w > 16) {
            VU8 cur = vec_ld(0, s);
            VU8 before = vec_splat(cur, 0);
            // A group is done here when the sample after it lies inside the row.
            for (; i + 16 < w; i += 16) {
                // This group needs just the first byte of after, which the loop condition puts
                // inside the row. Later bytes may lie past w, so the row's storage must extend to
                // the end of that vector; they do not reach the output.
                VU8 after = vec_ld(i + 16, s);
                VU8 prev = vec_sld(before, cur, 15), next = vec_sld(cur, after, 1);
                VU8 even8, odd8;
                VU16 e[2], d[2];
                for (int h = 0; h < 2; ++h) {
                    VU16 c = (VU16)(h ? vec_mergel(zero8, cur) : vec_mergeh(zero8, cur));
                    VU16 p = (VU16)(h ? vec_mergel(zero8, prev) : vec_mergeh(zero8, prev));
                    VU16 n = (VU16)(h ? vec_mergel(zero8, next) : vec_mergeh(zero8, next));
                    VU16 c3 = vec_add(vec_add(c, c), c);
                    // The sample counts three quarters and its neighbour one quarter. The rounding
                    // terms differ so that halves do not all go the same way: between 10 and 20,
                    // the right half of 10 is (30 + 20 + 2) >> 2 = 13 and the left half of 20 is
                    // (60 + 10 + 1) >> 2 = 17.
                    e[h] = vec_sr(vec_add(vec_add(c3, p), one), two);
                    d[h] = vec_sr(vec_add(vec_add(c3, n), two), two);
                }
                even8 = vec_pack(e[0], e[1]);
                odd8 = vec_pack(d[0], d[1]);
                vec_st(vec_mergeh(even8, odd8), 2 * i, o);
                vec_st(vec_mergel(even8, odd8), 2 * i + 16, o);
                before = cur;
                cur = after;
            }
        }
        // Takes the last group even when it is full: w = 32 leaves samples 16 to 31 here, because
        // sample 31 has no right neighbour and uses itself.
        for (; i < w; ++i) {
            int prev = s[i == 0 ? 0 : i - 1], next = s[i + 1 < w ? i + 1 : i], c3 = 3 * s[i];
            o[2 * i] = (uint8_t)((c3 + prev + 1) >> 2);
            o[2 * i + 1] = (uint8_t)((c3 + next + 2) >> 2);
        }
    }
}

// One output row of the h2v2 triangle filter from the nearer and farther
// input rows.
static void FancyRow(const uint8_t *near, const uint8_t *far, uint8_t *o, uint32_t w)
{
    const VU8 zero8 = vec_splat_u8(0);
    const VU16 three = SplatU16(3), seven = SplatU16(7), eight = SplatU16(8), four = SplatU16(4);
    uint32_t i = 0;
    if (w > 16) {
        VU16 sum[2], sumNext[2];
        VU8 n8 = vec_ld(0, near), f8 = vec_ld(0, far);
        // The vertical step, 3 * near + far, is at most 1020. The horizontal step then reaches at
        // most 4 * 1020 + 8 = 4088, so 16 bits suffice.
        sum[0] = vec_mladd((VU16)vec_mergeh(zero8, n8), three, (VU16)vec_mergeh(zero8, f8));
        sum[1] = vec_mladd((VU16)vec_mergel(zero8, n8), three, (VU16)vec_mergel(zero8, f8));
        VU16 before = vec_splat(sum[0], 0);
        for (; i + 16 < w; i += 16) {
            n8 = vec_ld(i + 16, near);
            f8 = vec_ld(i + 16, far);
            sumNext[0] = vec_mladd((VU16)vec_mergeh(zero8, n8), three, (VU16)vec_mergeh(zero8, f8));
            sumNext[1] = vec_mladd((VU16)vec_mergel(zero8, n8), three, (VU16)vec_mergel(zero8, f8));
            // The shifts count bytes, so 14 and 2 move by one 16-bit lane. prev0 and next1 reach
            // into the neighbouring groups.
            VU16 prev0 = vec_sld(before, sum[0], 14), prev1 = vec_sld(sum[0], sum[1], 14);
            VU16 next0 = vec_sld(sum[0], sum[1], 2), next1 = vec_sld(sum[1], sumNext[0], 2);
            VU16 c3a = vec_mladd(sum[0], three, (VU16)vec_splat_u16(0));
            VU16 c3b = vec_mladd(sum[1], three, (VU16)vec_splat_u16(0));
            VU16 e0 = vec_sr(vec_add(vec_add(c3a, prev0), eight), four);
            VU16 e1 = vec_sr(vec_add(vec_add(c3b, prev1), eight), four);
            VU16 d0 = vec_sr(vec_add(vec_add(c3a, next0), seven), four);
            VU16 d1 = vec_sr(vec_add(vec_add(c3b, next1), seven), four);
            VU8 even8 = vec_pack(e0, e1), odd8 = vec_pack(d0, d1);
            vec_st(vec_mergeh(even8, odd8), 2 * i, o);
            vec_st(vec_mergel(even8, odd8), 2 * i + 16, o);
            // Has to be saved before sumNext replaces sum[1].
            before = sum[1];
            sum[0] = sumNext[0];
            sum[1] = sumNext[1];
        }
    }
    for (; i < w; ++i) {
        int cur = 3 * near[i] + far[i];
        int last = i ? 3 * near[i - 1] + far[i - 1] : cur;
        int next = i + 1 < w ? 3 * near[i + 1] + far[i + 1] : cur;
        o[2 * i] = (uint8_t)((3 * cur + last + 8) >> 4);
        o[2 * i + 1] = (uint8_t)((3 * cur + next + 7) >> 4);
    }
}

void JPEG_UpsampleH2V2Fancy_AltiVec(int max_v, uint32_t downsampled_width, JpegRow *input, JpegRow *output)
{
    int inRows = (max_v + 1) / 2;
    // The filter uses one row above and one below, so input[-1] and input[inRows] must be valid
    // row pointers as well.
    if (!RowsAligned(input - 1, inRows + 2) || !RowsAligned(output, max_v)) {
        JPEG_UpsampleH2V2Fancy_Scalar(max_v, downsampled_width, input, output);
        return;
    }
    int outRow = 0;
    for (int inRow = 0; outRow < max_v; ++inRow) {
        FancyRow(input[inRow], input[inRow - 1], output[outRow++], downsampled_width);
        FancyRow(input[inRow], input[inRow + 1], output[outRow++], downsampled_width);
    }
}

#endif
