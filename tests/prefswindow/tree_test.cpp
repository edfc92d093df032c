// The page tree: its rows, showing a row's page, the show hooks, the
// padding of group names on old toolkits, and rows that cannot be made.
#include "prefs_fixture.h"

#include "graphics/graphics.h"
#include "graphics/text.h"
#include "mui/mui_internal.h"
#include "prefs/pages_basic.h"

#include <cstring>

namespace prefstest {
namespace {

// The tests look at the tree from outside: Node and MuiTestRowTexts tell what a row is and shows,
// Members tells which page hangs in the page group, and Width measures as the tree does. All of
// these read data, so a window has to be made first.
class Tree : public PrefsTest {
protected:
    Object *TreeObject() { return data->PageTree; }
    // The position counts through the whole tree, with the rows inside groups included. Past the
    // last row the answer is null, which ends the loops below.
    MUI_ListtreeTreeNode *Node(LONG position)
    {
        return reinterpret_cast<MUI_ListtreeTreeNode *>(
            DoMethod(data->PageTree, MUIM_Listtree_GetEntry, MUIV_Listtree_GetEntry_ListNode_Root, position, 0));
    }
    std::vector<Object *> Members()
    {
        std::vector<Object *> out;
        // Walks the group's own list of members, so it sees what is attached at this moment and
        // not what the window merely keeps in Pages.
        auto *list = reinterpret_cast<MinList *>(CV_GetAttr(data->PageGroup, MUIA_Group_ChildList));
        APTR state = list->mlh_Head;
        while (Object *o = NextObject(&state))
            out.push_back(o);
        return out;
    }
    LONG Width(CONST_STRPTR text)
    {
        RastPort rp;
        InitRastPort(&rp);
        // The tree has a font once its window is set up, so a width can be measured only after
        // that.
        SetFont(&rp, _font(data->PageTree));
        return TextLength(&rp, text, ULONG(std::strlen(text)));
    }
};

TEST_F(Tree, TheRowsInTheirOrderWithTheirPages)
{
    ASSERT_TRUE(MakeLoadedWindow());
    // 0x1f has five bits set, as many as the table has group rows. With every group open, the
    // number of a shown row and the position given to Node are the same.
    SetAttrs(window, MUIA_CVPreferences_OpenGroups, 0x1f);
    struct Row {
        LONG label;  // catalog number, 0 for the HTML group's own text
        PrefsPageId page;
        bool group;
    };
    const Row rows[] = {
        {650, PAGE_GENERAL, true},        {651, PAGE_GENERAL_OPTIONS, false}, {652, PAGE_PATHS, false},
        {653, PAGE_MIME_TYPES, false},    {654, PAGE_INTERFACE, true},        {656, PAGE_BUTTON_BAR, false},
        {1165, PAGE_TEMPLATES, false},    {657, PAGE_ACTIONS_1, false},       {658, PAGE_ACTIONS_2, false},
        {659, PAGE_MENUS, false},         {0, PAGE_HTML, true},               {660, PAGE_FONTS, false},
        {661, PAGE_HTML_OPTIONS, false},  {1107, PAGE_HTML_EXTRAS, false},    {640, PAGE_SECURITY, true},
        {785, PAGE_CA_CERTS, false},      {786, PAGE_USER_CERTS, false},      {1082, PAGE_CIPHERS, false},
        {663, PAGE_NETWORK, true},        {664, PAGE_PROXY, false},           {665, PAGE_MAIL, false},
        {1111, PAGE_NETWORK_OPTIONS, false}, {666, PAGE_CACHE, false},        {667, PAGE_USER_DETAILS, false},
        {668, PAGE_RULES, false},         {1263, PAGE_PROFILES, false},
    };
    // Checked before the loop, which uses one index for both the table and the tree.
    ASSERT_EQ(std::size(rows), size_t(PAGE_COUNT));
    for (LONG i = 0; i < LONG(PAGE_COUNT); ++i) {
        SCOPED_TRACE(i);
        MUI_ListtreeTreeNode *tn = Node(i);
        ASSERT_NE(tn, nullptr);
        auto *node = static_cast<PageTreeNode *>(tn->tn_User);
        // The literal is in two parts because a hex escape takes every hex digit that follows:
        // written in one, the 3 would become part of the escape.
        std::string label = rows[i].label ? HostCatalogText(rows[i].label) : "\x1b" "3HTML";
        EXPECT_EQ(node->Name, label);
        EXPECT_EQ(node->Page, data->Pages[rows[i].page]);
        EXPECT_EQ((tn->tn_Flags & TNF_LIST) != 0, rows[i].group);
        std::vector<std::string> texts = MuiTestRowTexts(TreeObject(), i);
        ASSERT_FALSE(texts.empty());
        // Compares the beginning alone, since a group's name can be followed by padding spaces in
        // this toolkit version.
        EXPECT_EQ(texts[0].substr(0, label.size()), label);
    }
    EXPECT_EQ(Node(PAGE_COUNT), nullptr);
    // The top-level rows.
    std::vector<std::string> top;
    // With the same-level flag the position counts the root's own rows, so of the 26 rows nine are
    // found: the five groups and the four pages that stand outside them.
    for (LONG i = 0;; ++i) {
        auto *tn = reinterpret_cast<MUI_ListtreeTreeNode *>(DoMethod(
            TreeObject(), MUIM_Listtree_GetEntry, MUIV_Listtree_GetEntry_ListNode_Root, i,
            MUIV_Listtree_GetEntry_Flags_SameLevel));
        if (!tn)
            break;
        top.push_back(static_cast<PageTreeNode *>(tn->tn_User)->Name);
    }
    EXPECT_EQ(top, (std::vector<std::string>{"General", "Interface", "\x1b" "3HTML", "Security", "Network", "Cache",
                                             "User details", "Site rules", "Profiles"}));
}

TEST_F(Tree, ChoosingARowShowsItsPageAloneAndRunsItsShowHook)
{
    struct Seen {
        std::vector<std::pair<Hook *, APTR>> calls;
    } seen;
    // A lambda without captures, as the hook needs a plain function. It finds the record of calls
    // through h_SubEntry and leaves h_Data alone, which the rule list's hook uses for the window.
    auto entry = [](Hook *h, APTR page, APTR) -> IPTR {
        static_cast<Seen *>(h->h_SubEntry)->calls.push_back({h, page});
        return 0;
    };
    // Replaced before the window is made, so a hook that ran during the load would be recorded as
    // well.
    for (Hook &h : base->ShowHooks) {
        h.h_Entry = entry;
        h.h_SubEntry = &seen;
    }
    ASSERT_TRUE(MakeLoadedWindow());
    EXPECT_EQ(Members(), std::vector<Object *>{data->Pages[PAGE_GENERAL]}) << "the first row's page at the start";
    SetAttrs(window, MUIA_CVPreferences_OpenGroups, 0x1f);
    // Row 4 comes twice: choosing the row already chosen has to leave its page in place. The rows
    // with hooks lie between rows without one, so a hook run for the wrong page would show.
    const struct {
        LONG row;
        PrefsPageId page;
        int hook;  // -1: none
    } choices[] = {
        {4, PAGE_INTERFACE, -1}, {4, PAGE_INTERFACE, -1}, {15, PAGE_CA_CERTS, SHOW_CA_CERTS},
        {16, PAGE_USER_CERTS, SHOW_USER_CERTS}, {17, PAGE_CIPHERS, SHOW_CIPHERS}, {24, PAGE_RULES, SHOW_RULES},
        {10, PAGE_HTML, -1}, {25, PAGE_PROFILES, -1},
    };
    for (const auto &c : choices) {
        SCOPED_TRACE(c.row);
        seen.calls.clear();
        // Brings the row into view with two rows above it: row 15 makes 13 the first. The lower
        // bound keeps a row near the top from asking for a negative one.
        SetAttrs(TreeObject(), MUIA_List_First, std::max(LONG(0), c.row - 2));
        MuiTestPump(app);
        ASSERT_TRUE(MuiTestSelectNode(window, TreeObject(), Node(c.row)));
        MuiTestPump(app);
        std::vector<Object *> members = Members();
        // The whole list is compared, so a page left behind by the previous choice fails here too.
        ASSERT_EQ(members, std::vector<Object *>{data->Pages[c.page]});
        EXPECT_GT(_mwidth(members[0]), 0) << "the page was laid out";
        EXPECT_GT(_mheight(members[0]), 0);
        if (c.hook < 0) {
            EXPECT_TRUE(seen.calls.empty());
        } else {
            ASSERT_EQ(seen.calls.size(), 1u);
            EXPECT_EQ(seen.calls[0].first, &base->ShowHooks[c.hook]);
            EXPECT_EQ(seen.calls[0].second, data->Pages[c.page]);
        }
    }
    EXPECT_EQ(base->ShowHooks[SHOW_RULES].h_Data, data) << "the rule list's hook reaches the window";
    // The record of calls ends with this function, but the window lives until TearDown, so the
    // hooks must not keep pointing at it.
    for (Hook &h : base->ShowHooks)
        h.h_SubEntry = nullptr;
}

TEST_F(Tree, OpeningGroupsWidensTheTreeToItsWidestRow)
{
    ASSERT_TRUE(MakeLoadedWindow());
    SetAttrs(window, MUIA_CVPreferences_OpenGroups, 0x1f);
    MuiTestPump(app);
    Object *tree = TreeObject();
    // The width was given out by the layout before this. Asking again gets the minimum for the
    // open rows, and a tree that was not laid out anew after the groups opened would be narrower.
    MuiAskMinMax(tree);  // what the rows shown now need
    EXPECT_GE(_width(tree), muiAreaData(tree)->mad_MinMax.MinWidth) << "a row is cut off";
}

TEST_F(Tree, TheMimeTypesPageFitsTheWindowOfTheFormPagesAndTheButtonsKeepTheirHeight)
{
    ASSERT_TRUE(MakeLoadedWindow());
    SetAttrs(window, MUIA_CVPreferences_OpenGroups, 0x1f);
    MuiTestPump(app);
    // Taken before the page is shown, to be compared with the width after it.
    LONG width = LONG(CV_GetAttr(window, MUIA_Window_Width));
    ASSERT_TRUE(MuiTestSelectNode(window, TreeObject(), Node(3)));
    MuiTestPump(app);
    ASSERT_EQ(Members(), std::vector<Object *>{data->Pages[PAGE_MIME_TYPES]});
    // The width alone would not tell enough, as the window may have room to spare. The page's
    // minimum is therefore also held against that of the general page.
    EXPECT_EQ(LONG(CV_GetAttr(window, MUIA_Window_Width)), width) << "the page asked for a wider window";
    EXPECT_LE(muiAreaData(data->Pages[PAGE_MIME_TYPES])->mad_MinMax.MinWidth,
              muiAreaData(data->Pages[PAGE_GENERAL])->mad_MinMax.MinWidth);
    // Height beyond what the window needs goes to the tree and the pages.
    Object *buttons = _parent(data->ConfirmButton);
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(_height(buttons), muiAreaData(buttons)->mad_MinMax.MinHeight);
}

TEST_F(Tree, ACheckmarkInARowOfItsOwnIsAsTallAsThoseInTheGrids)
{
    ASSERT_TRUE(MakeLoadedWindow());
    SetAttrs(window, MUIA_CVPreferences_OpenGroups, 0x1f);
    MuiTestPump(app);
    // Row 13 is to be chosen next and has to be in view for that.
    SetAttrs(TreeObject(), MUIA_List_First, 8);
    MuiTestPump(app);
    ASSERT_TRUE(MuiTestSelectNode(window, TreeObject(), Node(13)));
    MuiTestPump(app);
    ASSERT_EQ(Members(), std::vector<Object *>{data->Pages[PAGE_HTML_EXTRAS]});
    Object *inGrid = data->Gadgets[SLOT_HTML_EXTRAS], *alone = data->Gadgets[SLOT_HTML_EXTRAS + 3];
    // Without this, two gadgets that were never laid out would pass as equally tall with height 0.
    ASSERT_GT(_height(inGrid), 0);
    EXPECT_EQ(_height(alone), _height(inGrid));
}

TEST_F(Tree, GroupNamesArePaddedToTheWidestRowOnOldToolkitsOnly)
{
    ASSERT_TRUE(MakeLoadedWindow());
    SetAttrs(window, MUIA_CVPreferences_OpenGroups, 0x1f);
    LONG widest = 0;
    for (LONG i = 0; MUI_ListtreeTreeNode *tn = Node(i); ++i) {
        CONST_STRPTR name = static_cast<PageTreeNode *>(tn->tn_User)->Name;
        // A name that begins with the escape byte has one style character after it. Neither is
        // drawn, so the measuring starts behind both.
        widest = std::max(widest, Width(name[0] == 0x1b ? name + 2 : name));
    }
    LONG space = Width(" ");
    ASSERT_GT(space, 0);
    for (LONG i = 0; MUI_ListtreeTreeNode *tn = Node(i); ++i) {
        SCOPED_TRACE(i);
        auto *node = static_cast<PageTreeNode *>(tn->tn_User);
        CONST_STRPTR measured = node->Name[0] == 0x1b ? node->Name + 2 : node->Name;
        if (!(tn->tn_Flags & TNF_LIST)) {
            EXPECT_EQ(node->PadCount, 0);
            continue;
        }
        // The missing width in spaces, rounded up. With a widest row of 100, a name of 70 and a
        // space of 8 this is (30 + 7) / 8 = 4 spaces, or 32. A name that is itself the widest gets
        // 7 / 8 = 0.
        EXPECT_EQ(node->PadCount, (widest - Width(measured) + space - 1) / space);
        std::string shown = MuiTestRowTexts(TreeObject(), i).at(0);
        EXPECT_EQ(shown, std::string(node->Name) + std::string(size_t(node->PadCount), ' '));
        EXPECT_GE(Width(shown.c_str() + (node->Name[0] == 0x1b ? 2 : 0)), widest);
    }
    // The window goes before the library is closed, because its class belongs to that library.
    MUI_DisposeObject(app);
    app = nullptr;

    // 21.65: names as they are.
    DropInterface(reinterpret_cast<Interface *>(iface));
    iface = nullptr;
    CloseLibrary(lib);
    // The library notes the toolkit's version when it is opened, so the new one has to be set
    // between the close and the open.
    MUIMasterSetVersion(21, 65);
    lib = OpenLibrary("CVPreferences.cvcc", 0);
    // Put back before anything is checked, so a failed open does not leave the other version to
    // later tests.
    MUIMasterSetVersion(20, 5500);
    ASSERT_NE(lib, nullptr);
    base = reinterpret_cast<PrefsBase *>(lib);
    // The version is in the high word and the revision in the low one: 21 is 0x15 and 65 is 0x41.
    EXPECT_EQ(base->MUIVersion, 0x150041u);
    iface = GetInterfaceAs<CVPreferencesIFace>(lib, "main", 1);
    mcc = iface->MCC_Query(iface, 0);
    ASSERT_TRUE(MakeLoadedWindow());
    SetAttrs(window, MUIA_CVPreferences_OpenGroups, 0x1f);
    for (LONG i = 0; MUI_ListtreeTreeNode *tn = Node(i); ++i) {
        auto *node = static_cast<PageTreeNode *>(tn->tn_User);
        EXPECT_EQ(node->PadCount, 0);
        EXPECT_EQ(MuiTestRowTexts(TreeObject(), i).at(0), node->Name);
    }
}

// A tree of the class from a description of the test's own, in a window.
class OwnTree : public PrefsTest {
protected:
    void Open(const IPTR *description)
    {
        tree = PageTree_Create(base);
        ASSERT_NE(tree, nullptr);
        group = MUI_NewObject(MUIC_Group);
        // The tree is filled while neither object has a parent. The root takes both over
        // afterwards, so disposing the test window disposes them and they must not be disposed on
        // their own.
        PageTree_Fill(tree, group, description);
        Object *root = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child,
                                     MUI_NewObject(MUIC_Listview, MUIA_Listview_List, tree), MUIA_Group_Child, group);
        ASSERT_TRUE(MuiTestCreate(&tw, root, 600, 300));
        ASSERT_TRUE(MuiTestOpen(&tw));
    }
    void TearDown() override
    {
        // The application is null when a test opened no window or has disposed it already. The
        // window has to go before the base class closes the library that the tree's class comes
        // from and counts the live objects.
        if (tw.app)
            MuiTestDispose(&tw);
        PrefsTest::TearDown();
    }
    // Walks by position with no flags, so the rows of closed groups are listed as well and no test
    // needs to open a group for it.
    std::vector<std::string> Names()
    {
        std::vector<std::string> out;
        for (LONG i = 0;; ++i) {
            auto *tn = reinterpret_cast<MUI_ListtreeTreeNode *>(
                DoMethod(tree, MUIM_Listtree_GetEntry, MUIV_Listtree_GetEntry_ListNode_Root, i, 0));
            if (!tn)
                return out;
            out.push_back(static_cast<PageTreeNode *>(tn->tn_User)->Name);
        }
    }
    Object *tree = nullptr, *group = nullptr;
    MuiTestWindow tw = {};
};

// Four values for one row: the label, two left at 0, and the kind. The markers 1 and 2 between
// rows are written out in the descriptions.
#define ROW(label, kind) reinterpret_cast<IPTR>(label), 0, 0, kind

TEST_F(OwnTree, APaddedNameStopsAt127Characters)
{
    std::string longName(200, 'w');
    // The first child follows its group's row directly. A 1 announces another row on the same
    // level and a 2 ends the level, so the two at the end close first the group and then the tree.
    const IPTR description[] = {1, ROW("G", PAGETREE_GROUP), ROW(longName.c_str(), PAGETREE_PAGE), 2, 2};
    Open(description);
    DoMethod(tree, MUIM_Listtree_Open, MUIV_Listtree_Insert_ListNode_Root,
             DoMethod(tree, MUIM_Listtree_GetEntry, MUIV_Listtree_GetEntry_ListNode_Root, 0, 0), 0);
    std::string shown = MuiTestRowTexts(tree, 0).at(0);
    // The name takes one character, which leaves 126 for spaces however wide the long row is.
    EXPECT_EQ(shown, "G" + std::string(126, ' '));
}

TEST_F(OwnTree, AFailedPageRowIsSkippedAndAFailedGroupRowEndsTheFill)
{
    // The construct hook refuses the rows named in the hook's data.
    struct Refuse {
        IPTR (*original)(Hook *, APTR, APTR);
        const char *name;
    };
    auto refusing = [](Hook *h, APTR pool, APTR message) -> IPTR {
        auto *r = static_cast<Refuse *>(h->h_SubEntry);
        // The message is the row inside the description, so its first value is the label.
        auto *row = static_cast<const IPTR *>(message);
        if (std::strcmp(reinterpret_cast<CONST_STRPTR>(row[0]), r->name) == 0)
            return 0;
        return r->original(h, pool, message);
    };
    const IPTR description[] = {1, ROW("A", PAGETREE_GROUP), ROW("a1", PAGETREE_PAGE), 1, ROW("a2", PAGETREE_PAGE), 2,
                                1, ROW("B", PAGETREE_GROUP), ROW("b1", PAGETREE_PAGE), 2,
                                1, ROW("C", PAGETREE_PAGE),  2};
    // Refusing "a1" loses that row alone, while refusing "B" also loses "b1" and the "C" that
    // comes after the group. Refusing "A", the first group, leaves the tree empty.
    const struct {
        const char *refused;
        std::vector<std::string> rows;
    } cases[] = {
        {"none", {"A", "a1", "a2", "B", "b1", "C"}},
        {"a1", {"A", "a2", "B", "b1", "C"}},
        {"C", {"A", "a1", "a2", "B", "b1"}},
        {"B", {"A", "a1", "a2"}},
        {"A", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.refused);
        tree = PageTree_Create(base);
        ASSERT_NE(tree, nullptr);
        // The original entry is saved here, before the next line overwrites it. The refusing hook
        // calls it for the rows it lets through.
        Refuse refuse{base->TreeConstructHook.h_Entry, c.refused};
        base->TreeConstructHook.h_Entry = refusing;
        base->TreeConstructHook.h_SubEntry = &refuse;
        Object *pageGroup = MUI_NewObject(MUIC_Group);
        PageTree_Fill(tree, pageGroup, description);
        // The hook belongs to the library base and not to one tree, and refuse is gone after this
        // pass, so both values are put back as soon as the fill is done.
        base->TreeConstructHook.h_Entry = refuse.original;
        base->TreeConstructHook.h_SubEntry = nullptr;
        EXPECT_EQ(Names(), c.rows);
        // These two were never given a parent, so each has to be disposed by itself.
        MUI_DisposeObject(tree);
        MUI_DisposeObject(pageGroup);
        tree = nullptr;
    }
}

TEST_F(OwnTree, AnEmptyDescriptionGivesAnEmptyTreeAndAPageRowWithoutPageShowsNothing)
{
    // A single end marker is the shortest description: the level ends before it has a row.
    const IPTR none[] = {2};
    Open(none);
    EXPECT_TRUE(Names().empty());
    // Open stores its new tree, group and window over the old ones, so the first window has to go
    // now.
    MuiTestDispose(&tw);
    const IPTR one[] = {1, ROW("only", PAGETREE_PAGE), 2};
    Open(one);
    EXPECT_EQ(Names(), std::vector<std::string>{"only"});
    // Making the row active is what would put its page in the group. The group's list is then read
    // directly and has to be empty.
    SetAttrs(tree, MUIA_List_Active, 0);
    auto *list = reinterpret_cast<MinList *>(CV_GetAttr(group, MUIA_Group_ChildList));
    APTR state = list->mlh_Head;
    EXPECT_EQ(NextObject(&state), nullptr);
}

}  // namespace
}  // namespace prefstest
