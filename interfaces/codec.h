// What crosses between the host, pixelgate.module and the codec libraries:
// codec ids, the stream, the environment record, the host's image object and
// its records, the decode state header, status codes, and the two library
// interfaces (IPixelgate, ICodec).
#pragma once

#include "graphics/graphics.h"
#include "interfaces/ihost.h"
#include "intuition/intuition.h"
#include "utility/utilitylib.h"

// ---------------------------------------------------------------- codec ids

enum CodecId : LONG {
    CODEC_NONE = 0,
    CODEC_GIF = 1,
    CODEC_PNG = 2,
    CODEC_JPEG = 3,
    CODEC_XBM = 4,
};

constexpr UWORD CODEC_LIBRARY_VERSION = 25;
constexpr UWORD PIXELGATE_LIBRARY_VERSION = 25;
#define PIXELGATE_NAME "pixelgate.module"

// ---------------------------------------------------------------- status codes

enum : LONG {
    CODECSTATUS_OK = 0,
    CODECSTATUS_FAILED = 1,
    CODECSTATUS_READ_ERROR = 4,
    CODECSTATUS_NO_MEMORY = 6,       // frame record, mask or alpha plane
    CODECSTATUS_NO_BITMAP = 43,      // frame bitmap
    CODECSTATUS_BAD_DATA = 44,       // not a valid image, or a decoder library error
    CODECSTATUS_REFUSED = 45,        // the host refused a codec use
    CODECSTATUS_OPEN_FAILED = 205,   // a codec library did not open and left no reason
    CODECSTATUS_NO_INTERFACE = 122,  // a codec library without a main interface
};

// ---------------------------------------------------------------- the stream

// The host's stream; only its first word, the read function, is ours. read
// returns 1..length bytes, 0 at the end of the data, negative on error.
struct CodecStream {
    LONG (*Read)(CodecStream *stream, APTR buffer, LONG length);
};
CV_ASSERT_SIZE(CodecStream, 4);

struct IPixelgate;

// Built by PG_DecodeImage for the length of one CodecDecode call.
struct CodecEnv {
    CVHostBase *HostBase;
    IHost *IHost_;
    IGraphics *IGraphics_;
    IUtility *IUtility_;
    IPixelgate *IPixelgate_;
};
CV_ASSERT_SIZE(CodecEnv, 0x14);

// ---------------------------------------------------------------- image records

// Frame flag bits.
enum : ULONG {
    CVFRAMEF_TRANSPARENCY_SHIFT = 25,
    CVFRAMEF_TRANSPARENCY_MASK = 3u << 25,
    CVFRAMEF_DISPOSAL_SHIFT = 22,
    CVFRAMEF_DISPOSAL_MASK = 3u << 22,
    CVFRAMEF_FULLSCREEN = 1u << 27,
    CVFRAMEF_ALLOCATED = (1u << 29) | (1u << 30),
    CVFRAMEF_LATER = 1u << 31,
};

// Transparency kinds.
enum : LONG { TRANSP_NONE = 0, TRANSP_MASK = 1, TRANSP_ALPHA = 2 };

struct CVFrame {
    ULONG Flags;          // +0x00
    struct BitMap *BitMap; // +0x04
    UBYTE *Plane;         // +0x08 mask (1 bit per pixel) or alpha (8 bits) plane, or NULL
    UWORD Width;          // +0x0C output pixels
    UWORD Height;         // +0x0E output rows
    UWORD RowsDone;       // +0x10
    UWORD NaturalWidth;   // +0x12 (first frame) the image's own size
    UWORD NaturalHeight;  // +0x14
    UWORD fr_Host0;       // +0x16
    CVFrame *Next;        // +0x18 a ring: the last points back to the first
    ULONG fr_Host1;       // +0x1C
    ULONG Delay;          // +0x20 milliseconds
    UWORD Left;           // +0x24 output pixels
    UWORD Top;            // +0x26 output rows
    ULONG fr_Host2;       // +0x28
};
CV_ASSERT_SIZE(CVFrame, 44);
CV_ASSERT_OFFSET(CVFrame, Width, 0x0C);
CV_ASSERT_OFFSET(CVFrame, Next, 0x18);
CV_ASSERT_OFFSET(CVFrame, Delay, 0x20);
CV_ASSERT_OFFSET(CVFrame, Left, 0x24);

constexpr UWORD CVIMAGE_SIZE_NOT_GIVEN = 0xFFFF;

struct CVImage {
    IPTR im_Host0[6];       // +0x00
    CVFrame First;          // +0x18; Width/Height (+0x24/+0x26): in, the requested size; out, the output size
    IPTR im_Host1[3];       // +0x44
    UWORD *RowArray;        // +0x50 (output height + 1) words, allocated by the codec, owned by the host
    IPTR im_Host2[4];       // +0x54
    ULONG Scaled;           // +0x64 1 when the output size differs from the natural size
    LONG Charge;            // +0x68 memory charge of the image
    IPTR im_Host3[2];       // +0x6C
    ULONG Animated;         // +0x74 more than one frame
    ULONG LoopCount;        // +0x78
    ULONG Dither;           // +0x7C in: error diffusion wanted on palette screens
    IPTR im_Host4[4];       // +0x80
};
CV_ASSERT_OFFSET(CVImage, First, 0x18);
CV_ASSERT_OFFSET(CVImage, First.Width, 0x24);
CV_ASSERT_OFFSET(CVImage, First.Height, 0x26);
CV_ASSERT_OFFSET(CVImage, First.RowsDone, 0x28);
CV_ASSERT_OFFSET(CVImage, First.NaturalWidth, 0x2A);
CV_ASSERT_OFFSET(CVImage, First.NaturalHeight, 0x2C);
CV_ASSERT_OFFSET(CVImage, First.Delay, 0x38);
CV_ASSERT_OFFSET(CVImage, RowArray, 0x50);
CV_ASSERT_OFFSET(CVImage, Scaled, 0x64);
CV_ASSERT_OFFSET(CVImage, Charge, 0x68);
CV_ASSERT_OFFSET(CVImage, Animated, 0x74);
CV_ASSERT_OFFSET(CVImage, LoopCount, 0x78);
CV_ASSERT_OFFSET(CVImage, Dither, 0x7C);

// The first words of the host's image object (a BOOPSI object).
struct CVImageObject {
    struct Screen *Screen;
    CVImage *Image;
};

// Methods of the image object.
enum : IPTR {
    CVM_RowsDone = 0x80000501,    // first output row, row count
    CVM_RowsShown = 0x80000502,   // first output row, row count, flag
    CVM_DecodeState = 0x80000503,  // state
};
enum : IPTR {
    CVV_DecodeState_NoProgressive = 3,
    CVV_DecodeState_Ready = 6,
    CVV_DecodeState_Animated = 9,
    CVV_DecodeState_NextFrame = 10,
};

inline CVImageObject *ImageObjectView(Object *obj) { return reinterpret_cast<CVImageObject *>(obj); }

// The header every codec's private decode state begins with.
struct DecodeState {
    CVImage *Image;
    struct Screen *Screen;
    IPTR ds_Reserved0;
    LONG Status;
    IPTR ds_Reserved1;
};

// Floyd-Steinberg state shared by pixelgate and a codec.
struct DitherState {
    LONG Width;
    WORD *Errors;  // two rows of (width + 2) cells of four words (r, g, b, spare)
    UBYTE *RGB;    // width x 3 bytes, filled by the codec before each row
};

// ---------------------------------------------------------------- output size

// The output size and the 16.16 steps that map source rows and columns onto
// it. Steps are unsigned: an enlargement to 65535 from 1 needs all 32 bits.
struct CodecScale {
    ULONG Width, Height;
    ULONG StepX, StepY;
};

// Natural size in, requested size from the image's first frame; fills scale
// and writes the output size, the natural size and the scaled flag into the
// image. The arithmetic is 64-bit: a requested side from page markup can be
// anything up to 65534, and natural x requested overflows 32 bits. A computed
// side above 65535 cannot be held by the record: CODECSTATUS_BAD_DATA. A side
// of 0 is valid (the codec then makes a blank frame).
inline LONG CodecNegotiateSize(CVImage *image, ULONG naturalW, ULONG naturalH, CodecScale *scale)
{
    image->First.NaturalWidth = static_cast<UWORD>(naturalW);
    image->First.NaturalHeight = static_cast<UWORD>(naturalH);
    UQUAD w = image->First.Width, h = image->First.Height;
    if (naturalW == 0 || naturalH == 0)
        return CODECSTATUS_BAD_DATA;
    if (w == CVIMAGE_SIZE_NOT_GIVEN && h == CVIMAGE_SIZE_NOT_GIVEN) {
        w = naturalW;
        h = naturalH;
    } else if (w == CVIMAGE_SIZE_NOT_GIVEN) {
        w = UQUAD(naturalW) * h / naturalH;
    } else if (h == CVIMAGE_SIZE_NOT_GIVEN) {
        h = UQUAD(naturalH) * w / naturalW;
    }
    if (w > 0xFFFF || h > 0xFFFF)
        return CODECSTATUS_BAD_DATA;
    image->First.Width = static_cast<UWORD>(w);
    image->First.Height = static_cast<UWORD>(h);
    scale->Width = static_cast<ULONG>(w);
    scale->Height = static_cast<ULONG>(h);
    scale->StepX = w == naturalW ? 0x10000u : static_cast<ULONG>((w << 16) / naturalW);
    scale->StepY = h == naturalH ? 0x10000u : static_cast<ULONG>((h << 16) / naturalH);
    image->Scaled = (w != naturalW || h != naturalH) ? 1 : 0;
    return CODECSTATUS_OK;
}

// One step of a 16.16 accumulator (start it at 0x8000): how many output rows
// or columns the next source row or column covers.
inline ULONG CodecScaleStep(ULONG *accumulator, ULONG step)
{
    UQUAD a = UQUAD(*accumulator) + step;
    *accumulator = static_cast<ULONG>(a & 0xFFFF);
    return static_cast<ULONG>(a >> 16);
}

// A source position (a frame offset) in output units.
inline ULONG CodecScalePosition(ULONG position, ULONG step)
{
    return static_cast<ULONG>((UQUAD(position) * step + 0x8000) >> 16);
}

// ---------------------------------------------------------------- interfaces

// The main interface of pixelgate.module: vectors 4-7 for the host, 8-17 for
// the codecs while they run.
struct IPixelgate {
    CV_INTERFACE_HEADER(IPixelgate);
    LONG (*PG_DecodeImage)(IPixelgate *self, CodecStream *stream, Object *imageObject, LONG codecId);
    LONG (*PG_CodecForMimeType)(IPixelgate *self, CONST_STRPTR mimeType);
    LONG (*PG_CodecForData)(IPixelgate *self, const UBYTE *bytes, LONG count);
    LONG (*PG_MemoryCheck)(IPixelgate *self, ULONG unused);
    LONG (*PG_AllocFrame)(IPixelgate *self, LONG width, LONG height, ULONG *maskBytesPerRow, RastPort *tempRP,
                          LONG transparency, BitMap **bitmapOut, DecodeState *state, CVFrame *frame);
    LONG (*PG_AllocBlankFrame)(IPixelgate *self, LONG width, LONG height, DecodeState *state, CVFrame *frame);
    void (*PG_DitherRow)(IPixelgate *self, DitherState *dither, LONG row, UBYTE *pens);
    DitherState *(*PG_CreateDither)(IPixelgate *self, LONG width);
    void (*PG_DeleteDither)(IPixelgate *self, DitherState *dither);
    void (*PG_WriteMaskRow)(IPixelgate *self, UBYTE *plane, ULONG bytesPerRow, LONG width, LONG x, LONG y,
                            const UBYTE *bytes);
    void (*PG_CopyMaskRows)(IPixelgate *self, UBYTE *plane, ULONG bytesPerRow, LONG y, LONG count);
    void (*PG_CopyBitMapRows)(IPixelgate *self, BitMap *bitmap, LONG y, LONG count, LONG width);
    void (*PG_CopyBitMapRowPairs)(IPixelgate *self, BitMap *bitmap, LONG y, LONG count, LONG width);
    void (*PG_WritePenRow)(IPixelgate *self, RastPort *rp, LONG x, LONG y, LONG width, const UBYTE *pens,
                           RastPort *tempRP);
};
static_assert(offsetof(IPixelgate, PG_DecodeImage) == InterfaceVectorOffset(4));
static_assert(offsetof(IPixelgate, PG_WritePenRow) == InterfaceVectorOffset(17));

// The main interface of every codec library.
struct ICodec {
    CV_INTERFACE_HEADER(ICodec);
    LONG (*CodecDecode)(ICodec *self, CodecStream *stream, Object *imageObject, Screen *screen, CodecEnv *env);
};
static_assert(offsetof(ICodec, CodecDecode) == InterfaceVectorOffset(4));
