// The machine's fonts as the system's own tools list and resolve them (native
// lane): AvailFonts against fc-list and fonts.dir, OpenDiskFont against
// fc-match.
#include "diskfont/diskfont.h"
#include "graphics/text.h"
#include "tests/common/peers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What AvailFonts should list, worked out from the system's files and tools.
std::vector<std::pair<std::string, UWORD>> Expected()
{
    std::set<int> sizes;
    std::ifstream dir("/usr/share/fonts/X11/misc/fonts.dir");
    std::regex fixed(R"(^\S+ -misc-fixed-[^-]*-[^-]*-[^-]*-[^-]*-(\d+)-.*-iso8859-1$)");
    for (std::string line; std::getline(dir, line);) {
        std::smatch m;
        if (std::regex_match(line, m, fixed))
            sizes.insert(std::stoi(m[1]));
    }
    std::string out;
    EXPECT_EQ(cvtest::RunCommand("fc-list : family", &out), 0);
    std::set<std::string> families;
    std::stringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::stringstream parts(line);
        for (std::string f; std::getline(parts, f, ',');)
            if (!f.empty())
                families.insert(f);
    }
    std::vector<std::pair<std::string, UWORD>> list;
    for (int s : sizes)
        list.push_back({"fixed.font", UWORD(s)});
    for (const std::string &f : families)
        for (UWORD s = 6; s <= 72; ++s)
            list.push_back({f + ".font", s});
    return list;
}

TEST(MachineFonts, AvailFontsListsWhatFontsDirAndFcListHoldInOrder)
{
    auto expected = Expected();
    ASSERT_GT(expected.size(), 11u);
    // Grown from 16 bytes by what each call says is missing, as the fonts
    // page does.
    std::vector<IPTR> storage(16 / sizeof(IPTR));
    int calls = 0;
    for (LONG more; (more = AvailFonts(reinterpret_cast<STRPTR>(storage.data()), LONG(storage.size() * sizeof(IPTR)),
                                       AFF_MEMORY | AFF_DISK)) > 0;) {
        ASSERT_LT(++calls, 3) << "a regrown buffer must be enough";
        storage.resize(storage.size() + (size_t(more) + sizeof(IPTR) - 1) / sizeof(IPTR));
    }
    EXPECT_EQ(calls, 1);
    auto *header = reinterpret_cast<AvailFontsHeader *>(storage.data());
    std::vector<std::pair<std::string, UWORD>> listed;
    for (UWORD i = 0; i < header->afh_NumEntries; ++i) {
        const struct AvailFonts &e = AvailFontsEntries(header)[i];
        listed.push_back({e.af_Attr.ta_Name, e.af_Attr.ta_YSize});
    }
    EXPECT_EQ(listed, expected);
}

TEST(MachineFonts, FamiliesOpenTheFilesFcMatchNames)
{
    struct Case {
        const char *name, *query;
        UBYTE style;
    } cases[] = {
        {"Times.font", "Times:bold:italic", FSF_BOLD | FSF_ITALIC},
        {"Times.font", "Times", FS_NORMAL},
        {"times.font", "Times:bold", FSF_BOLD},
        {"DejaVu Sans.font", "DejaVu Sans:italic", FSF_ITALIC},
        {"Nimbus Mono PS.font", "Nimbus Mono PS:bold", FSF_BOLD},
    };
    size_t live = LiveFonts();
    for (const Case &c : cases) {
        std::string file;
        ASSERT_EQ(cvtest::RunCommand(std::string("fc-match -f '%{file}' '") + c.query + "'", &file), 0);
        TextAttr ta = {c.name, 13, c.style, 0};
        TextFont *f = OpenDiskFont(&ta);
        ASSERT_NE(f, nullptr) << c.name;
        EXPECT_STREQ(TextFontFile(f), file.c_str()) << c.query;
        EXPECT_EQ(f->tf_Style, c.style) << c.query;
        EXPECT_EQ(f->tf_YSize, 13) << c.query;
        EXPECT_STREQ(f->tf_Name, c.name);
        CloseFont(f);
    }
    // A name fontconfig only answers with its general fallback opens nothing.
    TextAttr none = {"No Such Family.font", 13, FS_NORMAL, 0};
    EXPECT_EQ(OpenDiskFont(&none), nullptr);
    EXPECT_EQ(LiveFonts(), live);
}

// The topmost row a character sets when drawn in the font, or -1.
int TopRow(TextFont *font, UBYTE c)
{
    Screen *screen = CreateScreen(SCREENKIND_PAL8, 64, 64);
    RastPort &rp = screen->RastPort;
    SetABPenDrMd(&rp, 0, 0, JAM1);
    RectFill(&rp, 0, 0, 63, 63);
    SetFont(&rp, font);
    SetAPen(&rp, 1);
    Move(&rp, 4, 4 + font->tf_Baseline);
    char s = char(c);
    Text(&rp, reinterpret_cast<CONST_STRPTR>(&s), 1);
    int top = -1;
    for (int y = 0; y < 64 && top < 0; ++y)
        for (int x = 0; x < 64; ++x)
            if (ReadPixel(&rp, x, y) == 1) {
                top = y;
                break;
            }
    DeleteScreen(screen);
    return top;
}

// Fonts whose ascender is that of plain capitals keep the accents of
// accented ones: the cell takes them in.
TEST(MachineFonts, AccentedCapitalsKeepTheirAccents)
{
    for (const char *name : {"Nimbus Sans.font", "Nimbus Roman.font", "Lato.font", "DejaVu Sans.font", "C059.font"}) {
        TextAttr ta = {name, 18, FS_NORMAL, 0};
        TextFont *f = OpenDiskFont(&ta);
        if (!f)
            continue;  // not installed here
        EXPECT_EQ(f->tf_YSize, 18) << name;
        int plain = TopRow(f, 'A'), dotted = TopRow(f, 0xC4), ring = TopRow(f, 0xC5);
        ASSERT_GE(plain, 0) << name;
        EXPECT_LT(dotted, plain) << name << ": the diaeresis of \xc4 is lost";
        EXPECT_LT(ring, plain) << name << ": the ring of \xc5 is lost";
        EXPECT_GE(dotted, 4) << name << ": drawn above its cell";
        CloseFont(f);
    }
}

}  // namespace
