// The screen reader on text drawn the way the text field draws it: rows over
// a background in JAM1, a selection in JAM2, the two cursors, Latin-1 and a
// character the font lacks, on palette and true-colour bitmaps.
#include "common/screen_reader.h"
#include "diskfont/diskfont.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using cvtest::ReadScreen;
using cvtest::ScreenBox;
using cvtest::ScreenLook;

enum : UBYTE { BACK = 0, TEXT = 1, SELTEXT = 2, MARK = 3, CURTEXT = 4, CURBACK = 5, INTEXT = 6, INBACK = 7 };
const std::vector<ScreenLook> kLooks = {
    {TEXT, BACK, ' '}, {SELTEXT, MARK, 's'}, {CURTEXT, CURBACK, 'A'}, {INTEXT, INBACK, 'I'}, {SELTEXT, BACK, 't'},
};

struct FontCloser {
    void operator()(TextFont *f) const { CloseFont(f); }
};
using FontPtr = std::unique_ptr<TextFont, FontCloser>;
FontPtr Open(const char *name)
{
    TextAttr ta = {name, 13, FS_NORMAL, 0};
    return FontPtr(OpenDiskFont(&ta));
}

// Draws runs of text into the rows of a text area as the editing area does:
// the row's background first, then each run in its pens and mode.
struct Run {
    const char *text;
    UBYTE apen, bpen, mode;
};
void DrawRow(RastPort *rp, const ScreenBox &box, TextFont *font, int row, const std::vector<Run> &runs)
{
    LONG top = box.top + row * font->tf_YSize;
    SetABPenDrMd(rp, BACK, BACK, JAM1);
    RectFill(rp, box.left, top, box.left + box.width - 1, top + font->tf_YSize - 1);
    Move(rp, box.left, top + font->tf_Baseline);
    for (const Run &r : runs) {
        SetABPenDrMd(rp, r.apen, r.bpen, r.mode);
        Text(rp, reinterpret_cast<CONST_STRPTR>(r.text), ULONG(std::string(r.text).size()));
    }
}

struct ReaderCase {
    const char *label;
    ULONG screenKind;
    const char *font;
};

class Reader : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(Reader, ReadsTextSelectionAndCursorsBack)
{
    const ReaderCase &c = GetParam();
    FontPtr font = Open(c.font);
    ASSERT_TRUE(font);
    const UWORD cw = font->tf_XSize, ch = font->tf_YSize;
    Screen *screen = CreateScreen(c.screenKind, 200, 100);
    ASSERT_NE(screen, nullptr);
    RastPort rp = screen->RastPort;
    SetFont(&rp, font.get());
    // The area sits at an odd place of a window that sits at an odd place.
    rp.rp_OriginX = 3;
    rp.rp_OriginY = 2;
    const ScreenBox box = {5, 4, LONG(cw) * 12 + cw / 2, LONG(ch) * 5};
    Rectangle clip = {WORD(box.left), WORD(box.top), WORD(box.left + box.width - 1), WORD(box.top + box.height - 1)};
    APTR handle = RastPortPushClip(&rp, &clip);

    DrawRow(&rp, box, font.get(), 0, {{"Hello, World!", TEXT, BACK, JAM1}});
    DrawRow(&rp, box, font.get(), 1, {{"ab", TEXT, BACK, JAM1}, {"c d", SELTEXT, MARK, JAM2}, {"ef", SELTEXT, BACK, JAM1}});
    DrawRow(&rp, box, font.get(), 2, {{"x", CURTEXT, CURBACK, JAM2}, {"yz ", TEXT, BACK, JAM1}, {" ", INTEXT, INBACK, JAM2}});
    DrawRow(&rp, box, font.get(), 3, {{"\xc9t\xe9 Stra\xdf" "e\xff", TEXT, BACK, JAM1}});
    DrawRow(&rp, box, font.get(), 4, {{"a\x85z", TEXT, BACK, JAM1}});
    RastPortPopClip(&rp, handle);

    auto dump = ReadScreen(&rp, box, cw, ch, font.get(), kLooks);
    // "Hello, World!" is one character longer than the 12 full cells; the
    // half cell at the right is not read.
    EXPECT_EQ(dump.Text(), "Hello, World\n"
                           "abc def     \n"
                           "xyz         \n"
                           "\xc9t\xe9 Stra\xdf" "e\xff \n"
                           "a?z         ");
    EXPECT_EQ(dump.Looks(), "            \n"
                            "  ssstt     \n"
                            "A   I       \n"
                            "            \n"
                            "            ");
    // Read on the bitmap itself, the same cells lie at the origin's offset.
    ScreenBox onScreen = {box.left + 3, box.top + 2, box.width, box.height};
    EXPECT_EQ(ReadScreen(screen->ScreenBitMap, onScreen, cw, ch, font.get(), kLooks).Text(), dump.Text());
    // One row off, the cells hold no glyphs any more.
    ScreenBox shifted = {box.left, box.top + 1, box.width, LONG(ch)};
    EXPECT_EQ(ReadScreen(&rp, shifted, cw, ch, font.get(), kLooks).text[0].substr(0, 5), "?????");
    // Pens no look explains.
    auto foreign = ReadScreen(&rp, box, cw, ch, font.get(), {{TEXT, 42, ' '}});
    EXPECT_EQ(foreign.looks[0], std::string(12, '?'));
    DeleteScreen(screen);
}

INSTANTIATE_TEST_SUITE_P(Fonts, Reader,
                         ::testing::Values(ReaderCase{"pal8_fixed", SCREENKIND_PAL8, "fixed.font"},
                                           ReaderCase{"planar_fixedsmall", SCREENKIND_PAL8_PLANAR, "fixedsmall.font"},
                                           ReaderCase{"argb32_fixed", SCREENKIND_ARGB32, "fixed.font"},
                                           ReaderCase{"rgb15_fixedsmall", SCREENKIND_RGB15, "fixedsmall.font"}),
                         [](const auto &info) { return std::string(info.param.label); });

// Inverse video turns the pens of a cell round: the reader sees the glyph in
// the BPen on the APen.
TEST(ReaderModes, InverseVideoSwapsThePens)
{
    FontPtr font = Open("fixed.font");
    ASSERT_TRUE(font);
    Screen *screen = CreateScreen(SCREENKIND_PAL8, 64, 16);
    ASSERT_NE(screen, nullptr);
    RastPort &rp = screen->RastPort;
    SetFont(&rp, font.get());
    SetABPenDrMd(&rp, MARK, SELTEXT, JAM2 | INVERSVID);
    Move(&rp, 0, font->tf_Baseline);
    Text(&rp, reinterpret_cast<CONST_STRPTR>("Tu"), 2);
    auto dump = ReadScreen(&rp, {0, 0, 16, 13}, 8, 13, font.get(), kLooks);
    EXPECT_EQ(dump.Text(), "Tu");
    EXPECT_EQ(dump.Looks(), "ss");
    DeleteScreen(screen);
}

}  // namespace
