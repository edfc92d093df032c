// graphics: bitmaps of the three kinds, screens, raster ports and the blits,
// with every write checked against the bitmap's bounds.
#include "graphics/graphics.h"
#include "graphics/graphics_private.h"

#include "dos/dos.h"
#include "utility/utility.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Stores pixels as bit planes or packed rows and moves rectangles of pens or colours between
// caller memory, raster ports and bitmaps. Each drawing call first checks that the bitmap is
// usable, that pens and colours are not mixed and that the rectangle fits. It then tries a
// row-wise copy and falls back to the per-pixel ReadRaw and WriteRaw, which check nothing
// themselves. Creation goes through MakeBitMap, and release through FreeParts. A refused request
// is logged by Fault; its counters and the live bitmap count are shared state behind this one
// mutex.
std::mutex g_faultLock;
size_t g_faults = 0;
std::string g_lastFault;
size_t g_liveBitMaps = 0;

// The text is joined as "what: detail", for example "BltBitMap: no bitmap", and the colon is left
// out for an empty detail. The detail is dereferenced, so it must not be null.
void Fault(const char *what, const char *detail = "")
{
    // Held through the print as well, so g_lastFault cannot change while its characters are being
    // written out.
    std::lock_guard<std::mutex> g(g_faultLock);
    ++g_faults;
    g_lastFault = std::string(what) + (*detail ? ": " : "") + detail;
    std::fprintf(stderr, "graphics fault: %s\n", g_lastFault.c_str());
}

void CountBitMap(int delta)
{
    std::lock_guard<std::mutex> g(g_faultLock);
    // The counter is unsigned; adding -1 converts to the largest size_t and wraps round to one
    // less, so a decrement works as long as the count is above zero.
    g_liveBitMaps += delta;
}

// Foreign bitmaps count as pens because they hold one pen byte per pixel. This test alone does not
// keep drawing calls off them; Usable does that.
bool IsPenLayout(PixelLayout l) { return l == PIXLAYOUT_PLANAR || l == PIXLAYOUT_CLUT8 || l == PIXLAYOUT_FOREIGN; }

// Gives 0 for planar, where a pixel is spread over planes and has no byte address. Code that
// multiplies by this result has to handle planar separately, as MakeBitMap does.
ULONG BytesPerPixel(PixelLayout l)
{
    switch (l) {
    case PIXLAYOUT_CLUT8:
    case PIXLAYOUT_FOREIGN:
        return 1;
    case PIXLAYOUT_RGB15:
    case PIXLAYOUT_RGB16:
        return 2;
    case PIXLAYOUT_RGB24:
        return 3;
    case PIXLAYOUT_ARGB32:
        return 4;
    default:
        return 0;
    }
}

// Releases the memory without touching the live count, which lets MakeBitMap use it on a
// half-built bitmap that was never counted. FreeBitMap and FreeForeignBitMap lower the count
// themselves.
void FreeParts(BitMap *bm)
{
    if (!bm)
        return;
    if (BitMapPrivate *p = bm->Private) {
        // The layout decides who owns the pixels. On chunky bitmaps Planes[0] is only a second
        // pointer to Pixels, so freeing both would release the same block twice.
        if (p->Layout == PIXLAYOUT_PLANAR) {
            for (PLANEPTR &plane : bm->Planes)
                FreeVec(plane);
        } else {
            FreeVec(p->Pixels);
        }
        // The private part goes after the pixels, since its Layout and Pixels were needed to find
        // them, and before the bitmap that points to it.
        FreeVec(p);
    }
    FreeVec(bm);
}

// Every bitmap is made here; the pixel memory is cleared.
BitMap *MakeBitMap(PixelLayout layout, ULONG width, ULONG height, ULONG depth)
{
    // The 65535 limit lets the height fit the UWORD Rows field. A zero side is refused, so later
    // code can count on at least one row and one column.
    if (width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF)
        return nullptr;
    if (layout == PIXLAYOUT_PLANAR && (depth == 0 || depth > 8))
        return nullptr;
    // Rounds the width up to a multiple of 16. A width of 20 gives 32, so a planar row takes 4
    // bytes and an RGB24 row 96. Drawing is still bounded by the requested 20, not by the padding.
    ULONG padded = (width + 15) & ~15u;
    size_t bpr = layout == PIXLAYOUT_PLANAR ? padded / 8 : size_t(padded) * BytesPerPixel(layout);
    // For planar bitmaps this is the size of one plane, and each plane is allocated separately
    // with it below.
    size_t bytes = bpr * height;
    // The whole bitmap counts against the cap, planes together.
    if (bytes * (layout == PIXLAYOUT_PLANAR ? depth : 1) > EXEC_MAX_ALLOCATION)
        return nullptr;
    auto *bm = static_cast<BitMap *>(AllocVec(sizeof(BitMap), MEMF_CLEAR));
    if (!bm)
        return nullptr;
    auto *p = static_cast<BitMapPrivate *>(AllocVec(sizeof(BitMapPrivate), MEMF_CLEAR));
    if (!p) {
        FreeVec(bm);
        return nullptr;
    }
    // Linked before any pixel memory is requested, because FreeParts finds the layout through
    // Private when a later allocation fails.
    bm->Private = p;
    p->Layout = layout;
    p->Width = width;
    p->Height = height;
    p->PaddedWidth = padded;
    p->Depth = depth;
    p->BytesPerRow = bpr;
    switch (layout) {
    case PIXLAYOUT_RGB15:
    case PIXLAYOUT_RGB16:
        p->BitsPerPixel = 16;
        break;
    case PIXLAYOUT_RGB24:
        p->BitsPerPixel = 24;
        break;
    case PIXLAYOUT_ARGB32:
        p->BitsPerPixel = 32;
        break;
    // Planar bitmaps land here too and get 8 whatever their depth; GetBitMapAttr reports Depth for
    // them instead of this field.
    default:
        p->BitsPerPixel = 8;
        break;
    }
    bm->Depth = static_cast<UBYTE>(depth);
    bm->Rows = static_cast<UWORD>(height);
    // The public field is 16 bits wide. An ARGB32 row of 16384 pixels takes 65536 bytes and is
    // shown as 0, while the private BytesPerRow keeps the full value that the pixel code uses.
    bm->BytesPerRow = bpr > 0xFFFF ? 0 : static_cast<UWORD>(bpr);
    if (layout == PIXLAYOUT_PLANAR) {
        for (ULONG i = 0; i < depth; ++i) {
            bm->Planes[i] = static_cast<PLANEPTR>(AllocVec(static_cast<ULONG>(bytes), MEMF_CLEAR));
            if (!bm->Planes[i]) {
                // Planes made so far are released with the bitmap. The structure was allocated
                // cleared, so the entries not reached yet are null.
                FreeParts(bm);
                return nullptr;
            }
        }
    } else {
        p->Pixels = static_cast<UBYTE *>(AllocVec(static_cast<ULONG>(bytes), MEMF_CLEAR));
        if (!p->Pixels) {
            FreeParts(bm);
            return nullptr;
        }
        // A foreign bitmap leaves Planes[0] null, so its pixels are reachable only through the
        // private part.
        if (layout != PIXLAYOUT_FOREIGN)
            bm->Planes[0] = p->Pixels;
    }
    // Only the public fields are disguised. The real height and row size stay in Private, where
    // ForeignBitMapPixels and the bounds checks read them.
    if (layout == PIXLAYOUT_FOREIGN) {
        bm->Flags = BMF_STANDARD;
        bm->Rows = 0xFFFF;  // negative as a signed word: the host's mark
        bm->BytesPerRow = 0;
    }
    // Counted only once everything has been allocated, so the failure returns above need no
    // matching decrement.
    CountBitMap(1);
    return bm;
}

bool Inside(const BitMapPrivate *p, LONG x, LONG y)
{
    // The sign tests come first because a negative coordinate cast to ULONG would turn into a huge
    // value; after them the unsigned comparison is exact.
    return x >= 0 && y >= 0 && ULONG(x) < p->Width && ULONG(y) < p->Height;
}

// Returns the stored value unconverted: a pen, or a packed colour in the bitmap's own layout. The
// caller must have checked the coordinates and that Private is set.
ULONG ReadRaw(const BitMap *bm, ULONG x, ULONG y)
{
    const BitMapPrivate *p = bm->Private;
    switch (p->Layout) {
    case PIXLAYOUT_PLANAR: {
        ULONG v = 0;
        // The leftmost pixel is the top bit of its byte. For x = 10 this picks byte 1 of the row
        // and bit 0x20, and the same offset serves every plane. Plane i supplies bit i of the pen,
        // so set bits in planes 0 and 2 give pen 5.
        size_t at = y * p->BytesPerRow + x / 8;
        UBYTE bit = static_cast<UBYTE>(0x80 >> (x & 7));
        for (ULONG i = 0; i < p->Depth; ++i)
            if (bm->Planes[i][at] & bit)
                v |= 1u << i;
        return v;
    }
    default: {
        // Foreign bitmaps take this path as well, which is how ReadBitMapPixel can read them.
        const UBYTE *q = p->Pixels + y * p->BytesPerRow + size_t(x) * BytesPerPixel(p->Layout);
        switch (BytesPerPixel(p->Layout)) {
        case 1:
            return q[0];
        case 2:
            return ULONG(q[0]) << 8 | q[1];
        case 3:
            // Bytes are joined by hand, high byte first, so the result does not depend on the
            // host's byte order or on the alignment of q.
            return ULONG(q[0]) << 16 | ULONG(q[1]) << 8 | q[2];
        default:
            return ULONG(q[0]) << 24 | ULONG(q[1]) << 16 | ULONG(q[2]) << 8 | q[3];
        }
    }
    }
}

// The counterpart of ReadRaw, with the same offsets and the same lack of checks. The value must
// already be in the bitmap's layout; bits that do not fit are dropped.
void WriteRaw(BitMap *bm, ULONG x, ULONG y, ULONG v)
{
    BitMapPrivate *p = bm->Private;
    switch (p->Layout) {
    case PIXLAYOUT_PLANAR: {
        size_t at = y * p->BytesPerRow + x / 8;
        UBYTE bit = static_cast<UBYTE>(0x80 >> (x & 7));
        // Both branches are needed: a zero bit has to clear what the plane held before. Only the
        // one bit changes, so the other seven pixels in the byte survive. Pen bits at or above
        // Depth have no plane and are lost.
        for (ULONG i = 0; i < p->Depth; ++i) {
            if (v & (1u << i))
                bm->Planes[i][at] |= bit;
            else
                bm->Planes[i][at] &= static_cast<UBYTE>(~bit);
        }
        return;
    }
    default: {
        UBYTE *q = p->Pixels + y * p->BytesPerRow + size_t(x) * BytesPerPixel(p->Layout);
        switch (BytesPerPixel(p->Layout)) {
        case 1:
            q[0] = static_cast<UBYTE>(v);
            return;
        case 2:
            q[0] = static_cast<UBYTE>(v >> 8);
            q[1] = static_cast<UBYTE>(v);
            return;
        case 3:
            q[0] = static_cast<UBYTE>(v >> 16);
            q[1] = static_cast<UBYTE>(v >> 8);
            q[2] = static_cast<UBYTE>(v);
            return;
        default:
            q[0] = static_cast<UBYTE>(v >> 24);
            q[1] = static_cast<UBYTE>(v >> 16);
            q[2] = static_cast<UBYTE>(v >> 8);
            q[3] = static_cast<UBYTE>(v);
            return;
        }
    }
    }
}

// Repeating the high bits at the bottom makes full intensity reach 255: 31 becomes 248 | 7 = 255,
// where a plain shift would stop at 248. 16 becomes 132, and 0 stays 0.
ULONG Widen5(ULONG c) { return (c << 3) | (c >> 2); }
ULONG Widen6(ULONG c) { return (c << 2) | (c >> 4); }

// Meant for colour layouts; a pen passed in comes back unchanged through the default. Layouts
// without alpha are given an opaque 0xFF.
ULONG RawToARGB(PixelLayout l, ULONG raw)
{
    switch (l) {
    case PIXLAYOUT_RGB15:
        return 0xFF000000u | Widen5((raw >> 10) & 31) << 16 | Widen5((raw >> 5) & 31) << 8 | Widen5(raw & 31);
    case PIXLAYOUT_RGB16:
        return 0xFF000000u | Widen5((raw >> 11) & 31) << 16 | Widen6((raw >> 5) & 63) << 8 | Widen5(raw & 31);
    case PIXLAYOUT_RGB24:
        return 0xFF000000u | raw;
    default:
        return raw;
    }
}

// Narrowing truncates and drops alpha for 15, 16 and 24 bits. In RGB16, 0xFF8040 becomes 0xFC08,
// and RawToARGB turns that back into 0xFFFF8242, so a round trip can change a colour.
ULONG ARGBToRaw(PixelLayout l, ULONG argb)
{
    ULONG r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    switch (l) {
    case PIXLAYOUT_RGB15:
        return (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
    case PIXLAYOUT_RGB16:
        return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
    case PIXLAYOUT_RGB24:
        return argb & 0xFFFFFF;
    default:
        return argb;
    }
}

// Checked entry for every graphics call that writes.
bool Usable(BitMap *bm, const char *call)
{
    // Tested before the layout because the layout is read through Private. A RastPort whose BitMap
    // was never set is stopped here too.
    if (!bm || !bm->Private) {
        Fault(call, "no bitmap");
        return false;
    }
    if (bm->Private->Layout == PIXLAYOUT_FOREIGN) {
        Fault(call, "a bitmap made by the host");
        return false;
    }
    return true;
}

// Clips a rectangle to the bitmap; a rectangle that needed clipping is a fault.
bool CheckRect(BitMap *bm, LONG x, LONG y, LONG w, LONG h, const char *call)
{
    const BitMapPrivate *p = bm->Private;
    // An empty or negative size is refused without a fault, so a caller that draws nothing leaves
    // the fault count alone.
    if (w <= 0 || h <= 0)
        return false;
    // The sums are made in QUAD because x + w could overflow a LONG when x is near its maximum.
    // Nothing is trimmed: a rectangle one pixel too wide is refused whole, and the caller must
    // then write nothing.
    if (x < 0 || y < 0 || QUAD(x) + w > QUAD(p->Width) || QUAD(y) + h > QUAD(p->Height)) {
        char detail[160];
        std::snprintf(detail, sizeof detail, "rectangle %ld,%ld %ldx%ld outside %lux%lu", long(x), long(y), long(w),
                      long(h), (unsigned long)p->Width, (unsigned long)p->Height);
        Fault(call, detail);
        return false;
    }
    return true;
}

// Row-wise paths for the common cases. Decoders hand over whole rows and the
// interlaced previews copy rows about, so going through ReadRaw/WriteRaw per
// pixel costs more than the decoding itself. Every caller runs these only
// after CheckRect has passed for the whole rectangle, and each writes exactly
// the bytes the per-pixel path would.

UBYTE *ChunkyAt(BitMap *bm, ULONG x, ULONG y)
{
    // Only meaningful for chunky layouts, since a planar bitmap has no Pixels. The row copies use
    // the pointer for a whole run of bytes, which is why the rectangle has to be checked first.
    BitMapPrivate *p = bm->Private;
    return p->Pixels + y * p->BytesPerRow + size_t(x) * BytesPerPixel(p->Layout);
}

// Whether the caller's rows (first and last row start, rowBytes each) reach
// into the bitmap's own pixels. The per-pixel path reads each pixel before it
// writes it, which a row copy does not reproduce on such aliasing; those calls
// keep that path.
bool RowsAlias(const UBYTE *first, const UBYTE *last, size_t rowBytes, const BitMap *bm)
{
    const BitMapPrivate *p = bm->Private;
    uintptr_t a = reinterpret_cast<uintptr_t>(first), b = reinterpret_cast<uintptr_t>(last);
    // The first row may lie at the higher address, so the two are put in order before the row
    // length is added. The range also covers the gaps between rows, so a source merely surrounding
    // the bitmap counts as aliasing and takes the slower path.
    uintptr_t lo = std::min(a, b), hi = std::max(a, b) + rowBytes;
    uintptr_t start = reinterpret_cast<uintptr_t>(p->Pixels);
    uintptr_t end = start + p->BytesPerRow * p->Height;
    // Half-open ranges: rows that end exactly where the pixels start do not alias.
    return lo < end && start < hi;
}

// A copy between chunky bitmaps of one layout with every plane enabled is a
// move of bytes. Rows go bottom-up when the destination lies below the source
// so that an overlapping copy within one bitmap reads each row before it is
// overwritten, as the per-pixel path does through its buffer; memmove takes
// care of overlap within a row.
bool CopyChunkyRows(BitMap *src, LONG srcX, LONG srcY, BitMap *dst, LONG dstX, LONG dstY, LONG width, LONG height,
                    ULONG mask)
{
    // False means nothing was written and the caller must do the copy itself; it is not an error.
    // The other row-wise helpers use the same convention.
    PixelLayout l = src->Private->Layout;
    if (l != dst->Private->Layout || l == PIXLAYOUT_PLANAR || l == PIXLAYOUT_FOREIGN)
        return false;
    // A pen byte with planes masked off mixes in the destination: per pixel.
    if (l == PIXLAYOUT_CLUT8 && (mask & 0xFF) != 0xFF)
        return false;
    size_t rowBytes = size_t(width) * BytesPerPixel(l);
    if (dstY > srcY) {
        for (LONG y = height - 1; y >= 0; --y)
            std::memmove(ChunkyAt(dst, dstX, dstY + y), ChunkyAt(src, srcX, srcY + y), rowBytes);
    } else {
        for (LONG y = 0; y < height; ++y)
            std::memmove(ChunkyAt(dst, dstX, dstY + y), ChunkyAt(src, srcX, srcY + y), rowBytes);
    }
    return true;
}

// Pen bytes into an 8-bit chunky bitmap: rows as they are (the per-pixel path
// stores the whole byte whatever the depth). rowAt gives the source row y.
template <typename RowAt>
bool WritePenRows(BitMap *bm, LONG x0, LONG y0, LONG width, LONG height, RowAt rowAt)
{
    // Planar bitmaps are turned away because one pen byte has to be split over several planes.
    if (bm->Private->Layout != PIXLAYOUT_CLUT8)
        return false;
    // Calls rowAt(height - 1), so the height must be at least 1. CheckRect guarantees that by
    // refusing empty rectangles.
    if (RowsAlias(rowAt(0), rowAt(height - 1), size_t(width), bm))
        return false;
    for (LONG y = 0; y < height; ++y)
        std::memcpy(ChunkyAt(bm, x0, y0 + y), rowAt(y), size_t(width));
    return true;
}

// RGB, RGBA and ARGB rows into 24 and 32-bit bitmaps, which hold R, G, B and
// A, R, G, B bytes: a reordering of bytes per pixel, or a plain copy.
bool WriteColourRows(const UBYTE *base, UWORD srcX, UWORD srcY, UWORD srcMod, ULONG srcFormat, ULONG bpp, BitMap *bm,
                     UWORD destX, UWORD destY, UWORD width, UWORD height)
{
    PixelLayout l = bm->Private->Layout;
    // The 15 and 16-bit layouts need their components packed into words, which the per-pixel path
    // does through ARGBToRaw.
    if (l != PIXLAYOUT_ARGB32 && l != PIXLAYOUT_RGB24)
        return false;
    // srcMod is in bytes but srcX is in pixels. With srcX 2, srcY 1, a srcMod of 30 and 3 bytes
    // per pixel, the first row starts at offset 30 + 6 = 36.
    auto rowAt = [&](ULONG y) { return base + size_t(srcY + y) * srcMod + size_t(srcX) * bpp; };
    if (RowsAlias(rowAt(0), rowAt(height - 1u), size_t(width) * bpp, bm))
        return false;
    for (ULONG y = 0; y < height; ++y) {
        const UBYTE *s = rowAt(y);
        UBYTE *q = ChunkyAt(bm, destX, destY + y);
        if (l == PIXLAYOUT_ARGB32) {
            if (srcFormat == PIXF_A8R8G8B8) {
                std::memcpy(q, s, size_t(width) * 4);
            } else if (srcFormat == PIXF_R8G8B8A8) {
                // Alpha moves from last to first: bytes 10, 20, 30, 255 are stored as 255, 10, 20,
                // 30.
                for (ULONG x = 0; x < width; ++x, s += 4, q += 4) {
                    q[0] = s[3];
                    q[1] = s[0];
                    q[2] = s[1];
                    q[3] = s[2];
                }
            } else {
                // The source has no alpha, so it steps by 3 while the destination steps by 4, and
                // each pixel is made opaque.
                for (ULONG x = 0; x < width; ++x, s += 3, q += 4) {
                    q[0] = 0xFF;
                    q[1] = s[0];
                    q[2] = s[1];
                    q[3] = s[2];
                }
            }
        } else {
            if (srcFormat == PIXF_R8G8B8) {
                std::memcpy(q, s, size_t(width) * 3);
            } else {
                // The alpha byte is dropped: first for ARGB, last for RGBA.
                const UBYTE *c = s + (srcFormat == PIXF_A8R8G8B8 ? 1 : 0);
                for (ULONG x = 0; x < width; ++x, c += 4, q += 3) {
                    q[0] = c[0];
                    q[1] = c[1];
                    q[2] = c[2];
                }
            }
        }
    }
    return true;
}

const ULONG *DefaultPalette()
{
    static ULONG palette[256] = {};
    static std::once_flag once;
    // Filled on first use, and call_once makes a second thread wait until the table is complete.
    // Afterwards it is only read, so sharing the pointer needs no lock.
    std::call_once(once, [] {
        palette[0] = 0x000000;
        palette[1] = 0xFFFFFF;
        int n = 2;
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b) {
                    ULONG c = ULONG(r * 51) << 16 | ULONG(g * 51) << 8 | ULONG(b * 51);
                    // Black and white already sit at pens 0 and 1. Skipping them leaves 214 of the
                    // 216 cube colours, at pens 2 to 215.
                    if (c == 0x000000 || c == 0xFFFFFF)
                        continue;
                    palette[n++] = c;
                }
        // A grey ramp fills the rest.
        for (int i = 0; n < 256; ++i, ++n) {
            // The remaining 40 pens, 216 to 255, run from grey 8 up to 8 + 39 * 6 = 242, so the
            // mask never cuts anything off.
            ULONG v = ULONG(8 + i * 6) & 0xFF;
            palette[n] = v << 16 | v << 8 | v;
        }
    });
    return palette;
}

// Library vectors.
BitMap *LibAllocBitMap(IGraphics *, ULONG w, ULONG h, ULONG d, ULONG f, BitMap *fr) { return AllocBitMap(w, h, d, f, fr); }
// These vectors ignore the interface pointer and forward to the plain functions, so both routes go
// through the same checks and share one fault count.
void LibFreeBitMap(IGraphics *, BitMap *bm) { FreeBitMap(bm); }
ULONG LibGetBitMapAttr(IGraphics *, BitMap *bm, ULONG a) { return GetBitMapAttr(bm, a); }
LONG LibBltBitMap(IGraphics *, BitMap *s, LONG sx, LONG sy, BitMap *d, LONG dx, LONG dy, LONG w, LONG h, ULONG m,
                  ULONG mask, UBYTE *t)
{
    return BltBitMap(s, sx, sy, d, dx, dy, w, h, m, mask, t);
}
BOOL LibBltBitMapTagList(IGraphics *, const TagItem *tags) { return BltBitMapTagList(tags); }
LONG LibWritePixelArray(IGraphics *, const APTR src, UWORD sx, UWORD sy, UWORD mod, ULONG fmt, RastPort *rp, UWORD dx,
                        UWORD dy, UWORD w, UWORD h)
{
    return WritePixelArray(src, sx, sy, mod, fmt, rp, dx, dy, w, h);
}
void LibInitRastPort(IGraphics *, RastPort *rp) { InitRastPort(rp); }
void LibWriteChunkyPixels(IGraphics *, RastPort *rp, ULONG x0, ULONG y0, ULONG x1, ULONG y1, const UBYTE *a, LONG bpr)
{
    WriteChunkyPixels(rp, x0, y0, x1, y1, a, bpr);
}
void LibSetAPen(IGraphics *, RastPort *rp, ULONG pen) { SetAPen(rp, pen); }
LONG LibWritePixel(IGraphics *, RastPort *rp, LONG x, LONG y) { return WritePixel(rp, x, y); }

// Initialised by position: the entries after the header fields must stay in the order in which
// IGraphics declares its members. A new vector needs its place in both.
constexpr IGraphics kGraphicsInterface = {
    {}, nullptr, nullptr, nullptr, nullptr,
    LibAllocBitMap, LibFreeBitMap, LibGetBitMapAttr, LibBltBitMap, LibBltBitMapTagList, LibWritePixelArray,
    LibInitRastPort, LibWriteChunkyPixels, LibSetAPen, LibWritePixel,
};

constexpr Resident kGraphicsResident = {
    RTC_MATCHWORD, GRAPHICSNAME, 54, RTF_SHARED_BASE, sizeof(Library), "main",
    &kGraphicsInterface, sizeof(kGraphicsInterface), nullptr, nullptr, nullptr,
};

// Registers the library during static initialisation. The comma operator drops the call's result
// and yields true, giving the call a variable to hang on.
[[maybe_unused]] const bool g_registered = (AddResidentLibrary(&kGraphicsResident), true);

}  // namespace

void InitRastPort(RastPort *rp)
{
    // Clears the BitMap pointer too, so a port already in use loses its target. Until a bitmap is
    // set again, drawing through it is refused by Usable.
    std::memset(rp, 0, sizeof *rp);
    rp->FgPen = 1;
    rp->DrMd = 1;
}

Screen *CreateScreen(ULONG kind, ULONG width, ULONG height)
{
    PixelLayout layout;
    ULONG depth;
    switch (kind) {
    case SCREENKIND_PAL8:
        layout = PIXLAYOUT_CLUT8, depth = 8;
        break;
    case SCREENKIND_PAL8_PLANAR:
        layout = PIXLAYOUT_PLANAR, depth = 8;
        break;
    case SCREENKIND_RGB15:
        layout = PIXLAYOUT_RGB15, depth = 15;
        break;
    case SCREENKIND_RGB16:
        layout = PIXLAYOUT_RGB16, depth = 16;
        break;
    case SCREENKIND_RGB24:
        layout = PIXLAYOUT_RGB24, depth = 24;
        break;
    case SCREENKIND_ARGB32:
        layout = PIXLAYOUT_ARGB32, depth = 32;
        break;
    default:
        return nullptr;
    }
    // An unknown kind has returned by now, so there is nothing to release on that path.
    auto *s = static_cast<Screen *>(AllocVec(sizeof(Screen), MEMF_CLEAR));
    if (!s)
        return nullptr;
    s->ScreenBitMap = MakeBitMap(layout, width, height, depth);
    if (!s->ScreenBitMap) {
        FreeVec(s);
        return nullptr;
    }
    s->Width = static_cast<WORD>(width);
    s->Height = static_cast<WORD>(height);
    // Has to come before the bitmap is attached, because it zeroes the whole port.
    InitRastPort(&s->RastPort);
    s->RastPort.BitMap = s->ScreenBitMap;
    // A link back from the bitmap to its screen. The screen owns the bitmap; ScreenBitMap and the
    // port's BitMap are two pointers to the same one.
    s->ScreenBitMap->Private->OwnerScreen = s;
    if (depth <= 8)
        SetScreenPalette(s, DefaultPalette(), 256);
    return s;
}

void DeleteScreen(Screen *screen)
{
    if (!screen)
        return;
    // The bitmap goes first, while the screen that holds its pointer still exists. It is freed
    // once, although the RastPort points to it as well.
    FreeBitMap(screen->ScreenBitMap);
    FreeVec(screen);
}

void SetScreenPalette(Screen *screen, const ULONG *rgb, ULONG count)
{
    count = std::min<ULONG>(count, 256);
    // Cleared first, so pens past count become black instead of keeping old colours. For the same
    // reason rgb must not point into this screen's own palette.
    std::memset(screen->Palette, 0, sizeof screen->Palette);
    std::memcpy(screen->Palette, rgb, count * sizeof(ULONG));
    screen->PaletteCount = count;
}

BitMap *AllocBitMap(ULONG width, ULONG height, ULONG depth, ULONG flags, BitMap *friendBitMap)
{
    if (friendBitMap && friendBitMap->Private && (flags & BMF_MINPLANES) &&
        friendBitMap->Private->Layout != PIXLAYOUT_PLANAR && friendBitMap->Private->Layout != PIXLAYOUT_FOREIGN) {
        const BitMapPrivate *f = friendBitMap->Private;
        // A colour friend imposes its own depth and the depth argument is ignored: asking for 8
        // beside an ARGB32 friend gives 32. Beside a CLUT8 friend the requested depth is kept, up
        // to 8.
        return MakeBitMap(f->Layout, width, height, f->Layout == PIXLAYOUT_CLUT8 ? std::min<ULONG>(depth, 8) : f->Depth);
    }
    return MakeBitMap(PIXLAYOUT_PLANAR, width, height, depth);
}

void FreeBitMap(BitMap *bitmap)
{
    if (!bitmap)
        return;
    // Refused bitmaps are left allocated; they have to go through FreeForeignBitMap, which in turn
    // refuses the others.
    if (IsForeignBitMap(bitmap)) {
        Fault("FreeBitMap", "a bitmap made by the host");
        return;
    }
    FreeParts(bitmap);
    CountBitMap(-1);
}

ULONG GetBitMapAttr(BitMap *bitmap, ULONG attr)
{
    if (!bitmap || !bitmap->Private)
        return 0;
    const BitMapPrivate *p = bitmap->Private;
    switch (attr) {
    case BMA_HEIGHT:
        return p->Height;
    case BMA_DEPTH:
        return p->Depth;
    case BMA_WIDTH:
        // This is the padded width. Code that needs the drawable width has to use
        // BitMapRequestedWidth: for a bitmap asked for at 20 pixels, this returns 32 and that one
        // 20.
        return p->PaddedWidth;
    case BMA_FLAGS:
        return bitmap->Flags;
    case BMA_ISRTG:
        return p->Layout != PIXLAYOUT_PLANAR && p->Layout != PIXLAYOUT_FOREIGN ? 1 : 0;
    case BMA_BYTESPERPIXEL:
        return p->Layout == PIXLAYOUT_PLANAR ? 0 : BytesPerPixel(p->Layout);
    case BMA_BITSPERPIXEL:
        return p->Layout == PIXLAYOUT_PLANAR ? p->Depth : p->BitsPerPixel;
    case BMA_PIXELFORMAT:
        return p->Layout;
    default:
        return 0;
    }
}

BitMap *AllocForeignBitMap(ULONG width, ULONG height, ULONG depth)
{
    if (depth == 0 || depth > 8)
        return nullptr;
    // The depth is only recorded here, as each pixel takes a full byte in any case.
    return MakeBitMap(PIXLAYOUT_FOREIGN, width, height, depth);
}

void FreeForeignBitMap(BitMap *bitmap)
{
    if (!bitmap)
        return;
    if (!IsForeignBitMap(bitmap)) {
        Fault("FreeForeignBitMap", "not a host-made bitmap");
        return;
    }
    FreeParts(bitmap);
    CountBitMap(-1);
}

UBYTE *ForeignBitMapPixels(BitMap *bitmap, ULONG *bytesPerRow)
{
    if (!IsForeignBitMap(bitmap))
        return nullptr;
    if (bytesPerRow)
        *bytesPerRow = static_cast<ULONG>(bitmap->Private->BytesPerRow);
    // The pointer still belongs to the bitmap and is valid until FreeForeignBitMap. Writes through
    // it bypass every bounds check, so the host must respect the row size returned with it.
    return bitmap->Private->Pixels;
}

bool IsForeignBitMap(const BitMap *bitmap)
{
    // Decided by the private layout, not by Flags or Rows, so changing those public fields does
    // not alter how a bitmap is treated.
    return bitmap && bitmap->Private && bitmap->Private->Layout == PIXLAYOUT_FOREIGN;
}

LONG BltBitMap(BitMap *src, LONG srcX, LONG srcY, BitMap *dst, LONG dstX, LONG dstY, LONG width, LONG height,
               ULONG minterm, ULONG mask, UBYTE *)
{
    if (!Usable(src, "BltBitMap") || !Usable(dst, "BltBitMap"))
        return 0;
    if ((minterm & 0xFF) != 0xC0) {
        Fault("BltBitMap", "only the copy minterm 0xC0 is supported");
        return 0;
    }
    // Both rectangles are checked before the first write, so a refused blit leaves the destination
    // untouched.
    if (!CheckRect(src, srcX, srcY, width, height, "BltBitMap source") ||
        !CheckRect(dst, dstX, dstY, width, height, "BltBitMap destination"))
        return 0;
    PixelLayout sl = src->Private->Layout, dl = dst->Private->Layout;
    // Pens have no colours without a palette, and a bitmap carries none, so there is no conversion
    // between the two groups. Planar to CLUT8 passes, because both hold pens.
    if (IsPenLayout(sl) != IsPenLayout(dl)) {
        Fault("BltBitMap", "pens and colours do not mix");
        return 0;
    }
    if (CopyChunkyRows(src, srcX, srcY, dst, dstX, dstY, width, height, mask))
        return 1;
    // Through a copy, so that overlapping rectangles of one bitmap come out right.
    std::vector<ULONG> copy(size_t(width) * height);
    for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < width; ++x) {
            ULONG v = ReadRaw(src, srcX + x, srcY + y);
            // Colours are converted through ARGB only when the layouts differ, which keeps
            // same-layout copies exact. Pens are carried over as they are.
            if (sl != dl && !IsPenLayout(sl))
                v = ARGBToRaw(dl, RawToARGB(sl, v));
            copy[size_t(y) * width + x] = v;
        }
    // The plane mask applies to pens only; colour copies ignore it.
    ULONG planeMask = IsPenLayout(dl) ? (mask & 0xFF) : 0xFFFFFFFFu;
    for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < width; ++x) {
            ULONG v = copy[size_t(y) * width + x];
            if (planeMask != 0xFFFFFFFFu)
                v = (v & planeMask) | (ReadRaw(dst, dstX + x, dstY + y) & ~planeMask);
            WriteRaw(dst, dstX + x, dstY + y, v);
        }
    // A planar destination reports its full depth, even when the mask left some planes alone. A
    // finished copy is thus never 0, which BltBitMapTagList relies on.
    return static_cast<LONG>(dst->Private->Layout == PIXLAYOUT_PLANAR ? dst->Private->Depth : 1);
}

BOOL BltBitMapTagList(const TagItem *tags)
{
    IPTR source = GetTagData(BLITA_Source, 0, tags);
    IPTR dest = GetTagData(BLITA_Dest, 0, tags);
    ULONG srcType = static_cast<ULONG>(GetTagData(BLITA_SrcType, BLITT_BITMAP, tags));
    ULONG destType = static_cast<ULONG>(GetTagData(BLITA_DestType, BLITT_BITMAP, tags));
    LONG srcX = static_cast<LONG>(GetTagData(BLITA_SrcX, 0, tags));
    LONG srcY = static_cast<LONG>(GetTagData(BLITA_SrcY, 0, tags));
    LONG dstX = static_cast<LONG>(GetTagData(BLITA_DestX, 0, tags));
    LONG dstY = static_cast<LONG>(GetTagData(BLITA_DestY, 0, tags));
    // A missing width or height defaults to 0, which CheckRect later refuses, so the call returns
    // FALSE without a fault being recorded.
    LONG width = static_cast<LONG>(GetTagData(BLITA_Width, 0, tags));
    LONG height = static_cast<LONG>(GetTagData(BLITA_Height, 0, tags));
    if (!source || !dest) {
        Fault("BltBitMapTagList", "no source or destination");
        return FALSE;
    }
    // Any destination type other than BLITT_RASTPORT is read as a BitMap pointer, so the type tag
    // must match what the pointer really is.
    BitMap *dst = destType == BLITT_RASTPORT ? reinterpret_cast<RastPort *>(dest)->BitMap
                                             : reinterpret_cast<BitMap *>(dest);
    if (!Usable(dst, "BltBitMapTagList"))
        return FALSE;
    if (srcType == BLITT_CHUNKY) {
        // Without the tag the rows are taken as packed tightly, each one width bytes after the
        // last.
        LONG srcMod = static_cast<LONG>(GetTagData(BLITA_SrcBytesPerRow, width, tags));
        if (!IsPenLayout(dst->Private->Layout)) {
            Fault("BltBitMapTagList", "chunky pens into a true-colour bitmap");
            return FALSE;
        }
        if (!CheckRect(dst, dstX, dstY, width, height, "BltBitMapTagList destination"))
            return FALSE;
        const UBYTE *pens = reinterpret_cast<const UBYTE *>(source);
        auto penRow = [&](LONG y) { return pens + (size_t(srcY + y) * srcMod + srcX); };
        if (WritePenRows(dst, dstX, dstY, width, height, penRow))
            return TRUE;
        // Reached for planar bitmaps and for source bytes that overlap the destination's own
        // pixels.
        for (LONG y = 0; y < height; ++y)
            for (LONG x = 0; x < width; ++x)
                WriteRaw(dst, dstX + x, dstY + y, pens[size_t(srcY + y) * srcMod + srcX + x]);
        return TRUE;
    }
    BitMap *src = srcType == BLITT_RASTPORT ? reinterpret_cast<RastPort *>(source)->BitMap
                                            : reinterpret_cast<BitMap *>(source);
    ULONG minterm = static_cast<ULONG>(GetTagData(BLITA_Minterm, 0xC0, tags));
    // A source port without a bitmap needs no test here, because BltBitMap refuses a null source
    // and its 0 becomes FALSE.
    return BltBitMap(src, srcX, srcY, dst, dstX, dstY, width, height, minterm, 0xFF, nullptr) != 0;
}

LONG WritePixelArray(const APTR src, UWORD srcX, UWORD srcY, UWORD srcMod, ULONG srcFormat, RastPort *rp,
                     UWORD destX, UWORD destY, UWORD width, UWORD height)
{
    if (!rp || !Usable(rp->BitMap, "WritePixelArray"))
        return 0;
    BitMap *bm = rp->BitMap;
    PixelLayout l = bm->Private->Layout;
    if (IsPenLayout(l)) {
        Fault("WritePixelArray", "colours into a palette bitmap");
        return 0;
    }
    ULONG bpp;
    // Sets the source step and also rejects unknown formats. The code below depends on that, as
    // its last branches assume one of the remaining known formats.
    switch (srcFormat) {
    case PIXF_R8G8B8:
        bpp = 3;
        break;
    case PIXF_R8G8B8A8:
    case PIXF_A8R8G8B8:
        bpp = 4;
        break;
    default:
        Fault("WritePixelArray", "unknown pixel format");
        return 0;
    }
    if (!CheckRect(bm, destX, destY, width, height, "WritePixelArray"))
        return 0;
    const UBYTE *base = static_cast<const UBYTE *>(src);
    if (WriteColourRows(base, srcX, srcY, srcMod, srcFormat, bpp, bm, destX, destY, width, height))
        return LONG(width) * height;
    // Left for 15 and 16-bit bitmaps and for a source that overlaps the destination. Each pixel is
    // brought to ARGB first, so one conversion serves every source format.
    for (ULONG y = 0; y < height; ++y) {
        const UBYTE *row = base + size_t(srcY + y) * srcMod + size_t(srcX) * bpp;
        for (ULONG x = 0; x < width; ++x, row += bpp) {
            ULONG argb;
            if (srcFormat == PIXF_R8G8B8)
                argb = 0xFF000000u | ULONG(row[0]) << 16 | ULONG(row[1]) << 8 | row[2];
            else if (srcFormat == PIXF_R8G8B8A8)
                argb = ULONG(row[3]) << 24 | ULONG(row[0]) << 16 | ULONG(row[1]) << 8 | row[2];
            else
                argb = ULONG(row[0]) << 24 | ULONG(row[1]) << 16 | ULONG(row[2]) << 8 | row[3];
            WriteRaw(bm, destX + x, destY + y, ARGBToRaw(l, argb));
        }
    }
    return LONG(width) * height;
}

void WriteChunkyPixels(RastPort *rp, ULONG xStart, ULONG yStart, ULONG xStop, ULONG yStop, const UBYTE *array,
                       LONG bytesPerRow)
{
    if (!rp || !Usable(rp->BitMap, "WriteChunkyPixels"))
        return;
    BitMap *bm = rp->BitMap;
    if (!IsPenLayout(bm->Private->Layout)) {
        Fault("WriteChunkyPixels", "pens into a true-colour bitmap");
        return;
    }
    // Reversed corners draw nothing and record no fault. The test also keeps the unsigned
    // subtractions below from wrapping.
    if (xStop < xStart || yStop < yStart)
        return;
    // Both corners belong to the rectangle, hence the + 1: columns 10 to 19 make a width of 10.
    LONG w = static_cast<LONG>(xStop - xStart + 1), h = static_cast<LONG>(yStop - yStart + 1);
    if (!CheckRect(bm, static_cast<LONG>(xStart), static_cast<LONG>(yStart), w, h, "WriteChunkyPixels"))
        return;
    auto penRow = [&](LONG y) { return array + size_t(y) * bytesPerRow; };
    if (WritePenRows(bm, static_cast<LONG>(xStart), static_cast<LONG>(yStart), w, h, penRow))
        return;
    for (LONG y = 0; y < h; ++y)
        for (LONG x = 0; x < w; ++x)
            WriteRaw(bm, xStart + x, yStart + y, array[size_t(y) * bytesPerRow + x]);
}

void SetAPen(RastPort *rp, ULONG pen) { rp->FgPen = static_cast<UBYTE>(pen); }

LONG WritePixel(RastPort *rp, LONG x, LONG y)
{
    if (!rp || !Usable(rp->BitMap, "WritePixel"))
        return -1;
    BitMap *bm = rp->BitMap;
    // Checked before the layout, so a point outside a true-colour bitmap is reported as outside.
    if (!Inside(bm->Private, x, y)) {
        Fault("WritePixel", "outside the bitmap");
        return -1;
    }
    if (!IsPenLayout(bm->Private->Layout)) {
        Fault("WritePixel", "pens into a true-colour bitmap");
        return -1;
    }
    WriteRaw(bm, x, y, rp->FgPen);
    return 0;
}

BOOL ReadBitMapPixel(BitMap *bitmap, LONG x, LONG y, ULONG *value)
{
    // Does not go through Usable, because reading a foreign bitmap is allowed. Failure records no
    // fault and leaves *value unchanged, so the caller must look at the result.
    if (!bitmap || !bitmap->Private || !Inside(bitmap->Private, x, y))
        return FALSE;
    ULONG raw = ReadRaw(bitmap, x, y);
    PixelLayout l = bitmap->Private->Layout;
    *value = IsPenLayout(l) ? raw : RawToARGB(l, raw);
    return TRUE;
}

ULONG BitMapRequestedWidth(BitMap *bitmap) { return bitmap && bitmap->Private ? bitmap->Private->Width : 0; }
ULONG BitMapRequestedHeight(BitMap *bitmap) { return bitmap && bitmap->Private ? bitmap->Private->Height : 0; }
// Unlike the two size queries above, this one needs a real bitmap with its private part; null is
// not handled.
PixelLayout BitMapLayout(BitMap *bitmap) { return bitmap->Private->Layout; }

// Direct access to the internal helpers. The raw read and write skip the bounds and layout checks,
// so the caller must have made them.
ULONG GfxReadRaw(const BitMap *bm, ULONG x, ULONG y) { return ReadRaw(bm, x, y); }
void GfxWriteRaw(BitMap *bm, ULONG x, ULONG y, ULONG raw) { WriteRaw(bm, x, y, raw); }
ULONG GfxARGBToRaw(PixelLayout layout, ULONG argb) { return ARGBToRaw(layout, argb); }
ULONG GfxRawToARGB(PixelLayout layout, ULONG raw) { return RawToARGB(layout, raw); }
bool GfxIsPenLayout(PixelLayout layout) { return IsPenLayout(layout); }
const ULONG *GfxDefaultPalette() { return DefaultPalette(); }
void GfxFault(const char *what, const char *detail) { Fault(what, detail); }

size_t GraphicsFaultCount()
{
    std::lock_guard<std::mutex> g(g_faultLock);
    return g_faults;
}

std::string GraphicsLastFault()
{
    // The string is copied while the lock is held, so the caller's text stays intact if another
    // thread records a fault afterwards.
    std::lock_guard<std::mutex> g(g_faultLock);
    return g_lastFault;
}

void GraphicsResetFaults()
{
    std::lock_guard<std::mutex> g(g_faultLock);
    // The live bitmap count is left alone, since it tracks memory still in use and not past
    // faults.
    g_faults = 0;
    g_lastFault.clear();
}

size_t GraphicsLiveBitMaps()
{
    std::lock_guard<std::mutex> g(g_faultLock);
    return g_liveBitMaps;
}
