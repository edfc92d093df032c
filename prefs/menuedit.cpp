// The menu editor: the command table, the tree class with its drags and
// context menus, the page and its hooks, and the conversion between the
// tree and the record's packed menu arrays.
#include "prefs/menuedit.h"

#include "prefs/actionedit.h"
#include "prefs/page_buttonbar.h"
#include "prefs/page_builder.h"
#include "prefs/page_state.h"

#include "support/cvmui.h"
#include "support/cvsupport.h"

#include <cstring>

using namespace prefspage;

// Edits the program's menus as a tree and turns that tree into packed arrays and back. A packed
// menu is one array in depth-first order, where each item's ChildCount tells how many subtrees
// follow it. FromPrefs checks such an array and inserts it under its title node; ToPrefs counts
// and copies the nodes back and compares the result with the old record. The page, the hooks and
// the tree class share one MenuEditState, reached through PrefsBase::MenuPage or a hook's h_Data.
// CreatePage has to succeed first, since loading and saving do nothing without a tree.
const CommandRow CommandTable[COMMAND_ROWS] = {
    {471, -1}, {116, -1}, {483, -1}, {15, 1},    {16, 2},     {17, 3},   {18, -1},   {19, 5},
    {383, 9},  {483, -1}, {553, 23}, {554, 24},  {555, 25},   {484, 17}, {485, 18},  {486, 19},
    {558, 26}, {559, 27}, {487, 20}, {488, -1},  {782, 21},   {582, 22}, {113, 6},   {114, 7},
    {115, 8},  {550, 10}, {551, 11}, {599, 28},  {868, 12},   {112, -1}, {1091, 13}, {1231, -1},
};
// The command table row that heads each menu, in the order of the record's Menus array. CreatePage
// inserts the root nodes in this order and Root finds them again by position, so entry 3 (row 29)
// is the title of Menus[3].
const LONG MenuTitleRows[PREFS_MENUS] = {0, 1, 2, 29, 31};

namespace {

using TreeNode = MUI_ListtreeTreeNode;

// A kind of zero or more is a row of CommandTable; the kinds named here are tested by name.
// Submenus and user items carry their own label, and a bar has no text of its own.
constexpr LONG KIND_SUBMENU = MENUITEM_SUBMENU;
constexpr LONG KIND_BAR = -2;
constexpr LONG KIND_USER = MENUITEM_USER;
constexpr ULONG BIT_MENUS = 0x2;
constexpr char kBoldBar[] = "\033b------------------------------";
constexpr char kNewAction[] = "x-rexx:///";


MenuEditState *StateOf(Hook *hook) { return static_cast<MenuEditState *>(hook->h_Data); }
// Gives NULL for a NULL node, so callers test only the result.
MenuTreeNode *NodeOf(TreeNode *node) { return node ? static_cast<MenuTreeNode *>(node->tn_User) : nullptr; }

// A missing catalog text reads as an empty string, so the callers can copy or print the result
// without a test.
CONST_STRPTR Catalog(PrefsBase *base, LONG number)
{
    CONST_STRPTR text = base->IHost_->Host_GetString(base->IHost_, number);
    return text ? text : "";
}

// Positions count from 0 among the direct children of list. The loops over children end at the
// NULL that comes back for a position past the last one.
TreeNode *Child(Object *tree, IPTR list, LONG position)
{
    return reinterpret_cast<TreeNode *>(
        DoMethod(tree, MUIM_Listtree_GetEntry, list, position, MUIV_Listtree_GetEntry_Flags_SameLevel));
}

// A node at root level has no parent node and gives NULL, which ends the climb in Within and which
// ListOf turns into the root list.
TreeNode *ParentOf(Object *tree, TreeNode *node)
{
    return reinterpret_cast<TreeNode *>(
        DoMethod(tree, MUIM_Listtree_GetEntry, reinterpret_cast<IPTR>(node), MUIV_Listtree_GetEntry_Position_Parent, 0));
}

TreeNode *Root(Object *tree, LONG i) { return Child(tree, MUIV_Listtree_GetEntry_ListNode_Root, i); }

// The Insert constant for the root list also goes to GetEntry, Move, Remove and Open, so the code
// relies on one value meaning the root in all of them.
IPTR ListOf(TreeNode *node) { return node ? reinterpret_cast<IPTR>(node) : MUIV_Listtree_Insert_ListNode_Root; }

// Climbs from node through its parents. A node counts as within itself, so DropFromTree also
// refuses a drop of a node onto itself.
bool Within(Object *tree, TreeNode *node, TreeNode *ancestor)
{
    for (TreeNode *n = node; n; n = ParentOf(tree, n))
        if (n == ancestor)
            return true;
    return false;
}

// Kinds that are rows of the command table.
bool IsRow(LONG kind) { return kind >= 0 && kind < COMMAND_ROWS; }

// The text of a kind that has none of its own: its command label, or its
// number when the record holds a kind the table does not know.
CONST_STRPTR KindText(PrefsBase *base, LONG kind, STRPTR buffer, ULONG size)
{
    // The result is either a catalog text or the caller's buffer, so the buffer must live as long
    // as the text is used. NodeDisplay can pass a local one because it prints the text into the
    // state's buffer at once.
    CONST_STRPTR label = MenuEdit_CommandLabel(base, kind);
    if (label)
        return label;
    CV_SNPrintf(buffer, size, "%ld", kind);
    return buffer;
}

// ---------------------------------------------------------------- arrays

// Items the subtree of node takes: itself and, per child, 1 or its subtree.
ULONG CountNodes(Object *tree, TreeNode *node)
{
    // Has to reach the same total as FillItems writes, because the array is allocated from it. A
    // title with two plain items and a submenu of three gives 1 + 1 + 1 + 4 = 7.
    ULONG n = 1;
    for (LONG i = 0; TreeNode *c = Child(tree, ListOf(node), i); ++i)
        n += (c->tn_Flags & TNF_LIST) ? CountNodes(tree, c) : 1;
    return n;
}

// Fills the item at *next with node and its children; false when a copy failed.
bool FillItems(APTR pool, Object *tree, TreeNode *node, MenuItemRecord *items, ULONG *next)
{
    MenuTreeNode *mn = NodeOf(node);
    // The slot is taken before the children are visited, which puts a parent ahead of its
    // descendants. The reference stays valid through the recursion because the array is never
    // moved.
    MenuItemRecord &item = items[(*next)++];
    item.Kind = WORD(mn->Kind);
    bool ok = true;
    if (mn->Kind == KIND_SUBMENU || mn->Kind == KIND_USER) {
        item.Label = CV_StrDupPooled(pool, mn->Label);
        ok = item.Label != nullptr;
    }
    // An action is stored only for a user item without a child list; for one with a list the field
    // stays NULL from the clearing in MenuEdit_TreeToMenu.
    if (mn->Kind == KIND_USER && !(node->tn_Flags & TNF_LIST)) {
        item.Action = CV_StrDupPooled(pool, mn->Action ? mn->Action : "");
        ok = ok && item.Action != nullptr;
    }
    if (!(node->tn_Flags & TNF_LIST))
        return ok;
    LONG count = 0;
    // The call stands to the left of && so that the remaining children are still visited after a
    // failed copy, while the failure itself is kept.
    for (LONG i = 0; TreeNode *c = Child(tree, ListOf(node), i); ++i, ++count)
        ok = FillItems(pool, tree, c, items, next) && ok;
    item.ChildCount = count;
    return ok;
}

// Two NULL texts count as different, so an item that lacks a text it is compared by is reported as
// changed.
bool SameText(CONST_STRPTR a, CONST_STRPTR b) { return a && b && std::strcmp(a, b) == 0; }

// Compares the items at *ia and *ib with their descendants, moving both on.
bool SameItems(const MenuItemRecord *a, ULONG *ia, const MenuItemRecord *b, ULONG *ib)
{
    const MenuItemRecord &x = a[(*ia)++];
    const MenuItemRecord &y = b[(*ib)++];
    // The child counts are compared before going down, so both indices move in step through arrays
    // of the same shape. After a mismatch they stop partway, which does no harm because every
    // caller returns at once.
    if (x.Kind != y.Kind || x.ChildCount != y.ChildCount)
        return false;
    if (x.Kind == KIND_USER && !(SameText(x.Label, y.Label) && SameText(x.Action, y.Action)))
        return false;
    if (x.Kind == KIND_SUBMENU && !SameText(x.Label, y.Label))
        return false;
    for (LONG i = 0; i < x.ChildCount; ++i)
        if (!SameItems(a, ia, b, ib))
            return false;
    return true;
}

// ---------------------------------------------------------------- menus

void DisposeStrip(MenuEditTreeData *d)
{
    // The strip goes before the pool: the user items of a menu preview hold pointers to action
    // strings allocated in that pool. Both fields are cleared, so a second call finds nothing to
    // free.
    if (d->Strip)
        MUI_DisposeObject(d->Strip);
    d->Strip = nullptr;
    if (d->StripPool)
        FreeSysObject(ASOT_MEMPOOL, d->StripPool);
    d->StripPool = nullptr;
}

// Adds the item at *next and its descendants to parent; false on failure.
bool BuildMenu(PrefsBase *base, Object *parent, const MenuItemRecord *menu, ULONG *next)
{
    const MenuItemRecord &item = menu[(*next)++];
    char number[16];
    Object *child = nullptr;
    // Kinds that can hold children become Menu objects, all others Menuitem objects. A submenu
    // shows its own label, a container row of the command table its catalog text.
    bool holds = item.Kind == KIND_SUBMENU || MenuEdit_IsContainer(item.Kind);
    if (item.Kind == KIND_BAR) {
        child = MUI_NewObject(MUIC_Menuitem, MUIA_Menuitem_Title, NM_BARLABEL);
    } else if (item.Kind == KIND_USER) {
        // UserData carries the pointer to the action string here, not a copy, so the menu array
        // must outlive the strip. Table commands put their command number in the same attribute.
        child = MUI_NewObject(MUIC_Menuitem, MUIA_Menuitem_Title, item.Label ? item.Label : "", MUIA_UserData,
                              reinterpret_cast<IPTR>(item.Action));
    } else if (holds) {
        CONST_STRPTR title = item.Kind == KIND_SUBMENU ? (item.Label ? item.Label : "")
                                                       : KindText(base, item.Kind, number, sizeof number);
        child = MUI_NewObject(MUIC_Menu, MUIA_Menu_Title, title);
    } else {
        // A kind the table does not know still gets an item, with its number as the text and 0 as
        // its command.
        IPTR command = IsRow(item.Kind) ? IPTR(CommandTable[item.Kind].Command) : 0;
        child = MUI_NewObject(MUIC_Menuitem, MUIA_Menuitem_Title, KindText(base, item.Kind, number, sizeof number),
                              MUIA_UserData, command);
    }
    if (!child)
        return false;
    DoMethod(parent, MUIM_Family_AddTail, child);
    for (LONG i = 0; i < item.ChildCount; ++i) {
        // Children of an item that cannot hold them are skipped.
        if (!BuildMenu(base, holds ? child : nullptr, menu, next) && holds)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------- tree class

MenuEditTreeData *TreeDataOf(IClass *cl, Object *obj) { return static_cast<MenuEditTreeData *>(INST_DATA(cl, obj)); }

// Whether the pointer's position is one a node may be dropped at.
bool Allowed(TreeNode *node, UWORD flags)
{
    // Above and Below would make the node a sibling of the target, so they are refused at title
    // nodes: the root level keeps just the fixed titles. Onto needs a node that can hold children,
    // and titles qualify.
    if (!node)
        return false;
    MenuTreeNode *mn = NodeOf(node);
    if (flags == MUIV_Listtree_TestPos_Result_Flags_Above || flags == MUIV_Listtree_TestPos_Result_Flags_Below)
        return mn && !mn->IsTitle;
    if (flags == MUIV_Listtree_TestPos_Result_Flags_Onto)
        return (node->tn_Flags & TNF_LIST) != 0;
    return false;
}

IPTR DragReport(IClass *cl, Object *obj, Msg msg)
{
    MenuEditTreeData *d = TreeDataOf(cl, obj);
    MenuEditState *st = PrefsBaseOf(cl)->MenuPage;
    auto *source = reinterpret_cast<Object *>(MsgWord(msg, 1));
    // Only rows of the palette and of this tree itself may be dropped here.
    if (!st || (source != st->Palette && source != obj))
        return MUIV_DragReport_Abort;
    MUIS_Listtree_TestPos_Result r = {};
    DoMethod(obj, MUIM_Listtree_TestPos, MsgWord(msg, 2), MsgWord(msg, 3), &r);
    // The pointer is still over the same spot as at the last handled report, so the mark and the
    // target are already right.
    if (r.tpr_ListEntry == d->LastEntry && r.tpr_Flags == d->LastFlags)
        return MUIV_DragReport_Continue;
    bool allowed = Allowed(r.tpr_TreeNode, r.tpr_Flags);
    LONG entry = allowed ? r.tpr_ListEntry : LONG(MUIV_Listtree_SetDropMark_Entry_None);
    UWORD flags = allowed ? r.tpr_Flags : 0;
    if (entry != d->MarkEntry || flags != d->MarkFlags) {
        // Without the update flag the drop mark must not be drawn yet. Refresh asks MUI to call
        // again with the flag set. LastEntry and LastFlags are still the old ones at this point,
        // so that second call gets past the test above and draws the mark.
        if (!MsgWord(msg, 4))
            return MUIV_DragReport_Refresh;
        // Goes through this class's own dispatcher, which records the mark in MarkEntry and
        // MarkFlags for the comparison above.
        DoMethod(obj, MUIM_Listtree_SetDropMark, IPTR(entry), IPTR(flags));
    }
    // A position that is not allowed leaves no target, and DragDrop then does nothing.
    d->Target = allowed ? r.tpr_TreeNode : nullptr;
    d->LastEntry = r.tpr_ListEntry;
    d->LastFlags = r.tpr_Flags;
    return MUIV_DragReport_Continue;
}

void DropFromPalette(MenuEditState *st, Object *tree, TreeNode *target, UWORD flags)
{
    // The palette's entries are pointers to LONG kinds. With no active row the pointer stays NULL
    // and nothing is inserted.
    LONG *kind = nullptr;
    DoMethod(st->Palette, MUIM_List_GetEntry, MUIV_List_GetEntry_Active, &kind);
    if (!kind)
        return;
    MenuTreeNode node = {};
    node.Kind = *kind;
    if (node.Kind == KIND_SUBMENU)
        CV_StrNCopy(node.Label, Catalog(st->Base, 602), sizeof node.Label);
    if (node.Kind == KIND_USER) {
        CV_StrNCopy(node.Label, Catalog(st->Base, 869), sizeof node.Label);
        // The cast is harmless because NodeConstruct duplicates the action and never writes to the
        // given one.
        node.Action = const_cast<STRPTR>(kNewAction);
    }
    // A new submenu, or a command row that is a container, gets a child list at once, so that
    // something can be dropped onto it while it is still empty.
    UWORD tnf = MenuEdit_IsContainer(node.Kind) ? TNF_LIST : 0;
    TreeNode *parent = ParentOf(tree, target);
    switch (flags) {
    case MUIV_Listtree_TestPos_Result_Flags_Below:
        DoMethod(tree, MUIM_Listtree_Insert, "", &node, ListOf(parent), reinterpret_cast<IPTR>(target), tnf);
        break;
    case MUIV_Listtree_TestPos_Result_Flags_Above:
        // The NextNode flag makes Insert read the target as the node that follows the new one, so
        // no search for the previous sibling is needed.
        DoMethod(tree, MUIM_Listtree_Insert, "", &node, ListOf(parent), reinterpret_cast<IPTR>(target),
                 tnf | MUIV_Listtree_Insert_Flag_NextNode);
        break;
    default:
        DoMethod(tree, MUIM_Listtree_Insert, "", &node, reinterpret_cast<IPTR>(target),
                 MUIV_Listtree_Insert_PrevNode_Sorted, tnf);
        // Opens the target so that the node just inserted into it is visible.
        DoMethod(tree, MUIM_Listtree_Open, ListOf(parent), reinterpret_cast<IPTR>(target), 0);
        break;
    }
}

void DropFromTree(Object *tree, TreeNode *target, UWORD flags)
{
    auto *node = reinterpret_cast<TreeNode *>(CV_GetAttr(tree, MUIA_Listtree_Active));
    MenuTreeNode *mn = NodeOf(node);
    // Titles stay where they are, and a node cannot move into its own subtree, which would cut
    // that branch off from the root.
    if (!mn || mn->IsTitle || Within(tree, target, node))
        return;
    TreeNode *from = ParentOf(tree, node);
    TreeNode *parent = ParentOf(tree, target);
    switch (flags) {
    case MUIV_Listtree_TestPos_Result_Flags_Below:
        DoMethod(tree, MUIM_Listtree_Move, ListOf(from), reinterpret_cast<IPTR>(node), ListOf(parent),
                 reinterpret_cast<IPTR>(target), 0);
        break;
    case MUIV_Listtree_TestPos_Result_Flags_Above: {
        // Move accepts only a node to go behind, so Above is turned into "behind the previous
        // sibling". For A, B, C with C dropped above B, the previous sibling is A and C goes
        // behind A. Above the first child there is none and the node goes to the head.
        TreeNode *previous = reinterpret_cast<TreeNode *>(DoMethod(tree, MUIM_Listtree_GetEntry, reinterpret_cast<IPTR>(target),
                                                                   MUIV_Listtree_GetEntry_Position_Previous,
                                                                   MUIV_Listtree_GetEntry_Flags_SameLevel));
        if (previous == node)
            return;  // already there
        DoMethod(tree, MUIM_Listtree_Move, ListOf(from), reinterpret_cast<IPTR>(node), ListOf(parent),
                 previous ? reinterpret_cast<IPTR>(previous) : MUIV_Listtree_Move_NewPrevNode_Head, 0);
        break;
    }
    default:
        DoMethod(tree, MUIM_Listtree_Move, ListOf(from), reinterpret_cast<IPTR>(node), reinterpret_cast<IPTR>(target),
                 MUIV_Listtree_Move_NewPrevNode_Tail, 0);
        DoMethod(tree, MUIM_Listtree_Open, ListOf(parent), reinterpret_cast<IPTR>(target), 0);
        break;
    }
    CV_SetAttr(tree, MUIA_Listtree_Active, reinterpret_cast<IPTR>(node));
}

IPTR DragDrop(IClass *cl, Object *obj, Msg msg)
{
    MenuEditTreeData *d = TreeDataOf(cl, obj);
    MenuEditState *st = PrefsBaseOf(cl)->MenuPage;
    auto *source = reinterpret_cast<Object *>(MsgWord(msg, 1));
    // Target and flags are read before the fields are cleared. The clearing keeps a later drop
    // that had no report of its own from using an old target.
    TreeNode *target = d->Target;
    UWORD flags = d->LastFlags;
    d->Target = nullptr;
    d->LastEntry = -1;
    d->LastFlags = 0;
    if (!st || !target)
        return 0;
    if (source == st->Palette)
        DropFromPalette(st, obj, target, flags);
    else if (source == obj)
        DropFromTree(obj, target, flags);
    return 0;
}

IPTR ContextMenuBuild(IClass *cl, Object *obj, Msg msg)
{
    MenuEditTreeData *d = TreeDataOf(cl, obj);
    PrefsBase *base = PrefsBaseOf(cl);
    MUIS_Listtree_TestPos_Result r = {};
    DoMethod(obj, MUIM_Listtree_TestPos, MsgWord(msg, 1), MsgWord(msg, 2), &r);
    if (!r.tpr_TreeNode)
        return 0;
    // The strip returned by the last call was kept for MUI to use, so it is freed only now, before
    // the next one is built, or in OM_DISPOSE.
    DisposeStrip(d);
    // ContextMenuChoice works on the active node, so the node under the pointer has to become
    // active first.
    CV_SetAttr(obj, MUIA_Listtree_Active, reinterpret_cast<IPTR>(r.tpr_TreeNode));
    MenuTreeNode *mn = NodeOf(r.tpr_TreeNode);
    // A title shows its whole menu as it would look, built from a temporary array in StripPool.
    // The pool stays with the strip because the items point into it. An empty menu gives no strip
    // and so no context menu.
    if (mn && mn->IsTitle) {
        d->StripPool = AllocSysObjectTags(ASOT_MEMPOOL, ASOPOOL_MFlags, MEMF_PRIVATE, ASOPOOL_Puddle, 512,
                                          ASOPOOL_Threshold, 512, ASOPOOL_Name, "Corvane FAB Menu");
        MenuItemRecord *menu = d->StripPool ? MenuEdit_TreeToMenu(d->StripPool, obj, r.tpr_TreeNode) : nullptr;
        d->Strip = menu ? MenuEdit_BuildMenustrip(base, menu) : nullptr;
        return reinterpret_cast<IPTR>(d->Strip);
    }
    // UserData 1 marks the one item that ContextMenuChoice acts on.
    Object *item = MUI_NewObject(MUIC_Menuitem, MUIA_Menuitem_Title, Catalog(base, 943), MUIA_UserData, 1);
    Object *menu = item ? MUI_NewObject(MUIC_Menu, MUIA_Menu_Title, Catalog(base, 184), MUIA_Family_Child, item) : nullptr;
    if (!menu && item)
        MUI_DisposeObject(item);
    d->Strip = menu ? MUI_NewObject(MUIC_Menustrip, MUIA_Family_Child, menu) : nullptr;
    if (!d->Strip && menu)
        MUI_DisposeObject(menu);
    return reinterpret_cast<IPTR>(d->Strip);
}

IPTR ContextMenuChoice(IClass *, Object *obj, Msg msg)
{
    auto *item = reinterpret_cast<Object *>(MsgWord(msg, 1));
    auto *active = reinterpret_cast<TreeNode *>(CV_GetAttr(obj, MUIA_Listtree_Active));
    MenuTreeNode *mn = NodeOf(active);
    // The title test is needed besides the UserData test: the preview of a title's menu can hold
    // the command of table row 3, whose UserData is also 1, and choosing it there must not remove
    // anything.
    if (item && CV_GetAttr(item, MUIA_UserData) == 1 && mn && !mn->IsTitle)
        DoMethod(obj, MUIM_Listtree_Remove, ListOf(ParentOf(obj, active)), reinterpret_cast<IPTR>(active), 0);
    return 1;
}

// ---------------------------------------------------------------- hooks

IPTR NodeConstruct(Hook *, APTR pool, APTR message)
{
    // The tree stores this copy, so callers may pass a node from their stack. The label is cut off
    // inside its field, and the action gets its own allocation, which NodeDestruct frees. On
    // failure the result is 0 and nothing stays allocated.
    auto *given = static_cast<const MenuTreeNode *>(message);
    auto *node = static_cast<MenuTreeNode *>(CV_AllocVecPooled(pool, sizeof(MenuTreeNode)));
    if (!node || !given)
        return PrefsFreePooled(pool, node), 0;
    *node = *given;
    node->Label[MENU_LABEL_BYTES - 1] = '\0';
    // Kept so that Edit can replace the action in the pool from which NodeDestruct will free it.
    node->Pool = pool;
    // Until the copy exists the node must not hold the giver's pointer, which it does not own.
    node->Action = nullptr;
    if (given->Action) {
        node->Action = CV_StrDupPooled(pool, given->Action);
        if (!node->Action)
            return PrefsFreePooled(pool, node), 0;
    }
    return reinterpret_cast<IPTR>(node);
}

IPTR NodeDestruct(Hook *, APTR pool, APTR message)
{
    auto *node = static_cast<MenuTreeNode *>(message);
    if (node) {
        PrefsFreePooled(pool, node->Action);
        PrefsFreePooled(pool, node);
    }
    return 0;
}

IPTR NodeDisplay(Hook *hook, APTR columns, APTR message)
{
    // Labels are handed out straight from the node, which keeps them alive. Text that needs a
    // style prefix is printed into st->Display, because the column pointer is read after this hook
    // has returned.
    MenuEditState *st = StateOf(hook);
    auto **texts = static_cast<CONST_STRPTR *>(columns);
    MenuTreeNode *mn = NodeOf(static_cast<TreeNode *>(message));
    if (!mn) {
        texts[0] = "";
        return 0;
    }
    if (mn->Kind == KIND_BAR) {
        texts[0] = kBoldBar;
    } else if (mn->Kind == KIND_SUBMENU || mn->Kind == KIND_USER) {
        texts[0] = mn->Label;
    } else {
        char number[16];
        CONST_STRPTR label = KindText(st->Base, mn->Kind, number, sizeof number);
        // An octal escape ends after three digits, so "\0333" is the escape character followed by
        // the digit 3. Titles get that style, other command rows bold.
        CV_SNPrintf(st->Display, sizeof st->Display, mn->IsTitle ? "\0333%s" : "\033b%s", label);
        texts[0] = st->Display;
    }
    return 0;
}

IPTR PaletteConstruct(Hook *, APTR pool, APTR message)
{
    auto *kind = static_cast<LONG *>(CV_AllocVecPooled(pool, sizeof(LONG)));
    // Stores a copy of the number, because CreatePage passes the address of its loop variable.
    if (kind)
        *kind = *static_cast<const LONG *>(message);
    return reinterpret_cast<IPTR>(kind);
}

IPTR PaletteDestruct(Hook *, APTR pool, APTR message)
{
    PrefsFreePooled(pool, message);
    return 0;
}

IPTR PaletteDisplay(Hook *hook, APTR columns, APTR message)
{
    MenuEditState *st = StateOf(hook);
    auto **texts = static_cast<CONST_STRPTR *>(columns);
    auto *kind = static_cast<const LONG *>(message);
    if (!kind)
        texts[0] = "";
    else if (*kind == KIND_SUBMENU)
        texts[0] = Catalog(st->Base, 602);
    else if (*kind == KIND_USER)
        texts[0] = Catalog(st->Base, 869);
    else if (*kind == KIND_BAR)
        texts[0] = kBoldBar;
    else
        texts[0] = KindText(st->Base, *kind, st->Display, sizeof st->Display);
    return 0;
}

IPTR TreeActive(Hook *hook, APTR, APTR message)
{
    MenuEditState *st = StateOf(hook);
    // The notification's trigger value is the first word of the message, so message points to the
    // new active node.
    auto *node = message ? *static_cast<TreeNode **>(message) : nullptr;
    MenuTreeNode *mn = NodeOf(node);
    if (!mn)
        return 0;
    if (mn->Kind == KIND_SUBMENU || mn->Kind == KIND_USER) {
        CV_SetDisabled(st->LabelString, FALSE);
        // Filling the fields is not an edit: without NoNotify each of these would call Edit, which
        // would write the text back to the node.
        CV_SetAttrNoNotify(st->LabelString, MUIA_String_Contents, reinterpret_cast<IPTR>(mn->Label));
        bool user = mn->Kind == KIND_USER;
        CV_SetDisabled(st->Action, user ? FALSE : TRUE);
        if (user)
            CV_SetAttrNoNotify(st->Action, MUIA_ActionEdit_Action, reinterpret_cast<IPTR>(mn->Action ? mn->Action : ""));
        return 0;
    }
    CV_SetAttrNoNotify(st->LabelString, MUIA_String_Contents, reinterpret_cast<IPTR>(""));
    CV_SetDisabled(st->LabelString, TRUE);
    CV_SetDisabled(st->Action, TRUE);
    return 0;
}

// message: {which}: 0 the label changed, 1 the action.
IPTR Edit(Hook *hook, APTR, APTR message)
{
    MenuEditState *st = StateOf(hook);
    auto *node = reinterpret_cast<TreeNode *>(CV_GetAttr(st->Tree, MUIA_Listtree_Active));
    MenuTreeNode *mn = NodeOf(node);
    // The other kinds take their text from the command table and have nothing to edit.
    if (!mn || (mn->Kind != KIND_SUBMENU && mn->Kind != KIND_USER))
        return 0;
    IPTR which = message ? *static_cast<IPTR *>(message) : 0;
    if (which == 0) {
        auto text = reinterpret_cast<CONST_STRPTR>(CV_GetAttr(st->LabelString, MUIA_String_Contents));
        // A text longer than the label field is cut to fit. The copy is made in place, so the row
        // has to be redrawn for the tree to show it.
        CV_StrNCopy(mn->Label, text ? text : "", sizeof mn->Label);
        LONG row = LONG(DoMethod(st->Tree, MUIM_Listtree_GetNr, reinterpret_cast<IPTR>(node)));
        if (row >= 0)
            DoMethod(st->Tree, MUIM_List_Redraw, IPTR(row));
        return 0;
    }
    if (mn->Kind != KIND_USER)
        return 0;
    auto action = reinterpret_cast<CONST_STRPTR>(CV_GetAttr(st->Action, MUIA_ActionEdit_Action));
    // The copy is made before the old string is freed, so a failed allocation leaves the node with
    // a valid action.
    STRPTR copy = CV_StrDupPooled(mn->Pool, action ? action : "");
    if (!copy)
        return 0;  // the old action stays
    PrefsFreePooled(mn->Pool, mn->Action);
    mn->Action = copy;
    return 0;
}

// Inserts the item at *next and its descendants under parent (NULL: skips
// them, its parent could not be inserted).
void InsertItems(Object *tree, const MenuItemRecord *menu, ULONG *next, TreeNode *parent, bool insert)
{
    // The index moves on even when nothing is inserted, so the siblings after a skipped subtree
    // are still read from the right place. The counts are trusted here, which is why FromPrefs
    // runs MenuEdit_MenuLength first.
    const MenuItemRecord &item = menu[(*next)++];
    TreeNode *node = nullptr;
    if (insert) {
        MenuTreeNode mn = {};
        mn.Kind = item.Kind;
        if (item.Label)
            CV_StrNCopy(mn.Label, item.Label, sizeof mn.Label);
        // Only an item without children keeps its action, matching FillItems, which writes none
        // for a node with a list.
        mn.Action = item.ChildCount == 0 ? item.Action : nullptr;
        node = reinterpret_cast<TreeNode *>(DoMethod(tree, MUIM_Listtree_Insert, "", &mn, ListOf(parent),
                                                     MUIV_Listtree_Insert_PrevNode_Tail,
                                                     item.ChildCount > 0 ? TNF_LIST : 0));
    }
    for (LONG i = 0; i < item.ChildCount; ++i)
        InsertItems(tree, menu, next, node, node != nullptr);
}

void Notify(Object *obj, Tag attr, Hook *hook, IPTR argument)
{
    // The argument becomes the first word of the hook's message, where Edit reads it to tell the
    // label (0) from the action (1).
    DoMethod(obj, MUIM_Notify, attr, MUIV_EveryTime, MUIV_Notify_Self, 3, MUIM_CallHook, hook, argument);
}

MenuEditState *MakeState(CVPrefsWindowData *data)
{
    // The order has to agree with the MENU_HOOK indices by which CreatePage picks its hooks.
    static constexpr PrefsHookEntry kEntries[] = {NodeConstruct,   NodeDestruct,   NodeDisplay, PaletteConstruct,
                                            PaletteDestruct, PaletteDisplay, TreeActive,  Edit};
    MenuEditState *st = PrefsPageState(data, &PrefsBase::MenuPage, kEntries);
    return st;
}

}  // namespace

CONST_STRPTR Menu_SplitShortcut(CONST_STRPTR text)
{
    if (!text)
        return nullptr;
    // A catalog text with a shortcut is two strings in a row, the key and then the label:
    // "Q\0Quit" gives "Quit". A first string of exactly one character is taken as the key, so a
    // label must follow its terminator.
    return text[0] && text[1] == '\0' ? text + 2 : text;
}

CONST_STRPTR MenuEdit_CommandLabel(PrefsBase *base, LONG row)
{
    if (!IsRow(row))
        return nullptr;
    return Menu_SplitShortcut(Catalog(base, CommandTable[row].Catalog));
}

// A Command of -1 marks a table row that opens a submenu instead of running something. All rows in
// MenuTitleRows are of this sort.
bool MenuEdit_IsContainer(LONG kind) { return kind == KIND_SUBMENU || (IsRow(kind) && CommandTable[kind].Command == -1); }

ULONG MenuEdit_MenuLength(const MenuItemRecord *menu)
{
    // Gives the number of items, or 0 for a missing menu or one whose counts do not fit its
    // allocation. The menu must come from the pooled allocator, because its size is read from the
    // ULONG just before it.
    if (!menu)
        return 0;
    ULONG total;
    std::memcpy(&total, reinterpret_cast<const UBYTE *>(menu) - sizeof(ULONG), sizeof total);
    // The comparison comes first because the unsigned subtraction would wrap for a size smaller
    // than the header.
    ULONG limit = total >= CV_POOLED_HEADER ? (total - CV_POOLED_HEADER) / sizeof(MenuItemRecord) : 0;
    ULONG next = 0;
    // Each item read pays off one and adds its children. Child counts 2, 0, 1, 0 take owed from 1
    // to 2, 1, 1 and 0, so the length is 4. The 64-bit type keeps large counts from wrapping the
    // sum past the limit.
    unsigned long long owed = 1;  // items still to come: item 0 to begin with
    while (owed > 0) {
        if (next >= limit || menu[next].ChildCount < 0)
            return 0;
        owed += ULONG(menu[next].ChildCount);
        --owed;
        ++next;
        // Gives up as soon as the promised items cannot fit, without reading as far as the end of
        // the allocation.
        if (next + owed > limit)
            return 0;
    }
    return next;
}

MenuItemRecord *MenuEdit_TreeToMenu(APTR pool, Object *tree, TreeNode *node)
{
    ULONG n = CountNodes(tree, node);
    auto *items = static_cast<MenuItemRecord *>(CV_AllocVecPooled(pool, n * ULONG(sizeof(MenuItemRecord))));
    if (!items)
        return nullptr;
    // FillItems sets only what a kind uses, so the clearing supplies the NULL texts and the zero
    // child counts of all other items.
    std::memset(items, 0, n * sizeof(MenuItemRecord));
    ULONG next = 0;
    if (!FillItems(pool, tree, node, items, &next))
        return nullptr;  // what was copied stays in the pool, which goes with the record
    return items;
}

ULONG MenuEdit_CompareMenus(const MenuItemRecord *a, const MenuItemRecord *b)
{
    // A missing menu counts as different from anything, even from another missing one.
    if (!a || !b)
        return 1;
    ULONG ia = 0, ib = 0;
    return SameItems(a, &ia, b, &ib) ? 0 : 1;
}

Object *MenuEdit_BuildMenustrip(PrefsBase *base, const MenuItemRecord *menu)
{
    // An item 0 without children gives no strip, so callers have to accept NULL as a normal result
    // and not just as a failure.
    if (!menu || menu[0].ChildCount <= 0)
        return nullptr;
    char number[16];
    Object *title = MUI_NewObject(MUIC_Menu, MUIA_Menu_Title, KindText(base, menu[0].Kind, number, sizeof number));
    Object *strip = title ? MUI_NewObject(MUIC_Menustrip, MUIA_Family_Child, title) : nullptr;
    if (!strip) {
        if (title)
            MUI_DisposeObject(title);
        return nullptr;
    }
    // Item 0 has already become the title, so its children start at 1. The title belongs to the
    // strip by now, and disposing of the strip on failure frees everything added so far.
    ULONG next = 1;
    for (LONG i = 0; i < menu[0].ChildCount; ++i) {
        if (!BuildMenu(base, title, menu, &next)) {
            MUI_DisposeObject(strip);
            return nullptr;
        }
    }
    return strip;
}

Object *MenuEdit_CreatePage(CVPrefsWindowData *data)
{
    PrefsBase *base = data->Base;
    MenuEditState *st = MakeState(data);
    if (!st || !base->Classes[CLASS_MENU_EDIT_TREE])
        return nullptr;
    Hook *hooks = st->Hooks;
    st->Palette = MUI_NewObject(MUIC_List, MUIA_Frame, MUIV_Frame_InputList, MUIA_List_ConstructHook,
                                &hooks[MENU_HOOK_PALETTE_CONSTRUCT], MUIA_List_DestructHook,
                                &hooks[MENU_HOOK_PALETTE_DESTRUCT], MUIA_List_DisplayHook,
                                &hooks[MENU_HOOK_PALETTE_DISPLAY]);
    Object *paletteView = st->Palette ? MUI_NewObject(MUIC_Listview, MUIA_Listview_List, st->Palette, MUIA_CycleChain,
                                                      TRUE, MUIA_Listview_DragType, MUIV_Listview_DragType_Immediate)
                                      : nullptr;
    // A list that got no view has no parent to free it, so it is disposed of here.
    if (!paletteView && st->Palette)
        MUI_DisposeObject(st->Palette);
    st->Tree = NewObject(base->Classes[CLASS_MENU_EDIT_TREE]->mcc_Class, nullptr, MUIA_Listtree_ConstructHook,
                         &hooks[MENU_HOOK_NODE_CONSTRUCT], MUIA_Listtree_DestructHook, &hooks[MENU_HOOK_NODE_DESTRUCT],
                         MUIA_Listtree_DisplayHook, &hooks[MENU_HOOK_NODE_DISPLAY], MUIA_List_DragSortable, TRUE,
                         MUIA_Frame, MUIV_Frame_InputList, MUIA_Listtree_DuplicateNodeName, FALSE);
    Object *treeView = st->Tree ? MUI_NewObject(MUIC_Listview, MUIA_Listview_List, st->Tree, MUIA_Weight, 150,
                                                MUIA_Listview_Input, TRUE, MUIA_Listview_DragType,
                                                MUIV_Listview_DragType_Immediate)
                                : nullptr;
    if (!treeView && st->Tree)
        MUI_DisposeObject(st->Tree);
    st->LabelString = NewString(MENU_LABEL_BYTES);
    st->Action = PrefsActionEditor(data, 920);
    Object *balance = MUI_NewObject(MUIC_Balance);
    Object *page = Group({}, {Row({paletteView, balance, treeView}),
                              Columns(2, {Label(data, 1034), st->LabelString, Label(data, 692), st->Action})});
    // The cleared state has a NULL Tree, which makes FromPrefs and ToPrefs return at once instead
    // of using an object that is gone.
    if (!page) {
        data->Gadgets[MENUEDIT_GADGET_TREE] = nullptr;
        std::memset(st, 0, sizeof *st);
        return nullptr;
    }
    data->Gadgets[MENUEDIT_GADGET_TREE] = st->Tree;

    const LONG specials[] = {KIND_SUBMENU, KIND_USER, KIND_BAR};
    for (LONG kind : specials)
        DoMethod(st->Palette, MUIM_List_InsertSingle, &kind, MUIV_List_Insert_Bottom);
    // Rows 0 to 2 are left out: they are titles and already stand in the tree as roots.
    for (LONG row = 3; row < COMMAND_ROWS; ++row)
        DoMethod(st->Palette, MUIM_List_InsertSingle, &row, MUIV_List_Insert_Bottom);
    for (LONG row : MenuTitleRows) {
        MenuTreeNode root = {};
        root.Kind = row;
        // This flag is what keeps the five roots from being moved or removed, and what allows
        // drops only onto them.
        root.IsTitle = 1;
        DoMethod(st->Tree, MUIM_Listtree_Insert, "", &root, MUIV_Listtree_Insert_ListNode_Root,
                 MUIV_Listtree_Insert_PrevNode_Tail, TNF_LIST);
    }
    // The notifications are set up after the roots are inserted, so building the page does not run
    // the hooks.
    DoMethod(st->Tree, MUIM_Notify, MUIA_Listtree_Active, MUIV_EveryTime, MUIV_Notify_Self, 3, MUIM_CallHook,
             &hooks[MENU_HOOK_ACTIVE], MUIV_TriggerValue);
    Notify(st->LabelString, MUIA_String_Contents, &hooks[MENU_HOOK_EDIT], 0);
    Notify(st->Action, MUIA_ActionEdit_Action, &hooks[MENU_HOOK_EDIT], 1);
    // Nothing can be edited until TreeActive sees a submenu or a user item become active.
    CV_SetDisabled(st->LabelString, TRUE);
    CV_SetDisabled(st->Action, TRUE);
    return page;
}

void MenuEdit_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record)
{
    MenuEditState *st = data->Base->MenuPage;
    if (!st || !st->Tree)
        return;
    // Quiet holds back redrawing while nodes are removed and inserted, and has to be switched off
    // again at the end.
    CV_SetAttr(st->Tree, MUIA_List_Quiet, TRUE);
    for (LONG i = 0; i < PREFS_MENUS; ++i) {
        TreeNode *root = Root(st->Tree, i);
        if (!root) {
            DebugPrintF("*** Root level not found\n");
            continue;
        }
        // A load replaces what an earlier one put there.
        while (TreeNode *c = Child(st->Tree, ListOf(root), 0))
            DoMethod(st->Tree, MUIM_Listtree_Remove, ListOf(root), reinterpret_cast<IPTR>(c), 0);
        const MenuItemRecord *menu = record->Menus[i];
        st->Skipped[i] = 0;
        if (!menu)
            continue;  // no menu: an empty one
        // A menu whose counts do not add up is not shown. The mark in Skipped tells ToPrefs to
        // leave it alone, because saving the empty root would replace it with an empty menu.
        if (!MenuEdit_MenuLength(menu)) {
            st->Skipped[i] = 1;
            continue;
        }
        ULONG next = 1;
        for (LONG k = 0; k < menu[0].ChildCount; ++k)
            InsertItems(st->Tree, menu, &next, root, true);
    }
    CV_SetAttr(st->Tree, MUIA_List_Quiet, FALSE);
}

ULONG MenuEdit_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs)
{
    MenuEditState *st = data->Base->MenuPage;
    if (!st || !st->Tree)
        return 0;
    ULONG bits = 0;
    for (LONG i = 0; i < PREFS_MENUS; ++i) {
        TreeNode *root = Root(st->Tree, i);
        if (!root) {
            DebugPrintF("*** Root level not found\n");
            continue;
        }
        if (st->Skipped[i])
            continue;  // the copy holds the record's menu as it was
        // The new array is allocated in the new record's pool and so lives as long as that record.
        // It is stored even if it equals the old one; the comparison only decides whether a change
        // is reported.
        MenuItemRecord *menu = MenuEdit_TreeToMenu(newPrefs->Pool, st->Tree, root);
        if (!menu)
            return PREFS_CHANGE_FAILED;
        if (MenuEdit_CompareMenus(oldPrefs->Menus[i], menu))
            bits |= BIT_MENUS;
        newPrefs->Menus[i] = menu;
    }
    return bits;
}

void MenuEdit_FreeState(PrefsBase *base) { PrefsFreePageState(base, &PrefsBase::MenuPage); }

IPTR MenuEditTree_Dispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        auto *set = reinterpret_cast<opSet *>(msg);
        Object *self = CV_DoSuperNew(cl, obj, MUIA_List_Format, "BAR", MUIA_ContextMenu, TRUE, TAG_MORE,
                                     reinterpret_cast<IPTR>(set->ops_AttrList));
        if (self) {
            MenuEditTreeData *d = TreeDataOf(cl, self);
            // The instance data exists only once the superclass has made the object. The entries
            // start at -1, not 0, because 0 is a real row.
            std::memset(d, 0, sizeof *d);
            d->LastEntry = -1;
            d->MarkEntry = -1;
        }
        return reinterpret_cast<IPTR>(self);
    }
    case OM_DISPOSE:
        // Has to come before the superclass call, after which the instance data is gone.
        DisposeStrip(TreeDataOf(cl, obj));
        return DoSuperMethodA(cl, obj, msg);
    case MUIM_Listtree_SetDropMark: {
        MenuEditTreeData *d = TreeDataOf(cl, obj);
        d->MarkEntry = LONG(MsgWord(msg, 1));
        d->MarkFlags = UWORD(MsgWord(msg, 2));
        // A mark without flags is no mark. Storing it as -1 gives the same value as OM_NEW and
        // MUIM_DragFinish use for none.
        if (!d->MarkFlags)
            d->MarkEntry = -1;
        return DoSuperMethodA(cl, obj, msg);
    }
    case MUIM_DragQuery: {
        MenuEditState *st = PrefsBaseOf(cl)->MenuPage;
        if (st && reinterpret_cast<Object *>(MsgWord(msg, 1)) == st->Palette) {
            // Makes the first report of a new drag count as a change, even over the row where the
            // last one ended. Drags from other objects, the tree itself included, are left to the
            // superclass to judge.
            TreeDataOf(cl, obj)->LastEntry = -1;
            return MUIV_DragQuery_Accept;
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    case MUIM_DragReport: return DragReport(cl, obj, msg);
    case MUIM_DragDrop: return DragDrop(cl, obj, msg);
    case MUIM_DragFinish: {
        MenuEditTreeData *d = TreeDataOf(cl, obj);
        d->LastEntry = -1;
        d->LastFlags = 0;
        IPTR result = DoSuperMethodA(cl, obj, msg);
        // Cleared after the superclass call, so that a mark set through MUIM_Listtree_SetDropMark
        // during that call does not stay recorded.
        d->MarkEntry = -1;
        d->MarkFlags = 0;
        return result;
    }
    case MUIM_ContextMenuBuild: return ContextMenuBuild(cl, obj, msg);
    case MUIM_ContextMenuChoice: return ContextMenuChoice(cl, obj, msg);
    default: return DoSuperMethodA(cl, obj, msg);
    }
}
