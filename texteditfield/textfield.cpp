// CVTextEditFieldClass: the public field, a group of the editing area, its
// two scroll bars and the "E" button, with the area's context menu.
#include "texteditfield/textedit_private.h"
#include "texteditfield/textexternal.h"

#include "locale/locale.h"
#include "support/cvmui.h"

#include <cstring>

namespace {

TextEditFieldData *FieldOf(IClass *cl, Object *obj) { return static_cast<TextEditFieldData *>(INST_DATA(cl, obj)); }

// The result is null both without a host and when the host has no text for the id. The callers
// cope with that: MakeMenuStrip falls back to an empty title, and TextEditField_MenuLabel turns
// null into an empty label.
CONST_STRPTR HostString(TextEditFieldBase *base, LONG id)
{
    IHost *host = base->IHost_;
    return host ? host->Host_GetString(host, id) : nullptr;
}

// The context menu: Undo, Redo, -, Cut, Copy, Paste, -, Clear, Revert.
Object *MakeMenuStrip(TextEditFieldBase *base, TextEditData *area)
{
    // Each item carries its TEXTEDIT_ACTION_ number as user data. Making the items also fills the
    // characters of base->Shortcuts, which the key filter compares with, so the shortcuts work
    // only once a menu has been built.
    Object *undo = TextEditField_MakeMenuItem(base, TEXTEDIT_MSG_UNDO, TEXTEDIT_ACTION_UNDO);
    Object *redo = TextEditField_MakeMenuItem(base, TEXTEDIT_MSG_REDO, TEXTEDIT_ACTION_REDO);
    Object *bar1 = MUI_MakeObject(MUIO_Menuitem, NM_BARLABEL, nullptr, 0, 0);
    Object *cut = TextEditField_MakeMenuItem(base, TEXTEDIT_MSG_CUT, TEXTEDIT_ACTION_CUT);
    Object *copy = TextEditField_MakeMenuItem(base, TEXTEDIT_MSG_COPY, TEXTEDIT_ACTION_COPY);
    Object *paste = TextEditField_MakeMenuItem(base, TEXTEDIT_MSG_PASTE, TEXTEDIT_ACTION_PASTE);
    Object *bar2 = MUI_MakeObject(MUIO_Menuitem, NM_BARLABEL, nullptr, 0, 0);
    Object *clear = TextEditField_MakeMenuItem(base, TEXTEDIT_MSG_CLEAR, TEXTEDIT_ACTION_CLEAR);
    Object *revert = TextEditField_MakeMenuItem(base, TEXTEDIT_MSG_REVERT, TEXTEDIT_ACTION_REVERT);
    CONST_STRPTR title = HostString(base, TEXTEDIT_MSG_MENU);
    // A NULL child fails the family, which disposes the children given.
    Object *menu = MUI_NewObject(MUIC_Menu, MUIA_Menu_Title, title ? title : "", MUIA_Family_Child, undo,
                                 MUIA_Family_Child, redo, MUIA_Family_Child, bar1, MUIA_Family_Child, cut,
                                 MUIA_Family_Child, copy, MUIA_Family_Child, paste, MUIA_Family_Child, bar2,
                                 MUIA_Family_Child, clear, MUIA_Family_Child, revert);
    Object *strip = MUI_NewObject(MUIC_Menustrip, MUIA_Family_Child, menu);
    if (!strip)
        return nullptr;
    // The item pointers are stored only now that the strip exists. After a failure the items are
    // gone with their family, and the area must not keep pointers to them.
    area->MenuUndo = undo;
    area->MenuRedo = redo;
    area->MenuCut = cut;
    area->MenuCopy = copy;
    area->MenuPaste = paste;
    return strip;
}

// The field's set of tags minus those it handles alone, so that they reach
// neither the group's notifications twice nor the children. Returns the
// list to pass on: the caller's own when there is nothing to leave out.
struct FilteredTags {
    TagItem local[32];
    TagItem *items;
    ULONG capacity;
};

// FieldSet sends these two tags to the superclass one by one with MUIA_Group_Forward off, so
// FilterTags has to drop exactly these. A tag added here needs its own case in FieldSet too, or it
// is lost.
bool HandledAlone(Tag tag)
{
    return tag == MUIA_CVTextEditField_ExternalChange || tag == MUIA_CVTextEditField_Active;
}

const TagItem *FilterTags(FilteredTags *f, const TagItem *list)
{
    ULONG count = 0;
    bool any = false;
    const TagItem *state = list;
    // NextTagItem follows TAG_MORE and skips ignored entries, so count is the number of real tags
    // and the copy below becomes one flat array.
    while (TagItem *t = NextTagItem(&state)) {
        ++count;
        any |= HandledAlone(t->ti_Tag);
    }
    // f->items is still null here because the caller cleared the struct, so FreeFiltered leaves
    // the caller's own list alone.
    if (!any)
        return list;
    f->items = f->local;
    f->capacity = sizeof f->local / sizeof f->local[0];
    // One entry is reserved for TAG_DONE: 31 tags still fit the 32 local entries, while 32 tags
    // need an allocated array of 33. The count includes the tags that will be dropped, so the
    // array can be larger than needed but never too small.
    if (count + 1 > f->capacity) {
        f->items = static_cast<TagItem *>(AllocVec(ULONG((count + 1) * sizeof(TagItem)), 0));
        f->capacity = count + 1;
        if (!f->items)
            return nullptr;
    }
    ULONG n = 0;
    state = list;
    while (TagItem *t = NextTagItem(&state))
        if (!HandledAlone(t->ti_Tag))
            f->items[n++] = *t;
    f->items[n].ti_Tag = TAG_DONE;
    f->items[n].ti_Data = 0;
    return f->items;
}

void FreeFiltered(FilteredTags *f)
{
    if (f->items && f->items != f->local)
        FreeVec(f->items);
}

// Works in two passes. The first acts on the tags the field handles itself; the second hands the
// remaining ones to the group in a single OM_SET, which the group forwards to its children. The
// area gets its attributes this way, MUIA_CVTextEditField_DrawEnabled included, since that tag is
// stored here but not filtered out.
IPTR FieldSet(IClass *cl, Object *obj, Msg msg)
{
    TextEditFieldData *fd = FieldOf(cl, obj);
    const TagItem *list = reinterpret_cast<opSet *>(msg)->ops_AttrList;
    const TagItem *state = list;
    while (TagItem *t = NextTagItem(&state)) {
        switch (t->ti_Tag) {
        case MUIA_CVTextEditField_DrawEnabled: fd->DrawEnabled = ULONG(t->ti_Data); break;
        case MUIA_CVTextEditField_ExternalChange:
            // The superclass call triggers notifications set on the field, while
            // MUIA_Group_Forward FALSE keeps the attribute from the children. TextEditArea_Reload
            // reports a changed file through this case.
            SetSuperAttrs(cl, obj, MUIA_Group_Forward, FALSE, MUIA_CVTextEditField_ExternalChange, t->ti_Data);
            break;
        case MUIA_CVTextEditField_Active:
            SetSuperAttrs(cl, obj, MUIA_Group_Forward, FALSE, MUIA_CVTextEditField_Active, t->ti_Data);
            if (fd->Area && fd->AreaData) {
                TextEditArea_SetActiveLook(fd->Area, fd->AreaData, t->ti_Data ? 1 : 0);
                // The wanted state is stored plus one, so 1 means inactive, 2 means active and 0
                // means nothing pending. It is set just for the length of the redraw call and must
                // be back at 0 before a later redraw.
                fd->AreaData->PendingActive = (t->ti_Data ? 1 : 0) + 1;
                MUI_Redraw(fd->Area, MADF_DRAWUPDATE);
                fd->AreaData->PendingActive = 0;
            }
            break;
        default: break;
        }
    }
    FilteredTags f = {};
    const TagItem *rest = FilterTags(&f, list);
    // Without memory for the filtered list the remaining tags are not set at all. Passing the full
    // list instead would send the two special tags to the children.
    if (!rest)
        return 0;
    opSet forward = {OM_SET, const_cast<TagItem *>(rest), reinterpret_cast<opSet *>(msg)->ops_GInfo};
    IPTR rc = DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(&forward));
    FreeFiltered(&f);
    return rc;
}

// Builds the children first, then the group around them, and only then fills the instance data,
// because obj is no real object before the superclass has made one. The host's tags go to both the
// area and the group through TAG_MORE, so each can pick out its own attributes.
IPTR FieldNew(IClass *cl, Object *obj, Msg msg)
{
    TextEditFieldBase *base = TextEditBaseOf(cl);
    TagItem *tags = reinterpret_cast<opSet *>(msg)->ops_AttrList;
    IPTR background = base->MUIVersion > TEXTEDIT_MUI_STRING_BACKS ? MUII_StringBack : MUII_BACKGROUND;
    Object *area = NewObject(base->AreaClass->mcc_Class, nullptr, MUIA_Frame, MUIV_Frame_String, MUIA_Background,
                             background, MUIA_FillArea, FALSE, MUIA_Font, MUIV_Font_Fixed, MUIA_AreaReserved, 30,
                             MUIA_CycleChain, 1, TAG_MORE, tags);
    Object *vbar = MUI_NewObject(MUIC_Scrollbar);
    Object *hbar = MUI_NewObject(MUIC_Scrollbar, MUIA_Group_Horiz, TRUE);
    Object *button = MUI_NewObject(MUIC_Text, MUIA_CycleChain, 1, MUIA_InnerLeft, 0, MUIA_InnerRight, 0,
                                   MUIA_InnerTop, 0, MUIA_InnerBottom, 0, MUIA_Frame, MUIV_Frame_Button,
                                   MUIA_Background, MUII_ButtonBack, MUIA_InputMode, MUIV_InputMode_RelVerify,
                                   MUIA_Font, MUIV_Font_Tiny, MUIA_Text_Contents, "\33cE", MUIA_Text_SetVMax, FALSE);
    // With two columns the order of the children is the layout: the area with the vertical bar to
    // its right, then the horizontal bar with the button in the corner below. If a child could not
    // be made, its null pointer fails the group.
    auto *o = CV_DoSuperNew(cl, obj, MUIA_Group_Columns, 2, MUIA_Group_Spacing, 0, MUIA_Group_Child, area,
                            MUIA_Group_Child, vbar, MUIA_Group_Child, hbar, MUIA_Group_Child, button, TAG_MORE, tags);
    if (!o)
        return 0;
    TextEditFieldData *fd = FieldOf(cl, o);
    fd->Area = area;
    fd->VertBar = vbar;
    fd->HorizBar = hbar;
    fd->Button = button;
    fd->DrawEnabled = TRUE;
    // The field reaches straight into the area's instance data, which is valid because the area
    // was made from this very class. The back pointers let the area update the bars and report to
    // the field after a reload.
    TextEditData *ad = static_cast<TextEditData *>(INST_DATA(base->AreaClass->mcc_Class, area));
    fd->AreaData = ad;
    ad->OuterGroup = o;
    ad->VertBar = vbar;
    ad->HorizBar = hbar;

    ad->MenuStrip = MakeMenuStrip(base, ad);
    if (!ad->MenuStrip) {
        // CoerceMethod starts the disposal at this class and not at the object's true class, since
        // a subclass has not set up its own data yet. The OM_DISPOSE case then releases the area
        // before the group.
        CoerceMethod(cl, o, OM_DISPOSE);
        return 0;
    }
    SetAttrs(area, MUIA_ContextMenu, ad->MenuStrip);
    // Bar and area are connected in both directions, so dragging a bar scrolls the area and
    // scrolling by the cursor moves the bar. The button fires when it is released and passes the
    // area's class and the area, the two values TextEditField_EditExternal unpacks. The chain
    // stops at the first notification that cannot be made.
    bool linked =
        DoMethod(vbar, MUIM_Notify, MUIA_Prop_First, MUIV_EveryTime, area, 3, MUIM_Set,
                 MUIA_CVTextEditField_VertFirst, MUIV_TriggerValue) &&
        DoMethod(hbar, MUIM_Notify, MUIA_Prop_First, MUIV_EveryTime, area, 3, MUIM_Set,
                 MUIA_CVTextEditField_HorizFirst, MUIV_TriggerValue) &&
        DoMethod(area, MUIM_Notify, MUIA_CVTextEditField_VertFirst, MUIV_EveryTime, vbar, 3, MUIM_Set, MUIA_Prop_First,
                 MUIV_TriggerValue) &&
        DoMethod(area, MUIM_Notify, MUIA_CVTextEditField_HorizFirst, MUIV_EveryTime, hbar, 3, MUIM_Set,
                 MUIA_Prop_First, MUIV_TriggerValue) &&
        DoMethod(button, MUIM_Notify, MUIA_Pressed, FALSE, button, 4, MUIM_CallHook, &base->EditorHook,
                 base->AreaClass->mcc_Class, area);
    if (!linked) {
        CoerceMethod(cl, o, OM_DISPOSE);
        return 0;
    }
    // The creation tags once more, the way a later set goes.
    opSet set = {OM_SET, tags, nullptr};
    // FieldSet needs fd->Area and fd->AreaData, so a MUIA_CVTextEditField_Active among the
    // creation tags can change the look only from here on. A MUIA_CVTextEditField_DrawEnabled from
    // the host likewise replaces the default TRUE stored above.
    DoMethodA(o, reinterpret_cast<Msg>(&set));
    return reinterpret_cast<IPTR>(o);
}

}  // namespace

CONST_STRPTR TextEditField_MenuLabel(TextEditFieldBase *base, CONST_STRPTR text)
{
    // Cleared first so that a label without a shortcut does not inherit the one of the label
    // before it.
    base->LastShortcut = nullptr;
    // An empty or missing text has no shortcut (and no second byte to read).
    if (!text || text[0] == '\0')
        return text ? text : "";
    // A one-character string means that the shortcut is followed by its NUL and then by the real
    // label: "Z\0Undo" gives the shortcut "Z" and the label "Undo". A plain "Undo" has a second
    // character and is returned whole. A host text of one character must therefore have a second
    // string right behind it.
    if (text[1] == '\0') {
        base->LastShortcut = text;
        return text + 2;
    }
    return text;
}

// Valid only for the latest TextEditField_MenuLabel call, since the next one overwrites it.
// TextEditField_MakeMenuItem therefore asks for it directly after the label.
CONST_STRPTR TextEditField_MenuShortcut(TextEditFieldBase *base) { return base->LastShortcut; }

Object *TextEditField_MakeMenuItem(TextEditFieldBase *base, LONG id, LONG action)
{
    CONST_STRPTR label = TextEditField_MenuLabel(base, HostString(base, id));
    CONST_STRPTR shortcut = TextEditField_MenuShortcut(base);
    Object *item = MUI_MakeObject(MUIO_Menuitem, label, shortcut, 0, action);
    if (shortcut) {
        // The table ends at its first TEXTEDIT_ACTION_NONE entry. The character is kept in lower
        // case because EventCharacter lowers the typed key before comparing. An item without a
        // shortcut leaves its entry as it was.
        for (TextEditShortcut &s : base->Shortcuts) {
            if (s.action == TEXTEDIT_ACTION_NONE)
                break;
            if (s.action == action)
                s.character = UBYTE(ToLower(UBYTE(shortcut[0])));
        }
    }
    return item;
}

// The "E" button: MUIM_CallHook hands over {the area class, the area}.
IPTR TextEditField_EditExternal(Hook *, APTR, APTR message)
{
    auto *args = static_cast<IPTR *>(message);
    auto *cl = reinterpret_cast<IClass *>(args[0]);
    auto *area = reinterpret_cast<Object *>(args[1]);
    return TextEditArea_EditExternal(area, static_cast<TextEditData *>(INST_DATA(cl, area)));
}

IPTR TextEditField_Dispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: return FieldNew(cl, obj, msg);
    case OM_SET: return FieldSet(cl, obj, msg);
    case OM_GET: {
        auto *opg = reinterpret_cast<opGet *>(msg);
        TextEditFieldData *fd = FieldOf(cl, obj);
        switch (opg->opg_AttrID) {
        // A change is an event and not a state, so there is nothing to read back: the value
        // matters only to notifications.
        case MUIA_CVTextEditField_ExternalChange: *opg->opg_Storage = 0; return TRUE;
        case MUIA_CVTextEditField_EditObject: *opg->opg_Storage = reinterpret_cast<IPTR>(fd->Area); return TRUE;
        // The text and the focus state belong to the area, so the same message is passed on to it
        // and its answer returned.
        case MUIA_CVTextEditField_Contents:
        case MUIA_CVTextEditField_Active:
            if (fd->Area)
                return DoMethodA(fd->Area, msg);
            return DoSuperMethodA(cl, obj, msg);
        default: return DoSuperMethodA(cl, obj, msg);
        }
    }
    case OM_DISPOSE: {
        TextEditFieldData *fd = FieldOf(cl, obj);
        // The area points to the group and both bars, so it is disposed while these still exist.
        // OM_REMMEMBER takes it out of the group first; otherwise the superclass would dispose it
        // a second time along with the other children.
        if (fd->Area) {
            DoMethod(obj, OM_REMMEMBER, fd->Area);
            MUI_DisposeObject(fd->Area);
            fd->Area = nullptr;
            fd->AreaData = nullptr;
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    default: return DoSuperMethodA(cl, obj, msg);
    }
}
