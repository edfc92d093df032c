// cvhost show fonts: every font AvailFonts lists, in plain, bold and italic,
// drawn into a PNG, so a person can see what the fonts page offers.
#include "diskfont/diskfont.h"
#include "graphics/text.h"
#include "tools/commands.h"
#include "tools/png.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Lists the available fonts, opens each in three styles and draws a labelled sample table on an
// off-screen palette screen, which is then converted pixel by pixel and written as a PNG. Rows
// supplies the name and size pairs, and ShowFonts makes two passes over them: the first opens the
// faces and adds up the height the screen needs, the second draws with those same open fonts
// through Say. The pens are indexes into kColours, so the two lists must stay in step.
constexpr ULONG kPaper = 0, kInk = 1, kQuiet = 2;
constexpr ULONG kColours[] = {0xFFFFFF, 0x000000, 0x808080};
constexpr LONG kLabelWidth = 250, kColumnWidth = 300, kSampleSize = 18;
constexpr char kSample[] = "Quick brown fox 0123 \xc4\xd6\xdc\xe9\xdf";

struct Row {
    std::string name;
    UWORD size;
};

// What AvailFonts lists: misc-fixed at each of its sizes, each scalable
// family once (at the sample size).
std::vector<Row> Rows()
{
    std::vector<IPTR> storage(16);
    // A positive result is the number of bytes the buffer falls short, so the list is asked for
    // again until it fits. The division rounds down and the extra element covers the remainder:
    // with 8-byte elements, a shortfall of 20 adds 3.
    for (LONG more; (more = AvailFonts(reinterpret_cast<STRPTR>(storage.data()), LONG(storage.size() * sizeof(IPTR)),
                                       AFF_MEMORY | AFF_DISK)) > 0;)
        storage.resize(storage.size() + size_t(more) / sizeof(IPTR) + 1);
    auto *header = reinterpret_cast<AvailFontsHeader *>(storage.data());
    std::vector<Row> rows;
    for (UWORD i = 0; i < header->afh_NumEntries; ++i) {
        const struct AvailFonts &e = AvailFontsEntries(header)[i];
        if (e.af_Type & AFF_SCALED) {
            // Only the previous row is compared, so a scalable family collapses to one row as long
            // as its entries are adjacent.
            if (rows.empty() || rows.back().name != e.af_Attr.ta_Name)
                rows.push_back({e.af_Attr.ta_Name, kSampleSize});
        } else {
            rows.push_back({e.af_Attr.ta_Name, e.af_Attr.ta_YSize});
        }
    }
    return rows;
}

// The point x, y is the left end of the text's baseline, not its top corner.
void Say(RastPort *rp, TextFont *font, LONG x, LONG y, const std::string &text, ULONG pen)
{
    SetFont(rp, font);
    SetABPenDrMd(rp, pen, kPaper, JAM1);
    Move(rp, x, y);
    Text(rp, reinterpret_cast<CONST_STRPTR>(text.c_str()), ULONG(text.size()));
}

}  // namespace

int ShowFonts(const std::string &out)
{
    std::vector<Row> rows = Rows();
    TextAttr labelAttr = {"fixed.font", 13, FS_NORMAL, 0};
    TextFont *label = OpenDiskFont(&labelAttr);
    if (!label || rows.empty()) {
        std::fprintf(stderr, "cvhost: no fonts to show\n");
        CloseFont(label);
        return 1;
    }
    const UBYTE styles[] = {FS_NORMAL, FSF_BOLD, FSF_ITALIC};
    const char *titles[] = {"plain", "bold", "italic"};
    std::vector<std::vector<TextFont *>> fonts;
    // Space above the first row; it must equal the y of 28 where drawing of the rows starts.
    LONG height = 8 + 20;
    for (const Row &r : rows) {
        std::vector<TextFont *> three;
        LONG tallest = label->tf_YSize;
        for (UBYTE s : styles) {
            TextAttr ta = {r.name.c_str(), r.size, s, 0};
            TextFont *f = OpenDiskFont(&ta);
            // A failed open is stored as null too, so that an index into three still matches
            // styles and titles.
            three.push_back(f);
            if (f && f->tf_YSize > tallest)
                tallest = f->tf_YSize;
        }
        fonts.push_back(three);
        // The drawing loop repeats this sum. With a 13-pixel label and faces of 18 and 20, the row
        // takes 26.
        height += tallest + 6;
    }
    LONG width = kLabelWidth + 3 * kColumnWidth;
    Screen *screen = CreateScreen(SCREENKIND_PAL8, ULONG(width), ULONG(height));
    int status = 0;
    // Failures from here on only set status, so the fonts opened above still reach the closing
    // loop.
    if (!screen) {
        std::fprintf(stderr, "cvhost: out of memory\n");
        status = 1;
    } else {
        SetScreenPalette(screen, kColours, 3);
        RastPort *rp = &screen->RastPort;
        SetABPenDrMd(rp, kPaper, kPaper, JAM1);
        RectFill(rp, 0, 0, width - 1, height - 1);
        LONG y = 8 + label->tf_Baseline;
        Say(rp, label, 8, y, "font and size", kQuiet);
        for (int c = 0; c < 3; ++c)
            Say(rp, label, kLabelWidth + c * kColumnWidth, y, titles[c], kQuiet);
        y = 28;
        for (size_t i = 0; i < rows.size(); ++i) {
            LONG tallest = label->tf_YSize;
            for (TextFont *f : fonts[i])
                if (f && f->tf_YSize > tallest)
                    tallest = f->tf_YSize;
            LONG base = y + tallest - 3;
            Say(rp, label, 8, base, rows[i].name + " " + std::to_string(rows[i].size), kInk);
            for (int c = 0; c < 3; ++c) {
                TextFont *f = fonts[i][size_t(c)];
                if (!f) {
                    Say(rp, label, kLabelWidth + c * kColumnWidth, base, "(does not open)", kQuiet);
                    continue;
                }
                // A face the font lacks is marked: what opened is another style.
                std::string text = kSample;
                // FS_NORMAL has no bits set, so the plain column always passes; bold and italic
                // need their own bit in the opened font.
                if ((f->tf_Style & styles[c]) != styles[c])
                    text = "(none) " + text;
                Say(rp, f, kLabelWidth + c * kColumnWidth, base, text, (f->tf_Style & styles[c]) == styles[c] ? kInk : kQuiet);
            }
            y += tallest + 6;
        }
        std::vector<ULONG> argb(size_t(width) * size_t(height));
        // The remainder keeps the pen inside the three-entry table, and the top byte makes each
        // pixel opaque: pen 2 becomes 0xFF808080.
        for (LONG py = 0; py < height; ++py)
            for (LONG px = 0; px < width; ++px)
                argb[size_t(py) * size_t(width) + size_t(px)] = 0xFF000000u | kColours[ReadPixel(rp, px, py) % 3];
        if (!WritePng(out, ULONG(width), ULONG(height), argb)) {
            std::fprintf(stderr, "cvhost: cannot write %s\n", out.c_str());
            status = 1;
        }
    }
    DeleteScreen(screen);
    for (auto &three : fonts)
        for (TextFont *f : three)
            CloseFont(f);
    CloseFont(label);
    return status;
}
