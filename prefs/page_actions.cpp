// The two action list pages: named action strings in a name/value list,
// edited through a name field and an action editor; the first page also
// holds a checkmark and a slider.
#include "prefs/actionedit.h"
#include "prefs/lists_private.h"
#include "prefs/page_builder.h"

#include "support/cvmui.h"
#include "support/cvsupport.h"

#include <cstring>

using namespace prefspage;

namespace {

// The change bits the two pages report from their ToPrefs functions. The first page's rows, slider
// and checkmark all share one bit.
constexpr ULONG BIT_FIRST = 0x1;
constexpr ULONG BIT_SECOND = 0x10;

// Finds the page whose hook array contains this hook's address, since h_Data is the same state
// block for both pages. The state is stored through st even when no page matches and NULL is
// returned.
ActionPageState *PageOf(Hook *hook, ListPagesState **st)
{
    *st = static_cast<ListPagesState *>(hook->h_Data);
    for (ActionPageState &a : (*st)->Actions)
        if (hook >= a.Hooks && hook < a.Hooks + ACT2_HOOKS)
            return &a;
    return nullptr;
}

// Looks up a gadget by its offset within the page's slots. It reads st->Data unchecked, so the
// hooks test that first.
Object *G(ListPagesState *st, const ActionPageState *a, ULONG which) { return st->Data->Gadgets[a->First + which]; }

CONST_STRPTR OrEmpty(CONST_STRPTR text) { return text ? text : ""; }

// The page's own texts into the name field and the editor: neither is an
// edit of the row, whatever the editor notifies while it takes the value.
void Show(ActionPageState *a, Object *name, Object *editor, CONST_STRPTR nameText, CONST_STRPTR action)
{
    // ActionListPage_EditHook returns at once while this is set. Without it, a notification from
    // the editor could write text back into the row that is just being shown.
    a->Filling = TRUE;
    CV_SetAttrNoNotify(name, MUIA_String_Contents, reinterpret_cast<IPTR>(nameText));
    CV_SetAttrNoNotify(editor, MUIA_ActionEdit_Action, reinterpret_cast<IPTR>(action));
    a->Filling = FALSE;
}

struct PageTexts {
    LONG add, remove, name;
};

// Builds page 0 or 1, keeps its gadgets in the window data and connects the notifications. It
// returns NULL when something is missing or can't be created.
Object *BuildPage(CVPrefsWindowData *data, ULONG page)
{
    PrefsBase *base = data->Base;
    ListPagesState *st = ListPages_State(base);
    MUI_CustomClass *listClass = base->Classes[CLASS_NAME_VALUE_LIST];
    MUI_CustomClass *editClass = base->Classes[CLASS_ACTION_EDIT];
    // Checked before any object exists, so there is nothing to dispose on this way out.
    if (!st || !listClass || !editClass)
        return nullptr;
    // The hooks reach the gadgets through this pointer and do nothing while it is NULL.
    st->Data = data;
    ActionPageState *a = &st->Actions[page];
    const ULONG first = a->First;
    static constexpr PageTexts kTexts[2] = {{217, 218, 215}, {219, 220, 221}};
    const PageTexts &t = kTexts[page];

    // The second page replaces the class's display and compare hooks with its own, which expect
    // the state block in h_Data. The first page uses the class's hooks as they are.
    Object *list = page ? NewObject(listClass->mcc_Class, nullptr, MUIA_List_DisplayHook,
                                    &a->Hooks[ACT2_HOOK_DISPLAY], MUIA_List_CompareHook, &a->Hooks[ACT2_HOOK_COMPARE])
                        : NewObject(listClass->mcc_Class, nullptr);
    Keep(data, first + ACTIONS_LIST, list);
    // A failed list leaves the listview NULL as well, and that makes the root group below fail.
    Object *listview = list ? MUI_NewObject(MUIC_Listview, MUIA_Listview_List, list, MUIA_CycleChain, TRUE,
                                            MUIA_Listview_Input, TRUE, MUIA_Listview_DragType,
                                            MUIV_Listview_DragType_Immediate)
                            : nullptr;
    Object *add = Keep(data, first + ACTIONS_ADD, CV_MakeButton(Text(data, t.add)));
    Object *remove = Keep(data, first + ACTIONS_REMOVE, CV_MakeButton(Text(data, t.remove)));
    Object *name = Keep(data, first + ACTIONS_NAME, CV_MakeString(NAMEVALUE_NAME_BYTES, nullptr));
    Object *editor = Keep(data, first + ACTIONS_EDITOR,
                          NewObject(editClass->mcc_Class, nullptr, MUIA_ActionEdit_Placeholders, Text(data, 920)));
    Object *options = nullptr;
    // The checkmark and slider exist on the first page only, and so do their two slots.
    if (!page) {
        Object *check = Keep(data, ACTIONS1_CHECK, Checkmark(FALSE));
        Object *slider = Keep(data, ACTIONS1_SLIDER,
                              MUI_NewObject(MUIC_Slider, MUIA_Numeric_Min, 1, MUIA_Numeric_Max, 5, MUIA_CycleChain, TRUE));
        options = Group({MUIA_Group_Horiz, TRUE, MUIA_VertWeight, 0},
                        {Label(data, 452, 0), check, Label(data, 455, 0), slider});
    }
    Object *buttons = Group({MUIA_Group_Horiz, TRUE, MUIA_Group_SameWidth, TRUE}, {add, remove});
    Object *fields = Columns(2, {Label(data, t.name), name, Label(data, 692), editor});
    Object *root = page ? Group({}, {listview, buttons, fields}) : Group({}, {listview, buttons, options, fields});
    // A NULL child makes the group fail and takes the other children with it, so the slots now
    // point to disposed objects. They are cleared, five for the second page and seven for the
    // first, because the load and store functions take a non-NULL slot for a live gadget.
    if (!root) {
        for (ULONG g = first; g < first + (page ? 5 : 7); ++g)
            data->Gadgets[g] = nullptr;
        return nullptr;
    }

    // The notifications wait until the root exists: only then is it certain that list, add,
    // remove, name and editor were all created.
    Hook *hooks = a->Hooks;
    DoMethod(list, MUIM_Notify, MUIA_List_Active, MUIV_EveryTime, MUIV_Notify_Self, 3, MUIM_CallHook,
             &hooks[ACT_HOOK_ACTIVE], MUIV_TriggerValue);
    DoMethod(add, MUIM_Notify, MUIA_Pressed, FALSE, MUIV_Notify_Self, 2, MUIM_CallHook, &hooks[ACT_HOOK_ADD]);
    // Removal goes straight to the list without a hook of its own.
    DoMethod(remove, MUIM_Notify, MUIA_Pressed, FALSE, list, 2, MUIM_List_Remove, MUIV_List_Remove_Active);
    // The two words after the hook are the message that ActionListPage_EditHook receives: 0 for
    // the name or 1 for the action, then the new contents. The count of 4 covers the method, the
    // hook and these two.
    DoMethod(name, MUIM_Notify, MUIA_String_Contents, MUIV_EveryTime, MUIV_Notify_Self, 4, MUIM_CallHook,
             &hooks[ACT_HOOK_EDIT], 0, MUIV_TriggerValue);
    DoMethod(editor, MUIM_Notify, MUIA_ActionEdit_Action, MUIV_EveryTime, MUIV_Notify_Self, 4, MUIM_CallHook,
             &hooks[ACT_HOOK_EDIT], 1, MUIV_TriggerValue);
    // Nothing is active yet, so there is no row to edit or remove. ActionListPage_ActiveHook
    // enables these gadgets once there is one.
    CV_SetDisabled(name, TRUE);
    CV_SetDisabled(editor, TRUE);
    CV_SetDisabled(remove, TRUE);
    return root;
}

// Replaces the rows of the page whose slots start at first with the record's items. It does
// nothing when the page was not built.
void FromPrefs(CVPrefsWindowData *data, ULONG first, const NamedActionItem *items, ULONG count)
{
    Object *list = data->Gadgets[first + ACTIONS_LIST];
    ListPagesState *st = data->Base->ListPages;
    if (!list || !st)
        return;
    DoMethod(list, MUIM_List_Clear);
    auto *pool = reinterpret_cast<APTR>(CV_GetAttr(list, MUIA_List_Pool));
    // One scratch entry serves all rows, because the construct hook copies it on each insert.
    auto *entry = static_cast<NameValueEntry *>(pool ? CV_AllocVecPooled(pool, sizeof(NameValueEntry)) : nullptr);
    if (entry) {
        // A NULL array gives no rows, whatever the count says.
        for (ULONG i = 0; items && i < count; ++i) {
            NameValue_Fill(entry, items[i].Name, items[i].Action);
            DoMethod(list, MUIM_List_InsertSingle, entry, MUIV_List_Insert_Bottom);
        }
        CV_FreeVecPooled(pool, entry);
    }
    ActionPageState *a = &st->Actions[first == ACTIONS1_LIST ? 0 : 1];
    // Called directly so that the fields match the new rows even if the list sends no notification
    // about its active entry. The hook reads what it needs from the gadgets, so it needs no
    // message.
    ActionListPage_ActiveHook(&a->Hooks[ACT_HOOK_ACTIVE], list, nullptr);
}

NameValueEntry *RowAt(Object *list, ULONG i)
{
    NameValueEntry *entry = nullptr;
    DoMethod(list, MUIM_List_GetEntry, i, &entry);
    return entry;
}

// An exact comparison, unlike the sort order: changing "Copy" to "copy" is a change. A NULL string
// in the item equals an empty one in the row.
bool Same(const NameValueEntry *row, const NamedActionItem &item)
{
    return std::strcmp(row->Name, OrEmpty(item.Name)) == 0 && std::strcmp(row->Value, OrEmpty(item.Action)) == 0;
}

// The rows as a fresh array of new's pool; FALSE when the pool ran out.
bool StoreRows(Object *list, ULONG n, CVPrefs *newPrefs, NamedActionItem **array, ULONG *count)
{
    // An empty list still gets room for one item, so the array pointer is non-NULL with a count of
    // 0 and NULL is left to mean failure.
    auto *items = static_cast<NamedActionItem *>(
        CV_AllocVecPooled(newPrefs->Pool, ULONG((n ? n : 1) * sizeof(NamedActionItem))));
    if (!items)
        return false;
    // Strings not yet copied stay NULL if a later allocation fails. The caller then gives up with
    // PREFS_CHANGE_FAILED, and what was allocated remains in the pool.
    std::memset(items, 0, (n ? n : 1) * sizeof(NamedActionItem));
    *array = items;
    *count = n;
    for (ULONG i = 0; i < n; ++i) {
        NameValueEntry *row = RowAt(list, i);
        items[i].Name = CV_StrDupPooled(newPrefs->Pool, row ? row->Name : "");
        items[i].Action = CV_StrDupPooled(newPrefs->Pool, row ? row->Value : "");
        if (!items[i].Name || !items[i].Action)
            return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- hooks

IPTR ActionListPage_ActiveHook(Hook *hook, APTR, APTR)
{
    // Brings the name field, the editor and the remove button in line with the active row. It runs
    // on each change of the active entry and at the end of FromPrefs.
    ListPagesState *st = nullptr;
    ActionPageState *a = PageOf(hook, &st);
    if (!a || !st->Data)
        return 0;
    Object *list = G(st, a, ACTIONS_LIST), *name = G(st, a, ACTIONS_NAME), *editor = G(st, a, ACTIONS_EDITOR);
    Object *remove = G(st, a, ACTIONS_REMOVE);
    NameValueEntry *entry = nullptr;
    DoMethod(list, MUIM_List_GetEntry, MUIV_List_GetEntry_Active, &entry);
    // Without an active row the fields are emptied as well as disabled, so that no text of a
    // former row remains visible.
    if (!entry) {
        CV_SetDisabled(name, TRUE);
        CV_SetDisabled(editor, TRUE);
        CV_SetDisabled(remove, TRUE);
        Show(a, name, editor, "", "");
        return 0;
    }
    CV_SetDisabled(name, FALSE);
    CV_SetDisabled(editor, FALSE);
    CV_SetDisabled(remove, FALSE);
    Show(a, name, editor, entry->Name, entry->Value);
    return 0;
}

// Appends an empty row, makes it active and moves the keyboard focus to the name field.
IPTR ActionListPage_AddHook(Hook *hook, APTR, APTR)
{
    ListPagesState *st = nullptr;
    ActionPageState *a = PageOf(hook, &st);
    if (!a || !st->Data)
        return 0;
    Object *list = G(st, a, ACTIONS_LIST), *name = G(st, a, ACTIONS_NAME);
    auto *pool = reinterpret_cast<APTR>(CV_GetAttr(list, MUIA_List_Pool));
    auto *entry = static_cast<NameValueEntry *>(pool ? CV_AllocVecPooled(pool, sizeof(NameValueEntry)) : nullptr);
    if (!entry)
        return 0;
    NameValue_Fill(entry, "", "");
    IPTR before = CV_GetAttr(list, MUIA_List_Entries);
    DoMethod(list, MUIM_List_InsertSingle, entry, MUIV_List_Insert_Bottom);
    CV_FreeVecPooled(pool, entry);
    // The count stays the same when the list could not construct the row. Stopping here keeps the
    // last existing row from being activated as if it were the new one.
    if (CV_GetAttr(list, MUIA_List_Entries) <= before)
        return 0;
    // This triggers the active notification, whose hook enables the name field, so it comes before
    // the field is made the active object.
    CV_SetAttr(list, MUIA_List_Active, MUIV_List_Active_Bottom);
    // The render info is NULL while the gadget is not set up, and _win reads through it, so the
    // order of the two tests matters.
    if (muiRenderInfo(name) && _win(name))
        CV_SetAttr(_win(name), MUIA_Window_ActiveObject, reinterpret_cast<IPTR>(name));
    return 0;
}

// Only the field that notified goes into the row: the other may hold what
// the row's value shows differently (the editor rebuilds what it shows).
IPTR ActionListPage_EditHook(Hook *hook, APTR, APTR message)
{
    ListPagesState *st = nullptr;
    ActionPageState *a = PageOf(hook, &st);
    if (!a || !st->Data || a->Filling)
        return 0;
    auto *words = static_cast<const IPTR *>(message);
    Object *list = G(st, a, ACTIONS_LIST);
    // The entry is the list's own row, so the copy below changes it in place.
    NameValueEntry *entry = nullptr;
    DoMethod(list, MUIM_List_GetEntry, MUIV_List_GetEntry_Active, &entry);
    if (!entry)
        return 0;
    auto text = OrEmpty(reinterpret_cast<CONST_STRPTR>(words[1]));
    // Word 0 is the field number given in BuildPage's notifications, and word 1 is the new
    // contents.
    if (words[0] == 0)
        CV_StrNCopy(entry->Name, text, sizeof entry->Name);
    else
        CV_StrNCopy(entry->Value, text, sizeof entry->Value);
    // The list can't notice a row changed behind its back and has to be told to draw it again.
    DoMethod(list, MUIM_List_Redraw, MUIV_List_Redraw_Active);
    return 0;
}

// Shows rows as the class's display hook does but with other column titles. It can't share that
// function, because h_Data is the state block here and the base there.
IPTR ActionList2Page_DisplayHook(Hook *hook, APTR columns, APTR entry)
{
    auto *st = static_cast<ListPagesState *>(hook->h_Data);
    auto **out = static_cast<CONST_STRPTR *>(columns);
    auto *row = static_cast<const NameValueEntry *>(entry);
    if (row) {
        out[0] = row->Name;
        out[1] = row->Value;
        return 0;
    }
    IHost *ihost = st->Base->IHost_;
    CONST_STRPTR name = ihost->Host_GetString(ihost, 269), value = ihost->Host_GetString(ihost, 270);
    out[0] = OrEmpty(name);
    out[1] = OrEmpty(value);
    return 0;
}

// Sorts by name only, ignoring case. Rows whose names differ just in case compare as equal.
IPTR ActionList2Page_CompareHook(Hook *, APTR a, APTR b)
{
    auto *x = static_cast<const NameValueEntry *>(a);
    auto *y = static_cast<const NameValueEntry *>(b);
    return IPTR(NameValue_Compare(x ? x->Name : "", y ? y->Name : ""));
}

// ---------------------------------------------------------------- pages

Object *ActionList1Page_CreatePage(CVPrefsWindowData *data) { return BuildPage(data, 0); }
Object *ActionList2Page_CreatePage(CVPrefsWindowData *data) { return BuildPage(data, 1); }

void ActionList1Page_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record)
{
    // The slider and checkmark are loaded separately, each only if its slot is filled.
    FromPrefs(data, ACTIONS1_LIST, record->ActionList1, record->ActionList1Count);
    if (Object *slider = data->Gadgets[ACTIONS1_SLIDER])
        CV_SetAttr(slider, MUIA_Numeric_Value, record->ActionList1Slider);
    if (Object *check = data->Gadgets[ACTIONS1_CHECK])
        PrefsLoad_Bool(check, record->ActionList1Check);
}

void ActionList2Page_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record)
{
    FromPrefs(data, ACTIONS2_LIST, record->ActionList2, record->ActionList2Count);
}

ULONG ActionList1Page_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs)
{
    Object *list = data->Gadgets[ACTIONS1_LIST];
    // A page that was never built reports no change.
    if (!list)
        return 0;
    ULONG bits = 0;
    auto n = ULONG(CV_GetAttr(list, MUIA_List_Entries));
    // A count without an array holds no rows: rows added to it are new.
    ULONG oldCount = oldPrefs->ActionList1 ? oldPrefs->ActionList1Count : 0;
    // Equal counts are needed before the rows are compared by position. Moving a row is therefore
    // a change too, and the loop stops at the first difference.
    bool same = n == oldCount;
    for (ULONG i = 0; same && i < n; ++i) {
        NameValueEntry *row = RowAt(list, i);
        same = row && Same(row, oldPrefs->ActionList1[i]);
    }
    if (!same) {
        // The array is built only when something differs; otherwise the new record's own is left
        // alone.
        if (!StoreRows(list, n, newPrefs, &newPrefs->ActionList1, &newPrefs->ActionList1Count))
            return PREFS_CHANGE_FAILED;
        bits |= BIT_FIRST;
    }
    // These fields are compared apart from the rows, so moving only the slider leaves the array
    // untouched.
    bits |= PrefsField_Integer(data->Gadgets[ACTIONS1_SLIDER], MUIA_Numeric_Value, newPrefs, oldPrefs,
                               &CVPrefs::ActionList1Slider, BIT_FIRST);
    bits |= PrefsField_Bool(data->Gadgets[ACTIONS1_CHECK], newPrefs, oldPrefs, &CVPrefs::ActionList1Check, BIT_FIRST);
    return bits;
}

// Compares as the first page does, but stores the rows in any case. A failed allocation is thus
// reported even when no row changed.
ULONG ActionList2Page_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs)
{
    Object *list = data->Gadgets[ACTIONS2_LIST];
    if (!list)
        return 0;
    auto n = ULONG(CV_GetAttr(list, MUIA_List_Entries));
    ULONG oldCount = oldPrefs->ActionList2 ? oldPrefs->ActionList2Count : 0;
    bool changed = n != oldCount;
    for (ULONG i = 0; !changed && i < n; ++i) {
        NameValueEntry *row = RowAt(list, i);
        changed = !row || !Same(row, oldPrefs->ActionList2[i]);
    }
    if (!StoreRows(list, n, newPrefs, &newPrefs->ActionList2, &newPrefs->ActionList2Count))
        return PREFS_CHANGE_FAILED;
    // The new array alone is no sign of a change, so only the comparison decides the bit.
    return changed ? BIT_SECOND : 0;
}
