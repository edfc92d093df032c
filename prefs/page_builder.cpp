// The layout vocabulary of the pages, the text and digits transfer rules
// and showing a page through the page tree.
#include "prefs/page_builder.h"

#include "support/cvmui.h"
#include "support/cvsupport.h"

#include <cstdio>
#include <cstring>

namespace prefspage {

// Never returns NULL: a number without a text gives an empty string, so the result can go straight
// into a tag list.
CONST_STRPTR Text(CVPrefsWindowData *data, LONG number)
{
    IHost *ihost = data->Base->IHost_;
    CONST_STRPTR text = ihost->Host_GetString(ihost, number);
    return text ? text : "";
}

namespace {

// Tag words enough for the largest group of any page.
constexpr size_t GROUP_WORDS = 128;

// A Group.mui of the tags, then the children between the optional first
// and last ones. Too many children for the words fails the group as a NULL
// child would, disposing them.
Object *MakeGroup(std::initializer_list<IPTR> tags1, std::initializer_list<IPTR> tags2, Object *first,
                  std::initializer_list<Object *> children, Object *last)
{
    IPTR words[GROUP_WORDS];
    size_t n = 0;
    // The count allows two words for each child, for the optional first and last ones, and for the
    // closing TAG_DONE pair. Six tag words and ten children need 6 + 24 + 2 = 32. Without tags, 61
    // children still fit.
    bool fits = tags1.size() + tags2.size() + 2 * (children.size() + 2) + 2 <= GROUP_WORDS;
    if (!fits) {
        // The group takes over its children whether or not it succeeds, so they are disposed here
        // and callers must not use them after a NULL.
        MUI_DisposeObject(first);
        for (Object *child : children)
            MUI_DisposeObject(child);
        MUI_DisposeObject(last);
        return nullptr;
    }
    for (IPTR word : tags1)
        words[n++] = word;
    for (IPTR word : tags2)
        words[n++] = word;
    auto add = [&](Object *child) {
        words[n++] = MUIA_Group_Child;
        words[n++] = reinterpret_cast<IPTR>(child);
    };
    // A NULL first or last child is left out, but a NULL in the list is passed on, which makes the
    // group fail.
    if (first)
        add(first);
    for (Object *child : children)
        add(child);
    if (last)
        add(last);
    words[n++] = TAG_DONE;
    words[n++] = 0;
    return MUI_NewObjectA(MUIC_Group, reinterpret_cast<const TagItem *>(words));
}

}  // namespace

Object *Group(std::initializer_list<IPTR> tags, std::initializer_list<Object *> children)
{
    return MakeGroup(tags, {}, nullptr, children, nullptr);
}

Object *Columns(ULONG columns, std::initializer_list<Object *> children)
{
    return Group({MUIA_Group_Columns, columns}, children);
}

Object *Row(std::initializer_list<Object *> children) { return Group({MUIA_Group_Horiz, TRUE}, children); }

// A group with a titled frame and the group background. The caller's tags come after the fixed
// ones.
Object *Framed(CVPrefsWindowData *data, LONG title, std::initializer_list<IPTR> tags,
               std::initializer_list<Object *> children)
{
    return MakeGroup({MUIA_Frame, MUIV_Frame_Group, MUIA_FrameTitle, reinterpret_cast<IPTR>(Text(data, title)),
                      MUIA_Background, MUII_GroupBack},
                     tags, nullptr, children, nullptr);
}

// Places the children between two empty rectangles, which take up the spare space above and below.
Object *Page(std::initializer_list<Object *> children)
{
    Object *above = Rect();
    Object *below = Rect();
    // MakeGroup would silently leave out a missing rectangle, so the failure is caught here and
    // everything already created is disposed.
    if (!above || !below) {
        MUI_DisposeObject(above);
        MUI_DisposeObject(below);
        for (Object *child : children)
            MUI_DisposeObject(child);
        return nullptr;
    }
    return MakeGroup({}, {}, above, children, below);
}

Object *Rect() { return MUI_NewObject(MUIC_Rectangle); }

Object *HSpace() { return MUI_MakeObject(MUIO_HSpace, 0); }

// Toggles by itself on a click, and its state is read and set through MUIA_Selected.
Object *Checkmark(BOOL selected)
{
    return MUI_NewObject(MUIC_Image, MUIA_Frame, MUIV_Frame_ImageButton, MUIA_InputMode, MUIV_InputMode_Toggle,
                         MUIA_Image_Spec, MUII_CheckMark, MUIA_Image_FreeVert, TRUE, MUIA_Selected, selected ? TRUE : FALSE,
                         MUIA_Background, MUII_ButtonBack, MUIA_ShowSelState, FALSE);
}

Object *Label(CVPrefsWindowData *data, LONG text, ULONG flags)
{
    return MUI_MakeObject(MUIO_Label, Text(data, text), flags);
}

Object *MarkLabel(CVPrefsWindowData *data, LONG text)
{
    return Label(data, text, MUIO_Label_SingleFrame | MUIO_Label_LeftAligned);
}

// MUI uses the array in place, so the entries must be NULL terminated and outlive the gadget. The
// same holds for Radio.
Object *Cycle(CONST_STRPTR *entries)
{
    return MUI_NewObject(MUIC_Cycle, MUIA_Font, MUIV_Font_Button, MUIA_Cycle_Entries, entries);
}

Object *Radio(CONST_STRPTR *entries)
{
    return MUI_NewObject(MUIC_Radio, MUIA_Radio_Entries, entries, MUIA_CycleChain, TRUE);
}

Object *PopAsl(CVPrefsWindowData *data, Object *string, Object *button, LONG title, BOOL drawersOnly,
               CONST_STRPTR help)
{
    // TAG_IGNORE makes the tag parser skip the pair, so the drawers-only tag disappears without a
    // second version of this call.
    return MUI_NewObject(MUIC_Popasl, MUIA_Popstring_String, string, MUIA_Popstring_Button, button, ASLFR_TitleText,
                         Text(data, title), drawersOnly ? ASLFR_DrawersOnly : TAG_IGNORE, TRUE, MUIA_ShortHelp, help);
}

// The length includes the terminator, so a gadget made with 80 holds 79 characters. ShowsAsLoaded
// counts on this.
Object *NewString(ULONG maxLen)
{
    return MUI_NewObject(MUIC_Newstring, MUIA_CycleChain, TRUE, MUIA_Frame, MUIV_Frame_String, MUIA_String_MaxLen,
                         maxLen);
}

// Returns the object so that it can be stored and passed on in one expression. A failed creation
// is stored as NULL.
Object *Keep(CVPrefsWindowData *data, ULONG slot, Object *obj)
{
    data->Gadgets[slot] = obj;
    return obj;
}

namespace {

// What a string gadget shows of text: its first MaxLen - 1 characters.
bool ShowsAsLoaded(Object *string, CONST_STRPTR contents, CONST_STRPTR loaded)
{
    size_t room = CV_GetAttr(string, MUIA_String_MaxLen);
    room = room ? room - 1 : 0;
    size_t length = std::strlen(loaded);
    // A text that fits must match exactly. A longer one was cut by the gadget, so its visible part
    // is compared: with a MaxLen of 4, "12345" shows as "123", and this still counts as unchanged.
    if (length <= room)
        return std::strcmp(contents, loaded) == 0;
    return std::strlen(contents) == room && std::strncmp(contents, loaded, room) == 0;
}

}  // namespace

// Stores the gadget's text only if the user changed it. Comparing with what the gadget could show
// keeps a long old text from being replaced by its shortened form.
ULONG FieldText(Object *string, CVPrefs *newPrefs, const CVPrefs *oldPrefs, STRPTR CVPrefs::*field, ULONG bit)
{
    auto contents = reinterpret_cast<CONST_STRPTR>(CV_GetAttr(string, MUIA_String_Contents));
    if (!contents)
        contents = "";
    CONST_STRPTR old = oldPrefs->*field ? oldPrefs->*field : "";
    if (ShowsAsLoaded(string, contents, old))
        return 0;
    // The copy belongs to the new record's pool. On failure the field keeps its former value.
    STRPTR copy = CV_StrDupPooled(newPrefs->Pool, contents);
    if (!copy)
        return PREFS_CHANGE_FAILED;
    newPrefs->*field = copy;
    return bit;
}

void LoadText(Object *string, CONST_STRPTR text) { CV_SetAttr(string, MUIA_String_Contents, IPTR(text ? text : "")); }

// Gadget slot first + i belongs to fields[i], so the slots must be consecutive and in the order of
// the table. LoadTexts relies on the same pairing.
ULONG FieldTexts(CVPrefsWindowData *data, ULONG first, STRPTR CVPrefs::*const *fields, ULONG count,
                 CVPrefs *newPrefs, const CVPrefs *oldPrefs, ULONG bit)
{
    ULONG bits = 0;
    for (ULONG i = 0; i < count; ++i) {
        ULONG b = FieldText(data->Gadgets[first + i], newPrefs, oldPrefs, fields[i], bit);
        // The failure value is tested before the OR, where it would mix with the change bits.
        // Fields stored before the failure stay changed in the new record.
        if (b == PREFS_CHANGE_FAILED)
            return b;
        bits |= b;
    }
    return bits;
}

void LoadTexts(CVPrefsWindowData *data, ULONG first, STRPTR CVPrefs::*const *fields, ULONG count,
               const CVPrefs *record)
{
    for (ULONG i = 0; i < count; ++i)
        LoadText(data->Gadgets[first + i], record->*fields[i]);
}

// Compares the digits as text first, so an untouched gadget is no change even when its MaxLen cut
// the number short.
ULONG FieldDigits(Object *string, CVPrefs *newPrefs, const CVPrefs *oldPrefs, ULONG CVPrefs::*field, ULONG bit)
{
    auto contents = reinterpret_cast<CONST_STRPTR>(CV_GetAttr(string, MUIA_String_Contents));
    char loaded[24];
    // The field is unsigned but printed as signed: 0xFFFFFFFF appears as "-1".
    std::snprintf(loaded, sizeof loaded, "%ld", long(LONG(oldPrefs->*field)));
    if (ShowsAsLoaded(string, contents ? contents : "", loaded))
        return 0;
    return PrefsField_Integer(string, MUIA_String_Integer, newPrefs, oldPrefs, field, bit);
}

// Sets two gadgets as opposites, so exactly one of them is selected.
void LoadPair(Object *first, Object *second, BOOL value)
{
    CV_SetAttr(first, MUIA_Selected, value ? TRUE : FALSE);
    CV_SetAttr(second, MUIA_Selected, value ? FALSE : TRUE);
}

}  // namespace prefspage

// Shows a page by activating its node in the page tree. FALSE means that the tree or page doesn't
// exist, or that no node on the two searched levels refers to the page.
BOOL PrefsWindow_ShowPage(CVPrefsWindowData *data, PrefsPageId id)
{
    Object *tree = data->PageTree;
    Object *page = data->Pages[id];
    if (!tree || !page)
        return FALSE;
    auto shows = [&](MUI_ListtreeTreeNode *tn) {
        return tn && tn->tn_User && static_cast<PageTreeNode *>(tn->tn_User)->Page == page;
    };
    // Walks the root's nodes by index on the same level. There is no count to check: the tree
    // returns NULL past the last node, and that ends the search.
    for (LONG i = 0;; ++i) {
        auto *tn = reinterpret_cast<MUI_ListtreeTreeNode *>(
            DoMethod(tree, MUIM_Listtree_GetEntry, MUIV_Listtree_GetEntry_ListNode_Root, i,
                     MUIV_Listtree_GetEntry_Flags_SameLevel));
        if (!tn)
            return FALSE;
        if (shows(tn)) {
            CV_SetAttr(tree, MUIA_Listtree_Active, reinterpret_cast<IPTR>(tn));
            return TRUE;
        }
        // Only list nodes can have children, so leaves are skipped.
        if (!(tn->tn_Flags & TNF_LIST))
            continue;
        for (LONG j = 0;; ++j) {
            auto *child = reinterpret_cast<MUI_ListtreeTreeNode *>(
                DoMethod(tree, MUIM_Listtree_GetEntry, tn, j, MUIV_Listtree_GetEntry_Flags_SameLevel));
            if (!child)
                break;
            if (shows(child)) {
                // The parent is opened first, so that the child is visible when it becomes active.
                DoMethod(tree, MUIM_Listtree_Open, MUIV_Listtree_Insert_ListNode_Root, tn, 0);
                CV_SetAttr(tree, MUIA_Listtree_Active, reinterpret_cast<IPTR>(child));
                return TRUE;
            }
        }
    }
}
