// The mouse and the wheel: placing the cursor, selecting by dragging in
// either direction, clamping to the text, scrolling while dragging above the
// top, and deactivation by a press outside.
#include "field_fixture.h"

namespace fieldtest {
namespace {

class Mouse : public FieldTest {};

TEST_F(Mouse, ClicksAndDragsTable)
{
    struct Case {
        const char *name;
        LONG x0, y0, x1, y1;  // cells; a click when both are the same
        const char *after;
    } const cases[] = {
        {"a click places the cursor and selects nothing", 2, 0, 2, 0, "ab|cdef\nxy"},
        {"a click beyond a line's end clamps to its LF", 8, 0, 8, 0, "abcdef|\nxy"},
        {"a click below the text clamps to the last line", 1, 3, 1, 3, "abcdef\nx|y"},
        {"a drag forwards selects from the press", 1, 0, 4, 0, "a[bcd|ef\nxy"},
        {"a drag backwards selects the same range", 4, 0, 1, 0, "a|bcd[ef\nxy"},
        {"a drag across lines", 3, 0, 1, 1, "abc[def\nx|y"},
    };
    Open("abcdef\nxy", 12, 4, false);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetMarked("|abcdef\nxy");
        if (c.x0 == c.x1 && c.y0 == c.y1)
            MuiTestClick(tw.window, CellX(c.x0), CellY(c.y0));
        else
            MuiTestDrag(tw.window, CellX(c.x0), CellY(c.y0), CellX(c.x1), CellY(c.y1));
        EXPECT_EQ(Marked(), c.after);
        EXPECT_EQ(CV_GetAttr(tw.window, MUIA_Window_ActiveObject), reinterpret_cast<IPTR>(area));
        EXPECT_FALSE(data->Flags & TEXTEDIT_DRAGGING);
        EXPECT_FALSE(data->EventHandler.ehn_Events & IDCMP_MOUSEMOVE);
    }
    // Both drag directions give one range.
    STRPTR s1, e1, s2, e2;
    MuiTestDrag(tw.window, CellX(1), CellY(0), CellX(1), CellY(1));
    ASSERT_TRUE(GetSelection(&s1, &e1));
    ULONG a = Offset(s1), b = Offset(e1);
    MuiTestDrag(tw.window, CellX(1), CellY(1), CellX(1), CellY(0));
    ASSERT_TRUE(GetSelection(&s2, &e2));
    EXPECT_EQ(std::minmax(a, b), std::minmax(Offset(s2), Offset(e2)));
}

TEST_F(Mouse, DraggingAboveTheTopScrollsUp)
{
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += "row " + std::to_string(i) + "\n";
    Open(text, 10, 5, true);
    SetAttrs(field, MUIA_CVTextEditField_VertFirst, 10 * data->CellHeight);
    ASSERT_EQ(data->ScrollY, 10 * data->CellHeight);
    MuiTestMouseButton(tw.window, CellX(1), CellY(12), SELECTDOWN);
    MuiTestMouseMove(tw.window, CellX(1), WORD(_mtop(area) - 3));
    EXPECT_EQ(data->PendingLine, 9);
    EXPECT_EQ(data->ScrollY, 9 * data->CellHeight);
    EXPECT_EQ(LONG(CV_GetAttr(data->VertBar, MUIA_Prop_First)), data->ScrollY);
    MuiTestMouseButton(tw.window, CellX(1), WORD(_mtop(area) - 3), SELECTUP);
    EXPECT_TRUE(SelectionShown());
}

TEST_F(Mouse, APressOutsideTheActiveFieldDeactivatesIt)
{
    field = NewObject(mcc->mcc_Class, nullptr, MUIA_CVTextEditField_Contents, "text", MUIA_CVTextEditField_Rows, 3);
    ASSERT_NE(field, nullptr);
    area = reinterpret_cast<Object *>(CV_GetAttr(field, MUIA_CVTextEditField_EditObject));
    data = static_cast<TextEditData *>(INST_DATA(base->AreaClass->mcc_Class, area));
    Object *below = MUI_NewObject(MUIC_Text, MUIA_Text_Contents, "below");
    ASSERT_TRUE(MuiTestCreate(&tw, MUI_NewObject(MUIC_Group, MUIA_Group_Child, field, MUIA_Group_Child, below)));
    ASSERT_TRUE(MuiTestOpen(&tw));
    SetAttrs(tw.window, MUIA_Window_ActiveObject, area);
    ASSERT_EQ(CV_GetAttr(field, MUIA_CVTextEditField_Active), 1u);
    MuiTestMouseButton(tw.window, WORD(_left(below) + 2), WORD(_top(below) + 2), SELECTDOWN);
    EXPECT_EQ(CV_GetAttr(field, MUIA_CVTextEditField_Active), 0u);
    EXPECT_EQ(data->CxObject, nullptr);
    EXPECT_EQ(CV_GetAttr(tw.window, MUIA_Window_ActiveObject), 0u);
}

TEST_F(Mouse, TheWheelScrollsByCellsAndMovesTheCursorIntoView)
{
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += std::string(30, char('a' + i % 26)) + "\n";
    Open(text, 10, 5, true);
    const WORD x = CellX(2), y = CellY(2);  // inside the text area whatever the scrolling
    MuiTestWheel(tw.window, x, y, 0, 3);
    EXPECT_EQ(data->ScrollY, 3 * data->CellHeight);
    EXPECT_EQ(data->PendingLine, 3);  // the first fully visible row
    EXPECT_EQ(Offset(data->Cursor), 3 * 31u);
    MuiTestWheel(tw.window, x, y, 2, 0);
    EXPECT_EQ(data->ScrollX, 2 * data->CellWidth);
    EXPECT_EQ(data->PendingColumn, 2);
    MuiTestWheel(tw.window, x, y, 0, -1);
    EXPECT_EQ(data->ScrollY, 2 * data->CellHeight);
    // Outside the text area the wheel is not the field's.
    LONG scrolled = data->ScrollY;
    MuiTestWheel(tw.window, WORD(_left(area) + 1), WORD(_top(area) + 1), 0, 2);
    EXPECT_EQ(data->ScrollY, scrolled);
}

TEST_F(Mouse, HorizFirstBeyondTheTextLeavesTheCursorOnTheFirstVisibleColumn)
{
    Open("short\n" + std::string(60, 'x'), 10, 4, true);
    SetAttrs(field, MUIA_CVTextEditField_HorizFirst, 20 * data->CellWidth + 3);
    EXPECT_EQ(data->PendingColumn, 21);
    EXPECT_EQ(data->PendingLine, 0);
    EXPECT_EQ(Offset(data->Cursor), 5u);  // at most the line's own end
}

// Offsets the host sets directly, up to the ends of a LONG, end at the
// text's last row or column, and typing goes on where the cursor shows.
TEST_F(Mouse, ScrollOffsetsFromTheHostStopAtTheText)
{
    const struct {
        Tag attr;
        IPTR value;
        const char *marked;
    } cases[] = {
        {MUIA_CVTextEditField_VertFirst, 0x7FFFFFFF, "abc\ndef\nghi\njkl\nmno\nZ|pqr"},
        {MUIA_CVTextEditField_VertFirst, 0x7FFFFFF0, "abc\ndef\nghi\njkl\nmno\nZ|pqr"},
        {MUIA_CVTextEditField_VertFirst, IPTR(LONG(0x80000000)), "Z|abc\ndef\nghi\njkl\nmno\npqr"},
        {MUIA_CVTextEditField_HorizFirst, 0x7FFFFFFF, "abcZ|\ndef\nghi\njkl\nmno\npqr"},
        {MUIA_CVTextEditField_HorizFirst, IPTR(LONG(0x80000000)), "Z|abc\ndef\nghi\njkl\nmno\npqr"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.marked);
        Open("abc\ndef\nghi\njkl\nmno\npqr", 12, 2, true);
        SetAttrs(field, c.attr, c.value);
        MuiTestType("Z");
        EXPECT_EQ(Marked(), c.marked);
        // The bars and the area agree on where the view is.
        EXPECT_EQ(LONG(CV_GetAttr(data->VertBar, MUIA_Prop_First)), data->ScrollY);
        EXPECT_EQ(LONG(CV_GetAttr(data->HorizBar, MUIA_Prop_First)), data->ScrollX);
        MuiTestDispose(&tw);
    }
}

}  // namespace
}  // namespace fieldtest
