// The system's fixed fonts: metrics, identical glyphs whichever reader loads
// them, reference counting, diskfont's names and listing, and a PCF reader
// that refuses damaged files instead of reading past them.
#include "diskfont/diskfont.h"
#include "graphics/text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct FontCloser {
    void operator()(TextFont *f) const { CloseFont(f); }
};
using FontPtr = std::unique_ptr<TextFont, FontCloser>;

FontPtr Open(const char *name, UWORD size = 13)
{
    TextAttr ta = {name, size, FS_NORMAL, 0};
    return FontPtr(OpenDiskFont(&ta));
}

// FNV-1a over every Latin-1 glyph as Text draws it (cell pixels and advance).
ULONG GlyphChecksum(TextFont *font)
{
    ULONG w = font->tf_XSize * 2, h = font->tf_YSize;
    BitMap *bm = AllocBitMap(w, h, 1, BMF_CLEAR, nullptr);
    RastPort rp;
    InitRastPort(&rp);
    rp.BitMap = bm;
    SetFont(&rp, font);
    ULONG hash = 2166136261u;
    auto mix = [&](ULONG v) { hash = (hash ^ (v & 0xFF)) * 16777619u; };
    for (int c = 0; c < 256; ++c) {
        SetABPenDrMd(&rp, 0, 0, JAM1);
        RectFill(&rp, 0, 0, LONG(w) - 1, LONG(h) - 1);
        SetAPen(&rp, 1);
        Move(&rp, 0, font->tf_Baseline);
        char s = char(c);
        Text(&rp, reinterpret_cast<CONST_STRPTR>(&s), 1);
        mix(ULONG(rp.cp_x));
        mix(TextFontHasGlyph(font, UBYTE(c)));
        for (ULONG y = 0; y < h; ++y)
            for (ULONG x = 0; x < w; ++x)
                mix(ULONG(ReadPixel(&rp, LONG(x), LONG(y))));
    }
    FreeBitMap(bm);
    return hash;
}

struct FixedCase {
    const char *name;
    UWORD xSize, ySize, baseline;
    ULONG checksum;  // of the glyphs as the font files hold them
};

class FixedFonts : public ::testing::TestWithParam<FixedCase> {};

TEST_P(FixedFonts, MetricsAndGlyphsAreTheFontFilesOnEveryReader)
{
    const FixedCase &c = GetParam();
    size_t live = LiveFonts();
    {
        FontPtr font = Open(c.name);
        ASSERT_TRUE(font) << c.name;
        EXPECT_STREQ(font->tf_Name, c.name);
        EXPECT_EQ(font->tf_XSize, c.xSize);
        EXPECT_EQ(font->tf_YSize, c.ySize);
        EXPECT_EQ(font->tf_Baseline, c.baseline);
        EXPECT_EQ(font->tf_Flags & FPF_PROPORTIONAL, 0);
        // The text field lays out its grid with TextLength and tf_XSize alike.
        RastPort rp;
        InitRastPort(&rp);
        SetFont(&rp, font.get());
        EXPECT_EQ(TextLength(&rp, reinterpret_cast<CONST_STRPTR>("W i\xe9\x85"), 5), 5 * c.xSize);
        EXPECT_EQ(GlyphChecksum(font.get()), c.checksum);
        // Latin-1 is there, the C1 controls are not (they draw the default glyph).
        for (UBYTE ch : {UBYTE('A'), UBYTE(0xE9), UBYTE(0xDF), UBYTE(0xFF)})
            EXPECT_TRUE(TextFontHasGlyph(font.get(), ch)) << int(ch);
        EXPECT_FALSE(TextFontHasGlyph(font.get(), 0x85));

        // Our own reader on the build's uncompressed copy draws the same.
        CONST_STRPTR copy = DiskFontFile(c.name, FONTLOADER_PCF);
        ASSERT_NE(copy, nullptr);
        FontPtr own(OpenFontFile(copy, 0, FONTLOADER_PCF));
        ASSERT_TRUE(own);
        EXPECT_EQ(own->tf_YSize, c.ySize);
        EXPECT_EQ(own->tf_Baseline, c.baseline);
        EXPECT_EQ(GlyphChecksum(own.get()), c.checksum);
    }
    EXPECT_EQ(LiveFonts(), live);
}

INSTANTIATE_TEST_SUITE_P(Fonts, FixedFonts,
                         ::testing::Values(FixedCase{"fixed.font", 8, 13, 10, 1743601279u},
                                           FixedCase{"fixedsmall.font", 6, 13, 10, 2871291263u}),
                         [](const auto &info) { return std::string(info.index == 0 ? "fixed" : "fixedsmall"); });

TEST(FontReferences, OpensShareOneFontAndCloseBalances)
{
    size_t live = LiveFonts();
    TextAttr ta = {"fixed.font", 13, FS_NORMAL, 0};
    TextFont *a = OpenDiskFont(&ta);
    TextFont *b = OpenFont(&ta);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->tf_Accessors, 2);
    EXPECT_EQ(LiveFonts(), live + 2);
    CloseFont(b);
    EXPECT_EQ(a->tf_Accessors, 1);
    EXPECT_EQ(LiveFonts(), live + 1);
    CloseFont(a);
    EXPECT_EQ(LiveFonts(), live);
    CloseFont(nullptr);

    // Closing once too often is a fault the test sees, not a corruption.
    size_t faults = GraphicsFaultCount();
    TextFont *c = OpenDiskFont(&ta);
    CloseFont(c);
    TextFont stray = {};
    CloseFont(&stray);
    EXPECT_EQ(GraphicsFaultCount(), faults + 1);
    EXPECT_EQ(LiveFonts(), live);
}

TEST(DiskFont, NamesOpenTheirFonts)
{
    struct Case {
        const char *name;
        UWORD size;
        bool opens;
        UWORD ySize;
    };
    CONST_STRPTR copy = DiskFontFile("fixed.font", FONTLOADER_PCF);
    ASSERT_NE(copy, nullptr);
    const Case cases[] = {
        {"fixed.font", 13, true, 13},
        {"FIXED.FONT", 13, true, 13},  // font names know no case
        {"fixed.font", 20, true, 20},  // each listed size of the bitmap font
        {"fixed.font", 11, true, 10},  // the nearest, the smaller of two as near
        {"fixed.font", 16, true, 15},
        {"fixed.font", 100, true, 20},
        {"fixed.font", 1, true, 6},
        {"fixed.font", 0, true, 13},
        {"fixedsmall.font", 0, true, 13},
        {"sans.font", 13, true, 13},
        {copy, 0, true, 13},
        {"nosuch.font", 13, false, 0},
        {"/nonexistent/8x13.pcf", 13, false, 0},
        {"", 13, false, 0},
    };
    size_t live = LiveFonts();
    for (const Case &c : cases) {
        FontPtr f = Open(c.name, c.size);
        EXPECT_EQ(bool(f), c.opens) << c.name;
        if (f) {
            EXPECT_EQ(f->tf_YSize, c.ySize) << c.name << " " << c.size;
        }
    }
    EXPECT_EQ(OpenDiskFont(nullptr), nullptr);
    // OpenFont knows the built-in fixed fonts and whatever is open.
    TextAttr sans = {"sans.font", 13, FS_NORMAL, 0};
    EXPECT_EQ(OpenFont(&sans), nullptr);
    EXPECT_EQ(LiveFonts(), live);
}

TEST(DiskFont, AvailFontsListsTheFixedSizesThenTheFamiliesAndSaysWhatIsMissing)
{
    EXPECT_GT(AvailFonts(nullptr, 0, AFF_DISK), 0);
    alignas(8) char small[8];
    LONG missing = AvailFonts(small, sizeof small, AFF_MEMORY | AFF_DISK);
    ASSERT_GT(missing, 0);
    std::vector<IPTR> storage((sizeof small + missing + sizeof(IPTR) - 1) / sizeof(IPTR));
    STRPTR buf = reinterpret_cast<STRPTR>(storage.data());
    ASSERT_EQ(AvailFonts(buf, LONG(sizeof small + missing), AFF_MEMORY | AFF_DISK), 0);
    auto *header = reinterpret_cast<AvailFontsHeader *>(buf);
    ASSERT_GT(header->afh_NumEntries, 0);
    const struct AvailFonts *e = AvailFontsEntries(header);
    UWORD n = header->afh_NumEntries, i = 0;
    // misc-fixed first, at rising sizes, each opening at its own size.
    UWORD last = 0;
    for (; i < n && std::string(e[i].af_Attr.ta_Name) == "fixed.font"; ++i) {
        EXPECT_EQ(e[i].af_Type, AFF_DISK);
        EXPECT_GT(e[i].af_Attr.ta_YSize, last);
        last = e[i].af_Attr.ta_YSize;
        FontPtr f = Open("fixed.font", last);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->tf_YSize, last);
    }
    EXPECT_GE(i, 2) << "misc-fixed has more than one size";
    // Then each scalable family at every size from 6 to 72, in byte order.
    std::string previous;
    for (; i < n; i += 67) {
        ASSERT_LE(i + 67, n);
        std::string name = e[i].af_Attr.ta_Name;
        ASSERT_GT(name.size(), 5u);
        EXPECT_EQ(name.substr(name.size() - 5), ".font");
        std::string family = name.substr(0, name.size() - 5);
        EXPECT_GT(family, previous);
        previous = family;
        for (UWORD k = 0; k < 67; ++k) {
            EXPECT_EQ(std::string(e[i + k].af_Attr.ta_Name), name);
            EXPECT_EQ(e[i + k].af_Attr.ta_YSize, 6 + k);
            EXPECT_EQ(e[i + k].af_Type, AFF_DISK | AFF_SCALED);
        }
        FontPtr f = Open(name.c_str(), 13);
        EXPECT_TRUE(f) << name;
        // The names lie in the buffer itself.
        EXPECT_GE(e[i].af_Attr.ta_Name, buf);
        EXPECT_LT(e[i].af_Attr.ta_Name, buf + sizeof small + missing);
    }

    // In memory alone: only what is open now.
    FontPtr fixed = Open("fixed.font");
    ASSERT_EQ(AvailFonts(buf, LONG(storage.size() * sizeof(IPTR)), AFF_MEMORY), 0);
    ASSERT_EQ(header->afh_NumEntries, 1);
    EXPECT_STREQ(AvailFontsEntries(header)[0].af_Attr.ta_Name, "fixed.font");
    EXPECT_EQ(AvailFontsEntries(header)[0].af_Type, AFF_MEMORY);
}

TEST(DiskFont, StylesChooseTheFaceAndTfStyleTellsWhatWasFound)
{
    struct Case {
        const char *name;
        UWORD size;
        UBYTE style, found;
    } cases[] = {
        {"fixed.font", 13, FS_NORMAL, FS_NORMAL},
        {"fixed.font", 13, FSF_BOLD, FSF_BOLD},
        {"fixed.font", 13, FSF_ITALIC, FSF_ITALIC},
        {"fixed.font", 13, FSF_BOLD | FSF_ITALIC, FSF_BOLD},  // misc-fixed has no bold oblique
        {"fixed.font", 15, FSF_BOLD, FSF_BOLD},
        {"fixed.font", 20, FSF_BOLD, FS_NORMAL},  // 20 comes in medium only
    };
    for (const Case &c : cases) {
        TextAttr ta = {c.name, c.size, c.style, 0};
        FontPtr f(OpenDiskFont(&ta));
        ASSERT_TRUE(f) << c.name << " " << int(c.style);
        EXPECT_EQ(f->tf_Style, c.found) << c.name << " " << c.size << " " << int(c.style);
        EXPECT_EQ(f->tf_YSize, c.size);
    }
    // Bold and medium are different glyphs.
    TextAttr plain = {"fixed.font", 13, FS_NORMAL, 0}, bold = {"fixed.font", 13, FSF_BOLD, 0};
    FontPtr p(OpenDiskFont(&plain)), b(OpenDiskFont(&bold));
    ASSERT_TRUE(p && b);
    EXPECT_NE(p.get(), b.get());
    EXPECT_NE(GlyphChecksum(p.get()), GlyphChecksum(b.get()));
}

// Damaged copies of a real font file, made at test time: each must fail to
// open (or open as a font of sound metrics), never read outside the file.
TEST(PcfReader, RefusesDamagedFiles)
{
    CONST_STRPTR copy = DiskFontFile("fixedsmall.font", FONTLOADER_PCF);
    ASSERT_NE(copy, nullptr);
    std::ifstream in(copy, std::ios::binary);
    std::vector<char> good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(good.size(), 1000u);

    auto put32 = [](std::vector<char> &d, size_t at, ULONG v) {
        for (int i = 0; i < 4; ++i)
            d[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    struct Damage {
        const char *what;
        std::vector<char> bytes;
    };
    std::vector<Damage> damages;
    damages.push_back({"empty", {}});
    damages.push_back({"not a PCF file", std::vector<char>(good.begin() + 1, good.end())});
    damages.push_back({"cut after the table of contents", std::vector<char>(good.begin(), good.begin() + 200)});
    damages.push_back({"cut in the middle", std::vector<char>(good.begin(), good.begin() + good.size() / 2)});
    {
        std::vector<char> d = good;
        put32(d, 4, 0x7FFFFFFF);  // table count
        damages.push_back({"huge table count", d});
    }
    {
        std::vector<char> d = good;
        for (ULONG i = 0; i < 9; ++i)
            put32(d, 8 + 16 * i + 12, 0xFFFFFFF0u);  // every table's offset
        damages.push_back({"tables past the end", d});
    }
    std::string dir = ::testing::TempDir();
    size_t live = LiveFonts();
    for (size_t i = 0; i < damages.size(); ++i) {
        std::string path = dir + "/damaged-" + std::to_string(getpid()) + "-" + std::to_string(i) + ".pcf";
        {
            std::ofstream out(path, std::ios::binary);
            out.write(damages[i].bytes.data(), std::streamsize(damages[i].bytes.size()));
        }
        TextFont *f = OpenFontFile(path.c_str(), 0, FONTLOADER_PCF);
        EXPECT_EQ(f, nullptr) << damages[i].what;
        CloseFont(f);
        std::remove(path.c_str());
    }
    EXPECT_EQ(LiveFonts(), live);
}

}  // namespace
