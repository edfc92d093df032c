// The order of the type list: a total order, so that a list loads the same
// way from every starting order and an untouched list applies as unchanged.
#include "mime_fixture.h"

#include <algorithm>

namespace mimetest {
namespace {

using MimeOrderTest = MimePageTest;

// Reduces a comparison result to -1, 0 or 1. The table below fixes only which line comes first, so
// any negative or positive size from the hook counts the same.
LONG Sign(LONG v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

TEST_F(MimeOrderTest, PairsCompareAsTheListShowsThem)
{
    Load();
    CVPlugin plugin{};
    struct Case {
        const char *inserted;
        bool insertedPlugin;
        const char *other;
        bool otherPlugin;
        // Below zero puts the inserted line above the other one, above zero puts it below, and 0
        // means both rank equal.
        LONG sign;
    } cases[] = {
        {"image/png", false, "image/x-png", false, -1},
        {"image/x-png", false, "image/png", false, 1},
        {"image/x-png", false, "image/*", false, -1},
        {"image/png", false, "image/*", false, -1},
        {"image/*", false, "image/zzz", false, 1},
        {"text/html", false, "text/html", true, -1},
        {"text/html", true, "text/html", false, 1},
        {"TEXT/HTML", false, "text/html", false, 0},
        {"text/html", false, "text/htmlx", false, -1},
        {"image/png", false, "text/css", false, -1},
        {"text/css", false, "*/html", false, -1},
        {"image/png", false, "*/html", false, -1},
        {"text/a*", false, "text/b", false, -1},
        {"text/a*", false, "text/*", false, -1},
        {"text/b", false, "text/*", false, -1},
    };
    for (const Case &c : cases) {
        MimeTypeEntry a = UserLine(c.inserted), b = UserLine(c.other);
        // A plugin's line shows its type behind a two-byte prefix, so the hook has to rank
        // "text/html" by the text after it.
        auto mark = [&](MimeTypeEntry &line, bool isPlugin) {
            if (!isPlugin)
                return;
            line.Plugin = &plugin;
            // The literal is split so that the hex escape ends before the 8. The joined text is
            // built apart because it is copied back over the buffer it was read from.
            std::string text = std::string("\x1b" "8") + line.Type;
            CV_StrNCopy(line.Type, text.c_str(), LONG(MIME_TEXT));
        };
        mark(a, c.insertedPlugin);
        mark(b, c.otherPlugin);
        LONG got = LONG(MimeTypes_CompareHook(&page->CompareHook, &a, &b));
        EXPECT_EQ(Sign(got), c.sign) << c.inserted << (c.insertedPlugin ? " (plugin)" : "") << " vs " << c.other
                                     << (c.otherPlugin ? " (plugin)" : "");
    }
}

// Sets whose order the wildcard used to make depend on the order they came in.
TEST_F(MimeOrderTest, EveryStartingOrderLoadsTheSameAndAppliesStable)
{
    const std::vector<std::vector<std::string>> sets = {
        {"image/png", "text/css", "*/html"},
        {"text/a*", "text/b", "text/*"},
    };
    for (const auto &set : sets) {
        std::vector<std::string> start = set;
        // next_permutation stops after the highest order, so only a sorted start walks through all
        // six orders of three types.
        std::sort(start.begin(), start.end());
        std::vector<std::string> first;
        do {
            std::vector<TypeRow> rows;
            for (const std::string &t : start)
                rows.push_back({t, "", "", "%f", "\x01", 1});
            SetTypes(rows);
            Load();
            std::vector<std::string> order = Types();
            if (first.empty())
                first = order;
            EXPECT_EQ(order, first) << "from " << start[0] << " " << start[1] << " " << start[2];
            // A start that already stands in list order leaves nothing to apply; any other start
            // must store its new order, reported as 0x2.
            if (ToPrefs() != 0)
                ASSERT_EQ(Apply(), 0x2u);
            // The second load reads back what was just applied, so its order must hold and there
            // must be nothing left to store.
            Load();
            EXPECT_EQ(Types(), first);
            EXPECT_EQ(ToPrefs(), 0u) << "from " << start[0] << " " << start[1] << " " << start[2];
        } while (std::next_permutation(start.begin(), start.end()));
    }
}

}  // namespace
}  // namespace mimetest
