// Inside pixelgate.module: the per-opener base and the service vectors.
#pragma once

#include "interfaces/codec.h"

// Each opener's own copy: the host and the libraries its task context named.
struct PixelgateBase {
    Library Lib;
    CVHostBase *HostBase;
    IHost *IHost_;
    IGraphics *IGraphics_;
    IUtility *IUtility_;
    Library *GfxBase;      // from the task context; not closed by the module
    Library *UtilityBase;  // likewise
};

inline PixelgateBase *PixelgateOf(IPixelgate *self) { return reinterpret_cast<PixelgateBase *>(self->Data.LibBase); }

// Frame allocation.
LONG PG_AllocFrame(IPixelgate *self, LONG width, LONG height, ULONG *maskBytesPerRow, RastPort *tempRP,
                   LONG transparency, BitMap **bitmapOut, DecodeState *state, CVFrame *frame);
LONG PG_AllocBlankFrame(IPixelgate *self, LONG width, LONG height, DecodeState *state, CVFrame *frame);

// Row services and dithering.
void PG_DitherRow(IPixelgate *self, DitherState *dither, LONG row, UBYTE *pens);
DitherState *PG_CreateDither(IPixelgate *self, LONG width);
void PG_DeleteDither(IPixelgate *self, DitherState *dither);
void PG_WriteMaskRow(IPixelgate *self, UBYTE *plane, ULONG bytesPerRow, LONG width, LONG x, LONG y,
                     const UBYTE *bytes);
void PG_CopyMaskRows(IPixelgate *self, UBYTE *plane, ULONG bytesPerRow, LONG y, LONG count);
void PG_CopyBitMapRows(IPixelgate *self, BitMap *bitmap, LONG y, LONG count, LONG width);
void PG_CopyBitMapRowPairs(IPixelgate *self, BitMap *bitmap, LONG y, LONG count, LONG width);
void PG_WritePenRow(IPixelgate *self, RastPort *rp, LONG x, LONG y, LONG width, const UBYTE *pens, RastPort *tempRP);
