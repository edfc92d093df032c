// The host's button bar (HostButtonBarClass, a Group.mui) and its buttons
// (HostBarButtonClass, a Text.mui button). The bar keeps its own copies of
// the items it shows; in edit mode a press selects a button, palette
// buttons dropped on it become new buttons, and it writes its items back
// into a new preferences record.
#include "host/hostclasses.h"
#include "interfaces/prefs.h"
#include "mui/mui_lists.h"
#include "support/cvmui.h"
#include "support/cvsupport.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// Shared by the button and bar code: a spacer shows a blank instead of its label, hands out no
// item to edit, and marks the two ends of a centred bar in ItemsToStore.
constexpr WORD kSpacer = -2;
// Value of MUIA_CVBarButton_Mode that makes a button a drop source. MUIM_DragQuery accepts no
// other mode, and such a button answers 0 for MUIA_CVBarButton_Item. Buttons the bar makes itself
// start in mode 0.
constexpr IPTR kPaletteMode = 2;

// Private methods of the bar.
constexpr IPTR MUIM_CVButtonBar_Select = 0x816af020;  // button

// The strings are literals, and OM_NEW copies them into the button's own strings, so editing a
// button never touches the table.
struct KindLook {
    WORD kind;
    const char *label;
    const char *image;
};
// The built-in buttons and the host's special kinds, as a new button shows them.
constexpr KindLook kLooks[] = {
    {0, "Back", "back"},         {1, "Forward", "forward"}, {2, "Reload", "reload"}, {3, "Home", "home"},
    {4, "Stop", "stop"},         {5, "Search", "search"},   {6, "Print", "print"},   {-1, "Address", "address"},
    {kSpacer, "", ""},           {-3, "Action", "action"},  {-4, "Progress", "busy"}, {-5, "Tabs", "tabs"},
};
// Every non-empty image name in kLooks appears here too; a new look with a new image needs a line
// in both tables to be offered by MUIM_CVButtonBar_ListImages.
const char *const kImages[] = {"action", "address", "back", "busy", "forward", "home", "print", "reload",
                               "search", "stop", "tabs"};

// Finds the starting label and image for a kind. An unknown kind borrows a look but keeps its own
// number: kind 12 shows "Action" and is still stored as 12.
const KindLook &LookOf(WORD kind)
{
    for (const KindLook &l : kLooks)
        if (l.kind == kind)
            return l;
    // Index 9 is the "Action" row, counted by position. Inserting a row above it or reordering the
    // table changes the fallback, so this index must move with it.
    return kLooks[9];
}

// ---------------------------------------------------------------- buttons

struct ButtonState {
    // Label, Image and Action point into the three strings below and own nothing. They hold good
    // until one of those strings changes, after which Refresh has to run again.
    ButtonBarItem item;
    std::string label, image, action;
    IPTR mode;
};

// BOOPSI hands out instance data as raw memory and runs no C++ constructors, so the strings live
// in a separately allocated ButtonState and only its pointer is kept here. BarData does the same.
struct ButtonData {
    ButtonState *state;
};

// Assigning to a std::string may move its characters, so each change of label, image or action
// must be followed by this call before anyone reads the item.
void Refresh(ButtonState *st)
{
    st->item.Label = const_cast<STRPTR>(st->label.c_str());
    st->item.Image = const_cast<STRPTR>(st->image.c_str());
    st->item.Action = const_cast<STRPTR>(st->action.c_str());
}

void ShowLabel(Object *button, ButtonState *st)
{
    // "\33c" is the MUI text code for centring. The composed string is a local; Text.mui keeps its
    // own copy of the contents, so it may go when the function returns.
    std::string text = "\33c" + (st->item.Kind == kSpacer ? std::string(" ") : st->label);
    SetAttrs(button, MUIA_Text_Contents, text.c_str());
}

IPTR ButtonDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        auto *set = reinterpret_cast<opSet *>(msg);
        Object *o = CV_DoSuperNew(cl, obj, MUIA_Frame, MUIV_Frame_Button, MUIA_InputMode, MUIV_InputMode_RelVerify,
                                  MUIA_Text_Contents, "", TAG_MORE, set->ops_AttrList);
        if (!o)
            return 0;
        auto *d = static_cast<ButtonData *>(INST_DATA(cl, o));
        // The nothrow form gives null instead of an exception, which must not pass through the
        // BOOPSI caller.
        d->state = new (std::nothrow) ButtonState{};
        if (!d->state) {
            // CoerceMethod starts at this class, so the OM_DISPOSE case below runs with a null
            // state, which delete accepts, and the superclass then frees the object.
            CoerceMethod(cl, o, OM_DISPOSE);
            return 0;
        }
        ButtonState *st = d->state;
        // Negative kinds travel sign-extended in the tag's IPTR; cutting back to WORD restores
        // them, so -2 arrives as -2. Without the tag the kind is 0, the "Back" button.
        st->item.Kind = static_cast<WORD>(GetTagData(MUIA_CVBarButton_Kind, 0, set->ops_AttrList));
        const KindLook &look = LookOf(st->item.Kind);
        st->label = look.label;
        st->image = look.image;
        // Starting values for a fresh button, as a drop creates it. MUIM_CVButtonBar_LoadItems
        // overwrites both from the stored item.
        st->item.Number1 = 1;
        st->item.Number2 = 0;
        st->mode = GetTagData(MUIA_CVBarButton_Mode, 0, set->ops_AttrList);
        Refresh(st);
        ShowLabel(o, st);
        return reinterpret_cast<IPTR>(o);
    }
    case OM_DISPOSE:
        // The state goes first because the superclass frees the object, and the instance data
        // holding this pointer with it.
        delete static_cast<ButtonData *>(INST_DATA(cl, obj))->state;
        return DoSuperMethodA(cl, obj, msg);
    case OM_SET: {
        ButtonState *st = static_cast<ButtonData *>(INST_DATA(cl, obj))->state;
        // The mode may change after creation; the kind is read in OM_NEW alone. The whole tag list
        // still goes on to Text.mui, which handles its own attributes in the same call.
        if (const TagItem *t = FindTagItem(MUIA_CVBarButton_Mode, reinterpret_cast<opSet *>(msg)->ops_AttrList))
            st->mode = t->ti_Data;
        return DoSuperMethodA(cl, obj, msg);
    }
    case OM_GET: {
        auto *get = reinterpret_cast<opGet *>(msg);
        ButtonState *st = static_cast<ButtonData *>(INST_DATA(cl, obj))->state;
        switch (get->opg_AttrID) {
        // Hands out the button's live item, not a copy. The pointer lasts as long as the button,
        // but the texts in it are replaced when the button is edited.
        case MUIA_CVBarButton_Item:
            // Palette buttons and spacers have nothing of their own to edit.
            *get->opg_Storage =
                st->mode == kPaletteMode || st->item.Kind == kSpacer ? 0 : reinterpret_cast<IPTR>(&st->item);
            return TRUE;
        // Widening through LONG keeps the sign, so a caller reading the result as a LONG sees -2
        // for a spacer and not 65534.
        case MUIA_CVBarButton_Kind:
            *get->opg_Storage = static_cast<IPTR>(static_cast<LONG>(st->item.Kind));
            return TRUE;
        case MUIA_CVBarButton_Mode:
            *get->opg_Storage = st->mode;
            return TRUE;
        default:
            return DoSuperMethodA(cl, obj, msg);
        }
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

// Answers null for anything that is not a bar button, which lets callers pass a dragged object of
// any class or a failed NewObject. It walks up from the object's true class, so objects of a
// subclass are recognised too, and INST_DATA is taken with the matching class because each class
// has its own offset.
ButtonState *ButtonStateOf(CVHostBase *host, Object *button)
{
    if (!button || !host->BarButtonClass)
        return nullptr;
    for (IClass *c = OCLASS(button); c; c = c->cl_Super)
        if (c == host->BarButtonClass->mcc_Class)
            return static_cast<ButtonData *>(INST_DATA(c, button))->state;
    return nullptr;
}

// ---------------------------------------------------------------- the bar

struct BarState {
    CVHostBase *host;
    bool edit;
    // Null or one of the buttons below. RemoveAll resets it, as it would otherwise point at a
    // disposed object.
    Object *selected;
    // Must match the order of the group's children, since StoreItems saves this order and the drop
    // position is worked out from it.
    std::vector<Object *> buttons;  // in the order shown
    // Rebuilt at each get, so an array handed out earlier must not be used after another get or
    // after the buttons change.
    std::vector<Object *> shown;    // the same, NULL-terminated, for MUIA_CVButtonBar_Buttons
};

struct BarData {
    BarState *state;
};

BarState *BarOf(IClass *cl, Object *obj) { return static_cast<BarData *>(INST_DATA(cl, obj))->state; }

// Gives null when the object cannot be made. No mode is passed, so it stays 0 and the bar refuses
// its own buttons as drops.
Object *NewButton(CVHostBase *host, WORD kind)
{
    return NewObject(host->BarButtonClass->mcc_Class, nullptr, MUIA_CVBarButton_Kind, static_cast<IPTR>(kind),
                     MUIA_Draggable, TRUE);
}

// Appends the button as the group's last child, so callers must adopt buttons in the order shown.
// The notification is set up here once per button, in edit mode alone; the 2 counts the words
// after it, the method and its argument.
void Adopt(Object *bar, BarState *st, Object *button)
{
    DoMethod(bar, OM_ADDMEMBER, button);
    if (st->edit)
        DoMethod(button, MUIM_Notify, MUIA_Pressed, FALSE, bar, 2, MUIM_CVButtonBar_Select, button);
}

void Select(Object *bar, BarState *st, Object *button)
{
    // The selection is recorded before the attribute is set, because a notification on that
    // attribute may call straight back, for instance with MUIM_CVButtonBar_UpdateActive, which
    // works on the selected button.
    st->selected = button;
    if (button)
        SetAttrs(bar, MUIA_CVButtonBar_ActiveButton, button);
    else
        SetAttrs(bar, MUIA_CVButtonBar_SelectionCleared, TRUE);
}

void RemoveAll(Object *bar, BarState *st)
{
    for (Object *b : st->buttons) {
        // A button has to leave the group before it is disposed; otherwise the group would keep a
        // pointer to it and dispose it a second time.
        DoMethod(bar, OM_REMMEMBER, b);
        DisposeObject(b);
    }
    st->buttons.clear();
    st->selected = nullptr;
}

// Null and "" count as equal, matching StoreItems, which writes "" for a null text.
bool SameText(CONST_STRPTR a, CONST_STRPTR b) { return std::strcmp(a ? a : "", b ? b : "") == 0; }

bool SameItem(const ButtonBarItem &a, const ButtonBarItem &b)
{
    return a.Kind == b.Kind && a.Number1 == b.Number1 && a.Number2 == b.Number2 && SameText(a.Label, b.Label) &&
           SameText(a.Image, b.Image) && SameText(a.Action, b.Action);
}

// The items the bar would store: what it shows, with spacers at both ends
// while the buttons are centred.
std::vector<ButtonBarItem> ItemsToStore(CVHostBase *host, BarState *st, bool centred)
{
    std::vector<ButtonBarItem> items;
    // These copies are shallow: their text pointers still belong to the buttons, so the result
    // must be used before any button is edited or removed.
    for (Object *b : st->buttons)
        if (ButtonState *bs = ButtonStateOf(host, b))
            items.push_back(bs->item);
    ButtonBarItem spacer{};
    spacer.Kind = kSpacer;
    spacer.Label = spacer.Image = spacer.Action = const_cast<STRPTR>("");
    // At least three items are needed, so two spacers alone do not count as a centred bar.
    // Centred, [Home] becomes [spacer, Home, spacer] and a bar already in that form stays as it
    // is; not centred, the same three items shrink back to [Home].
    bool ends = items.size() > 2 && items.front().Kind == kSpacer && items.back().Kind == kSpacer;
    if (centred && !ends) {
        items.insert(items.begin(), spacer);
        items.push_back(spacer);
    } else if (!centred && ends) {
        items.erase(items.begin());
        items.pop_back();
    }
    return items;
}

// Returns 0 when nothing differs from oldPrefs, 1 when the items were written and 0xFFFF on
// failure. With 0 or 0xFFFF the item fields of newPrefs are left untouched, so a caller must not
// take them as filled in. A null oldPrefs always leads to a write.
IPTR StoreItems(CVHostBase *host, BarState *st, CVPrefs *newPrefs, const CVPrefs *oldPrefs, bool centred)
{
    if (!newPrefs)
        return 0xFFFF;
    std::vector<ButtonBarItem> items = ItemsToStore(host, st, centred);
    bool same = oldPrefs && oldPrefs->ButtonBarCount == items.size();
    // Stops at the first difference. With no items and an old count of 0 the loop does not run and
    // the bar counts as unchanged.
    for (size_t i = 0; same && i < items.size(); ++i)
        same = oldPrefs->ButtonBarItems && SameItem(items[i], oldPrefs->ButtonBarItems[i]);
    if (same)
        return 0;
    ButtonBarItem *array = nullptr;
    if (!items.empty()) {
        array = static_cast<ButtonBarItem *>(
            CV_AllocVecPooled(newPrefs->Pool, static_cast<ULONG>(items.size() * sizeof(ButtonBarItem))));
        if (!array)
            return 0xFFFF;
        for (size_t i = 0; i < items.size(); ++i) {
            // Copies the plain fields, then replaces the three borrowed pointers with copies from
            // the record's pool, so the record does not depend on the buttons living on.
            array[i] = items[i];
            array[i].Label = CV_StrDupPooled(newPrefs->Pool, items[i].Label ? items[i].Label : "");
            array[i].Image = CV_StrDupPooled(newPrefs->Pool, items[i].Image ? items[i].Image : "");
            array[i].Action = CV_StrDupPooled(newPrefs->Pool, items[i].Action ? items[i].Action : "");
            if (!array[i].Label || !array[i].Image || !array[i].Action)
                return 0xFFFF;
        }
    }
    // Set after every copy has succeeded, so array and count change together. An empty bar is
    // stored as a null array with count 0.
    newPrefs->ButtonBarItems = array;
    newPrefs->ButtonBarCount = static_cast<ULONG>(items.size());
    return 0x1;
}

IPTR BarDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        auto *set = reinterpret_cast<opSet *>(msg);
        Object *o = CV_DoSuperNew(cl, obj, MUIA_Group_Horiz, TRUE, TAG_MORE, set->ops_AttrList);
        if (!o)
            return 0;
        auto *d = static_cast<BarData *>(INST_DATA(cl, o));
        d->state = new (std::nothrow) BarState{};
        if (!d->state) {
            CoerceMethod(cl, o, OM_DISPOSE);
            return 0;
        }
        // Filled in by HostCreateBarClasses, which must have run before the first bar is made.
        d->state->host = static_cast<CVHostBase *>(cl->cl_UserData);
        // Read once, at creation; Adopt relies on it not changing, since it decides there whether
        // a button gets its notification.
        d->state->edit = GetTagData(MUIA_CVButtonBar_EditMode, 0, set->ops_AttrList) != 0;
        return reinterpret_cast<IPTR>(o);
    }
    case OM_DISPOSE:
        // The buttons are children of the group: it disposes them.
        delete BarOf(cl, obj);
        return DoSuperMethodA(cl, obj, msg);
    case OM_GET: {
        auto *get = reinterpret_cast<opGet *>(msg);
        if (get->opg_AttrID != MUIA_CVButtonBar_Buttons)
            return DoSuperMethodA(cl, obj, msg);
        BarState *st = BarOf(cl, obj);
        st->shown = st->buttons;
        st->shown.push_back(nullptr);
        *get->opg_Storage = reinterpret_cast<IPTR>(st->shown.data());
        return TRUE;
    }
    case MUIM_CVButtonBar_LoadItems: {
        BarState *st = BarOf(cl, obj);
        auto *items = reinterpret_cast<const ButtonBarItem *>(MsgWord(msg, 1));
        // Word 0 of a message is the method ID, so arguments start at 1. A null array counts as no
        // items and simply empties the bar.
        ULONG count = items ? static_cast<ULONG>(MsgWord(msg, 2)) : 0;
        // The old buttons are gone before the new items are read, so the array and its texts must
        // not point into this bar's own buttons.
        RemoveAll(obj, st);
        for (ULONG i = 0; i < count; ++i) {
            Object *b = NewButton(st->host, items[i].Kind);
            ButtonState *bs = ButtonStateOf(st->host, b);
            // Also catches a button that could not be made. The buttons loaded so far stay in the
            // bar.
            if (!bs)
                return FALSE;
            bs->item.host_2 = items[i].host_2;
            bs->item.Number1 = items[i].Number1;
            bs->item.Number2 = items[i].Number2;
            // The stored texts replace the look that OM_NEW gave the button, even when they are
            // empty.
            bs->label = items[i].Label ? items[i].Label : "";
            bs->image = items[i].Image ? items[i].Image : "";
            bs->action = items[i].Action ? items[i].Action : "";
            Refresh(bs);
            ShowLabel(b, bs);
            st->buttons.push_back(b);
            Adopt(obj, st, b);
        }
        Select(obj, st, nullptr);
        return TRUE;
    }
    case MUIM_CVButtonBar_Select: {
        BarState *st = BarOf(cl, obj);
        auto *button = reinterpret_cast<Object *>(MsgWord(msg, 1));
        // The pointer is compared with the bar's own buttons before anything uses it, so one that
        // has left the bar is ignored.
        if (st->edit && std::find(st->buttons.begin(), st->buttons.end(), button) != st->buttons.end())
            Select(obj, st, button);
        return 0;
    }
    case MUIM_CVButtonBar_UpdateActive: {
        BarState *st = BarOf(cl, obj);
        // With nothing selected this is null and the method answers FALSE.
        ButtonState *bs = ButtonStateOf(st->host, st->selected);
        if (!bs)
            return FALSE;
        // Each text is copied before its field is assigned, so a caller may pass back the very
        // pointer it read from the button's item.
        auto text = [&](int n) {
            auto *t = reinterpret_cast<CONST_STRPTR>(MsgWord(msg, n));
            return std::string(t ? t : "");
        };
        bs->label = text(1);
        bs->image = text(2);
        bs->item.Number1 = static_cast<WORD>(MsgWord(msg, 3));
        bs->item.Number2 = static_cast<WORD>(MsgWord(msg, 4));
        bs->action = text(5);
        Refresh(bs);
        ShowLabel(st->selected, bs);
        return TRUE;
    }
    case MUIM_CVButtonBar_ListImages: {
        auto *list = reinterpret_cast<Object *>(MsgWord(msg, 1));
        if (!list)
            return FALSE;
        for (const char *image : kImages)
            DoMethod(list, MUIM_List_InsertSingle, image, MUIV_List_Insert_Bottom);
        return TRUE;
    }
    case MUIM_CVButtonBar_StoreItems: {
        BarState *st = BarOf(cl, obj);
        return StoreItems(st->host, st, reinterpret_cast<CVPrefs *>(MsgWord(msg, 1)),
                          reinterpret_cast<const CVPrefs *>(MsgWord(msg, 2)), MsgWord(msg, 3) != 0);
    }
    case MUIM_DragQuery: {
        BarState *st = BarOf(cl, obj);
        ButtonState *source = ButtonStateOf(st->host, reinterpret_cast<Object *>(MsgWord(msg, 1)));
        if (st->edit && source && source->mode == kPaletteMode)
            return MUIV_DragQuery_Accept;
        return MUIV_DragQuery_Refuse;
    }
    case MUIM_DragReport:
        return MUIV_DragReport_Continue;
    case MUIM_DragFinish:
        return 0;
    case MUIM_DragDrop: {
        BarState *st = BarOf(cl, obj);
        // The kind is all that is taken from the dragged button. The bar makes a new button with
        // the default look for it, and the palette keeps its own.
        ButtonState *source = ButtonStateOf(st->host, reinterpret_cast<Object *>(MsgWord(msg, 1)));
        if (!st->edit || !source)
            return 0;
        Object *b = NewButton(st->host, source->item.Kind);
        if (!b)
            return 0;
        // It goes before the first button whose middle lies right of the drop.
        WORD x = static_cast<WORD>(MsgWord(msg, 2));
        size_t at = 0;
        // With two buttons 40 wide at 10 and 60 the middles are 30 and 80: a drop at 50 passes the
        // first and stops at the second, giving position 1. A drop exactly on a middle goes behind
        // that button.
        while (at < st->buttons.size() && _mleft(st->buttons[at]) + _mwidth(st->buttons[at]) / 2 <= x)
            ++at;
        // OM_ADDMEMBER appends at the end, so the buttons behind the gap are taken out, the new
        // one is added, and they follow again in their old order.
        std::vector<Object *> after(st->buttons.begin() + static_cast<long>(at), st->buttons.end());
        for (Object *a : after)
            DoMethod(obj, OM_REMMEMBER, a);
        st->buttons.resize(at);
        st->buttons.push_back(b);
        Adopt(obj, st, b);
        // These buttons come back without Adopt because they still have their notification; a
        // second one would select them twice for each press.
        for (Object *a : after) {
            st->buttons.push_back(a);
            DoMethod(obj, OM_ADDMEMBER, a);
        }
        Select(obj, st, b);
        return 0;
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

}  // namespace

bool HostCreateBarClasses(CVHostBase *host)
{
    host->BarButtonClass = MUI_CreateCustomClass(nullptr, MUIC_Text, nullptr, sizeof(ButtonData), ButtonDispatcher);
    host->ButtonBarClass = MUI_CreateCustomClass(nullptr, MUIC_Group, nullptr, sizeof(BarData), BarDispatcher);
    // Stored on the class so that OM_NEW can find the host without a tag from the caller.
    if (host->ButtonBarClass)
        host->ButtonBarClass->mcc_Class->cl_UserData = host;
    return host->BarButtonClass && host->ButtonBarClass;
}

// MUI deletes a class only when no objects of it remain, so all bars and palette buttons must be
// disposed first. The pointers are cleared so that later checks see the classes as gone.
void HostDeleteBarClasses(CVHostBase *host)
{
    MUI_DeleteCustomClass(host->ButtonBarClass);
    MUI_DeleteCustomClass(host->BarButtonClass);
    host->ButtonBarClass = host->BarButtonClass = nullptr;
}
