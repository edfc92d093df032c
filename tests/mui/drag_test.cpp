// Drag and drop: what the window asks the objects under the pointer along a
// drag, and what lists and trees make of drops.
#include "hooks.h"
#include "probe.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// A drop target that answers as its script says.
struct TargetScript {
    // The answer to DragQuery, the same each time it is asked.
    IPTR query;
    std::vector<IPTR> reports;  // the last one repeats
    // Counts the reports asked for and runs on past the end of the list.
    size_t next;
};

IPTR TargetDispatcher(IClass *cl, Object *obj, Msg msg)
{
    // The object carries a pointer to the test's own script. It is looked up for the two drag
    // methods alone, so creating, laying out and disposing the object do not touch the script.
    auto script = [&]() {
        IPTR data = 0;
        GetAttr(MUIA_UserData, obj, &data);
        return reinterpret_cast<TargetScript *>(data);
    };
    switch (msg->MethodID) {
    case MUIM_DragQuery: return script()->query;
    case MUIM_DragReport: {
        TargetScript *s = script();
        // Once next passes the end, the last entry is used: with Refresh and Continue the answers
        // are Refresh, Continue, Continue. The list must hold at least one entry, as size() - 1
        // would wrap around for none.
        IPTR rc = s->reports[s->next < s->reports.size() ? s->next : s->reports.size() - 1];
        ++s->next;
        return rc;
    }
    case MUIM_AskMinMax: {
        // The superclass fills in the sizes first, then 40 is added to each. The target thus has
        // an area of its own for the pointer to hit.
        DoSuperMethodA(cl, obj, msg);
        auto *mm = reinterpret_cast<MUI_MinMax *>(MsgWord(msg, 1));
        mm->MinWidth += 40;
        mm->DefWidth += 40;
        mm->MaxWidth += 40;
        mm->MinHeight += 40;
        mm->DefHeight += 40;
        mm->MaxHeight += 40;
        return TRUE;
    }
    default: return DoSuperMethodA(cl, obj, msg);
    }
}

// A list that takes rows dropped from other objects where its drop mark is.
IPTR CatcherDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case MUIM_DragQuery:
        // The first word after the method is the dragged object. Rows of the list itself are left
        // to the superclass, so its own sorting still works.
        if (reinterpret_cast<Object *>(MsgWord(msg, 1)) != obj)
            return MUIV_DragQuery_Accept;
        return DoSuperMethodA(cl, obj, msg);
    case MUIM_DragDrop:
        if (reinterpret_cast<Object *>(MsgWord(msg, 1)) != obj) {
            // The mark is read while the drop is being handled, and the new row goes in at that
            // index.
            IPTR mark = 0;
            GetAttr(MUIA_List_DropMark, obj, &mark);
            DoMethod(obj, MUIM_List_InsertSingle, "new", mark);
            return 0;
        }
        return DoSuperMethodA(cl, obj, msg);
    default: return DoSuperMethodA(cl, obj, msg);
    }
}

// Opens one window at a time in tw, sends pointer paths through it and turns the recorded calls
// into short strings. The two custom classes are shared by the tests, while the window and the
// names belong to one test.
class DragTest : public ToolkitTest {
protected:
    void SetUp() override
    {
        // Made once for the process, before the fixture counts what is alive.
        MUIMasterLibraryInstall();
        if (!target)
            target = MUI_CreateCustomClass(nullptr, MUIC_Area, nullptr, 0, TargetDispatcher);
        if (!catcher)
            catcher = MUI_CreateCustomClass(nullptr, MUIC_List, nullptr, 0, CatcherDispatcher);
        ToolkitTest::SetUp();
    }
    void TearDown() override
    {
        // Also cleans up after a test that stopped early with its window open.
        if (tw.app)
            MuiTestDispose(&tw);
        ToolkitTest::TearDown();
    }
    void Open(Object *root, LONG w = 260, LONG h = 140)
    {
        ASSERT_TRUE(MuiTestCreate(&tw, root, w, h));
        ASSERT_TRUE(MuiTestOpen(&tw));
    }
    // Meaningful after Open, when the layout has given the object its place: left 10 and width 40
    // give x = 30.
    static MuiPoint Middle(Object *o) { return {WORD(_left(o) + _width(o) / 2), WORD(_top(o) + _height(o) / 2)}; }
    std::vector<std::string> Calls(const std::vector<MuiDragCall> &record)
    {
        std::vector<std::string> out;
        for (const MuiDragCall &c : record) {
            // Looks the object up with count first, because operator[] would add an empty name for
            // an unknown one. An entry reads like "DragReport:tgt=1 update"; begin, drop and
            // finish show no result.
            std::string s = c.method + ":" + (names.count(c.object) ? names[c.object] : "?");
            if (c.method == "DragQuery" || c.method == "DragReport")
                s += "=" + std::to_string(c.result);
            if (c.method == "DragReport" && c.update)
                s += " update";
            out.push_back(s);
        }
        return out;
    }
    std::vector<std::string> Rows(Object *list)
    {
        std::vector<std::string> rows;
        // Asks for rows from 0 upwards until the list answers null, which marks its end.
        for (LONG i = 0; auto *e = reinterpret_cast<const char *>(DoMethod(list, MUIM_List_GetEntry, i, nullptr)); ++i)
            rows.emplace_back(e);
        return rows;
    }
    static inline MUI_CustomClass *target = nullptr, *catcher = nullptr;
    std::map<Object *, std::string> names;
    MuiTestWindow tw = {};
};

TEST_F(DragTest, TheWindowAsksTheTargetsAlongThePath)
{
    struct Case {
        const char *name;
        TargetScript script;
        std::vector<std::string> calls;
    };
    // An object that refuses passes the question on to its parent, so the group follows src and,
    // in the second case, tgt. The last two points of the path lie on the target. An accepting
    // target therefore reports twice, a refresh adds one more report with the update flag in
    // between, and an abort finishes the drag at the first report.
    const std::vector<Case> cases = {
        {"accepted and dropped",
         {MUIV_DragQuery_Accept, {MUIV_DragReport_Continue}, 0},
         {"DragBegin:src", "DragQuery:src=0", "DragQuery:group=0", "DragQuery:tgt=1", "DragReport:tgt=1",
          "DragReport:tgt=1", "DragDrop:tgt", "DragFinish:tgt"}},
        {"refused: asked once, never told more",
         {MUIV_DragQuery_Refuse, {MUIV_DragReport_Continue}, 0},
         {"DragBegin:src", "DragQuery:src=0", "DragQuery:group=0", "DragQuery:tgt=0", "DragQuery:group=0"}},
        {"refresh: asked again at once to draw",
         {MUIV_DragQuery_Accept, {MUIV_DragReport_Refresh, MUIV_DragReport_Continue}, 0},
         {"DragBegin:src", "DragQuery:src=0", "DragQuery:group=0", "DragQuery:tgt=1", "DragReport:tgt=3",
          "DragReport:tgt=1 update", "DragReport:tgt=1", "DragDrop:tgt", "DragFinish:tgt"}},
        {"abort: finished, no more reports, no drop",
         {MUIV_DragQuery_Accept, {MUIV_DragReport_Abort}, 0},
         {"DragBegin:src", "DragQuery:src=0", "DragQuery:group=0", "DragQuery:tgt=1", "DragReport:tgt=0",
          "DragFinish:tgt"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, because the dispatcher advances next and the case itself is const.
        TargetScript script = c.script;
        Object *src = NewProbe("src", MUIA_Draggable, TRUE);
        Object *tgt = NewObject(target->mcc_Class, nullptr, MUIA_UserData, &script);
        Object *group = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, src, MUIA_Group_Child, tgt);
        Open(group);
        // Set anew for each window, since the keys are addresses of objects that are disposed at
        // the end of the round.
        names = {{src, "src"}, {tgt, "tgt"}, {group, "group"}};
        MuiPoint s = Middle(src), t = Middle(tgt);
        // The button goes down at the first point and up at the last. The 6 pixels of the second
        // point start the drag while the pointer is still on the source.
        auto record = MuiTestDragPath(tw.window, {s, {WORD(s.x + 6), s.y}, t, {WORD(t.x + 2), t.y}});
        EXPECT_EQ(Calls(record), c.calls);
        // Disposed inside the loop, while the script that the target points to still exists.
        MuiTestDispose(&tw);
    }
}

TEST_F(DragTest, APressWithoutMovingFarEnoughIsNoDrag)
{
    TargetScript script{MUIV_DragQuery_Accept, {MUIV_DragReport_Continue}, 0};
    Object *src = NewProbe("src", MUIA_Draggable, TRUE);
    Object *plain = NewProbe("plain");
    Object *tgt = NewObject(target->mcc_Class, nullptr, MUIA_UserData, &script);
    Open(MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, src, MUIA_Group_Child, plain,
                       MUIA_Group_Child, tgt));
    MuiPoint s = Middle(src);
    // One pixel short of the threshold leaves the record empty, without even a DragBegin.
    EXPECT_TRUE(MuiTestDragPath(tw.window, {s, {WORD(s.x + MUI_DRAG_DISTANCE - 1), s.y}}).empty());
    // A press on an object that is not draggable starts nothing either.
    EXPECT_TRUE(MuiTestDragPath(tw.window, {Middle(plain), Middle(tgt)}).empty());
}

TEST_F(DragTest, ARowDraggedInASortableListMovesThere)
{
    const char *rows[] = {"a", "b", "c", "d", nullptr};
    Object *list = MUI_NewObject(MUIC_List, MUIA_List_SourceArray, rows, MUIA_List_DragSortable, TRUE);
    Open(MUI_NewObject(MUIC_Listview, MUIA_Listview_List, list, MUIA_Listview_DragType,
                       MUIV_Listview_DragType_Immediate));
    names = {{list, "list"}};
    NotifyLog log;
    log.Watch(list, MUIA_List_Active, "Active");
    WORD row0[4], row2[4];
    // Fills in left, top, width and height of the row. These are window positions, so the window
    // has to be open.
    ASSERT_TRUE(DoMethod(list, MUIM_List_RowBox, 0, -1, row0));
    ASSERT_TRUE(DoMethod(list, MUIM_List_RowBox, 2, -1, row2));
    MuiPoint from = {WORD(row0[0] + 10), WORD(row0[1] + row0[3] / 2)};
    // The last pixel row of c puts the drop mark behind it. The middle of the row would leave the
    // side less clear.
    MuiPoint to = {from.x, WORD(row2[1] + row2[3] - 1)};  // the bottom of c: below it
    auto record = MuiTestDragPath(tw.window, {from, {from.x, WORD(from.y + 6)}, to});
    EXPECT_EQ(Rows(list), (std::vector<std::string>{"b", "c", "a", "d"}));
    // The press makes row 0 active. After the move the active mark has followed "a" to its new
    // index 2.
    EXPECT_EQ(log.entries, (std::vector<std::string>{"Active=0", "Active=2"}));
    // An empty record has no back(), so the test has to stop here in that case.
    ASSERT_FALSE(record.empty());
    EXPECT_EQ(Calls(record).back(), "DragFinish:list");
    // Dropped where it came from: nothing moves.
    ASSERT_TRUE(DoMethod(list, MUIM_List_RowBox, 2, -1, row2));
    MuiPoint at = {WORD(row2[0] + 10), WORD(row2[1] + row2[3] / 2)};
    // Row 2 is now "a". The pointer moves 5 pixels to start a drag and comes back to 2 below the
    // middle, still over the row it came from.
    MuiTestDragPath(tw.window, {at, {at.x, WORD(at.y + 5)}, {at.x, WORD(at.y + 2)}});
    EXPECT_EQ(Rows(list), (std::vector<std::string>{"b", "c", "a", "d"}));
}

TEST_F(DragTest, AForeignDropLandsAtTheDropMark)
{
    const char *rows[] = {"a", "b", "c", nullptr};
    Object *src = NewProbe("src", MUIA_Draggable, TRUE);
    Object *list = NewObject(catcher->mcc_Class, nullptr, MUIA_List_SourceArray, rows);
    Open(MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, src, MUIA_Group_Child,
                       MUI_NewObject(MUIC_Listview, MUIA_Listview_List, list)));
    WORD row2[4];
    ASSERT_TRUE(DoMethod(list, MUIM_List_RowBox, 2, -1, row2));
    MuiPoint s = Middle(src);
    // The upper edge of c puts the mark before it, at index 2, which is where CatcherDispatcher
    // inserts "new".
    MuiPoint t = {WORD(row2[0] + 10), WORD(row2[1] + 2)};  // the top of c
    MuiTestDragPath(tw.window, {s, {WORD(s.x + 6), s.y}, t});
    EXPECT_EQ(Rows(list), (std::vector<std::string>{"a", "b", "new", "c"}));
}

TEST_F(DragTest, ATreeNodeDroppedAboveBelowOrOntoAnotherMovesThere)
{
    struct Case {
        const char *name;
        // Counted over the visible rows from 0, with the group's child included.
        LONG targetRow;
        int zone;  // 0 top, 1 middle, 2 bottom of the row
        const char *order;
    };
    // Rows: g (open group) g1, a, b; the dragged node is b.
    const Case cases[] = {
        {"above a", 2, 0, "g g1 b a"},
        {"onto the group", 0, 1, "g g1 b a"},
        {"below the group's child", 1, 2, "g g1 b a"},
        {"onto a leaf: nothing", 2, 1, "g g1 a b"},
    };
    // The parent that b should have after each case. The first three cases give the same order of
    // names, so the parent is what tells a place behind g1 inside the group from one at the root.
    const char *parents[] = {"root", "g", "g", "root"};
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        Object *tree = MUI_NewObject(MUIC_Listtree, MUIA_List_DragSortable, TRUE);
        // Appends a node at the end of the given list, or of the root when list is null, and
        // returns it for later calls.
        auto ins = [&](const char *name, MUI_ListtreeTreeNode *list, UWORD flags) {
            return reinterpret_cast<MUI_ListtreeTreeNode *>(
                DoMethod(tree, MUIM_Listtree_Insert, name, nullptr, list, MUIV_Listtree_Insert_PrevNode_Tail, flags));
        };
        // The group has to be open, or g1 would have no row and the row numbers in the cases would
        // shift.
        MUI_ListtreeTreeNode *g = ins("g", nullptr, TNF_LIST | TNF_OPEN);
        ins("g1", g, 0);
        ins("a", nullptr, 0);
        MUI_ListtreeTreeNode *b = ins("b", nullptr, 0);
        Open(MUI_NewObject(MUIC_Listview, MUIA_Listview_List, tree, MUIA_Listview_DragType,
                           MUIV_Listview_DragType_Immediate), 200, 140);
        WORD from[4], to[4];
        ASSERT_TRUE(DoMethod(tree, MUIM_List_RowBox, 3, -1, from));
        ASSERT_TRUE(DoMethod(tree, MUIM_List_RowBox, c.targetRow, -1, to));
        MuiPoint start = {WORD(from[0] + 40), WORD(from[1] + from[3] / 2)};
        // For a row at 20 with height 10 the three zones give 20, 25 and 29: its first pixel, its
        // middle and its last pixel.
        WORD y = c.zone == 0 ? to[1] : c.zone == 1 ? WORD(to[1] + to[3] / 2) : WORD(to[1] + to[3] - 1);
        // The first step of 6 goes upwards, towards the targets, as b is the bottom row. The x
        // position stays the same along the path.
        MuiTestDragPath(tw.window, {start, {start.x, WORD(start.y - 6)}, {start.x, y}});
        std::string order;
        for (LONG r = 0; auto *n = reinterpret_cast<MUI_ListtreeTreeNode *>(DoMethod(tree, MUIM_Listtree_GetEntry, 0, r, 0)); ++r)
            order += (order.empty() ? "" : " ") + std::string(n->tn_Name);
        EXPECT_EQ(order, c.order);
        // Null for a node at the root. Otherwise the parent can be named "g" without a look, as it
        // is the one list node in the tree.
        auto *parent = reinterpret_cast<MUI_ListtreeTreeNode *>(
            DoMethod(tree, MUIM_Listtree_GetEntry, b, MUIV_Listtree_GetEntry_Position_Parent, 0));
        EXPECT_EQ(parent ? "g" : "root", std::string(i == 1 ? "g" : parents[i]));
        // The mark is gone once the drag ends.
        EXPECT_EQ(LONG(Attr(tree, MUIA_Listtree_DropMarkEntry)), -1);
        // The next case builds its own tree, since the move has changed this one.
        MuiTestDispose(&tw);
    }
}

}  // namespace
