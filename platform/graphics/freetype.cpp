// graphics: fonts through FreeType where the build has it (the native lane):
// the misc-fixed bitmap fonts straight from their compressed files, and
// scalable fonts rendered in one bit per pixel so that text stays pen-based.
#include "graphics/fontdata.h"

#ifdef CV_HAVE_FREETYPE

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BDF_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>

namespace {

// Renders one glyph; false when FreeType has none for it.
bool Render(FT_Face face, FT_UInt index, GlyphSet &set, FontGlyph &g)
{
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0)
        return false;
    FT_GlyphSlot slot = face->glyph;
    g.present = true;
    g.advance = static_cast<WORD>((slot->advance.x + 32) >> 6);
    const FT_Bitmap &bm = slot->bitmap;
    if (bm.width == 0 || bm.rows == 0)
        return true;
    int pitch = bm.pitch < 0 ? -bm.pitch : bm.pitch;
    int top = int(set.ascent) - slot->bitmap_top;
    if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
        FontPlaceGlyph(set, g, slot->bitmap_left, top, int(bm.width), int(bm.rows), bm.buffer, size_t(pitch), true);
        return true;
    }
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY)
        return false;
    // A grey rendering (some bitmap strikes) is thresholded at half.
    size_t mpitch = (bm.width + 7) / 8;
    std::vector<UBYTE> mono(mpitch * bm.rows, 0);
    for (unsigned y = 0; y < bm.rows; ++y)
        for (unsigned x = 0; x < bm.width; ++x)
            if (bm.buffer[size_t(y) * pitch + x] >= 128)
                mono[y * mpitch + x / 8] |= UBYTE(0x80 >> (x & 7));
    FontPlaceGlyph(set, g, slot->bitmap_left, top, int(bm.width), int(bm.rows), mono.data(), mpitch, true);
    return true;
}

}  // namespace

bool FreeTypeAvailable() { return true; }

bool LoadFreeTypeFont(const char *path, UWORD ySize, GlyphSet &out)
{
    FT_Library lib;
    if (FT_Init_FreeType(&lib) != 0)
        return false;
    FT_Face face;
    if (FT_New_Face(lib, path, 0, &face) != 0) {
        FT_Done_FreeType(lib);
        return false;
    }
    bool ok = true;
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0 && face->num_charmaps > 0)
        FT_Set_Charmap(face, face->charmaps[0]);
    out = GlyphSet();
    if (FT_IS_SCALABLE(face)) {
        if (ySize == 0)
            ySize = 13;
        // The em is scaled so that ascender and descender fill the cell,
        // widened to the Latin-1 glyphs that reach beyond them (accented
        // capitals in fonts whose ascender is that of plain letters), so no
        // letter loses its accent to the cell's edge. Only letters count: a
        // tall symbol somewhere in the font must not shrink the text.
        double top = face->ascender, bottom = face->descender;
        for (int c = 0x20; c < 256; ++c) {
            bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
            if (!letter)
                continue;
            FT_UInt index = FT_Get_Char_Index(face, FT_ULong(c));
            if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE) != 0)
                continue;
            FT_BBox box;
            FT_Outline_Get_CBox(&face->glyph->outline, &box);
            top = std::max(top, double(box.yMax));
            bottom = std::min(bottom, double(box.yMin));
        }
        double span = top - bottom;
        FT_UInt ppem = static_cast<FT_UInt>(std::floor(double(ySize) * face->units_per_EM / span + 0.5));
        if (ppem == 0 || FT_Set_Pixel_Sizes(face, 0, ppem) != 0)
            ok = false;
        out.ySize = ySize;
        long asc = std::lround(top * ppem / face->units_per_EM);
        out.ascent = static_cast<UWORD>(asc < 1 ? 1 : asc > ySize ? ySize : asc);
    } else if (face->num_fixed_sizes > 0) {
        // A bitmap font: the strike nearest the height asked for.
        int best = 0;
        for (int i = 1; i < face->num_fixed_sizes; ++i)
            if (std::abs(face->available_sizes[i].height - ySize) < std::abs(face->available_sizes[best].height - ySize))
                best = i;
        if (FT_Select_Size(face, best) != 0)
            ok = false;
        long asc = face->size->metrics.ascender >> 6;
        long desc = -(face->size->metrics.descender >> 6);
        if (asc < 0 || desc < 0 || asc + desc <= 0 || asc + desc > 255)
            ok = false;
        out.ySize = static_cast<UWORD>(asc + desc);
        out.ascent = static_cast<UWORD>(asc);
    } else {
        ok = false;
    }
    if (ok) {
        for (int c = 0; c < 256; ++c) {
            FT_UInt index = FT_Get_Char_Index(face, FT_ULong(c));
            if (index != 0)
                Render(face, index, out, out.glyphs[c]);
        }
        // The default glyph: the one a bitmap font names, else the font's
        // glyph 0.
        FontGlyph def;
        BDF_PropertyRec prop;
        FT_UInt defIndex = 0;
        if (FT_Get_BDF_Property(face, "DEFAULT_CHAR", &prop) == 0 &&
            (prop.type == BDF_PROPERTY_TYPE_INTEGER || prop.type == BDF_PROPERTY_TYPE_CARDINAL)) {
            FT_ULong code = prop.type == BDF_PROPERTY_TYPE_INTEGER ? FT_ULong(prop.u.integer) : prop.u.cardinal;
            defIndex = FT_Get_Char_Index(face, code);
            if (defIndex != 0)
                Render(face, defIndex, out, def);
        } else {
            Render(face, 0, out, def);
        }
        FontFinishSet(out, def);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return ok;
}

#else

bool FreeTypeAvailable() { return false; }
bool LoadFreeTypeFont(const char *, UWORD, GlyphSet &) { return false; }

#endif
