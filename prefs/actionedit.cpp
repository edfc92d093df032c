// The action editor class. An action is "x-rexx:///" name 0xA0 arguments,
// "x-command:///" path 0xA0 arguments, or plain text. The editor never
// writes into a value it is given (it is usually a string of the live
// record), never notifies its action for a set from the program, and keeps
// a value it cannot show as it came until the user edits.
#include "prefs/actionedit.h"

#include "prefs/page_builder.h"

#include "mui/mui_lists.h"
#include "support/cvmui.h"
#include "support/cvsupport.h"
#include "utility/utilitylib.h"

#include <algorithm>
#include <cstring>

namespace {

// Turns an action string into editable fields and back. Load has Parse split a value over the
// fields and BuildAction join them again into d->Action, while d->Kept, when set, is what a get
// returns instead. An edit in a field or the mode cycle sends MUIM_ActionEdit_Update, which drops
// Kept, rebuilds the string and passes it to the superclass for listeners to hear. Loading uses
// sets without notification, so it does not count as an edit. The hooks and tables the child
// objects refer to lie in one pooled block that is made before them.
constexpr char kRexxPrefix[] = "x-rexx:///";
constexpr char kCommandPrefix[] = "x-command:///";
// The NUL is taken off, which leaves 10 for the script prefix and 13 for the command prefix.
constexpr size_t REXX_PREFIX_LEN = sizeof kRexxPrefix - 1;
constexpr size_t COMMAND_PREFIX_LEN = sizeof kCommandPrefix - 1;
// The values double as the cycle entry, the page number and the index into ModeLabels, so the
// pages in New must be added in this order.
enum : ULONG { KIND_REXX, KIND_COMMAND, KIND_PLAIN };

ActionEditData *DataOf(IClass *cl, Object *obj) { return static_cast<ActionEditData *>(INST_DATA(cl, obj)); }

CONST_STRPTR Contents(Object *string)
{
    return reinterpret_cast<CONST_STRPTR>(CV_GetAttr(string, MUIA_String_Contents));
}

// Only the text is folded, so the prefix must be given in lower case. The test for NUL ends the
// loop on a text shorter than the prefix, before anything past its end is read.
bool PrefixIs(CONST_STRPTR text, const char *prefix, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        auto a = static_cast<unsigned char>(text[i]);
        if (!a || ToLower(a) != static_cast<unsigned char>(prefix[i]))
            return false;
    }
    return true;
}

// Shows length bytes of text in field without notifying; false when the
// copy the field needs could not be made.
bool ShowPart(APTR pool, Object *field, CONST_STRPTR text, size_t length)
{
    // The part usually ends at a separator and not at a NUL, and the value may not be written to,
    // so a terminated copy is made for the set and freed right after it.
    auto copy = static_cast<STRPTR>(CV_AllocVecPooled(pool, ULONG(length + 1)));
    if (!copy)
        return false;
    std::memcpy(copy, text, length);
    copy[length] = 0;
    CV_SetAttrNoNotify(field, MUIA_String_Contents, reinterpret_cast<IPTR>(copy));
    CV_FreeVecPooled(pool, copy);
    return true;
}

// Runs before each parse so that parts of the former action do not survive on a page the new value
// leaves alone. PlainField may be NULL, hence the test.
void ClearFields(ActionEditData *d)
{
    for (Object *field : {d->ScriptField, d->ScriptArgsField, d->CommandField, d->CommandArgsField, d->PlainField})
        if (field)
            CV_SetAttrNoNotify(field, MUIA_String_Contents, reinterpret_cast<IPTR>(""));
}

// Sets cycle and page group separately: the notification that normally ties the page to the cycle
// does not fire for a set without notify.
void ShowKind(ActionEditData *d, ULONG kind)
{
    CV_SetAttrNoNotify(d->Mode, MUIA_Cycle_Active, kind);
    CV_SetAttrNoNotify(d->Pages, MUIA_Group_ActivePage, kind);
}

// Clears the pointer as well, so a second call on the same member does nothing.
void FreeAction(APTR pool, STRPTR *text)
{
    if (*text)
        CV_FreeVecPooled(pool, *text);
    *text = nullptr;
}

// The value into the fields. A NULL value is taken as "".
void Parse(PrefsBase *base, ActionEditData *d, CONST_STRPTR value)
{
    // The value kept from an earlier load must go first, or a get would go on returning it in
    // place of the new one.
    FreeAction(base->Pool, &d->Kept);
    if (!value)
        value = "";
    Object *name = nullptr, *args = nullptr;
    ULONG kind = KIND_PLAIN;
    size_t prefix = 0;
    // A name stays NULL when neither prefix fits, and that alone marks the value as plain text
    // further down.
    if (PrefixIs(value, kRexxPrefix, REXX_PREFIX_LEN)) {
        name = d->ScriptField, args = d->ScriptArgsField, kind = KIND_REXX, prefix = REXX_PREFIX_LEN;
    } else if (PrefixIs(value, kCommandPrefix, COMMAND_PREFIX_LEN)) {
        name = d->CommandField, args = d->CommandArgsField, kind = KIND_COMMAND, prefix = COMMAND_PREFIX_LEN;
    }
    ClearFields(d);
    if (name) {
        CONST_STRPTR rest = value + prefix;
        CONST_STRPTR sep = std::strchr(rest, char(ACTION_SEPARATOR));
        size_t nameLength = sep ? size_t(sep - rest) : std::strlen(rest);
        bool shown = ShowPart(base->Pool, name, rest, nameLength);
        if (shown && sep)
            shown = ShowPart(base->Pool, args, sep + 1, std::strlen(sep + 1));
        // The page is shown even when a part did not fit or could not be copied, so the user sees
        // the right kind; such a value then falls through to Kept.
        ShowKind(d, kind);
        // A name or arguments longer than a field holds come back whole.
        if (shown && nameLength < ACTION_FIELD_SIZE && (!sep || std::strlen(sep + 1) < ACTION_FIELD_SIZE))
            return;
    } else if (d->PlainField && std::strlen(value) < ACTION_FIELD_SIZE) {
        // The whole value is shown, so its own NUL serves and no copy is needed. The length must
        // stay below ACTION_FIELD_SIZE because the field's size counts the NUL: 8191 characters
        // fit, 8192 do not.
        CV_SetAttrNoNotify(d->PlainField, MUIA_String_Contents, reinterpret_cast<IPTR>(value));
        ShowKind(d, KIND_PLAIN);
        return;
    } else {
        // Reached for plain text on an editor without a plain field, or for one too long for it.
        // The fields are empty by now, and the script page stands in until an edit.
        ShowKind(d, KIND_REXX);
    }
    // What the fields cannot show is given back as it came until an edit.
    d->Kept = CV_StrDupPooled(base->Pool, value);
}

// The action from the fields into d->Action; NULL when a text is missing
// or the allocation failed, and the previous buffer then stays (so a get
// that fails changes nothing the editor holds).
STRPTR BuildAction(PrefsBase *base, ActionEditData *d)
{
    // The mode decides which fields count. Text left on the other pages is ignored but stays
    // there, so switching back brings it into the action again.
    ULONG kind = ULONG(CV_GetAttr(d->Mode, MUIA_Cycle_Active));
    CONST_STRPTR prefix = "", name = nullptr, args = "";
    if (kind == KIND_REXX || kind == KIND_COMMAND) {
        prefix = kind == KIND_REXX ? kRexxPrefix : kCommandPrefix;
        name = Contents(kind == KIND_REXX ? d->ScriptField : d->CommandField);
        args = Contents(kind == KIND_REXX ? d->ScriptArgsField : d->CommandArgsField);
        if (!name || !args)
            return nullptr;
    } else {
        if (!d->PlainField)
            return nullptr;
        // The plain field is an object of the host's string class, so its text is asked for with
        // that class's own attribute.
        name = reinterpret_cast<CONST_STRPTR>(CV_GetAttr(d->PlainField, MUIA_NameValueList_ActiveValue));
        if (!name)
            return nullptr;
    }
    size_t p = std::strlen(prefix), n = std::strlen(name), a = kind == KIND_PLAIN ? 0 : std::strlen(args);
    // The 2 extra bytes are for the separator and the NUL. Script "foo" with arguments "a b" takes
    // 10 + 3 + 3 + 2 = 18 bytes: name at 10, separator at 13, arguments at 14, NUL at 17. Plain
    // text leaves one byte spare.
    auto text = static_cast<STRPTR>(CV_AllocVecPooled(base->Pool, ULONG(p + n + a + 2)));
    if (!text)
        return nullptr;
    // A separator byte typed into a field becomes a space. Left in a name, it would make the next
    // Parse end the name too early.
    auto copy = [&](size_t at, CONST_STRPTR from, size_t length) {
        for (size_t i = 0; i < length; ++i)
            text[at + i] = static_cast<UBYTE>(from[i]) == ACTION_SEPARATOR ? ' ' : from[i];
    };
    std::memcpy(text, prefix, p);
    copy(p, name, n);
    if (kind == KIND_PLAIN) {
        text[p + n] = 0;
    } else {
        // The separator is written even when the arguments are empty, so a script or command
        // action built here has one in every case.
        text[p + n] = char(ACTION_SEPARATOR);
        copy(p + n + 1, args, a);
        text[p + n + 1 + a] = 0;
    }
    // The old buffer is released only once the new one is complete. A pointer handed out by an
    // earlier get is therefore good only until the next successful rebuild.
    FreeAction(base->Pool, &d->Action);
    d->Action = text;
    return text;
}

// A value from the program: shown, and its action built at once so that
// the editor's buffer exists from the load on.
void Load(PrefsBase *base, ActionEditData *d, CONST_STRPTR value)
{
    Parse(base, d, value);
    // A kept value must not be replaced by what the incomplete fields would give, so nothing is
    // built for it.
    if (!d->Kept)
        BuildAction(base, d);
}

// The placeholder lines split at each "|", with the hooks and labels, in
// one block.
ActionEditBlock *MakeBlock(PrefsBase *base, CONST_STRPTR placeholders)
{
    size_t length = std::strlen(placeholders);
    // Each "|" adds a line, so "a|b" gives 2 lines and 3 pointers with the NULL, and an empty
    // string still gives one empty line.
    size_t lines = 1 + size_t(std::count(placeholders, placeholders + length, '|'));
    size_t pointers = (lines + 1) * sizeof(CONST_STRPTR);
    size_t size = sizeof(ActionEditBlock) + pointers + length + 1;
    auto *block = static_cast<ActionEditBlock *>(CV_AllocVecPooled(base->Pool, ULONG(size)));
    if (!block)
        return nullptr;
    std::memset(block, 0, sizeof *block);
    // The pointer table follows the structure directly and the text comes last, as characters need
    // no alignment. Freeing the block releases all three together.
    block->Lines = reinterpret_cast<CONST_STRPTR *>(block + 1);
    auto text = reinterpret_cast<STRPTR>(block->Lines) + pointers;
    std::memcpy(text, placeholders, length + 1);
    size_t line = 0;
    block->Lines[line++] = text;
    for (STRPTR c = text; *c; ++c)
        if (*c == '|') {
            *c = 0;
            // The bar has become the NUL of the line before it, so the next line starts one byte
            // on.
            block->Lines[line++] = c + 1;
        }
    block->Lines[line] = nullptr;
    return block;
}

// Returning TRUE lets the pop-up open; nothing in the list is preselected from the string.
IPTR OpenHookFunc(Hook *, APTR, APTR) { return TRUE; }

IPTR WindowHookFunc(Hook *, APTR listview, APTR window)
{
    // Makes the list view the window's default object, so that the keyboard reaches the list
    // without a click first.
    CV_SetAttr(static_cast<Object *>(window), MUIA_Window_DefaultObject, reinterpret_cast<IPTR>(listview));
    return 0;
}

// The chosen name lands in the script field (the hook's data): the
// pop-up's own string is only an empty area under the button.
IPTR InternalCommandHookFunc(Hook *hook, APTR listview, APTR)
{
    auto *list = reinterpret_cast<Object *>(CV_GetAttr(static_cast<Object *>(listview), MUIA_Listview_List));
    CONST_STRPTR entry = nullptr;
    if (list)
        DoMethod(list, MUIM_List_GetEntry, MUIV_List_GetEntry_Active, &entry);
    // This set does notify, unlike those of Load, so choosing a command runs through
    // MUIM_ActionEdit_Update like typing. No active entry leaves entry NULL and the field
    // untouched.
    if (entry && hook->h_Data)
        CV_SetAttr(static_cast<Object *>(hook->h_Data), MUIA_String_Contents, reinterpret_cast<IPTR>(entry));
    return 0;
}

// Takes extra tags as flat pairs. Of the 16 words 6 are used here and one by TAG_DONE, so at most
// 4 further pairs fit. The string hooks give the list its own copy of each entry.
Object *ListOf(std::initializer_list<IPTR> extra)
{
    IPTR words[16] = {MUIA_Frame, MUIV_Frame_InputList, MUIA_List_ConstructHook, MUIV_List_ConstructHook_String,
                      MUIA_List_DestructHook, MUIV_List_DestructHook_String};
    size_t n = 6;
    for (IPTR w : extra)
        words[n++] = w;
    words[n++] = TAG_DONE;
    return MUI_NewObjectA(MUIC_List, reinterpret_cast<const TagItem *>(words));
}

// A Popobject of string and a list view of list, closing on a double click.
Object *ListPopup(ActionEditBlock *block, Object *string, Object *button, Object *list, Hook *objStr)
{
    Object *listview = list ? MUI_NewObject(MUIC_Listview, MUIA_Listview_List, list) : nullptr;
    // Without a list view nobody owns the list yet, so it is disposed by itself; otherwise it goes
    // with the list view.
    if (!listview)
        MUI_DisposeObject(list);
    if (!listview || !string || !button) {
        // Takes over its arguments: when one part is missing the others are disposed here, so a
        // caller must not use them after a NULL result.
        MUI_DisposeObject(listview);
        MUI_DisposeObject(string);
        MUI_DisposeObject(button);
        return nullptr;
    }
    Object *popup = MUI_NewObject(MUIC_Popobject, MUIA_Popstring_String, string, MUIA_Popstring_Button, button,
                                  MUIA_Popobject_Object, listview, MUIA_Popobject_StrObjHook, &block->OpenHook,
                                  MUIA_Popobject_ObjStrHook, objStr, MUIA_Popobject_WindowHook, &block->WindowHook);
    // Closing with TRUE counts as a choice, and that is what makes the pop-up call objStr.
    if (popup)
        DoMethod(listview, MUIM_Notify, MUIA_Listview_DoubleClick, TRUE, popup, 2, MUIM_Popstring_Close, TRUE);
    return popup;
}

Object *PlaceholderPopup(ActionEditBlock *block, Object **field)
{
    *field = CV_MakeString(ACTION_FIELD_SIZE, nullptr);
    // The source array is the NULL-ended line table of the block, so MakeBlock must have run
    // before.
    return ListPopup(block, *field, MUI_MakeObject(MUIO_PopButton, MUII_PopUp),
                     ListOf({MUIA_List_SourceArray, reinterpret_cast<IPTR>(block->Lines)}), &block->InsertHook);
}

Object *InternalPopup(PrefsBase *base, ActionEditBlock *block, Object **string, Object **button)
{
    Object *list = ListOf({});
    // A host without a table offers an empty list.
    const HostCommand *row = base->HostBase ? base->HostBase->InternalCommands : nullptr;
    // The table ends at a row whose Name is NULL. Rows are inserted sorted, so their order in the
    // table does not matter for the list.
    for (; list && row && row->Name; ++row)
        DoMethod(list, MUIM_List_InsertSingle, row->Name, MUIV_List_Insert_Sorted);
    // Laid over the file field, so neither it nor its string area draws a
    // background of its own.
    *string = MUI_NewObject(MUIC_Rectangle, MUIA_FillArea, FALSE);
    *button = CV_MakeSmallButton("INT");
    // The string passed here is the empty rectangle, which is why the chosen name travels through
    // the hook's data and not through the pop-up's string.
    Object *popup = ListPopup(block, *string, *button, list, &block->InternalHook);
    if (popup)
        CV_SetAttr(popup, MUIA_FillArea, FALSE);
    return popup;
}

Object *FilePopup(PrefsBase *base, Object **field, bool scripts)
{
    *field = CV_MakeString(ACTION_FIELD_SIZE, nullptr);
    Object *button = MUI_MakeObject(MUIO_PopButton, MUII_PopFile);
    if (!*field || !button) {
        MUI_DisposeObject(*field);
        MUI_DisposeObject(button);
        return nullptr;
    }
    // The title belongs to the host; a NULL is replaced by "" below.
    CONST_STRPTR title = base->IHost_->Host_GetString(base->IHost_, 674);
    // For commands the two pattern tags turn into TAG_IGNORE, which skips their data and keeps one
    // argument list for both cases. Scripts start with a pattern for names ending in ".cvrx".
    return MUI_NewObject(MUIC_Popasl, MUIA_Popstring_String, *field, MUIA_Popstring_Button, button, ASLFR_TitleText,
                         title ? title : "", ASLFR_DrawersOnly, FALSE, scripts ? ASLFR_DoPatterns : TAG_IGNORE, TRUE,
                         scripts ? ASLFR_InitialPattern : TAG_IGNORE, reinterpret_cast<IPTR>("#?.cvrx"));
}

// The edges count as inside. The render info is tested before the coordinates, as an object has a
// position only while it is set up for display.
bool Inside(Object *obj, LONG x, LONG y)
{
    return obj && muiRenderInfo(obj) && x >= _left(obj) && x <= _right(obj) && y >= _top(obj) && y <= _bottom(obj);
}

// Help appears over the script's argument field alone and describes the command named in the
// script field. The whole name must match, without regard to case. The text is not allocated here,
// and NULL means no help.
CONST_STRPTR ShortHelp(PrefsBase *base, ActionEditData *d, LONG x, LONG y)
{
    if (!Inside(d->ScriptArgsField, x, y) || !base->HostBase)
        return nullptr;
    CONST_STRPTR name = Contents(d->ScriptField);
    if (!name)
        return nullptr;
    for (const HostCommand *row = base->HostBase->InternalCommands; row && row->Name; ++row)
        if (Stricmp(row->Name, name) == 0)
            return row->Help ? row->Help : base->IHost_->Host_GetString(base->IHost_, 673);
    return nullptr;
}

void SetPartsDisabled(ActionEditData *d, BOOL flag)
{
    CV_SetDisabled(d->Mode, flag);
    // The version is read from the script field, and that one answer settles the way all the parts
    // are handled.
    if (CV_GetAttr(d->ScriptField, MUIA_Version) <= 19) {
        // Older string classes do not follow their pop-up group: each part.
        for (Object *popup : {d->ScriptPopup, d->ScriptArgsPopup, d->CommandPopup, d->CommandArgsPopup}) {
            CV_SetDisabled(reinterpret_cast<Object *>(CV_GetAttr(popup, MUIA_Popstring_String)), flag);
            CV_SetDisabled(reinterpret_cast<Object *>(CV_GetAttr(popup, MUIA_Popstring_Button)), flag);
        }
        CV_SetDisabled(d->InternalButton, flag);
        CV_SetDisabled(d->PlainField, flag);
        return;
    }
    for (Object *part : {d->ScriptPopup, d->CommandPopup, d->ScriptArgsPopup, d->CommandArgsPopup,
                         d->InternalButton, d->PlainField})
        CV_SetDisabled(part, flag);
}

IPTR New(IClass *cl, Object *obj, opSet *msg)
{
    PrefsBase *base = PrefsBaseOf(cl);
    const TagItem *tags = msg->ops_AttrList;
    auto placeholders = reinterpret_cast<CONST_STRPTR>(GetTagData(MUIA_ActionEdit_Placeholders, 0, tags));
    if (!placeholders)
        return 0;
    // The block comes first because the pop-ups store pointers to its hooks and line table as they
    // are made.
    ActionEditBlock *block = MakeBlock(base, placeholders);
    if (!block)
        return 0;
    BOOL twoModes = GetTagData(MUIA_ActionEdit_TwoModes, FALSE, tags) ? TRUE : FALSE;
    block->InsertHook.h_Entry = ActionEdit_InsertPlaceholderHook;
    block->InternalHook.h_Entry = InternalCommandHookFunc;
    block->OpenHook.h_Entry = OpenHookFunc;
    block->WindowHook.h_Entry = WindowHookFunc;
    block->LayoutHook.h_Entry = ActionEdit_LayoutHook;
    for (ULONG i = 0; i < 3; ++i) {
        CONST_STRPTR label = base->IHost_->Host_GetString(base->IHost_, 1079 + LONG(i));
        block->ModeLabels[i] = label ? label : "";
    }
    // The label array needs a NULL end. Two-mode editors overwrite the third label, so the cycle
    // offers entries 0 and 1 only; the others end at index 3.
    block->ModeLabels[twoModes ? 2 : 3] = nullptr;

    // There is no instance data before the superclass has made the object, so the parts are
    // gathered here and copied over afterwards.
    ActionEditData parts{};
    Object *scriptPopup = FilePopup(base, &parts.ScriptField, true);
    // When FilePopup fails it has already disposed the field, so the hook must not keep that
    // pointer.
    block->InternalHook.h_Data = scriptPopup ? parts.ScriptField : nullptr;
    Object *scriptArgs = PlaceholderPopup(block, &parts.ScriptArgsField);
    Object *internalPopup = InternalPopup(base, block, &parts.InternalString, &parts.InternalButton);
    Object *scriptRow = nullptr;
    if (scriptPopup && internalPopup) {
        // The order of the children matters: ActionEdit_LayoutHook takes the first as the file
        // field and the second as the pop-up laid over it.
        scriptRow = MUI_NewObject(MUIC_Group, MUIA_Group_LayoutHook, &block->LayoutHook, MUIA_Group_Child,
                                  scriptPopup, MUIA_Group_Child, internalPopup);
    } else {
        // The row needs both halves, so if one is missing the other is disposed and neither
        // pointer is kept.
        MUI_DisposeObject(scriptPopup);
        MUI_DisposeObject(internalPopup);
        scriptPopup = internalPopup = nullptr;
    }
    Object *commandPopup = FilePopup(base, &parts.CommandField, false);
    if (commandPopup)
        CV_SetAttr(commandPopup, MUIA_HorizWeight, 200);
    Object *commandArgs = PlaceholderPopup(block, &parts.CommandArgsField);
    Object *plain = nullptr;
    // The plain field exists only on three-mode editors, and only when the host supplies its
    // string class.
    if (!twoModes && base->HostBase && base->HostBase->StringClass)
        plain = NewObject(base->HostBase->StringClass->mcc_Class, nullptr, MUIA_CycleChain, TRUE,
                          MUIA_String_MaxLen, ACTION_FIELD_SIZE, MUIA_Frame, MUIV_Frame_String);
    Object *rexxPage = prefspage::Row({scriptRow, MUI_NewObject(MUIC_Balance), scriptArgs});
    Object *commandPage = prefspage::Row({commandPopup, MUI_NewObject(MUIC_Balance), commandArgs});
    Object *pages = twoModes ? prefspage::Group({MUIA_Group_PageMode, TRUE}, {rexxPage, commandPage})
                             : prefspage::Group({MUIA_Group_PageMode, TRUE}, {rexxPage, commandPage, plain});
    Object *mode = pages ? prefspage::Cycle(block->ModeLabels) : nullptr;
    if (mode)
        CV_SetAttr(mode, MUIA_HorizWeight, 0);
    if (!pages || !mode) {
        MUI_DisposeObject(pages);
        MUI_DisposeObject(mode);
        // The block goes last here, after the objects that point to its hooks and labels.
        CV_FreeVecPooled(base->Pool, block);
        return 0;
    }
    // The caller's tags are chained behind the editor's own, so group attributes given to the
    // editor still reach the superclass.
    Object *self = CV_DoSuperNew(cl, obj, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, mode, MUIA_Group_Child, pages,
                                 TAG_MORE, tags);
    if (!self) {
        CV_FreeVecPooled(base->Pool, block);
        return 0;
    }
    ActionEditData *d = DataOf(cl, self);
    *d = parts;
    d->Mode = mode;
    d->Pages = pages;
    d->ScriptPopup = scriptPopup;
    d->ScriptArgsPopup = scriptArgs;
    d->CommandPopup = commandPopup;
    d->CommandArgsPopup = commandArgs;
    d->InternalPopup = internalPopup;
    d->PlainField = twoModes ? nullptr : plain;
    d->TwoModes = twoModes;
    d->Block = block;
    // This notification is added before the Update one, so the visible page follows the cycle
    // before the action is rebuilt.
    DoMethod(mode, MUIM_Notify, MUIA_Cycle_Active, MUIV_EveryTime, pages, 3, MUIM_Set, MUIA_Group_ActivePage,
             MUIV_TriggerValue);
    DoMethod(mode, MUIM_Notify, MUIA_Cycle_Active, MUIV_EveryTime, self, 1, MUIM_ActionEdit_Update);
    for (Object *field : {d->ScriptField, d->ScriptArgsField, d->CommandField, d->CommandArgsField, d->PlainField})
        if (field)
            DoMethod(field, MUIM_Notify, MUIA_String_Contents, MUIV_EveryTime, self, 1, MUIM_ActionEdit_Update);
    auto value = reinterpret_cast<CONST_STRPTR>(GetTagData(MUIA_ActionEdit_Action, 0, tags));
    // FindTagItem tells a missing tag from a NULL value: NULL is loaded as "", while a missing tag
    // loads nothing and leaves d->Action NULL until a get or an edit.
    if (FindTagItem(MUIA_ActionEdit_Action, tags))
        Load(base, d, value);
    return reinterpret_cast<IPTR>(self);
}

// The class's own attributes out of a copy of the list: the caller's list
// may go on to other objects (a group hands one list to every member).
IPTR Set(IClass *cl, Object *obj, opSet *msg)
{
    PrefsBase *base = PrefsBaseOf(cl);
    ActionEditData *d = DataOf(cl, obj);
    const TagItem *list = msg->ops_AttrList;
    size_t count = 0;
    // Counts an upper limit for the copy. Ignored and skipped items are included, although
    // NextTagItem will not return them. TAG_MORE is followed, so a chained list ends up flat in
    // the copy.
    for (const TagItem *t = list; t;) {
        if (t->ti_Tag == TAG_DONE)
            break;
        if (t->ti_Tag == TAG_MORE) {
            t = reinterpret_cast<const TagItem *>(t->ti_Data);
            continue;
        }
        ++count;
        ++t;
    }
    const size_t room = count + 1;
    auto *copy = static_cast<TagItem *>(CV_AllocVecPooled(base->Pool, ULONG(room * sizeof(TagItem))));
    // Nothing has been applied yet, so a failed allocation leaves the editor as it was.
    if (!copy)
        return 0;
    size_t n = 0;
    const TagItem *state = list;
    while (TagItem *t = NextTagItem(&state)) {
        // The item is copied before its tag is changed, so TAG_IGNORE is written to the copy
        // alone.
        copy[n] = *t;
        if (t->ti_Tag == MUIA_ActionEdit_Action) {
            Load(base, d, reinterpret_cast<CONST_STRPTR>(t->ti_Data));
            // Hidden from the superclass, since passing the attribute on is how an edit is
            // announced, and a set from the program must stay silent.
            copy[n].ti_Tag = TAG_IGNORE;
        } else if (t->ti_Tag == MUIA_Disabled) {
            // Only ghosted: what the fields hold stays.
            d->Disabled = t->ti_Data ? TRUE : FALSE;
            SetPartsDisabled(d, d->Disabled);
            // The group itself is not disabled, only its parts. OM_GET answers from d->Disabled
            // for that reason.
            copy[n].ti_Tag = TAG_IGNORE;
        }
        ++n;
    }
    // Room for this end mark is the 1 added to count: two items need three entries.
    copy[n].ti_Tag = TAG_DONE;
    copy[n].ti_Data = 0;
    opSet forward = {OM_SET, copy, msg->ops_GInfo};
    IPTR result = DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(&forward));
    CV_FreeVecPooled(base->Pool, copy);
    return result;
}

}  // namespace

IPTR ActionEdit_InsertPlaceholderHook(Hook *, APTR listview, APTR stringObj)
{
    auto *string = static_cast<Object *>(stringObj);
    auto *list = reinterpret_cast<Object *>(CV_GetAttr(static_cast<Object *>(listview), MUIA_Listview_List));
    CONST_STRPTR line = nullptr;
    if (list)
        DoMethod(list, MUIM_List_GetEntry, MUIV_List_GetEntry_Active, &line);
    if (!line || !string)
        return 0;
    char token[5];
    size_t t = 0;
    // Takes at most 3 characters up to the first space, so "%n Name" gives "%n" and, with the
    // space added next, a token of length 3. The longest token is 4 characters plus the NUL, which
    // fills the 5 bytes.
    while (t < 3 && line[t] && line[t] != ' ') {
        token[t] = line[t];
        ++t;
    }
    token[t++] = ' ';
    token[t] = 0;
    CONST_STRPTR text = Contents(string);
    if (!text)
        text = "";
    size_t length = std::strlen(text);
    // The cursor is held to the text length, so the tail copied below can never have a negative
    // size.
    size_t pos = std::min<size_t>(CV_GetAttr(string, MUIA_String_BufferPos), length);
    if (pos < ACTION_PLACEHOLDER_ROOM && length < ACTION_PLACEHOLDER_ROOM) {
        // The length is at most 249, the token 4 and the NUL 1, which makes 254 of the 255 bytes.
        char buffer[ACTION_PLACEHOLDER_ROOM + sizeof token];
        std::memcpy(buffer, text, pos);
        std::memcpy(buffer + pos, token, t);
        // The + 1 brings the NUL along. With "abc", cursor 1 and the token "%n ", the result is
        // "a%n bc".
        std::memcpy(buffer + pos + t, text + pos, length - pos + 1);
        CV_SetAttr(string, MUIA_String_Contents, reinterpret_cast<IPTR>(buffer));
    }
    // Gives the keyboard back to the field so the user can type on; a string that is not in a
    // window has nothing to activate.
    if (muiRenderInfo(string) && _win(string))
        CV_SetAttr(_win(string), MUIA_Window_ActiveObject, reinterpret_cast<IPTR>(string));
    CV_SetAttr(string, MUIA_String_BufferPos, pos + t);
    return 0;
}

IPTR ActionEdit_LayoutHook(Hook *, APTR, APTR message)
{
    auto *lm = static_cast<MUI_LayoutMsg *>(message);
    Object *children[2] = {};
    ULONG count = 0;
    APTR state = lm->lm_Children->mlh_Head;
    // Only the first two children are stored, but all are counted.
    while (Object *child = NextObject(&state))
        if (count < 2)
            children[count++] = child;
        else
            ++count;
    switch (lm->lm_Type) {
    case MUILM_MINMAX: {
        LONG width = 0, height = 0;
        APTR walk = lm->lm_Children->mlh_Head;
        while (Object *child = NextObject(&walk)) {
            const MUI_MinMax &mm = muiAreaData(child)->mad_MinMax;
            width += mm.MinWidth;
            height = std::max<LONG>(height, mm.MinHeight);
        }
        // The sum is capped at MUI_MAXMAX before it is narrowed to a WORD.
        lm->lm_MinMax.MinWidth = WORD(std::min<LONG>(width, MUI_MAXMAX));
        // All three heights are equal, so the row keeps the height of its taller child and
        // stretches in width only.
        lm->lm_MinMax.MinHeight = lm->lm_MinMax.MaxHeight = lm->lm_MinMax.DefHeight = WORD(height);
        lm->lm_MinMax.MaxWidth = lm->lm_MinMax.DefWidth = MUI_MAXMAX;
        return TRUE;
    }
    case MUILM_LAYOUT: {
        if (count < 2)
            return TRUE;
        LONG w = lm->lm_Layout.Width, h = lm->lm_Layout.Height;
        const MUI_MinMax &first = muiAreaData(children[0])->mad_MinMax;
        const MUI_MinMax &second = muiAreaData(children[1])->mad_MinMax;
        // The file field ends where the button begins. With width 300 and a button minimum of 30
        // it gets 270; with width 60 and its own minimum of 50 it gets 50 and not 30.
        LONG fw = std::max<LONG>(w - second.MinWidth, first.MinWidth);
        LONG fh = std::min<LONG>(first.MaxHeight, h);
        // A field lower than the row is centred: height 20 and a maximum of 16 put it at 2.
        MUI_Layout(children[0], 0, (h - fh) / 2, fw, fh, 0);
        // The pop-up covers the whole row; its empty string area takes the slack, which pushes the
        // button to the right edge.
        MUI_Layout(children[1], 0, 0, w, h, 0);
        return TRUE;
    }
    default:
        return MUILM_UNKNOWN;
    }
}

IPTR ActionEdit_Dispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return New(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_SET:
        return Set(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_GET: {
        auto *m = reinterpret_cast<opGet *>(msg);
        ActionEditData *d = DataOf(cl, obj);
        if (m->opg_AttrID == MUIA_ActionEdit_Action) {
            *m->opg_Storage = reinterpret_cast<IPTR>(d->Kept ? d->Kept : BuildAction(PrefsBaseOf(cl), d));
            return TRUE;
        }
        // Only the disabled state is answered here; otherwise the superclass reports its own
        // value.
        if (m->opg_AttrID == MUIA_Disabled && d->Disabled) {
            *m->opg_Storage = TRUE;
            return TRUE;
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    case MUIM_ActionEdit_Update: {
        PrefsBase *base = PrefsBaseOf(cl);
        ActionEditData *d = DataOf(cl, obj);
        FreeAction(base->Pool, &d->Kept);  // an edit: the fields hold the action now
        // When the build fails nothing is sent, so listeners do not see a NULL action.
        if (STRPTR action = BuildAction(base, d)) {
            TagItem tags[] = {{MUIA_ActionEdit_Action, reinterpret_cast<IPTR>(action)}, {TAG_DONE, 0}};
            opSet set = {OM_SET, tags, nullptr};
            // Goes to the superclass and not to the editor itself: Set would load the string back
            // into the fields and swallow the attribute, and nobody would be notified.
            DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(&set));
        }
        return 0;
    }
    case MUIM_CreateShortHelp: {
        auto *words = reinterpret_cast<IPTR *>(msg);
        // Word 0 is the method ID, and the pointer position follows as x and y.
        return reinterpret_cast<IPTR>(ShortHelp(PrefsBaseOf(cl), DataOf(cl, obj), LONG(words[1]), LONG(words[2])));
    }
    case OM_DISPOSE: {
        // The data is fetched and its buffers freed before the superclass runs, as the object and
        // its instance data are gone afterwards.
        PrefsBase *base = PrefsBaseOf(cl);
        ActionEditData *d = DataOf(cl, obj);
        FreeAction(base->Pool, &d->Action);
        FreeAction(base->Pool, &d->Kept);
        if (d->Block)
            CV_FreeVecPooled(base->Pool, d->Block);
        d->Block = nullptr;
        return DoSuperMethodA(cl, obj, msg);
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}
