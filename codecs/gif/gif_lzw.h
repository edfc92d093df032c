// GIF byte-level readers and the LZW decoder.
//
// Everything here works on one GifLzw record that lives in the decoder's
// per-opener state; nothing is kept elsewhere. Codes are taken least
// significant bit first from the image's data sub-blocks, expanded through a
// string table onto an output stack, and handed out one pixel index at a time
// (or a run at a time for the renderers).
#pragma once

#include "interfaces/codec.h"

constexpr LONG GIF_MAX_CODES = 4096;
constexpr LONG GIF_CODE_BUFFER_SIZE = 2 + 255 + 3;  // carried bytes, one sub-block, slack

// Results of the pixel readers.
enum : LONG {
    GIF_DATA_FAILED = -1,  // the data ended or the stream failed
    GIF_DATA_END = -2,     // the end code, or the image's data cannot be decoded at all
};

struct GifLzw {
    CodecStream *Stream;
    LONG BitPos;      // next unread bit of CodeBuffer
    LONG BitLimit;    // valid bits in CodeBuffer
    ULONG DataEnded;  // the image's zero-length sub-block went through the bit reader
    LONG BufferFill;  // valid bytes in CodeBuffer
    ULONG FreshImage; // the next code asked for is the clear code
    ULONG StreamFailed;  // a read of the stream ended or failed inside a field
    UBYTE CodeBuffer[GIF_CODE_BUFFER_SIZE];
    WORD CodeSize, InitCodeSize, NextFree, CodeSizeLimit, ClearCode, EndCode;
    UWORD TerminatorSeen;  // the last sub-block read had length 0
    UWORD Unusable;        // a minimum code size above 11: the data decodes to nothing
    WORD FirstCode, OldCode;
    LONG StackDepth;  // entries on Stack; the top is Stack[StackDepth - 1]
    WORD Prefix[GIF_MAX_CODES];
    WORD Suffix[GIF_MAX_CODES];
    WORD Stack[GIF_MAX_CODES];
};

// Reads exactly length bytes; FALSE when the stream ended or failed first.
BOOL GIF_ReadField(GifLzw *lzw, APTR buffer, LONG length);
// 0 on success, 1 when the stream ended or failed. Counts outside 1..256 read nothing.
LONG GIF_ReadColourTable(GifLzw *lzw, LONG count, UBYTE *destination);
// 1..255 bytes read, 0 for the zero-length sub-block, -1 when the stream ended or failed.
LONG GIF_ReadSubBlock(GifLzw *lzw, UBYTE *buffer);
// Reads and drops sub-blocks through the zero-length one (or the stream's end).
void GIF_SkipSubBlocks(GifLzw *lzw);

// Starts an image's data with its minimum code size byte.
void GIF_StartImage(GifLzw *lzw, LONG minCodeSize);
LONG GIF_NextCode(GifLzw *lzw);
// Called with an empty stack only.
LONG GIF_NextPixel(GifLzw *lzw);

inline LONG GIF_Pixel(GifLzw *lzw)
{
    if (lzw->StackDepth > 0)
        return lzw->Stack[--lzw->StackDepth];
    return GIF_NextPixel(lzw);
}

// Takes count pixels into out; returns count, or a negative result when the
// data ended first (the pixels before it are in out).
LONG GIF_TakePixels(GifLzw *lzw, UWORD *out, LONG count);
// Takes and drops count pixels (count may exceed 32 bits of a row).
LONG GIF_DropPixels(GifLzw *lzw, UQUAD count);
// After an image: consumes what is left of its data sub-blocks, so that the
// block structure resumes after the image's terminator.
void GIF_FinishImageData(GifLzw *lzw);
