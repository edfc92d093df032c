// The GIF driver: header, screen, the block loop, and one frame per image.
#include "codecs/gif/gif_decode.h"

namespace {

// In hundredths of a second. It is in force until a graphic control extension sets another delay,
// and again after each image.
constexpr LONG kDefaultDelay = 4;

void SendDecodeState(GifDecoder *d, IPTR state) { DoMethod(d->ImageObject, CVM_DecodeState, state); }

// Converts hundredths of a second to milliseconds, with a floor of 100: the default 4 gives 40 and
// becomes 100, while 25 gives 250.
ULONG DisplayTime(LONG delay)
{
    ULONG ms = static_cast<ULONG>(delay) * 10;
    return ms < 100 ? 100 : ms;
}

// Disposal 0 and 1 are both stored as 1, while 2 and 3 are stored as they are. Higher values leave
// the frame's flags untouched.
void SetDisposal(CVFrame *frame, LONG disposal)
{
    ULONG bits;
    if (disposal <= 1)
        bits = 1;
    else if (disposal <= 3)
        bits = static_cast<ULONG>(disposal);
    else
        return;
    frame->Flags = (frame->Flags & ~CVFRAMEF_DISPOSAL_MASK) | (bits << CVFRAMEF_DISPOSAL_SHIFT);
}

LONG Scaled(LONG position, ULONG step) { return static_cast<LONG>(CodecScalePosition(static_cast<ULONG>(position), step)); }

// A frame record of a later image that will not be linked goes away again.
void DropNewFrame(GifDecoder *d, BOOL newRecord)
{
    // The first image uses the record embedded in CVImage, which must not be freed.
    if (!newRecord)
        return;
    FreeVec(d->Current);
    // Current is the last linked frame again, so the next image takes it as its Previous and the
    // chain has no gap.
    d->Current = d->Previous;
}

// The frame's bitmap is there: it joins the image. FALSE ends the decode.
BOOL LinkFrame(GifDecoder *d, LONG charge)
{
    // Previous is null for the first frame. A later frame already points to First, so this one
    // store extends the ring: with three frames, 1 to 2 to 3 and back to 1.
    if (d->Previous)
        d->Previous->Next = d->Current;
    d->FrameCount++;
    d->Image->Charge += charge;
    if (d->FrameCount == 1) {
        // One entry more than the frame has rows: a height of 100 takes 101 words, or 202 bytes.
        ULONG words = static_cast<ULONG>(d->Current->Height) + 1;
        d->Image->RowArray = static_cast<UWORD *>(AllocVecTags(2 * words, AVT_Type, MEMF_SHARED, AVT_ClearWithValue, 0));
        // The frame is already counted at this point, so callers do not drop its record when this
        // returns FALSE.
        if (!d->Image->RowArray)
            return FALSE;
        SendDecodeState(d, CVV_DecodeState_Ready);
    } else if (d->FrameCount == 2) {
        SendDecodeState(d, CVV_DecodeState_Animated);
    } else {
        SendDecodeState(d, CVV_DecodeState_NextFrame);
    }
    return TRUE;
}

// One image, from its descriptor on. FALSE ends the decode.
BOOL DecodeImage(GifDecoder *d)
{
    GifImageDescriptor id;
    if (!GIF_ReadImageDescriptor(&d->Lzw, &id))
        return FALSE;
    LONG left = id.Left, top = id.Top, width = id.Width, height = id.Height;
    // ScreenSetUp is set once, further down, so the output size and scale negotiated for the first
    // image hold for all later ones.
    const BOOL firstImage = !d->ScreenSetUp;

    if (firstImage) {
        // The image's size replaces the screen's when it is larger in either direction, and always
        // for version 87a. A 200x100 image on a 100x100 screen makes the screen 200x100, and the
        // offset is dropped so that the image fills it.
        if (static_cast<ULONG>(width) > d->ScreenWidth || static_cast<ULONG>(height) > d->ScreenHeight ||
            d->Version == GIF_VERSION_87A) {
            d->ScreenWidth = static_cast<ULONG>(width);
            d->ScreenHeight = static_cast<ULONG>(height);
            left = top = 0;
        }
        if (d->ScreenWidth == 0 || d->ScreenHeight == 0) {
            d->ScreenWidth = static_cast<ULONG>(width);
            d->ScreenHeight = static_cast<ULONG>(height);
        }
        if (d->ScreenWidth == 0 || d->ScreenHeight == 0) {
            d->Header.Status = CODECSTATUS_BAD_DATA;
            return FALSE;
        }
        LONG r = CodecNegotiateSize(d->Image, d->ScreenWidth, d->ScreenHeight, &d->Scale);
        if (r != CODECSTATUS_OK) {
            d->Header.Status = r;
            return FALSE;
        }
        d->ScreenSetUp = 1;
    }
    const LONG sw = static_cast<LONG>(d->ScreenWidth), sh = static_cast<LONG>(d->ScreenHeight);
    const ULONG stepX = d->Scale.StepX, stepY = d->Scale.StepY;

    const UBYTE *table = d->GlobalTable;
    LONG tableCount = d->GlobalCount;
    // A local table replaces the global one for this image only. Flags of 0x87 mean 2 << 7 = 256
    // entries, so 768 bytes are read before the code size byte.
    if (id.Flags & 0x80) {
        tableCount = GIF_TableEntries(id.Flags);
        if (GIF_ReadColourTable(&d->Lzw, tableCount, d->LocalTable) != 0)
            return FALSE;
        table = d->LocalTable;
    }

    BOOL newRecord = FALSE;
    if (d->FrameCount == 0) {
        d->Current = &d->Image->First;
        d->Current->Delay = DisplayTime(d->Control.Delay);
    } else {
        auto *frame = static_cast<CVFrame *>(AllocVecTags(sizeof(CVFrame), AVT_Type, MEMF_SHARED, AVT_ClearWithValue, 0));
        if (!frame) {
            d->Header.Status = CODECSTATUS_NO_MEMORY;
            return FALSE;
        }
        newRecord = TRUE;
        // The new record points at the first frame, but nothing points at it until LinkFrame runs.
        // Up to then DropNewFrame can free it without unlinking.
        frame->Next = &d->Image->First;
        frame->Delay = DisplayTime(d->Control.Delay);
        frame->Flags |= CVFRAMEF_LATER;
        d->Previous = d->Current;
        d->Current = frame;
        // A later frame carries its offset here, in output units, and its bitmap covers just its
        // own area. The first frame instead covers the whole screen and places the image inside at
        // x0, y0.
        frame->Left = static_cast<UWORD>(Scaled(left, stepX));
        frame->Top = static_cast<UWORD>(Scaled(top, stepY));
    }
    CVFrame *frame = d->Current;
    SetDisposal(frame, d->Control.Disposal);

    UBYTE minCodeSize;
    if (!GIF_ReadField(&d->Lzw, &minCodeSize, 1)) {
        DropNewFrame(d, newRecord);
        return FALSE;
    }
    GIF_StartImage(&d->Lzw, minCodeSize);
    // Multiplied in 64 bits: 65535 by 65535 is 4294836225, more than a signed 32-bit integer
    // holds.
    const UQUAD pixels = UQUAD(width) * UQUAD(height);

    // Measured from the screen's origin: an image of no width at a nonzero
    // left still reaches onto the screen, and gets its (blank) frame.
    BOOL visible = left < sw && top < sh && left + width > 0 && top + height > 0;
    // Clips at the right edge: width 50 at left 80 on a screen of 100 leaves 20. For an image off
    // the screen the result can be zero or negative, but it is not used then.
    LONG visW = width < sw - left ? width : sw - left;
    LONG visH = height < sh - top ? height : sh - top;
    LONG x0 = 0, y0 = 0;
    if (visible && visW == sw && visH == sh)
        frame->Flags |= CVFRAMEF_FULLSCREEN;
    if (firstImage) {
        x0 = Scaled(left, stepX);
        y0 = Scaled(top, stepY);
        frame->Flags |= CVFRAMEF_FULLSCREEN;
    }

    if (!visible) {
        // The pixels are still decoded and the remaining sub-blocks skipped, so that the block
        // loop continues at the next introducer. If the data ends early, r is negative and the
        // decode stops.
        LONG r = GIF_DropPixels(&d->Lzw, pixels);
        GIF_FinishImageData(&d->Lzw);
        if (firstImage) {
            d->Header.Status = CODECSTATUS_BAD_DATA;
            return FALSE;
        }
        DropNewFrame(d, newRecord);
        // Only the delay goes back to its default after an image. Transparent and Disposal stay
        // until another control extension changes them.
        d->Control.Delay = kDefaultDelay;
        return r >= 0;
    }

    LONG outW = Scaled(visW, stepX), outH = Scaled(visH, stepY);
    LONG frameW, frameH;
    if (firstImage) {
        frameW = Scaled(sw, stepX);
        frameH = Scaled(sh, stepY);
        // Rounding of the offset and the size can reach one column past the
        // frame: the image stops at its edge.
        if (x0 + outW > frameW)
            outW = frameW > x0 ? frameW - x0 : 0;
        if (y0 + outH > frameH)
            outH = frameH > y0 ? frameH - y0 : 0;
    } else {
        const LONG ow = static_cast<LONG>(d->Scale.Width), oh = static_cast<LONG>(d->Scale.Height);
        // Same clipping for a later frame, against the output size: with an output width of 100,
        // Left 95 and outW 6, 5 columns remain.
        if (outW > 0 && frame->Left + outW > ow)
            outW = ow > frame->Left ? ow - frame->Left : 0;
        if (outH > 0 && frame->Top + outH > oh)
            outH = oh > frame->Top ? oh - frame->Top : 0;
        frameW = outW;
        frameH = outH;
    }

    // A frame without area still becomes a record in the animation, so its delay and disposal
    // count. It needs no row buffer or drawing, and its pixel data is only consumed.
    if (frameW == 0 || frameH == 0) {
        LONG charge = d->IPixelgate_->PG_AllocBlankFrame(d->IPixelgate_, frameW, frameH, &d->Header, frame);
        // A negative result is a negated status code; otherwise it is the amount LinkFrame adds to
        // the image's Charge.
        if (charge < 0) {
            d->Header.Status = -charge;
            DropNewFrame(d, newRecord);
            return FALSE;
        }
        if (!LinkFrame(d, charge))
            return FALSE;
        LONG r = GIF_DropPixels(&d->Lzw, pixels);
        GIF_FinishImageData(&d->Lzw);
        d->Control.Delay = kDefaultDelay;
        return r >= 0;
    }

    // Sized by the source width for the index row and by the clipped output width. Allocated
    // before the bitmap, so a failure here has only the frame record to undo.
    APTR rowBuffer = GIF_AllocRowBuffer(width, outW);
    if (!rowBuffer) {
        DropNewFrame(d, newRecord);
        return FALSE;
    }
    ULONG maskBytesPerRow = 0;
    BitMap *bitmap = nullptr;
    d->IGraphics_->InitRastPort(d->IGraphics_, &d->TempRP);
    LONG charge = d->IPixelgate_->PG_AllocFrame(d->IPixelgate_, frameW, frameH, &maskBytesPerRow, &d->TempRP,
                                                d->Control.Transparent >= 0 ? TRANSP_MASK : TRANSP_NONE, &bitmap,
                                                &d->Header, frame);
    if (charge < 0) {
        d->Header.Status = -charge;
        GIF_FreeRowBuffer(rowBuffer);
        DropNewFrame(d, newRecord);
        return FALSE;
    }
    d->IGraphics_->InitRastPort(d->IGraphics_, &d->RP);
    d->RP.BitMap = bitmap;
    // The frame joins the image and the image object is notified before any row is drawn, so data
    // that breaks off later leaves a partly drawn frame in place.
    if (!LinkFrame(d, charge)) {
        GIF_FreeRowBuffer(rowBuffer);
        return FALSE;
    }

    GifImageJob job{};
    job.Table = table;
    job.TableCount = tableCount;
    job.Transparent = d->Control.Transparent;
    job.Width = width;
    job.Height = height;
    job.VisibleWidth = visW;
    job.VisibleHeight = visH;
    job.StepX = stepX;
    job.StepY = stepY;
    job.Frame = frame;
    job.Bitmap = bitmap;
    job.MaskBytesPerRow = maskBytesPerRow;
    job.FrameHeight = frame->Height;
    job.X0 = x0;
    job.Y0 = y0;
    job.OutWidth = outW;
    job.Interlaced = (id.Flags & 0x40) != 0;
    job.FirstImage = firstImage;
    job.RowBuffer = rowBuffer;
    GIF_DrawImage(d, &job);
    GIF_FreeRowBuffer(rowBuffer);
    GIF_FinishImageData(&d->Lzw);
    d->Control.Delay = kDefaultDelay;
    // TRUE even when the pixel data broke off. If the stream itself failed, StreamFailed makes the
    // next GIF_ReadField in the block loop return FALSE, and the decode ends there.
    return TRUE;
}

}  // namespace

// FrameCount, ScreenSetUp, the stream's failure mark and Header.Status are not reset here, so the
// decoder must arrive with them cleared.
void GIF_Decode(GifDecoder *d)
{
    d->Lzw.Stream = d->Stream;
    d->Version = GIF_ReadHeader(&d->Lzw);
    GifScreenDescriptor sd;
    if (d->Version != GIF_NOT_GIF && GIF_ReadScreenDescriptor(&d->Lzw, &sd)) {
        d->Image->First.RowsDone = 0;
        d->ScreenWidth = sd.Width;
        d->ScreenHeight = sd.Height;
        d->GlobalCount = GIF_TableEntries(sd.Flags);
        if (!(sd.Flags & 0x80) || GIF_ReadColourTable(&d->Lzw, d->GlobalCount, d->GlobalTable) == 0) {
            // One pass, unless a looping application extension stores its own count.
            d->Image->LoopCount = 1;
            d->Control.Delay = kDefaultDelay;
            d->Control.Transparent = -1;
            d->Control.Disposal = 0;
            d->Current = &d->Image->First;
            d->Previous = nullptr;
            for (;;) {
                UBYTE b;
                if (!GIF_ReadField(&d->Lzw, &b, 1) || b == GIF_TRAILER)
                    break;
                if (b == GIF_INTRODUCER_EXTENSION) {
                    UBYTE label;
                    if (!GIF_ReadField(&d->Lzw, &label, 1))
                        break;
                    // No result is checked: after a failed stream read, the next introducer read
                    // fails too and leaves the loop.
                    GIF_ReadExtension(&d->Lzw, label, &d->Control, &d->Image->LoopCount, d->ExtBuffer);
                } else if (b == GIF_INTRODUCER_IMAGE) {
                    if (!DecodeImage(d))
                        break;
                } else if (d->FrameCount == 0) {
                    d->Header.Status = CODECSTATUS_BAD_DATA;
                    break;
                }
                // Any other byte after the first frame is passed over.
            }
        }
    }
    // Every way out comes here: with no frame there is nothing to show, and a
    // cut-short animation keeps its mark.
    if (d->FrameCount == 0) {
        // A more exact status set earlier, such as CODECSTATUS_NO_MEMORY, is kept.
        if (d->Header.Status == CODECSTATUS_OK)
            d->Header.Status = CODECSTATUS_BAD_DATA;
        return;
    }
    if (d->FrameCount > 1)
        d->Image->Animated = 1;
}
