// The keyboard: cursor and MUI keys with their edges, deleting, typing
// (Latin-1 and dead keys), and keys that leave the field.
#include "field_fixture.h"
#include "keys.h"

namespace fieldtest {
namespace {

struct KeyCase {
    const char *before;
    const char *keys;
    const char *after;
};

class Keys : public FieldTest {};

TEST_F(Keys, TableOfMovesEditsAndTyping)
{
    // A field of 10 columns and 4 rows: "aaaaaa bbbbbb cccc" wraps after each space.
    const KeyCase cases[] = {
        // Moves and their edges (nothing moves, no beep).
        {"ab|c", "Left", "a|bc"},
        {"|abc", "Left", "|abc"},
        {"abc|", "Right", "abc|"},
        {"ab\n|cd", "Left", "ab|\ncd"},
        {"ab|\ncd", "Right", "ab\n|cd"},
        {"a|bc\ndefg", "Down", "abc\nd|efg"},
        {"abcd\nx|y", "Up", "a|bcd\nxy"},
        {"abc|d\nxy", "Down", "abcd\nxy|"},
        {"a|b", "Up", "a|b"},
        {"a|b", "Down", "a|b"},
        {"one two|", "S-Left", "one |two"},
        {"one |two", "S-Left", "|one two"},
        {"o|ne two", "S-Right", "one |two"},
        {"one |two", "S-Right", "one two|"},
        {"ab|cd", "C-Left", "|abcd"},
        {"ab|cd\nef", "C-Right", "abcd|\nef"},
        {"|ab", "C-Left", "|ab"},
        {"ab\ncd\ne|f", "C-Up", "a|b\ncd\nef"},
        {"a|b\ncd\nef", "C-Down", "ab\ncd\ne|f"},
        {"a|b\ncd\nef", "End", "ab\ncd\ne|f"},
        {"ab\ncd\ne|f", "Home", "a|b\ncd\nef"},
        // Soft-wrapped lines: the break space is the upper row's last position.
        {"aaaaaa |bbbbbb cccc", "Left", "aaaaaa| bbbbbb cccc"},
        {"aa|aaaa bbbbbb cccc", "C-Right", "aaaaaa| bbbbbb cccc"},
        {"aa|aaaa bbbbbb cccc", "Down", "aaaaaa bb|bbbb cccc"},
        // Deleting.
        {"ab|c", "BS", "a|c"},
        {"|abc", "BS", "|abc"},
        {"ab|c", "Del", "ab|"},
        {"abc|", "Del", "abc|"},
        {"ab\n|cd", "BS", "ab|cd"},
        {"xy\nab|cd", "S-BS", "xy\n|cd"},
        {"xy\n|cd", "S-BS", "xy\n|cd"},
        {"a|bc\nd", "S-Del", "a|\nd"},
        {"abc|\nd", "S-Del", "abc|\nd"},
        {"aaaaaa b|bbbbb cccc", "S-Del", "aaaaaa b| cccc"},
        {"a[bc|d", "BS", "a|d"},
        {"a|bc[d", "Del", "a|d"},
        // Typing, over a selection too.
        {"a|c", "'b'", "ab|c"},
        {"a[bc|d", "'x'", "ax|d"},
        {"ab|", "Ret", "ab\n|"},
        {"|", "'Hello,_world!'", "Hello, world!|"},
        {"|", "'\xe9\xfc\xf1\xe5\xdf'", "\xe9\xfc\xf1\xe5\xdf|"},  // dead keys and Alt letters
        {"a|b", "Tab", "a|b"},
        {"a|b", "Esc", "a|b"},
        // A move drops a shown selection.
        {"a[bc|d", "Right", "abcd|"},
        {"a[bc|d", "S-Right", "abcd|"},
    };
    Open("", 10, 4, true);
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(std::string("\"") + c.before + "\" + " + c.keys);
        SetMarked(c.before);
        ASSERT_EQ(CV_GetAttr(tw.window, MUIA_Window_ActiveObject), reinterpret_cast<IPTR>(area));
        ULONG beeps = DisplayBeepCount();
        ASSERT_TRUE(PressAll(c.keys));
        EXPECT_EQ(Marked(), c.after);
        EXPECT_EQ(DisplayBeepCount(), beeps);
        SetAttrs(tw.window, MUIA_Window_ActiveObject, area);
    }
}

TEST_F(Keys, PagesMoveThreeQuartersOfTheVisibleRows)
{
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "line\n";
    Open(text, 10, 8, true);
    ASSERT_EQ(data->VisibleRows, 8);
    MuiTestKey(RAWKEY_PAGEDOWN);
    EXPECT_EQ(data->PendingLine, 6);
    MuiTestKey(RAWKEY_CRSRDOWN, IEQUALIFIER_LSHIFT);  // the MUI key of a page
    EXPECT_EQ(data->PendingLine, 12);
    // The view followed the cursor: its row is the last visible one.
    EXPECT_EQ(data->ScrollY, (12 + 1 - 8) * data->CellHeight);
    EXPECT_EQ(LONG(CV_GetAttr(data->VertBar, MUIA_Prop_First)), data->ScrollY);
    MuiTestKey(RAWKEY_PAGEUP);
    EXPECT_EQ(data->PendingLine, 6);
}

TEST_F(Keys, TabLeavesTheFieldAndTakesItsShortcutsAlong)
{
    Open("text", 10, 3, true);
    EXPECT_EQ(CV_GetAttr(field, MUIA_CVTextEditField_Active), 1u);
    EXPECT_NE(data->CxObject, nullptr);
    MuiTestKey(RAWKEY_TAB);
    EXPECT_NE(CV_GetAttr(tw.window, MUIA_Window_ActiveObject), reinterpret_cast<IPTR>(area));
    EXPECT_EQ(CV_GetAttr(field, MUIA_CVTextEditField_Active), 0u);
    EXPECT_EQ(data->CxObject, nullptr);
    EXPECT_FALSE(data->EventHandler.ehn_Events & IDCMP_RAWKEY);
    EXPECT_EQ(Text(), "text");
}

}  // namespace
}  // namespace fieldtest
