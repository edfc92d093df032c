// mui: one line of text with escape codes, as list cells draw it.
#include "mui/mui_internal.h"

#include <cstring>

namespace {

struct Run {
    CONST_STRPTR chars;
    ULONG length;
    UBYTE style;
    LONG pen;  // -1: the caller's
    bool disabled;
};

// The pen an escape digit names, as an index of the MUI pens.
LONG DigitPen(char digit)
{
    switch (digit) {
    case '0': case '1': case '4': return MPEN_SHADOW;
    case '3': case '6': return MPEN_SHINE;
    case '5': case '8': return MPEN_FILL;
    case '7': return MPEN_BACKGROUND;
    case '9': return MPEN_HALFSHADOW;
    default: return MPEN_TEXT;
    }
}

// Splits the text into runs of one look; returns the alignment.
template <typename F>
char Parse(CONST_STRPTR text, F &&run)
{
    char align = 'l';
    UBYTE style = FS_NORMAL;
    LONG pen = -1;
    bool disabled = false;
    CONST_STRPTR p = text ? text : "";
    CONST_STRPTR start = p;
    auto flush = [&](CONST_STRPTR end) {
        if (end > start)
            run(Run{start, ULONG(end - start), style, pen, disabled});
    };
    while (*p && *p != '\n') {
        if (*p != '\33' || !p[1]) {
            ++p;
            continue;
        }
        flush(p);
        char c = p[1];
        p += 2;
        switch (c) {
        case 'l': case 'c': case 'r': align = c; break;
        case 'b': style |= FSF_BOLD; break;
        case 'i': style |= FSF_ITALIC; break;
        case 'u': style |= FSF_UNDERLINED; break;
        case 'n': style = FS_NORMAL; pen = -1; disabled = false; break;
        case '-': disabled = true; break;
        default:
            if (c >= '0' && c <= '9')
                pen = DigitPen(c);
            break;
        }
        start = p;
    }
    flush(p);
    return align;
}

LONG RunWidth(RastPort *rp, const Run &r)
{
    return TextLength(rp, r.chars, r.length) + ((r.style & FSF_BOLD) ? 1 : 0);
}

}  // namespace

LONG MuiEscTextWidth(RastPort *rp, CONST_STRPTR text)
{
    LONG width = 0;
    Parse(text, [&](const Run &r) { width += RunWidth(rp, r); });
    return width;
}

void MuiEscTextDraw(RastPort *rp, const ULONG *pens, ULONG pen, LONG left, LONG top, LONG width, CONST_STRPTR text)
{
    TextFont *font = rp->Font;
    if (!font)
        return;
    LONG total = 0;
    char align = Parse(text, [&](const Run &r) { total += RunWidth(rp, r); });
    LONG x = align == 'c' ? left + (width - total) / 2 : align == 'r' ? left + width - total : left;
    LONG baseline = top + font->tf_Baseline;
    SetDrMd(rp, JAM1);
    Parse(text, [&](const Run &r) {
        ULONG p = r.disabled ? pens[MPEN_HALFSHADOW] : r.pen >= 0 ? pens[r.pen] : pen;
        SetAPen(rp, p);
        LONG w = RunWidth(rp, r);
        auto draw = [&](LONG dx) {
            Move(rp, x + dx, baseline);
            Text(rp, r.chars, r.length);
            if (r.style & FSF_BOLD) {
                Move(rp, x + dx + 1, baseline);
                Text(rp, r.chars, r.length);
            }
        };
        if (r.style & FSF_ITALIC) {
            // A slant of one pixel: the upper half drawn one to the right.
            LONG half = top + font->tf_YSize / 2;
            Rectangle upper = {WORD(x - 1), WORD(top), WORD(x + w + 1), WORD(half - 1)};
            Rectangle lower = {WORD(x - 1), WORD(half), WORD(x + w + 1), WORD(top + font->tf_YSize - 1)};
            APTR clip = RastPortPushClip(rp, &upper);
            draw(1);
            RastPortPopClip(rp, clip);
            clip = RastPortPushClip(rp, &lower);
            draw(0);
            RastPortPopClip(rp, clip);
        } else {
            draw(0);
        }
        if (r.style & FSF_UNDERLINED)
            RectFill(rp, x, baseline + 1, x + w - 1, baseline + 1);
        x += w;
    });
}
