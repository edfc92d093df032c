// Character classes and case of ISO-8859-1, whatever the process locale.
#include "locale/locale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

// The class letters: u upper, l lower, a alpha, d digit, s space, p print,
// . punctuation.
std::string Classes(ULONG c)
{
    std::string s;
    // The order of these tests fixes the order of the letters: 'A' gives "uap", so the table has
    // to spell its strings the same way.
    if (IsUpper(c)) s += 'u';
    if (IsLower(c)) s += 'l';
    if (IsAlpha(c)) s += 'a';
    if (IsDigit(c)) s += 'd';
    if (IsSpace(c)) s += 's';
    if (IsPrint(c)) s += 'p';
    if (IsPunct(c)) s += '.';
    return s;
}

// One code with its class letters and what ToLower and ToUpper return for it. A code without a
// partner in the other case maps to itself.
struct CharCase {
    ULONG c;
    const char *classes;
    ULONG lower, upper;
};

const CharCase kCases[] = {
    {'A', "uap", 'a', 'A'},
    {'z', "lap", 'z', 'Z'},
    {'5', "dp", '5', '5'},
    {' ', "sp", ' ', ' '},
    {'\t', "s", '\t', '\t'},
    {'\n', "s", '\n', '\n'},
    {'\r', "s", '\r', '\r'},
    {'-', "p.", '-', '-'},
    {'_', "p.", '_', '_'},
    {'~', "p.", '~', '~'},
    {0x00, "", 0x00, 0x00},
    {0x1B, "", 0x1B, 0x1B},
    {0x7F, "", 0x7F, 0x7F},
    {0x85, "", 0x85, 0x85},   // C1 controls print nothing
    {0x9B, "", 0x9B, 0x9B},
    {0xA0, "p", 0xA0, 0xA0},  // no-break space: printing, not a separator
    {0xA1, "p.", 0xA1, 0xA1},
    {0xA9, "p.", 0xA9, 0xA9},
    {0xAA, "ap", 0xAA, 0xAA},  // ª: a letter without case
    {0xAD, "p.", 0xAD, 0xAD},
    {0xB5, "lap", 0xB5, 0xB5},  // µ has no upper case here
    {0xBA, "ap", 0xBA, 0xBA},
    {0xBF, "p.", 0xBF, 0xBF},
    {0xC0, "uap", 0xE0, 0xC0},
    {0xC9, "uap", 0xE9, 0xC9},
    {0xD6, "uap", 0xF6, 0xD6},
    {0xD7, "p.", 0xD7, 0xD7},  // ×
    {0xD8, "uap", 0xF8, 0xD8},
    {0xDE, "uap", 0xFE, 0xDE},
    {0xDF, "lap", 0xDF, 0xDF},  // ß
    {0xE9, "lap", 0xE9, 0xC9},
    {0xF7, "p.", 0xF7, 0xF7},  // ÷
    {0xFE, "lap", 0xFE, 0xDE},
    {0xFF, "lap", 0xFF, 0xFF},  // ÿ
    {0x100, "", 0x100, 0x100},  // beyond the set: nothing, unchanged
    {0xFFFFFFE9u, "", 0xFFFFFFE9u, 0xFFFFFFE9u},  // a sign-extended é is no é
};

// Kept apart from the tests because it runs once under the locale the process starts with and
// again under several others.
void ExpectTable()
{
    for (const CharCase &c : kCases) {
        EXPECT_EQ(Classes(c.c), c.classes) << "0x" << std::hex << c.c;
        EXPECT_EQ(ToLower(c.c), c.lower) << "0x" << std::hex << c.c;
        EXPECT_EQ(ToUpper(c.c), c.upper) << "0x" << std::hex << c.c;
        // IsAlNum has no letter in the table, so it is held against the two classes it joins. The
        // cast to bool lets a nonzero result other than 1 compare equal to true.
        EXPECT_EQ(bool(IsAlNum(c.c)), IsAlpha(c.c) || IsDigit(c.c)) << "0x" << std::hex << c.c;
    }
}

TEST(Locale, Latin1Table)
{
    ExpectTable();
}

TEST(Locale, CaseMappingPairsUpAllLetters)
{
    int upper = 0, lower = 0;
    for (ULONG c = 0; c < 256; ++c) {
        if (IsUpper(c)) {
            ++upper;
            // An upper case letter must have a lower case partner that leads back to it: 0xC0 goes
            // to 0xE0 and returns to 0xC0.
            EXPECT_TRUE(IsLower(ToLower(c))) << c;
            EXPECT_EQ(ToUpper(ToLower(c)), c) << c;
        }
        // The second condition passes over lower case letters that have no capital in the set,
        // such as 0xDF, which ToUpper leaves alone.
        if (IsLower(c) && ToUpper(c) != c) {
            EXPECT_EQ(ToLower(ToUpper(c)), c) << c;
        }
        if (IsLower(c))
            ++lower;
        if (!IsAlpha(c)) {
            EXPECT_TRUE(ToLower(c) == c && ToUpper(c) == c) << c;
        }
        if (IsPunct(c)) {
            EXPECT_TRUE(IsPrint(c) && !IsAlNum(c) && !IsSpace(c)) << c;
        }
    }
    // 26 ASCII letters and the 31 codes from 0xC0 to 0xDE less the multiplication sign 0xD7, which
    // makes 30.
    EXPECT_EQ(upper, 26 + 30);
    // The same count for 0xE0 to 0xFE without the division sign 0xF7, and three letters without a
    // capital here: 0xB5, 0xDF and 0xFF.
    EXPECT_EQ(lower, 26 + 30 + 3);
}

TEST(Locale, TheProcessLocaleChangesNothing)
{
    const char *saved = setlocale(LC_ALL, nullptr);
    // Later calls of setlocale may overwrite the string it returned, so the name is copied before
    // the loop changes the locale.
    std::string keep = saved ? saved : "C";
    for (const char *name : {"C.UTF-8", "en_US.ISO-8859-1", "de_DE.UTF-8", "POSIX"}) {
        // A locale that is not installed makes setlocale return null and change nothing; it is
        // skipped, not counted as a failure.
        if (!setlocale(LC_ALL, name))
            continue;
        SCOPED_TRACE(name);
        ExpectTable();
    }
    // The locale belongs to the whole process, so it is put back for the tests that follow. The
    // EXPECT checks in ExpectTable do not end the test early, so a mismatch still reaches this
    // line.
    setlocale(LC_ALL, keep.c_str());
}

}  // namespace
