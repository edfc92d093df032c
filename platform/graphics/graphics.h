// graphics: bitmaps, screens and raster ports of the stand-in platform.
//
// Three kinds of bitmap exist, as on the real system: chunky RTG bitmaps
// (8-bit pens, or 15/16, 24 and 32-bit pixels), planar bitmaps (one bit plane
// per depth bit) and bitmaps the host makes itself ("foreign" ones, which the
// graphics calls refuse). Every write is checked against the bitmap's size: a
// write outside it is recorded as a fault (GraphicsFaultCount) and dropped, so
// a wrong blit shows up as a test failure instead of corrupting memory.
#pragma once

#include "exec/exec.h"
#include "utility/utility.h"

#include <string>

using PLANEPTR = UBYTE *;

struct BitMapPrivate;

// The classic layout: the host-made kind is told apart by Flags and Rows.
struct BitMap {
    UWORD BytesPerRow;  // planar: bytes of one plane row; chunky: bytes of one pixel row (0 when above 65535)
    UWORD Rows;         // the height; a host-made bitmap holds a negative value here
    UBYTE Flags;        // BMF_* of the allocation; bit 3 marks a host-made bitmap
    UBYTE Depth;
    UWORD bm_Pad;
    PLANEPTR Planes[8];  // planar: the planes; chunky: Planes[0] is the pixel memory
    BitMapPrivate *Private;
};
CV_ASSERT_OFFSET(BitMap, Rows, 2);
CV_ASSERT_OFFSET(BitMap, Flags, 4);
CV_ASSERT_OFFSET(BitMap, Planes, 8);

enum : ULONG {
    BMF_CLEAR = 1u << 0,
    BMF_DISPLAYABLE = 1u << 1,
    BMF_INTERLEAVED = 1u << 2,
    BMF_STANDARD = 1u << 3,  // on a foreign bitmap: made by the host
    BMF_MINPLANES = 1u << 4,
};

// Memory of the custom chips; the stand-in has one kind of memory.
constexpr ULONG MEMF_CHIP = 1u << 1;

// GetBitMapAttr attributes.
enum : ULONG {
    BMA_HEIGHT = 0,
    BMA_DEPTH = 4,
    BMA_WIDTH = 8,  // the bitmap's own width, padded to 16 pixels
    BMA_FLAGS = 12,
    BMA_ISRTG = 16,
    BMA_BYTESPERPIXEL = 17,
    BMA_BITSPERPIXEL = 18,
    BMA_PIXELFORMAT = 19,
};

// How the pixels of a bitmap are held.
enum PixelLayout : ULONG {
    PIXLAYOUT_PLANAR = 0,   // Depth bit planes, most significant bit leftmost
    PIXLAYOUT_CLUT8 = 1,    // chunky, one pen byte per pixel
    PIXLAYOUT_RGB15 = 2,    // chunky 0RRRRRGGGGGBBBBB, big-endian word
    PIXLAYOUT_RGB16 = 3,    // chunky RRRRRGGGGGGBBBBB, big-endian word
    PIXLAYOUT_RGB24 = 4,    // chunky R, G, B bytes
    PIXLAYOUT_ARGB32 = 5,   // chunky A, R, G, B bytes
    PIXLAYOUT_FOREIGN = 6,  // host-made: one pen byte per pixel, not for graphics calls
};

struct RastPort {
    struct BitMap *BitMap;
    UBYTE FgPen, BgPen, DrMd, rp_Pad;
    LONG cp_x, cp_y;
    APTR rp_User;  // free for the owner
    struct TextFont *Font;      // set by SetFont; NULL draws nothing
    struct RastPortClip *Clip;  // the installed clip rectangles (text.h), NULL: the whole bitmap
    LONG rp_OriginX, rp_OriginY;  // added to every coordinate (a window's place on its screen)
    const ULONG *rp_Palette;      // set by RastPortSetPalette (text.h): pen colours on true-colour bitmaps
    ULONG rp_PaletteCount;
};

void InitRastPort(RastPort *rp);

// A screen: its RastPort's BitMap is the screen's bitmap; palette screens carry
// their colours (0xRRGGBB per pen).
struct Screen {
    LONG LeftEdge, TopEdge;
    WORD Width, Height;
    struct RastPort RastPort;
    BitMap *ScreenBitMap;
    ULONG PaletteCount;
    ULONG Palette[256];
    CONST_STRPTR Title;
};

// Screen kinds of the stand-in.
enum ScreenKind : ULONG {
    SCREENKIND_PAL8 = 0,         // 8-bit RTG chunky pens
    SCREENKIND_PAL8_PLANAR = 1,  // 8 bit planes
    SCREENKIND_RGB15 = 2,
    SCREENKIND_RGB16 = 3,
    SCREENKIND_RGB24 = 4,
    SCREENKIND_ARGB32 = 5,
};

// NULL when memory runs out. Palette screens start with a default palette of
// a 6x6x6 colour cube and a grey ramp (pen 0 black, pen 1 white).
Screen *CreateScreen(ULONG kind, ULONG width, ULONG height);
void DeleteScreen(Screen *screen);  // NULL is fine
void SetScreenPalette(Screen *screen, const ULONG *rgb, ULONG count);

// Width and height up to 65535 (larger ones fail, as do sizes past the
// allocation cap). With a friend bitmap and BMF_MINPLANES, an RTG friend gives
// a bitmap in its own pixel layout; otherwise the bitmap is planar with depth
// planes (at most 8). Depth above 8 without an RTG friend fails.
BitMap *AllocBitMap(ULONG width, ULONG height, ULONG depth, ULONG flags, BitMap *friendBitMap);
void FreeBitMap(BitMap *bitmap);  // NULL is fine; a foreign bitmap is a fault
ULONG GetBitMapAttr(BitMap *bitmap, ULONG attr);

// The host's own bitmaps: one pen byte per pixel, recognised by BMF_STANDARD
// in Flags and a negative Rows word. Graphics calls on them are faults; the
// host reaches the pixels through ForeignBitMapPixels.
BitMap *AllocForeignBitMap(ULONG width, ULONG height, ULONG depth);
void FreeForeignBitMap(BitMap *bitmap);
UBYTE *ForeignBitMapPixels(BitMap *bitmap, ULONG *bytesPerRow);
bool IsForeignBitMap(const BitMap *bitmap);

// Copies a rectangle; minterm 0xC0 (a plain copy) is the one supported. Source
// and destination may be the same bitmap and may overlap. Returns the number
// of planes touched (0 when nothing was copied).
LONG BltBitMap(BitMap *src, LONG srcX, LONG srcY, BitMap *dst, LONG dstX, LONG dstY, LONG width, LONG height,
               ULONG minterm, ULONG mask, UBYTE *tempA);

enum : Tag {
    BLITA_SrcX = TAG_USER + 1,
    BLITA_SrcY = TAG_USER + 2,
    BLITA_DestX = TAG_USER + 3,
    BLITA_DestY = TAG_USER + 4,
    BLITA_Width = TAG_USER + 5,
    BLITA_Height = TAG_USER + 6,
    BLITA_Source = TAG_USER + 7,
    BLITA_Dest = TAG_USER + 8,
    BLITA_Minterm = TAG_USER + 9,
    BLITA_Mask = TAG_USER + 10,
    BLITA_SrcBytesPerRow = TAG_USER + 13,
    BLITA_SrcType = TAG_USER + 14,
    BLITA_DestBytesPerRow = TAG_USER + 15,
    BLITA_DestType = TAG_USER + 16,
};
enum : ULONG { BLITT_BITMAP = 0, BLITT_RASTPORT = 1, BLITT_CHUNKY = 4 };

// Source: a BitMap, a RastPort or chunky pen bytes; destination: a BitMap or a
// RastPort. FALSE when the tags make no sense.
BOOL BltBitMapTagList(const TagItem *tags);

template <typename... Args>
BOOL BltBitMapTags(Args... args)
{
    auto tags = MakeTags(args...);
    return BltBitMapTagList(AsTagList(tags.data()));
}

enum : ULONG { PIXF_R8G8B8 = 2, PIXF_A8R8G8B8 = 5, PIXF_R8G8B8A8 = 8 };

// Writes an array of RGB or RGBA pixels to a true-colour bitmap; returns the
// pixels written.
LONG WritePixelArray(const APTR src, UWORD srcX, UWORD srcY, UWORD srcMod, ULONG srcFormat, RastPort *rp,
                     UWORD destX, UWORD destY, UWORD width, UWORD height);

// Writes pen bytes into a palette bitmap (chunky or planar) through a
// RastPort, inclusive corners.
void WriteChunkyPixels(RastPort *rp, ULONG xStart, ULONG yStart, ULONG xStop, ULONG yStop, const UBYTE *array,
                       LONG bytesPerRow);
LONG WritePixel(RastPort *rp, LONG x, LONG y);  // the RastPort's FgPen; -1 outside
void SetAPen(RastPort *rp, ULONG pen);

// Reads one pixel of any kind of bitmap: the pen on bitmaps of depth 8 or
// less (foreign ones included), else 0xAARRGGBB (alpha 0xFF on bitmaps
// without an alpha channel; 15 and 16-bit components widened by repeating
// their high bits). FALSE outside the bitmap.
BOOL ReadBitMapPixel(BitMap *bitmap, LONG x, LONG y, ULONG *value);
// Width and height the bitmap was asked for (not padded).
ULONG BitMapRequestedWidth(BitMap *bitmap);
ULONG BitMapRequestedHeight(BitMap *bitmap);
PixelLayout BitMapLayout(BitMap *bitmap);

// Faults seen so far (writes outside a bitmap, graphics calls on foreign
// bitmaps, unsupported requests) and the text of the last one.
size_t GraphicsFaultCount();
std::string GraphicsLastFault();
void GraphicsResetFaults();
// Bitmaps alive (graphics and foreign), for leak checks.
size_t GraphicsLiveBitMaps();

// The graphics library's "main" interface, for components that reach the
// graphics calls through their task context.
struct IGraphics {
    CV_INTERFACE_HEADER(IGraphics);
    BitMap *(*AllocBitMap)(IGraphics *self, ULONG width, ULONG height, ULONG depth, ULONG flags, BitMap *friendBitMap);
    void (*FreeBitMap)(IGraphics *self, BitMap *bitmap);
    ULONG (*GetBitMapAttr)(IGraphics *self, BitMap *bitmap, ULONG attr);
    LONG (*BltBitMap)(IGraphics *self, BitMap *src, LONG srcX, LONG srcY, BitMap *dst, LONG dstX, LONG dstY,
                      LONG width, LONG height, ULONG minterm, ULONG mask, UBYTE *tempA);
    BOOL (*BltBitMapTagList)(IGraphics *self, const TagItem *tags);
    LONG (*WritePixelArray)(IGraphics *self, const APTR src, UWORD srcX, UWORD srcY, UWORD srcMod, ULONG srcFormat,
                            RastPort *rp, UWORD destX, UWORD destY, UWORD width, UWORD height);
    void (*InitRastPort)(IGraphics *self, RastPort *rp);
    void (*WriteChunkyPixels)(IGraphics *self, RastPort *rp, ULONG xStart, ULONG yStart, ULONG xStop, ULONG yStop,
                              const UBYTE *array, LONG bytesPerRow);
    void (*SetAPen)(IGraphics *self, RastPort *rp, ULONG pen);
    LONG (*WritePixel)(IGraphics *self, RastPort *rp, LONG x, LONG y);
};

template <typename... Args>
BOOL BltBitMapTags(IGraphics *gfx, Args... args)
{
    auto tags = MakeTags(args...);
    return gfx->BltBitMapTagList(gfx, AsTagList(tags.data()));
}

// The bare library name components open.
#define GRAPHICSNAME "graphics.library"
