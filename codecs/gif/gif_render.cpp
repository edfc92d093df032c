// Drawing one GIF image into its frame: true-colour rows, pen pairs laid out
// as a checkerboard, or error diffusion through pixelgate; interlaced images
// pass by pass as a sharpening preview.
#include "codecs/gif/gif_decode.h"

#include <cstring>

namespace {

constexpr LONG kLookupEntries = GIF_MAX_CODES;  // every value the decoder can return

// The parts of the per-image row buffer.
struct RowParts {
    UWORD *Indices;  // one source row
    UWORD *Columns;  // source column of every output column
    UBYTE *Out;      // two pen rows, or one RGB / RGBA row
    UBYTE *Mask;     // mask bytes of the output row
    UBYTE *Colours;  // RGBA of every decoder value
    UBYTE *Pens;     // the two pens of every decoder value
    UWORD *Pairs;    // the host's pen pairs (256 x 2)
    LONG PenRow;     // bytes of one pen row
};

constexpr size_t Round16(size_t n) { return (n + 15) & ~size_t(15); }

size_t Layout(LONG width, LONG outWidth, UBYTE *base, RowParts *parts)
{
    size_t w = static_cast<size_t>(width), o = static_cast<size_t>(outWidth);
    size_t penRow = Round16(o);
    size_t outBytes = 2 * penRow > 4 * o ? 2 * penRow : 4 * o;
    size_t at = 0;
    auto take = [&](size_t bytes) {
        UBYTE *p = base ? base + at : nullptr;
        at += Round16(bytes + 16);
        return p;
    };
    UBYTE *indices = take(2 * w);
    UBYTE *columns = take(2 * o);
    UBYTE *out = take(outBytes);
    UBYTE *mask = take(o);
    UBYTE *colours = take(4 * size_t(kLookupEntries));
    UBYTE *pens = take(2 * size_t(kLookupEntries));
    UBYTE *pairs = take(2 * 2 * 256);
    if (parts) {
        parts->Indices = reinterpret_cast<UWORD *>(indices);
        parts->Columns = reinterpret_cast<UWORD *>(columns);
        parts->Out = out;
        parts->Mask = mask;
        parts->Colours = colours;
        parts->Pens = pens;
        parts->Pairs = reinterpret_cast<UWORD *>(pairs);
        parts->PenRow = static_cast<LONG>(penRow);
    }
    return at;
}

// MODE_ROWS: the image is shrunk to no columns; its rows still count.
enum Mode { MODE_TRUECOLOUR, MODE_PENS, MODE_DITHER, MODE_ROWS };

struct Painter {
    GifDecoder *D;
    GifImageJob *Job;
    IPixelgate *PG;
    IGraphics *Gfx;
    RowParts Parts;
    DitherState *Dither;
    UWORD *Store;  // even rows of a dithered interlaced image
    BOOL MaskInUse;
    BOOL Alpha;
    BOOL Identity;  // output columns are the source columns
};

inline LONG SourceColumn(const Painter &p, LONG i) { return p.Identity ? i : p.Parts.Columns[i]; }

void Progress(Painter &p, LONG y, LONG count)
{
    CVFrame *frame = p.Job->Frame;
    ULONG done = static_cast<ULONG>(y + count);
    if (frame->RowsDone < done)
        frame->RowsDone = static_cast<UWORD>(done);
    if (p.Job->FirstImage)
        DoMethod(p.D->ImageObject, CVM_RowsDone, y, count);
}

void TrueColourBand(Painter &p, const UWORD *idx, LONG y, LONG count)
{
    GifImageJob *job = p.Job;
    const LONG w = job->OutWidth;
    UBYTE *out = p.Parts.Out;
    UBYTE *mask = p.Parts.Mask;
    const UBYTE *colours = p.Parts.Colours;
    const UWORD trans = static_cast<UWORD>(job->Transparent);
    if (p.Alpha) {
        for (LONG i = 0; i < w; i++)
            std::memcpy(out + 4 * i, colours + 4 * idx[SourceColumn(p, i)], 4);
    } else {
        for (LONG i = 0; i < w; i++)
            std::memcpy(out + 3 * i, colours + 4 * idx[SourceColumn(p, i)], 3);
    }
    if (p.MaskInUse)
        for (LONG i = 0; i < w; i++)
            mask[i] = idx[SourceColumn(p, i)] != trans;
    ULONG bytes = static_cast<ULONG>(w) * (p.Alpha ? 4 : 3);
    p.Gfx->WritePixelArray(p.Gfx, out, 0, 0, static_cast<UWORD>(bytes > 0xFFFF ? 0 : bytes),
                           p.Alpha ? PIXF_R8G8B8A8 : PIXF_R8G8B8, &p.D->RP, static_cast<UWORD>(job->X0),
                           static_cast<UWORD>(y), static_cast<UWORD>(w), 1);
    CVFrame *frame = job->Frame;
    if (p.MaskInUse)
        p.PG->PG_WriteMaskRow(p.PG, frame->Plane, job->MaskBytesPerRow, w, job->X0, y, mask);
    if (count > 1) {
        if (p.MaskInUse)
            p.PG->PG_CopyMaskRows(p.PG, frame->Plane, job->MaskBytesPerRow, y, count);
        p.PG->PG_CopyBitMapRows(p.PG, job->Bitmap, y, count, job->X0 + w);
    }
}

void PenBand(Painter &p, const UWORD *idx, LONG y, LONG count)
{
    GifImageJob *job = p.Job;
    const LONG w = job->OutWidth;
    UBYTE *pen0 = p.Parts.Out;
    UBYTE *pen1 = p.Parts.Out + p.Parts.PenRow;
    UBYTE *mask = p.Parts.Mask;
    const UBYTE *pens = p.Parts.Pens;
    const LONG trans = job->Transparent;
    // The checkerboard is laid in the frame's own coordinates, so that an
    // image drawn at an offset keeps the same pattern as one at 0,0.
    ULONG phase = static_cast<ULONG>(y + job->X0) & 1;
    for (LONG i = 0; i < w; i++) {
        UWORD v = idx[SourceColumn(p, i)];
        if (p.MaskInUse && v == trans) {
            pen0[i] = pen1[i] = 0;
            mask[i] = 0;
        } else {
            ULONG sel = (phase + static_cast<ULONG>(i)) & 1;
            pen0[i] = pens[2 * v + sel];
            pen1[i] = pens[2 * v + (sel ^ 1)];
            mask[i] = 1;
        }
    }
    CVFrame *frame = job->Frame;
    p.PG->PG_WritePenRow(p.PG, &p.D->RP, job->X0, y, w, pen0, &p.D->TempRP);
    if (p.MaskInUse)
        p.PG->PG_WriteMaskRow(p.PG, frame->Plane, job->MaskBytesPerRow, w, job->X0, y, mask);
    if (count > 1) {
        p.PG->PG_WritePenRow(p.PG, &p.D->RP, job->X0, y + 1, w, pen1, &p.D->TempRP);
        if (p.MaskInUse)
            p.PG->PG_CopyMaskRows(p.PG, frame->Plane, job->MaskBytesPerRow, y, count);
    }
    if (count > 2)
        p.PG->PG_CopyBitMapRowPairs(p.PG, job->Bitmap, y, count, job->X0 + w);
}

void DitherBand(Painter &p, const UWORD *idx, LONG y, LONG count, BOOL writeMask)
{
    GifImageJob *job = p.Job;
    const LONG w = job->OutWidth;
    UBYTE *rgb = p.Dither->RGB;
    UBYTE *mask = p.Parts.Mask;
    UBYTE *pens = p.Parts.Out;
    const UBYTE *colours = p.Parts.Colours;
    const UWORD trans = static_cast<UWORD>(job->Transparent);
    for (LONG i = 0; i < w; i++) {
        UWORD v = idx[SourceColumn(p, i)];
        std::memcpy(rgb + 3 * i, colours + 4 * v, 3);
        mask[i] = !p.MaskInUse || v != trans;
    }
    CVFrame *frame = job->Frame;
    if (p.MaskInUse && writeMask) {
        p.PG->PG_WriteMaskRow(p.PG, frame->Plane, job->MaskBytesPerRow, w, job->X0, y, mask);
        if (count > 1)
            p.PG->PG_CopyMaskRows(p.PG, frame->Plane, job->MaskBytesPerRow, y, count);
    }
    // Every output row carries its own error, so none is copied.
    for (LONG k = 0; k < count; k++) {
        p.PG->PG_DitherRow(p.PG, p.Dither, y + k, pens);
        if (p.MaskInUse)
            for (LONG i = 0; i < w; i++)
                if (!mask[i])
                    pens[i] = 0;
        p.PG->PG_WritePenRow(p.PG, &p.D->RP, job->X0, y + k, w, pens, &p.D->TempRP);
    }
}

// Output rows a band covers, from a 16.16 accumulator.
LONG BandRows(ULONG *acc, LONG band, ULONG step)
{
    UQUAD a = UQUAD(*acc) + UQUAD(band) * step;
    *acc = static_cast<ULONG>(a & 0xFFFF);
    return static_cast<LONG>(a >> 16);
}

LONG Min3(LONG a, LONG b, LONG c)
{
    LONG m = a < b ? a : b;
    return m < c ? m : c;
}

struct Pass {
    LONG Start, Step, Band;
};
constexpr Pass kInterlacePasses[4] = {{0, 8, 8}, {4, 8, 4}, {2, 4, 2}, {1, 2, 1}};
constexpr Pass kStraight[1] = {{0, 1, 1}};

// Draws passes; FALSE when the data ended.
BOOL DrawPasses(Painter &p, const Pass *passes, LONG passCount, BOOL interlaced, Mode mode)
{
    GifImageJob *job = p.Job;
    GifLzw *lzw = &p.D->Lzw;
    const LONG W = job->Width, H = job->Height;
    for (LONG n = 0; n < passCount; n++) {
        const Pass &pass = passes[n];
        if (pass.Start >= H)
            continue;
        UQUAD a = UQUAD(pass.Start) * job->StepY + 0x8000;
        LONG y = job->Y0 + static_cast<LONG>(a >> 16);
        ULONG acc = static_cast<ULONG>(a & 0xFFFF);
        for (LONG row = pass.Start; row < H; row += pass.Step) {
            UWORD *idx = p.Store ? p.Store + size_t(row / 2) * W : p.Parts.Indices;
            if (GIF_TakePixels(lzw, idx, W) < 0)
                return FALSE;
            if (row >= job->VisibleHeight)
                continue;
            LONG count = BandRows(&acc, Min3(pass.Band, H - row, job->VisibleHeight - row), job->StepY);
            LONG drawn = count;
            if (y + drawn > job->FrameHeight)
                drawn = job->FrameHeight - y;
            if (drawn > 0) {
                if (mode == MODE_TRUECOLOUR)
                    TrueColourBand(p, idx, y, drawn);
                else if (mode == MODE_PENS)
                    PenBand(p, idx, y, drawn);
                else if (mode == MODE_DITHER)
                    DitherBand(p, idx, y, drawn, TRUE);
                Progress(p, y, drawn);
            }
            y += count;
            // Later passes step over the rows that the passes after them fill.
            if (interlaced && n >= 1)
                y += BandRows(&acc, pass.Band < H - row ? pass.Band : H - row, job->StepY);
        }
    }
    return TRUE;
}

// The last stage of a dithered interlaced image: every row again in order,
// the even ones from the store, the odd ones from the decoder.
void DitherStoredRows(Painter &p)
{
    GifImageJob *job = p.Job;
    const LONG W = job->Width, H = job->Height;
    LONG y = job->Y0;
    ULONG acc = 0x8000;
    for (LONG row = 0; row < H; row++) {
        BOOL even = (row & 1) == 0;
        UWORD *idx = even ? p.Store + size_t(row / 2) * W : p.Parts.Indices;
        if (!even && GIF_TakePixels(&p.D->Lzw, idx, W) < 0)
            return;
        if (row >= job->VisibleHeight)
            continue;
        LONG count = BandRows(&acc, 1, job->StepY);
        LONG drawn = count;
        if (y + drawn > job->FrameHeight)
            drawn = job->FrameHeight - y;
        if (drawn > 0) {
            DitherBand(p, idx, y, drawn, !even);
            Progress(p, y, drawn);
        }
        y += count;
    }
}

void BuildLookups(Painter &p, BOOL palette)
{
    GifImageJob *job = p.Job;
    // Values beyond the colour table (damaged data) are drawn as its first
    // colour; the table itself is never read past its entries.
    for (LONG v = 0; v < kLookupEntries; v++) {
        LONG e = v < job->TableCount ? v : 0;
        UBYTE *c = p.Parts.Colours + 4 * v;
        c[0] = job->Table[3 * e];
        c[1] = job->Table[3 * e + 1];
        c[2] = job->Table[3 * e + 2];
        c[3] = v == job->Transparent ? 0 : 0xFF;
    }
    if (!palette)
        return;
    std::memset(p.Parts.Pairs, 0, 2 * 2 * 256);
    p.D->IHost_->Host_ObtainColourTablePens(p.D->IHost_, job->Table, p.Parts.Pairs,
                                            static_cast<ULONG>(job->TableCount), p.D->Header.Screen);
    for (LONG v = 0; v < kLookupEntries; v++) {
        LONG e = v < job->TableCount ? v : 0;
        p.Parts.Pens[2 * v] = static_cast<UBYTE>(p.Parts.Pairs[2 * e] & 0xFF);
        p.Parts.Pens[2 * v + 1] = static_cast<UBYTE>(p.Parts.Pairs[2 * e + 1] & 0xFF);
    }
}

void BuildColumns(Painter &p)
{
    GifImageJob *job = p.Job;
    p.Identity = job->StepX == 0x10000u && job->OutWidth <= job->VisibleWidth;
    if (p.Identity)
        return;
    LONG i = 0;
    ULONG acc = 0x8000;
    for (LONG x = 0; x < job->VisibleWidth && i < job->OutWidth; x++) {
        LONG n = BandRows(&acc, 1, job->StepX);
        while (n-- > 0 && i < job->OutWidth)
            p.Parts.Columns[i++] = static_cast<UWORD>(x);
    }
    // Rounding cannot leave columns over, but a short map must not leave
    // them unset either.
    while (i < job->OutWidth)
        p.Parts.Columns[i++] = static_cast<UWORD>(job->VisibleWidth > 0 ? job->VisibleWidth - 1 : 0);
}

}  // namespace

APTR GIF_AllocRowBuffer(LONG width, LONG outWidth)
{
    size_t size = Layout(width, outWidth, nullptr, nullptr);
    return AllocVecTags(static_cast<ULONG>(size), AVT_Type, MEMF_SHARED, AVT_ClearWithValue, 0);
}

void GIF_FreeRowBuffer(APTR buffer) { FreeVec(buffer); }

void GIF_DrawImage(GifDecoder *d, GifImageJob *job)
{
    Painter p{};
    p.D = d;
    p.Job = job;
    p.PG = d->IPixelgate_;
    p.Gfx = d->IGraphics_;
    Layout(job->Width, job->OutWidth, static_cast<UBYTE *>(job->RowBuffer), &p.Parts);
    if (job->OutWidth <= 0) {
        // Shrunk to nothing across: nothing is drawn, but the rows are taken
        // and reported as they come, so the host sees the image arrive.
        if (job->Interlaced)
            DrawPasses(p, kInterlacePasses, 4, TRUE, MODE_ROWS);
        else
            DrawPasses(p, kStraight, 1, FALSE, MODE_ROWS);
        return;
    }

    BitMap *screenBitMap = d->Header.Screen->RastPort.BitMap;
    ULONG depth = p.Gfx->GetBitMapAttr(p.Gfx, screenBitMap, BMA_DEPTH);
    ULONG kind = (job->Frame->Flags & CVFRAMEF_TRANSPARENCY_MASK) >> CVFRAMEF_TRANSPARENCY_SHIFT;
    p.MaskInUse = job->Transparent >= 0 && job->Frame->Plane && kind == TRANSP_MASK;
    p.Alpha = kind == TRANSP_ALPHA;
    BuildColumns(p);

    Mode mode;
    if (depth > 8) {
        mode = MODE_TRUECOLOUR;
        BuildLookups(p, FALSE);
    } else {
        BuildLookups(p, TRUE);
        mode = MODE_PENS;
        if (d->Dither) {
            p.Dither = p.PG->PG_CreateDither(p.PG, job->OutWidth);
            if (p.Dither)
                mode = MODE_DITHER;
        }
    }

    if (!job->Interlaced) {
        DrawPasses(p, kStraight, 1, FALSE, mode);
    } else if (mode != MODE_DITHER) {
        DrawPasses(p, kInterlacePasses, 4, TRUE, mode);
    } else {
        size_t storeBytes = size_t(job->Width) * ((size_t(job->Height) + 1) / 2) * sizeof(UWORD);
        p.Store = storeBytes <= EXEC_MAX_ALLOCATION
                      ? static_cast<UWORD *>(AllocVecTags(static_cast<ULONG>(storeBytes), AVT_Type, MEMF_SHARED))
                      : nullptr;
        if (!p.Store) {
            // Without the store the rows cannot be revisited: the image is
            // drawn with pen pairs instead, which still takes all its data.
            p.PG->PG_DeleteDither(p.PG, p.Dither);
            p.Dither = nullptr;
            DrawPasses(p, kInterlacePasses, 4, TRUE, MODE_PENS);
        } else if (DrawPasses(p, kInterlacePasses, 3, TRUE, MODE_PENS)) {
            DitherStoredRows(p);
        }
    }

    FreeVec(p.Store);
    if (p.Dither)
        p.PG->PG_DeleteDither(p.PG, p.Dither);
}
