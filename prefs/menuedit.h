// The menu editor page: a palette of things a menu can hold, a tree with
// the five user menus as fixed roots, and the label and action of the
// selected item; the packed menu arrays of the record built from the tree
// and back.
#pragma once

#include "prefs/prefs_private.h"

struct CommandRow {
    LONG Catalog;
    LONG Command;  // -1: no command of its own (a container)
};
constexpr LONG COMMAND_ROWS = 32;
extern const CommandRow CommandTable[COMMAND_ROWS];
// The title rows of the five menus, root 1 to 5.
extern const LONG MenuTitleRows[PREFS_MENUS];

constexpr ULONG MENU_LABEL_BYTES = 131;  // 130 characters
struct MenuTreeNode {
    LONG Kind;
    UBYTE IsTitle;
    char Label[MENU_LABEL_BYTES];
    STRPTR Action;  // kind -3, in the tree's pool
    APTR Pool;
};

struct MenuEditTreeData {
    MUI_ListtreeTreeNode *Target;  // where the current drag would drop
    UWORD LastFlags;
    LONG LastEntry;
    LONG MarkEntry;
    UWORD MarkFlags;
    Object *Strip;  // the last context menu
    APTR StripPool;
};

// The page's slot in the window data: the tree.
enum : ULONG { MENUEDIT_GADGET_TREE = 118, MENUEDIT_GADGET_END };  // after the button bar page's

enum : ULONG { MENU_HOOK_NODE_CONSTRUCT, MENU_HOOK_NODE_DESTRUCT, MENU_HOOK_NODE_DISPLAY, MENU_HOOK_PALETTE_CONSTRUCT,
               MENU_HOOK_PALETTE_DESTRUCT, MENU_HOOK_PALETTE_DISPLAY, MENU_HOOK_ACTIVE, MENU_HOOK_EDIT, MENU_HOOKS };

// One menu editor at a time: its storage hangs off the base.
struct MenuEditState {
    PrefsBase *Base;
    CVPrefsWindowData *Data;
    Hook Hooks[MENU_HOOKS];
    Object *Palette, *Tree, *LabelString, *Action;
    // A menu of the last load that failed its checks: the record's array
    // is kept as it is.
    UBYTE Skipped[PREFS_MENUS];
    char Display[128];  // the tree's and the palette's display text
};

CONST_STRPTR Menu_SplitShortcut(CONST_STRPTR text);
// The label of a command table row, NULL for a kind that is no row.
CONST_STRPTR MenuEdit_CommandLabel(PrefsBase *base, LONG row);
bool MenuEdit_IsContainer(LONG kind);
// Items of a menu array (item 0 and its descendants) when its counts stay
// within the pooled block that holds it, else 0.
ULONG MenuEdit_MenuLength(const MenuItemRecord *menu);

Object *MenuEdit_CreatePage(CVPrefsWindowData *data);
void MenuEdit_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record);
ULONG MenuEdit_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs);
// A packed array of node's subtree in pool; NULL when an allocation failed.
MenuItemRecord *MenuEdit_TreeToMenu(APTR pool, Object *tree, MUI_ListtreeTreeNode *node);
// 0 equal, 1 different (a missing old menu differs).
ULONG MenuEdit_CompareMenus(const MenuItemRecord *a, const MenuItemRecord *b);
Object *MenuEdit_BuildMenustrip(PrefsBase *base, const MenuItemRecord *menu);
void MenuEdit_FreeState(PrefsBase *base);

IPTR MenuEditTree_Dispatcher(IClass *cl, Object *obj, Msg msg);
