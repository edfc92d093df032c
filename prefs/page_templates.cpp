// The template list page: named text templates, each with a short text,
// edited in three fields (the template with a pop-up of placeholder codes),
// and four options.
#include "prefs/lists_private.h"
#include "prefs/page_builder.h"

#include "support/cvmui.h"
#include "support/cvsupport.h"

#include <cstring>

using namespace prefspage;

namespace {

constexpr ULONG BIT_LIST = 0x1;
constexpr ULONG BIT_800 = 0x2;

ListPagesState *StateOf(Hook *hook) { return static_cast<ListPagesState *>(hook->h_Data); }
Object *G(ListPagesState *st, ULONG slot) { return st->Data ? st->Data->Gadgets[slot] : nullptr; }
CONST_STRPTR OrEmpty(CONST_STRPTR text) { return text ? text : ""; }

CONST_STRPTR Catalog(ListPagesState *st, LONG number)
{
    IHost *ihost = st->Base->IHost_;
    return OrEmpty(ihost->Host_GetString(ihost, number));
}

void Fill(TemplateEntry *entry, CONST_STRPTR name, CONST_STRPTR text, CONST_STRPTR shortText)
{
    CV_StrNCopy(entry->Name, OrEmpty(name), sizeof entry->Name);
    CV_StrNCopy(entry->Template, OrEmpty(text), sizeof entry->Template);
    CV_StrNCopy(entry->ShortText, OrEmpty(shortText), sizeof entry->ShortText);
}

TemplateEntry *Active(ListPagesState *st)
{
    TemplateEntry *entry = nullptr;
    DoMethod(G(st, TEMPLATES_LIST), MUIM_List_GetEntry, MUIV_List_GetEntry_Active, &entry);
    return entry;
}

// Newer string classes ghost the whole pop-up; older ones need the string
// and the button ghosted one by one.
void DisableTemplateField(ListPagesState *st, IPTR flag)
{
    Object *text = G(st, TEMPLATES_TEXT);
    if (CV_GetAttr(text, MUIA_Version) > 19) {
        CV_SetDisabled(G(st, TEMPLATES_POPUP), flag);
    } else {
        CV_SetDisabled(text, flag);
        CV_SetDisabled(G(st, TEMPLATES_POPUP_BUTTON), flag);
    }
}

void DisableEditing(ListPagesState *st, IPTR flag)
{
    CV_SetDisabled(G(st, TEMPLATES_REMOVE), flag);
    CV_SetDisabled(G(st, TEMPLATES_NAME), flag);
    DisableTemplateField(st, flag);
    CV_SetDisabled(G(st, TEMPLATES_SHORT), flag);
}

void ShowTexts(ListPagesState *st, CONST_STRPTR name, CONST_STRPTR text, CONST_STRPTR shortText)
{
    st->TemplateFilling = TRUE;
    CV_SetAttrNoNotify(G(st, TEMPLATES_NAME), MUIA_String_Contents, reinterpret_cast<IPTR>(name));
    CV_SetAttrNoNotify(G(st, TEMPLATES_TEXT), MUIA_String_Contents, reinterpret_cast<IPTR>(text));
    CV_SetAttrNoNotify(G(st, TEMPLATES_SHORT), MUIA_String_Contents, reinterpret_cast<IPTR>(shortText));
    st->TemplateFilling = FALSE;
}

// The ghosting the notifications keep, set as it stands: a list empty from
// the start and a checkmark loaded as it was never notify.
void Ghost(CVPrefsWindowData *data)
{
    Object *check784 = data->Gadgets[TEMPLATES_CHECK_784];
    CV_SetDisabled(check784, CV_GetAttr(data->Gadgets[TEMPLATES_LIST], MUIA_List_Entries) == 0);
    CV_SetDisabled(data->Gadgets[TEMPLATES_CHECK_800], CV_GetAttr(check784, MUIA_Selected) == 0);
}

Object *Mark(CVPrefsWindowData *data, ULONG slot) { return Keep(data, slot, Checkmark(FALSE)); }

}  // namespace

// ---------------------------------------------------------------- hooks

IPTR TemplateListPage_ConstructHook(Hook *, APTR pool, APTR entry)
{
    auto *copy = static_cast<TemplateEntry *>(CV_AllocVecPooled(pool, sizeof(TemplateEntry)));
    if (!copy)
        return 0;
    auto *from = static_cast<const TemplateEntry *>(entry);
    if (from)
        Fill(copy, from->Name, from->Template, from->ShortText);
    else
        Fill(copy, "", "", "");
    return reinterpret_cast<IPTR>(copy);
}

IPTR TemplateListPage_DestructHook(Hook *, APTR pool, APTR entry)
{
    if (entry)
        CV_FreeVecPooled(pool, entry);
    return 0;
}

IPTR TemplateListPage_DisplayHook(Hook *hook, APTR columns, APTR entry)
{
    auto **out = static_cast<CONST_STRPTR *>(columns);
    auto *row = static_cast<const TemplateEntry *>(entry);
    if (!row) {
        ListPagesState *st = StateOf(hook);
        out[0] = Catalog(st, 1168);
        out[1] = Catalog(st, 1169);
        out[2] = Catalog(st, 1170);
        return 0;
    }
    out[0] = row->Name;
    out[1] = row->Template;
    out[2] = row->ShortText;
    return 0;
}

IPTR TemplateListPage_ActiveHook(Hook *hook, APTR, APTR)
{
    ListPagesState *st = StateOf(hook);
    if (!st->Data)
        return 0;
    TemplateEntry *entry = Active(st);
    if (!entry) {
        ShowTexts(st, "", "", "");
        DisableEditing(st, TRUE);
        return 0;
    }
    ShowTexts(st, entry->Name, entry->Template, entry->ShortText);
    DisableEditing(st, FALSE);
    return 0;
}

IPTR TemplateListPage_AddHook(Hook *hook, APTR, APTR)
{
    ListPagesState *st = StateOf(hook);
    Object *list = G(st, TEMPLATES_LIST);
    if (!list)
        return 0;
    auto *pool = reinterpret_cast<APTR>(CV_GetAttr(list, MUIA_List_Pool));
    auto *entry = static_cast<TemplateEntry *>(pool ? CV_AllocVecPooled(pool, sizeof(TemplateEntry)) : nullptr);
    if (!entry)
        return 0;
    Fill(entry, "", "", Catalog(st, 1167));
    IPTR before = CV_GetAttr(list, MUIA_List_Entries);
    DoMethod(list, MUIM_List_InsertSingle, entry, MUIV_List_Insert_Bottom);
    CV_FreeVecPooled(pool, entry);
    if (CV_GetAttr(list, MUIA_List_Entries) <= before)
        return 0;
    CV_SetAttr(list, MUIA_List_Active, MUIV_List_Active_Bottom);
    return 0;
}

IPTR TemplateListPage_RemoveHook(Hook *hook, APTR, APTR)
{
    ListPagesState *st = StateOf(hook);
    if (Object *list = G(st, TEMPLATES_LIST))
        DoMethod(list, MUIM_List_Remove, MUIV_List_Remove_Active);
    return 0;
}

// Only the field that notified goes into the entry, so a field the entry's
// text does not fit never cuts it.
IPTR TemplateListPage_EditHook(Hook *hook, APTR, APTR message)
{
    ListPagesState *st = StateOf(hook);
    if (!st->Data || st->TemplateFilling)
        return 0;
    TemplateEntry *entry = Active(st);
    if (!entry)
        return 0;
    auto *words = static_cast<const IPTR *>(message);
    CONST_STRPTR text = OrEmpty(reinterpret_cast<CONST_STRPTR>(words[1]));
    switch (words[0]) {
    case 0: CV_StrNCopy(entry->Name, text, sizeof entry->Name); break;
    case 1: CV_StrNCopy(entry->Template, text, sizeof entry->Template); break;
    default: CV_StrNCopy(entry->ShortText, text, sizeof entry->ShortText); break;
    }
    DoMethod(G(st, TEMPLATES_LIST), MUIM_List_Redraw, MUIV_List_Redraw_Active);
    return 0;
}

IPTR TemplateListPage_InsertPlaceholderHook(Hook *, APTR listview, APTR stringObj)
{
    auto *string = static_cast<Object *>(stringObj);
    auto *list = reinterpret_cast<Object *>(CV_GetAttr(static_cast<Object *>(listview), MUIA_Listview_List));
    CONST_STRPTR line = nullptr;
    if (list)
        DoMethod(list, MUIM_List_GetEntry, MUIV_List_GetEntry_Active, &line);
    if (!string)
        return 0;
    char token[4];
    size_t t = 0;
    while (line && t < 3 && line[t] && line[t] != ' ') {
        token[t] = line[t];
        ++t;
    }
    token[t] = 0;
    auto text = OrEmpty(reinterpret_cast<CONST_STRPTR>(CV_GetAttr(string, MUIA_String_Contents)));
    size_t length = std::strlen(text);
    size_t pos = CV_GetAttr(string, MUIA_String_BufferPos);
    if (pos > length)
        pos = length;
    if (pos < TEMPLATE_PLACEHOLDER_ROOM && length < TEMPLATE_PLACEHOLDER_ROOM && t) {
        char buffer[TEMPLATE_PLACEHOLDER_ROOM + sizeof token];
        std::memcpy(buffer, text, pos);
        std::memcpy(buffer + pos, token, t);
        std::memcpy(buffer + pos + t, text + pos, length - pos + 1);
        CV_SetAttr(string, MUIA_String_Contents, reinterpret_cast<IPTR>(buffer));
    }
    if (muiRenderInfo(string) && _win(string))
        CV_SetAttr(_win(string), MUIA_Window_ActiveObject, reinterpret_cast<IPTR>(string));
    CV_SetAttr(string, MUIA_String_BufferPos, pos + t);
    return 0;
}

// ---------------------------------------------------------------- page

Object *TemplateListPage_CreatePage(CVPrefsWindowData *data)
{
    ListPagesState *st = ListPages_State(data->Base);
    if (!st)
        return nullptr;
    st->Data = data;
    Hook *hooks = st->TemplateHooks;
    st->PlaceholderLines[0] = Text(data, 1238);
    st->PlaceholderLines[1] = nullptr;

    Object *options = Framed(
        data, 1171, {MUIA_VertWeight, 0},
        {Row({Rect(),
              Columns(2, {Mark(data, TEMPLATES_CHECK_792), MarkLabel(data, 1172), Mark(data, TEMPLATES_CHECK_788),
                          MarkLabel(data, 1173), Mark(data, TEMPLATES_CHECK_784), MarkLabel(data, 1174), HSpace(),
                          Row({Mark(data, TEMPLATES_CHECK_800), MarkLabel(data, 1188), Rect()})}),
              Rect()})});

    Object *list = Keep(data, TEMPLATES_LIST,
                        MUI_NewObject(MUIC_List, MUIA_Frame, MUIV_Frame_InputList, MUIA_List_Title, TRUE,
                                      MUIA_List_Format, "BAR PREPARSE=\033l,BAR W=50 PREPARSE=\033l,",
                                      MUIA_List_DisplayHook, &hooks[TPL_HOOK_DISPLAY], MUIA_List_ConstructHook,
                                      &hooks[TPL_HOOK_CONSTRUCT], MUIA_List_DestructHook, &hooks[TPL_HOOK_DESTRUCT],
                                      MUIA_List_DragSortable, TRUE));
    Object *listview = list ? MUI_NewObject(MUIC_Listview, MUIA_Listview_List, list, MUIA_CycleChain, TRUE,
                                            MUIA_Listview_Input, TRUE, MUIA_Listview_DragType,
                                            MUIV_Listview_DragType_Immediate)
                            : nullptr;
    Object *add = Keep(data, TEMPLATES_ADD, CV_MakeButton(Text(data, 1179)));
    Object *remove = Keep(data, TEMPLATES_REMOVE, CV_MakeButton(Text(data, 1180)));
    Object *buttons = Group({MUIA_Group_Horiz, TRUE, MUIA_Group_SameWidth, TRUE}, {add, remove});

    Object *name = Keep(data, TEMPLATES_NAME, CV_MakeString(TEMPLATE_NAME_BYTES, nullptr));
    Object *text = Keep(data, TEMPLATES_TEXT, CV_MakeString(TEMPLATE_TEXT_BYTES, nullptr));
    Object *popButton = Keep(data, TEMPLATES_POPUP_BUTTON, MUI_MakeObject(MUIO_PopButton, MUII_PopUp));
    Object *lines = MUI_NewObject(MUIC_List, MUIA_Frame, MUIV_Frame_InputList, MUIA_List_ConstructHook,
                                  MUIV_List_ConstructHook_String, MUIA_List_DestructHook, MUIV_List_DestructHook_String,
                                  MUIA_List_SourceArray, st->PlaceholderLines);
    Object *linesView = lines ? MUI_NewObject(MUIC_Listview, MUIA_Listview_List, lines) : nullptr;
    Object *popup = nullptr;
    if (text && popButton && linesView) {
        popup = MUI_NewObject(MUIC_Popobject, MUIA_Popstring_String, text, MUIA_Popstring_Button, popButton,
                              MUIA_Popobject_Object, linesView, MUIA_Popobject_ObjStrHook,
                              &hooks[TPL_HOOK_PLACEHOLDER]);
    } else {
        MUI_DisposeObject(text);
        MUI_DisposeObject(popButton);
        MUI_DisposeObject(linesView);
    }
    Keep(data, TEMPLATES_POPUP, popup);
    Object *shortText = Keep(data, TEMPLATES_SHORT, CV_MakeString(TEMPLATE_SHORT_BYTES, nullptr));
    Object *editor = Columns(2, {Label(data, 1176), name, Label(data, 1177), popup, Label(data, 1178), shortText});
    Object *templates = Framed(data, 1175, {}, {listview, buttons, editor});
    Object *root = Group({}, {options, templates});
    if (!root) {
        for (ULONG g = TEMPLATES_LIST; g < TEMPLATES_END; ++g)
            data->Gadgets[g] = nullptr;
        return nullptr;
    }

    DoMethod(list, MUIM_Notify, MUIA_List_Active, MUIV_EveryTime, MUIV_Notify_Self, 3, MUIM_CallHook,
             &hooks[TPL_HOOK_ACTIVE], MUIV_TriggerValue);
    Object *check784 = data->Gadgets[TEMPLATES_CHECK_784];
    DoMethod(list, MUIM_Notify, MUIA_List_Entries, MUIV_EveryTime, check784, 3, MUIM_Set, MUIA_Disabled,
             MUIV_NotTriggerValue);
    DoMethod(check784, MUIM_Notify, MUIA_Selected, MUIV_EveryTime, data->Gadgets[TEMPLATES_CHECK_800], 3, MUIM_Set,
             MUIA_Disabled, MUIV_NotTriggerValue);
    DoMethod(add, MUIM_Notify, MUIA_Pressed, FALSE, MUIV_Notify_Self, 2, MUIM_CallHook, &hooks[TPL_HOOK_ADD]);
    DoMethod(remove, MUIM_Notify, MUIA_Pressed, FALSE, MUIV_Notify_Self, 2, MUIM_CallHook, &hooks[TPL_HOOK_REMOVE]);
    for (ULONG which = 0; which < 3; ++which) {
        Object *field = data->Gadgets[which == 0 ? TEMPLATES_NAME : which == 1 ? TEMPLATES_TEXT : TEMPLATES_SHORT];
        DoMethod(field, MUIM_Notify, MUIA_String_Contents, MUIV_EveryTime, MUIV_Notify_Self, 4, MUIM_CallHook,
                 &hooks[TPL_HOOK_EDIT], which, MUIV_TriggerValue);
    }
    DoMethod(linesView, MUIM_Notify, MUIA_Listview_DoubleClick, TRUE, popup, 2, MUIM_Popstring_Close, TRUE);
    DisableEditing(st, TRUE);
    Ghost(data);
    return root;
}

void TemplateListPage_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record)
{
    ListPagesState *st = data->Base->ListPages;
    Object *list = data->Gadgets[TEMPLATES_LIST];
    if (!st || !list)
        return;
    DoMethod(list, MUIM_List_Clear);
    auto *pool = reinterpret_cast<APTR>(CV_GetAttr(list, MUIA_List_Pool));
    auto *entry = static_cast<TemplateEntry *>(pool ? CV_AllocVecPooled(pool, sizeof(TemplateEntry)) : nullptr);
    if (entry) {
        for (ULONG i = 0; record->Templates && i < record->TemplateCount; ++i) {
            const TemplateItem &item = record->Templates[i];
            Fill(entry, item.Name, item.Template, item.ShortText);
            DoMethod(list, MUIM_List_InsertSingle, entry, MUIV_List_Insert_Bottom);
        }
        CV_FreeVecPooled(pool, entry);
    }
    PrefsLoad_Bool(data->Gadgets[TEMPLATES_CHECK_792], record->TemplateCheck_792);
    PrefsLoad_Bool(data->Gadgets[TEMPLATES_CHECK_788], record->TemplateCheck_788);
    PrefsLoad_Bool(data->Gadgets[TEMPLATES_CHECK_784], record->TemplateCheck_784);
    PrefsLoad_Bool(data->Gadgets[TEMPLATES_CHECK_800], record->TemplateCheck_800);
    TemplateListPage_ActiveHook(&st->TemplateHooks[TPL_HOOK_ACTIVE], list, nullptr);
    Ghost(data);
}

ULONG TemplateListPage_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs)
{
    Object *list = data->Gadgets[TEMPLATES_LIST];
    if (!list)
        return 0;
    ULONG bits = 0;
    auto n = ULONG(CV_GetAttr(list, MUIA_List_Entries));
    ULONG oldCount = oldPrefs->Templates ? oldPrefs->TemplateCount : 0;
    bool same = n == oldCount;
    for (ULONG i = 0; same && i < n; ++i) {
        TemplateEntry *row = nullptr;
        DoMethod(list, MUIM_List_GetEntry, i, &row);
        const TemplateItem &item = oldPrefs->Templates[i];
        same = row && std::strcmp(row->Name, OrEmpty(item.Name)) == 0 &&
               std::strcmp(row->Template, OrEmpty(item.Template)) == 0 &&
               std::strcmp(row->ShortText, OrEmpty(item.ShortText)) == 0;
    }
    if (!same) {
        auto *items = static_cast<TemplateItem *>(
            CV_AllocVecPooled(newPrefs->Pool, ULONG((n ? n : 1) * sizeof(TemplateItem))));
        if (!items)
            return PREFS_CHANGE_FAILED;
        std::memset(items, 0, (n ? n : 1) * sizeof(TemplateItem));
        newPrefs->Templates = items;
        newPrefs->TemplateCount = n;
        for (ULONG i = 0; i < n; ++i) {
            TemplateEntry *row = nullptr;
            DoMethod(list, MUIM_List_GetEntry, i, &row);
            items[i].Name = CV_StrDupPooled(newPrefs->Pool, row ? row->Name : "");
            items[i].Template = CV_StrDupPooled(newPrefs->Pool, row ? row->Template : "");
            items[i].ShortText = CV_StrDupPooled(newPrefs->Pool, row ? row->ShortText : "");
            if (!items[i].Name || !items[i].Template || !items[i].ShortText)
                return PREFS_CHANGE_FAILED;
        }
        bits |= BIT_LIST;
    }
    bits |= PrefsField_Bool(data->Gadgets[TEMPLATES_CHECK_792], newPrefs, oldPrefs, &CVPrefs::TemplateCheck_792,
                            BIT_LIST);
    bits |= PrefsField_Bool(data->Gadgets[TEMPLATES_CHECK_788], newPrefs, oldPrefs, &CVPrefs::TemplateCheck_788,
                            BIT_LIST);
    bits |= PrefsField_Bool(data->Gadgets[TEMPLATES_CHECK_784], newPrefs, oldPrefs, &CVPrefs::TemplateCheck_784,
                            BIT_LIST);
    bits |= PrefsField_Bool(data->Gadgets[TEMPLATES_CHECK_800], newPrefs, oldPrefs, &CVPrefs::TemplateCheck_800,
                            BIT_800);
    return bits;
}
