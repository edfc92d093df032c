// Raster port drawing on every kind of bitmap: pens and their colours, draw
// modes, lines, text cells, the origin, and clipping that lets no pixel out.
#include "diskfont/diskfont.h"
#include "graphics/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// Draws through raster ports and reads the pixels back one at a time to compare them with what
// should have changed. A canvas prepares a bitmap of a given kind filled with one marker pen, so a
// pixel that still holds the marker counts as not drawn on. The parameterised tests repeat the
// clipping and colour checks for each bitmap kind, and the later ones use small screens of their
// own for draw modes, lines, text and clip handling. The graphics fault counter is shared by all
// of them, so tests take its value first and compare differences.
constexpr ULONG kW = 64, kH = 32;
// Must fit the three-plane bitmap, whose pens run from 0 to 7, and differ from pens 1, 2 and 3
// that the clipping test draws with.
constexpr UBYTE kUntouched = 5;

struct Kind {
    const char *label;
    ULONG screenKind;  // ~0u: a planar bitmap of depth 3 without a screen
};
const Kind kKinds[] = {
    {"pal8", SCREENKIND_PAL8},   {"planar8", SCREENKIND_PAL8_PLANAR}, {"rgb15", SCREENKIND_RGB15},
    {"rgb16", SCREENKIND_RGB16}, {"rgb24", SCREENKIND_RGB24},         {"argb32", SCREENKIND_ARGB32},
    {"planar3", ~0u},
};

// A bitmap of one kind with a raster port on it, every pixel kUntouched.
class Canvas {
public:
    explicit Canvas(const Kind &kind)
    {
        // This bitmap is the canvas's own. In the other branch it belongs to the screen, which is
        // why the destructor frees either the screen or the bitmap but not both.
        if (kind.screenKind == ~0u) {
            bm_ = AllocBitMap(kW, kH, 3, BMF_CLEAR, nullptr);
        } else {
            screen_ = CreateScreen(kind.screenKind, kW, kH);
            bm_ = screen_ ? screen_->ScreenBitMap : nullptr;
        }
        InitRastPort(&rp);
        rp.BitMap = bm_;
        SetABPenDrMd(&rp, kUntouched, 0, JAM1);
        // Runs while the origin is still 0 and no clip is pushed, so the marker reaches the whole
        // bitmap.
        RectFill(&rp, 0, 0, kW - 1, kH - 1);
    }
    ~Canvas()
    {
        if (screen_)
            DeleteScreen(screen_);
        else
            FreeBitMap(bm_);
    }
    bool ok() const { return bm_ != nullptr; }
    // The pen of a bitmap pixel, whatever the origin.
    LONG Pen(LONG x, LONG y)
    {
        // Works on a copy so that resetting the origin leaves the port under test alone. The copy
        // keeps the clip, and the tests rely on ReadPixel reading outside it.
        RastPort plain = rp;
        plain.rp_OriginX = plain.rp_OriginY = 0;
        return ReadPixel(&plain, x, y);
    }
    RastPort rp;

private:
    Screen *screen_ = nullptr;
    BitMap *bm_ = nullptr;
};

// Makes the smart pointer give the font back with CloseFont instead of deleting it, also when an
// ASSERT leaves the test early.
struct FontCloser {
    void operator()(TextFont *f) const { CloseFont(f); }
};
using FontPtr = std::unique_ptr<TextFont, FontCloser>;
FontPtr Fixed()
{
    TextAttr ta = {"fixed.font", 13, FS_NORMAL, 0};
    return FontPtr(OpenDiskFont(&ta));
}

class EveryKind : public ::testing::TestWithParam<Kind> {};

// Every call draws far past the clip and the bitmap; only the visible
// rectangle (bitmap coordinates: clip plus origin, cut by the bitmap) may
// change, and nothing is a fault.
TEST_P(EveryKind, NothingIsDrawnOutsideTheClipOrTheBitmap)
{
    struct Case {
        const char *what;
        LONG ox, oy;
        std::vector<Rectangle> clips;  // pushed in order
        Rectangle visible;             // in bitmap coordinates; MinX > MaxX: nothing
    };
    // The visible rectangle is worked out by hand. For the negative origin, x 15 to 30 moved by
    // -20 is -5 to 10, cut to 0 to 10, and y 5 to 30 moved by -10 is -5 to 20, cut to 0 to 20. The
    // nested clips share x 30 to 40 and y 4 to 15.
    const Case cases[] = {
        {"no clip", 0, 0, {}, {0, 0, kW - 1, kH - 1}},
        {"one clip", 0, 0, {{10, 4, 40, 20}}, {10, 4, 40, 20}},
        {"nested clips intersect", 0, 0, {{10, 4, 40, 20}, {30, 0, 100, 15}}, {30, 4, 40, 15}},
        {"clip past the bitmap", 0, 0, {{-100, 20, 1000, 1000}}, {0, 20, kW - 1, kH - 1}},
        {"origin moves the clip", 7, 3, {{0, 0, 9, 9}}, {7, 3, 16, 12}},
        {"origin past the edge", 50, 25, {{0, 0, 100, 100}}, {50, 25, kW - 1, kH - 1}},
        {"negative origin", -20, -10, {{15, 5, 30, 30}}, {0, 0, 10, 20}},
        {"disjoint clips", 0, 0, {{0, 0, 5, 5}, {10, 10, 20, 20}}, {1, 1, 0, 0}},
    };
    FontPtr font = Fixed();
    ASSERT_TRUE(font);
    for (const Case &c : cases) {
        Canvas canvas(GetParam());
        ASSERT_TRUE(canvas.ok());
        RastPort &rp = canvas.rp;
        rp.rp_OriginX = c.ox;
        rp.rp_OriginY = c.oy;
        std::vector<APTR> handles;
        for (const Rectangle &r : c.clips)
            handles.push_back(RastPortPushClip(&rp, &r));
        // Taken after the clips are pushed, so the comparison below covers just the drawing calls.
        size_t faults = GraphicsFaultCount();

        SetFont(&rp, font.get());
        SetABPenDrMd(&rp, 2, 3, JAM2);
        RectFill(&rp, -5000, -5000, 5000, 5000);
        SetAPen(&rp, 1);
        Move(&rp, -3000, -2000);
        Draw(&rp, 3000, 2000);
        // The distance between these ends does not fit in a LONG, so the line code must not simply
        // subtract them or walk the whole length.
        Move(&rp, LONG_MIN, 12);
        Draw(&rp, LONG_MAX, 12);  // far ends cost no more than the bitmap's width
        // At 8 pixels a character the text starts five cells left of the origin, and its 32 cells
        // end at x 216, well past the right edge.
        Move(&rp, -40, 10);
        Text(&rp, reinterpret_cast<CONST_STRPTR>("clipped text runs off both edges"), 32);
        SetDrMd(&rp, COMPLEMENT);
        RectFill(&rp, -10, -10, 20, 8);

        EXPECT_EQ(GraphicsFaultCount(), faults) << c.what << ": " << GraphicsLastFault();
        // Without this a port that drew nothing at all would pass, since the pixels outside would
        // then be untouched too.
        bool any = false;
        for (LONG y = 0; y < LONG(kH); ++y)
            for (LONG x = 0; x < LONG(kW); ++x) {
                bool inside = x >= c.visible.MinX && x <= c.visible.MaxX && y >= c.visible.MinY &&
                              y <= c.visible.MaxY;
                // Read in bitmap coordinates, the same ones the visible rectangle uses, so the
                // origin plays no part in the comparison.
                LONG pen = canvas.Pen(x, y);
                if (!inside)
                    ASSERT_EQ(pen, kUntouched) << c.what << " at " << x << "," << y;
                else if (pen != kUntouched)
                    any = true;
            }
        // Some pixel must have changed exactly when the visible rectangle is not empty; for the
        // disjoint clips MinX 1 is above MaxX 0, so none may.
        EXPECT_EQ(any, c.visible.MinX <= c.visible.MaxX) << c.what;
        // Innermost first: popping an outer clip takes the inner ones with it, and popping those
        // afterwards would count as a fault.
        for (auto it = handles.rbegin(); it != handles.rend(); ++it)
            RastPortPopClip(&rp, *it);
        EXPECT_EQ(rp.Clip, nullptr);
    }
}

TEST_P(EveryKind, PensDrawTheirColoursAndReadBack)
{
    Canvas canvas(GetParam());
    ASSERT_TRUE(canvas.ok());
    RastPort &rp = canvas.rp;
    // Up to depth 8 a pixel holds the pen number itself; above that it holds a colour, and the two
    // need different checks below.
    bool trueColour = GetBitMapAttr(rp.BitMap, BMA_DEPTH) > 8;
    static const ULONG kPalette[] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x808080};
    RastPortSetPalette(&rp, kPalette, 6);
    for (ULONG pen = 0; pen < 6; ++pen) {
        SetAPen(&rp, pen);
        // Each pen fills its own block four pixels wide, so pen 2 covers x 8 to 11 and no block
        // overlaps the next.
        RectFill(&rp, LONG(pen) * 4, 0, LONG(pen) * 4 + 3, 3);
        EXPECT_EQ(ReadPixel(&rp, LONG(pen) * 4 + 1, 1), LONG(pen)) << pen;
        ULONG value = 0;
        ASSERT_TRUE(ReadBitMapPixel(rp.BitMap, LONG(pen) * 4, 0, &value));
        if (trueColour) {
            // 15 and 16-bit pixels keep the high bits of each component.
            ULONG mask = GetBitMapAttr(rp.BitMap, BMA_DEPTH) <= 16 ? 0xF8F8F8u : 0xFFFFFFu;
            // The mask 0xF8 keeps the top five bits of a component, so the lower three, which a
            // small pixel may lose, do not count.
            EXPECT_EQ(value & mask, kPalette[pen] & mask) << pen;
        } else {
            EXPECT_EQ(value, pen);
        }
    }
    // Outside the bitmap the answer is -1, which cannot be mistaken for a pen.
    EXPECT_EQ(ReadPixel(&rp, -1, 0), -1);
    EXPECT_EQ(ReadPixel(&rp, 0, LONG(kH)), -1);
}

// The label becomes part of the test's name, so labels have to be unique and made of characters
// GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Drawing, EveryKind, ::testing::ValuesIn(kKinds),
                         [](const auto &info) { return std::string(info.param.label); });

TEST(Pens, TrueColourFallsBackToTheScreenPaletteThenTheDefault)
{
    Screen *screen = CreateScreen(SCREENKIND_RGB24, 16, 4);
    ASSERT_NE(screen, nullptr);
    static const ULONG kScreenColours[] = {0x102030, 0x405060, 0x708090};
    SetScreenPalette(screen, kScreenColours, 3);
    RastPort rp;
    InitRastPort(&rp);
    rp.BitMap = screen->ScreenBitMap;
    rp.rp_OriginX = 4;  // a window's raster port on the screen
    // Takes bitmap coordinates, so x here is the port's x plus the origin of 4. The top byte is
    // masked off because only the colour matters.
    auto colourAt = [&](LONG x) {
        ULONG v = 0;
        EXPECT_TRUE(ReadBitMapPixel(screen->ScreenBitMap, x, 0, &v));
        return v & 0xFFFFFF;
    };
    SetAPen(&rp, 2);
    RectFill(&rp, 0, 0, 0, 0);
    EXPECT_EQ(colourAt(4), 0x708090u);
    SetAPen(&rp, 1);  // past the screen's three colours: the default palette
    RectFill(&rp, 1, 0, 1, 0);
    SetAPen(&rp, 10);
    RectFill(&rp, 2, 0, 2, 0);
    // Pen 1 was drawn at port x 1, bitmap x 5, and takes the second of the screen's three colours.
    // Pen 10 lies beyond them and has to come from the default palette.
    EXPECT_EQ(colourAt(5), 0x405060u);
    ULONG tenth = colourAt(6);
    // No palette is set on this second screen, so its entry 10 serves as the reference for the
    // default colour.
    Screen *pal = CreateScreen(SCREENKIND_PAL8, 16, 4);
    ASSERT_NE(pal, nullptr);
    EXPECT_EQ(tenth, pal->Palette[10] & 0xFFFFFF);
    EXPECT_EQ(ReadPixel(&rp, 2, 0), 10);
    DeleteScreen(pal);
    DeleteScreen(screen);
}

TEST(DrawModes, ComplementTwiceRestores)
{
    for (ULONG kind : {ULONG(SCREENKIND_PAL8), ULONG(SCREENKIND_RGB24), ULONG(SCREENKIND_PAL8_PLANAR)}) {
        Screen *s = CreateScreen(kind, 16, 8);
        ASSERT_NE(s, nullptr);
        // A reference to the port inside the screen, so it must not be used once the screen is
        // deleted.
        RastPort &rp = s->RastPort;
        SetABPenDrMd(&rp, 7, 0, JAM1);
        RectFill(&rp, 0, 0, 15, 7);
        SetDrMd(&rp, COMPLEMENT);
        RectFill(&rp, 2, 2, 9, 5);
        EXPECT_NE(ReadPixel(&rp, 3, 3), 7) << kind;
        EXPECT_EQ(ReadPixel(&rp, 1, 1), 7) << kind;
        // The same rectangle again: complementing has to be its own inverse on indexed, true
        // colour and planar pixels alike.
        RectFill(&rp, 2, 2, 9, 5);
        for (LONG y = 0; y < 8; ++y)
            for (LONG x = 0; x < 16; ++x)
                ASSERT_EQ(ReadPixel(&rp, x, y), 7) << kind << " at " << x << "," << y;
        DeleteScreen(s);
    }
}

TEST(Lines, EndsAreDrawnAndEachMajorStepHasOnePixel)
{
    struct Case {
        LONG x0, y0, x1, y1;
    };
    // Level in both directions, upright, an exact diagonal, a shallow line drawn leftwards, a
    // steep one drawn upwards, and a single point.
    const Case cases[] = {{2, 3, 20, 3}, {20, 3, 2, 3}, {5, 1, 5, 14}, {1, 1, 14, 14}, {30, 2, 3, 12}, {4, 15, 9, 0},
                          {7, 7, 7, 7}};
    for (const Case &c : cases) {
        Screen *s = CreateScreen(SCREENKIND_PAL8, 32, 16);
        ASSERT_NE(s, nullptr);
        RastPort &rp = s->RastPort;
        SetAPen(&rp, 1);
        Move(&rp, c.x0, c.y0);
        Draw(&rp, c.x1, c.y1);
        EXPECT_EQ(rp.cp_x, c.x1);
        EXPECT_EQ(rp.cp_y, c.y1);
        EXPECT_EQ(ReadPixel(&rp, c.x0, c.y0), 1);
        EXPECT_EQ(ReadPixel(&rp, c.x1, c.y1), 1);
        // The major axis is the one with the longer distance, and a tie goes to x. From 30,2 to
        // 3,12 the distances are 27 and 10, so x leads and the line has 28 pixels.
        bool xMajor = std::abs(c.x1 - c.x0) >= std::abs(c.y1 - c.y0);
        LONG lo = xMajor ? std::min(c.x0, c.x1) : std::min(c.y0, c.y1);
        LONG hi = xMajor ? std::max(c.x0, c.x1) : std::max(c.y0, c.y1);
        size_t total = 0;
        for (LONG y = 0; y < 16; ++y)
            for (LONG x = 0; x < 32; ++x)
                if (ReadPixel(&rp, x, y) == 1) {
                    ++total;
                    EXPECT_TRUE(x >= std::min(c.x0, c.x1) && x <= std::max(c.x0, c.x1));
                    EXPECT_TRUE(y >= std::min(c.y0, c.y1) && y <= std::max(c.y0, c.y1));
                }
        // For each position on the major axis this scans the whole other axis of the screen, so
        // both a gap and a doubled pixel are found.
        for (LONG m = lo; m <= hi; ++m) {
            int n = 0;
            for (LONG o = 0; o < (xMajor ? 16 : 32); ++o)
                n += ReadPixel(&rp, xMajor ? m : o, xMajor ? o : m) == 1;
            EXPECT_EQ(n, 1) << "step " << m;
        }
        // Together with one pixel per step this rules out strays before lo or after hi, which the
        // loop above does not visit.
        EXPECT_EQ(total, size_t(hi - lo + 1));
        DeleteScreen(s);
    }
}

// Text: cp_y is the baseline; JAM2 fills exactly the cells, JAM1 only sets
// glyph pixels; cp_x moves on by TextLength.
TEST(Text, CellsSitOnTheBaselineAndJam2FillsThemExactly)
{
    FontPtr font = Fixed();
    ASSERT_TRUE(font);
    for (UBYTE mode : {UBYTE(JAM1), UBYTE(JAM2)}) {
        Screen *s = CreateScreen(SCREENKIND_PAL8, 64, 32);
        ASSERT_NE(s, nullptr);
        RastPort &rp = s->RastPort;
        SetFont(&rp, font.get());
        SetABPenDrMd(&rp, kUntouched, 0, JAM1);
        RectFill(&rp, 0, 0, 63, 31);
        SetABPenDrMd(&rp, 1, 2, mode);
        const LONG x = 5, top = 7;
        // Adding the baseline puts the top row of the cells at y 7, since cp_y names the baseline
        // and not the top.
        Move(&rp, x, top + font->tf_Baseline);
        EXPECT_EQ(Text(&rp, reinterpret_cast<CONST_STRPTR>("H_g"), 3), 3);
        EXPECT_EQ(rp.cp_x, x + 3 * 8);
        EXPECT_EQ(rp.cp_y, top + font->tf_Baseline);
        bool glyphTop = false, glyphBottom = false;
        for (LONG py = 0; py < 32; ++py)
            for (LONG px = 0; px < 64; ++px) {
                // Three characters of 8 by 13 pixels: x 5 to 28 and y 7 to 19.
                bool cell = px >= x && px < x + 24 && py >= top && py < top + 13;
                LONG pen = ReadPixel(&rp, px, py);
                if (!cell)
                    ASSERT_EQ(pen, kUntouched) << int(mode) << " at " << px << "," << py;
                else if (mode == JAM2)
                    ASSERT_TRUE(pen == 1 || pen == 2) << px << "," << py;
                else
                    ASSERT_TRUE(pen == 1 || pen == kUntouched) << px << "," << py;
                if (cell && pen == 1 && py == top + 2)
                    glyphTop = true;  // 'H' reaches two rows below the cell's top
                if (cell && pen == 1 && py == top + 12)
                    glyphBottom = true;  // 'g' descends to the last row
            }
        EXPECT_TRUE(glyphTop);
        EXPECT_TRUE(glyphBottom);
        // '_' lies on the row below the baseline.
        int underscoreRow = -1;
        // Column 3 of the second cell, which holds the underscore. The last row with the text pen
        // wins, and it is counted from the cell's top so that it can be compared with the
        // baseline.
        for (LONG py = top; py < top + 13; ++py)
            if (ReadPixel(&rp, x + 8 + 3, py) == 1)
                underscoreRow = int(py - top);
        EXPECT_EQ(underscoreRow, font->tf_Baseline + 1);
        DeleteScreen(s);
    }
}

TEST(Text, NoFontNoBitmapOrAHostBitmapDrawNothing)
{
    RastPort rp;
    InitRastPort(&rp);
    EXPECT_EQ(Text(&rp, reinterpret_cast<CONST_STRPTR>("x"), 1), 0);  // no font
    FontPtr font = Fixed();
    ASSERT_TRUE(font);
    SetFont(&rp, font.get());
    // Measuring needs only the font, so it works before the port has a bitmap.
    EXPECT_EQ(TextLength(&rp, reinterpret_cast<CONST_STRPTR>("abc"), 3), 24);
    size_t faults = GraphicsFaultCount();
    Move(&rp, 0, 10);
    Text(&rp, reinterpret_cast<CONST_STRPTR>("x"), 1);  // no bitmap
    EXPECT_EQ(GraphicsFaultCount(), faults + 1);
    // The draw was refused and counted as a fault, yet the position still moved on by one
    // character.
    EXPECT_EQ(rp.cp_x, 8);
    BitMap *host = AllocForeignBitMap(16, 16, 8);
    ASSERT_NE(host, nullptr);
    rp.BitMap = host;
    RectFill(&rp, 0, 0, 15, 15);
    EXPECT_EQ(GraphicsFaultCount(), faults + 2);
    ULONG bpr = 0;
    const UBYTE *pixels = ForeignBitMapPixels(host, &bpr);
    // Goes over all 16 rows at their full byte length, so a stray write past the visible width
    // would be noticed too.
    for (ULONG i = 0; i < 16 * bpr; ++i)
        ASSERT_EQ(pixels[i], 0);
    FreeForeignBitMap(host);
}

TEST(Clipping, PopsRestoreTheOuterClipAndRefuseStrangers)
{
    Screen *s = CreateScreen(SCREENKIND_PAL8, 32, 16);
    ASSERT_NE(s, nullptr);
    RastPort &rp = s->RastPort;
    Rectangle outer = {0, 0, 9, 9}, inner = {5, 5, 20, 20};
    APTR a = RastPortPushClip(&rp, &outer);
    APTR b = RastPortPushClip(&rp, &inner);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    RastPortPopClip(&rp, b);
    SetAPen(&rp, 1);
    // Asks for the whole screen, so what limits the fill is the clip left in force after the pop.
    RectFill(&rp, 0, 0, 31, 15);
    EXPECT_EQ(ReadPixel(&rp, 2, 2), 1);    // the outer clip is back
    EXPECT_EQ(ReadPixel(&rp, 10, 10), 0);  // and still in force
    size_t faults = GraphicsFaultCount();
    // A handle that is no longer on the port is refused and counted; the outer clip stays, as its
    // own pop below shows.
    RastPortPopClip(&rp, b);  // already gone
    EXPECT_EQ(GraphicsFaultCount(), faults + 1);
    // Popping the outer one takes a forgotten inner one with it.
    RastPortPushClip(&rp, &inner);
    RastPortPopClip(&rp, a);
    EXPECT_EQ(rp.Clip, nullptr);
    DeleteScreen(s);
}

}  // namespace
