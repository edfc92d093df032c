// graphics: glyph sets behind the TextFonts, and the loaders that make them.
#pragma once

#include "exec/types.h"

#include <string>
#include <vector>

// One Latin-1 character's glyph as it lies in the font's cell: bits holds
// rows x width bytes, 1 where the glyph sets a pixel; top is the cell row of
// the first of them (rows outside the cell are dropped at load time) and
// left the column relative to the pen position.
struct FontGlyph {
    bool present = false;  // false: the font lacks it and this is its default glyph
    WORD advance = 0;
    WORD left = 0;
    UWORD width = 0;
    UWORD top = 0;
    UWORD rows = 0;
    std::vector<UBYTE> bits;
};

struct GlyphSet {
    UWORD ySize = 0;    // cell height: ascent + descent
    UWORD ascent = 0;   // rows above the baseline's underside
    UWORD xSize = 0;
    bool proportional = false;
    FontGlyph glyphs[256];
};

// Places a glyph bitmap (rows of bits, 1 set) into g, clipped to the cell.
// rowAt(r) returns the bytes of row r, msbFirst tells the bit order.
void FontPlaceGlyph(GlyphSet &set, FontGlyph &g, int left, int topInCell, int width, int rows,
                    const UBYTE *bits, size_t pitch, bool msbFirst);
// Finishes a set: missing characters take the default glyph, xSize and the
// proportional flag are worked out.
void FontFinishSet(GlyphSet &set, const FontGlyph &defaultGlyph);

// The loaders: false when the file cannot be read or is no font of theirs.
bool LoadPcfFont(const char *path, GlyphSet &out);
bool FreeTypeAvailable();
bool LoadFreeTypeFont(const char *path, UWORD ySize, GlyphSet &out);

struct TextFont;
// Opens (or shares) the font of a key under a name; load makes the glyph set
// the first time the key is seen (the sets stay loaded for the process).
TextFont *GfxOpenFont(const std::string &key, const std::string &name, bool (*load)(const void *ctx, GlyphSet &out),
                      const void *ctx);
// The key a font was opened under ("<reader>:<path>@<size>"), or NULL.
const std::string *GfxFontKey(const TextFont *font);
// A font already open under this name and size (0: any size), shared.
TextFont *GfxFindOpenFont(const char *name, UWORD ySize);
