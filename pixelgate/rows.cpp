// Row services: pen rows, mask rows, doubling copies of drawn rows, and
// serpentine Floyd-Steinberg error diffusion to the host's pens.
#include "pixelgate/pixelgate.h"

#include <cstring>

namespace {

// The host's own bitmaps go through the host; the graphics library does not
// know them.
bool IsHostBitMap(IGraphics *gfx, BitMap *bm)
{
    // All three signs must agree: not an RTG bitmap, the flag bit set, and the top bit of the
    // 16-bit Rows set. An ordinary bitmap of fewer than 32768 rows fails the last test and stays
    // with the graphics library.
    return gfx->GetBitMapAttr(gfx, bm, BMA_ISRTG) == 0 && (bm->Flags & 0x08) && static_cast<WORD>(bm->Rows) < 0;
}

// Copies whole rows from column 0 within one bitmap. The callers keep source and destination
// apart: they copy no more than the n rows already in place to the row just below them.
void CopyRows(PixelgateBase *pg, BitMap *bm, LONG fromY, LONG toY, LONG rows, LONG width)
{
    IGraphics *gfx = pg->IGraphics_;
    if (IsHostBitMap(gfx, bm))
        pg->IHost_->Host_BltBitMap(pg->IHost_, bm, 0, fromY, bm, 0, toY, width, rows);
    else
        gfx->BltBitMap(gfx, bm, 0, fromY, bm, 0, toY, width, rows, 0xC0, 0xFF, nullptr);
}

// One pixel's error cell is 4 WORDs, 8 bytes; PG_DitherRow uses the first three, one for each
// colour component.
constexpr size_t kCellWords = 4;

}  // namespace

void PG_CopyBitMapRows(IPixelgate *self, BitMap *bitmap, LONG y, LONG count, LONG width)
{
    if (count < 2)
        return;
    PixelgateBase *pg = PixelgateOf(self);
    LONG n = 1;
    // Doubles the finished block instead of copying row by row. With count 7 the copies are 1, 2
    // and 3 rows: n reaches 4, the loop stops because 7 >> 1 is 3, and the remainder fills rows 4
    // to 6.
    do {
        CopyRows(pg, bitmap, y, y + n, n, width);
        n *= 2;
    } while ((count >> 1) >= n);
    if (n != count)
        CopyRows(pg, bitmap, y, y + n, count - n, width);
}

void PG_CopyBitMapRowPairs(IPixelgate *self, BitMap *bitmap, LONG y, LONG count, LONG width)
{
    if (count <= 2)
        return;
    PixelgateBase *pg = PixelgateOf(self);
    // Starts from two drawn rows and keeps n even, so the two rows go on alternating. With count
    // 7, rows 2 and 3 repeat 0 and 1, then rows 4 to 6 repeat 0 to 2.
    LONG n = 2;
    while ((count >> 1) >= n) {
        CopyRows(pg, bitmap, y, y + n, n, width);
        n *= 2;
    }
    if (n != count)
        CopyRows(pg, bitmap, y, y + n, count - n, width);
}

void PG_CopyMaskRows(IPixelgate *, UBYTE *plane, ULONG bytesPerRow, LONG y, LONG count)
{
    if (count < 2 || !plane)
        return;
    UBYTE *row = plane + size_t(y) * bytesPerRow;
    ULONG total = static_cast<ULONG>(count);
    ULONG n = 1;
    do {
        // memcpy needs separate ranges: the n source rows end where the destination begins, and
        // the remainder copied after the loop is shorter than n rows.
        std::memcpy(row + size_t(n) * bytesPerRow, row, size_t(n) * bytesPerRow);
        n *= 2;
    } while ((total >> 1) >= n);
    if (n != total)
        std::memcpy(row + size_t(n) * bytesPerRow, row, size_t(total - n) * bytesPerRow);
}

void PG_WriteMaskRow(IPixelgate *, UBYTE *plane, ULONG bytesPerRow, LONG width, LONG x, LONG y, const UBYTE *bytes)
{
    if (!plane || width <= 0)
        return;
    UBYTE *out = plane + size_t(y) * bytesPerRow + size_t(x) / 8;
    ULONG bit = static_cast<ULONG>(x) & 7;
    UBYTE acc = 0;
    // The leftmost pixel goes to the top bit. From x 5 with width 6, pixels 5 to 7 complete the
    // first byte and pixels 8 to 10 leave bit at 3, so the store after the loop writes the second
    // byte.
    for (LONG i = 0; i < width; ++i) {
        if (bytes[i])
            acc = static_cast<UBYTE>(acc | (0x80u >> bit));
        if (++bit == 8) {
            *out++ = acc;
            acc = 0;
            bit = 0;
        }
    }
    if (bit)
        *out = acc;
}

void PG_WritePenRow(IPixelgate *self, RastPort *rp, LONG x, LONG y, LONG width, const UBYTE *pens, RastPort *tempRP)
{
    PixelgateBase *pg = PixelgateOf(self);
    IGraphics *gfx = pg->IGraphics_;
    // An RTG bitmap takes the chunky pens in one blit; other bitmaps go through the host, which
    // also gets tempRP.
    if (gfx->GetBitMapAttr(gfx, rp->BitMap, BMA_ISRTG)) {
        BltBitMapTags(gfx, BLITA_Source, pens, BLITA_SrcType, BLITT_CHUNKY, BLITA_Dest, rp, BLITA_DestType,
                      BLITT_RASTPORT, BLITA_DestX, x, BLITA_DestY, y, BLITA_SrcBytesPerRow, width, BLITA_Width, width,
                      BLITA_Height, 1);
        return;
    }
    pg->IHost_->Host_WritePenRow(pg->IHost_, rp->BitMap, x, y, width, pens, tempRP);
}

DitherState *PG_CreateDither(IPixelgate *, LONG width)
{
    if (width <= 0 || width > 0xFFFF)
        return nullptr;
    auto *d = static_cast<DitherState *>(AllocVecTagList(sizeof(DitherState), nullptr));
    if (!d)
        return nullptr;
    d->Width = width;
    // Two rows of width + 2 cells at 8 bytes: width 320 needs 644 cells, 5152 bytes. Cleared
    // because the first row reads errors that no earlier row has written.
    d->Errors = static_cast<WORD *>(AllocVecTags(static_cast<ULONG>(width) * 16 + 32, AVT_ClearWithValue, 0));
    d->RGB = static_cast<UBYTE *>(AllocVecTagList(static_cast<ULONG>(width) * 3, nullptr));
    // Either allocation may have failed alone; FreeVec accepts the null one.
    if (!d->Errors || !d->RGB) {
        FreeVec(d->RGB);
        FreeVec(d->Errors);
        FreeVec(d);
        return nullptr;
    }
    return d;
}

void PG_DeleteDither(IPixelgate *, DitherState *dither)
{
    if (!dither)
        return;
    FreeVec(dither->RGB);
    FreeVec(dither->Errors);
    FreeVec(dither);
}

void PG_DitherRow(IPixelgate *self, DitherState *dither, LONG row, UBYTE *pens)
{
    IHost *ihost = PixelgateOf(self)->IHost_;
    const LONG width = dither->Width;
    // Even rows run left to right, odd rows back. The same parity picks which half of Errors holds
    // this row's input, so the rows must be passed in sequence; two even rows in a row would read
    // the wrong half.
    const bool forward = (row & 1) == 0;
    WORD *rowA = dither->Errors + kCellWords * 1;              // pixel x at cell 1 + x
    WORD *rowB = dither->Errors + kCellWords * (width + 3);    // pixel x at cell width + 3 + x
    WORD *cur = forward ? rowA : rowB;
    WORD *next = forward ? rowB : rowA;
    const LONG dir = forward ? 1 : -1;
    LONG x = forward ? 0 : width - 1;

    // px may be -1 (the cell before the first pixel): keep the offset signed.
    auto cell = [](WORD *rowBase, LONG px) { return rowBase + static_cast<ptrdiff_t>(kCellWords) * px; };
    auto add = [](WORD &w, LONG v) { w = static_cast<WORD>(static_cast<UWORD>(static_cast<UWORD>(w) + static_cast<UWORD>(v))); };

    // The half for the next row still holds errors from two rows ago. Its first cell is cleared
    // here; the later ones are overwritten by the 1/16 share, which is assigned and not added,
    // before other shares reach them.
    for (int c = 0; c < 3; ++c)
        cell(next, x)[c] = 0;
    for (LONG i = 0; i < width; ++i, x += dir) {
        const UBYTE *rgb = dither->RGB + size_t(x) * 3;
        LONG value[3];
        for (int c = 0; c < 3; ++c) {
            // Errors are stored in sixteenths and rounded when read. An error of 10 spreads as 70,
            // 30, 50 and 10, which read back alone as 4, 2, 3 and 1, again 10 in sum.
            LONG v = rgb[c] + ((LONG(cell(cur, x)[c]) + 8) >> 4);
            value[c] = v < 0 ? 0 : v > 255 ? 255 : v;
        }
        HostColourEntry *entry = ihost->Host_FindColourEntry(ihost, ULONG(value[0]), ULONG(value[1]), ULONG(value[2]));
        pens[x] = static_cast<UBYTE>(entry->Pen & 0xFF);
        const ULONG colour[3] = {entry->Red, entry->Green, entry->Blue};
        for (int c = 0; c < 3; ++c) {
            LONG e = static_cast<WORD>(static_cast<UWORD>(value[c] - LONG(colour[c])));
            // At the row's ends these shares land in the spare cells at -1 and width, which are
            // not read as pixels; that spares the loop a test for the edges.
            add(cell(cur, x + dir)[c], 7 * e);
            add(cell(next, x - dir)[c], 3 * e);
            add(cell(next, x)[c], 5 * e);
            cell(next, x + dir)[c] = static_cast<WORD>(e);
        }
    }
}
