// The name/value list class, the two action list pages built on it and the
// template list page: their rows, their slots in the window data and the
// storage their hooks reach.
#pragma once

#include "prefs/prefs_private.h"

// ---------------------------------------------------------------- name/value list class

constexpr Tag MUIA_NameValueList_ActiveEntry = 0x816a146e;  // G: the active NameValueEntry
// MUIA_NameValueList_ActiveValue (0x816a146d, G: the active row's value) is the host's too.
constexpr Tag MUIA_NameValueList_Unanswered = 0x816a14db;  // G: always FALSE, never reaches the list

constexpr ULONG NAMEVALUE_NAME_BYTES = 40;
constexpr ULONG NAMEVALUE_VALUE_BYTES = 8192;

struct NameValueEntry {
    char Name[NAMEVALUE_NAME_BYTES];
    char Value[NAMEVALUE_VALUE_BYTES];
};

IPTR NameValueList_Dispatcher(IClass *cl, Object *obj, Msg msg);
IPTR NameValueList_ConstructHook(Hook *hook, APTR pool, APTR entry);
IPTR NameValueList_DestructHook(Hook *hook, APTR pool, APTR entry);
IPTR NameValueList_CompareHook(Hook *hook, APTR a, APTR b);
IPTR NameValueList_DisplayHook(Hook *hook, APTR columns, APTR entry);
// The drop: a copy of the source's active value under its name (or
// catalog text 68) at the drop mark, made active; the list's own rows are
// moved by the list.
IPTR NameValueList_DragDrop(IClass *cl, Object *obj, Msg msg);
// Latin-1 letters compared without regard to case; < 0, 0, > 0.
LONG NameValue_Compare(CONST_STRPTR a, CONST_STRPTR b);
// An entry from two texts (NULL reads as ""), each cut to its capacity.
void NameValue_Fill(NameValueEntry *entry, CONST_STRPTR name, CONST_STRPTR value);

// ---------------------------------------------------------------- template rows

constexpr ULONG TEMPLATE_NAME_BYTES = 40;
constexpr ULONG TEMPLATE_TEXT_BYTES = 8192;
constexpr ULONG TEMPLATE_SHORT_BYTES = 16;
constexpr ULONG TEMPLATE_PLACEHOLDER_ROOM = 250;  // a placeholder goes in before this position only

struct TemplateEntry {
    char Name[TEMPLATE_NAME_BYTES];
    char Template[TEMPLATE_TEXT_BYTES];
    char ShortText[TEMPLATE_SHORT_BYTES];
};

// ---------------------------------------------------------------- slots

// The pages' gadgets in the window data.
enum : ULONG {
    ACTIONS1_LIST = 170,
    ACTIONS1_NAME,
    ACTIONS1_EDITOR,
    ACTIONS1_REMOVE,
    ACTIONS1_ADD,
    ACTIONS1_CHECK,   // +388
    ACTIONS1_SLIDER,  // +464
    ACTIONS2_LIST,
    ACTIONS2_NAME,
    ACTIONS2_EDITOR,
    ACTIONS2_REMOVE,
    ACTIONS2_ADD,
    ACTIONS_END,
    TEMPLATES_LIST = ACTIONS_END,
    TEMPLATES_NAME,
    TEMPLATES_TEXT,
    TEMPLATES_POPUP,
    TEMPLATES_POPUP_BUTTON,
    TEMPLATES_SHORT,
    TEMPLATES_ADD,
    TEMPLATES_REMOVE,
    TEMPLATES_CHECK_784,
    TEMPLATES_CHECK_788,
    TEMPLATES_CHECK_792,
    TEMPLATES_CHECK_800,
    TEMPLATES_END,
};
static_assert(TEMPLATES_END <= PREFS_GADGETS);

// Per page of an action list: its first slot (list, name, editor, remove,
// add follow in that order).
constexpr ULONG ACTIONS_LIST = 0, ACTIONS_NAME = 1, ACTIONS_EDITOR = 2, ACTIONS_REMOVE = 3, ACTIONS_ADD = 4;

// ---------------------------------------------------------------- storage

enum : ULONG { NVL_HOOK_CONSTRUCT, NVL_HOOK_DESTRUCT, NVL_HOOK_COMPARE, NVL_HOOK_DISPLAY, NVL_HOOKS };
enum : ULONG { ACT_HOOK_ACTIVE, ACT_HOOK_ADD, ACT_HOOK_EDIT, ACT_HOOKS };
enum : ULONG { ACT2_HOOK_DISPLAY = ACT_HOOKS, ACT2_HOOK_COMPARE, ACT2_HOOKS };
enum : ULONG { TPL_HOOK_CONSTRUCT, TPL_HOOK_DESTRUCT, TPL_HOOK_DISPLAY, TPL_HOOK_ACTIVE, TPL_HOOK_ADD,
               TPL_HOOK_REMOVE, TPL_HOOK_EDIT, TPL_HOOK_PLACEHOLDER, TPL_HOOKS };

struct ActionPageState {
    ULONG First;   // the page's first slot
    ULONG Second;  // 1 on the second page
    ULONG Filling;  // the page itself is filling the editor: what it notifies is not an edit
    Hook Hooks[ACT2_HOOKS];
};

// One set per library: one window exists at a time. Made with the first
// list or page and freed when the classes go.
struct ListPagesState {
    PrefsBase *Base;
    CVPrefsWindowData *Data;
    Hook ListHooks[NVL_HOOKS];
    ActionPageState Actions[2];
    Hook TemplateHooks[TPL_HOOKS];
    ULONG TemplateFilling;
    CONST_STRPTR PlaceholderLines[2];
};

ListPagesState *ListPages_State(PrefsBase *base);
void ListPages_FreeState(PrefsBase *base);

// ---------------------------------------------------------------- pages

Object *ActionList1Page_CreatePage(CVPrefsWindowData *data);
void ActionList1Page_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record);
ULONG ActionList1Page_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs);
Object *ActionList2Page_CreatePage(CVPrefsWindowData *data);
void ActionList2Page_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record);
ULONG ActionList2Page_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs);
IPTR ActionListPage_ActiveHook(Hook *hook, APTR list, APTR message);
IPTR ActionListPage_AddHook(Hook *hook, APTR button, APTR message);
// message: {which (0 name, 1 action), text}
IPTR ActionListPage_EditHook(Hook *hook, APTR object, APTR message);
IPTR ActionList2Page_DisplayHook(Hook *hook, APTR columns, APTR entry);
IPTR ActionList2Page_CompareHook(Hook *hook, APTR a, APTR b);

Object *TemplateListPage_CreatePage(CVPrefsWindowData *data);
void TemplateListPage_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record);
ULONG TemplateListPage_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs);
IPTR TemplateListPage_ConstructHook(Hook *hook, APTR pool, APTR entry);
IPTR TemplateListPage_DestructHook(Hook *hook, APTR pool, APTR entry);
IPTR TemplateListPage_DisplayHook(Hook *hook, APTR columns, APTR entry);
IPTR TemplateListPage_ActiveHook(Hook *hook, APTR list, APTR message);
IPTR TemplateListPage_AddHook(Hook *hook, APTR button, APTR message);
IPTR TemplateListPage_RemoveHook(Hook *hook, APTR button, APTR message);
// message: {which (0 name, 1 template, 2 short text), text}
IPTR TemplateListPage_EditHook(Hook *hook, APTR object, APTR message);
IPTR TemplateListPage_InsertPlaceholderHook(Hook *hook, APTR listview, APTR string);
