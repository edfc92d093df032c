// graphics: what the parts of the graphics stand-in share among themselves
// (bitmaps, raster port drawing and text live in separate files).
#pragma once

#include "graphics/graphics.h"

struct BitMapPrivate {
    PixelLayout Layout;
    ULONG Width, Height;  // as asked for
    ULONG PaddedWidth;
    ULONG Depth;
    ULONG BitsPerPixel;
    size_t BytesPerRow;  // chunky and foreign rows; planar plane rows
    UBYTE *Pixels;       // chunky and foreign
    const Screen *OwnerScreen;  // the screen whose bitmap this is, for its palette
};

// Raw pixel values: the pen on palette bitmaps, the packed colour otherwise.
// The coordinates must lie inside the bitmap.
ULONG GfxReadRaw(const BitMap *bm, ULONG x, ULONG y);
void GfxWriteRaw(BitMap *bm, ULONG x, ULONG y, ULONG raw);
ULONG GfxARGBToRaw(PixelLayout layout, ULONG argb);
ULONG GfxRawToARGB(PixelLayout layout, ULONG raw);
bool GfxIsPenLayout(PixelLayout layout);
const ULONG *GfxDefaultPalette();  // 256 entries
void GfxFault(const char *what, const char *detail);
