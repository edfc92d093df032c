// Puts the vector-unit routines (AltiVec where the switch is on, else the
// SSE2 forms on x86-64 or the scalar references) into libjpeg's
// method pointers at the points where libjpeg has chosen its own: the fast
// IDCT of each component and the YCbCr to RGB converter after every output
// pass setup, the 2:1 upsamplers where the library's private layout is known.
#include "codecs/jpeg/jpeg_internal.h"

#include <cstring>

namespace {

// libjpeg-turbo 2.0 and 2.1 keep the per-component upsampling methods in
// this record (jdsample.h); other versions keep their own upsamplers.
#if defined(LIBJPEG_TURBO_VERSION_NUMBER) && LIBJPEG_TURBO_VERSION_NUMBER >= 2000000 && \
    LIBJPEG_TURBO_VERSION_NUMBER < 2002000
#define JPEG_KNOWN_UPSAMPLER 1
typedef void (*TurboUpsample1)(j_decompress_ptr cinfo, jpeg_component_info *compptr, JSAMPARRAY input_data,
                               JSAMPARRAY *output_data_ptr);
struct TurboUpsampler {
    jpeg_upsampler pub;
    JSAMPARRAY color_buf[MAX_COMPONENTS];
    TurboUpsample1 methods[MAX_COMPONENTS];
    int next_row_out;
    JDIMENSION rows_to_go;
    int rowgroup_height[MAX_COMPONENTS];
    UINT8 h_expand[MAX_COMPONENTS];
    UINT8 v_expand[MAX_COMPONENTS];
};
#else
#define JPEG_KNOWN_UPSAMPLER 0
#endif

inline JpegDecode *DecodeOf(j_decompress_ptr cinfo) { return &JpegBaseOf(cinfo)->Decode; }

void IdctAdapter(j_decompress_ptr cinfo, jpeg_component_info *compptr, JCOEFPTR coef, JSAMPARRAY output,
                 JDIMENSION col)
{
    JpegDecode *d = DecodeOf(cinfo);
    d->Routines->IDCTFast(d->IdctTables + 64 * compptr->component_index, coef, output, col);
}

void ColorAdapter(j_decompress_ptr cinfo, JSAMPIMAGE input, JDIMENSION inputRow, JSAMPARRAY output, int numRows)
{
    JpegDecode *d = DecodeOf(cinfo);
    // A row the scaling drops is read one at a time and never looked at.
    if (d->DropRow && numRows == 1)
        return;
    d->Routines->YCCToRGB(cinfo->output_width, input, inputRow, output, numRows);
}

#if JPEG_KNOWN_UPSAMPLER
void H2V1Adapter(j_decompress_ptr cinfo, jpeg_component_info *, JSAMPARRAY input, JSAMPARRAY *output)
{
    DecodeOf(cinfo)->Routines->UpsampleH2V1(cinfo->max_v_samp_factor, cinfo->output_width, input, *output);
}
void H2V2Adapter(j_decompress_ptr cinfo, jpeg_component_info *, JSAMPARRAY input, JSAMPARRAY *output)
{
    DecodeOf(cinfo)->Routines->UpsampleH2V2(cinfo->max_v_samp_factor, cinfo->output_width, input, *output);
}
void H2V1FancyAdapter(j_decompress_ptr cinfo, jpeg_component_info *compptr, JSAMPARRAY input, JSAMPARRAY *output)
{
    DecodeOf(cinfo)->Routines->UpsampleH2V1Fancy(cinfo->max_v_samp_factor, compptr->downsampled_width, input,
                                                 *output);
}
void H2V2FancyAdapter(j_decompress_ptr cinfo, jpeg_component_info *compptr, JSAMPARRAY input, JSAMPARRAY *output)
{
    DecodeOf(cinfo)->Routines->UpsampleH2V2Fancy(cinfo->max_v_samp_factor, compptr->downsampled_width, input,
                                                 *output);
}

// The same choice libjpeg made at its upsampler's set-up, for the 2:1 cases.
void InstallUpsamplers(j_decompress_ptr cinfo)
{
    // Without fancy upsampling libjpeg may merge upsampling and colour
    // conversion into another record.
    if (!cinfo->upsample || !cinfo->do_fancy_upsampling || cinfo->CCIR601_sampling || cinfo->raw_data_out)
        return;
    auto *up = reinterpret_cast<TurboUpsampler *>(cinfo->upsample);
    const bool fancyOk = cinfo->do_fancy_upsampling && cinfo->min_DCT_scaled_size > 1;
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        jpeg_component_info *c = &cinfo->comp_info[ci];
        if (!c->component_needed)
            continue;
        int hIn = c->h_samp_factor * c->DCT_scaled_size / cinfo->min_DCT_scaled_size;
        int vIn = c->v_samp_factor * c->DCT_scaled_size / cinfo->min_DCT_scaled_size;
        int hOut = cinfo->max_h_samp_factor, vOut = cinfo->max_v_samp_factor;
        bool fancy = fancyOk && c->downsampled_width > 2;
        if (hIn * 2 == hOut && vIn == vOut)
            up->methods[ci] = fancy ? H2V1FancyAdapter : H2V1Adapter;
        else if (hIn * 2 == hOut && vIn * 2 == vOut)
            up->methods[ci] = fancy && up->pub.need_context_rows ? H2V2FancyAdapter
                              : fancy                            ? up->methods[ci]
                                                                 : H2V2Adapter;
    }
}
#endif

}  // namespace

void JPEG_InstallVectorRoutines(j_decompress_ptr cinfo)
{
    JpegDecode *d = DecodeOf(cinfo);
    if (!d->Routines)
        d->Routines = JPEG_VectorRoutines(d->UseAltiVec);
    if (!d->IdctTables)
        d->IdctTables = static_cast<int16_t *>((*cinfo->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, sizeof(int16_t) * 64 * MAX_COMPONENTS));

    if (cinfo->idct && cinfo->dct_method == JDCT_IFAST) {
        for (int ci = 0; ci < cinfo->num_components && ci < MAX_COMPONENTS; ++ci) {
            jpeg_component_info *c = &cinfo->comp_info[ci];
            if (c->DCT_scaled_size != DCTSIZE)
                continue;
            int16_t *table = d->IdctTables + 64 * ci;
            // A component that has not appeared in a scan yet has only zero
            // coefficients.
            if (c->quant_table)
                JPEG_BuildIFastTable(c->quant_table->quantval, table);
            else
                std::memset(table, 0, sizeof(int16_t) * 64);
            cinfo->idct->inverse_DCT[ci] = IdctAdapter;
        }
    }
    if (cinfo->cconvert && cinfo->jpeg_color_space == JCS_YCbCr && cinfo->out_color_space == JCS_RGB &&
        cinfo->out_color_components == 3 && cinfo->num_components == 3 && !cinfo->quantize_colors)
        cinfo->cconvert->color_convert = ColorAdapter;
#if JPEG_KNOWN_UPSAMPLER
    InstallUpsamplers(cinfo);
#endif
}
