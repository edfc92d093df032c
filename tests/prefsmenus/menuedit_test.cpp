// The menu editor in a preferences window: the record's menus loaded into
// the tree and stored back, records that fail the checks, drags from the
// palette and inside the tree, and the context menus.
#include "prefswindow/prefs_fixture.h"

#include "host/host.h"
#include "mui/mui_internal.h"
#include "prefs/actionedit.h"
#include "prefs/menuedit.h"
#include "prefs/page_builder.h"
#include "support/cvsupport.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace prefstest {
namespace {

using TreeNode = MUI_ListtreeTreeNode;

// One item of a menu as a test writes it: its children follow it.
struct Item {
    WORD kind;
    // Packed for submenus and user items only, and the action for user items only. Other kinds are
    // told by their number.
    std::string label;
    std::string action;
    std::vector<Item> kids;
};

ULONG Count(const Item &item)
{
    ULONG n = 1;
    for (const Item &k : item.kids)
        n += Count(k);
    return n;
}

// Lays the tree out in preorder: a record, then the whole subtree of each child in turn.
// ChildCount holds the direct children only, so the next sibling is found by walking the subtree.
// Outer(Inner(Deep),-2) becomes Outer with 2, Inner with 1, Deep with 0 and the bar with 0. The
// index next is shared by the whole recursion, and out must have room for Count(item) records.
void Pack(CVPrefs *p, const Item &item, MenuItemRecord *out, ULONG *next)
{
    MenuItemRecord &r = out[(*next)++];
    r = {};
    r.Kind = item.kind;
    if (item.kind == MENUITEM_SUBMENU || item.kind == MENUITEM_USER)
        r.Label = HostPrefsStrDup(p, item.label.c_str());
    if (item.kind == MENUITEM_USER)
        r.Action = HostPrefsStrDup(p, item.action.c_str());
    r.ChildCount = LONG(item.kids.size());
    for (const Item &k : item.kids)
        Pack(p, k, out, next);
}

// Allocates exactly as many records as the menu needs, so that a child count one too high points
// past the block. Returns null when the pool gives nothing.
MenuItemRecord *MakeMenu(CVPrefs *p, const Item &title)
{
    ULONG n = Count(title);
    auto *menu = static_cast<MenuItemRecord *>(CV_AllocVecPooled(p->Pool, ULONG(n * sizeof(MenuItemRecord))));
    ULONG next = 0;
    if (menu)
        Pack(p, title, menu, &next);
    return menu;
}

// Items the pooled block of a menu has room for.
ULONG BlockItems(const MenuItemRecord *menu)
{
    ULONG total;
    // The size of the block is stored in the ULONG right before the vector. It includes the
    // header, which is taken off before dividing.
    std::memcpy(&total, reinterpret_cast<const UBYTE *>(menu) - sizeof(ULONG), sizeof total);
    return (total - CV_POOLED_HEADER) / ULONG(sizeof(MenuItemRecord));
}

// The kind of the title record of each menu, in the order of the record's Menus array.
const WORD kTitles[PREFS_MENUS] = {0, 1, 2, 29, 31};

// Tests run SetMenus, then Load, then Show when they need rows on screen: the first changes the
// host's record, the second brings it into the tree and the third displays the page.
class MenuEditor : public PrefsTest {
public:  // for the tables of cases
    void SetUp() override
    {
        PrefsTest::SetUp();
        Doubles().on = true;
    }
    void SetMenus(const std::vector<Item> &menus)
    {
        // Menus past the end of the list get a bare title, so the record has all of its
        // PREFS_MENUS menus.
        for (int i = 0; i < PREFS_MENUS; ++i) {
            Item title = i < int(menus.size()) ? menus[size_t(i)] : Item{kTitles[i], "", "", {}};
            host->Prefs->Menus[i] = MakeMenu(host->Prefs, title);
            ASSERT_NE(host->Prefs->Menus[i], nullptr);
        }
    }
    bool Load()
    {
        if (!window && !MakeWindow())
            return false;
        st = base->MenuPage;
        DoMethod(window, MUIM_CVPreferences_LoadPrefs, host->Prefs, app);
        return st != nullptr;
    }
    bool Show()
    {
        if (!PrefsWindow_ShowPage(data, PAGE_MENUS))
            return false;
        MuiTestPump(app);
        return true;
    }
    TreeNode *Child(TreeNode *parent, LONG i)
    {
        // Without a parent the lookup runs on the top level. With SameLevel, i counts siblings and
        // does not descend into children; past the last one the result is null, which ends the
        // loops below.
        return reinterpret_cast<TreeNode *>(DoMethod(st->Tree, MUIM_Listtree_GetEntry,
                                                     parent ? reinterpret_cast<IPTR>(parent) : 0, i,
                                                     MUIV_Listtree_GetEntry_Flags_SameLevel));
    }
    TreeNode *Root(LONG i) { return Child(nullptr, i); }
    MenuTreeNode *Node(TreeNode *n) { return static_cast<MenuTreeNode *>(n->tn_User); }
    void Open(TreeNode *n) { DoMethod(st->Tree, MUIM_Listtree_Open, 0, reinterpret_cast<IPTR>(n), 0); }
    void OpenAll()
    {
        std::function<void(TreeNode *)> walk = [&](TreeNode *n) {
            if (n && (n->tn_Flags & TNF_LIST)) {
                Open(n);
                for (LONG i = 0; TreeNode *c = Child(n, i); ++i)
                    walk(c);
            }
        };
        for (LONG i = 0; i < PREFS_MENUS; ++i)
            walk(Root(i));
    }
    // The subtree as text: labels (or kinds), children in brackets, '*'
    // for an open list node with children.
    std::string Shape(TreeNode *n)
    {
        // A list node without children reads "2()" and a leaf has no brackets at all, so the text
        // tells the two apart. "0*(U,S*(C),E)" is an open title with a user item, an open submenu
        // and a leaf.
        MenuTreeNode *m = Node(n);
        std::string s = m->Kind == MENUITEM_SUBMENU || m->Kind == MENUITEM_USER ? std::string(m->Label)
                                                                                 : std::to_string(m->Kind);
        if (n->tn_Flags & TNF_LIST) {
            s += (n->tn_Flags & TNF_OPEN) && Child(n, 0) ? "*(" : "(";
            for (LONG i = 0; TreeNode *c = Child(n, i); ++i)
                s += (i ? "," : "") + Shape(c);
            s += ")";
        }
        return s;
    }
    std::string Shapes()
    {
        std::string s;
        for (LONG i = 0; i < PREFS_MENUS; ++i)
            s += (i ? " " : "") + Shape(Root(i));
        return s;
    }
    // A dup of the host's record stored into by the page alone.
    ULONG Store(CVPrefs **out)
    {
        // The caller frees the copy. A result of 0 means that nothing differs from the host's
        // record; it is also returned when the copy fails, but then the check below has failed the
        // test.
        CVPrefs *next = HostDupPrefs(host->Prefs);
        EXPECT_NE(next, nullptr);
        ULONG bits = next ? MenuEdit_ToPrefs(data, next, host->Prefs) : 0;
        *out = next;
        return bits;
    }
    std::string Catalog(LONG n) { return HostCatalogText(n); }

    MenuEditState *st = nullptr;
};

// Null is turned into "(null)" first, so a null label does not pass for an empty one. Both arrays
// must hold n records.
void ExpectSameItems(const MenuItemRecord *a, const MenuItemRecord *b, ULONG n, int menu)
{
    for (ULONG k = 0; k < n; ++k) {
        EXPECT_EQ(a[k].Kind, b[k].Kind) << menu << "/" << k;
        EXPECT_EQ(LONG(a[k].ChildCount), LONG(b[k].ChildCount)) << menu << "/" << k;
        EXPECT_STREQ(a[k].Label ? a[k].Label : "(null)", b[k].Label ? b[k].Label : "(null)") << menu << "/" << k;
        EXPECT_STREQ(a[k].Action ? a[k].Action : "(null)", b[k].Action ? b[k].Action : "(null)") << menu << "/" << k;
    }
}

std::vector<Item> Nested()
{
    // Menu 0 packs into 12 records: the title, 4 for Outer, the two long user items, a bar, 3 for
    // the command row 6 and the childless submenu. The long label and the long action are there to
    // show that loading cuts neither.
    return {
        {0, "", "", {
            {MENUITEM_SUBMENU, "Outer", "", {{MENUITEM_SUBMENU, "Inner", "", {{MENUITEM_USER, "Deep", "x-rexx:///deep.rexx", {}}}},
                                             {MENUITEM_BAR, "", "", {}}}},
            {MENUITEM_USER, std::string(130, 'L'), "x-rexx:///a", {}},
            {MENUITEM_USER, "Long arguments", "x-cmd:///run\xa0" + std::string(300, 'a'), {}},
            {MENUITEM_BAR, "", "", {}},
            {6, "", "", {{3, "", "", {}}, {4, "", "", {}}}},
            {MENUITEM_SUBMENU, "Empty", "", {}},
        }},
        {1, "", "", {{7, "", "", {}}}},
    };
}

TEST_F(MenuEditor, ANestedRecordGoesBackAsItCame)
{
    SetMenus(Nested());
    ASSERT_TRUE(Load());
    EXPECT_EQ(Shape(Root(0)), "0(Outer(Inner(Deep),-2)," + std::string(130, 'L') + ",Long arguments,-2,6(3,4),Empty)");
    EXPECT_FALSE(Child(Root(0), 5)->tn_Flags & TNF_LIST) << "a submenu stored without children loads as a leaf";
    CVPrefs *next = nullptr;
    EXPECT_EQ(Store(&next), 0u);
    for (int i = 0; i < PREFS_MENUS; ++i) {
        const MenuItemRecord *old = host->Prefs->Menus[i], *now = next->Menus[i];
        ULONG n = MenuEdit_MenuLength(old);
        ASSERT_GT(n, 0u) << i;
        EXPECT_EQ(MenuEdit_MenuLength(now), n) << i;
        EXPECT_EQ(BlockItems(now), n) << i << ": the block holds the menu exactly";
        ExpectSameItems(old, now, n, i);
    }
    HostFreePrefs(next);
    EXPECT_EQ(Apply(), 0u);
    // A second load replaces the first: nothing doubles.
    ASSERT_TRUE(Load());
    EXPECT_EQ(Child(Root(0), 6), nullptr);
    EXPECT_EQ(Apply(), 0u);
}

TEST_F(MenuEditor, ReorderingAndActionsCountAsTheyShould)
{
    SetMenus(Nested());
    ASSERT_TRUE(Load());
    TreeNode *root = Root(0);
    TreeNode *first = Child(root, 1), *second = Child(root, 2);
    // The fourth argument is the node to land behind: first goes after second, which moves up to
    // place 1. The later call puts second behind first and so restores the order.
    DoMethod(st->Tree, MUIM_Listtree_Move, root, first, root, second, 0);
    EXPECT_EQ(Node(Child(root, 1))->Label, std::string("Long arguments"));
    CVPrefs *next = nullptr;
    EXPECT_EQ(Store(&next), 0x2u);
    HostFreePrefs(next);
    DoMethod(st->Tree, MUIM_Listtree_Move, root, second, root, first, 0);
    EXPECT_EQ(Store(&next), 0u) << "moved back";
    HostFreePrefs(next);

    // Two user items that differ only in their actions.
    CV_SetAttr(st->Tree, MUIA_Listtree_Active, reinterpret_cast<IPTR>(Child(root, 1)));
    CV_SetAttr(st->Action, MUIA_ActionEdit_Action, reinterpret_cast<IPTR>("x-rexx:///b"));
    DoMethod(st->Action, MUIM_ActionEdit_Update);
    // Compared with what the editor reports, so the test does not depend on the form the editor
    // keeps the text in. The next line makes sure the node has left its old action.
    EXPECT_STREQ(Node(Child(root, 1))->Action, reinterpret_cast<CONST_STRPTR>(CV_GetAttr(st->Action, MUIA_ActionEdit_Action)));
    EXPECT_STRNE(Node(Child(root, 1))->Action, "x-rexx:///a");
    EXPECT_EQ(Store(&next), 0x2u);
    HostFreePrefs(next);
}

TEST_F(MenuEditor, TheDefaultRecordsMissingMenusAreEmptyOnes)
{
    for (auto &menu : host->Prefs->Menus)
        menu = nullptr;
    ASSERT_TRUE(Load());
    EXPECT_EQ(Shapes(), "0() 1() 2() 29() 31()");
    // A null menu loads like an empty one but is not equal to it: storing creates an array with
    // the title alone, which counts as a change once. After that the record matches the tree.
    EXPECT_EQ(Apply(), 0x2u);
    for (int i = 0; i < PREFS_MENUS; ++i) {
        ASSERT_NE(host->Prefs->Menus[i], nullptr);
        EXPECT_EQ(host->Prefs->Menus[i][0].Kind, kTitles[i]);
        EXPECT_EQ(LONG(host->Prefs->Menus[i][0].ChildCount), 0);
    }
    EXPECT_EQ(Apply(), 0u);
    ASSERT_TRUE(Load());
    EXPECT_EQ(Apply(), 0u);
}

TEST_F(MenuEditor, RecordsThatFailTheChecksAreKeptAsTheyAre)
{
    // Kinds the table does not know: shown by number, stored back.
    SetMenus({{0, "", "", {{40, "", "", {}}, {-7, "", "", {}}}}});
    ASSERT_TRUE(Load());
    ASSERT_TRUE(Show());
    Open(Root(0));
    EXPECT_EQ(MuiTestRowTexts(st->Tree, 1).at(0), "\033b40");
    EXPECT_EQ(MuiTestRowTexts(st->Tree, 2).at(0), "\033b-7");
    CVPrefs *next = nullptr;
    EXPECT_EQ(Store(&next), 0u);
    ExpectSameItems(host->Prefs->Menus[0], next->Menus[0], 3, 0);
    HostFreePrefs(next);

    // Counts that run outside the array: the menu is not loaded, and the
    // copy keeps the record's array.
    SetMenus({{0, "", "", {{MENUITEM_USER, "Kept", "x-rexx:///", {}}}}, {1, "", "", {{3, "", "", {}}}}});
    // Both arrays are changed in place after they were built: one count is negative, the other
    // claims two children in a block of two records, title included.
    MenuItemRecord *negative = host->Prefs->Menus[0];
    negative[0].ChildCount = -1;
    MenuItemRecord *past = host->Prefs->Menus[1];
    past[0].ChildCount = 2;  // one past the block
    ASSERT_TRUE(Load());
    EXPECT_EQ(Shapes(), "0() 1() 2() 29() 31()");
    next = HostDupPrefs(host->Prefs);
    if (!next) {
        // The host refuses to copy such a record: the copy a caller made
        // by hand holds the arrays themselves.
        next = HostNewDefaultPrefs();
        ASSERT_NE(next, nullptr);
        for (int i = 0; i < PREFS_MENUS; ++i)
            next->Menus[i] = host->Prefs->Menus[i];
    }
    EXPECT_EQ(MenuEdit_ToPrefs(data, next, host->Prefs), 0u);
    // The same pointer and not an equal copy: the bare title in the tree must not replace items
    // that were never loaded.
    EXPECT_EQ(next->Menus[0], negative);
    EXPECT_EQ(next->Menus[1], past);
    EXPECT_EQ(LONG(next->Menus[0][0].ChildCount), -1);
    HostFreePrefs(next);
}

TEST_F(MenuEditor, EveryFailedAllocationOfTheNewRecordFails)
{
    SetMenus(Nested());
    ASSERT_TRUE(Load());
    int failures = 0;
    // Fails the first allocation of the conversion, then the second and so on, with a fresh copy
    // each time. The round in which the conversion makes fewer than nth allocations succeeds and
    // ends the loop; 200 is just a limit. The count of failures is then the number of allocations
    // that were hit.
    for (ULONG nth = 1; nth < 200; ++nth) {
        CVPrefs *next = HostDupPrefs(host->Prefs);
        ASSERT_NE(next, nullptr);
        ExecFailAllocation(next->Pool, nth);
        ULONG bits = MenuEdit_ToPrefs(data, next, host->Prefs);
        // Disarmed before the copy is freed, so the failure cannot hit anything after the
        // conversion.
        ExecFailAllocation(next->Pool, 0);
        HostFreePrefs(next);
        if (bits != PREFS_CHANGE_FAILED) {
            EXPECT_EQ(bits, 0u) << "allocation " << nth;
            break;
        }
        ++failures;
    }
    // The arrays, the labels of the submenus and user items and the actions.
    EXPECT_GE(failures, 14);
}

TEST_F(MenuEditor, SelectingAnItemCutsNothing)
{
    SetMenus({{0, "", "", {{MENUITEM_USER, std::string(120, 'x'), "x-rexx:///a.rexx", {}},
                           {MENUITEM_SUBMENU, std::string(130, 's'), "", {{MENUITEM_BAR, "", "", {}}}},
                           {3, "", "", {}}}}});
    ASSERT_TRUE(Load());
    ASSERT_TRUE(Show());
    TreeNode *user = Child(Root(0), 0), *sub = Child(Root(0), 1), *row = Child(Root(0), 2);
    CV_SetAttr(st->Tree, MUIA_Listtree_Active, reinterpret_cast<IPTR>(user));
    // Selecting fills the gadgets from the node, and setting a gadget can notify the page in turn.
    // If that wrote a cut or emptied text back into a node, the Apply further down would report a
    // change.
    EXPECT_EQ(std::strlen(reinterpret_cast<CONST_STRPTR>(CV_GetAttr(st->LabelString, MUIA_String_Contents))), 120u);
    EXPECT_FALSE(CV_GetAttr(st->Action, MUIA_Disabled));
    CV_SetAttr(st->Tree, MUIA_Listtree_Active, reinterpret_cast<IPTR>(sub));
    EXPECT_TRUE(CV_GetAttr(st->Action, MUIA_Disabled));
    CV_SetAttr(st->Tree, MUIA_Listtree_Active, reinterpret_cast<IPTR>(row));
    EXPECT_TRUE(CV_GetAttr(st->LabelString, MUIA_Disabled));
    EXPECT_STREQ(reinterpret_cast<CONST_STRPTR>(CV_GetAttr(st->LabelString, MUIA_String_Contents)), "");
    EXPECT_EQ(Apply(), 0u);

    // An edit of the label changes the label only.
    CV_SetAttr(st->Tree, MUIA_Listtree_Active, reinterpret_cast<IPTR>(user));
    ASSERT_TRUE(MuiTestTypeInto(st->LabelString, "y"));
    EXPECT_EQ(std::string(Node(user)->Label), std::string(120, 'x') + "y");
    EXPECT_STREQ(Node(user)->Action, "x-rexx:///a.rexx");
    EXPECT_EQ(Apply(), 0x2u);
}

TEST_F(MenuEditor, LongCatalogTextsAreCutForDisplay)
{
    std::string longText(200, 'T');
    SetMenus({{0, "", "", {{3, "", "", {}}}}});
    ASSERT_TRUE(Load());
    ASSERT_TRUE(Show());
    Open(Root(0));
    struct Case {
        LONG row, catalog;
        const char *escape;
    } cases[] = {{0, CommandTable[0].Catalog, "\0333"}, {1, CommandTable[3].Catalog, "\033b"}};
    for (const Case &c : cases) {
        HostCatalogSetText(c.catalog, longText.c_str());
        std::string text = MuiTestRowTexts(st->Tree, c.row).at(0);
        // The override is taken back before the check, so the next case starts with the normal
        // text. Of the 200 characters the first 125 are left, behind the 2 of the escape.
        HostCatalogSetText(c.catalog, nullptr);
        EXPECT_EQ(text, c.escape + longText.substr(0, 125)) << c.row;
    }
}

TEST_F(MenuEditor, ContextMenus)
{
    SetMenus({{0, "", "", {{MENUITEM_SUBMENU, "Sub", "", {{MENUITEM_USER, "In", "x-rexx:///in", {}}, {MENUITEM_BAR, "", "", {}}}},
                           {MENUITEM_USER, "Top", "x-rexx:///top", {}},
                           {6, "", "", {{3, "", "", {}}}}}}});
    ASSERT_TRUE(Load());
    ASSERT_TRUE(Show());
    OpenAll();
    // The box holds left, top, width and height. The menu is asked for at a point 2 units in from
    // the left edge and halfway down the row; a row without a box gives null, just like a row
    // without a menu.
    auto build = [&](LONG row) {
        WORD box[4];
        if (!DoMethod(st->Tree, MUIM_List_RowBox, row, -1, box))
            return static_cast<Object *>(nullptr);
        return reinterpret_cast<Object *>(DoMethod(st->Tree, MUIM_ContextMenuBuild, box[0] + 2, box[1] + box[3] / 2));
    };
    auto kids = [](Object *family) {
        std::vector<Object *> out;
        if (ChildList *list = MuiFamilyChildren(family))
            out.assign(list->items, list->items + list->count);
        return out;
    };
    auto title = [](Object *o) {
        auto t = reinterpret_cast<CONST_STRPTR>(CV_GetAttr(o, MUIA_Menu_Title));
        if (!t)
            t = reinterpret_cast<CONST_STRPTR>(CV_GetAttr(o, MUIA_Menuitem_Title));
        // NM_BARLABEL is a marker value and not a string, so it is compared as a pointer before
        // any text is read.
        return t == NM_BARLABEL ? std::string("---") : std::string(t ? t : "");
    };
    // A title's strip mirrors its menu.
    Object *strip = build(0);
    ASSERT_NE(strip, nullptr);
    std::vector<Object *> menus = kids(strip);
    ASSERT_EQ(menus.size(), 1u);
    std::vector<Object *> items = kids(menus[0]);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(title(items[0]), "Sub");
    std::vector<Object *> sub = kids(items[0]);
    ASSERT_EQ(sub.size(), 2u);
    EXPECT_EQ(title(sub[0]), "In");
    // A user item carries its action in the user data, a command row the command of the table. The
    // latter is checked by pointer, so the item has to point at the table's own string.
    EXPECT_STREQ(reinterpret_cast<CONST_STRPTR>(CV_GetAttr(sub[0], MUIA_UserData)), "x-rexx:///in");
    EXPECT_EQ(title(sub[1]), "---");
    EXPECT_EQ(title(items[1]), "Top");
    EXPECT_EQ(title(items[2]), MenuEdit_CommandLabel(base, 6));
    std::vector<Object *> container = kids(items[2]);
    ASSERT_EQ(container.size(), 1u);
    EXPECT_EQ(CV_GetAttr(container[0], MUIA_UserData), IPTR(CommandTable[3].Command));

    // An empty title offers none.
    LONG emptyRow = LONG(DoMethod(st->Tree, MUIM_Listtree_GetNr, reinterpret_cast<IPTR>(Root(1))));
    EXPECT_EQ(build(emptyRow), nullptr);

    // Any other node: one item that removes it with its subtree.
    Object *other = build(1);
    ASSERT_NE(other, nullptr);
    std::vector<Object *> m = kids(other);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(title(m[0]), Catalog(184));
    std::vector<Object *> remove = kids(m[0]);
    ASSERT_EQ(remove.size(), 1u);
    EXPECT_EQ(title(remove[0]), Catalog(943));
    EXPECT_EQ(DoMethod(st->Tree, MUIM_ContextMenuChoice, remove[0]), 1u);
    EXPECT_EQ(Shape(Root(0)), "0*(Top,6*(3))");
    // A title is never removed.
    ASSERT_NE(build(0), nullptr);
    // An item made by the test, not taken from a menu of the tree, with user data set: the call is
    // answered with 1, but the title stays. The test owns the item and disposes of it.
    Object *chosen = MUI_NewObject(MUIC_Menuitem, MUIA_Menuitem_Title, "x", MUIA_UserData, 1);
    EXPECT_EQ(DoMethod(st->Tree, MUIM_ContextMenuChoice, chosen), 1u);
    MUI_DisposeObject(chosen);
    EXPECT_EQ(Shape(Root(0)), "0*(Top,6*(3))");
}

}  // namespace
}  // namespace prefstest

namespace prefstest {
namespace {

enum Zone { ABOVE, BELOW, ONTO };

class MenuDrags : public MenuEditor {
public:
    void SetUp() override
    {
        MenuEditor::SetUp();
        // E is stored without children and so becomes a leaf, unlike S. That is why a drop onto it
        // is refused, although both are submenus.
        SetMenus({{0, "", "", {{MENUITEM_USER, "U", "x-rexx:///u", {}},
                               {MENUITEM_SUBMENU, "S", "", {{MENUITEM_USER, "C", "x-rexx:///c", {}}}},
                               {MENUITEM_SUBMENU, "E", "", {}}}},
                  {1, "", "", {{MENUITEM_SUBMENU, "T", "", {{MENUITEM_BAR, "", "", {}}}}}}});
        ASSERT_TRUE(Load());
        ASSERT_TRUE(Show());
        OpenAll();
        MuiTestPump(app);
    }
    // The function hides the enum of the same name, so its parameter needs the word enum. The
    // points lie 1 unit inside the upper or lower edge of the row, or in its middle: a row at y 40
    // with height 10 gives 41, 49 and 45. They hold until the rows move.
    MuiPoint Zone(TreeNode *node, enum Zone zone)
    {
        LONG row = LONG(DoMethod(st->Tree, MUIM_Listtree_GetNr, reinterpret_cast<IPTR>(node)));
        WORD box[4] = {};
        EXPECT_TRUE(DoMethod(st->Tree, MUIM_List_RowBox, row, -1, box)) << row;
        WORD y = zone == ABOVE ? WORD(box[1] + 1) : zone == BELOW ? WORD(box[1] + box[3] - 1) : WORD(box[1] + box[3] / 2);
        return {WORD(box[0] + box[2] / 2), y};
    }
    std::vector<MuiDragCall> DragTo(MuiPoint from, MuiPoint to)
    {
        std::vector<MuiPoint> path = {from};
        // Eight steps bring the pointer to the target, the eighth exactly onto it: from x 10 to x
        // 90 they are 20, 30 and so on up to 90. The extra point makes it rest there before the
        // drop.
        for (int i = 1; i <= 8; ++i)
            path.push_back({WORD(from.x + (to.x - from.x) * i / 8), WORD(from.y + (to.y - from.y) * i / 8)});
        path.push_back(to);
        std::vector<MuiDragCall> calls = MuiTestDragPath(window, path);
        MuiTestPump(app);
        return calls;
    }
    std::vector<MuiDragCall> FromPalette(LONG row, MuiPoint to)
    {
        MuiPoint from = {};
        CV_SetAttr(st->Palette, MUIA_List_First, IPTR(row));  // scrolled to it
        MuiTestPump(app);
        EXPECT_TRUE(MuiTestRowPoint(st->Palette, row, &from));
        return DragTo(from, to);
    }
    std::vector<MuiDragCall> FromTree(TreeNode *node, MuiPoint to) { return DragTo(Zone(node, ONTO), to); }
    // These look nodes up by place at each call, so after an insert above U, U() names the new
    // node.
    TreeNode *U() { return Child(Root(0), 0); }
    TreeNode *S() { return Child(Root(0), 1); }
    TreeNode *E() { return Child(Root(0), 2); }
    TreeNode *T() { return Child(Root(1), 0); }
    std::string New() { return Catalog(869); }
};

constexpr LONG kPaletteUser = 1;  // rows: submenu, user item, bar, then the commands

TEST_F(MenuDrags, FromThePalette)
{
    const std::string before = "0*(U,S*(C),E) 1*(T*(-2)) 2() 29() 31()";
    ASSERT_EQ(Shapes(), before);
    struct Case {
        const char *what;
        // Points and expected texts are functions because each case reloads the tree, and its
        // nodes and row boxes exist only after that. A null in after means that the drop has to
        // change nothing.
        std::function<MuiPoint(MenuDrags &)> to;
        std::function<std::string(MenuDrags &)> after;
    } cases[] = {
        {"above a title", [](MenuDrags &t) { return t.Zone(t.Root(2), ABOVE); }, nullptr},
        {"below a title", [](MenuDrags &t) { return t.Zone(t.Root(2), BELOW); }, nullptr},
        {"onto a title", [](MenuDrags &t) { return t.Zone(t.Root(2), ONTO); },
         [](MenuDrags &t) { return "0*(U,S*(C),E) 1*(T*(-2)) 2*(" + t.New() + ") 29() 31()"; }},
        {"above a user item", [](MenuDrags &t) { return t.Zone(t.U(), ABOVE); },
         [](MenuDrags &t) { return "0*(" + t.New() + ",U,S*(C),E) 1*(T*(-2)) 2() 29() 31()"; }},
        {"below a user item", [](MenuDrags &t) { return t.Zone(t.U(), BELOW); },
         [](MenuDrags &t) { return "0*(U," + t.New() + ",S*(C),E) 1*(T*(-2)) 2() 29() 31()"; }},
        {"onto a user item", [](MenuDrags &t) { return t.Zone(t.U(), ONTO); }, nullptr},
        {"onto a submenu", [](MenuDrags &t) { return t.Zone(t.S(), ONTO); },
         [](MenuDrags &t) { return "0*(U,S*(C," + t.New() + "),E) 1*(T*(-2)) 2() 29() 31()"; }},
        {"onto an empty submenu of the record", [](MenuDrags &t) { return t.Zone(t.E(), ONTO); }, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Load());
        OpenAll();
        MuiTestPump(app);
        ASSERT_EQ(Shapes(), before);
        std::vector<MuiDragCall> calls = FromPalette(kPaletteUser, c.to(*this));
        bool dropped = false;
        // The tree gets the drop in the refused cases too, so the refusal is made when the drop is
        // handled and not by turning the drag away.
        for (const MuiDragCall &call : calls)
            dropped = dropped || (call.method == "DragDrop" && call.object == st->Tree);
        EXPECT_TRUE(dropped) << "the tree took the drop";
        EXPECT_EQ(Shapes(), c.after ? c.after(*this) : before);
        EXPECT_EQ(CV_GetAttr(st->Tree, MUIA_Listtree_DropMarkFlags), 0u) << "the mark goes with the drag";
    }
    // What a new user item carries.
    ASSERT_TRUE(Load());
    OpenAll();
    MuiTestPump(app);
    FromPalette(kPaletteUser, Zone(S(), ONTO));
    // C is child 0 and a drop onto a submenu appends, so the new item is child 1.
    MenuTreeNode *made = Node(Child(S(), 1));
    EXPECT_EQ(made->Kind, MENUITEM_USER);
    EXPECT_STREQ(made->Action, "x-rexx:///");
    FromPalette(0, Zone(U(), BELOW));
    EXPECT_EQ(Node(Child(Root(0), 1))->Label, Catalog(602));
    EXPECT_TRUE(Child(Root(0), 1)->tn_Flags & TNF_LIST) << "a new submenu holds children";
    // Rows without a command of their own hold children too; the others do not.
    struct Row {
        LONG kind;
        bool list;
    } rows[] = {{6, true}, {9, true}, {19, true}, {29, true}, {31, true}, {3, false}, {30, false}};
    for (const Row &r : rows) {
        // Three fixed rows come first and the commands start with kind 3, so the palette row
        // equals the kind: 3 + (6 - 3) is 6. Each drop goes above the item placed before, which
        // makes the newest one child 0.
        FromPalette(3 + (r.kind - 3), Zone(U(), ABOVE));
        TreeNode *placed = Child(Root(0), 0);
        EXPECT_EQ(Node(placed)->Kind, r.kind);
        EXPECT_EQ((placed->tn_Flags & TNF_LIST) != 0, r.list) << r.kind;
    }
}

TEST_F(MenuDrags, ReportsAndTheirMarks)
{
    MuiPoint onto = Zone(Root(2), ONTO), above = Zone(U(), ABOVE), title = Zone(Root(2), ABOVE);
    EXPECT_EQ(DoMethod(st->Tree, MUIM_DragQuery, st->Palette), MUIV_DragQuery_Accept);
    // The last argument says whether the tree may draw now. With it the mark moves at once;
    // without it a change of entry or zone has to ask for a refresh first, and an unchanged one
    // just continues.
    EXPECT_EQ(DoMethod(st->Tree, MUIM_DragReport, st->Palette, onto.x, onto.y, TRUE), MUIV_DragReport_Continue);
    EXPECT_EQ(CV_GetAttr(st->Tree, MUIA_Listtree_DropMarkFlags), IPTR(MUIV_Listtree_TestPos_Result_Flags_Onto));
    EXPECT_EQ(DoMethod(st->Tree, MUIM_DragReport, st->Palette, onto.x, onto.y, FALSE), MUIV_DragReport_Continue)
        << "the same entry and zone again";
    EXPECT_EQ(DoMethod(st->Tree, MUIM_DragReport, st->Palette, above.x, above.y, FALSE), MUIV_DragReport_Refresh)
        << "the mark must change but may not be drawn now";
    EXPECT_EQ(DoMethod(st->Tree, MUIM_DragReport, st->Palette, above.x, above.y, TRUE), MUIV_DragReport_Continue);
    EXPECT_EQ(CV_GetAttr(st->Tree, MUIA_Listtree_DropMarkFlags), IPTR(MUIV_Listtree_TestPos_Result_Flags_Above));
    // Above a title is no place for an item, but the drag goes on, since the pointer may still
    // reach a valid place. The mark is taken away, and a drop there inserts nothing.
    EXPECT_EQ(DoMethod(st->Tree, MUIM_DragReport, st->Palette, title.x, title.y, TRUE), MUIV_DragReport_Continue);
    EXPECT_EQ(CV_GetAttr(st->Tree, MUIA_Listtree_DropMarkFlags), 0u) << "above a title: no mark";
    DoMethod(st->Tree, MUIM_DragDrop, st->Palette, title.x, title.y);
    EXPECT_EQ(Shapes(), "0*(U,S*(C),E) 1*(T*(-2)) 2() 29() 31()");
    EXPECT_EQ(DoMethod(st->Tree, MUIM_DragReport, st->LabelString, onto.x, onto.y, TRUE), MUIV_DragReport_Abort)
        << "another source";
}

TEST_F(MenuDrags, InsideTheTree)
{
    const std::string before = "0*(U,S*(C),E) 1*(T*(-2)) 2() 29() 31()";
    // Cases without a result have to leave the tree alone. A submenu cannot go into itself, titles
    // stay fixed, and U below itself or above S is already where it would land. The first real
    // move takes S to the end of T with its child C, still open.
    struct Case {
        const char *what;
        std::function<TreeNode *(MenuDrags &)> node;
        std::function<MuiPoint(MenuDrags &)> to;
        const char *after;
    } cases[] = {
        {"a submenu onto its own child", [](MenuDrags &t) { return t.S(); }, [](MenuDrags &t) { return t.Zone(t.Child(t.S(), 0), BELOW); }, nullptr},
        {"a title", [](MenuDrags &t) { return t.Root(0); }, [](MenuDrags &t) { return t.Zone(t.Root(2), ONTO); }, nullptr},
        {"below itself", [](MenuDrags &t) { return t.U(); }, [](MenuDrags &t) { return t.Zone(t.U(), BELOW); }, nullptr},
        {"above its next sibling", [](MenuDrags &t) { return t.U(); }, [](MenuDrags &t) { return t.Zone(t.S(), ABOVE); }, nullptr},
        {"onto another submenu", [](MenuDrags &t) { return t.S(); }, [](MenuDrags &t) { return t.Zone(t.T(), ONTO); },
         "0*(U,E) 1*(T*(-2,S*(C))) 2() 29() 31()"},
        {"below another item", [](MenuDrags &t) { return t.U(); }, [](MenuDrags &t) { return t.Zone(t.E(), BELOW); },
         "0*(S*(C),E,U) 1*(T*(-2)) 2() 29() 31()"},
        {"above the first of a list", [](MenuDrags &t) { return t.E(); }, [](MenuDrags &t) { return t.Zone(t.U(), ABOVE); },
         "0*(E,U,S*(C)) 1*(T*(-2)) 2() 29() 31()"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Load());
        OpenAll();
        MuiTestPump(app);
        ASSERT_EQ(Shapes(), before);
        TreeNode *node = c.node(*this);
        // Identity is checked by the user data, so the test holds even if the move makes a new
        // tree node for the item.
        MenuTreeNode *moved = Node(node);
        FromTree(node, c.to(*this));
        EXPECT_EQ(Shapes(), c.after ? c.after : before);
        if (c.after) {
            auto *active = reinterpret_cast<TreeNode *>(CV_GetAttr(st->Tree, MUIA_Listtree_Active));
            ASSERT_NE(active, nullptr);
            EXPECT_EQ(Node(active), moved) << "the moved node is the active one";
        }
    }
}

}  // namespace
}  // namespace prefstest
