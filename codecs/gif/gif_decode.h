// The GIF codec's decode state and its driver and renderers.
#pragma once

#include "codecs/gif/gif_blocks.h"

// Everything one decode needs; it lives in the library instance.
struct GifDecoder {
    DecodeState Header;  // first: pixelgate reads the Screen from it
    GifLzw Lzw;

    CVHostBase *HostBase;
    IHost *IHost_;
    IGraphics *IGraphics_;
    IPixelgate *IPixelgate_;
    CodecStream *Stream;
    Object *ImageObject;
    CVImage *Image;

    LONG Version;
    ULONG ScreenWidth, ScreenHeight;  // the logical screen
    UBYTE GlobalTable[256 * 3];
    LONG GlobalCount;
    GifControl Control;
    UBYTE ExtBuffer[256];
    CodecScale Scale;  // output size and steps
    CVFrame *Current, *Previous;
    ULONG Dither;
    LONG FrameCount;
    ULONG ScreenSetUp;

    UBYTE LocalTable[256 * 3];
    RastPort RP;      // on the frame's bitmap
    RastPort TempRP;  // handed to PG_AllocFrame for palette bitmaps
};

// What the renderers need to draw one image into its frame.
struct GifImageJob {
    const UBYTE *Table;  // colour table in force
    LONG TableCount;
    LONG Transparent;    // index or -1
    LONG Width, Height;  // the image's own size
    LONG VisibleWidth, VisibleHeight;
    ULONG StepX, StepY;
    CVFrame *Frame;
    BitMap *Bitmap;
    ULONG MaskBytesPerRow;
    LONG FrameHeight;
    LONG X0, Y0;         // image offset inside the frame, output units
    LONG OutWidth;       // w'
    BOOL Interlaced;
    BOOL FirstImage;     // rows are reported to the image object
    APTR RowBuffer;      // from GIF_AllocRowBuffer
};

void GIF_Decode(GifDecoder *d);

// One allocation per image: index row, output rows, mask bytes and lookups.
APTR GIF_AllocRowBuffer(LONG width, LONG outWidth);
void GIF_FreeRowBuffer(APTR buffer);
// Draws the image's rows; the data may end at any point.
void GIF_DrawImage(GifDecoder *d, GifImageJob *job);
