// What the field shows, read back by the screen reader: wrapped text, a
// selection, both cursor looks, and a long random run of keys and mouse
// events after which the update redraws show what a full redraw shows.
#include "field_fixture.h"
#include "keys.h"

#include <random>

namespace fieldtest {
namespace {

class Screen_ : public FieldTest {};

TEST_F(Screen_, WrappedTextSelectionAndBothCursorLooks)
{
    // "the lazy dog" is exactly 12 characters, but the last line also counts its NUL, which makes
    // 13. So "dog" wraps to a fifth row, below the four shown.
    Open("The quick brown fox jumps over the lazy dog", 12, 4, false);
    auto dump = Screen();
    EXPECT_EQ(dump.Text(), "The quick   \nbrown fox   \njumps over  \nthe lazy    ");
    EXPECT_EQ(dump.Looks(), "I           \n            \n            \n            ");
    SetAttrs(tw.window, MUIA_Window_ActiveObject, area);
    EXPECT_EQ(Screen().Looks(), "A           \n            \n            \n            ");
    // From offset 4 to offset 13, the end not included: "quick " gives six selected cells on the
    // first row and "bro" three on the second.
    MuiTestDrag(tw.window, CellX(4), CellY(0), CellX(3), CellY(1));
    dump = Screen();
    EXPECT_EQ(dump.Text(), "The quick   \nbrown fox   \njumps over  \nthe lazy    ");
    // The selection hides the cursor; the break spaces are part of it.
    EXPECT_EQ(dump.Looks(), "    ssssss  \nsss         \n            \n            ");
    // The drag left the cursor at column 3 of the second row. The key drops the selection and
    // moves on from there, to column 4.
    MuiTestKey(RAWKEY_CRSRRIGHT);
    EXPECT_EQ(Screen().Looks(), "            \n    A       \n            \n            ");
}

TEST_F(Screen_, DrawingDisabledDrawsNothingUntilEnabledAndRedrawn)
{
    Open("abc", 12, 2, true);
    SetAttrs(field, MUIA_CVTextEditField_DrawEnabled, FALSE);
    // Typing still changes the text while drawing is off; the last check finds it in front of
    // "abc".
    MuiTestType("xyz");
    EXPECT_EQ(Screen().Text().substr(0, 6), "abc   ");
    SetAttrs(field, MUIA_CVTextEditField_DrawEnabled, TRUE);
    MUI_Redraw(area, MADF_DRAWOBJECT);
    EXPECT_EQ(Screen().Text().substr(0, 6), "xyzabc");
}

// The model's invariants, as the text model's own tests check them.
void ExpectInvariants(const TextEditData *d)
{
    // The fatal checks guard the reads that follow them. They return from this function only, so
    // the caller has to test for a fatal failure itself.
    ASSERT_NE(d->Buffer, nullptr);
    ASSERT_NE(d->Lines, nullptr);
    ASSERT_EQ(std::strlen(d->Buffer), d->Length);
    // Strictly less, because the NUL needs a byte too.
    ASSERT_LT(d->Length, d->Capacity);
    EXPECT_EQ(d->Lines[0], d->Buffer);
    // The table has one entry more than there are lines, and the last one points past the NUL.
    // "abc\ndef" in two rows has lengths 4 and 4, with End at Buffer + 8.
    EXPECT_EQ(d->Lines[d->LineCount], d->End);
    EXPECT_EQ(d->End, d->Buffer + d->Length + 1);
    LONG longest = 0;
    for (LONG i = 0; i < d->LineCount; ++i) {
        // No line is empty: a blank row still holds its LF, and the last line at least the NUL.
        ASSERT_LT(d->Lines[i], d->Lines[i + 1]);
        longest = std::max(longest, LONG(d->Lines[i + 1] - d->Lines[i]));
    }
    EXPECT_EQ(d->LongestLine, longest);
    EXPECT_GE(d->Cursor, d->Buffer);
    // The cursor may stand on the NUL.
    EXPECT_LE(d->Cursor, d->Buffer + d->Length);
    EXPECT_GE(d->UndoPos, 0);
    // The position is one past the latest record, so a full table makes it equal to the limit.
    EXPECT_LE(d->UndoPos, TEXTEDIT_UNDO_RECORDS);
    EXPECT_GE(d->ScrollX, 0);
    EXPECT_GE(d->ScrollY, 0);
}

TEST_F(Screen_, RandomKeysAndMouseKeepTheModelAndUpdatesMatchFullRedraws)
{
    Open("Lorem ipsum dolor sit amet,\nconsectetur adipiscing elit.\n\nSed do eiusmod tempor.", 14, 5, true);
    // The fixed seed gives the same run each time, so the step in a failure's trace can be reached
    // again.
    std::mt19937 rng(20261219);
    const char *const keys[] = {"Left", "Right", "Up", "Down", "S-Left", "S-Right", "C-Left", "C-Right", "PgUp",
                                "PgDn", "Home", "End", "BS", "S-BS", "Del", "S-Del", "Ret", "'a'", "'_'",
                                "'-'", "'word'", "'\xe9'", "C-Up", "C-Down"};
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    for (int step = 0; step < 2000; ++step) {
        SCOPED_TRACE(step);
        // Out of 20: 14 keys, 3 drags, 2 wheel turns, 1 edit action.
        int kind = pick(20);
        if (kind < 14) {
            ASSERT_TRUE(PressNamed(keys[pick(int(sizeof keys / sizeof keys[0]))]));
        } else if (kind < 17) {
            WORD x0 = WORD(_mleft(area) + pick(_mwidth(area))), y0 = WORD(_mtop(area) + pick(_mheight(area)));
            // The press is inside the text area, but the release may lie up to 10 pixels outside
            // it on either side, which brings in clamping.
            WORD x1 = WORD(_mleft(area) - 10 + pick(_mwidth(area) + 20));
            WORD y1 = WORD(_mtop(area) - 10 + pick(_mheight(area) + 20));
            MuiTestDrag(tw.window, x0, y0, x1, y1);
        } else if (kind < 19) {
            MuiTestWheel(tw.window, WORD(_mleft(area) + 5), WORD(_mtop(area) + 5), WORD(pick(3) - 1), WORD(pick(3) - 1));
        } else {
            static const LONG actions[] = {TEXTEDIT_ACTION_UNDO, TEXTEDIT_ACTION_REDO, TEXTEDIT_ACTION_COPY,
                                           TEXTEDIT_ACTION_PASTE, TEXTEDIT_ACTION_CUT};
            DoMethod(area, MUIM_CVTextEditField_Edit, actions[pick(5)]);
        }
        // Gives the field the focus back if a step lost it; otherwise the next keys would not
        // reach it.
        if (CV_GetAttr(tw.window, MUIA_Window_ActiveObject) != reinterpret_cast<IPTR>(area))
            SetAttrs(tw.window, MUIA_Window_ActiveObject, area);
        ASSERT_NO_FATAL_FAILURE(ExpectInvariants(data));
        if (step % 10 == 0) {
            // Must be read before the full redraw, which would paint over whatever the updates
            // left wrong. Ten steps of updates can add up between two comparisons.
            auto updated = Screen();
            MUI_Redraw(area, MADF_DRAWOBJECT);
            auto full = Screen();
            ASSERT_EQ(updated.Text(), full.Text());
            ASSERT_EQ(updated.Looks(), full.Looks());
            // Neither the opening text nor a typed key has a '?', so one in the dump is not text
            // the run put there.
            ASSERT_EQ(full.Text().find('?'), std::string::npos) << full.Text();
        }
    }
}

}  // namespace
}  // namespace fieldtest
