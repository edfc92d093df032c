// Fonts through FreeType (native lane only): DejaVu Sans at the sizes asked
// for, drawn in pens only, and the fixed fonts glyph for glyph the same as
// our own PCF reader gives them.
#include "diskfont/diskfont.h"
#include "graphics/text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

struct FontCloser {
    void operator()(TextFont *f) const { CloseFont(f); }
};
using FontPtr = std::unique_ptr<TextFont, FontCloser>;

// The pens of a string drawn at the top-left of a fresh 8-bit screen.
std::vector<LONG> Draw(TextFont *font, const char *s, UBYTE mode, LONG w, LONG h)
{
    Screen *screen = CreateScreen(SCREENKIND_PAL8, ULONG(w), ULONG(h));
    RastPort &rp = screen->RastPort;
    SetABPenDrMd(&rp, 9, 9, JAM1);
    RectFill(&rp, 0, 0, w - 1, h - 1);
    SetFont(&rp, font);
    SetABPenDrMd(&rp, 1, 2, mode);
    Move(&rp, 0, font->tf_Baseline);
    Text(&rp, reinterpret_cast<CONST_STRPTR>(s), ULONG(std::string(s).size()));
    std::vector<LONG> pens;
    for (LONG y = 0; y < h; ++y)
        for (LONG x = 0; x < w; ++x)
            pens.push_back(ReadPixel(&rp, x, y));
    DeleteScreen(screen);
    return pens;
}

TEST(Sans, TakesTheSizeAskedForAndIsProportional)
{
    size_t live = LiveFonts();
    for (UWORD size : {UWORD(9), UWORD(13), UWORD(20), UWORD(32)}) {
        TextAttr ta = {"sans.font", size, FS_NORMAL, 0};
        FontPtr font(OpenDiskFont(&ta));
        ASSERT_TRUE(font) << size;
        EXPECT_EQ(font->tf_YSize, size);
        EXPECT_LT(font->tf_Baseline, size);
        EXPECT_GT(font->tf_Baseline, size / 2);
        EXPECT_TRUE(font->tf_Flags & FPF_PROPORTIONAL);
        RastPort rp;
        InitRastPort(&rp);
        SetFont(&rp, font.get());
        EXPECT_LT(TextLength(&rp, reinterpret_cast<CONST_STRPTR>("iiii"), 4),
                  TextLength(&rp, reinterpret_cast<CONST_STRPTR>("WWWW"), 4));

        // One bit per pixel: JAM1 leaves nothing but the APen, JAM2 nothing
        // but the two pens in the cells, and nothing lands below the cell.
        const char *text = "Sample \xc9t\xe9 gjpq";
        LONG w = TextLength(&rp, reinterpret_cast<CONST_STRPTR>(text), ULONG(std::string(text).size())) + 4;
        LONG h = size + 4;
        std::vector<LONG> jam1 = Draw(font.get(), text, JAM1, w, h);
        EXPECT_EQ(std::set<LONG>(jam1.begin(), jam1.end()), (std::set<LONG>{1, 9})) << size;
        std::vector<LONG> jam2 = Draw(font.get(), text, JAM2, w, h);
        for (LONG y = 0; y < h; ++y)
            for (LONG x = 0; x < w; ++x) {
                LONG pen = jam2[size_t(y * w + x)];
                if (y >= size || x >= w - 4)
                    ASSERT_EQ(pen, 9) << size << " at " << x << "," << y;
                else
                    ASSERT_TRUE(pen == 1 || pen == 2) << size << " at " << x << "," << y;
            }
    }
    // A font file's path opens it too, at its own size.
    TextAttr byPath = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 16, FS_NORMAL, 0};
    FontPtr font(OpenDiskFont(&byPath));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->tf_YSize, 16);
    font.reset();
    EXPECT_EQ(LiveFonts(), live);
}

TEST(FixedFonts, FreeTypeAndOurReaderDrawEveryGlyphAlike)
{
    for (const char *name : {"fixed.font", "fixedsmall.font"}) {
        CONST_STRPTR original = DiskFontFile(name, FONTLOADER_FREETYPE);
        CONST_STRPTR copy = DiskFontFile(name, FONTLOADER_PCF);
        ASSERT_NE(original, nullptr) << name;
        ASSERT_NE(copy, nullptr) << name;
        FontPtr ft(OpenFontFile(original, 0, FONTLOADER_FREETYPE));
        FontPtr own(OpenFontFile(copy, 0, FONTLOADER_PCF));
        ASSERT_TRUE(ft);
        ASSERT_TRUE(own);
        ASSERT_NE(ft.get(), own.get());
        EXPECT_EQ(ft->tf_XSize, own->tf_XSize);
        EXPECT_EQ(ft->tf_YSize, own->tf_YSize);
        EXPECT_EQ(ft->tf_Baseline, own->tf_Baseline);
        for (int c = 0; c < 256; ++c) {
            char s[2] = {char(c), 0};
            EXPECT_EQ(TextFontHasGlyph(ft.get(), UBYTE(c)), TextFontHasGlyph(own.get(), UBYTE(c))) << name << " " << c;
            EXPECT_EQ(Draw(ft.get(), s, JAM2, ft->tf_XSize + 2, 15), Draw(own.get(), s, JAM2, own->tf_XSize + 2, 15))
                << name << " character " << c;
        }
    }
}

}  // namespace
