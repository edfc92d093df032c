// The button bar page. The bar object keeps the buttons while the window is
// open and writes them back itself; the page edits the selected button and
// stores the bar's cycle and checkmark.
#include "prefs/page_buttonbar.h"

#include "prefs/actionedit.h"
#include "prefs/page_builder.h"
#include "prefs/page_state.h"

#include "support/cvmui.h"
#include "support/cvsupport.h"

#include <cstring>

using namespace prefspage;

namespace {

// Kind of the item that stands at both ends of a centred bar; ButtonBar_FromPrefs derives the
// checkmark from it.
constexpr WORD kSpacer = -2;
constexpr ULONG BIT_BAR = 0x1;

ButtonBarPageState *StateOf(Hook *hook) { return static_cast<ButtonBarPageState *>(hook->h_Data); }

CONST_STRPTR Contents(Object *string)
{
    return reinterpret_cast<CONST_STRPTR>(CV_GetAttr(string, MUIA_String_Contents));
}

// NULL becomes "", so an item without a label or image empties the field. No notification is sent,
// which keeps ButtonBar_EditHook from writing a half-filled editor back while a selection is being
// shown.
void SetText(Object *string, CONST_STRPTR text)
{
    CV_SetAttrNoNotify(string, MUIA_String_Contents, reinterpret_cast<IPTR>(text ? text : ""));
}

void SetNumber(Object *string, LONG value) { CV_SetAttrNoNotify(string, MUIA_String_Integer, IPTR(value)); }

LONG Number(Object *string) { return LONG(CV_GetAttr(string, MUIA_String_Integer)); }

// MaxLen counts the terminating zero, so 5 leaves four digits, 0 to 9999; a minus sign is not
// accepted.
Object *NumberField(LONG value)
{
    return MUI_NewObject(MUIC_String, MUIA_Frame, MUIV_Frame_String, MUIA_String_MaxLen, 5, MUIA_String_Accept,
                         "0123456789", MUIA_FixWidthTxt, "8888", MUIA_String_Integer, value, MUIA_CycleChain, TRUE);
}

// The image string and its pop-up button, or the whole pop-up on string
// classes that ghost their pop-up themselves.
void DisableImage(ButtonBarPageState *st, BOOL flag)
{
    // The high word of MUIVersion is the major version: 0x00130000 gives 19 and disables string
    // and button one by one, 0x00140000 gives 20 and disables the Popobject as a whole.
    if ((st->Base->MUIVersion >> 16) <= 19) {
        CV_SetDisabled(st->ImageString, flag);
        CV_SetDisabled(st->ImageButton, flag);
    } else {
        CV_SetDisabled(st->ImagePopup, flag);
    }
}

void Activate(ButtonBarPageState *st, Object *gadget)
{
    if (st->Data->Window)
        CV_SetAttr(st->Data->Window, MUIA_Window_ActiveObject, reinterpret_cast<IPTR>(gadget));
}

// The 3 counts the values after it: method, hook and argument. The argument arrives in the hook's
// message.
void Notify(Object *obj, Tag attr, IPTR value, Hook *hook, IPTR argument)
{
    DoMethod(obj, MUIM_Notify, attr, value, MUIV_Notify_Self, 3, MUIM_CallHook, hook, argument);
}

ButtonBarPageState *MakeState(CVPrefsWindowData *data)
{
    // The order must follow the BUTTONBAR_HOOK_* enum: the page picks hooks by that index, so
    // swapping two entries would connect gadgets to the wrong function.
    static constexpr PrefsHookEntry kEntries[] = {ButtonBar_SelectHook, ButtonBar_EditHook, ButtonBar_ImagePopupOpenHook,
                                                 ButtonBar_ImageChosenHook, ButtonBar_ImagePopupWindowHook};
    ButtonBarPageState *st = PrefsPageState(data, &PrefsBase::ButtonBarPage, kEntries);
    if (!st)
        return nullptr;
    // Catalog texts 58, 59 and 60 become entries 0 to 2. MUI keeps the array by pointer and reads
    // up to a NULL, hence the storage in the state and the fourth element.
    for (ULONG i = 0; i < 3; ++i)
        st->CycleEntries[i] = Text(data, LONG(58 + i));
    st->CycleEntries[3] = nullptr;
    return st;
}

}  // namespace

Object *PrefsActionEditor(CVPrefsWindowData *data, LONG placeholders)
{
    MUI_CustomClass *mcc = data->Base->Classes[CLASS_ACTION_EDIT];
    return mcc ? NewObject(mcc->mcc_Class, nullptr, MUIA_ActionEdit_Placeholders, Text(data, placeholders)) : nullptr;
}

Object *ButtonBar_NewButton(CVPrefsWindowData *data, LONG kind)
{
    CVHostBase *host = data->Base->HostBase;
    if (!host || !host->BarButtonClass)
        return nullptr;
    Object *button = NewObject(host->BarButtonClass->mcc_Class, nullptr, MUIA_Draggable, TRUE, MUIA_CVBarButton_Kind,
                               IPTR(kind));
    if (button)
        SetAttrs(button, MUIA_CVBarButton_Mode, 2);
    return button;
}

// Builds the gadgets without checking them one by one: a NULL child makes its group NULL and
// disposes the siblings, so a failure arrives at the single check of page. Notifications are
// attached after that check, when the objects are known to exist.
Object *ButtonBar_CreatePage(CVPrefsWindowData *data)
{
    CVHostBase *host = data->Base->HostBase;
    ButtonBarPageState *st = host && host->ButtonBarClass ? MakeState(data) : nullptr;
    if (!st)
        return nullptr;
    Object **gadgets = data->Gadgets;
    Hook *hooks = st->Hooks;
    auto B = [&](LONG kind) { return ButtonBar_NewButton(data, kind); };
    // Twelve buttons and two empty rectangles make 14 cells, two full rows of seven columns. A
    // change in the number of buttons means adjusting the fillers.
    Object *palette = Framed(data, 1103, {MUIA_Group_Columns, 7, MUIA_Group_SameWidth, TRUE},
                             {B(0), B(1), B(2), B(3), B(4), B(5), B(6), B(-1), B(-2), B(-4), B(-3), B(-5), Rect(), Rect()});

    st->LabelString = NewString(256);
    st->ImageString = NewString(256);
    st->ImageButton = MUI_MakeObject(MUIO_PopButton, MUII_PopUp);
    st->ImageList = MUI_NewObject(MUIC_List, MUIA_Frame, MUIV_Frame_InputList, MUIA_List_ConstructHook,
                                  MUIV_List_ConstructHook_String, MUIA_List_DestructHook, MUIV_List_DestructHook_String);
    Object *listview = st->ImageList ? MUI_NewObject(MUIC_Listview, MUIA_Listview_List, st->ImageList) : nullptr;
    if (!listview && st->ImageList)
        MUI_DisposeObject(st->ImageList);
    // The object takes the addresses of three hooks in the state, so that block must outlive it.
    st->ImagePopup = st->ImageString && st->ImageButton && listview
                         ? MUI_NewObject(MUIC_Popobject, MUIA_Popstring_String, st->ImageString, MUIA_Popstring_Button,
                                         st->ImageButton, MUIA_Popobject_Object, listview, MUIA_Popobject_StrObjHook,
                                         &hooks[BUTTONBAR_HOOK_OPEN], MUIA_Popobject_ObjStrHook,
                                         &hooks[BUTTONBAR_HOOK_CHOSEN], MUIA_Popobject_WindowHook,
                                         &hooks[BUTTONBAR_HOOK_WINDOW])
                         : nullptr;
    if (!st->ImagePopup) {
        for (Object *o : {st->ImageString, st->ImageButton, listview})
            if (o)
                MUI_DisposeObject(o);
    }
    // The starting values 1 and 0 meet the rule ButtonBar_EditHook enforces, that Number1 is above
    // Number2.
    st->Number1 = NumberField(1);
    st->Number2 = NumberField(0);
    st->Action = PrefsActionEditor(data, 920);
    Object *imageRow = Row({st->ImagePopup, Label(data, 1032), st->Number1, Label(data, 704), st->Number2});
    Object *editor = Framed(data, 1104, {MUIA_Group_Columns, 2},
                            {Label(data, 702), st->LabelString, Label(data, 703), imageRow, Label(data, 692), st->Action});

    gadgets[BUTTONBAR_GADGET_CYCLE] = Cycle(st->CycleEntries);
    gadgets[BUTTONBAR_GADGET_CENTRED] = Checkmark(FALSE);
    gadgets[BUTTONBAR_GADGET_CHECK] = Checkmark(TRUE);
    Object *options = Framed(data, 1105, {MUIA_Group_Columns, 2},
                             {Label(data, 453), gadgets[BUTTONBAR_GADGET_CYCLE], Label(data, 452),
                              gadgets[BUTTONBAR_GADGET_CENTRED], Label(data, 1146), gadgets[BUTTONBAR_GADGET_CHECK]});

    st->Bar = NewObject(host->ButtonBarClass->mcc_Class, nullptr, MUIA_CVButtonBar_EditMode, 1);
    gadgets[BUTTONBAR_GADGET_BAR] = st->Bar;
    Object *virt = st->Bar ? MUI_NewObject(MUIC_Virtgroup, MUIA_Group_Horiz, TRUE, MUIA_Frame, MUIV_Frame_Group,
                                           MUIA_FrameTitle, Text(data, 705), MUIA_Group_Child, st->Bar)
                           : nullptr;
    Object *scroll = virt ? MUI_NewObject(MUIC_Scrollgroup, MUIA_Scrollgroup_Contents, virt, MUIA_Scrollgroup_FreeVert,
                                          FALSE)
                          : nullptr;
    Object *space = MUI_MakeObject(MUIO_VSpace, 5);
    Object *page = Group({}, {palette, editor, options, space, scroll});
    if (!page) {
        // Group has disposed of the gadgets by now. Their slots and the state are cleared so that
        // later code finds NULL, not pointers to dead objects.
        for (ULONG g = BUTTONBAR_GADGET_CYCLE; g < BUTTONBAR_GADGET_END; ++g)
            gadgets[g] = nullptr;
        std::memset(st, 0, sizeof *st);
        return nullptr;
    }

    // With a NULL message the hook sees no button and disables the editor, the right state until
    // something is selected.
    ButtonBar_SelectHook(&hooks[BUTTONBAR_HOOK_SELECT], st->Bar, nullptr);
    DoMethod(st->Bar, MUIM_Notify, MUIA_CVButtonBar_SelectionCleared, MUIV_EveryTime, MUIV_Notify_Self, 3,
             MUIM_CallHook, &hooks[BUTTONBAR_HOOK_SELECT], 0);
    // MUIV_TriggerValue puts the new active button into the message, where the notification above
    // passes 0; ButtonBar_SelectHook tells the two cases apart by that value.
    DoMethod(st->Bar, MUIM_Notify, MUIA_CVButtonBar_ActiveButton, MUIV_EveryTime, MUIV_Notify_Self, 3, MUIM_CallHook,
             &hooks[BUTTONBAR_HOOK_SELECT], MUIV_TriggerValue);
    // The label goes to the button at each change of its text. The image and the numbers wait for
    // the acknowledge, so clearing Number1 to retype it does not beep at once.
    Notify(st->LabelString, MUIA_String_Contents, MUIV_EveryTime, &hooks[BUTTONBAR_HOOK_EDIT], 0);
    Notify(st->ImageString, MUIA_String_Acknowledge, MUIV_EveryTime, &hooks[BUTTONBAR_HOOK_EDIT], 0);
    Notify(st->Number1, MUIA_String_Acknowledge, MUIV_EveryTime, &hooks[BUTTONBAR_HOOK_EDIT], 0);
    Notify(st->Number2, MUIA_String_Acknowledge, MUIV_EveryTime, &hooks[BUTTONBAR_HOOK_EDIT], 0);
    Notify(st->Action, MUIA_ActionEdit_Action, MUIV_EveryTime, &hooks[BUTTONBAR_HOOK_EDIT], 0);
    // Closing with TRUE means success, which makes Popobject call ButtonBar_ImageChosenHook; FALSE
    // would drop the choice.
    DoMethod(listview, MUIM_Notify, MUIA_Listview_DoubleClick, TRUE, st->ImagePopup, 2, MUIM_Popstring_Close, TRUE);
    return page;
}

IPTR ButtonBar_SelectHook(Hook *hook, APTR, APTR message)
{
    ButtonBarPageState *st = StateOf(hook);
    Object *button = message ? *static_cast<Object **>(message) : nullptr;
    BOOL off = button ? FALSE : TRUE;
    CV_SetDisabled(st->LabelString, off);
    DisableImage(st, off);
    CV_SetDisabled(st->Number1, off);
    CV_SetDisabled(st->Number2, off);
    CV_SetDisabled(st->Action, off);
    // The previous button's values stay visible in the disabled fields when the selection is
    // cleared.
    if (!button)
        return 0;
    // Every field is set without notification: a selection writes nothing
    // back to the button. A button without an item shows empty fields
    // rather than the previous button's.
    auto *item = reinterpret_cast<const ButtonBarItem *>(CV_GetAttr(button, MUIA_CVBarButton_Item));
    SetText(st->LabelString, item ? item->Label : nullptr);
    SetText(st->ImageString, item ? item->Image : nullptr);
    SetNumber(st->Number1, item ? item->Number1 : 1);
    SetNumber(st->Number2, item ? item->Number2 : 0);
    CV_SetAttrNoNotify(st->Action, MUIA_ActionEdit_Action, reinterpret_cast<IPTR>(item && item->Action ? item->Action : ""));
    return 0;
}

// Checks the whole editor and sends it to the bar in one call, whichever field changed. Refused
// input gets a beep and leaves the button as it was, while the fields keep what the user typed.
IPTR ButtonBar_EditHook(Hook *hook, APTR, APTR)
{
    ButtonBarPageState *st = StateOf(hook);
    CONST_STRPTR label = Contents(st->LabelString);
    CONST_STRPTR image = Contents(st->ImageString);
    auto action = reinterpret_cast<CONST_STRPTR>(CV_GetAttr(st->Action, MUIA_ActionEdit_Action));
    LONG n1 = Number(st->Number1), n2 = Number(st->Number2);
    if (!label || !image || n1 <= 0) {
        DisplayBeep(nullptr);
        // Zero is tested first because it can satisfy n1 <= n2 as well: with 0 and 0 the cursor
        // would otherwise go to Number2, although Number1 is the one that must be at least 1.
        if (n1 == 0)
            Activate(st, st->Number1);
        else if (n1 <= n2)
            Activate(st, st->Number2);
        return 0;
    }
    // Number2 must stay below Number1: 4 and 3 pass, 4 and 4 are refused.
    if (n1 <= n2) {
        DisplayBeep(nullptr);
        Activate(st, st->Number2);
        return 0;
    }
    if (!action) {
        DisplayBeep(nullptr);
        return 0;
    }
    DoMethod(st->Bar, MUIM_CVButtonBar_UpdateActive, label, image, n1, n2, action);
    return 0;
}

// Refills the list at each opening; without the clear the lines would pile up. Returning TRUE
// tells Popobject to open the popup.
IPTR ButtonBar_ImagePopupOpenHook(Hook *hook, APTR, APTR)
{
    ButtonBarPageState *st = StateOf(hook);
    DoMethod(st->ImageList, MUIM_List_Clear);
    DoMethod(st->Bar, MUIM_CVButtonBar_ListImages, st->ImageList);
    return TRUE;
}

IPTR ButtonBar_ImageChosenHook(Hook *hook, APTR, APTR)
{
    ButtonBarPageState *st = StateOf(hook);
    // Stays NULL when no line is active, and then the fields are left alone.
    CONST_STRPTR line = nullptr;
    DoMethod(st->ImageList, MUIM_List_GetEntry, MUIV_List_GetEntry_Active, &line);
    if (!line)
        return 0;
    // The numbers are reset first and silently. Setting the acknowledge then triggers
    // ButtonBar_EditHook, which reads the gadgets: in another order it would send the new image
    // with the old numbers.
    SetNumber(st->Number1, 1);
    SetNumber(st->Number2, 0);
    CV_SetAttr(st->ImageString, MUIA_String_Contents, reinterpret_cast<IPTR>(line));
    CV_SetAttr(st->ImageString, MUIA_String_Acknowledge, reinterpret_cast<IPTR>(line));
    return 0;
}

// Makes the list the window's default object, so that keys reach it without a click first.
IPTR ButtonBar_ImagePopupWindowHook(Hook *hook, APTR, APTR window)
{
    ButtonBarPageState *st = StateOf(hook);
    if (window)
        CV_SetAttr(static_cast<Object *>(window), MUIA_Window_DefaultObject, reinterpret_cast<IPTR>(st->ImageList));
    return 0;
}

void ButtonBar_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record)
{
    Object **gadgets = data->Gadgets;
    // A NULL array counts as empty whatever the stored count says; the items are not read below
    // then, because count > 2 fails first.
    ULONG count = record->ButtonBarItems ? record->ButtonBarCount : 0;
    DoMethod(gadgets[BUTTONBAR_GADGET_BAR], MUIM_CVButtonBar_LoadItems, record->ButtonBarItems, count);
    CV_SetAttr(gadgets[BUTTONBAR_GADGET_CYCLE], MUIA_Cycle_Active, record->ButtonBarCycle);
    PrefsLoad_Bool(gadgets[BUTTONBAR_GADGET_CHECK], record->ButtonBarCheck);
    const ButtonBarItem *items = record->ButtonBarItems;
    // Centred means a spacer at both ends with something between them: kinds -2, 1, 5, -2 set the
    // checkmark, two spacers alone do not.
    BOOL centred = count > 2 && items[0].Kind == kSpacer && items[count - 1].Kind == kSpacer;
    CV_SetAttr(gadgets[BUTTONBAR_GADGET_CENTRED], MUIA_Selected, centred);
}

ULONG ButtonBar_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs)
{
    Object **gadgets = data->Gadgets;
    // The checkmark has no field of its own in the record: it goes to the bar together with the
    // items, the counterpart of the spacer test in ButtonBar_FromPrefs.
    BOOL centred = CV_GetAttr(gadgets[BUTTONBAR_GADGET_CENTRED], MUIA_Selected) ? TRUE : FALSE;
    // OR, not add: the bar's 0xFFFF must stay 0xFFFF.
    ULONG bits = ULONG(DoMethod(gadgets[BUTTONBAR_GADGET_BAR], MUIM_CVButtonBar_StoreItems, newPrefs, oldPrefs, centred));
    bits |= PrefsField_Index(gadgets[BUTTONBAR_GADGET_CYCLE], MUIA_Cycle_Active, newPrefs, oldPrefs,
                             &CVPrefs::ButtonBarCycle, BIT_BAR);
    bits |= PrefsField_Bool(gadgets[BUTTONBAR_GADGET_CHECK], newPrefs, oldPrefs, &CVPrefs::ButtonBarCheck, BIT_BAR);
    return bits;
}

void ButtonBar_FreeState(PrefsBase *base) { PrefsFreePageState(base, &PrefsBase::ButtonBarPage); }
