// The delimiter-set and case-insensitive string routines. Texts with bytes
// above 0x7F check that the host's signed char changes no result.
#include "support/cvsupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Runs tables of inputs through the string routines and compares results, end pointers and the
// bytes around them. The copying tests fill the destination with 'X' first, so a missing NUL or a
// byte written too far is seen. The routines taking a set treat any of its characters, as well as
// the NUL, as the end of the text. Sizes given to the bounded copies include the terminator.
TEST(StrCSpn, CountsLeadingRunWithoutSetCharacters)
{
    struct Case {
        const char *text, *set;
        ULONG want;
    } cases[] = {
        {"", ";", 0},          {"abc", ";", 3},  {"ab;c", ";", 2},       {";abc", ";", 0},
        {"a b\tc", "\t ", 1},  {"abc", "", 3},   {"x\xE9y", "\xE9", 1},  {"key=value;", "=;", 3},
    };
    // An empty set stops nothing, so "abc" counts to its NUL and gives 3. In "a b\tc" the blank at
    // index 1 ends the run although the tab comes first in the set.
    for (const Case &c : cases)
        EXPECT_EQ(CV_StrCSpn(c.text, c.set), c.want) << c.text;
}

TEST(StrCopyUntil, CopiesUpToEndAndReturnsTheNul)
{
    struct Case {
        const char *source, *set, *want;
    } cases[] = {
        {"name=value", "=", "name"}, {"plain", ";", "plain"}, {";", ";", ""}, {"", ";", ""}, {"a,b;c", ";,", "a"},
    };
    for (const Case &c : cases) {
        char dest[32];
        std::memset(dest, 'X', sizeof dest);
        STRPTR end = CV_StrCopyUntil(dest, c.source, c.set);
        EXPECT_STREQ(dest, c.want) << c.source;
        // The returned pointer is the NUL's address, so a caller can go on writing there without
        // measuring the text again.
        EXPECT_EQ(end, dest + std::strlen(c.want)) << c.source;
        EXPECT_EQ(dest[std::strlen(c.want) + 1], 'X') << c.source;
    }
}

TEST(StrNCopyUntil, WritesAtMostSizeMinusOneCharacters)
{
    struct Case {
        const char *source;
        // The size counts the NUL: for "abcdef;x" a size of 4 leaves room for "abc", while 20 is
        // more than enough and the delimiter ends the copy after six characters.
        ULONG size;
        const char *want;
    } cases[] = {
        {"abcdef;x", 1, ""},  {"abcdef;x", 2, "a"},       {"abcdef;x", 4, "abc"},
        {"abcdef;x", 7, "abcdef"}, {"abcdef;x", 20, "abcdef"}, {"", 5, ""},
    };
    for (const Case &c : cases) {
        char dest[32];
        std::memset(dest, 'X', sizeof dest);
        STRPTR end = CV_StrNCopyUntil(dest, c.source, ";", c.size);
        EXPECT_STREQ(dest, c.want) << c.source << " size " << c.size;
        EXPECT_EQ(end, dest + std::strlen(c.want));
        // Nothing beyond the size given.
        for (size_t i = c.size; i < sizeof dest; ++i)
            ASSERT_EQ(dest[i], 'X') << c.source << " size " << c.size << " at " << i;
    }
    char untouched = 'X';
    // Size 0 has no room even for a NUL, so the routine returns the destination and leaves it
    // unwritten.
    EXPECT_EQ(CV_StrNCopyUntil(&untouched, "abc", ";", 0), &untouched);
    EXPECT_EQ(untouched, 'X');
}

TEST(StrCmpUntil, EndsAtNulOrSetCharacter)
{
    struct Case {
        const char *a, *b, *set;
        // Once both texts have ended, by NUL or by delimiter, the result is 0. Otherwise it is the
        // difference of the first unequal characters: "ab" against "abc" gives 0 - 'c', and
        // "abc;x" against "abcd" gives ';' - 'd', the delimiter counting with its own value.
        LONG want;
    } cases[] = {
        {"abc;x", "abc", ";", 0},
        {"abc", "abc;x", ";", 0},
        {"ab", "abc", ";", -'c'},
        {"abc", "ab", ";", 'c'},
        {"abc;x", "abcd", ";", ';' - 'd'},
        {"abd", "abc", ";", 1},
        {"", "", ";", 0},
        {";", "", ";", 0},
        {"Abc", "abc", ";", 'A' - 'a'},
        // Bytes above 0x7F compare as the target's unsigned char.
        {"\xE9", "e", ";", 0xE9 - 'e'},
        {"a=1", "a=2", "=", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CV_StrCmpUntil(c.a, c.b, c.set), c.want) << c.a << " vs " << c.b;
}

TEST(StrICmpUntil, ComparesLoweredCharacters)
{
    struct Case {
        const char *a, *b, *set;
        // The difference is taken after lowering, so "ABC" against "abd" gives 'c' - 'd' and not
        // 'C' - 'd'.
        LONG want;
    } cases[] = {
        {"Content-Type;x", "content-type", ";", 0},
        {"ABC", "abd", ";", 'c' - 'd'},
        {"AB", "abc", ";", -'c'},
        // The end test sees the lowered character: 'X' lowers to 'x', a delimiter.
        {"aXb", "a", "x", 0},
        {"\xE9", "E", ";", 0xE9 - 'e'},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CV_StrICmpUntil(c.a, c.b, c.set), c.want) << c.a << " vs " << c.b;
}

TEST(StrPBrk, FindsFirstSetCharacter)
{
    const char text[] = "path/to?query#frag";
    EXPECT_EQ(CV_StrPBrk(text, "?#"), text + 7);
    EXPECT_EQ(CV_StrPBrk(text, "#"), text + 13);
    EXPECT_EQ(CV_StrPBrk(text, "!"), nullptr);
    EXPECT_EQ(CV_StrPBrk(text, ""), nullptr);
    EXPECT_EQ(CV_StrPBrk("", "abc"), nullptr);
    // The set character and the text byte have to be widened alike. If only one were
    // sign-extended, 0xE9 would never match itself.
    const char high[] = "ab\xE9";
    EXPECT_EQ(CV_StrPBrk(high, "\xE9"), high + 2);
}

TEST(StrIStr, FindsFirstCaseInsensitiveMatch)
{
    struct Case {
        const char *text, *pattern;
        // Two rows need the search to restart one character after a failed start, not after the
        // failed run: "AAB" is found in "aaab" at 1, and "abc" in "xxAbAbc" at 4, after "AbA"
        // fails at 2. An empty pattern matches at 0, even in an empty text.
        long at;  // -1: not found
    } cases[] = {
        {"Content-Type", "content-type", 0},
        {"Hello", "HELLO", 0},
        {"ab", "abc", -1},
        {"", "a", -1},
        {"abc", "", 0},
        {"", "", 0},
        {"xxAbAbc", "abc", 4},
        {"charset=UTF-8", "utf-8", 8},
        {"aaab", "AAB", 1},
        {"nothing", "else", -1},
        {"text/HTML", "html", 5},
    };
    for (const Case &c : cases) {
        STRPTR found = CV_StrIStr(c.text, c.pattern);
        if (c.at < 0)
            EXPECT_EQ(found, nullptr) << c.text << " / " << c.pattern;
        else
            EXPECT_EQ(found, c.text + c.at) << c.text << " / " << c.pattern;
    }
}

TEST(StrLower, LowersInPlace)
{
    // An array rather than a pointer to a literal, since the routine writes into its argument.
    char text[] = "MiXeD Case 123 \xC9";
    CV_StrLower(text);
    // The C locale leaves bytes above 0x7F alone.
    EXPECT_STREQ(text, "mixed case 123 \xC9");
    char empty[] = "";
    CV_StrLower(empty);
    EXPECT_STREQ(empty, "");
}

TEST(StrNCopy, AlwaysTerminatesWithinSize)
{
    struct Case {
        const char *source;
        LONG size;
        const char *want;  // NULL: nothing written
        // The result counts the bytes written, NUL included: "ab" gives 3 with size 10 but 2 with
        // size 2, where only "a" fits. Sizes of zero or less give 0.
        LONG result;
    } cases[] = {
        {"ab", 0, nullptr, 0}, {"ab", -3, nullptr, 0}, {"ab", 1, "", 1},       {"ab", 2, "a", 2},
        {"ab", 3, "ab", 3},    {"ab", 10, "ab", 3},    {"", 5, "", 1},         {"abcdef", 4, "abc", 4},
    };
    for (const Case &c : cases) {
        char dest[16];
        std::memset(dest, 'X', sizeof dest);
        EXPECT_EQ(CV_StrNCopy(dest, c.source, c.size), c.result) << c.source << " size " << c.size;
        // Nothing was written here, so dest is all fill with no NUL and must not reach the string
        // comparison below.
        if (!c.want) {
            EXPECT_EQ(dest[0], 'X');
            continue;
        }
        EXPECT_STREQ(dest, c.want);
        for (size_t i = static_cast<size_t>(c.size); i < sizeof dest; ++i)
            ASSERT_EQ(dest[i], 'X') << c.source << " size " << c.size << " at " << i;
    }
}

TEST(StrCopyEnd, ReturnsNulForChaining)
{
    char dest[32];
    STRPTR end = CV_StrCopyEnd(dest, "one");
    EXPECT_EQ(end, dest + 3);
    end = CV_StrCopyEnd(end, ", two");
    // Appending an empty text rewrites the NUL in place, so the end stays at 3 + 5 = 8.
    end = CV_StrCopyEnd(end, "");
    EXPECT_EQ(end, dest + 8);
    EXPECT_STREQ(dest, "one, two");
}

}  // namespace
