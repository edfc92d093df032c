// The screen reader: glyph templates are drawn with the font itself into a
// scratch bitmap, then every cell's pixels are compared with them.
#include "common/screen_reader.h"

#include <cstring>

namespace cvtest {

namespace {

struct Template {
    UBYTE ch;
    std::vector<UBYTE> mask;  // cellWidth x cellHeight, 1 where the glyph sets a pixel
};

// Characters in the order they are tried: where two glyphs look the same
// (space and no-break space), the plainer one is read. Control characters
// are left out: what a font draws for them is its default glyph, which reads
// as '?' like any other shape that is no character.
std::vector<UBYTE> CandidateOrder()
{
    std::vector<UBYTE> order;
    for (int c = 32; c < 127; ++c)
        order.push_back(UBYTE(c));
    for (int c = 160; c < 256; ++c)
        order.push_back(UBYTE(c));
    return order;
}

std::vector<Template> MakeTemplates(TextFont *font, UWORD cw, UWORD ch)
{
    std::vector<Template> out;
    if (!font)
        return out;
    BitMap *scratch = AllocBitMap(ULONG(cw) * 3, ch, 1, BMF_CLEAR, nullptr);
    if (!scratch)
        return out;
    RastPort rp;
    InitRastPort(&rp);
    rp.BitMap = scratch;
    SetFont(&rp, font);
    for (UBYTE c : CandidateOrder()) {
        if (!TextFontHasGlyph(font, c))
            continue;
        SetABPenDrMd(&rp, 0, 0, JAM1);
        RectFill(&rp, 0, 0, LONG(cw) * 3 - 1, ch - 1);
        SetABPenDrMd(&rp, 1, 0, JAM1);
        Move(&rp, cw, font->tf_Baseline);
        char s = static_cast<char>(c);
        Text(&rp, reinterpret_cast<CONST_STRPTR>(&s), 1);
        Template t{c, std::vector<UBYTE>(size_t(cw) * ch)};
        for (UWORD y = 0; y < ch; ++y)
            for (UWORD x = 0; x < cw; ++x)
                t.mask[size_t(y) * cw + x] = ReadPixel(&rp, cw + x, y) == 1 ? 1 : 0;
        out.push_back(std::move(t));
    }
    FreeBitMap(scratch);
    return out;
}

std::string Join(const std::vector<std::string> &rows)
{
    std::string s;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i)
            s += '\n';
        s += rows[i];
    }
    return s;
}

}  // namespace

std::string ScreenDump::Text() const { return Join(text); }
std::string ScreenDump::Looks() const { return Join(looks); }

ScreenDump ReadScreen(RastPort *rp, const ScreenBox &box, UWORD cellWidth, UWORD cellHeight, TextFont *font,
                      const std::vector<ScreenLook> &looks)
{
    ScreenDump dump;
    if (!rp || cellWidth == 0 || cellHeight == 0 || box.width <= 0 || box.height <= 0)
        return dump;
    std::vector<Template> templates = MakeTemplates(font, cellWidth, cellHeight);
    LONG cols = box.width / cellWidth, rows = box.height / cellHeight;
    std::vector<LONG> pixels(size_t(cellWidth) * cellHeight);
    std::vector<UBYTE> mask(pixels.size());
    for (LONG row = 0; row < rows; ++row) {
        std::string text, marks;
        for (LONG col = 0; col < cols; ++col) {
            LONG x0 = box.left + col * cellWidth, y0 = box.top + row * cellHeight;
            for (UWORD y = 0; y < cellHeight; ++y)
                for (UWORD x = 0; x < cellWidth; ++x)
                    pixels[size_t(y) * cellWidth + x] = ReadPixel(rp, x0 + x, y0 + y);
            char ch = '?', mark = '?';
            for (const ScreenLook &look : looks) {
                bool fits = true;
                for (size_t i = 0; i < pixels.size() && fits; ++i) {
                    if (pixels[i] == look.fg && look.fg != look.bg)
                        mask[i] = 1;
                    else if (pixels[i] == look.bg)
                        mask[i] = 0;
                    else
                        fits = false;
                }
                if (!fits)
                    continue;
                const Template *hit = nullptr;
                for (const Template &t : templates)
                    if (t.mask == mask) {
                        hit = &t;
                        break;
                    }
                if (hit) {
                    ch = static_cast<char>(hit->ch);
                    mark = look.mark;
                    break;
                }
                if (mark == '?')
                    mark = look.mark;  // the pens fit, the shape is no glyph
            }
            text += ch;
            marks += mark;
        }
        dump.text.push_back(std::move(text));
        dump.looks.push_back(std::move(marks));
    }
    return dump;
}

ScreenDump ReadScreen(BitMap *bitmap, const ScreenBox &box, UWORD cellWidth, UWORD cellHeight, TextFont *font,
                      const std::vector<ScreenLook> &looks)
{
    RastPort rp;
    InitRastPort(&rp);
    rp.BitMap = bitmap;
    return ReadScreen(&rp, box, cellWidth, cellHeight, font, looks);
}

}  // namespace cvtest
