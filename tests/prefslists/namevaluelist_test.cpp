// The name/value list class: what it answers about its active row, the
// order of its compare hook, and what drops from other objects make.
#include "lists_fixture.h"

#include "mui/muitest.h"

namespace liststest {
namespace {

// Tests the list class by asking a bare list for attributes, by calling its hooks directly and by
// dragging between objects in an open window. NewList fills a list and Rows reads it back as
// pairs, which is how the drop tests see what a drag changed. RowTop and Middle use laid-out
// positions, so tw must be open before they are called. A list that was put in no window is
// disposed of by its test, while TearDown takes care of tw.
class NameValueList : public ListsTest {
protected:
    void TearDown() override
    {
        // The window goes before the base's teardown, since its lists are objects of a class
        // reached through base, and a class has to outlast its objects.
        if (tw.app)
            MuiTestDispose(&tw);
        ListsTest::TearDown();
    }
    Object *NewList(std::initializer_list<Pair> rows)
    {
        Object *list = NewObject(base->Classes[CLASS_NAME_VALUE_LIST]->mcc_Class, nullptr);
        if (!list)
            return nullptr;
        for (const Pair &r : rows) {
            // The entry ends with each turn of the loop, so the rows read back later cannot be
            // pointing at it.
            NameValueEntry e;
            NameValue_Fill(&e, r.first.c_str(), r.second.c_str());
            DoMethod(list, MUIM_List_InsertSingle, &e, MUIV_List_Insert_Bottom);
        }
        return list;
    }
    static Object *View(Object *list)
    {
        return MUI_NewObject(MUIC_Listview, MUIA_Listview_List, list, MUIA_Listview_Input, TRUE,
                             MUIA_Listview_DragType, MUIV_Listview_DragType_Immediate);
    }
    static std::vector<Pair> Rows(Object *list)
    {
        std::vector<Pair> out;
        for (LONG i = 0;; ++i) {
            // Reset on each turn: a null entry is what ends the loop, so no line count is needed.
            NameValueEntry *e = nullptr;
            DoMethod(list, MUIM_List_GetEntry, i, &e);
            if (!e)
                return out;
            out.emplace_back(e->Name, e->Value);
        }
    }
    static MuiPoint RowTop(Object *list, LONG row)
    {
        WORD box[4] = {};
        DoMethod(list, MUIM_List_RowBox, row, -1, box);
        // A box starting at (20, 40) gives (30, 41), just inside the row's top edge. A drop there
        // puts the line ahead of that row, which the expected orders below depend on.
        return {WORD(box[0] + 10), WORD(box[1] + 1)};
    }
    static MuiPoint Middle(Object *obj)
    {
        return {WORD(_mleft(obj) + _mwidth(obj) / 2), WORD(_mtop(obj) + _mheight(obj) / 2)};
    }
    // From the source's point into the target's, the pointer moved far enough to start.
    std::vector<MuiDragCall> Drag(MuiPoint from, MuiPoint to)
    {
        return MuiTestDragPath(tw.window, {from, {WORD(from.x + 6), from.y}, to});
    }
    // One matching answer is enough; the same target may have answered other queries of the drag
    // differently.
    static bool Queried(const std::vector<MuiDragCall> &calls, Object *target, IPTR result)
    {
        for (const MuiDragCall &c : calls)
            if (c.method == "DragQuery" && c.object == target && c.result == result)
                return true;
        return false;
    }
    MuiTestWindow tw = {};
};

TEST_F(NameValueList, TheActiveRowIsAnsweredOnlyWhileThereIsOne)
{
    Object *list = NewList({{"name", "value"}});
    ASSERT_NE(list, nullptr);
    // A marker value: had GetAttr written anything despite returning FALSE, the comparison below
    // would show it.
    IPTR stored = 0x5a5a;
    EXPECT_FALSE(GetAttr(MUIA_NameValueList_ActiveEntry, list, &stored));
    EXPECT_FALSE(GetAttr(MUIA_NameValueList_ActiveValue, list, &stored));
    EXPECT_EQ(stored, 0x5a5au) << "nothing stored without an active row";
    // Asked here and again with an active row, to show that the refusal does not depend on the
    // active row.
    EXPECT_FALSE(GetAttr(MUIA_NameValueList_Unanswered, list, &stored));
    EXPECT_EQ(stored, 0x5a5au);
    CV_SetAttr(list, MUIA_List_Active, 0);
    ASSERT_TRUE(GetAttr(MUIA_NameValueList_ActiveEntry, list, &stored));
    EXPECT_STREQ(reinterpret_cast<CONST_STRPTR>(stored), "name") << "the entry begins with its name";
    ASSERT_TRUE(GetAttr(MUIA_NameValueList_ActiveValue, list, &stored));
    EXPECT_STREQ(reinterpret_cast<CONST_STRPTR>(stored), "value");
    // The marker is set again because stored now holds a pointer from the answers above.
    stored = 0x5a5a;
    EXPECT_FALSE(GetAttr(MUIA_NameValueList_Unanswered, list, &stored));
    EXPECT_EQ(stored, 0x5a5au);
    MUI_DisposeObject(list);
}

TEST_F(NameValueList, TheCreatorsHooksReplaceTheDefaults)
{
    // The hook ignores the entry it is given, so it can answer for a list without rows. The list
    // refers to this local structure, which therefore has to outlive it.
    Hook display = {{nullptr, nullptr},
                    [](Hook *, APTR columns, APTR) -> IPTR {
                        static_cast<CONST_STRPTR *>(columns)[0] = "mine";
                        static_cast<CONST_STRPTR *>(columns)[1] = "too";
                        return 0;
                    },
                    nullptr, nullptr};
    Object *own = NewObject(base->Classes[CLASS_NAME_VALUE_LIST]->mcc_Class, nullptr, MUIA_List_DisplayHook, &display);
    ASSERT_NE(own, nullptr);
    // Row -1 is the title line, which exists even in an empty list.
    EXPECT_EQ(MuiTestRowTexts(own, -1), (std::vector<std::string>{"mine", "too"}));
    Object *plain = NewList({});
    EXPECT_EQ(MuiTestRowTexts(plain, -1), (std::vector<std::string>{Catalog(356), Catalog(358)}));
    EXPECT_TRUE(CV_GetAttr(plain, MUIA_List_DragSortable));
    MUI_DisposeObject(own);
    MUI_DisposeObject(plain);
}

TEST_F(NameValueList, NamesCompareWithoutRegardToLatin1Case)
{
    struct Case {
        const char *a, *b;
        int sign;
    };
    // In Latin-1 upper and lower case letters lie 0x20 apart, as 0xC4 and 0xE4 do. 0xD7 and 0xF7
    // have the same distance but are the multiplication and division signs, so they must not be
    // folded together.
    const Case cases[] = {{"abc", "ABD", -1}, {"Abc", "aBC", 0}, {"\xC4rger", "\xE4rger", 0},
                          {"\xDE", "\xFE", 0},  {"\xD7", "\xF7", -1}, {"", "a", -1}, {"b", "A", 1}};
    Object *list = NewList({});  // the class's hooks come with its first object
    ASSERT_NE(base->ListPages, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        NameValueEntry x, y;
        // Both values are empty, so the names alone decide the order.
        NameValue_Fill(&x, c.a, "");
        NameValue_Fill(&y, c.b, "");
        auto r = LONG(CallHookPkt(&base->ListPages->ListHooks[NVL_HOOK_COMPARE], &x, &y));
        // Reduced to its sign, since a compare hook may return any magnitude: -7 and -1 both count
        // as -1, meaning the first entry sorts ahead.
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
        auto r2 = LONG(CallHookPkt(&base->ListPages->Actions[1].Hooks[ACT2_HOOK_COMPARE], &x, &y));
        EXPECT_EQ((r2 > 0) - (r2 < 0), c.sign) << "the second page's hook orders the same";
    }
    MUI_DisposeObject(list);
}

TEST_F(NameValueList, DropsCopyRowsInAndMoveOwnRows)
{
    // The literal is split after \xA0 because a hex escape takes in all hex digits that follow;
    // written in one piece, the letter a would become part of the number.
    Object *source = NewList({{"from", "x-rexx:///f\xA0" "a"}, {"other", "o"}});
    Object *target = NewList({{"t0", "0"}, {"t1", "1"}, {"t2", "2"}});
    Object *empty = NewList({{"idle", "i"}});  // no active row: nothing to give
    ASSERT_TRUE(source && target && empty);
    Object *string = NewObject(host->StringClass->mcc_Class, nullptr, MUIA_String_Contents, "typed text",
                               MUIA_Draggable, TRUE);
    ASSERT_NE(string, nullptr);
    Object *root = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, View(source),
                                 MUIA_Group_Child, View(target), MUIA_Group_Child, View(empty), MUIA_Group_Child,
                                 string);
    ASSERT_TRUE(MuiTestCreate(&tw, root, 600, 200));
    ASSERT_TRUE(MuiTestOpen(&tw));

    // A row of another list: copied in at the drop mark, made active, kept by the source.
    auto calls = Drag(RowTop(source, 0), RowTop(target, 1));
    EXPECT_TRUE(Queried(calls, target, MUIV_DragQuery_Accept));
    EXPECT_EQ(Rows(target), (std::vector<Pair>{{"t0", "0"}, {"from", "x-rexx:///f\xA0" "a"}, {"t1", "1"}, {"t2", "2"}}));
    // The mark was at the top of row 1, so the copy takes index 1 and t1 moves down to 2.
    EXPECT_EQ(LONG(CV_GetAttr(target, MUIA_List_Active)), 1);
    EXPECT_EQ(Rows(source).size(), 2u);

    // The host's string gadget: its text under the catalog's name for it.
    Drag(Middle(string), RowTop(target, 0));
    // Checked with ASSERT because the next line indexes the first row.
    ASSERT_EQ(Rows(target).size(), 5u);
    EXPECT_EQ(Rows(target)[0], (Pair{Catalog(68), "typed text"}));
    EXPECT_EQ(LONG(CV_GetAttr(target, MUIA_List_Active)), 0);

    // The list's own row: moved, not copied.
    Drag(RowTop(target, 0), RowTop(target, 3));
    // Before the drag the order was text, t0, from, t1, t2, with the mark ahead of t1 at row 3.
    // Taking row 0 out shifts the rest up by one, so the text lands at index 2 and the count stays
    // at five.
    EXPECT_EQ(Rows(target), (std::vector<Pair>{{"t0", "0"},
                                               {"from", "x-rexx:///f\xA0" "a"},
                                               {Catalog(68), "typed text"},
                                               {"t1", "1"},
                                               {"t2", "2"}}));
}

TEST_F(NameValueList, ASourceWithNoActiveRowIsRefused)
{
    // Without a listview around it the list has to be made draggable itself, and having no entries
    // it cannot have an active row.
    Object *idle = NewObject(base->Classes[CLASS_NAME_VALUE_LIST]->mcc_Class, nullptr, MUIA_Draggable, TRUE);
    Object *target = NewList({{"t0", "0"}});
    ASSERT_TRUE(idle && target);
    Object *root = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, idle, MUIA_Group_Child,
                                 View(target));
    ASSERT_TRUE(MuiTestCreate(&tw, root, 400, 200));
    ASSERT_TRUE(MuiTestOpen(&tw));
    // The drag starts from the middle of the object, as there is no row to take hold of.
    auto calls = Drag(Middle(idle), RowTop(target, 0));
    EXPECT_TRUE(Queried(calls, target, MUIV_DragQuery_Refuse));
    // After a refusal the drop must not reach any object, not just the target.
    for (const MuiDragCall &c : calls)
        EXPECT_NE(c.method, "DragDrop");
    EXPECT_EQ(Rows(target), (std::vector<Pair>{{"t0", "0"}}));
}

}  // namespace
}  // namespace liststest
