// What the fonts page makes of specification texts: the sample's name, size
// and style, and the sizes filled in between size 1 and size 7, linear and
// snapped to the installed fonts.
#include "prefswindow/prefs_fixture.h"

#include "prefs/fonts_private.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

namespace prefstest {
namespace {

// One text for the parser and what it must leave in the caller's name buffer and TextAttr. The
// size after the '/' falls back to 8 when it is missing, unreadable, zero or above 999.
struct ParseCase {
    std::string spec;
    std::string name;
    UWORD size;
    UBYTE style;
};

TEST(FontSpec, ParsesNameSizeAndStyle)
{
    // Too long for the name buffer, so the name is cut before ".font" goes on: 122 letters and the
    // 5 of the suffix make 127 characters, and the terminator makes 128 bytes.
    const std::string longName(200, 'n');
    // Without a '/' the whole text is the name, so "Times bold" keeps its second word and gets no
    // style. After a '/', style words count in capitals or not, even when the size before them is
    // not a number.
    const ParseCase cases[] = {
        {"Times/12 bold", "Times.font", 12, FSF_BOLD},
        {"Times/0", "Times.font", 8, 0},
        {"Times/1000", "Times.font", 8, 0},
        {"Times/999", "Times.font", 999, 0},
        {"Times/99999999999", "Times.font", 8, 0},
        {"Times", "Times.font", 8, 0},
        {"Times bold", "Times bold.font", 8, 0},
        {"/12 bold", ".font", 12, FSF_BOLD},
        {"Courier/13 ITALIC Bold", "Courier.font", 13, FSF_BOLD | FSF_ITALIC},
        {"Courier/x italic", "Courier.font", 8, FSF_ITALIC},
        {"", ".font", 8, 0},
        {longName + "/14", longName.substr(0, 122) + ".font", 14, 0},
    };
    for (const ParseCase &c : cases) {
        char name[FONTSAMPLE_NAME_BYTES];
        // No byte starts as zero, so the parser has to write the terminator itself, also for the
        // empty text.
        std::memset(name, 'x', sizeof name);
        TextAttr attr{};
        FontSpec_Parse(c.spec.c_str(), name, sizeof name, &attr);
        EXPECT_EQ(std::string(name), c.name) << c.spec;
        // Pointers are compared here, not texts: the attribute refers to the caller's buffer and
        // is usable only while that buffer lives.
        EXPECT_EQ(attr.ta_Name, name) << c.spec;
        EXPECT_EQ(attr.ta_YSize, c.size) << c.spec;
        EXPECT_EQ(attr.ta_Style, c.style) << c.spec;
        EXPECT_EQ(attr.ta_Flags, 0) << c.spec;
    }
}

struct FillCase {
    const char *size1;  // NULL: no size-1 node
    const char *size7;
    std::vector<std::string> expect;  // sizes 2 to 7
};

std::vector<std::string> Fill(PrefsBase *base, const char *size1, const char *size7, const AvailFontsHeader *fonts)
{
    // The rows start uninitialised, so the computation must fill all six and end each with a zero.
    char out[6][FONTSPEC_BYTES];
    FontFill_Compute(base, size1, size7, fonts, out);
    return std::vector<std::string>(out, out + 6);
}

TEST(FontFill, SizesBetweenTheEnds)
{
    // The expected sizes follow start + (difference * k + 3) / 6, cut toward zero, with k = 1 at
    // size 2; size 7 takes its end exactly. From 7 to 30, size 4 is 7 + (69 + 3) / 6 = 19; from 20
    // down to 8, size 2 is 20 + (-12 + 3) / 6 = 19. A missing size-1 text counts as 7 and a size-7
    // text without digits as 30, while a size-1 text without digits is repeated unchanged.
    const FillCase cases[] = {
        {"Times/10 bold", "Times/34",
         {"Times/14 bold", "Times/18 bold", "Times/22 bold", "Times/26 bold", "Times/30 bold", "Times/34 bold"}},
        {"Times/7", "Times/30", {"Times/11", "Times/15", "Times/19", "Times/22", "Times/26", "Times/30"}},
        {"Times/20", "Times/8", {"Times/19", "Times/17", "Times/15", "Times/13", "Times/11", "Times/8"}},
        {"Times/abc", "Times/20", {"Times/abc", "Times/abc", "Times/abc", "Times/abc", "Times/abc", "Times/abc"}},
        {"Times/10", "34", {"Times/14", "Times/18", "Times/22", "Times/26", "Times/30", "Times/34"}},
        {"Times/10", "x", {"Times/13", "Times/17", "Times/20", "Times/23", "Times/27", "Times/30"}},
        {"Times/10", "Times/", {"Times/13", "Times/17", "Times/20", "Times/23", "Times/27", "Times/30"}},
        {nullptr, "Times/30", {"Times/11", "Times/15", "Times/19", "Times/22", "Times/26", "Times/30"}},
        // Every run of digits after the '/' takes the size; none before it.
        {"A1/10 x2", "A1/22", {"A1/12 x12", "A1/14 x14", "A1/16 x16", "A1/18 x18", "A1/20 x20", "A1/22 x22"}},
        // Sizes beyond the sample's range stay in bounds and do not overflow.
        {"Times/99999999999", "Times/7",
         {"Times/835", "Times/670", "Times/504", "Times/339", "Times/173", "Times/7"}},
    };
    for (const FillCase &c : cases)
        EXPECT_EQ(Fill(nullptr, c.size1, c.size7, nullptr), c.expect) << (c.size1 ? c.size1 : "(none)") << " " << c.size7;
}

TEST(FontFill, GrowingTextsAreCutToTheField)
{
    std::string base = "A/";
    // The text grows by 2 up to 126 characters, so the resize adds one last digit: 63 ones in 127
    // characters. A two-digit size would make it 63 characters longer.
    while (base.size() + 2 <= 127)
        base += "1 ";
    base.resize(127, '1');
    ASSERT_EQ(base.size(), 127u);
    std::vector<std::string> out = Fill(nullptr, base.c_str(), "A/34", nullptr);
    for (size_t k = 0; k < out.size(); ++k) {
        EXPECT_EQ(out[k].size(), 127u) << k;
        EXPECT_EQ(out[k].compare(0, 2, "A/"), 0);
    }
    // From 1 to 34, size 2 is 1 + (33 + 3) / 6 = 7, one digit for one digit, so nothing is cut; at
    // size 7 the tail is lost.
    EXPECT_EQ(out[0].compare(0, 11, "A/7 7 7 7 7"), 0) << out[0];
    EXPECT_EQ(out[5].compare(0, 14, "A/34 34 34 34 "), 0) << out[5];
}

// The installed fonts as the page reads them.
class InstalledFonts : public PrefsTest {
protected:
    void SetUp() override
    {
        PrefsTest::SetUp();
        // AvailFonts returns how many bytes were lacking, or zero once the list fits, so the
        // buffer grows by that amount and the list is read again from the start.
        LONG bytes = 4096;
        for (;;) {
            buffer.assign(size_t(bytes), 0);
            LONG missing = base->IDiskfont_->AvailFonts(base->IDiskfont_, reinterpret_cast<STRPTR>(buffer.data()),
                                                        bytes, AFF_MEMORY | AFF_DISK);
            if (missing <= 0)
                break;
            bytes += missing;
        }
        // This points into the buffer, which must not be resized afterwards.
        fonts = reinterpret_cast<const AvailFontsHeader *>(buffer.data());
    }
    // The sizes listed for a name, in the list's order.
    std::vector<LONG> Listed(const char *name)
    {
        std::vector<LONG> sizes;
        auto *header = const_cast<AvailFontsHeader *>(fonts);
        for (ULONG i = 0; i < fonts->afh_NumEntries; ++i) {
            const TextAttr &a = AvailFontsEntries(header)[i].af_Attr;
            if (a.ta_Name && std::strcmp(a.ta_Name, name) == 0)
                sizes.push_back(a.ta_YSize);
        }
        return sizes;
    }
    std::vector<IPTR> buffer;  // aligned for the pointers of the entries
    const AvailFontsHeader *fonts = nullptr;
};

// The misc-fixed Latin-1 pixel sizes, read from the font directory itself.
std::vector<LONG> MiscFixedSizes()
{
    std::vector<LONG> sizes;
    // The font names start with a '-', so awk's first piece is empty, and foundry, family and
    // pixel size are pieces 2, 3 and 8. The sort drops repeats, and an absent directory gives no
    // lines, hence an empty result.
    FILE *pipe = popen("awk '{split($2,f,\"-\"); if (f[2]==\"misc\" && f[3]==\"fixed\" && $2 ~ /iso8859-1$/) "
                       "print f[8]}' /usr/share/fonts/X11/misc/fonts.dir 2>/dev/null | sort -nu",
                       "r");
    if (!pipe)
        return sizes;
    long size = 0;
    while (fscanf(pipe, "%ld", &size) == 1)
        sizes.push_back(size);
    pclose(pipe);
    return sizes;
}

TEST_F(InstalledFonts, FixedSizesSnapToTheNearestInstalled)
{
    std::vector<LONG> installed = MiscFixedSizes();
    if (installed.empty())
        GTEST_SKIP() << "no misc-fixed fonts in /usr/share/fonts/X11/misc";
    std::vector<LONG> listed = Listed("fixed.font");
    ASSERT_EQ(std::set<LONG>(listed.begin(), listed.end()), std::set<LONG>(installed.begin(), installed.end()));

    std::vector<std::string> out = Fill(base, "fixed/7", "fixed/20", fonts);
    const LONG linear[5] = {9, 11, 14, 16, 18};
    for (int k = 0; k < 5; ++k) {
        // The strict comparison keeps the earlier entry on a tie: linear 11 is as far from 10 as
        // from 12, so the list's order decides, and the fixed check below accepts both.
        LONG best = -1, distance = 1 << 30;
        for (LONG s : listed) {  // the first listed of the nearest
            if (std::abs(s - linear[k]) < distance) {
                distance = std::abs(s - linear[k]);
                best = s;
            }
        }
        EXPECT_EQ(out[k], "fixed/" + std::to_string(best)) << "linear " << linear[k];
    }
    EXPECT_EQ(out[5], "fixed/20");
    if (installed == std::vector<LONG>{6, 7, 8, 9, 10, 12, 13, 14, 15, 18, 20}) {
        EXPECT_EQ(out[0], "fixed/9");
        EXPECT_TRUE(out[1] == "fixed/10" || out[1] == "fixed/12") << out[1];
        EXPECT_EQ(out[2], "fixed/14");
        EXPECT_EQ(out[3], "fixed/15");
        EXPECT_EQ(out[4], "fixed/18");
    }
}

TEST_F(InstalledFonts, ScalableAndUnknownFamiliesKeepTheLinearSizes)
{
    std::string scalable;
    auto *header = const_cast<AvailFontsHeader *>(fonts);
    for (ULONG i = 0; i < fonts->afh_NumEntries && scalable.empty(); ++i) {
        const struct AvailFonts &entry = AvailFontsEntries(header)[i];
        if ((entry.af_Type & AFF_SCALED) && entry.af_Attr.ta_Name)
            scalable = entry.af_Attr.ta_Name;
    }
    // The suffix ".font" is 5 characters; a shorter name would make the length below wrap round.
    ASSERT_GT(scalable.size(), 5u) << "the list has no scalable family";
    std::string family = scalable.substr(0, scalable.size() - 5);
    std::vector<std::string> expect;
    for (const char *size : {"14", "18", "22", "26", "30", "34"})
        expect.push_back(family + "/" + size + " bold");
    EXPECT_EQ(Fill(base, (family + "/10 bold").c_str(), (family + "/34").c_str(), fonts), expect);
    EXPECT_EQ(Fill(base, "Times/10 bold", "Times/34", fonts),
              (std::vector<std::string>{"Times/14 bold", "Times/18 bold", "Times/22 bold", "Times/26 bold",
                                        "Times/30 bold", "Times/34 bold"}));
    EXPECT_EQ(Fill(base, "Nosuch/7", "Nosuch/30", fonts),
              (std::vector<std::string>{"Nosuch/11", "Nosuch/15", "Nosuch/19", "Nosuch/22", "Nosuch/26", "Nosuch/30"}));
    // The family's name is matched without regard to case.
    std::string snapped = Fill(base, "fixed/7", "fixed/20", fonts)[3];
    EXPECT_EQ(Fill(base, "FIXED/7", "FIXED/20", fonts)[3], "FIXED/" + snapped.substr(6));
}

}  // namespace
}  // namespace prefstest
