// List trees: inserting (positions, before a node, sorted), walking the tree,
// rows of open groups, moving and removing subtrees, where a point lies on
// a row, and the hooks' calls.
#include "hooks.h"
#include "probe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace {

using Node = MUI_ListtreeTreeNode;

// Drives one Listtree object through its MUIM methods and compares what comes back as plain
// strings of node names. The fixture makes a fresh tree for each test, with hooks that log the
// user data of nodes as they are made and destroyed. Build fills the tree with a fixed shape;
// Preorder then flattens the nodes and Rows flattens the visible rows, so an expectation reads
// like the tree itself. The test that needs real pixels puts the tree into a window, and from then
// on TearDown disposes of it through that window's application.
class TreeTest : public ToolkitTest {
protected:
    void SetUp() override
    {
        // The base class counts live objects and blocks here, so it must run before the tree
        // exists; otherwise the tree would be part of the baseline.
        ToolkitTest::SetUp();
        tree = MUI_NewObject(MUIC_Listtree, MUIA_Listtree_ConstructHook, &construct.hook, MUIA_Listtree_DestructHook,
                             &destruct.hook, MUIA_List_DragSortable, TRUE);
        ASSERT_TRUE(tree);
    }
    void TearDown() override
    {
        // tw.app is set once a test has put the tree in a window. The tree is then a child of
        // other objects and goes with them; disposing of it here as well would free it twice.
        if (tw.app)
            MuiTestDispose(&tw);
        else
            MUI_DisposeObject(tree);
        // Last, because the base class compares the live counts and the tree must be gone by then.
        ToolkitTest::TearDown();
    }
    Node *Insert(const char *name, IPTR list = MUIV_Listtree_Insert_ListNode_Root,
                 IPTR prev = MUIV_Listtree_Insert_PrevNode_Tail, IPTR flags = 0)
    {
        // The name is passed twice: first as the node's name, then as the user data that the hooks
        // receive. The hooks see the caller's own pointer, so the string must live as long as the
        // node.
        return reinterpret_cast<Node *>(DoMethod(tree, MUIM_Listtree_Insert, name, name, list, prev, flags));
    }
    // Every node in preorder (flags 0), closed groups included.
    std::string Preorder(Node *below = nullptr)
    {
        std::string out;
        for (LONG i = 0;; ++i) {
            // With flags 0 the position counts all descendants in preorder, not just children.
            // Below a2 in the built tree, 0 gives x, 1 gives y and 2 gives NULL, which ends the
            // walk.
            auto *n = reinterpret_cast<Node *>(DoMethod(tree, MUIM_Listtree_GetEntry, below, i, 0));
            if (!n)
                return out;
            out += (out.empty() ? "" : " ") + std::string(n->tn_Name);
        }
    }
    // The rows shown: the names of the nodes in open groups.
    std::string Rows()
    {
        std::string out;
        for (LONG i = 0;; ++i) {
            // The list's own method counts visible rows and hands back the tree node as the entry,
            // so nodes inside closed groups are skipped.
            auto *n = reinterpret_cast<Node *>(DoMethod(tree, MUIM_List_GetEntry, i, nullptr));
            if (!n)
                return out;
            out += (out.empty() ? "" : " ") + std::string(n->tn_Name);
        }
    }
    // a(a1 a2(x y) a3) b() c
    void Build()
    {
        // A group must be inserted before its children, since its node pointer is their list
        // argument. Only a starts open; a2 and b are closed, so x and y exist without having rows.
        a = Insert("a", 0, MUIV_Listtree_Insert_PrevNode_Tail, TNF_LIST | TNF_OPEN);
        a1 = Insert("a1", IPTR(a));
        a2 = Insert("a2", IPTR(a), MUIV_Listtree_Insert_PrevNode_Tail, TNF_LIST);
        x = Insert("x", IPTR(a2));
        y = Insert("y", IPTR(a2));
        a3 = Insert("a3", IPTR(a));
        b = Insert("b", 0, MUIV_Listtree_Insert_PrevNode_Tail, TNF_LIST);
        c = Insert("c");
        ASSERT_TRUE(a && a1 && a2 && x && y && a3 && b && c);
    }

    // The logs and hooks are members, so they outlive the tree that TearDown disposes of; destruct
    // calls made during disposal still have somewhere to write.
    std::vector<std::string> constructed, destructed;
    TestHook construct{[this](APTR, APTR user) -> IPTR {
        auto *name = static_cast<const char *>(user);
        // Returning 0 refuses the node, and the refusal is not logged. The user data is read as a
        // string here, so a node put into this tree needs a non-NULL one.
        if (std::strcmp(name, "refuse") == 0)
            return 0;
        constructed.push_back(name);
        return reinterpret_cast<IPTR>(user);
    }};
    TestHook destruct{[this](APTR, APTR user) -> IPTR {
        destructed.push_back(static_cast<const char *>(user));
        return 0;
    }};
    Object *tree = nullptr;
    Node *a = nullptr, *a1 = nullptr, *a2 = nullptr, *x = nullptr, *y = nullptr, *a3 = nullptr, *b = nullptr,
         *c = nullptr;
    MuiTestWindow tw = {};
};

TEST_F(TreeTest, GetEntryWalksEveryNodeAndRowsShowOnlyOpenGroups)
{
    Build();
    EXPECT_EQ(Preorder(), "a a1 a2 x y a3 b c");
    // a2 is closed, yet its children are found: GetEntry does not care whether a group is open.
    EXPECT_EQ(Preorder(a2), "x y");
    EXPECT_EQ(Rows(), "a a1 a2 a3 b c");
    struct Case {
        Node *node;
        LONG position;
        IPTR flags;
        Node *expected;
    };
    const IPTR same = MUIV_Listtree_GetEntry_Flags_SameLevel;
    // With the same-level flag only direct children count: the root level is a, b, c, so position
    // 2 is c and 3 is past the end. Without it the last case counts a1, a2, x, y, a3 as 0 to 4.
    // The parent of a root node is NULL.
    const Case cases[] = {
        {nullptr, 0, same, a},
        {nullptr, 2, same, c},
        {nullptr, 3, same, nullptr},
        {a, 1, same, a2},
        {a, LONG(MUIV_Listtree_GetEntry_Position_Tail), same, a3},
        {x, LONG(MUIV_Listtree_GetEntry_Position_Parent), 0, a2},
        {a, LONG(MUIV_Listtree_GetEntry_Position_Parent), 0, nullptr},
        {a, 4, 0, a3},
    };
    for (const Case &k : cases)
        EXPECT_EQ(reinterpret_cast<Node *>(DoMethod(tree, MUIM_Listtree_GetEntry, k.node, k.position, k.flags)),
                  k.expected);
    // Visible rows: hidden nodes have none.
    EXPECT_EQ(LONG(DoMethod(tree, MUIM_Listtree_GetNr, a3)), 3);
    EXPECT_EQ(LONG(DoMethod(tree, MUIM_Listtree_GetNr, x)), -1);
    DoMethod(tree, MUIM_Listtree_Open, 0, a2, 0);
    EXPECT_EQ(Rows(), "a a1 a2 x y a3 b c");
    // x and y now take rows 3 and 4, which pushes a3 from row 3 to row 5.
    EXPECT_EQ(LONG(DoMethod(tree, MUIM_Listtree_GetNr, a3)), 5);
    DoMethod(tree, MUIM_Listtree_Close, 0, a, 0);
    // Closing a also hides the children of a2, though a2 itself was left open.
    EXPECT_EQ(Rows(), "a b c");
    EXPECT_EQ(Attr(tree, MUIA_List_Entries), 3u);
}

TEST_F(TreeTest, InsertPositionsBeforeANodeAndSortedNames)
{
    Node *m = Insert("m");
    Insert("k", 0, MUIV_Listtree_Insert_PrevNode_Head);
    // The flag turns the meaning of the node argument round: m is the node that will follow the
    // new one, not the one before it.
    Insert("l", 0, IPTR(m), MUIV_Listtree_Insert_Flag_NextNode);  // before m
    Insert("n", 0, IPTR(m));                                      // after m
    EXPECT_EQ(Preorder(), "k l m n");
    // The construct hook returns 0 for this name, so Insert gives NULL and the tree must stay as
    // it was.
    EXPECT_FALSE(Insert("refuse"));
    EXPECT_EQ(Preorder(), "k l m n");

    // Sorted: after the last equal name; empty names are all equal.
    Node *g = Insert("g", 0, MUIV_Listtree_Insert_PrevNode_Tail, TNF_LIST | TNF_OPEN);
    // Equal names cannot tell nodes apart, so each node is mapped to a tag of its own. The second
    // b must land after the first, giving b1 b2 and not b2 b1.
    std::map<const Node *, std::string> label;
    const char *names[] = {"b", "", "a", "b", "", "c"};
    const char *tags[] = {"b1", "e1", "a1", "b2", "e2", "c1"};
    for (int i = 0; i < 6; ++i) {
        auto *n = reinterpret_cast<Node *>(
            DoMethod(tree, MUIM_Listtree_Insert, names[i], tags[i], g, MUIV_Listtree_Insert_PrevNode_Sorted, 0));
        ASSERT_TRUE(n);
        label[n] = tags[i];
    }
    std::string order;
    for (LONG i = 0; i < 6; ++i)
        order += label[reinterpret_cast<Node *>(DoMethod(tree, MUIM_Listtree_GetEntry, g, i, MUIV_Listtree_GetEntry_Flags_SameLevel))] + " ";
    EXPECT_EQ(order, "e1 e2 a1 b1 b2 c1 ");
}

TEST_F(TreeTest, NamesAreCopiedUnlessToldToKeepTheCallersPointer)
{
    // The octal escape stops after three digits, so byte 0 is the escape character, byte 1 is '3'
    // and byte 2 is 'G', the letter overwritten below.
    char name[] = "\0333Group";
    Node *copied = Insert(name);
    // This tree has no hooks, which is why its node can have NULL user data. It must be disposed
    // of before the test ends or the live counts differ.
    Object *keeping = MUI_NewObject(MUIC_Listtree, MUIA_Listtree_DuplicateNodeName, FALSE);
    ASSERT_TRUE(keeping);
    auto *kept = reinterpret_cast<Node *>(DoMethod(keeping, MUIM_Listtree_Insert, name, nullptr, 0,
                                                   MUIV_Listtree_Insert_PrevNode_Tail, 0));
    ASSERT_TRUE(copied && kept);
    EXPECT_NE(copied->tn_Name, name);
    EXPECT_EQ(kept->tn_Name, name);
    name[2] = 'X';
    EXPECT_STREQ(copied->tn_Name, "\0333Group");
    // The row shows the changed letter because the node still points into the caller's array.
    EXPECT_EQ(MuiTestRowTexts(keeping, 0), (std::vector<std::string>{"\0333Xroup"}));
    MUI_DisposeObject(keeping);
    // The user data is the name on this stack.
    DoMethod(tree, MUIM_Listtree_Remove, 0, MUIV_Listtree_Remove_Node_All, 0);
}

TEST_F(TreeTest, MoveCarriesTheSubtreeAndRefusesItsOwnSubtree)
{
    Build();
    struct Case {
        const char *name;
        Node **node, **list, **prev;  // NULL list: the root level; NULL prev: the head
        bool tail;
        IPTR result;
        const char *order;
    };
    // The cases run in order on one tree, so each expected order starts from the one before. A
    // refused move returns FALSE and repeats the previous order; a move that changes nothing still
    // returns TRUE.
    const Case cases[] = {
        {"a group with its children after c", &a2, nullptr, &c, false, TRUE, "a a1 a3 b c a2 x y"},
        {"back to the head of a", &a2, &a, nullptr, false, TRUE, "a a2 x y a1 a3 b c"},
        {"into its own child", &a2, &x, nullptr, true, FALSE, "a a2 x y a1 a3 b c"},
        {"a group into itself", &a, &a, nullptr, true, FALSE, "a a2 x y a1 a3 b c"},
        {"after itself", &a1, &a, &a1, false, TRUE, "a a2 x y a1 a3 b c"},
        {"to where it is", &a1, &a, &a2, false, TRUE, "a a2 x y a1 a3 b c"},
        {"into an empty group at its tail", &a3, &b, nullptr, true, TRUE, "a a2 x y a1 b a3 c"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Node *n = *k.node;
        IPTR list = k.list ? reinterpret_cast<IPTR>(*k.list) : MUIV_Listtree_Move_NewListNode_Root;
        // The tail flag is looked at first, so prev only counts when tail is false.
        IPTR prev = k.tail ? MUIV_Listtree_Move_NewPrevNode_Tail
                    : k.prev ? reinterpret_cast<IPTR>(*k.prev)
                             : MUIV_Listtree_Move_NewPrevNode_Head;
        EXPECT_EQ(DoMethod(tree, MUIM_Listtree_Move, 0, n, list, prev, 0), k.result);
        EXPECT_EQ(Preorder(), k.order);
    }
    // Moving relinks the nodes; if it removed and inserted them again, the destruct hook would
    // have logged names.
    EXPECT_TRUE(destructed.empty());
}

TEST_F(TreeTest, RemoveDestructsEachNodeOfTheSubtreeOnceAndDisposeNotifiesNothing)
{
    Build();
    NotifyLog log;
    log.Watch(tree, MUIA_Listtree_Active, "Active");
    SetAttrs(tree, MUIA_Listtree_Active, x);
    EXPECT_EQ(Rows(), "a a1 a2 x y a3 b c");  // the active node's group opened
    EXPECT_TRUE(DoMethod(tree, MUIM_Listtree_Remove, 0, a2, 0));
    // Sorted because the test fixes which nodes are destructed, not in which order.
    std::sort(destructed.begin(), destructed.end());
    EXPECT_EQ(destructed, (std::vector<std::string>{"a2", "x", "y"}));
    EXPECT_EQ(Preorder(), "a a1 a3 b c");
    // The expected pointer goes through the same narrowing to LONG as the logged value. The second
    // entry comes from the removal: x was active and went with a2, so the attribute fell to 0.
    EXPECT_EQ(log.entries, (std::vector<std::string>{"Active=" + std::to_string(LONG(reinterpret_cast<IPTR>(x))), "Active=0"}));
    // The n-th row made active through the list's attribute.
    SetAttrs(tree, MUIA_List_Active, 2);
    // The rows are now a, a1, a3, b, c, so row 2 is a3.
    EXPECT_EQ(reinterpret_cast<Node *>(Attr(tree, MUIA_Listtree_Active)), a3);
    // Both logs are emptied so that what follows counts only what the disposal does.
    log.entries.clear();
    destructed.clear();
    MUI_DisposeObject(tree);
    tree = MUI_NewObject(MUIC_Listtree);  // for TearDown
    // Eight nodes were built and three went with a2, which leaves five. a3 was still active, yet
    // its end must not notify.
    EXPECT_EQ(destructed.size(), 5u);
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(TreeTest, TestPosTellsAboveOntoAndBelowARowAndTheDropMarkIsKept)
{
    Build();
    Object *view = MUI_NewObject(MUIC_Listview, MUIA_Listview_List, tree);
    ASSERT_TRUE(MuiTestCreate(&tw, view, 200, 160));
    ASSERT_TRUE(MuiTestOpen(&tw));
    WORD box[4];
    // Row 2 is a2. The box is used below as left edge, top edge and, in its last element, height.
    ASSERT_TRUE(DoMethod(tree, MUIM_List_RowBox, 2, -1, box));
    struct Case {
        LONG dy;
        UWORD flags;
    };
    // The offsets are the row's first line, its middle and its last line: for a row 16 high, 0, 8
    // and 15.
    const Case cases[] = {{0, MUIV_Listtree_TestPos_Result_Flags_Above},
                          {WORD(box[3] / 2), MUIV_Listtree_TestPos_Result_Flags_Onto},
                          {WORD(box[3] - 1), MUIV_Listtree_TestPos_Result_Flags_Below}};
    for (const Case &k : cases) {
        MUIS_Listtree_TestPos_Result r{};
        DoMethod(tree, MUIM_Listtree_TestPos, box[0] + 5, box[1] + k.dy, &r);
        EXPECT_EQ(r.tpr_TreeNode, a2);
        EXPECT_EQ(r.tpr_ListEntry, 2);
        EXPECT_EQ(r.tpr_Flags, k.flags);
    }
    MUIS_Listtree_TestPos_Result none{};
    // Six rows do not reach the bottom of the list, so this point lies on no row.
    DoMethod(tree, MUIM_Listtree_TestPos, box[0] + 5, WORD(_bottom(tree) - 2), &none);
    EXPECT_EQ(none.tpr_TreeNode, nullptr);
    EXPECT_EQ(none.tpr_ListEntry, -1);
    DoMethod(tree, MUIM_Listtree_SetDropMark, 2, MUIV_Listtree_TestPos_Result_Flags_Onto);
    EXPECT_EQ(LONG(Attr(tree, MUIA_Listtree_DropMarkEntry)), 2);
    EXPECT_EQ(Attr(tree, MUIA_Listtree_DropMarkFlags), MUIV_Listtree_TestPos_Result_Flags_Onto);
    // A click on a group's sign opens it; a click on its name chooses it.
    MuiPoint at{};
    ASSERT_TRUE(MuiTestRowPoint(tree, 2, &at));
    // Eight pixels left of the row's point lies the group's sign, so this click opens a2 instead
    // of choosing it.
    MuiTestClick(tw.window, WORD(at.x - 8), at.y);
    EXPECT_EQ(Rows(), "a a1 a2 x y a3 b c");
    // y has a row only because the click above opened a2, so the order of these steps matters.
    EXPECT_TRUE(MuiTestSelectNode(tw.window, tree, y));
    EXPECT_EQ(reinterpret_cast<Node *>(Attr(tree, MUIA_Listtree_Active)), y);
}

}  // namespace
