// The block structure of a GIF stream: header, logical screen descriptor,
// extensions and image descriptors.
#pragma once

#include "codecs/gif/gif_lzw.h"

enum : LONG { GIF_NOT_GIF = 0, GIF_VERSION_87A = 87, GIF_VERSION_89A = 89 };

struct GifScreenDescriptor {
    UWORD Width, Height;
    UBYTE Flags;  // bit 7 global table, bits 0-2 size code
    UBYTE Background, Aspect;
};

struct GifImageDescriptor {
    UWORD Left, Top, Width, Height;
    UBYTE Flags;  // bit 7 local table, bit 6 interlaced, bits 0-2 size code
};

// Graphic-control values, in force from their extension on.
struct GifControl {
    LONG Delay;        // hundredths of a second
    LONG Transparent;  // colour index, or -1
    LONG Disposal;     // 0..7 as written
};

constexpr UBYTE GIF_INTRODUCER_EXTENSION = 0x21;
constexpr UBYTE GIF_INTRODUCER_IMAGE = 0x2C;
constexpr UBYTE GIF_TRAILER = 0x3B;
constexpr UBYTE GIF_LABEL_CONTROL = 0xF9;
constexpr UBYTE GIF_LABEL_COMMENT = 0xFE;
constexpr UBYTE GIF_LABEL_APPLICATION = 0xFF;

inline LONG GIF_TableEntries(UBYTE flags) { return 2 << (flags & 7); }

// GIF_VERSION_87A or _89A, or GIF_NOT_GIF for a short or foreign header.
LONG GIF_ReadHeader(GifLzw *in);
BOOL GIF_ReadScreenDescriptor(GifLzw *in, GifScreenDescriptor *out);
BOOL GIF_ReadImageDescriptor(GifLzw *in, GifImageDescriptor *out);

// Reads one extension after its introducer and label: graphic control values
// go to control, a looping application extension's count to *loopCount.
// buffer has room for 255 bytes.
void GIF_ReadExtension(GifLzw *in, UBYTE label, GifControl *control, ULONG *loopCount, UBYTE *buffer);
