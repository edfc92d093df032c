// The JPEG codec's replacements for libjpeg's fast inverse DCT, YCbCr to RGB
// conversion and 2:1 chroma upsamplers. Each routine has a scalar reference
// (any CPU) and vector forms with the same arithmetic: AltiVec (PowerPC
// builds) and SSE2 (x86-64 builds). The arithmetic is that of 16-bit vector lanes: dequantising
// products wrap modulo 2^16, multiplies are (a * b) >> 15 with saturation
// (vec_madds), sums wrap, and results saturate to 0..255. For the value
// ranges of valid JPEG data this equals libjpeg's own routines.
//
// This header is included by the vector-built source, so it stays free of
// C++ standard headers with inline code.
#pragma once

#include <stdint.h>

// Rows hold at least their width rounded up to JPEG_ROW_ALIGN samples and
// start on 16-byte boundaries when they come from the codec's allocator; the
// AltiVec routines take a slower path for rows that do not.
#define JPEG_ROW_ALIGN 32

// Fast-IDCT factors as 16-bit lanes for (x << 2) * f >> 15: libjpeg's 8-bit
// fixed-point 362, 473, 277 and 669 - 256 (the -2.613 product is formed as
// -1.613 x - x), times 32.
#define JPEG_IDCT_F1414 11584
#define JPEG_IDCT_F1847 15136
#define JPEG_IDCT_F1082 8864
#define JPEG_IDCT_FM1613 (-13216)

typedef uint8_t *JpegRow;

struct JpegVectorRoutines {
    // table: 64 dequantising factors (the fast-IDCT table), coef: the 8x8
    // block, both in natural order; writes 8 samples at output[r] + col.
    void (*IDCTFast)(const int16_t *table, const int16_t *coef, JpegRow *output, uint32_t col);
    // Converts num_rows rows of width pixels: Y, Cb, Cr planes at row
    // input_row + i into R, G, B triplets at output[i] (exactly 3 x width
    // bytes per row are stored).
    void (*YCCToRGB)(uint32_t width, JpegRow *const *input, uint32_t input_row, JpegRow *output, int num_rows);
    // Plain doubling: rows input[i] to output[i] (h2v1) or output[2i] and
    // output[2i + 1] (h2v2); 2 x ceil(output_width / 2) samples per row.
    void (*UpsampleH2V1)(int max_v, uint32_t output_width, JpegRow *input, JpegRow *output);
    void (*UpsampleH2V2)(int max_v, uint32_t output_width, JpegRow *input, JpegRow *output);
    // Triangle filters over downsampled_width input samples (2 x that many
    // outputs); h2v2 reads the context rows input[-1] and input[max_v / 2].
    void (*UpsampleH2V1Fancy)(int max_v, uint32_t downsampled_width, JpegRow *input, JpegRow *output);
    void (*UpsampleH2V2Fancy)(int max_v, uint32_t downsampled_width, JpegRow *input, JpegRow *output);
};

// The scalar references (same arithmetic as the vector forms).
void JPEG_IDCTFast_Scalar(const int16_t *table, const int16_t *coef, JpegRow *output, uint32_t col);
void JPEG_YCCToRGB_Scalar(uint32_t width, JpegRow *const *input, uint32_t input_row, JpegRow *output, int num_rows);
void JPEG_UpsampleH2V1_Scalar(int max_v, uint32_t output_width, JpegRow *input, JpegRow *output);
void JPEG_UpsampleH2V2_Scalar(int max_v, uint32_t output_width, JpegRow *input, JpegRow *output);
void JPEG_UpsampleH2V1Fancy_Scalar(int max_v, uint32_t downsampled_width, JpegRow *input, JpegRow *output);
void JPEG_UpsampleH2V2Fancy_Scalar(int max_v, uint32_t downsampled_width, JpegRow *input, JpegRow *output);

// The AltiVec forms; present only when JPEG_HAVE_ALTIVEC_ROUTINES is 1.
// Calling them needs a CPU with the vector unit.
#if defined(__powerpc__) && !defined(__powerpc64__)
#define JPEG_HAVE_ALTIVEC_ROUTINES 1
void JPEG_IDCTFast_AltiVec(const int16_t *table, const int16_t *coef, JpegRow *output, uint32_t col);
void JPEG_YCCToRGB_AltiVec(uint32_t width, JpegRow *const *input, uint32_t input_row, JpegRow *output, int num_rows);
void JPEG_UpsampleH2V1_AltiVec(int max_v, uint32_t output_width, JpegRow *input, JpegRow *output);
void JPEG_UpsampleH2V2_AltiVec(int max_v, uint32_t output_width, JpegRow *input, JpegRow *output);
void JPEG_UpsampleH2V1Fancy_AltiVec(int max_v, uint32_t downsampled_width, JpegRow *input, JpegRow *output);
void JPEG_UpsampleH2V2Fancy_AltiVec(int max_v, uint32_t downsampled_width, JpegRow *input, JpegRow *output);
#else
#define JPEG_HAVE_ALTIVEC_ROUTINES 0
#endif

// The SSE2 forms (x86-64, where SSE2 is always there); the build defines
// JPEG_WITH_SSE2 when it compiles them.
#if defined(JPEG_WITH_SSE2) && defined(__x86_64__)
#define JPEG_HAVE_SSE2_ROUTINES 1
void JPEG_IDCTFast_SSE2(const int16_t *table, const int16_t *coef, JpegRow *output, uint32_t col);
void JPEG_YCCToRGB_SSE2(uint32_t width, JpegRow *const *input, uint32_t input_row, JpegRow *output, int num_rows);
void JPEG_UpsampleH2V1_SSE2(int max_v, uint32_t output_width, JpegRow *input, JpegRow *output);
void JPEG_UpsampleH2V2_SSE2(int max_v, uint32_t output_width, JpegRow *input, JpegRow *output);
void JPEG_UpsampleH2V1Fancy_SSE2(int max_v, uint32_t downsampled_width, JpegRow *input, JpegRow *output);
void JPEG_UpsampleH2V2Fancy_SSE2(int max_v, uint32_t downsampled_width, JpegRow *input, JpegRow *output);
// The colour converter with SSSE3 byte shuffles; needs JPEG_CPUHasSSSE3().
void JPEG_YCCToRGB_SSSE3(uint32_t width, JpegRow *const *input, uint32_t input_row, JpegRow *output, int num_rows);
int JPEG_CPUHasSSSE3(void);
#else
#define JPEG_HAVE_SSE2_ROUTINES 0
#endif

// 1 when the CPU has the vector unit (and this build has the routines).
int JPEG_CPUHasAltiVec(void);

// The routine set for a switch value: the AltiVec forms for 1 (where built);
// for 0 the SSE2 forms where built (with the SSSE3 colour converter when the
// CPU has it), else the scalar references.
const struct JpegVectorRoutines *JPEG_VectorRoutines(int useAltiVec);
// The scalar references as a set, on every CPU.
const struct JpegVectorRoutines *JPEG_ScalarRoutines(void);

// libjpeg's fast-IDCT table for a quantisation table (natural order):
// q x the AA&N scale factor, shifted right by 12 with rounding.
void JPEG_BuildIFastTable(const uint16_t *quantval, int16_t *table);
