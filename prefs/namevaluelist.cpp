// The name/value list: a list of named action strings that takes rows
// dragged in from any object able to say what its active value is, and the
// storage the list pages' hooks share.
#include "prefs/lists_private.h"

#include "support/cvmui.h"
#include "support/cvsupport.h"

#include <cstring>

namespace {

// Falls back to an empty string when there is no host or it has no text for the number, so callers
// can store the result in a display column without a check.
CONST_STRPTR Text(PrefsBase *base, LONG number)
{
    IHost *ihost = base->IHost_;
    CONST_STRPTR text = ihost ? ihost->Host_GetString(ihost, number) : nullptr;
    return text ? text : "";
}

// Upper case letters lie 0x20 below their lower case forms in both halves of Latin-1, so 0xC4
// becomes 0xE4.
UBYTE FoldLatin1(UBYTE c)
{
    if (c >= 'A' && c <= 'Z')
        return UBYTE(c + 0x20);
    // 0xD7 is the multiplication sign, which sits among the capitals but has no lower case form.
    // 0xDF lies just past the range and stays as it is.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return UBYTE(c + 0x20);
    return c;
}

// Views a method message as plain words: word 0 is the method ID, and for the drag methods word 1
// is the source object.
const IPTR *Words(Msg msg) { return reinterpret_cast<const IPTR *>(msg); }

}  // namespace

// Orders names without regard to case, and NULL counts as an empty string. The sign comes from the
// first differing folded byte: "a" against "B" gives 0x61 - 0x62 = -1. A prefix sorts first, since
// its terminator 0 is below any other byte.
LONG NameValue_Compare(CONST_STRPTR a, CONST_STRPTR b)
{
    auto *x = reinterpret_cast<const UBYTE *>(a ? a : "");
    auto *y = reinterpret_cast<const UBYTE *>(b ? b : "");
    for (;; ++x, ++y) {
        UBYTE p = FoldLatin1(*x), q = FoldLatin1(*y);
        if (p != q)
            return LONG(p) - LONG(q);
        // Both bytes are equal here, so a zero means both strings end together. Unequal lengths
        // have already returned above, which keeps the loop from running past either terminator.
        if (!p)
            return 0;
    }
}

void NameValue_Fill(NameValueEntry *entry, CONST_STRPTR name, CONST_STRPTR value)
{
    CV_StrNCopy(entry->Name, name ? name : "", sizeof entry->Name);
    CV_StrNCopy(entry->Value, value ? value : "", sizeof entry->Value);
}

// Creates the shared hook storage on first use and returns the same block afterwards. Both the
// list class and the pages call it, so whichever comes first does the setup. NULL means the
// allocation failed, and a later call tries again.
ListPagesState *ListPages_State(PrefsBase *base)
{
    if (base->ListPages)
        return base->ListPages;
    auto *st = static_cast<ListPagesState *>(AllocVec(sizeof(ListPagesState), MEMF_CLEAR));
    if (!st)
        return nullptr;
    st->Base = base;
    using Entry = IPTR (*)(Hook *, APTR, APTR);
    constexpr Entry kList[NVL_HOOKS] = {NameValueList_ConstructHook, NameValueList_DestructHook,
                                        NameValueList_CompareHook, NameValueList_DisplayHook};
    // The list class's own hooks carry the base in h_Data, while the page and template hooks below
    // carry the state block. A hook function must cast h_Data to match the table it is entered in.
    for (ULONG i = 0; i < NVL_HOOKS; ++i)
        st->ListHooks[i] = Hook{{nullptr, nullptr}, kList[i], nullptr, base};
    for (ULONG page = 0; page < 2; ++page) {
        // Each action page gets its own copy of the same hook functions, so that a hook's address
        // alone tells which page it belongs to.
        ActionPageState &a = st->Actions[page];
        a.First = page ? ACTIONS2_LIST : ACTIONS1_LIST;
        a.Second = page;
        constexpr Entry kPage[ACT2_HOOKS] = {ActionListPage_ActiveHook, ActionListPage_AddHook,
                                             ActionListPage_EditHook, ActionList2Page_DisplayHook,
                                             ActionList2Page_CompareHook};
        for (ULONG i = 0; i < ACT2_HOOKS; ++i)
            a.Hooks[i] = Hook{{nullptr, nullptr}, kPage[i], nullptr, st};
    }
    constexpr Entry kTemplates[TPL_HOOKS] = {
        TemplateListPage_ConstructHook, TemplateListPage_DestructHook, TemplateListPage_DisplayHook,
        TemplateListPage_ActiveHook,    TemplateListPage_AddHook,      TemplateListPage_RemoveHook,
        TemplateListPage_EditHook,      TemplateListPage_InsertPlaceholderHook};
    for (ULONG i = 0; i < TPL_HOOKS; ++i)
        st->TemplateHooks[i] = Hook{{nullptr, nullptr}, kTemplates[i], nullptr, st};
    // The block is attached to the base only once every hook is filled in.
    base->ListPages = st;
    return st;
}

// The hooks live inside this block and the list objects refer to them by address, so the objects
// must be disposed before this runs. Clearing the pointer lets ListPages_State build a new block
// later.
void ListPages_FreeState(PrefsBase *base)
{
    FreeVec(base->ListPages);
    base->ListPages = nullptr;
}

// ---------------------------------------------------------------- hooks

IPTR NameValueList_ConstructHook(Hook *, APTR pool, APTR entry)
{
    // The list keeps this copy rather than the caller's entry, which is why callers can fill one
    // scratch entry, insert it and free it. Returning 0 makes the list refuse the row.
    auto *copy = static_cast<NameValueEntry *>(CV_AllocVecPooled(pool, sizeof(NameValueEntry)));
    if (!copy)
        return 0;
    auto *from = static_cast<const NameValueEntry *>(entry);
    NameValue_Fill(copy, from ? from->Name : "", from ? from->Value : "");
    return reinterpret_cast<IPTR>(copy);
}

IPTR NameValueList_DestructHook(Hook *, APTR pool, APTR entry)
{
    if (entry)
        CV_FreeVecPooled(pool, entry);
    return 0;
}

IPTR NameValueList_CompareHook(Hook *, APTR a, APTR b)
{
    auto *x = static_cast<const NameValueEntry *>(a);
    auto *y = static_cast<const NameValueEntry *>(b);
    return IPTR(NameValue_Compare(x ? x->Name : "", y ? y->Name : ""));
}

IPTR NameValueList_DisplayHook(Hook *hook, APTR columns, APTR entry)
{
    auto **out = static_cast<CONST_STRPTR *>(columns);
    auto *row = static_cast<const NameValueEntry *>(entry);
    // MUI asks for the title row by passing a NULL entry. The two columns filled here match the
    // two that the "BAR," format defines.
    if (!row) {
        auto *base = static_cast<PrefsBase *>(hook->h_Data);
        out[0] = Text(base, 356);
        out[1] = Text(base, 358);
    } else {
        out[0] = row->Name;
        out[1] = row->Value;
    }
    return 0;
}

// ---------------------------------------------------------------- class

IPTR NameValueList_DragDrop(IClass *cl, Object *obj, Msg msg)
{
    auto *source = reinterpret_cast<Object *>(Words(msg)[1]);
    // A drag within the list is a reordering, which the superclass handles.
    if (source == obj)
        return DoSuperMethodA(cl, obj, msg);
    IPTR value = 0, named = 0;
    // Only an object that answers this attribute can supply a row. An answer of NULL still passes,
    // and NameValue_Fill turns it into an empty value.
    if (!source || !GetAttr(MUIA_NameValueList_ActiveValue, source, &value))
        return 0;
    // The name is optional: a source that doesn't answer, or answers NULL, gives the new row a
    // default text.
    CONST_STRPTR name = GetAttr(MUIA_NameValueList_ActiveEntry, source, &named) && named
                            ? reinterpret_cast<CONST_STRPTR>(named)
                            : Text(PrefsBaseOf(cl), 68);
    // Too large for a stack frame on every target: a row of the list's own pool.
    auto *pool = reinterpret_cast<APTR>(CV_GetAttr(obj, MUIA_List_Pool));
    auto *entry = static_cast<NameValueEntry *>(pool ? CV_AllocVecPooled(pool, sizeof(NameValueEntry)) : nullptr);
    if (!entry)
        return 0;
    NameValue_Fill(entry, name, reinterpret_cast<CONST_STRPTR>(value));
    // The cast to a signed type makes a missing drop mark show up as negative, and the row then
    // goes to the bottom. Mark 0 is a valid position and inserts at the top.
    auto mark = LONG(CV_GetAttr(obj, MUIA_List_DropMark));
    IPTR position = mark >= 0 ? IPTR(mark) : MUIV_List_Insert_Bottom;
    IPTR before = CV_GetAttr(obj, MUIA_List_Entries);
    DoMethod(obj, MUIM_List_InsertSingle, entry, position);
    // A row refused by the construct hook adds nothing, so growth of the entry count is the test
    // for success. Without it the old insert position could activate an unrelated row.
    bool inserted = CV_GetAttr(obj, MUIA_List_Entries) > before;
    CV_FreeVecPooled(pool, entry);
    if (inserted)
        CV_SetAttr(obj, MUIA_List_Active, CV_GetAttr(obj, MUIA_List_InsertPosition));
    return 0;
}

IPTR NameValueList_Dispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        ListPagesState *st = ListPages_State(PrefsBaseOf(cl));
        if (!st)
            return 0;
        auto *m = reinterpret_cast<opSet *>(msg);
        // The caller's attributes follow through TAG_MORE, which also ends this tag list. The
        // second action page passes its own display and compare hooks that way.
        return reinterpret_cast<IPTR>(CV_DoSuperNew(
            cl, obj, MUIA_Frame, MUIV_Frame_InputList, MUIA_List_ConstructHook, &st->ListHooks[NVL_HOOK_CONSTRUCT],
            MUIA_List_DestructHook, &st->ListHooks[NVL_HOOK_DESTRUCT], MUIA_List_CompareHook,
            &st->ListHooks[NVL_HOOK_COMPARE], MUIA_List_DisplayHook, &st->ListHooks[NVL_HOOK_DISPLAY],
            MUIA_List_Format, "BAR,", MUIA_List_Title, TRUE, MUIA_List_DragSortable, TRUE, TAG_MORE,
            m->ops_AttrList));
    }
    case OM_GET: {
        auto *m = reinterpret_cast<opGet *>(msg);
        // Returning FALSE tells GetAttr that the attribute is not supported.
        if (m->opg_AttrID == MUIA_NameValueList_Unanswered)
            return FALSE;
        if (m->opg_AttrID == MUIA_NameValueList_ActiveEntry || m->opg_AttrID == MUIA_NameValueList_ActiveValue) {
            // The pointers handed out lead into the active row itself, so they hold only while
            // that row exists. With no active row the get fails. ActiveEntry gives the row's own
            // address, which NameValueList_DragDrop reads as a string: Name has to stay the first
            // member of NameValueEntry.
            NameValueEntry *entry = nullptr;
            DoMethod(obj, MUIM_List_GetEntry, MUIV_List_GetEntry_Active, &entry);
            if (!entry)
                return FALSE;
            *m->opg_Storage = m->opg_AttrID == MUIA_NameValueList_ActiveEntry ? reinterpret_cast<IPTR>(entry)
                                                                              : reinterpret_cast<IPTR>(entry->Value);
            return TRUE;
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    case MUIM_DragQuery: {
        auto *source = reinterpret_cast<Object *>(Words(msg)[1]);
        IPTR value = 0;
        // The query asks for the same attribute that the drop needs, so what is accepted here can
        // be read there. The superclass decides about everything else, including this list itself
        // when it has no active row.
        if (source && GetAttr(MUIA_NameValueList_ActiveValue, source, &value))
            return MUIV_DragQuery_Accept;
        return DoSuperMethodA(cl, obj, msg);
    }
    case MUIM_DragDrop:
        return NameValueList_DragDrop(cl, obj, msg);
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}
