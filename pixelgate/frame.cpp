// Frame allocation: a bitmap fit for the screen plus a mask or alpha plane,
// charged to the host's image memory account, with one flush and retry when
// memory is short.
#include "pixelgate/pixelgate.h"

namespace {

// Gives an image frame its bitmap and, where needed, a separate transparency plane, charged to the
// host's image memory. Each try fills a fresh Attempt. Status 0 means its pointers are good;
// otherwise the try has freed what it got, and only the charge is outstanding. The entry point
// then takes the charge back, flushes the host's image memory and tries once more. The frame
// record is written only after success, so a failed call leaves it as it was.
struct Attempt {
    ULONG Charge = 0;
    LONG Status = 0;  // 0, CODECSTATUS_NO_BITMAP or CODECSTATUS_NO_MEMORY
    BitMap *Bitmap = nullptr;
    UBYTE *Plane = nullptr;
    // The kind granted, which can differ from the kind asked for.
    LONG Transparency = 0;
    ULONG BytesPerRow = 0;
    // BytesPerRow has a meaning only when this is set.
    bool HasPlane = false;
};

// Plane sizes come from sizes in the image data: held in size_t, and a plane
// past the allocation cap fails like any plane that cannot be had.
UBYTE *AllocPlaneVec(size_t bytes, ULONG flags)
{
    // Checked at full width, before the cast to ULONG. The callers report the NULL as
    // CODECSTATUS_NO_MEMORY.
    if (bytes == 0 || bytes > EXEC_MAX_ALLOCATION)
        return nullptr;
    return static_cast<UBYTE *>(AllocVec(static_cast<ULONG>(bytes), flags));
}

UBYTE *AllocPlaneShared(size_t bytes)
{
    if (bytes == 0 || bytes > EXEC_MAX_ALLOCATION)
        return nullptr;
    return static_cast<UBYTE *>(AllocVecTags(static_cast<ULONG>(bytes), AVT_Type, MEMF_SHARED, AVT_ClearWithValue, 0));
}

BitMap *ScreenBitMap(DecodeState *state) { return state->Screen ? state->Screen->RastPort.BitMap : nullptr; }

// Makes one try and never retries. A failure must leave Bitmap and Plane NULL but keep Charge,
// because PG_AllocFrame subtracts exactly that amount.
void TryFrame(PixelgateBase *pg, LONG width, LONG height, RastPort *tempRP, LONG t, DecodeState *state, Attempt *a)
{
    IGraphics *gfx = pg->IGraphics_;
    IHost *ihost = pg->IHost_;
    BitMap *friendBm = ScreenBitMap(state);
    ULONG depth = gfx->GetBitMapAttr(gfx, friendBm, BMA_DEPTH);
    if (depth > 8) {
        ULONG bpp = gfx->GetBitMapAttr(gfx, friendBm, BMA_BITSPERPIXEL);
        // Bits per pixel of a separate plane: a 16-bit bitmap with a mask is charged as 17, a
        // 24-bit one with alpha as 32.
        ULONG extra = t == TRANSP_MASK ? 1 : t == TRANSP_ALPHA ? 8 : 0;
        if (bpp == 32) {
            // The bitmap's own alpha channel carries the transparency.
            if (t == TRANSP_MASK)
                t = TRANSP_ALPHA;
            // No separate plane is made here, so Plane stays NULL and the caller's maskBytesPerRow
            // is not written.
            extra = 0;
        }
        a->Charge = ihost->Host_AddImageMemory(ihost, width, height, static_cast<LONG>(bpp + extra));
        a->Bitmap = gfx->AllocBitMap(gfx, static_cast<ULONG>(width), static_cast<ULONG>(height), depth,
                                     BMF_CLEAR | BMF_MINPLANES, friendBm);
        if (!a->Bitmap) {
            a->Status = CODECSTATUS_NO_BITMAP;
            return;
        }
        if (extra) {
            // The plane follows the bitmap's real size, which AllocBitMap may have rounded up. For
            // a bitmap 112 pixels wide, a row takes 14 bytes as a mask and 112 as alpha.
            size_t h = gfx->GetBitMapAttr(gfx, a->Bitmap, BMA_HEIGHT);
            size_t w = gfx->GetBitMapAttr(gfx, a->Bitmap, BMA_WIDTH);
            size_t bpr = (w * extra) >> 3;
            a->Plane = AllocPlaneShared(h * bpr);
            if (!a->Plane) {
                gfx->FreeBitMap(gfx, a->Bitmap);
                a->Bitmap = nullptr;
                a->Status = CODECSTATUS_NO_MEMORY;
                return;
            }
            a->BytesPerRow = static_cast<ULONG>(bpr);
            a->HasPlane = true;
        }
        a->Transparency = t;
        return;
    }

    // Palette screens pay one extra bit for either kind of transparency: depth 8 is charged as 9.
    a->Charge = ihost->Host_AddImageMemory(ihost, width, height, static_cast<LONG>(t ? depth + 1 : depth));
    if (t == TRANSP_ALPHA)
        t = TRANSP_MASK;  // a 1-bit mask serves alpha requests
    ULONG planeFlags;
    if (pg->HostBase->FrameAllocFlag) {
        a->Bitmap = gfx->AllocBitMap(gfx, static_cast<ULONG>(width), static_cast<ULONG>(height), depth,
                                     BMF_CLEAR | BMF_MINPLANES, friendBm);
        planeFlags = MEMF_CLEAR;
    } else {
        if (ihost->Host_GetOption(ihost, 29)) {
            a->Bitmap = ihost->Host_AllocBitMap(ihost, static_cast<ULONG>(width), static_cast<ULONG>(height), depth);
            planeFlags = MEMF_CLEAR;
        } else {
            a->Bitmap = gfx->AllocBitMap(gfx, static_cast<ULONG>(width), static_cast<ULONG>(height), depth, BMF_CLEAR,
                                         friendBm);
            // Only this combination, flag clear and option 29 off, puts the mask in chip memory.
            planeFlags = MEMF_CLEAR | MEMF_CHIP;
        }
        // tempRP is set up only on this path; with FrameAllocFlag set, or on a deep screen, it is
        // left untouched.
        if (a->Bitmap && tempRP)
            ihost->Host_InitTempRastPort(ihost, a->Bitmap, tempRP);
    }
    if (!a->Bitmap) {
        a->Status = CODECSTATUS_NO_BITMAP;
        return;
    }
    if (t == TRANSP_MASK) {
        size_t h = ihost->Host_GetBitMapAttr(ihost, a->Bitmap, BMA_HEIGHT);
        size_t w = ihost->Host_GetBitMapAttr(ihost, a->Bitmap, BMA_WIDTH);
        size_t bpr = w >> 3;
        a->Plane = AllocPlaneVec(h * bpr, planeFlags);
        if (!a->Plane) {
            ihost->Host_FreeBitMap(ihost, a->Bitmap);
            a->Bitmap = nullptr;
            a->Status = CODECSTATUS_NO_MEMORY;
            return;
        }
        a->BytesPerRow = static_cast<ULONG>(bpr);
        a->HasPlane = true;
    }
    // An alpha request is reported as TRANSP_MASK here, so the frame's flags match the 1-bit plane
    // that was made.
    a->Transparency = t;
}

// Unlike TryFrame, this needs a 1-bit plane at every depth, even beside a 32-bit bitmap, and fails
// without one.
void TryBlankFrame(PixelgateBase *pg, LONG width, LONG height, DecodeState *state, Attempt *a)
{
    IGraphics *gfx = pg->IGraphics_;
    IHost *ihost = pg->IHost_;
    BitMap *friendBm = ScreenBitMap(state);
    ULONG depth = gfx->GetBitMapAttr(gfx, friendBm, BMA_DEPTH);
    if (depth > 8) {
        ULONG bpp = gfx->GetBitMapAttr(gfx, friendBm, BMA_BITSPERPIXEL);
        a->Charge = ihost->Host_AddImageMemory(ihost, width, height, static_cast<LONG>(bpp < 32 ? bpp + 1 : bpp));
        a->Bitmap = gfx->AllocBitMap(gfx, static_cast<ULONG>(width), static_cast<ULONG>(height), depth,
                                     BMF_CLEAR | BMF_MINPLANES, friendBm);
        if (!a->Bitmap) {
            a->Status = CODECSTATUS_NO_BITMAP;
            return;
        }
        size_t h = gfx->GetBitMapAttr(gfx, a->Bitmap, BMA_HEIGHT);
        size_t w = gfx->GetBitMapAttr(gfx, a->Bitmap, BMA_WIDTH);
        a->Plane = AllocPlaneShared(h * (w >> 3));
        if (!a->Plane) {
            gfx->FreeBitMap(gfx, a->Bitmap);
            a->Bitmap = nullptr;
            a->Status = CODECSTATUS_NO_MEMORY;
        }
        return;
    }
    a->Charge = ihost->Host_AddImageMemory(ihost, width, height, static_cast<LONG>(depth + 1));
    // Option 29 is asked first here; FrameAllocFlag only chooses the memory type of the plane in
    // the other branch.
    if (ihost->Host_GetOption(ihost, 29)) {
        a->Bitmap = ihost->Host_AllocBitMap(ihost, static_cast<ULONG>(width), static_cast<ULONG>(height), depth);
        if (a->Bitmap)
            a->Plane = AllocPlaneVec(size_t(height) * ((size_t(width) + 7) >> 3), MEMF_CLEAR);
    } else {
        a->Bitmap = gfx->AllocBitMap(gfx, static_cast<ULONG>(width), static_cast<ULONG>(height), depth,
                                     BMF_CLEAR | BMF_MINPLANES, friendBm);
        if (a->Bitmap) {
            size_t h = gfx->GetBitMapAttr(gfx, a->Bitmap, BMA_HEIGHT);
            size_t w = gfx->GetBitMapAttr(gfx, a->Bitmap, BMA_WIDTH);
            a->Plane = AllocPlaneVec(h * (w >> 3), pg->HostBase->FrameAllocFlag ? MEMF_CLEAR : MEMF_CLEAR | MEMF_CHIP);
        }
    }
    if (!a->Bitmap) {
        a->Status = CODECSTATUS_NO_BITMAP;
        return;
    }
    // Reached from both branches above; the bitmap is given up so that no half-made frame gets
    // out.
    if (!a->Plane) {
        ihost->Host_FreeBitMap(ihost, a->Bitmap);
        a->Bitmap = nullptr;
        a->Status = CODECSTATUS_NO_MEMORY;
    }
}

}  // namespace

// Returns the memory charge on success, or a negated status on failure, such as -43 when no bitmap
// could be had.
LONG PG_AllocFrame(IPixelgate *self, LONG width, LONG height, ULONG *maskBytesPerRow, RastPort *tempRP,
                   LONG transparency, BitMap **bitmapOut, DecodeState *state, CVFrame *frame)
{
    PixelgateBase *pg = PixelgateOf(self);
    IHost *ihost = pg->IHost_;
    Attempt a;
    for (int attempt = 0;; ++attempt) {
        // Clears the pointers, status and charge of the failed try, so that none of them leak into
        // the second.
        a = Attempt{};
        TryFrame(pg, width, height, tempRP, transparency, state, &a);
        if (a.Status == 0)
            break;
        // Comes before the flush and the retry, since the next try adds its own charge.
        ihost->Host_SubImageMemory(ihost, a.Charge);
        if (attempt > 0)
            return -a.Status;
        ihost->Host_FlushImageMemory(ihost);
    }
    if (a.HasPlane && maskBytesPerRow)
        *maskBytesPerRow = a.BytesPerRow;
    frame->Plane = a.Plane;
    frame->Height = static_cast<UWORD>(height);
    // Replaces just the two transparency bits and keeps the other flags. TRANSP_ALPHA, 2, becomes
    // 0x04000000.
    frame->Flags = (frame->Flags & ~CVFRAMEF_TRANSPARENCY_MASK) |
                   (static_cast<ULONG>(a.Transparency) << CVFRAMEF_TRANSPARENCY_SHIFT);
    if (bitmapOut)
        *bitmapOut = a.Bitmap;
    frame->RowsDone = 0;
    frame->BitMap = a.Bitmap;
    frame->Flags |= CVFRAMEF_ALLOCATED;
    frame->Width = static_cast<UWORD>(width);
    return static_cast<LONG>(a.Charge);
}

LONG PG_AllocBlankFrame(IPixelgate *self, LONG width, LONG height, DecodeState *state, CVFrame *frame)
{
    PixelgateBase *pg = PixelgateOf(self);
    IHost *ihost = pg->IHost_;
    // CodecNegotiateSize accepts a side of 0, but a bitmap needs at least one pixel each way. The
    // raised size is also what the frame records.
    if (width == 0)
        width = 1;
    if (height == 0)
        height = 1;
    Attempt a;
    for (int attempt = 0;; ++attempt) {
        a = Attempt{};
        TryBlankFrame(pg, width, height, state, &a);
        if (a.Status == 0)
            break;
        ihost->Host_SubImageMemory(ihost, a.Charge);
        if (attempt > 0)
            return -a.Status;
        ihost->Host_FlushImageMemory(ihost);
    }
    // A blank frame has no rows left to decode, so it counts as complete at once, where
    // PG_AllocFrame starts at 0.
    frame->RowsDone = static_cast<UWORD>(height);
    frame->Flags = (frame->Flags & ~CVFRAMEF_TRANSPARENCY_MASK) | (ULONG(TRANSP_MASK) << CVFRAMEF_TRANSPARENCY_SHIFT);
    frame->Flags |= CVFRAMEF_ALLOCATED;
    frame->Plane = a.Plane;
    frame->BitMap = a.Bitmap;
    frame->Width = static_cast<UWORD>(width);
    frame->Height = static_cast<UWORD>(height);
    return static_cast<LONG>(a.Charge);
}
