// The machine's fonts as the system's own tools list and resolve them (native
// lane): AvailFonts against fc-list and fonts.dir, OpenDiskFont against
// fc-match.
#include "diskfont/diskfont.h"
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

}  // namespace
