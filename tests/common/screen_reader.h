// A screen reader for tests: reads the characters of a grid of text cells
// back from the pixels, with the look each cell is drawn in, so that a test
// compares short text grids instead of pixels (as terminal editors' tests
// compare screen dumps).
#pragma once

#include "graphics/text.h"

#include <string>
#include <vector>

namespace cvtest {

// One way a cell may be drawn: glyph pixels in fg on bg, told by its mark
// (say ' ' plain text, 's' selected, 'A' active cursor, 'I' inactive cursor).
struct ScreenLook {
    LONG fg;
    LONG bg;
    char mark;
};

// The text area's inner box, in the raster port's coordinates.
struct ScreenBox {
    LONG left, top, width, height;
};

struct ScreenDump {
    // Per row: each full cell's character (ISO-8859-1), '?' when its pixels
    // match no glyph of the font in any look that fits its pens.
    std::vector<std::string> text;
    // Per row: each cell's look mark, '?' when no look's pens explain it.
    std::vector<std::string> looks;

    std::string Text() const;   // the rows joined by '\n'
    std::string Looks() const;  // the same for the looks
};

// Reads the cells of box (cellWidth x cellHeight each, from its top-left
// corner; partly covered cells at the right and bottom are left out). Each
// cell is matched against every glyph the font has, drawn at the cell's top
// as Text draws it (the baseline tf_Baseline rows down), in the first look in
// the table whose two pens are the only ones in the cell.
ScreenDump ReadScreen(RastPort *rp, const ScreenBox &box, UWORD cellWidth, UWORD cellHeight, TextFont *font,
                      const std::vector<ScreenLook> &looks);
ScreenDump ReadScreen(BitMap *bitmap, const ScreenBox &box, UWORD cellWidth, UWORD cellHeight, TextFont *font,
                      const std::vector<ScreenLook> &looks);

}  // namespace cvtest
