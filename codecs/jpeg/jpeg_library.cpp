// codecs/jpeg.codec: JPEG images through libjpeg, drawn as the data arrives
// into a frame made by pixelgate, scaled to the size the host asked for: pen
// pairs or dithered pens on palette screens, RGB rows on true-colour
// screens, and progressive redisplay of multi-scan files when the host
// wants it. libjpeg's errors unwind to one jump buffer per decode.
#include "codecs/jpeg/jpeg_internal.h"

#include <cstring>

namespace {

// The resident tag at the end of the file hands out this array itself, so it needs static storage.
constexpr char kLibraryName[] = "jpeg.codec";

// The largest frame a 32-bit machine can hold: 4 bytes per pixel within its
// address space. Larger images are refused before any work is done.
constexpr UQUAD kMaxPixels = 0xFFFFFFFFull / 4;

// JPEG_Run picks the path from the depth of the screen and the dither flag. PATH_DITHER can still
// turn into PATH_PENS later, when no dither record can be had.
enum OutputPath { PATH_PENS, PATH_DITHER, PATH_RGB };

// libjpeg calls this through cinfo->progress during its longer operations, and ConsumeInput calls
// it by hand. Crossing the limit is raised as a libjpeg error, so it does not return to the caller
// but unwinds to JPEG_Decode.
void JPEG_ProgressMonitor(j_common_ptr cinfo)
{
    // The common pointer may stand for a compressor, which has no input_scan_number, so the kind
    // is tested before the cast. A file with exactly JPEG_MAX_SCANS scans still passes.
    if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > JPEG_MAX_SCANS)
        ERREXIT1(cinfo, JERR_BAD_SCAN_SCRIPT, JPEG_MAX_SCANS);
}

// Takes one step of input and then checks the scan count, so the loops that read ahead in
// buffered-image mode obey the same limit. Callers ignore the result and ask jpeg_input_complete
// instead.
int ConsumeInput(j_decompress_ptr cinfo)
{
    int r = jpeg_consume_input(cinfo);
    JPEG_ProgressMonitor(reinterpret_cast<j_common_ptr>(cinfo));
    return r;
}

ULONG SaturatedKB(IPTR kb, ULONG max)
{
    // The product is formed in the wide type so that it can be compared before it is narrowed:
    // 2097152 KB gives 2147483648, which a maximum of 0x7FFFFFFF cuts to 2147483647.
    UQUAD bytes = UQUAD(kb) * 1024u;
    return bytes > max ? max : static_cast<ULONG>(bytes);
}

// The source row as natural-width RGB triplets.
const UBYTE *NaturalRGB(JpegDecode *d, JSAMPROW natural)
{
    // The result points either at the sample row itself or at the caller's buffer, so it holds
    // only until the next row is read. For three components natural is not touched and may be
    // null.
    j_decompress_ptr cinfo = &d->Cinfo;
    const UBYTE *s = d->Sample[0];
    const JDIMENSION w = cinfo->output_width;
    switch (cinfo->output_components) {
    case 3:
        return s;
    case 1:
        // Grey is spread to three equal channels so that the drawing code has one format to deal
        // with.
        for (JDIMENSION x = 0; x < w; ++x)
            natural[3 * x] = natural[3 * x + 1] = natural[3 * x + 2] = s[x];
        return natural;
    default:
        // Four components: inverted CMYK (as Adobe writes it; YCCK files
        // come out of libjpeg so too).
        for (JDIMENSION x = 0; x < w; ++x, s += 4) {
            // In inverted samples 255 means no ink, so colour times K divided by 255 is the light
            // that is left. The 127 rounds to nearest: 150 with K 200 gives 30127 / 255 = 118.
            ULONG k = s[3];
            natural[3 * x] = static_cast<UBYTE>((s[0] * k + 127) / 255);
            natural[3 * x + 1] = static_cast<UBYTE>((s[1] * k + 127) / 255);
            natural[3 * x + 2] = static_cast<UBYTE>((s[2] * k + 127) / 255);
        }
        return natural;
    }
}

// The source pixel of every output column by the horizontal accumulation;
// columns the rounding leaves over repeat the last pixel. The accumulation
// is the same for every row, so it is run once per decode.
void BuildColumnMap(JpegDecode *d)
{
    j_decompress_ptr cinfo = &d->Cinfo;
    const ULONG W = d->Scale.Width;
    const JDIMENSION N = cinfo->output_width;
    // The map lives in libjpeg's image pool, so it goes away with the decompressor and needs no
    // release of its own, even after an error.
    d->ColumnMap = static_cast<ULONG *>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, sizeof(ULONG) * W));
    // The start is half of 0x10000, the step WriteBand takes as scale one. The pen path in
    // WriteBand starts from the same value, so both choose the same source pixels.
    ULONG acc = 0x8000, x = 0;
    for (JDIMENSION sx = 0; sx < N && x < W; ++sx) {
        // A count of 0 skips the source pixel when scaling down; a count above 1 repeats it. The
        // entries are byte offsets, already times 3, which ScaleRGB adds directly.
        ULONG k = CodecScaleStep(&acc, d->Scale.StepX);
        for (; k > 0 && x < W; --k, ++x)
            d->ColumnMap[x] = 3 * sx;
    }
    // The test of N keeps N - 1 from wrapping round when the row is empty.
    for (; x < W && N > 0; ++x)
        d->ColumnMap[x] = 3 * (N - 1);
}

// Scales one natural-width RGB row to the output width.
void ScaleRGB(JpegDecode *d, const UBYTE *rgb, UBYTE *out)
{
    // BuildColumnMap must have run for this decode, and out must have room for 3 * W bytes. Each
    // output column costs one look-up, whatever the scale.
    const ULONG W = d->Scale.Width;
    const ULONG *map = d->ColumnMap;
    for (ULONG x = 0; x < W; ++x, out += 3) {
        const UBYTE *c = rgb + map[x];
        out[0] = c[0];
        out[1] = c[1];
        out[2] = c[2];
    }
}

// What the row-drawing functions share during output. JPEG_Run fills it once, and the pass
// functions change Path and RaiseOnly before they call OutputRows.
struct Pass {
    JpegBase *Jb;
    OutputPath Path;
    // One row of RGB for sources with one or four components; null for three, where the sample row
    // is used as it is.
    JSAMPROW Natural;
    bool RaiseOnly;  // progressive passes never lower the rows done
};

// Draws one source row as the n output rows from y on. OutputRows skips empty bands, so n is at
// least 1 here. Colour is worked out once per band where the path allows it, and further rows are
// made by copying.
void WriteBand(Pass *p, const UBYTE *rgb, LONG y, ULONG n)
{
    JpegBase *jb = p->Jb;
    JpegDecode *d = &jb->Decode;
    IPixelgate *pg = jb->IPixelgate_;
    IGraphics *gfx = jb->IGraphics_;
    const ULONG W = d->Scale.Width;

    if (p->Path == PATH_RGB) {
        const UBYTE *row = rgb;
        // At scale one with equal widths the source row is passed on directly, which saves a copy
        // of the row.
        if (d->Scale.StepX != 0x10000 || d->Cinfo.output_width != W) {
            ScaleRGB(d, rgb, d->RowBuffer);
            row = d->RowBuffer;
        }
        // Just the first row of the band is written from memory; the others are copied within the
        // bitmap.
        gfx->WritePixelArray(gfx, const_cast<UBYTE *>(row), 0, 0, static_cast<UWORD>(3 * W), PIXF_R8G8B8, &d->Rp, 0,
                             static_cast<UWORD>(y), static_cast<UWORD>(W), 1);
        if (n > 1)
            pg->PG_CopyBitMapRows(pg, d->Bitmap, y, static_cast<LONG>(n), static_cast<LONG>(W));
        return;
    }
    // Without a dither record this falls through to the pen pairs below.
    if (p->Path == PATH_DITHER && d->DitherRec) {
        ScaleRGB(d, rgb, d->DitherRec->RGB);
        // The rows of a dithered band are not copies of each other: each goes through PG_DitherRow
        // with its own y, from the same scaled RGB.
        for (ULONG i = 0; i < n; ++i) {
            pg->PG_DitherRow(pg, d->DitherRec, y + static_cast<LONG>(i), d->RowBuffer);
            pg->PG_WritePenRow(pg, &d->Rp, 0, y + static_cast<LONG>(i), static_cast<LONG>(W), d->RowBuffer,
                               &d->TempRp);
        }
        return;
    }
    // Pen pairs: row + column even shows the low pen, odd the high one.
    IHost *ih = jb->IHost_;
    // The buffer holds two pen rows, the second starting at W rounded up to 16: for W = 100 it
    // starts at 112, and JPEG_Run allocates 224 bytes. The two roundings must stay the same.
    UBYTE *a = d->RowBuffer;
    UBYTE *b = a + ((W + 15) & ~15u);
    const JDIMENSION N = d->Cinfo.output_width;
    // The accumulation is run here instead of using the column map, so that a pen is asked for
    // once per source pixel and not once per output column. Pixels with a count of 0 ask for none.
    ULONG acc = 0x8000, x = 0;
    UBYTE lo = 0, hi = 0;
    for (JDIMENSION sx = 0; sx < N && x < W; ++sx) {
        ULONG k = CodecScaleStep(&acc, d->Scale.StepX);
        if (k == 0)
            continue;
        const UBYTE *c = rgb + 3 * sx;
        ULONG pen = ih->Host_ObtainColourPen(ih, c[0], c[1], c[2]);
        // The two pens come packed in one value, the low one in bits 0 to 7 and the high one in
        // bits 16 to 23: 0x00050003 gives lo 3 and hi 5.
        lo = static_cast<UBYTE>(pen & 0xFF);
        hi = static_cast<UBYTE>((pen >> 16) & 0xFF);
        for (; k > 0 && x < W; --k, ++x) {
            // Parity is taken from the absolute row and column, so the checkerboard runs on from
            // band to band. At y = 4, x = 1 the sum is odd: row a gets hi, and row b, one line
            // further down, gets lo.
            bool even = ((static_cast<ULONG>(y) + x) & 1) == 0;
            a[x] = even ? lo : hi;
            b[x] = even ? hi : lo;
        }
    }
    // Columns left over by the rounding keep the last pair of pens and go on with the pattern.
    for (; x < W; ++x) {
        bool even = ((static_cast<ULONG>(y) + x) & 1) == 0;
        a[x] = even ? lo : hi;
        b[x] = even ? hi : lo;
    }
    // A band of one row needs only a, two rows need a and b, and from the third on the pair
    // already drawn is repeated.
    pg->PG_WritePenRow(pg, &d->Rp, 0, y, static_cast<LONG>(W), a, &d->TempRp);
    if (n > 1)
        pg->PG_WritePenRow(pg, &d->Rp, 0, y + 1, static_cast<LONG>(W), b, &d->TempRp);
    if (n > 2)
        pg->PG_CopyBitMapRowPairs(pg, d->Bitmap, y, static_cast<LONG>(n), static_cast<LONG>(W));
}

// One output pass: every source row, each drawn as the band of output rows
// it covers.
void OutputRows(Pass *p)
{
    JpegBase *jb = p->Jb;
    JpegDecode *d = &jb->Decode;
    j_decompress_ptr cinfo = &d->Cinfo;
    CVImage *image = d->State.Image;
    const ULONG H = d->Scale.Height;
    // The accumulation starts afresh in each pass, so a source row lands on the same output rows
    // every time and later passes draw exactly over earlier ones.
    ULONG acc = 0x8000;
    ULONG y = 0;
    while (cinfo->output_scanline < cinfo->output_height) {
        ULONG n = CodecScaleStep(&acc, d->Scale.StepY);
        // Rounding can give more rows than are left; the clamp keeps the band inside the frame,
        // and y never passes H.
        if (n > H - y)
            n = H - y;
        // A row that covers no output row must still be read, because output_scanline advances
        // only through jpeg_read_scanlines. The flag is up just for that call.
        d->DropRow = n == 0;
        jpeg_read_scanlines(cinfo, d->Sample, 1);
        d->DropRow = FALSE;
        if (n == 0)
            continue;
        const UBYTE *rgb = NaturalRGB(d, p->Natural);
        WriteBand(p, rgb, static_cast<LONG>(y), n);
        // In progressive display the earlier rows are already on screen, so a new pass starting at
        // the top must not lower the count: with 480 rows done, a band ending at 8 leaves it at
        // 480.
        if (!p->RaiseOnly || image->First.RowsDone < y + n)
            image->First.RowsDone = static_cast<UWORD>(y + n);
        // output_scanline has already moved past the row just read, so the flag is 1 when the
        // count of rows read is 7, 15, 23 and so on.
        IPTR flag = (cinfo->output_scanline % 8) == 7 ? 1 : 0;
        DoMethod(jb->ImageObject, CVM_RowsShown, y, n, flag);
        y += n;
    }
}

// Draws the image in one go. The dither record spans the whole pass, and failing to get one lowers
// the quality to pen pairs instead of failing the decode.
void SinglePass(Pass *p)
{
    JpegBase *jb = p->Jb;
    JpegDecode *d = &jb->Decode;
    IPixelgate *pg = jb->IPixelgate_;
    if (p->Path == PATH_DITHER) {
        d->DitherRec = pg->PG_CreateDither(pg, static_cast<LONG>(d->Scale.Width));
        if (!d->DitherRec)
            p->Path = PATH_PENS;
    }
    OutputRows(p);
    // Clearing the pointer tells JPEG_Decode that nothing is left to release; after an error in
    // the pass it finds the record still set.
    if (d->DitherRec) {
        pg->PG_DeleteDither(pg, d->DitherRec);
        d->DitherRec = nullptr;
    }
}

// Buffered-image mode: a pass over what has arrived after every burst of
// data, until the last scan has been shown.
void ProgressivePasses(Pass *p)
{
    JpegBase *jb = p->Jb;
    JpegDecode *d = &jb->Decode;
    j_decompress_ptr cinfo = &d->Cinfo;
    IPixelgate *pg = jb->IPixelgate_;
    // Remembered here because p->Path is rewritten for each pass.
    const bool dither = p->Path == PATH_DITHER;
    p->RaiseOnly = true;
    for (;;) {
        ConsumeInput(cinfo);
        // Sampled before the pass is drawn: if the data ends while the pass runs, this stays false
        // and one more pass follows over the complete image.
        bool complete = jpeg_input_complete(cinfo);
        // The pass shows the scan now being read, as far as it has arrived.
        jpeg_start_output(cinfo, cinfo->input_scan_number);
        // libjpeg chooses its routines for a pass in jpeg_start_output, so ours go in after each
        // such call. JPEG_Run leaves them out in this mode.
        JPEG_InstallVectorRoutines(cinfo);
        if (dither) {
            // The error diffusion is drawn once, over the complete image;
            // earlier passes show pen pairs.
            p->Path = PATH_PENS;
            if (complete) {
                d->DitherRec = pg->PG_CreateDither(pg, static_cast<LONG>(d->Scale.Width));
                if (d->DitherRec)
                    p->Path = PATH_DITHER;
            }
        }
        OutputRows(p);
        if (d->DitherRec) {
            pg->PG_DeleteDither(pg, d->DitherRec);
            d->DitherRec = nullptr;
        }
        jpeg_finish_output(cinfo);
        // ShortRead is lowered first, then input is taken until it is raised again or the file is
        // complete. That decides how much new data the next pass shows.
        jb->ShortRead = 0;
        while (!jpeg_input_complete(cinfo) && !jb->ShortRead)
            ConsumeInput(cinfo);
        // With dithering the loop ends after the pass that began with complete data. Otherwise the
        // last scan must have been shown: if scan 3 was drawn while input went on to scan 5,
        // another pass draws scan 5 first.
        if (dither ? complete : jpeg_input_complete(cinfo) && cinfo->input_scan_number == cinfo->output_scan_number)
            break;
    }
}

void Finish(JpegDecode *d)
{
    j_decompress_ptr cinfo = &d->Cinfo;
    // In buffered-image mode jpeg_finish_decompress reads the rest of the
    // data itself; reading it here keeps the scan limit in force.
    if (cinfo->buffered_image)
        while (!jpeg_input_complete(cinfo))
            ConsumeInput(cinfo);
    // An error raised here unwinds to JPEG_Decode, which keeps a status that is already set.
    jpeg_finish_decompress(cinfo);
}

// Gives one 16-bit entry per row and one more, all zero: 962 bytes for 480 rows. Null means out of
// memory, which the callers report as CODECSTATUS_BAD_DATA.
UWORD *AllocRowArray(ULONG height)
{
    return static_cast<UWORD *>(AllocVecTags((height + 1) * 2, AVT_Type, MEMF_SHARED, AVT_ClearWithValue, 0));
}

// Sets up libjpeg, agrees on a size, gets the frame and the buffers, then runs the passes. It runs
// under the setjmp of JPEG_Decode and any libjpeg call may leave by a jump, so whatever needs
// releasing is kept in JpegDecode and not in locals.
void JPEG_Run(JpegBase *jb)
{
    JpegDecode *d = &jb->Decode;
    j_decompress_ptr cinfo = &d->Cinfo;
    IHost *ih = jb->IHost_;
    IPixelgate *pg = jb->IPixelgate_;
    IGraphics *gfx = jb->IGraphics_;
    CVImage *image = d->State.Image;

    // The error manager must be in place before jpeg_create_decompress, which can already fail.
    // That call keeps err and client_data but clears the rest of the structure, so the other
    // fields are set after it.
    cinfo->err = JPEG_InitErrorManager(&d->Err.Pub);
    cinfo->client_data = jb;
    // Set before the call, so that a failure half way through it is still followed by
    // jpeg_destroy_decompress.
    d->Created = TRUE;
    jpeg_create_decompress(cinfo);
    JPEG_InstallMemory(cinfo);
    d->UseAltiVec = JPEG_CPUHasAltiVec();
    JPEG_StreamSource(cinfo);
    d->Progress.progress_monitor = JPEG_ProgressMonitor;
    cinfo->progress = &d->Progress;
    IPTR tempKB = ih->Host_GetOption(ih, JPEG_OPTION_TEMP_LIMIT_KB);
    d->TempLimit = tempKB ? UQUAD(tempKB) * 1024u : JPEG_DEFAULT_TEMP_LIMIT;

    jpeg_read_header(cinfo, TRUE);
    // The product is taken in the wide type. 32768 by 32768 is 1073741824 pixels, one more than
    // the limit, and is refused.
    if (UQUAD(cinfo->image_width) * cinfo->image_height > kMaxPixels)
        ERREXIT1(cinfo, JERR_IMAGE_TOO_BIG, JPEG_MAX_DIMENSION);
    // Belongs between the two calls: jpeg_read_header sets the defaults and jpeg_start_decompress
    // acts on the choice.
    cinfo->dct_method = JDCT_IFAST;
    IPTR memKB = ih->Host_GetOption(ih, JPEG_OPTION_MEMORY_KB);
    cinfo->mem->max_memory_to_use = memKB ? static_cast<long>(SaturatedKB(memKB, 0x7FFFFFFF)) : JPEG_DEFAULT_MEMORY;

    bool progressive = false;
    if (jpeg_has_multiple_scans(cinfo)) {
        if (ih->Host_GetOption(ih, JPEG_OPTION_PROGRESSIVE) == 0) {
            DoMethod(jb->ImageObject, CVM_DecodeState, CVV_DecodeState_NoProgressive);
        } else {
            // Must be set before jpeg_start_decompress, which otherwise takes in all the scans
            // before it returns.
            cinfo->buffered_image = TRUE;
            progressive = true;
        }
    }
    jpeg_start_decompress(cinfo);
    if (!progressive)
        JPEG_InstallVectorRoutines(cinfo);

    // A refusal becomes the result of the decode. Nothing but libjpeg's own state exists yet, and
    // JPEG_Decode destroys that.
    LONG status = CodecNegotiateSize(image, cinfo->output_width, cinfo->output_height, &d->Scale);
    if (status != 0) {
        d->State.Status = status;
        return;
    }
    const ULONG W = d->Scale.Width, H = d->Scale.Height;

    if (W == 0 || H == 0) {
        LONG r = pg->PG_AllocBlankFrame(pg, static_cast<LONG>(W), static_cast<LONG>(H), &d->State, &image->First);
        // A negative result is an error code with its sign turned; other values are added to what
        // the image is charged.
        if (r < 0) {
            d->State.Status = -r;
        } else {
            image->Charge += r;
            image->RowArray = AllocRowArray(image->First.Height);
            if (image->RowArray)
                DoMethod(jb->ImageObject, CVM_DecodeState, CVV_DecodeState_Ready);
            else
                d->State.Status = CODECSTATUS_BAD_DATA;
        }
        Finish(d);
        return;
    }

    d->Depth = gfx->GetBitMapAttr(gfx, d->State.Screen->RastPort.BitMap, BMA_DEPTH);
    const bool palette = d->Depth <= 8;
    // Palette output needs two padded pen rows, true colour one row of RGB triplets; WriteBand
    // relies on these sizes.
    if (palette)
        d->RowBuffer = static_cast<UBYTE *>(AllocVecTagList(2 * ((W + 15) & ~15u), nullptr));
    else
        d->RowBuffer = static_cast<UBYTE *>(AllocVecTags(3 * W, AVT_ClearWithValue, 0));
    // Out of memory is a failure in every form of output.
    if (!d->RowBuffer) {
        d->State.Status = CODECSTATUS_BAD_DATA;
        Finish(d);
        return;
    }

    LONG r = pg->PG_AllocFrame(pg, static_cast<LONG>(W), static_cast<LONG>(H), nullptr, &d->TempRp, TRANSP_NONE,
                               &d->Bitmap, &d->State, &image->First);
    if (r < 0) {
        d->State.Status = -r;
        Finish(d);
        return;
    }
    // InitRastPort resets the structure, so the bitmap is attached after it.
    gfx->InitRastPort(gfx, &d->Rp);
    d->Rp.BitMap = d->Bitmap;
    image->Charge = r;
    DoMethod(jb->ImageObject, CVM_DecodeState, CVV_DecodeState_Ready);

    auto common = reinterpret_cast<j_common_ptr>(cinfo);
    // One row is enough, since OutputRows reads one scanline at a time. It comes from the image
    // pool and needs no release here.
    d->Sample = (*cinfo->mem->alloc_sarray)(common, JPOOL_IMAGE,
                                            cinfo->output_width * static_cast<JDIMENSION>(cinfo->output_components), 1);
    BuildColumnMap(d);
    Pass pass{jb, palette ? (d->Dither ? PATH_DITHER : PATH_PENS) : PATH_RGB, nullptr, false};
    if (cinfo->output_components != 3)
        pass.Natural = (*cinfo->mem->alloc_sarray)(common, JPOOL_IMAGE, cinfo->output_width * 3, 1)[0];
    image->RowArray = AllocRowArray(H);
    if (!image->RowArray) {
        d->State.Status = CODECSTATUS_BAD_DATA;
        Finish(d);
        return;
    }
    if (progressive)
        ProgressivePasses(&pass);
    else
        SinglePass(&pass);
    Finish(d);
}

// Catches libjpeg's errors and releases what the decode still holds, whichever way JPEG_Run ended.
// The row array stays with the image.
void JPEG_Decode(JpegBase *jb)
{
    JpegDecode *d = &jb->Decode;
    // setjmp returns 0 the first time and non-zero after an error. A more exact status set before
    // the error is kept.
    if (setjmp(d->Err.Jump) == 0) {
        JPEG_Run(jb);
    } else if (d->State.Status == 0) {
        d->State.Status = CODECSTATUS_BAD_DATA;
    }
    if (d->Created) {
        // Lowered before the destroy call, so that an error raised inside it comes back through
        // the jump without trying again.
        d->Created = FALSE;
        jpeg_destroy_decompress(&d->Cinfo);
    }
    // Still set only when an error cut a dithered pass short.
    if (d->DitherRec) {
        jb->IPixelgate_->PG_DeleteDither(jb->IPixelgate_, d->DitherRec);
        d->DitherRec = nullptr;
    }
    // FreeVec accepts null, which is what it gets when the decode ended before the row was
    // allocated.
    FreeVec(d->RowBuffer);
    d->RowBuffer = nullptr;
}

// The entry point the host calls. The state of the decode lives in the library base, so one base
// can serve one decode at a time.
LONG CodecDecode(ICodec *self, CodecStream *stream, Object *imageObject, Screen *screen, CodecEnv *env)
{
    auto *jb = reinterpret_cast<JpegBase *>(self->Data.LibBase);
    jb->HostBase = env->HostBase;
    jb->IHost_ = env->IHost_;
    jb->IGraphics_ = env->IGraphics_;
    jb->IUtility_ = env->IUtility_;
    jb->IPixelgate_ = env->IPixelgate_;
    jb->Stream = stream;
    jb->ImageObject = imageObject;
    jb->ShortRead = 0;
    // The cleanup in JPEG_Decode depends on this: Created, DitherRec and RowBuffer must read as
    // empty until they are set.
    std::memset(&jb->Decode, 0, sizeof jb->Decode);
    JpegDecode *d = &jb->Decode;
    d->State.Image = ImageObjectView(imageObject)->Image;
    d->State.Screen = screen;
    d->State.Status = 0;
    d->State.ds_Reserved1 = static_cast<IPTR>(-1);
    d->Dither = d->State.Image->Dither;

    JPEG_Decode(jb);

    // After success the rest of the stream is read and thrown away, until a read gives zero or an
    // error. After a failure the stream is left where it is.
    if (d->State.Status == 0) {
        UBYTE drain[256];
        while (stream->Read(stream, drain, sizeof drain) > 0) {
        }
    }
    return d->State.Status;
}

constexpr ICodec kInterface = {
    {}, nullptr, nullptr, nullptr, nullptr, CodecDecode,
};

}  // namespace

// CodecDecode casts the library base to JpegBase, so the instance size given here must be the size
// of that type.
CV_EXPORT const Resident cv_resident = {
    RTC_MATCHWORD, kLibraryName, CODEC_LIBRARY_VERSION, RTF_INSTANCE, sizeof(JpegBase), "main",
    &kInterface,   sizeof(kInterface), nullptr, nullptr, nullptr,
};
