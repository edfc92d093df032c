// graphics: pens, draw modes, rectangles, clipping and text of raster ports.
//
// Every write goes through the raster port's clip rectangles and the bitmap's
// bounds: nothing is ever drawn outside them. Pens are palette indices on
// palette bitmaps; on true-colour bitmaps a pen is drawn in the colour the
// raster port's palette (RastPortSetPalette) gives it.
#pragma once

#include "graphics/graphics.h"

enum : UBYTE { JAM1 = 0, JAM2 = 1, COMPLEMENT = 2, INVERSVID = 4 };

void SetBPen(RastPort *rp, ULONG pen);
void SetDrMd(RastPort *rp, ULONG mode);
void SetABPenDrMd(RastPort *rp, ULONG apen, ULONG bpen, ULONG mode);
ULONG GetAPen(RastPort *rp);
ULONG GetBPen(RastPort *rp);
ULONG GetDrMd(RastPort *rp);
void Move(RastPort *rp, LONG x, LONG y);
void Draw(RastPort *rp, LONG x, LONG y);  // a line from the pen position in the APen
void RectFill(RastPort *rp, LONG xMin, LONG yMin, LONG xMax, LONG yMax);  // inclusive corners, APen
LONG ReadPixel(RastPort *rp, LONG x, LONG y);  // the pen (palette bitmaps), -1 outside
// The colours pens stand for when the raster port draws on a true-colour
// bitmap (0xRRGGBB each); the table is the caller's and must outlive its use.
void RastPortSetPalette(RastPort *rp, const ULONG *rgb, ULONG count);

// ---------------------------------------------------------------- fonts

struct TextAttr {
    CONST_STRPTR ta_Name;  // "fixed.font", "fixedsmall.font", "sans.font", or a file's name
    UWORD ta_YSize;
    UBYTE ta_Style;
    UBYTE ta_Flags;
};
enum : UBYTE { FS_NORMAL = 0, FSF_UNDERLINED = 1, FSF_BOLD = 2, FSF_ITALIC = 4 };
enum : UBYTE { FPF_ROMFONT = 1, FPF_DISKFONT = 2, FPF_PROPORTIONAL = 0x20, FPF_DESIGNED = 0x40 };

struct TextFontPrivate;
struct TextFont {
    CONST_STRPTR tf_Name;
    UWORD tf_YSize;     // cell height
    UBYTE tf_Style;
    UBYTE tf_Flags;     // FPF_PROPORTIONAL for fonts whose glyphs differ in width
    UWORD tf_XSize;     // cell width (fixed fonts), nominal width otherwise
    UWORD tf_Baseline;  // the baseline's row in the cell, counted from its top (0-based)
    UWORD tf_Accessors;
    TextFontPrivate *tf_Private;
};

// Draws count characters (ISO-8859-1) with the raster port's font at the pen
// position and advances cp_x. cp_y is the baseline, the row that letters
// without descenders end on: each cell spans tf_YSize rows from cp_y -
// tf_Baseline. JAM1 sets the glyph's pixels in the APen; JAM2 also fills each
// cell's background in the BPen; INVERSVID turns the glyph's template over
// within its cell (with JAM2: the cell in the APen, the glyph in the BPen);
// COMPLEMENT flips the pixels the template sets. Characters the font lacks
// draw its default glyph.
LONG Text(RastPort *rp, CONST_STRPTR string, ULONG count);
WORD TextLength(RastPort *rp, CONST_STRPTR string, ULONG count);
void SetFont(RastPort *rp, TextFont *font);
TextFont *OpenFont(const TextAttr *attr);  // the built-in fonts only; diskfont opens any
void CloseFont(TextFont *font);            // NULL is fine; reference counted
size_t LiveFonts();                        // open references (opens not yet closed), for leak checks
// Whether the font has a glyph of its own for c (else c draws the default glyph).
BOOL TextFontHasGlyph(TextFont *font, UBYTE c);

// ---------------------------------------------------------------- clipping

struct Rectangle {
    WORD MinX, MinY, MaxX, MaxY;  // inclusive
};
// Installs a clip rectangle (intersected with the one in force) and returns
// a handle for the matching RastPortPopClip; they nest.
APTR RastPortPushClip(RastPort *rp, const Rectangle *rect);
void RastPortPopClip(RastPort *rp, APTR handle);
