// Layout: pages swapped into an open window, equal widths, frame titles,
// sizes from texts, labels lined up with their gadgets, layout hooks,
// walking a group's members while taking them out, text escapes, images,
// balances, virtual groups and bubble help.
#include "probe.h"

#include "mui/mui_internal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

using Layout = ToolkitTest;

// Measures with a scratch RastPort carrying the object's own font, so the result compares directly
// with the object's boxes. The callers use it only after their window has opened, when the
// object's font is set. TextLength knows nothing of text escapes and would count their characters,
// so pass the plain text.
LONG TextWidthIn(Object *obj, CONST_STRPTR text)
{
    RastPort rp;
    InitRastPort(&rp);
    SetFont(&rp, _font(obj));
    return TextLength(&rp, text, ULONG(std::strlen(text)));
}

// The window's pen at a point, or -1.
LONG Pen(Object *window, LONG x, LONG y) { return MuiTestWindowPen(window, WORD(x), WORD(y)); }

// The lowest row of the box holding a pixel of the pen, or -1.
LONG LowestRowOf(Object *window, Object *obj, ULONG pen)
{
    // The scan runs upwards from the bottom, so the first hit is already the lowest row. Both
    // loops include their end, because _right and _bottom name the last column and row inside the
    // box.
    for (LONG y = _bottom(obj); y >= _top(obj); --y)
        for (LONG x = _left(obj); x <= _right(obj); ++x)
            if (Pen(window, x, y) == LONG(pen))
                return y;
    return -1;
}

// Counts pixels in the window, not in an object, so whatever else is drawn inside the box counts
// as well. The box is half open: l = 10 and w = 3 look at columns 10, 11 and 12. The comparison
// adds 1 for a match and 0 otherwise.
LONG CountPen(Object *window, LONG l, LONG t, LONG w, LONG h, ULONG pen)
{
    LONG n = 0;
    for (LONG y = t; y < t + h; ++y)
        for (LONG x = l; x < l + w; ++x)
            n += Pen(window, x, y) == LONG(pen);
    return n;
}

// The whole window box lies on the window's screen.
void ExpectOnItsScreen(Object *window)
{
    auto *screen = reinterpret_cast<Screen *>(Attr(window, MUIA_Window_Screen));
    // A failing ASSERT leaves only this helper. The calling test goes on with the failure
    // recorded.
    ASSERT_NE(screen, nullptr);
    LONG left = LONG(Attr(window, MUIA_Window_LeftEdge)), top = LONG(Attr(window, MUIA_Window_TopEdge));
    EXPECT_GE(left, 0);
    EXPECT_GE(top, 0);
    // Left plus width is the column just past the window, so equality is allowed: a window 640
    // wide at 0 fits a screen of 640 exactly.
    EXPECT_LE(left + LONG(Attr(window, MUIA_Window_Width)), screen->Width);
    EXPECT_LE(top + LONG(Attr(window, MUIA_Window_Height)), screen->Height);
}

TEST_F(Layout, BoxesOfTreesInWindows)
{
    // One row of the table. build makes the tree, returns its root for the window and leaves in
    // the vector the objects that check will want. check gets the same vector once the window is
    // open, so the meaning of an index is a matter between the two functions of one row.
    struct Case {
        const char *what;
        LONG width, height;  // the window's inner size asked for (0: default)
        std::function<Object *(std::vector<Object *> &)> build;
        std::function<void(MuiTestWindow &, std::vector<Object *> &)> check;
    };
    const Case cases[] = {
        {"a page swapped into a shown group gets its minimum and the window grows", 60, 30,
         [](std::vector<Object *> &o) {
             // The slots are the first contents, the group around them and the page that replaces
             // them. The last stays null until the check makes the page.
             o = {MUI_NewObject(MUIC_Rectangle), nullptr, nullptr};
             o[1] = MUI_NewObject(MUIC_Group, MUIA_Frame, MUIV_Frame_ReadList, MUIA_Group_Child, o[0]);
             return o[1];
         },
         [](MuiTestWindow &tw, std::vector<Object *> &o) {
             Object *page = NewProbe("page");
             // The minimum is set before the page joins the group, so it is in place when the end
             // of the change asks for sizes.
             Probe(page)->minWidth = 300;
             Probe(page)->minHeight = 120;
             o[2] = page;
             // Between InitChange and ExitChange the group may lose and gain members without a
             // layout for every step. The page therefore still has no width after OM_ADDMEMBER,
             // and the sizes are read only after ExitChange.
             DoMethod(o[1], MUIM_Group_InitChange);
             DoMethod(o[1], OM_REMMEMBER, o[0]);
             DoMethod(o[1], OM_ADDMEMBER, page);
             EXPECT_EQ(_width(page), 0) << "nothing is laid out while the change runs";
             DoMethod(o[1], MUIM_Group_ExitChange);
             // OM_REMMEMBER gave the old contents back to the caller. The window's tree no longer
             // reaches them, so they are disposed of here.
             MUI_DisposeObject(o[0]);
             EXPECT_GE(_width(page), 300);
             EXPECT_GE(_height(page), 120);
             EXPECT_TRUE(_flags(page) & MADF_SHOWN);
             // The window was opened with an inner size of 60 by 30, so passing these two checks
             // means that it grew.
             EXPECT_GE(LONG(Attr(tw.window, MUIA_Window_Width)), 300);
             EXPECT_GE(LONG(Attr(tw.window, MUIA_Window_Height)), 120);
         }},
        {"a page larger than the screen grows the window only to the screen's edges", 60, 30,
         [](std::vector<Object *> &o) {
             o = {MUI_NewObject(MUIC_Rectangle), nullptr};
             o[1] = MUI_NewObject(MUIC_Group, MUIA_Group_Child, o[0]);
             return o[1];
         },
         [](MuiTestWindow &tw, std::vector<Object *> &o) {
             Object *page = NewProbe("huge");
             Probe(page)->minWidth = 3000;
             Probe(page)->minHeight = 2000;
             DoMethod(o[1], MUIM_Group_InitChange);
             DoMethod(o[1], OM_REMMEMBER, o[0]);
             DoMethod(o[1], OM_ADDMEMBER, page);
             DoMethod(o[1], MUIM_Group_ExitChange);
             MUI_DisposeObject(o[0]);
             ExpectOnItsScreen(tw.window);
             auto *win = reinterpret_cast<Window *>(Attr(tw.window, MUIA_Window_Window));
             // Object coordinates count from the window's top left corner, so they compare with
             // the window's width and height without adding its position on the screen.
             EXPECT_LE(_right(o[1]), win->Width) << "the contents are laid out in the window";
             EXPECT_LE(_bottom(o[1]), win->Height);
         }},
        {"a window asked larger than its screen opens on it", 5000, 3000,
         [](std::vector<Object *> &o) {
             o = {MUI_NewObject(MUIC_Rectangle)};
             return o[0];
         },
         [](MuiTestWindow &tw, std::vector<Object *> &) { ExpectOnItsScreen(tw.window); }},
        {"a member added to a shown group without a change gets its sizes too", 60, 30,
         [](std::vector<Object *> &o) {
             o = {MUI_NewObject(MUIC_Group, MUIA_Group_Child, MUI_NewObject(MUIC_Rectangle))};
             return o[0];
         },
         [](MuiTestWindow &, std::vector<Object *> &o) {
             Object *page = NewProbe("late");
             Probe(page)->minWidth = 200;
             Probe(page)->minHeight = 50;
             // With no InitChange before it, this one call has to ask for the sizes and lay out
             // the group before it returns, since the page's box is read right after it.
             DoMethod(o[0], OM_ADDMEMBER, page);
             EXPECT_GE(_width(page), 200);
             EXPECT_GE(_height(page), 50);
         }},
        {"a list can be narrower than its widest row, unless it adjusts its width to it", 0, 0,
         [](std::vector<Object *> &o) {
             // Static, so the array outlives build, which returns before the window is opened. The
             // null at the end is how the list finds the number of rows.
             static CONST_STRPTR rows[] = {"short", "a row far wider than the list needs to be shown", nullptr};
             auto list = [](bool adjust) {
                 return MUI_NewObject(MUIC_List, MUIA_Frame, MUIV_Frame_InputList, MUIA_List_SourceArray, rows,
                                      MUIA_List_AdjustWidth, adjust);
             };
             o = {list(false), list(true)};
             return MUI_NewObject(MUIC_Group, MUIA_Group_Child, o[0], MUIA_Group_Child, o[1]);
         },
         [](MuiTestWindow &, std::vector<Object *> &o) {
             LONG wide = TextWidthIn(o[0], "a row far wider than the list needs to be shown");
             // Half the row's width is a loose limit: it shows that the minimum does not come from
             // the widest row, without fixing what the minimum is. The default width of the same
             // list still has to cover the row.
             EXPECT_LT(muiAreaData(o[0])->mad_MinMax.MinWidth, wide / 2);
             EXPECT_GE(muiAreaData(o[0])->mad_MinMax.DefWidth, wide) << "shown whole when there is room";
             EXPECT_GE(muiAreaData(o[1])->mad_MinMax.MinWidth, wide);
         }},
        {"a list adjusting its width to its rows widens when a wider row comes", 0, 0,
         [](std::vector<Object *> &o) {
             // The built-in string hooks make the list keep its own copy of an inserted string and
             // free it with the entry.
             o = {MUI_NewObject(MUIC_List, MUIA_Frame, MUIV_Frame_InputList, MUIA_List_AdjustWidth, TRUE,
                                MUIA_List_ConstructHook, MUIV_List_ConstructHook_String, MUIA_List_DestructHook,
                                MUIV_List_DestructHook_String)};
             DoMethod(o[0], MUIM_List_InsertSingle, "short", MUIV_List_Insert_Bottom);
             // The probe shares the row with the list, so the list's width is not simply the whole
             // width of the window.
             return MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, o[0], MUIA_Group_Child,
                                  NewProbe("beside"));
         },
         [](MuiTestWindow &, std::vector<Object *> &o) {
             CONST_STRPTR wide = "a row much wider than the list was when it opened";
             DoMethod(o[0], MUIM_List_InsertSingle, wide, MUIV_List_Insert_Bottom);
             // Measured inside the frame, because the text has to fit there. The insertion alone
             // must have caused the new layout, as nothing else runs in between.
             EXPECT_GE(_mwidth(o[0]), TextWidthIn(o[0], wide));
         }},
        {"OK and Cancel under SameWidth are equally wide", 0, 0,
         [](std::vector<Object *> &o) {
             o = {MUI_MakeObject(MUIO_Button, "OK"), MUI_MakeObject(MUIO_Button, "Cancel here")};
             return MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_SameWidth, TRUE, MUIA_Group_Child,
                                  o[0], MUIA_Group_Child, MUI_MakeObject(MUIO_HSpace, 0), MUIA_Group_Child, o[1]);
         },
         [](MuiTestWindow &, std::vector<Object *> &o) {
             EXPECT_EQ(_width(o[0]), _width(o[1]));
             // Equal widths alone could also mean that both buttons were squeezed to the shorter
             // text. The OK button having room for the longer one shows that the wider button sets
             // the width.
             EXPECT_GE(_mwidth(o[0]), TextWidthIn(o[1], "Cancel here"));
         }},
        {"a title wider than its contents widens the group", 0, 0,
         [](std::vector<Object *> &o) {
             o = {MUI_NewObject(MUIC_Group, MUIA_Frame, MUIV_Frame_Group, MUIA_FrameTitle,
                                "A title far wider than what it holds", MUIA_Group_Child, NewProbe("small"))};
             return o[0];
         },
         [](MuiTestWindow &, std::vector<Object *> &o) {
             EXPECT_GT(_width(o[0]), TextWidthIn(o[0], "A title far wider than what it holds"));
             // The title sits in the top border: the contents start below it.
             EXPECT_GE(_mtop(o[0]) - _top(o[0]), _font(o[0])->tf_YSize);
         }},
        {"a fixed width from a text is that text plus the frame", 200, 0,
         [](std::vector<Object *> &o) {
             // The contents are far shorter than the measuring text, so a width taken from the
             // contents would fail the check. The rectangle's measuring text has two lines, so a
             // font 8 rows high gives a height of 16.
             o = {MUI_NewObject(MUIC_Text, MUIA_Frame, MUIV_Frame_Button, MUIA_FixWidthTxt, "00:00:00",
                                MUIA_Text_Contents, "1"),
                  MUI_NewObject(MUIC_Rectangle, MUIA_FixHeightTxt, "A\nB")};
             return MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, o[0], MUIA_Group_Child, o[1]);
         },
         [](MuiTestWindow &, std::vector<Object *> &o) {
             // mad_subwidth is what the frame and its inner spacing take at the left and right
             // together. The match is exact although the window is asked for 200: spare room must
             // not stretch a fixed width.
             EXPECT_EQ(_width(o[0]), TextWidthIn(o[0], "00:00:00") + muiAreaData(o[0])->mad_subwidth);
             EXPECT_EQ(_height(o[1]), 2 * _font(o[1])->tf_YSize);
         }},
        {"a framed label lines up with its gadget and draws no frame", 0, 0,
         [](std::vector<Object *> &o) {
             // Two columns put the label at 0 beside the string at 1, and the label at 2 beside
             // the button at 3. A label and its gadget hold the same text, so their lowest inked
             // rows are equal only when their baselines are.
             o = {MUI_MakeObject(MUIO_Label, "Name:", MUIO_Label_DoubleFrame),
                  MUI_NewObject(MUIC_String, MUIA_String_Contents, "Name:"),
                  MUI_MakeObject(MUIO_Label, "Tick:", MUIO_Label_SingleFrame), MUI_MakeObject(MUIO_Button, "Tick:")};
             return MUI_NewObject(MUIC_Group, MUIA_Group_Columns, 2, MUIA_Group_Child, o[0], MUIA_Group_Child, o[1],
                                  MUIA_Group_Child, o[2], MUIA_Group_Child, o[3]);
         },
         [](MuiTestWindow &tw, std::vector<Object *> &o) {
             ULONG text = _pens(o[0])[MPEN_TEXT];
             // Rules out -1 first. Without it, a label and a string that both drew nothing would
             // compare equal in the next check.
             EXPECT_GE(LowestRowOf(tw.window, o[0], text), _top(o[0])) << "the label's text is drawn";
             EXPECT_EQ(LowestRowOf(tw.window, o[0], text), LowestRowOf(tw.window, o[1], text));
             EXPECT_EQ(LowestRowOf(tw.window, o[2], text), LowestRowOf(tw.window, o[3], text));
             for (Object *label : {o[0], o[2]}) {
                 // These are the pens frame edges are drawn with. None of them may occur anywhere
                 // in a label's box, although the label was made with a frame style for the sake
                 // of its height.
                 for (ULONG pen : {_pens(label)[MPEN_SHINE], _pens(label)[MPEN_SHADOW], _pens(label)[MPEN_HALFSHADOW]})
                     EXPECT_EQ(CountPen(tw.window, _left(label), _top(label), _width(label), _height(label), pen), 0);
             }
         }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<Object *> objs;
        Object *root = k.build(objs);
        // An ASSERT here ends the whole test, so the rows after this one do not run.
        ASSERT_TRUE(root);
        MuiTestWindow tw;
        ASSERT_TRUE(MuiTestCreate(&tw, root, k.width, k.height));
        ASSERT_TRUE(MuiTestOpen(&tw));
        k.check(tw, objs);
        // HasFailure speaks for the whole test, so after one failing row the later rows print
        // their trees too. The tree is read from the window and has to be printed before the
        // window goes.
        if (HasFailure())
            ADD_FAILURE() << MuiTestTree(tw.window);
        MuiTestDispose(&tw);
    }
}

TEST_F(Layout, WalkingTheMembersWhileTakingEachOutVisitsEveryOneOnce)
{
    Object *kids[5] = {NewProbe("0"), NewProbe("1"), NewProbe("2"), NewProbe("3"), NewProbe("4")};
    Object *group = MUI_NewObject(MUIC_Group, MUIA_Group_Child, kids[0], MUIA_Group_Child, kids[1], MUIA_Group_Child,
                                  kids[2], MUIA_Group_Child, kids[3], MUIA_Group_Child, kids[4]);
    ASSERT_TRUE(group);
    auto *list = reinterpret_cast<MinList *>(Attr(group, MUIA_Group_ChildList));
    ASSERT_TRUE(list);
    // NextObject moves the state on to the following node before it returns an object. That is why
    // the returned object can be unlinked and disposed of inside the loop. Keeping the object
    // itself as the position would read freed memory on the next step.
    APTR state = list->mlh_Head;
    std::vector<Object *> seen;
    while (Object *o = NextObject(&state)) {
        seen.push_back(o);
        EXPECT_TRUE(DoMethod(group, OM_REMMEMBER, o));
        MUI_DisposeObject(o);
    }
    // Comparing with the whole array checks the order as well as the count: a skipped, repeated or
    // swapped member makes the vectors differ.
    EXPECT_EQ(seen, std::vector<Object *>(kids, kids + 5));
    // The list belongs to the group, so it is looked at before the group is disposed of.
    EXPECT_TRUE(IsMinListEmpty(list));
    MUI_DisposeObject(group);
}

// A layout hook as an editor row uses it: the first child leaves room at the
// right for the second, which gets the whole row.
IPTR RowHook(Hook *, APTR, APTR message)
{
    auto *lm = static_cast<MUI_LayoutMsg *>(message);
    APTR state = lm->lm_Children->mlh_Head;
    // The two declarators are evaluated from left to right, so first really is the head of the
    // list. With fewer than two children the second call yields null, and the hook answers
    // MUILM_UNKNOWN.
    Object *first = NextObject(&state), *second = NextObject(&state);
    if (!first || !second)
        return MUILM_UNKNOWN;
    // The hook is called for the sizes and again for the layout. It answers the first from the
    // children's own sizes, and takes a type other than MUILM_MINMAX for the layout.
    if (lm->lm_Type == MUILM_MINMAX) {
        const MUI_MinMax &a = muiAreaData(first)->mad_MinMax, &b = muiAreaData(second)->mad_MinMax;
        // With the children of the test below this is 100 + 30 = 130. The height has one value for
        // minimum, default and maximum, the larger of the two children's minimums, so the row
        // cannot grow in height.
        lm->lm_MinMax.MinWidth = WORD(a.MinWidth + b.MinWidth);
        lm->lm_MinMax.MinHeight = lm->lm_MinMax.DefHeight = lm->lm_MinMax.MaxHeight =
            a.MinHeight > b.MinHeight ? a.MinHeight : b.MinHeight;
        lm->lm_MinMax.MaxWidth = lm->lm_MinMax.DefWidth = MUI_MAXMAX;
        return 0;
    }
    // In a row 300 wide with a second child of at least 30, the first gets 300 - 30 = 270.
    LONG w = lm->lm_Layout.Width - muiAreaData(second)->mad_MinMax.MinWidth;
    MUI_Layout(first, 0, 0, w, lm->lm_Layout.Height, 0);
    // The second child starts at 0 as well and lies across the first one. Positions given to
    // MUI_Layout count from the group's inner edge, so 0 is the row's _mleft.
    MUI_Layout(second, 0, 0, lm->lm_Layout.Width, lm->lm_Layout.Height, 0);
    return 0;
}

TEST_F(Layout, ALayoutHookSizesTheGroupAndPlacesItsChildren)
{
    // The group keeps the address of this hook, so the hook must live until the tree is disposed
    // of at the end of the test.
    Hook hook = {{}, RowHook, nullptr, nullptr};
    Object *a = NewProbe("a"), *b = NewProbe("b");
    Probe(a)->minWidth = 100;
    Probe(b)->minWidth = 30;
    Probe(b)->minHeight = 16;
    Object *row = MUI_NewObject(MUIC_Group, MUIA_Group_LayoutHook, &hook, MUIA_Group_Child, a, MUIA_Group_Child, b);
    MuiTestWindow tw;
    ASSERT_TRUE(MuiTestCreate(&tw, row, 300, 0));
    ASSERT_TRUE(MuiTestOpen(&tw));
    EXPECT_EQ(_mwidth(row), 300);
    EXPECT_EQ(_width(a), 270);
    EXPECT_EQ(_width(b), 300);
    EXPECT_EQ(_left(a), _mleft(row));
    // The row's height comes from the 16 that the second probe asks for, and the hook hands the
    // full height to both children.
    EXPECT_EQ(_height(a), 16);
    MuiTestDispose(&tw);
}

TEST_F(Layout, TextEscapesChangeTheLookButNotTheSize)
{
    struct Case {
        CONST_STRPTR contents, preParse, plain;
    };
    // An octal escape takes up to three digits. Before a letter \33 is enough, but before a digit
    // it must be written \033: "\332" would be one character, while "\0332" is the escape followed
    // by a 2.
    const Case cases[] = {
        {"\33bBold\33n text", nullptr, "Bold text"},
        {"\33iLean\33n \33uunder\33n", nullptr, "Lean under"},
        {"\0338Pen\0332 back", nullptr, "Pen back"},
        {"centred", "\33c\33b", "centred"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.plain);
        // In the last row the escapes come from the pre-parse string alone, with plain contents.
        // In the others there is no pre-parse string.
        Object *styled = MUI_NewObject(MUIC_Text, MUIA_Text_Contents, k.contents, MUIA_Text_PreParse, k.preParse);
        Object *plain = MUI_NewObject(MUIC_Text, MUIA_Text_Contents, k.plain);
        Object *root = MUI_NewObject(MUIC_Group, MUIA_Group_Child, styled, MUIA_Group_Child, plain);
        MuiTestWindow tw;
        ASSERT_TRUE(MuiTestCreate(&tw, root));
        ASSERT_TRUE(MuiTestOpen(&tw));
        EXPECT_EQ(muiAreaData(styled)->mad_MinMax.MinWidth, TextWidthIn(plain, k.plain));
        // Reading the contents back gives the string as it was set, escapes included. They are
        // interpreted for measuring and drawing only.
        EXPECT_STREQ(reinterpret_cast<CONST_STRPTR>(Attr(styled, MUIA_Text_Contents)), k.contents);
        MuiTestDispose(&tw);
    }
    // What each escape draws: bold more ink, underline a line below the
    // baseline, a pen digit its pen.
    Object *plain = MUI_NewObject(MUIC_Text, MUIA_Text_Contents, "Mm");
    // All five objects show the same two letters, so their pixel counts can be compared with one
    // another.
    Object *bold = MUI_NewObject(MUIC_Text, MUIA_Text_Contents, "\33bMm");
    Object *under = MUI_NewObject(MUIC_Text, MUIA_Text_Contents, "\33uMm");
    Object *pen = MUI_NewObject(MUIC_Text, MUIA_Text_Contents, "\0338Mm");
    Object *shine = MUI_NewObject(MUIC_Text, MUIA_Text_Contents, "\0333Mm");
    Object *root = MUI_NewObject(MUIC_Group, MUIA_Group_Child, plain, MUIA_Group_Child, bold, MUIA_Group_Child, under,
                                 MUIA_Group_Child, pen, MUIA_Group_Child, shine);
    MuiTestWindow tw;
    ASSERT_TRUE(MuiTestCreate(&tw, root));
    ASSERT_TRUE(MuiTestOpen(&tw));
    ULONG text = _pens(plain)[MPEN_TEXT];
    auto ink = [&](Object *o, ULONG p) { return CountPen(tw.window, _left(o), _top(o), _width(o), _height(o), p); };
    EXPECT_GT(ink(bold, text), ink(plain, text));
    // The objects stand below one another, so rows are taken from each object's own top before
    // they are compared.
    EXPECT_GT(LowestRowOf(tw.window, under, text) - _top(under), LowestRowOf(tw.window, plain, text) - _top(plain));
    EXPECT_EQ(ink(pen, text), 0);
    // MuiTextPen turns the digit of the escape into an index for the object's pen table. The
    // letters keep their shape, so the count equals that of the plain text, and none of it is left
    // in the text pen.
    EXPECT_EQ(ink(pen, _pens(pen)[MuiTextPen(8)]), ink(plain, text));
    // The shine pen is nearly the light fields' own colour: its letters
    // stand on a shadow so they can be read there.
    EXPECT_EQ(ink(shine, _pens(shine)[MPEN_SHINE]), ink(plain, text));
    // Half is enough, since the letters drawn on top may cover part of their shadow.
    EXPECT_GT(ink(shine, _pens(shine)[MPEN_SHADOW]), ink(plain, text) / 2);
    MuiTestDispose(&tw);
}

TEST_F(Layout, ImagesDrawTheirStateAndKeepTheirLookWhenAskedTo)
{
    Object *tick = MUI_MakeObject(MUIO_Checkmark, nullptr);
    Object *pressed = MUI_NewObject(MUIC_Image, MUIA_Frame, MUIV_Frame_ImageButton, MUIA_InputMode,
                                    MUIV_InputMode_Toggle, MUIA_Image_Spec, MUII_CheckMark);
    Object *pop = MUI_MakeObject(MUIO_PopButton, MUII_PopUp);
    Object *pop42 = MUI_MakeObject(MUIO_PopButton, 42);
    Object *root = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, tick, MUIA_Group_Child, pressed,
                                 MUIA_Group_Child, pop, MUIA_Group_Child, pop42);
    MuiTestWindow tw;
    ASSERT_TRUE(MuiTestCreate(&tw, root));
    ASSERT_TRUE(MuiTestOpen(&tw));
    ULONG text = _pens(tick)[MPEN_TEXT];
    auto ink = [&](Object *o, ULONG p) { return CountPen(tw.window, _left(o), _top(o), _width(o), _height(o), p); };
    // Taken before the toggle, so that the ink found afterwards can only come from the tick.
    EXPECT_EQ(ink(tick, text), 0) << "clear: no tick";
    EXPECT_TRUE(MuiTestToggle(tick));
    EXPECT_TRUE(MuiTestToggle(pressed));
    EXPECT_GT(ink(tick, text), 0) << "set: a tick";
    // Selected, the check mark keeps its raised frame and its background;
    // an image showing its selection is drawn pressed in.
    EXPECT_EQ(Pen(tw.window, _left(tick), _top(tick)), LONG(_pens(tick)[MPEN_SHINE]));
    // The top left corner tells the two looks apart: a raised frame has its light edge there, a
    // pressed one its dark edge.
    EXPECT_EQ(Pen(tw.window, _left(pressed), _top(pressed)), LONG(_pens(tick)[MPEN_SHADOW]));
    // Image 42 draws as the pop-up button.
    for (LONG y = 0; y < _height(pop); ++y)
        for (LONG x = 0; x < _width(pop); ++x)
            ASSERT_EQ(Pen(tw.window, _left(pop) + x, _top(pop) + y), Pen(tw.window, _left(pop42) + x, _top(pop42) + y));
    // Two blank images would have passed the comparison above. This makes sure that something was
    // drawn.
    EXPECT_GT(ink(pop, text), 0);
    MuiTestDispose(&tw);
}

TEST_F(Layout, ABalanceDragMovesSpaceFromOneNeighbourToTheOther)
{
    Object *a = NewProbe("a"), *b = NewProbe("b");
    Object *balance = MUI_NewObject(MUIC_Balance);
    Object *row = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, a, MUIA_Group_Child, balance,
                                MUIA_Group_Child, b);
    MuiTestWindow tw;
    ASSERT_TRUE(MuiTestCreate(&tw, row, 300, 40));
    ASSERT_TRUE(MuiTestOpen(&tw));
    // The widths are kept from before the drag, because the macros read the current layout.
    LONG wa = _width(a), wb = _width(b);
    EXPECT_NEAR(wa, wb, 1);
    WORD x = WORD(_left(balance) + _width(balance) / 2), y = WORD(_top(balance) + 5);
    // The pointer takes the balance at its middle and moves 60 to the right. Widths of 140 and 140
    // would become about 200 and 80.
    MuiTestDrag(tw.window, x, y, WORD(x + 60), y);
    EXPECT_NEAR(_width(a), wa + 60, 2);
    EXPECT_NEAR(_width(b), wb - 60, 2);
    // The single widths may be off by a pixel or two, but their sum must be exact: what one
    // neighbour gains the other loses.
    EXPECT_EQ(_width(a) + _width(b), wa + wb);
    MuiTestDispose(&tw);
}

TEST_F(Layout, AScrolledGroupShowsPartOfItsContentsAndTheRestIsOutOfReach)
{
    Object *row = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE);
    Object *buttons[12];
    for (Object *&button : buttons) {
        button = MUI_MakeObject(MUIO_Button, "Button");
        DoMethod(row, OM_ADDMEMBER, button);
    }
    Object *virt = MUI_NewObject(MUIC_Virtgroup, MUIA_Group_Child, row);
    // With vertical scrolling off there is only a horizontal bar, which the count of parts further
    // down relies on.
    Object *scroll = MUI_NewObject(MUIC_Scrollgroup, MUIA_Scrollgroup_FreeVert, FALSE, MUIA_Scrollgroup_Contents, virt);
    MuiTestWindow tw;
    ASSERT_TRUE(MuiTestCreate(&tw, scroll, 200, 0));
    ASSERT_TRUE(MuiTestOpen(&tw));
    EXPECT_EQ(_width(scroll), 200);
    EXPECT_GT(LONG(Attr(virt, MUIA_Virtgroup_Width)), 200) << MuiTestTree(tw.window);
    LONG pressed = 0;
    // The notification fires when the button is released and writes 1 through the pointer. The 3
    // is the number of words that follow it. The variable must outlive the button.
    DoMethod(buttons[11], MUIM_Notify, MUIA_Pressed, FALSE, MUIV_Notify_Self, 3, MUIM_WriteLong, 1, &pressed);
    // A press that does not reach the button also leaves the variable at 0, so the 1 found at the
    // end comes from the later press.
    EXPECT_FALSE(MuiTestPress(buttons[11])) << "beyond the view";
    EXPECT_TRUE(MuiTestPress(buttons[0]));
    // The scroll bar moves the view: a drag of its knob to the right end.
    ChildList *parts = MuiChildrenOf(scroll);
    ASSERT_EQ(parts->count, 2u) << "the contents and one bar";
    Object *bar = parts->items[1];
    WORD y = WORD(_top(bar) + _height(bar) / 2);
    // The pointer goes 50 past the bar's end, so the knob is pushed against its limit wherever in
    // it the drag began.
    MuiTestDrag(tw.window, WORD(_left(bar) + 4), y, WORD(_right(bar) + 50), y);
    // The furthest position is the contents' width less the width of the view: contents of 900 in
    // a view of 200 stop at 700.
    EXPECT_EQ(LONG(Attr(virt, MUIA_Virtgroup_Left)), LONG(Attr(virt, MUIA_Virtgroup_Width)) - _mwidth(virt));
    EXPECT_EQ(Attr(bar, MUIA_Prop_First), Attr(virt, MUIA_Virtgroup_Left));
    SetAttrs(virt, MUIA_Virtgroup_Left, 0);
    EXPECT_EQ(Attr(bar, MUIA_Prop_First), 0u) << "and follows the view";
    // Scrolled to the end, the last button comes into view.
    SetAttrs(virt, MUIA_Virtgroup_Left, 100000);
    EXPECT_GT(LONG(Attr(virt, MUIA_Virtgroup_Left)), 0);
    EXPECT_TRUE(MuiTestPress(buttons[11])) << MuiTestTree(tw.window);
    EXPECT_EQ(pressed, 1);
    EXPECT_FALSE(MuiTestPress(buttons[0]));
    MuiTestDispose(&tw);
}

TEST_F(Layout, BubbleHelpComesFromTheObjectUnderThePointer)
{
    Object *a = NewProbe("a", MUIA_ShortHelp, "Help of a");
    Object *b = NewProbe("b");
    Object *root = MUI_NewObject(MUIC_Group, MUIA_ShortHelp, "Help of the group", MUIA_Group_Horiz, TRUE,
                                 MUIA_Group_Child, a, MUIA_Group_Child, b);
    MuiTestWindow tw;
    ASSERT_TRUE(MuiTestCreate(&tw, root));
    ASSERT_TRUE(MuiTestOpen(&tw));
    std::string text;
    EXPECT_TRUE(MuiTestBubble(tw.window, WORD(_left(a) + 2), WORD(_top(a) + 2), &text));
    EXPECT_EQ(text, "Help of a");
    EXPECT_TRUE(MuiTestBubble(tw.window, WORD(_left(b) + 2), WORD(_top(b) + 2), &text));
    EXPECT_EQ(text, "Help of the group") << "b has none: the group around it answers";
    // A column of -1 lies outside the window's objects, so there is no object to ask and the call
    // reports false.
    EXPECT_FALSE(MuiTestBubble(tw.window, -1, 5, &text));
    MuiTestDispose(&tw);
}

// A group that answers bubble help itself, for the point over its second
// child only (as an editor row tells about the field under the pointer).
IPTR HelpfulDispatcher(IClass *cl, Object *obj, Msg msg)
{
    // Answers this one method itself and leaves the rest to the group class. Returning 0 without
    // asking the superclass means that no other help text takes its place.
    if (msg->MethodID == MUIM_CreateShortHelp) {
        ChildList *kids = MuiChildrenOf(obj);
        // The message words are unsigned and wide. Going through LONG and WORD brings a negative
        // coordinate back as negative: a word holding -1 becomes -1 again, not a huge number.
        WORD x = WORD(LONG(MsgWord(msg, 1))), y = WORD(LONG(MsgWord(msg, 2)));
        return kids && kids->count > 1 && MuiInside(kids->items[1], x, y) ? reinterpret_cast<IPTR>("About the second")
                                                                             : 0;
    }
    return DoSuperMethodA(cl, obj, msg);
}

TEST_F(Layout, AClassAnsweringBubbleHelpDecidesByThePoint)
{
    // A private class on top of the group class, with no instance data of its own. It has no name
    // to look it up by, so the object below is made from the class pointer.
    MUI_CustomClass *helpful = MUI_CreateCustomClass(nullptr, MUIC_Group, nullptr, 0, HelpfulDispatcher);
    ASSERT_TRUE(helpful);
    Object *a = NewProbe("a"), *b = NewProbe("b");
    Object *row = NewObject(helpful->mcc_Class, nullptr, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, a,
                            MUIA_Group_Child, b);
    MuiTestWindow tw;
    ASSERT_TRUE(MuiTestCreate(&tw, row));
    ASSERT_TRUE(MuiTestOpen(&tw));
    std::string text;
    EXPECT_TRUE(MuiTestBubble(tw.window, WORD(_left(b) + 2), WORD(_top(b) + 2), &text));
    EXPECT_EQ(text, "About the second");
    // The call still reports true, unlike at a point outside the objects, but the text comes back
    // empty. The string held the answer for the second child, so this also shows that it was
    // overwritten.
    EXPECT_TRUE(MuiTestBubble(tw.window, WORD(_left(a) + 2), WORD(_top(a) + 2), &text));
    EXPECT_EQ(text, "") << "no bubble over the first";
    MuiTestDispose(&tw);
    // The class goes last: it cannot be deleted while an object of it exists, and the row lives
    // until the window is disposed of.
    MUI_DeleteCustomClass(helpful);
}

}  // namespace
