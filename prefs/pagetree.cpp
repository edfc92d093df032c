// The page tree on the left of the preferences window: one row per page,
// five groups with their pages and four single pages; choosing a row shows
// its page in the page group.
#include "prefs/prefs_private.h"

#include "graphics/graphics.h"
#include "graphics/text.h"
#include "support/cvmui.h"
#include "support/cvsupport.h"

#include <algorithm>
#include <cstring>

namespace {

// Up to this MUI version the tree does not widen group names to the widest row.
constexpr ULONG PAGETREE_PAD_UP_TO = 0x150040;

// MUIM_Listtree_Insert leads here with the user data InsertLevel passed, a pointer to the row
// words {name, page, show hook, kind}. The node returned becomes the tree node's tn_User, and a
// return of 0 makes the insertion fail.
IPTR ConstructHook(Hook *, APTR pool, APTR message)
{
    auto *row = static_cast<const IPTR *>(message);
    auto *node = static_cast<PageTreeNode *>(AllocPooled(pool, sizeof(PageTreeNode)));
    if (!node)
        return 0;
    // Pointers are stored, not the text or objects behind them: the strings, pages and hooks named
    // in a row have to outlive the tree, while the row words themselves are not needed after the
    // insertion.
    node->Name = reinterpret_cast<CONST_STRPTR>(row[0]);
    node->Page = reinterpret_cast<Object *>(row[1]);
    node->ShowHook = reinterpret_cast<Hook *>(row[2]);
    node->PadCount = 0;
    return reinterpret_cast<IPTR>(node);
}

// The pool and size must match the allocation in ConstructHook. Name, Page and ShowHook are
// borrowed and are left alone.
IPTR DestructHook(Hook *, APTR pool, APTR message)
{
    if (message)
        FreePooled(pool, message, sizeof(PageTreeNode));
    return 0;
}

IPTR DisplayHook(Hook *hook, APTR columnsPtr, APTR message)
{
    auto *base = static_cast<PrefsBase *>(hook->h_Data);
    auto **columns = static_cast<CONST_STRPTR *>(columnsPtr);
    auto *tn = static_cast<MUI_ListtreeTreeNode *>(message);
    auto *node = tn ? static_cast<PageTreeNode *>(tn->tn_User) : nullptr;
    if (!node) {
        columns[0] = "";
        return 0;
    }
    CONST_STRPTR name = node->Name ? node->Name : "";
    if (node->PadCount <= 0) {
        columns[0] = name;
        return 0;
    }
    // The column pointer is read after this hook has returned, so the padded text cannot live in a
    // local array. It is built in a buffer of the base instead, which the next padded row
    // overwrites.
    char *label = base->TreeLabel;
    // The subtraction takes the copy's result as counting the terminator, which puts the first
    // space where the terminator stood. Padding ends at PAGETREE_LABEL_MAX even if PadCount asks
    // for more.
    LONG length = CV_StrNCopy(label, name, LONG(sizeof base->TreeLabel)) - 1;
    for (LONG i = 0; i < node->PadCount && length < LONG(PAGETREE_LABEL_MAX); ++i)
        label[length++] = ' ';
    label[length] = 0;
    columns[0] = label;
    return 0;
}

// message: {active node, page group}.
IPTR ShowPageHook(Hook *, APTR, APTR message)
{
    auto *words = static_cast<IPTR *>(message);
    auto *tn = reinterpret_cast<MUI_ListtreeTreeNode *>(words[0]);
    auto *group = reinterpret_cast<Object *>(words[1]);
    // When no row is active, or there is no group, the page on display stays as it is.
    auto *node = tn ? static_cast<PageTreeNode *>(tn->tn_User) : nullptr;
    if (!node || !group)
        return 0;
    // MUI wants changes to a visible group's children bracketed by InitChange and ExitChange; the
    // group is laid out again once, at the end.
    DoMethod(group, MUIM_Group_InitChange);
    auto *list = reinterpret_cast<MinList *>(CV_GetAttr(group, MUIA_Group_ChildList));
    APTR state = list ? list->mlh_Head : nullptr;
    // NextObject moves state on to the following object before it returns this one, so removing
    // the returned member does not break the walk. Removal detaches a page without disposing of
    // it, which lets it come back later.
    while (Object *member = state ? NextObject(&state) : nullptr)
        DoMethod(group, OM_REMMEMBER, member);
    if (node->Page)
        DoMethod(group, OM_ADDMEMBER, node->Page);
    DoMethod(group, MUIM_Group_ExitChange);
    // The show hook runs last, when the page is already a member of the group.
    if (node->ShowHook)
        CallHookPkt(node->ShowHook, node->Page, nullptr);
    return 0;
}

// Position counts the root's direct children from 0. The null result after the last one is what
// ends both loops in Pad.
MUI_ListtreeTreeNode *Row(Object *tree, LONG position)
{
    return reinterpret_cast<MUI_ListtreeTreeNode *>(
        DoMethod(tree, MUIM_Listtree_GetEntry, MUIV_Listtree_GetEntry_ListNode_Root, position, 0));
}

// Group names padded with spaces to at least the widest name, in the
// font the tree has once it is set up.
void Pad(Object *obj)
{
    RastPort rp;
    InitRastPort(&rp);
    SetFont(&rp, _font(obj));
    auto width = [&](CONST_STRPTR name) {
        if (!name)
            return LONG(0);
        // A leading escape and its one-character code are not drawn, so they do not count: "\x1b"
        // "3HTML" is measured as "HTML".
        if (name[0] == 0x1b && name[1])
            name += 2;
        return LONG(TextLength(&rp, name, ULONG(std::strlen(name))));
    };
    LONG widest = 0;
    for (LONG i = 0; MUI_ListtreeTreeNode *tn = Row(obj, i); ++i)
        if (auto *node = static_cast<PageTreeNode *>(tn->tn_User))
            widest = std::max(widest, width(node->Name));
    // At least 1, because the width is a divisor below.
    LONG space = std::max(LONG(1), LONG(TextLength(&rp, " ", 1)));
    // Page rows at root level count towards the widest name, but only group rows get padding. The
    // division rounds up: with a widest name of 100 pixels, a name of 83 and a space of 8, (17 +
    // 7) / 8 gives 3 spaces, reaching 107.
    for (LONG i = 0; MUI_ListtreeTreeNode *tn = Row(obj, i); ++i) {
        auto *node = static_cast<PageTreeNode *>(tn->tn_User);
        if (node && (tn->tn_Flags & TNF_LIST))
            node->PadCount = (widest - width(node->Name) + space - 1) / space;
    }
}

// Inserts one level; *failed when a group row could not be inserted (the
// fill ends there).
MUI_ListtreeTreeNode *InsertLevel(Object *tree, const IPTR **position, IPTR parent, bool *failed)
{
    MUI_ListtreeTreeNode *last = nullptr;
    for (;;) {
        // A level is a run of rows, each followed by one word: 1 if another row of that level
        // comes next, anything else if the level ends. A group's children stand between its row
        // and that word, so position has to be shared with the recursive call.
        const IPTR *row = *position;
        *position += PAGETREE_ROW_WORDS;
        bool group = row[3] == PAGETREE_GROUP;
        auto *node = reinterpret_cast<MUI_ListtreeTreeNode *>(
            DoMethod(tree, MUIM_Listtree_Insert, "", row, parent, MUIV_Listtree_Insert_PrevNode_Tail,
                     group ? TNF_LIST : 0));
        if (node)
            last = node;
        // A page that cannot be inserted is merely left out. A failed group has no node to hang
        // its children on, so the flag is set and every enclosing level returns as well.
        if (group) {
            if (!node) {
                *failed = true;
                return last;
            }
            InsertLevel(tree, position, reinterpret_cast<IPTR>(node), failed);
            if (*failed)
                return last;
        }
        IPTR next = **position;
        ++*position;
        if (next != 1)
            return last;
    }
}

}  // namespace

Object *PageTree_Create(PrefsBase *base)
{
    // The hooks live in the base because the tree keeps using their addresses after this function
    // returns.
    base->TreeConstructHook = Hook{{nullptr, nullptr}, ConstructHook, nullptr, base};
    base->TreeDestructHook = Hook{{nullptr, nullptr}, DestructHook, nullptr, base};
    base->TreeDisplayHook = Hook{{nullptr, nullptr}, DisplayHook, nullptr, base};
    base->TreeShowPageHook = Hook{{nullptr, nullptr}, ShowPageHook, nullptr, base};
    return NewObject(base->Classes[CLASS_PAGE_TREE]->mcc_Class, nullptr, MUIA_Frame, MUIV_Frame_InputList,
                     MUIA_List_AdjustWidth, TRUE, MUIA_Listtree_DuplicateNodeName, FALSE,
                     MUIA_Listtree_ConstructHook, &base->TreeConstructHook, MUIA_Listtree_DestructHook,
                     &base->TreeDestructHook, MUIA_Listtree_DisplayHook, &base->TreeDisplayHook);
}

// Fills a tree from the words PageTree_Describe wrote. The notification comes first, so a row that
// becomes active from then on shows its page in pageGroup; MUI replaces MUIV_TriggerValue with the
// newly active node.
void PageTree_Fill(Object *tree, Object *pageGroup, const IPTR *description)
{
    PrefsBase *base = PrefsBaseOf(OCLASS(tree));
    DoMethod(tree, MUIM_Notify, MUIA_Listtree_Active, MUIV_EveryTime, MUIV_Notify_Self, 4, MUIM_CallHook,
             &base->TreeShowPageHook, MUIV_TriggerValue, pageGroup);
    // The first word says whether there are rows at all; InsertLevel expects at least one.
    if (description[0] != 1)
        return;
    const IPTR *position = description + 1;
    bool failed = false;
    InsertLevel(tree, &position, MUIV_Listtree_Insert_ListNode_Root, &failed);
}

// Writes the description InsertLevel reads. Each row takes four words and the word after it, and
// one word leads the whole: with these 26 rows words needs room for 5 * 26 + 1 = 131 entries. The
// pages must exist already, since their pointers are copied here.
void PageTree_Describe(CVPrefsWindowData *data, IPTR *words)
{
    PrefsBase *base = data->Base;
    IHost *ihost = base->IHost_;
    auto label = [&](LONG number) { return reinterpret_cast<IPTR>(ihost->Host_GetString(ihost, number)); };
    ULONG n = 0;
    // Pass false for more on the first row of a level: the leading word, or the group row before
    // it, already implies that row. A 1 there would be read as the row's text.
    auto row = [&](bool more, IPTR text, PrefsPageId page, Hook *hook, IPTR kind) {
        if (more)
            words[n++] = 1;
        words[n++] = text;
        words[n++] = reinterpret_cast<IPTR>(data->Pages[page]);
        words[n++] = reinterpret_cast<IPTR>(hook);
        words[n++] = kind;
    };
    auto end = [&] { words[n++] = 2; };
    // The hook sits in the shared base, so it refers to the window described last.
    base->ShowHooks[SHOW_RULES].h_Data = data;
    words[n++] = 1;
    row(false, label(650), PAGE_GENERAL, nullptr, PAGETREE_GROUP);
    row(false, label(651), PAGE_GENERAL_OPTIONS, nullptr, PAGETREE_PAGE);
    row(true, label(652), PAGE_PATHS, nullptr, PAGETREE_PAGE);
    row(true, label(653), PAGE_MIME_TYPES, nullptr, PAGETREE_PAGE);
    end();
    row(true, label(654), PAGE_INTERFACE, nullptr, PAGETREE_GROUP);
    row(false, label(656), PAGE_BUTTON_BAR, nullptr, PAGETREE_PAGE);
    row(true, label(1165), PAGE_TEMPLATES, nullptr, PAGETREE_PAGE);
    row(true, label(657), PAGE_ACTIONS_1, nullptr, PAGETREE_PAGE);
    row(true, label(658), PAGE_ACTIONS_2, nullptr, PAGETREE_PAGE);
    row(true, label(659), PAGE_MENUS, nullptr, PAGETREE_PAGE);
    end();
    // The literal is split because a hex escape takes in every hex digit that follows, and the 3
    // would become part of it.
    row(true, reinterpret_cast<IPTR>("\x1b" "3HTML"), PAGE_HTML, nullptr, PAGETREE_GROUP);
    row(false, label(660), PAGE_FONTS, nullptr, PAGETREE_PAGE);
    row(true, label(661), PAGE_HTML_OPTIONS, nullptr, PAGETREE_PAGE);
    row(true, label(1107), PAGE_HTML_EXTRAS, nullptr, PAGETREE_PAGE);
    end();
    row(true, label(640), PAGE_SECURITY, nullptr, PAGETREE_GROUP);
    row(false, label(785), PAGE_CA_CERTS, &base->ShowHooks[SHOW_CA_CERTS], PAGETREE_PAGE);
    row(true, label(786), PAGE_USER_CERTS, &base->ShowHooks[SHOW_USER_CERTS], PAGETREE_PAGE);
    row(true, label(1082), PAGE_CIPHERS, &base->ShowHooks[SHOW_CIPHERS], PAGETREE_PAGE);
    end();
    row(true, label(663), PAGE_NETWORK, nullptr, PAGETREE_GROUP);
    row(false, label(664), PAGE_PROXY, nullptr, PAGETREE_PAGE);
    row(true, label(665), PAGE_MAIL, nullptr, PAGETREE_PAGE);
    row(true, label(1111), PAGE_NETWORK_OPTIONS, nullptr, PAGETREE_PAGE);
    end();
    row(true, label(666), PAGE_CACHE, nullptr, PAGETREE_PAGE);
    row(true, label(667), PAGE_USER_DETAILS, nullptr, PAGETREE_PAGE);
    row(true, label(668), PAGE_RULES, &base->ShowHooks[SHOW_RULES], PAGETREE_PAGE);
    row(true, label(1263), PAGE_PROFILES, nullptr, PAGETREE_PAGE);
    end();
}

// Handles setup on the MUI versions that need padding and passes everything else straight to the
// superclass. A failed setup is returned without measuring.
IPTR PageTree_Dispatcher(IClass *cl, Object *obj, Msg msg)
{
    if (msg->MethodID != MUIM_Setup || PrefsBaseOf(cl)->MUIVersion > PAGETREE_PAD_UP_TO)
        return DoSuperMethodA(cl, obj, msg);
    // The font exists once the superclass is set up: measure after it.
    IPTR result = DoSuperMethodA(cl, obj, msg);
    if (result)
        Pad(obj);
    return result;
}

IPTR RuleListPage_RefreshProfileCycle(Hook *hook, APTR, APTR)
{
    auto *data = static_cast<CVPrefsWindowData *>(hook->h_Data);
    (void)data;  // the rule list page refreshes its profile cycle from it
    return 0;
}
