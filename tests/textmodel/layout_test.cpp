// Normalising copies of whole texts and the soft-wrapped line layout.
#include "model_fixture.h"

#include <random>

namespace {

using Layout = ModelTest;

TEST(CharMap, ControlBytesBecomeSpacesOthersStay)
{
    for (int c = 0; c < 256; ++c) {
        bool blank = (c >= 1 && c <= 9) || c == 11 || c == 12 || (c >= 14 && c <= 31) || c == 127;
        EXPECT_EQ(TextEditCharMap[c], blank ? 32 : c) << "byte " << c;
    }
}

TEST_F(Layout, WrapsAfterTheLastBreakPointOfTheRow)
{
    struct Case {
        const char *text;
        LONG columns;
        std::vector<std::string> lines;
        LONG longest;
    } cases[] = {
        {"", 80, {""}, 1},
        {"a b", 2, {"a ", "b"}, 2},
        {"abcdef", 2, {"abcdef"}, 7},              // no break point: one line
        {"-abc def", 2, {"-abc ", "def"}, 5},      // a leading hyphen is no break point
        {"hello world foo", 8, {"hello ", "world ", "foo"}, 6},
        {"well-known fact", 7, {"well-", "known ", "fact"}, 6},
        {"one two", 7, {"one ", "two"}, 4},        // the NUL needs a cell of its own
        {"one two", 8, {"one two"}, 8},
        {"ab\ncd\n", 80, {"ab\n", "cd\n", ""}, 3},
        {"\n\n", 2, {"\n", "\n", ""}, 1},
        {"ab \nc", 3, {"ab ", "\n", "c"}, 3},      // the break falls right before the LF
        {"ab ", 3, {"ab ", ""}, 3},
        {"a bbbbbbbb c", 4, {"a ", "bbbbbbbb ", "c"}, 9},
        {" x y", 2, {" x ", "y"}, 3},
        {"\xe9t\xe9 \xe0 la plage", 6, {"\xe9t\xe9 \xe0 ", "la ", "plage"}, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" at " << c.columns);
        Load(c.text, c.columns);
        ExpectInvariants();
        EXPECT_EQ(Lines(), c.lines);
        EXPECT_EQ(data.LongestLine, c.longest);
        EXPECT_EQ(data.LayoutColumns, c.columns);
    }
}

TEST_F(Layout, EmptyTextHasOneLineAndATableOf27ZeroedEntries)
{
    Load("");
    EXPECT_EQ(data.LineCount, 1);
    EXPECT_EQ(data.LongestLine, 1);
    EXPECT_EQ(TableEntries(data.Lines), 27u);
    EXPECT_EQ(data.Lines[0], data.Buffer);
    EXPECT_EQ(data.Lines[1], data.Buffer + 1);
    for (int i = 2; i < 27; ++i)
        EXPECT_EQ(data.Lines[i], nullptr) << i;
}

TEST_F(Layout, BelowTwoColumnsTheLastWidthStaysButFollowsTheNewText)
{
    Load("aa bb cc", 4);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"aa ", "bb ", "cc"}));
    for (LONG narrow : {1, 0, -3}) {
        data.VisibleColumns = narrow;
        // The old table points into the buffer SetText frees.
        ASSERT_EQ(TextEditArea_SetText(&data, "xx yy"), 1);
        TextEditArea_Layout(&data);
        ExpectInvariants();
        EXPECT_EQ(Lines(), (std::vector<std::string>{"xx ", "yy"}));
        EXPECT_EQ(data.LayoutColumns, 4);
    }
}

TEST_F(Layout, NeverLaidOutAndTooNarrowGivesNoTable)
{
    data.VisibleColumns = 1;
    ASSERT_EQ(TextEditArea_SetText(&data, "abc"), 1);
    TextEditArea_Layout(&data);
    EXPECT_EQ(data.Lines, nullptr);
    EXPECT_EQ(TextEditArea_InsertText(nullptr, &data, "x"), 0);
    EXPECT_EQ(TextEditArea_DeleteText(nullptr, &data, 1), 0);
    EXPECT_EQ(Text(), "abc");
}

// Random texts at many widths: the lines give the text back, the table fits
// its block, hard lines end at each LF, and a soft line ends at a break point
// and is only wider than the row when it has no earlier break point.
TEST_F(Layout, RandomTextsAtManyWidthsKeepTheTableSound)
{
    std::mt19937 rng(20240611);
    const char alphabet[] = "aaaabbbc  -\n\xe9";
    for (int round = 0; round < 400; ++round) {
        std::string text;
        size_t length = rng() % (round < 200 ? 60 : 900);
        for (size_t i = 0; i < length; ++i)
            text += alphabet[rng() % (sizeof alphabet - 1)];
        // Long runs of break points and of letters.
        if (round % 7 == 0)
            text += std::string(rng() % 50, round % 2 ? '-' : 'z');
        LONG columns = LONG(2 + rng() % 40);
        SCOPED_TRACE(testing::Message() << "round " << round << " columns " << columns);
        Load(text, columns);
        ExpectInvariants();

        std::string joined;
        for (const std::string &line : Lines())
            joined += line;
        ASSERT_EQ(joined, text);

        for (LONG i = 0; i < data.LineCount; ++i) {
            CONST_STRPTR start = data.Lines[i];
            LONG width = LONG(data.Lines[i + 1] - start);
            char last = start[width - 1];
            if (last == '\n' || last == '\0')
                continue;
            ASSERT_TRUE(last == ' ' || last == '-') << "soft line " << i << " ends in '" << last << "'";
            if (width > columns) {
                // Wider than the row only for a word that had no break point.
                for (LONG j = 1; j < width - 1; ++j)
                    ASSERT_FALSE(start[j] == ' ' || start[j] == '-') << "line " << i << " could break at " << j;
            }
        }
    }
}

TEST_F(Layout, NormalisesLineEndsAndControlBytesOfWholeTexts)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {"x\r\ny", "x\ny"},
        {"a\rb", "a\nb"},
        {"\r\r\n\n", "\n\n\n"},
        {"\n\r", "\n\n"},
        {std::string("t\tb\x07" "d\x7f" "e\x1b", 8), "t b d e "},
        {"\xe9\xa0\xff\x80", "\xe9\xa0\xff\x80"},  // Latin-1 and the C1 range stay
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        Load(c.in);
        EXPECT_EQ(Text(), c.out);
        EXPECT_EQ(data.Length, c.out.size());
        EXPECT_EQ(data.Capacity, c.in.size() + 256);
        ExpectInvariants();
    }
}

TEST_F(Layout, NullContentsAreTheEmptyText)
{
    TextEditArea_SetContents(nullptr, &data, nullptr);
    ExpectInvariants();
    EXPECT_EQ(Text(), "");
    EXPECT_EQ(data.LineCount, 1);
}

TEST_F(Layout, SetTextKeepsTheCursorOffsetWithinTheNewText)
{
    Load("0123456789");
    MoveTo(7);
    Load("abcdefghij-long");
    EXPECT_EQ(Offset(), 7u);
    Load("abc");
    EXPECT_EQ(Offset(), 3u);
}

}  // namespace
