// Groups: failure with a NULL child, forwarding of sets, disabled state
// inherited from parents, layout by weights and grids, page mode.
#include "probe.h"

#include <gtest/gtest.h>

namespace {

using Group = ToolkitTest;

// A container that fails disposes of the children it was given, so the caller must not touch any
// of them after a NULL result. The live object count has to return to the fixture's figure each
// time.
TEST_F(Group, ANullChildFailsTheContainerAndDisposesTheOtherChildren)
{
    // The NULL at each place, in a group, a family and the outer containers.
    for (int at = 0; at < 3; ++at) {
        SCOPED_TRACE(at);
        Object *kids[3] = {NewProbe("a"), NewProbe("b"), NewProbe("c")};
        // The object is made and disposed of again so that exactly one place in the array is NULL
        // and the other two hold real objects.
        DisposeObject(kids[at]);
        kids[at] = nullptr;
        EXPECT_EQ(MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, kids[0], MUIA_Group_Child, kids[1],
                                MUIA_Group_Child, kids[2]),
                  nullptr);
        EXPECT_EQ(MUI_LiveObjects(), live);
        // The same for a family: the middle item is a separator, so the NULL also takes the place
        // of a bar label once.
        Object *items[3] = {MUI_MakeObject(MUIO_Menuitem, "x", nullptr, 0, 1), MUI_MakeObject(MUIO_Menuitem, NM_BARLABEL, nullptr, 0, 0),
                            MUI_MakeObject(MUIO_Menuitem, "y", nullptr, 0, 2)};
        DisposeObject(items[at]);
        items[at] = nullptr;
        EXPECT_EQ(MUI_NewObject(MUIC_Menu, MUIA_Menu_Title, "m", MUIA_Family_Child, items[0], MUIA_Family_Child, items[1],
                                MUIA_Family_Child, items[2]),
                  nullptr);
        EXPECT_EQ(MUI_LiveObjects(), live);
    }
    // The failure travels outwards: a window around a failed group, an application around that.
    Object *window = MUI_NewObject(MUIC_Window, MUIA_Window_RootObject,
                                   MUI_NewObject(MUIC_Group, MUIA_Group_Child, NewProbe("a"), MUIA_Group_Child, nullptr));
    // The group's NULL arrives as the window's root object, and the window fails in turn.
    EXPECT_EQ(window, nullptr);
    Object *good = MUI_NewObject(MUIC_Window, MUIA_Window_RootObject, NewProbe("r"));
    // The good window comes before the failed one, so the application already has a member when it
    // meets the NULL.
    EXPECT_EQ(MUI_NewObject(MUIC_Application, MUIA_Application_Window, good, MUIA_Application_Window, window), nullptr);
}

// Each round lets a different allocation fail, from the first to the eleventh, so the creation
// breaks off at a different point each time.
TEST_F(Group, AMemoryFailureWhileAddingChildrenLeaksNothing)
{
    for (ULONG nth = 1; nth < 12; ++nth) {
        SCOPED_TRACE(nth);
        Object *a = NewProbe("a"), *b = NewProbe("b");
        // Armed only after the probes exist, so the failure falls within the creation of the
        // group. The 0 below switches it off again before anything else runs.
        ExecFailAllocation(nullptr, nth);
        Object *g = MUI_NewObject(MUIC_Group, MUIA_Group_Child, a, MUIA_Group_Child, b);
        ExecFailAllocation(nullptr, 0);
        // g may be NULL or a whole group, depending on whether the failing allocation was reached.
        // In both cases the children belong to the group's call and are not disposed of here.
        MUI_DisposeObject(g);
        EXPECT_EQ(MUI_LiveObjects(), live);
        EXPECT_EQ(ExecLiveBlocks(), blocks);
    }
}

TEST_F(Group, SetsReachTheChildrenUnlessForwardIsFalse)
{
    Object *a = NewProbe("a"), *b = NewProbe("b");
    Object *inner = MUI_NewObject(MUIC_Group, MUIA_Group_Child, b);
    Object *g = MUI_NewObject(MUIC_Group, MUIA_Group_Child, a, MUIA_Group_Child, inner);
    ASSERT_TRUE(g);
    // a is a direct child; b gets the value through the inner group, which passes it on in the
    // same way.
    SetAttrs(g, PROBE_Value, 4);
    EXPECT_EQ(Attr(a, PROBE_Value), 4u);
    EXPECT_EQ(Attr(b, PROBE_Value), 4u);
    // The group's own notification on the attribute fires too: the set reaches Notify.mui.
    LONG seen = 0;
    DoMethod(g, MUIM_Notify, PROBE_Value, MUIV_EveryTime, MUIV_Notify_Self, 3, MUIM_WriteLong, MUIV_TriggerValue, &seen);
    // The switch stands in the same tag list as the value it holds back. The group itself takes
    // the 9, as its notification shows, while both probes keep the 4.
    SetAttrs(g, MUIA_Group_Forward, FALSE, PROBE_Value, 9);
    EXPECT_EQ(seen, 9);
    EXPECT_EQ(Attr(a, PROBE_Value), 4u);
    EXPECT_EQ(Attr(b, PROBE_Value), 4u);
    MUI_DisposeObject(g);
}

// A child's disabled state is its own or that of a group above it. The test disables the inner
// group alone and checks what the child reads and what the window does with it.
TEST_F(Group, DisabledStateIsInheritedFromParents)
{
    Object *a = NewProbe("a", MUIA_CycleChain, 1), *b = NewProbe("b", MUIA_CycleChain, 1);
    Object *inner = MUI_NewObject(MUIC_Group, MUIA_Group_Child, b);
    Object *g = MUI_NewObject(MUIC_Group, MUIA_Group_Child, a, MUIA_Group_Child, inner);
    MuiTestWindow tw;
    ASSERT_TRUE(MuiTestCreate(&tw, g, 200, 100));
    ASSERT_TRUE(MuiTestOpen(&tw));
    // Only the inner group is disabled: its child reads as disabled, the other not.
    SetAttrs(inner, MUIA_Group_Forward, FALSE, MUIA_Disabled, TRUE);
    EXPECT_EQ(Attr(b, MUIA_Disabled), TRUE);
    EXPECT_EQ(Attr(a, MUIA_Disabled), FALSE);
    // A disabled object cannot become active, and the cycle chain passes it by.
    SetAttrs(tw.window, MUIA_Window_ActiveObject, b);
    // The refused object is not replaced by another: the window is left with no active object.
    EXPECT_EQ(Attr(tw.window, MUIA_Window_ActiveObject), 0u);
    // With nothing active, Next starts at the beginning of the chain and finds a. The second Next
    // passes b by and wraps round to a again.
    SetAttrs(tw.window, MUIA_Window_ActiveObject, MUIV_Window_ActiveObject_Next);
    EXPECT_EQ(Attr(tw.window, MUIA_Window_ActiveObject), reinterpret_cast<IPTR>(a));
    SetAttrs(tw.window, MUIA_Window_ActiveObject, MUIV_Window_ActiveObject_Next);
    EXPECT_EQ(Attr(tw.window, MUIA_Window_ActiveObject), reinterpret_cast<IPTR>(a));
    SetAttrs(inner, MUIA_Disabled, FALSE);
    EXPECT_EQ(Attr(b, MUIA_Disabled), FALSE);
    // The same step as before, now with b enabled: from a it reaches b.
    SetAttrs(tw.window, MUIA_Window_ActiveObject, MUIV_Window_ActiveObject_Next);
    EXPECT_EQ(Attr(tw.window, MUIA_Window_ActiveObject), reinterpret_cast<IPTR>(b));
    MuiTestDispose(&tw);
}

TEST_F(Group, RowsShareSpaceByWeightAndGridsFillRowMajor)
{
    // The weights give the ratio 1 to 3. The fixed rectangle between the two takes no part in the
    // sharing.
    Object *a = NewProbe("a", MUIA_HorizWeight, 100), *b = NewProbe("b", MUIA_HorizWeight, 300);
    Object *fixed = MUI_NewObject(MUIC_Rectangle, MUIA_FixWidth, 30, MUIA_FixHeight, 12);
    Object *row = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Spacing, 10, MUIA_Group_Child, a,
                                MUIA_Group_Child, fixed, MUIA_Group_Child, b);
    Object *cells[4] = {NewProbe("0"), NewProbe("1"), NewProbe("2"), NewProbe("3")};
    Object *grid = MUI_NewObject(MUIC_Group, MUIA_Group_Columns, 2, MUIA_Group_Spacing, 0, MUIA_Group_Child, cells[0],
                                 MUIA_Group_Child, cells[1], MUIA_Group_Child, cells[2], MUIA_Group_Child, cells[3]);
    Object *root = MUI_NewObject(MUIC_Group, MUIA_Group_Spacing, 0, MUIA_Group_Child, row, MUIA_Group_Child, grid);
    MuiTestWindow tw;
    ASSERT_TRUE(MuiTestCreate(&tw, root, 300, 100));
    ASSERT_TRUE(MuiTestOpen(&tw));
    // 300 wide: 30 fixed, 20 spacing, 250 shared out from the minimums 20 + 20 by 1:3.
    EXPECT_EQ(_width(fixed), 30);
    EXPECT_EQ(_width(a) + _width(b), 250);
    // Minimums come off first: 250 - 40 leaves 210, of which a gets a quarter, 52, and so is 72
    // wide. The tolerance of 1 leaves the rounding open, while the sum above is exact.
    EXPECT_NEAR(_width(a), 20 + 210 / 4, 1);
    // _right is the last pixel inside the object, so a spacing of 10 puts the neighbour 11 further
    // on.
    EXPECT_EQ(_left(fixed), _right(a) + 11);
    EXPECT_EQ(_left(b), _right(fixed) + 11);
    EXPECT_EQ(_height(fixed), 12);
    // Grid: 0 1 on the first row, 2 3 below, columns and rows lined up.
    EXPECT_EQ(_top(cells[0]), _top(cells[1]));
    EXPECT_EQ(_top(cells[2]), _top(cells[3]));
    EXPECT_GT(_top(cells[2]), _top(cells[0]));
    EXPECT_EQ(_left(cells[0]), _left(cells[2]));
    EXPECT_GT(_left(cells[1]), _left(cells[0]));
    EXPECT_EQ(_left(cells[1]), _left(cells[3]));
    // The last column and the last row must end exactly at the grid's inner edge, with no pixels
    // left over from the division.
    EXPECT_EQ(_right(cells[1]), _mright(grid));
    EXPECT_EQ(_bottom(cells[3]), _mbottom(grid));
    MuiTestDispose(&tw);
}

TEST_F(Group, LongGroupsAreLaidOutToo)
{
    constexpr int N = 80;
    Object *kids[N];
    for (Object *&k : kids)
        k = MUI_NewObject(MUIC_Rectangle, MUIA_FixHeight, 2);
    // Only the first child comes with the tags; the other 79 are added one by one, before the
    // group is in any window.
    Object *column = MUI_NewObject(MUIC_Group, MUIA_Group_Spacing, 1, MUIA_Group_Child, kids[0]);
    for (int i = 1; i < N; ++i)
        DoMethod(column, OM_ADDMEMBER, kids[i]);
    MuiTestWindow tw;
    ASSERT_TRUE(MuiTestCreate(&tw, column, 50, 0));
    ASSERT_TRUE(MuiTestOpen(&tw));
    // 80 children of height 2 and 79 gaps of 1 make 239. Each child starts 3 below the one before,
    // so the last lies 79 * 3 = 237 below the first.
    EXPECT_EQ(_height(column), N * 2 + (N - 1));
    EXPECT_EQ(_top(kids[N - 1]), _top(kids[0]) + (N - 1) * 3);
    MuiTestDispose(&tw);
}

TEST_F(Group, PageModeShowsOnlyTheActivePage)
{
    // The probes write to this through a pointer until the window is disposed of, so it is
    // declared outside everything that uses it.
    std::vector<std::string> log;
    Object *p0 = NewProbe("p0"), *p1 = NewProbe("p1");
    Probe(p0)->log = Probe(p1)->log = &log;
    Object *pages = MUI_NewObject(MUIC_Group, MUIA_Group_PageMode, TRUE, MUIA_Group_Child, p0, MUIA_Group_Child, p1);
    MuiTestWindow tw;
    ASSERT_TRUE(MuiTestCreate(&tw, pages, 100, 50));
    ASSERT_TRUE(MuiTestOpen(&tw));
    EXPECT_TRUE(_flags(p0) & MADF_SHOWN);
    EXPECT_FALSE(_flags(p1) & MADF_SHOWN);
    // Drops what the opening wrote, so that the comparison sees the page change alone.
    log.clear();
    SetAttrs(pages, MUIA_Group_ActivePage, MUIV_Group_ActivePage_Next);
    EXPECT_EQ(Attr(pages, MUIA_Group_ActivePage), 1u);
    EXPECT_FALSE(_flags(p0) & MADF_SHOWN);
    EXPECT_TRUE(_flags(p1) & MADF_SHOWN);
    // The old page is hidden before the new one is shown and drawn. There is no "p1:setup": a page
    // not shown is set up with the window, and changing pages does not set it up again.
    EXPECT_EQ(log, (std::vector<std::string>{"p0:hide", "p1:show", "p1:draw"}));
    MuiTestDispose(&tw);
}

TEST_F(Group, MembersAddedAndRemovedWhileOpenAreSetUpAndCleanedUp)
{
    std::vector<std::string> log;
    Object *a = NewProbe("a", MUIA_CycleChain, 1);
    Object *g = MUI_NewObject(MUIC_Group, MUIA_Group_Child, a);
    MuiTestWindow tw;
    ASSERT_TRUE(MuiTestCreate(&tw, g, 100, 60));
    ASSERT_TRUE(MuiTestOpen(&tw));
    Object *b = NewProbe("b");
    // Connected before b is added, or the setup would go unrecorded.
    Probe(b)->log = &log;
    // Added to an open window, a member catches up at once on what the others went through at the
    // opening, in the same order.
    ASSERT_TRUE(DoMethod(g, OM_ADDMEMBER, b));
    EXPECT_EQ(log, (std::vector<std::string>{"b:setup", "b:show", "b:draw"}));
    SetAttrs(tw.window, MUIA_Window_ActiveObject, a);
    ASSERT_TRUE(DoMethod(g, OM_REMMEMBER, a));
    // The window does not keep an object that left it active.
    EXPECT_EQ(Attr(tw.window, MUIA_Window_ActiveObject), 0u);
    EXPECT_FALSE(_flags(a) & MADF_SETUP);
    // Removing a member hands it back to the caller. The window no longer disposes of a, so the
    // test has to.
    MUI_DisposeObject(a);
    MuiTestDispose(&tw);
}

}  // namespace

namespace {

TEST_F(Group, MakeObjectBuildsTheKindsTheComponentsUse)
{
    static CONST_STRPTR const kEntries[] = {"One", "Two", nullptr};
    struct Case {
        const char *what;
        Object *obj;
        CONST_STRPTR cls;  // NULL: no object expected
    };
    // The checks after the loop pick cases by index, from 0 for the label to 12 for the numeric
    // button. A new case belongs after those, or the indices must follow.
    const Case cases[] = {
        {"label", MUI_MakeObject(MUIO_Label, "_Name:", 0), MUIC_Text},
        {"button", MUI_MakeObject(MUIO_Button, "_Save"), MUIC_Text},
        {"horizontal space", MUI_MakeObject(MUIO_HSpace, 4), MUIC_Rectangle},
        {"vertical space", MUI_MakeObject(MUIO_VSpace, 0), MUIC_Rectangle},
        {"bar title", MUI_MakeObject(MUIO_BarTitle, "Section"), MUIC_Text},
        {"menu item", MUI_MakeObject(MUIO_Menuitem, "Cut", "X", 0, 1), MUIC_Menuitem},
        {"separator", MUI_MakeObject(MUIO_Menuitem, NM_BARLABEL, nullptr, 0, 0), MUIC_Menuitem},
        {"check mark", MUI_MakeObject(MUIO_Checkmark, nullptr), MUIC_Image},
        {"cycle", MUI_MakeObject(MUIO_Cycle, nullptr, kEntries), MUIC_Cycle},
        {"radio", MUI_MakeObject(MUIO_Radio, nullptr, kEntries), MUIC_Radio},
        {"slider", MUI_MakeObject(MUIO_Slider, "x", 0, 10), MUIC_Slider},
        {"pop-up button", MUI_MakeObject(MUIO_PopButton, MUII_PopDrawer), MUIC_Image},
        {"numeric button", MUI_MakeObject(MUIO_NumericButton, nullptr, 1, 30, "%2ld s"), MUIC_Numericbutton},
        {"no such kind", MUI_MakeObject(99, "x"), nullptr},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        if (!k.cls) {
            EXPECT_EQ(k.obj, nullptr);
            continue;
        }
        ASSERT_TRUE(k.obj);
        // Compares the class itself, so an object of a subclass would not pass.
        EXPECT_EQ(OCLASS(k.obj), FindClass(k.cls));
    }
    // The key marker is taken out of labels; buttons are centred and react on release.
    EXPECT_STREQ(reinterpret_cast<CONST_STRPTR>(Attr(cases[0].obj, MUIA_Text_Contents)), "\33rName:");
    // The character after the underscore becomes the key in lower case: "_Name:" gives 'n'. The
    // text keeps its capital and gets a right alignment code in front.
    EXPECT_EQ(Attr(cases[0].obj, MUIA_Text_HiChar), IPTR('n'));
    EXPECT_STREQ(reinterpret_cast<CONST_STRPTR>(Attr(cases[1].obj, MUIA_Text_Contents)), "\33cSave");
    EXPECT_EQ(Attr(cases[1].obj, MUIA_InputMode), MUIV_InputMode_RelVerify);
    EXPECT_EQ(Attr(cases[5].obj, MUIA_UserData), 1u);
    EXPECT_STREQ(reinterpret_cast<CONST_STRPTR>(Attr(cases[5].obj, MUIA_Menuitem_Shortcut)), "X");
    // NM_BARLABEL is a marker value, not the address of a text, so it may only be compared as a
    // pointer. A string comparison would read from it.
    EXPECT_EQ(reinterpret_cast<CONST_STRPTR>(Attr(cases[6].obj, MUIA_Menuitem_Title)), NM_BARLABEL);
    // A check mark toggles and keeps its look when selected; the numeric
    // button takes its range and format.
    EXPECT_EQ(Attr(cases[7].obj, MUIA_InputMode), MUIV_InputMode_Toggle);
    EXPECT_EQ(Attr(cases[7].obj, MUIA_ShowSelState), FALSE);
    EXPECT_EQ(Attr(cases[7].obj, MUIA_Image_Spec), MUII_CheckMark);
    EXPECT_EQ(Attr(cases[11].obj, MUIA_Image_Spec), MUII_PopDrawer);
    EXPECT_EQ(Attr(cases[12].obj, MUIA_Numeric_Min), 1u);
    EXPECT_EQ(Attr(cases[12].obj, MUIA_Numeric_Max), 30u);
    EXPECT_STREQ(reinterpret_cast<CONST_STRPTR>(Attr(cases[12].obj, MUIA_Numeric_Format)), "%2ld s");
    for (const Case &k : cases)
        MUI_DisposeObject(k.obj);
}

// The version is a setting shared by everything that opens the library, so the test sets it before
// each open and puts 20.5500 back at the end.
TEST_F(Group, TheLibraryOpensWithTheVersionTestsSet)
{
    MUIMasterSetVersion(20, 5500);
    Library *base = OpenLibrary(MUIMASTER_NAME, MUIMASTER_VMIN);
    ASSERT_TRUE(base);
    EXPECT_EQ(base->lib_Version, 20);
    EXPECT_EQ(base->lib_Revision, 5500);
    auto *iface = reinterpret_cast<IMUIMaster *>(GetInterface(base, "main", 1, nullptr));
    ASSERT_TRUE(iface);
    // Calls through the interface take the interface itself as their first argument.
    Object *obj = iface->MUI_NewObjectA(iface, MUIC_Rectangle, nullptr);
    EXPECT_TRUE(obj);
    iface->MUI_DisposeObject(iface, obj);
    // The interface is dropped before the library it came from is closed.
    DropInterface(reinterpret_cast<Interface *>(iface));
    CloseLibrary(base);
    // OpenLibrary asks for at least the given version, so 21 fails against a library that reports
    // 20.
    EXPECT_EQ(OpenLibrary(MUIMASTER_NAME, 21), nullptr);
    MUIMasterSetVersion(19, 3);
    base = OpenLibrary(MUIMASTER_NAME, 19);
    ASSERT_TRUE(base);
    EXPECT_EQ(base->lib_Version, 19);
    EXPECT_EQ(base->lib_Revision, 3);
    CloseLibrary(base);
    MUIMasterSetVersion(20, 5500);
}

}  // namespace
