// The fonts page: the record's font sets as a tree of sets and their seven
// sizes, the buttons that make, copy, remove and fill sets, the register
// with the font requesters and the samples, and three further fields.
#include "prefs/fonts_private.h"

#include "support/cvmui.h"
#include "support/cvsupport.h"

#include <cstring>

namespace {

using TreeNode = MUI_ListtreeTreeNode;

// Fonts_ToPrefs ORs these bits together to report what differs from the old record. BIT_FONTS
// contains BIT_SECOND (0xC0 = 0x80 | 0x40), so a changed set name, first font or set count raises
// both bits, while a changed family or second font raises 0x40 alone.
constexpr ULONG BIT_DIRECTORY = 0x2;
constexpr ULONG BIT_SECOND = 0x40;
constexpr ULONG BIT_FONTS = 0xC0;

// A string holds one character less than its maximum.
constexpr ULONG SPEC_MAXLEN = FONTSPEC_BYTES;
constexpr ULONG CHOICE_TEXT_MAXLEN = 31;

// MakeState puts the state into h_Data of each hook in st->Hooks. A hook set up elsewhere without
// that pointer must not reach the functions that call this.
FontsPageState *StateOf(Hook *hook) { return static_cast<FontsPageState *>(hook->h_Data); }

// A missing text comes back as "" and never as NULL, so callers use the result directly as a
// column text, a title or a %s argument.
CONST_STRPTR Text(FontsPageState *st, LONG number)
{
    IHost *ihost = st->Base->IHost_;
    CONST_STRPTR text = ihost->Host_GetString(ihost, number);
    return text ? text : "";
}

CONST_STRPTR OrEmpty(CONST_STRPTR text) { return text ? text : ""; }

// Accepts NULL, so the results of Child, Active and SetOf can be passed straight in and callers
// need only test the entry they get back.
FontListEntry *EntryOf(TreeNode *node) { return node ? static_cast<FontListEntry *>(node->tn_User) : nullptr; }

// Position counts from 0 among the direct children of list. The result is NULL past the last
// child, and Fonts_ToPrefs relies on that to count the sets.
TreeNode *Child(Object *tree, IPTR list, LONG position)
{
    return reinterpret_cast<TreeNode *>(
        DoMethod(tree, MUIM_Listtree_GetEntry, list, position, MUIV_Listtree_GetEntry_Flags_SameLevel));
}

// NULL when no line is active; the hooks below all have to cope with that.
TreeNode *Active(FontsPageState *st) { return reinterpret_cast<TreeNode *>(CV_GetAttr(st->Tree, MUIA_Listtree_Active)); }

// The set a node belongs to (itself for a set node).
TreeNode *SetOf(FontsPageState *st, TreeNode *node)
{
    // A NULL node gives a NULL entry and so comes straight back as NULL. Only a size node needs
    // the step up to its parent.
    FontListEntry *entry = EntryOf(node);
    if (!entry || entry->IsSet)
        return node;
    return reinterpret_cast<TreeNode *>(
        DoMethod(st->Tree, MUIM_Listtree_GetEntry, reinterpret_cast<IPTR>(node), MUIV_Listtree_GetEntry_Position_Parent, 0));
}

TreeNode *Insert(FontsPageState *st, FontListEntry *entry, IPTR list, UWORD flags)
{
    // The node name stays empty because the display hook builds the columns from the entry alone.
    // The construct hook copies the entry, so callers may pass a local variable.
    return reinterpret_cast<TreeNode *>(DoMethod(st->Tree, MUIM_Listtree_Insert, "", entry, list,
                                                 MUIV_Listtree_Insert_PrevNode_Tail, flags));
}

void SizeLabel(FontsPageState *st, FontListEntry *entry, LONG size)
{
    // Only sizes 1, 3 and 7 carry a suffix from the host's texts; size 2, for example, is labelled
    // just "2".
    CONST_STRPTR suffix = size == 1 ? Text(st, 694) : size == 3 ? Text(st, 695) : size == 7 ? Text(st, 696) : "";
    CV_SNPrintf(entry->Label, sizeof entry->Label, "%ld%s", size, suffix);
}

// A set node with its seven sizes at the root's end; fonts (fourteen texts,
// first then second, or NULL: empty) fill the sizes. On a failed insert the
// half-built set goes again: a set without all its sizes cannot be stored.
TreeNode *InsertSet(FontsPageState *st, const FontListEntry &set, CONST_STRPTR const *first, CONST_STRPTR const *second)
{
    // Insert takes a non-const entry, hence the local copy. TNF_LIST on the next line is what lets
    // the node take children.
    FontListEntry entry = set;
    TreeNode *node = Insert(st, &entry, MUIV_Listtree_Insert_ListNode_Root, TNF_LIST);
    if (!node)
        return nullptr;
    for (LONG j = 1; j <= FONTSET_SIZES; ++j) {
        // The cleared IsSet marks this as a size node, which SetOf and the hooks test. Kind and
        // Family are copied in once, but a later family edit changes only the set's own entry, so
        // read Family from the set and not from a size.
        FontListEntry size = {};
        size.Kind = set.Kind;
        size.Family = set.Family;
        SizeLabel(st, &size, j);
        CV_StrNCopy(size.FirstFont, first ? OrEmpty(first[j - 1]) : "", sizeof size.FirstFont);
        CV_StrNCopy(size.SecondFont, second ? OrEmpty(second[j - 1]) : "", sizeof size.SecondFont);
        if (!Insert(st, &size, reinterpret_cast<IPTR>(node), 0)) {
            // Removing the list node takes the sizes inserted so far with it, so nothing has to be
            // removed one by one.
            DoMethod(st->Tree, MUIM_Listtree_Remove, MUIV_Listtree_Insert_ListNode_Root, node, 0);
            return nullptr;
        }
    }
    return node;
}

void PushSample(FontsPageState *st, ULONG which, CONST_STRPTR spec)
{
    // The sample gets a pointer, and a pushed method may run after the tree entry has been edited
    // or freed. The text is therefore copied into the state first. Each sample has one buffer, so
    // a second push before the first has run makes both show the newer text.
    CV_StrNCopy(st->Pending[which], spec, sizeof st->Pending[which]);
    Object *app = st->Base->Application;
    if (app)
        DoMethod(app, MUIM_CVApplication_PushMethod, st->Sample[which], 3, MUIM_Set, MUIA_FontSample_Font,
                 st->Pending[which]);
    else
        CV_SetAttr(st->Sample[which], MUIA_FontSample_Font, reinterpret_cast<IPTR>(st->Pending[which]));
}

// Newer string classes ghost the whole pop-up; older ones need the string
// and the button ghosted one by one.
void DisableFirstPop(FontsPageState *st, IPTR flag)
{
    if (CV_GetAttr(st->FirstString, MUIA_Version) > 19) {
        CV_SetDisabled(st->FirstPop, flag);
    } else {
        CV_SetDisabled(st->FirstString, flag);
        CV_SetDisabled(st->FirstButton, flag);
    }
}

// After a load that could not hold every set, nothing may edit the sets:
// what the page shows is not what the record holds.
void LockEditing(FontsPageState *st)
{
    // This has to run after whatever enables the gadgets, which is why Fonts_ActiveHook calls it
    // last on both of its paths. The tree itself stays usable, so the sets can still be looked
    // through.
    CV_SetDisabled(st->SetName, TRUE);
    for (Object *button : st->Buttons)
        CV_SetDisabled(button, TRUE);
    CV_SetDisabled(st->Family, TRUE);
    DisableFirstPop(st, TRUE);
}

// Entries are edited in place, which the tree does not notice, so a changed line has to be redrawn
// by hand. The line is a list line number or MUIV_List_Redraw_Active.
void RedrawLine(FontsPageState *st, IPTR line) { DoMethod(st->Tree, MUIM_List_Redraw, line); }

// The digits after the first '/' of text, or fallback when no digit follows.
LONG SizeAfterSlash(CONST_STRPTR text, LONG fallback, bool leadingToo)
{
    // With fallback 30, "Times/24" gives 24 and "Times/x" gives 30. A bare "24" gives 24 only with
    // leadingToo set. Leading digits count only when there is no slash at all, so "24/x" still
    // gives the fallback.
    CONST_STRPTR slash = std::strchr(text, '/');
    if (slash)
        return slash[1] >= '0' && slash[1] <= '9' ? FontSpec_Number(slash + 1) : fallback;
    if (leadingToo && text[0] >= '0' && text[0] <= '9')
        return FontSpec_Number(text);
    return fallback;
}

// base with every run of digits after its first '/' replaced by size, cut
// to fit out.
void RewriteSize(CONST_STRPTR base, LONG size, char *out, ULONG bytes)
{
    // With size 12, "Times/7" becomes "Times/12", "Times/7/9" becomes "Times/12/12", and
    // "Topaz8/11" becomes "Topaz8/12" because digits before the slash are kept. A text without a
    // slash is copied unchanged; no size is added to it.
    char number[16];
    CV_SNPrintf(number, sizeof number, "%ld", size);
    ULONG at = 0;
    bool afterSlash = false;
    auto put = [&](char c) {
        // One byte stays free for the terminator, so bytes must be at least 1. Characters that do
        // not fit are dropped while the loop runs on to the end of base.
        if (at + 1 < bytes)
            out[at++] = c;
    };
    for (CONST_STRPTR p = base; *p;) {
        if (afterSlash && *p >= '0' && *p <= '9') {
            // The whole run of digits is skipped before the number is written once; otherwise
            // "/24" would get the new size twice.
            while (*p >= '0' && *p <= '9')
                ++p;
            for (const char *n = number; *n; ++n)
                put(*n);
            continue;
        }
        if (*p == '/')
            afterSlash = true;
        put(*p++);
    }
    out[at] = 0;
}

LONG Nearest(PrefsBase *base, const AvailFontsHeader *fonts, CONST_STRPTR name, LONG size)
{
    // AvailFontsEntries wants a non-const header; nothing is written through it.
    auto *header = const_cast<AvailFontsHeader *>(fonts);
    const struct AvailFonts *entries = AvailFontsEntries(header);
    LONG best = size;
    // A negative distance means that no entry of this name has been seen yet. If none ever is,
    // best still holds the requested size and the caller gets it back unchanged.
    LONG bestDistance = -1;
    for (ULONG i = 0; i < fonts->afh_NumEntries; ++i) {
        const TextAttr &attr = entries[i].af_Attr;
        // The comparison ignores case but needs the full name, so name must have the same form as
        // the names AvailFonts lists.
        if (!attr.ta_Name || base->IUtility_->Stricmp(base->IUtility_, attr.ta_Name, name) != 0)
            continue;
        LONG distance = LONG(attr.ta_YSize) - size;
        if (distance < 0)
            distance = -distance;
        // The strict comparison keeps the earlier entry on a tie: for size 12 with 11 and then 13
        // listed, the result is 11.
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = attr.ta_YSize;
        }
    }
    return best;
}

// The installed fonts, or NULL. The application sleeps while they are read.
AvailFontsHeader *ReadFonts(FontsPageState *st)
{
    IDiskfont *diskfont = st->Base->IDiskfont_;
    Object *app = st->Base->Application;
    if (!diskfont)
        return nullptr;
    if (app)
        CV_SetAttr(app, MUIA_Application_Sleep, TRUE);
    LONG bytes = 4096;
    auto *buffer = static_cast<STRPTR>(AllocVec(ULONG(bytes), MEMF_ANY));
    while (buffer) {
        // AvailFonts returns how many bytes were missing, or 0 when the list fitted. With 1500
        // missing from 4096, the next try uses 5596 bytes. The call is repeated until it fits,
        // since the list may have grown between two calls. The old contents are of no use, so the
        // buffer is freed before the larger one is allocated.
        LONG missing = diskfont->AvailFonts(diskfont, buffer, bytes, AFF_MEMORY | AFF_DISK);
        if (missing <= 0)
            break;
        FreeVec(buffer);
        bytes += missing;
        buffer = static_cast<STRPTR>(AllocVec(ULONG(bytes), MEMF_ANY));
    }
    // Sleep calls nest, so the one above must be matched exactly once. Success and a failed
    // allocation both leave the loop and pass here; do not return from inside the loop.
    if (app)
        CV_SetAttr(app, MUIA_Application_Sleep, FALSE);
    // The caller frees this with FreeVec. The names in the entries point into the same buffer, so
    // it has to stay until the last lookup is done.
    return reinterpret_cast<AvailFontsHeader *>(buffer);
}

}  // namespace

// ---------------------------------------------------------------- fill sizes

void FontFill_Compute(PrefsBase *base, CONST_STRPTR size1, CONST_STRPTR size7, const AvailFontsHeader *fonts,
                      char out[6][FONTSPEC_BYTES])
{
    CONST_STRPTR first = size1 ? size1 : "Times/7";
    LONG min = SizeAfterSlash(first, 7, false);
    // Size 7 may be a bare number, so a user can type just "30" there before filling; size 1 needs
    // the slash.
    LONG max = SizeAfterSlash(OrEmpty(size7), 30, true);
    char name[FONTSAMPLE_NAME_BYTES];
    TextAttr attr;
    FontSpec_Parse(first, name, sizeof name, &attr);
    // out[k - 1] receives the text for size k + 1; size 1 is the input and is not written.
    for (LONG k = 1; k <= 6; ++k) {
        LONG size = max;
        if (k < 6) {
            // The steps run evenly from min to max, and the + 3 rounds to the nearest whole size.
            // From 7 to 30, k = 1 gives 7 + 26 / 6 = 11, followed by 15, 19, 22 and 26. The last
            // one, k = 6, is max itself and is not matched to the installed fonts.
            size = min + (k * (max - min) + 3) / 6;
            if (fonts)
                size = Nearest(base, fonts, name, size);
        }
        RewriteSize(first, size, out[k - 1], FONTSPEC_BYTES);
    }
}

// ---------------------------------------------------------------- hooks

IPTR Fonts_ConstructHook(Hook *, APTR pool, APTR message)
{
    // The entry holds its texts in its own arrays, so a plain assignment copies it completely. The
    // returned pointer becomes the node's tn_User, which EntryOf reads.
    auto *entry = static_cast<FontListEntry *>(AllocPooled(pool, sizeof(FontListEntry)));
    if (entry)
        *entry = *static_cast<const FontListEntry *>(message);
    return reinterpret_cast<IPTR>(entry);
}

IPTR Fonts_DestructHook(Hook *, APTR pool, APTR message)
{
    // FreePooled needs the size that was allocated, so this sizeof must stay in step with
    // Fonts_ConstructHook.
    if (message)
        FreePooled(pool, message, sizeof(FontListEntry));
    return 0;
}

IPTR Fonts_DisplayHook(Hook *hook, APTR columnsPtr, APTR message)
{
    FontsPageState *st = StateOf(hook);
    auto **columns = static_cast<CONST_STRPTR *>(columnsPtr);
    auto *node = static_cast<TreeNode *>(message);
    // A NULL message asks for the title line, which the tree shows because it was created with
    // MUIA_List_Title.
    if (!node) {
        columns[0] = Text(st, 775);
        columns[1] = Text(st, 776);
        columns[2] = Text(st, 777);
        return 0;
    }
    FontListEntry *entry = EntryOf(node);
    columns[0] = columns[1] = columns[2] = "";
    if (!entry)
        return 0;
    if (!entry->IsSet) {
        columns[0] = entry->Label;
        columns[1] = entry->FirstFont;
        columns[2] = entry->SecondFont;
        return 0;
    }
    // Kinds 1 and 2 are the record's first two sets. Their name goes into a text from the host
    // that serves as the format string, so texts 965 and 966 must hold exactly one %s. Without a
    // name, a fixed text stands in.
    if (entry->Kind == 1 || entry->Kind == 2) {
        if (!entry->Name[0]) {
            columns[0] = Text(st, entry->Kind == 1 ? 1077 : 967);
        } else {
            // The tree reads the columns after this hook has returned, so the text cannot be built
            // on the stack. One buffer is enough, since only this column uses it and each line is
            // drawn before the next is asked for.
            CV_SNPrintf(st->Display, sizeof st->Display, Text(st, entry->Kind == 1 ? 965 : 966), entry->Name);
            columns[0] = st->Display;
        }
    } else {
        columns[0] = entry->Name;
    }
    return 0;
}

// Runs on a change of the active line, and is also called directly after a load and after filling
// sizes. It takes everything from the tree and ignores its other arguments, so such calls may pass
// NULL.
IPTR Fonts_ActiveHook(Hook *hook, APTR, APTR)
{
    FontsPageState *st = StateOf(hook);
    TreeNode *node = Active(st);
    FontListEntry *entry = EntryOf(node);
    if (!entry) {
        CV_SetDisabled(st->SetName, TRUE);
        CV_SetDisabled(st->Buttons[FONTS_REMOVE], TRUE);
        CV_SetDisabled(st->Buttons[FONTS_COPY], TRUE);
        CV_SetDisabled(st->Buttons[FONTS_FILL], TRUE);
        CV_SetDisabled(st->Buttons[FONTS_FILL_INSTALLED], TRUE);
        DisableFirstPop(st, TRUE);
        if (st->Incomplete)
            LockEditing(st);
        return 0;
    }
    CV_SetDisabled(st->SetName, FALSE);
    CV_SetDisabled(st->Buttons[FONTS_COPY], FALSE);
    CV_SetDisabled(st->Buttons[FONTS_FILL], FALSE);
    CV_SetDisabled(st->Buttons[FONTS_FILL_INSTALLED], FALSE);
    // Kept now because entry is switched to the parent set further down, after which IsSet would
    // no longer tell what was clicked.
    bool sizeNode = !entry->IsSet;
    if (sizeNode) {
        // Without notifying: the edit hooks would store the texts back.
        CV_SetAttrNoNotify(st->FirstString, MUIA_String_Contents, reinterpret_cast<IPTR>(entry->FirstFont));
        CV_SetAttrNoNotify(st->SecondString, MUIA_String_Contents, reinterpret_cast<IPTR>(entry->SecondFont));
        PushSample(st, 0, entry->FirstFont);
        PushSample(st, 1, entry->SecondFont);
        // From here on entry is the set, so name, family and Kind come from it even when one of
        // its sizes is active.
        entry = EntryOf(SetOf(st, node));
    }
    if (entry) {
        CV_SetAttrNoNotify(st->SetName, MUIA_String_Contents, reinterpret_cast<IPTR>(entry->Name));
        // The first two sets cannot be removed because Fonts_FromPrefs gives out Kind by position.
        // If the first one went, the second would be stored in its place and load as Kind 1.
        CV_SetDisabled(st->Buttons[FONTS_REMOVE], entry->Kind == 1 || entry->Kind == 2);
        CV_SetAttrNoNotify(st->Family, MUIA_Cycle_Active, entry->Family);
    }
    // A set line has no font of its own, so the first font can be edited only while a size is
    // active.
    DisableFirstPop(st, sizeNode ? FALSE : TRUE);
    if (st->Incomplete)
        LockEditing(st);
    return 0;
}

IPTR Fonts_EditHook(Hook *hook, APTR, APTR message)
{
    FontsPageState *st = StateOf(hook);
    // The message points to the argument given to Notify when the page was made: 0 and 1 for the
    // first and second font, 2 for the family, 3 for the set name.
    auto which = *static_cast<const IPTR *>(message);
    TreeNode *node = Active(st);
    FontListEntry *entry = EntryOf(node);
    if (!entry)
        return 0;
    switch (which) {
    case 0:
    case 1: {
        if (entry->IsSet)
            return 0;
        Object *string = which == 0 ? st->FirstString : st->SecondString;
        char *field = which == 0 ? entry->FirstFont : entry->SecondFont;
        // field is a plain pointer, so sizeof would give the pointer's size; the array's length
        // has to be named.
        CV_StrNCopy(field, OrEmpty(reinterpret_cast<CONST_STRPTR>(CV_GetAttr(string, MUIA_String_Contents))),
                    FONTSPEC_BYTES);
        PushSample(st, ULONG(which), field);
        RedrawLine(st, MUIV_List_Redraw_Active);
        return 0;
    }
    case 2: {
        // The family belongs to the whole set and appears in no column, so nothing is redrawn.
        FontListEntry *set = EntryOf(SetOf(st, node));
        if (set)
            set->Family = ULONG(CV_GetAttr(st->Family, MUIA_Cycle_Active));
        return 0;
    }
    case 3: {
        TreeNode *setNode = SetOf(st, node);
        FontListEntry *set = EntryOf(setNode);
        if (!set)
            return 0;
        CV_StrNCopy(set->Name, OrEmpty(reinterpret_cast<CONST_STRPTR>(CV_GetAttr(st->SetName, MUIA_String_Contents))),
                    sizeof set->Name);
        // With a size active, the line that changes is its parent and not the active one, so its
        // line number is asked from the tree.
        if (setNode != node)
            RedrawLine(st, DoMethod(st->Tree, MUIM_Listtree_GetNr, setNode, 0));
        else
            RedrawLine(st, MUIV_List_Redraw_Active);
        return 0;
    }
    default:
        return 0;
    }
}

namespace {

// A new set at the end, made active with the focus on its name; a flash
// when it could not be made whole.
void AddSet(FontsPageState *st, const FontListEntry &set, CONST_STRPTR const *first, CONST_STRPTR const *second)
{
    TreeNode *node = InsertSet(st, set, first, second);
    if (!node) {
        DisplayBeep(nullptr);
        return;
    }
    // Making the node active runs Fonts_ActiveHook through the notification, which enables the
    // name string and fills it. This must come before the focus is set, as a disabled string
    // cannot take it.
    CV_SetAttr(st->Tree, MUIA_Listtree_Active, reinterpret_cast<IPTR>(node));
    if (st->Data && st->Data->Window)
        CV_SetAttr(st->Data->Window, MUIA_Window_ActiveObject, reinterpret_cast<IPTR>(st->SetName));
}

}  // namespace

IPTR Fonts_NewSetHook(Hook *hook, APTR, APTR)
{
    FontsPageState *st = StateOf(hook);
    // Kind stays 0, which makes the new set an ordinary one that can be removed. No texts are
    // passed, so its seven sizes start out empty.
    FontListEntry set = {};
    set.IsSet = 1;
    CV_StrNCopy(set.Name, Text(st, 693), sizeof set.Name);
    AddSet(st, set, nullptr, nullptr);
    return 0;
}

IPTR Fonts_CopySetHook(Hook *hook, APTR, APTR)
{
    FontsPageState *st = StateOf(hook);
    TreeNode *sourceNode = SetOf(st, Active(st));
    FontListEntry *source = EntryOf(sourceNode);
    if (!source)
        return 0;
    // Kind is deliberately not copied: a copy of one of the first two sets is an ordinary set,
    // shown by its plain name and open to removal. A name that becomes too long with the prefix is
    // cut to fit.
    FontListEntry set = {};
    set.Family = source->Family;
    set.IsSet = 1;
    CV_SNPrintf(set.Name, sizeof set.Name, "%s %s", Text(st, 870), source->Name);
    CONST_STRPTR first[FONTSET_SIZES], second[FONTSET_SIZES];
    for (LONG j = 0; j < FONTSET_SIZES; ++j) {
        FontListEntry *size = EntryOf(Child(st->Tree, reinterpret_cast<IPTR>(sourceNode), j));
        first[j] = size ? size->FirstFont : "";
        second[j] = size ? size->SecondFont : "";
    }
    // The source's texts live in its nodes, which the inserts leave alone.
    AddSet(st, set, first, second);
    return 0;
}

IPTR Fonts_RemoveSetHook(Hook *hook, APTR, APTR)
{
    FontsPageState *st = StateOf(hook);
    TreeNode *node = SetOf(st, Active(st));
    FontListEntry *set = EntryOf(node);
    // Works from a size line too and then removes the whole set around it. Kind is tested here as
    // well as in Fonts_ActiveHook, so the first two sets stay whatever state the button is in.
    if (set && set->Kind == 0)
        DoMethod(st->Tree, MUIM_Listtree_Remove, MUIV_Listtree_Insert_ListNode_Root, node, 0);
    if (!Active(st))
        CV_SetDisabled(st->SetName, TRUE);
    return 0;
}

IPTR Fonts_FillSizesHook(Hook *hook, APTR, APTR message)
{
    FontsPageState *st = StateOf(hook);
    auto snap = *static_cast<const IPTR *>(message);
    TreeNode *active = Active(st);
    TreeNode *setNode = SetOf(st, active);
    if (!EntryOf(setNode))
        return 0;
    // Only the register's first page works on the first font; with either other page in front, the
    // second font is filled.
    bool firstColumn = CV_GetAttr(st->Register, MUIA_Group_ActivePage) == 0;
    auto column = [&](FontListEntry *entry) { return firstColumn ? entry->FirstFont : entry->SecondFont; };
    // When the list cannot be read, fonts is NULL, and the evenly spaced sizes are used without
    // matching, just as for the plain fill button.
    AvailFontsHeader *fonts = snap ? ReadFonts(st) : nullptr;
    FontListEntry *size1 = EntryOf(Child(st->Tree, reinterpret_cast<IPTR>(setNode), 0));
    FontListEntry *size7 = EntryOf(Child(st->Tree, reinterpret_cast<IPTR>(setNode), FONTSET_SIZES - 1));
    char texts[6][FONTSPEC_BYTES];
    // All six texts are worked out before any is stored, because the size 7 text read here is
    // itself overwritten by the loop below.
    FontFill_Compute(st->Base, size1 ? column(size1) : nullptr, size7 ? column(size7) : nullptr, fonts, texts);
    // Starts at the second child, so size 1 keeps its text; child j takes texts[j - 1].
    for (LONG j = 1; j < FONTSET_SIZES; ++j) {
        TreeNode *node = Child(st->Tree, reinterpret_cast<IPTR>(setNode), j);
        FontListEntry *entry = EntryOf(node);
        if (!entry)
            continue;
        CV_StrNCopy(column(entry), texts[j - 1], FONTSPEC_BYTES);
        RedrawLine(st, DoMethod(st->Tree, MUIM_Listtree_GetNr, node, 0));
    }
    // fonts may be NULL here, which FreeVec accepts.
    FreeVec(fonts);
    // The strings and samples show the active size's new texts.
    if (active != setNode)
        Fonts_ActiveHook(&st->Hooks[FONTS_HOOK_ACTIVE], st->Tree, nullptr);
    return 0;
}

// ---------------------------------------------------------------- page

namespace {

FontsPageState *MakeState(CVPrefsWindowData *data)
{
    // The state is allocated once per base and reused. Each new page clears it, which drops the
    // object pointers of the page before. Fonts_FreeState gives it back.
    PrefsBase *base = data->Base;
    if (!base->FontsPage)
        base->FontsPage = static_cast<FontsPageState *>(AllocVec(sizeof(FontsPageState), MEMF_CLEAR));
    FontsPageState *st = base->FontsPage;
    if (!st)
        return nullptr;
    std::memset(st, 0, sizeof *st);
    st->Base = base;
    st->Data = data;
    using Entry = IPTR (*)(Hook *, APTR, APTR);
    // The order must match the FONTS_HOOK_ indices used when the page is built; a swapped pair
    // would attach the wrong function without any compile error.
    constexpr Entry kEntries[FONTS_HOOKS] = {Fonts_ConstructHook, Fonts_DestructHook, Fonts_DisplayHook,
                                             Fonts_ActiveHook,    Fonts_EditHook,     Fonts_NewSetHook,
                                             Fonts_CopySetHook,   Fonts_RemoveSetHook, Fonts_FillSizesHook};
    for (ULONG i = 0; i < FONTS_HOOKS; ++i)
        st->Hooks[i] = Hook{{nullptr, nullptr}, kEntries[i], nullptr, st};
    st->FamilyEntries[0] = "Times";
    st->FamilyEntries[1] = "Helvetica";
    st->FamilyEntries[2] = "Courier";
    // Cycle and register objects keep a pointer to their text arrays, so these sit in the state,
    // which outlives the page, and not on the stack.
    for (ULONG i = 0; i < 3; ++i) {
        st->RegisterTitles[i] = Text(st, LONG(778 + i));
        st->ChoiceEntries[i] = Text(st, LONG(1209 + i));
    }
    return st;
}

Object *Label(FontsPageState *st, LONG number) { return MUI_MakeObject(MUIO_Label, Text(st, number), 0); }

Object *HGroup2(Object *a, Object *b)
{
    return MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, a, MUIA_Group_Child, b);
}

Object *FontPop(FontsPageState *st, Object *string, Object *button)
{
    return MUI_NewObject(MUIC_Popasl, MUIA_Popstring_String, string, MUIA_Popstring_Button, button,
                         MUIA_Popasl_Type, ASL_FontRequest, ASLFO_TitleText, Text(st, 214), ASLFO_MaxHeight, 100);
}

void Notify(Object *obj, Tag attr, IPTR value, Hook *hook, IPTR argument)
{
    // The 3 counts the values that follow it: method, hook and argument. Change it together with
    // them.
    DoMethod(obj, MUIM_Notify, attr, value, MUIV_Notify_Self, 3, MUIM_CallHook, hook, argument);
}

}  // namespace

Object *Fonts_CreatePage(CVPrefsWindowData *data)
{
    FontsPageState *st = MakeState(data);
    if (!st)
        return nullptr;
    Object **gadgets = data->Gadgets;
    Hook *hooks = st->Hooks;
    // The major version is in the upper 16 bits: 0x00140000 >> 16 is 20, which is above 19.
    IPTR firstImage = (data->Base->MUIVersion >> 16) > 19 ? 42 : MUII_PopUp;

    // The format describes three columns, which must match the three that Fonts_DisplayHook fills.
    st->Tree = MUI_NewObject(MUIC_Listtree, MUIA_Frame, MUIV_Frame_InputList, MUIA_List_Title, TRUE,
                             MUIA_List_Format, "BAR,BAR,", MUIA_Listtree_ConstructHook, &hooks[FONTS_HOOK_CONSTRUCT],
                             MUIA_Listtree_DestructHook, &hooks[FONTS_HOOK_DESTRUCT], MUIA_Listtree_DisplayHook,
                             &hooks[FONTS_HOOK_DISPLAY]);
    Object *listview = MUI_NewObject(MUIC_Listview, MUIA_Listview_List, st->Tree, MUIA_CycleChain, TRUE,
                                     MUIA_VertWeight, 500);
    // Same order as the FONTS_ button indices, since the notifications and the disabling below
    // address the buttons by index.
    static constexpr LONG kButtonTexts[FONTS_BUTTONS] = {697, 698, 699, 871, 872};
    for (ULONG i = 0; i < FONTS_BUTTONS; ++i)
        st->Buttons[i] = CV_MakeButton(Text(st, kButtonTexts[i]));
    Object *buttons = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, st->Buttons[0],
                                    MUIA_Group_Child, st->Buttons[1], MUIA_Group_Child, st->Buttons[2],
                                    MUIA_Group_Child, st->Buttons[3], MUIA_Group_Child, st->Buttons[4]);
    st->SetName = CV_MakeString(80, nullptr);
    Object *nameRow = HGroup2(Label(st, 1037), st->SetName);

    st->FirstString = CV_MakeString(SPEC_MAXLEN, nullptr);
    st->FirstButton = MUI_MakeObject(MUIO_PopButton, firstImage);
    st->FirstPop = FontPop(st, st->FirstString, st->FirstButton);
    st->Sample[0] = NewObject(data->Base->Classes[CLASS_FONT_SAMPLE]->mcc_Class, nullptr, MUIA_Frame, MUIV_Frame_Text);
    Object *page0 = MUI_NewObject(MUIC_Group, MUIA_Group_Child, HGroup2(Label(st, 1038), st->FirstPop),
                                  MUIA_Group_Child, st->Sample[0]);

    st->Family = MUI_NewObject(MUIC_Cycle, MUIA_Cycle_Entries, st->FamilyEntries, MUIA_Font, MUIV_Font_Button,
                               MUIA_CycleChain, TRUE);
    gadgets[FONTS_GADGET_DIRECTORY] = CV_MakeString(256, nullptr);
    Object *dirPop = MUI_NewObject(MUIC_Popasl, MUIA_Popstring_String, gadgets[FONTS_GADGET_DIRECTORY],
                                   MUIA_Popstring_Button, MUI_MakeObject(MUIO_PopButton, MUII_PopDrawer),
                                   MUIA_Popasl_Type, ASL_FileRequest, ASLFR_DrawersOnly, TRUE, ASLFR_TitleText,
                                   Text(st, 188));
    Object *page1 = MUI_NewObject(MUIC_Group, MUIA_Group_Child, HGroup2(Label(st, 781), st->Family),
                                  MUIA_Group_Child, MUI_MakeObject(MUIO_VSpace, 0), MUIA_Group_Child,
                                  HGroup2(Label(st, 700), dirPop));

    st->SecondString = CV_MakeString(SPEC_MAXLEN, nullptr);
    st->SecondButton = MUI_MakeObject(MUIO_PopButton, MUII_PopUp);
    st->SecondPop = FontPop(st, st->SecondString, st->SecondButton);
    st->Sample[1] = NewObject(data->Base->Classes[CLASS_FONT_SAMPLE]->mcc_Class, nullptr, MUIA_Frame, MUIV_Frame_Text);
    Object *page2 = MUI_NewObject(MUIC_Group, MUIA_Group_Child, HGroup2(Label(st, 1038), st->SecondPop),
                                  MUIA_Group_Child, st->Sample[1]);

    st->Register = MUI_NewObject(MUIC_Register, MUIA_Register_Titles, st->RegisterTitles, MUIA_Frame,
                                 MUIV_Frame_Group, MUIA_Group_Child, page0, MUIA_Group_Child, page1,
                                 MUIA_Group_Child, page2);

    gadgets[FONTS_GADGET_CHOICE] = MUI_NewObject(MUIC_Cycle, MUIA_Cycle_Entries, st->ChoiceEntries, MUIA_Font,
                                                 MUIV_Font_Button, MUIA_CycleChain, TRUE);
    gadgets[FONTS_GADGET_CHOICE_TEXT] = CV_MakeString(CHOICE_TEXT_MAXLEN, nullptr);
    Object *choiceRow = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, Label(st, 1208),
                                      MUIA_Group_Child, gadgets[FONTS_GADGET_CHOICE], MUIA_Group_Child,
                                      gadgets[FONTS_GADGET_CHOICE_TEXT]);

    // A group with a NULL child fails as a whole and disposes of its other children. A failure
    // anywhere above therefore shows up here, and this one result is all that needs testing.
    Object *page = MUI_NewObject(MUIC_Group, MUIA_Group_Child, listview, MUIA_Group_Child, buttons,
                                 MUIA_Group_Child, nameRow, MUIA_Group_Child, st->Register, MUIA_Group_Child,
                                 choiceRow);
    if (!page) {
        // The groups took what was made with them.
        for (ULONG g = FONTS_GADGET_DIRECTORY; g < FONTS_GADGET_END; ++g)
            gadgets[g] = nullptr;
        // The cleared Tree pointer is what makes Fonts_FromPrefs and Fonts_ToPrefs return early
        // when there is no page.
        std::memset(st, 0, sizeof *st);
        return nullptr;
    }

    DoMethod(st->Tree, MUIM_Notify, MUIA_Listtree_Active, MUIV_EveryTime, MUIV_Notify_Self, 3, MUIM_CallHook,
             &hooks[FONTS_HOOK_ACTIVE], MUIV_TriggerValue);
    Notify(st->FirstString, MUIA_String_Contents, MUIV_EveryTime, &hooks[FONTS_HOOK_EDIT], 0);
    Notify(st->SecondString, MUIA_String_Contents, MUIV_EveryTime, &hooks[FONTS_HOOK_EDIT], 1);
    Notify(st->Family, MUIA_Cycle_Active, MUIV_EveryTime, &hooks[FONTS_HOOK_EDIT], 2);
    Notify(st->SetName, MUIA_String_Contents, MUIV_EveryTime, &hooks[FONTS_HOOK_EDIT], 3);
    Notify(st->Buttons[FONTS_NEW], MUIA_Pressed, FALSE, &hooks[FONTS_HOOK_NEW], 0);
    Notify(st->Buttons[FONTS_COPY], MUIA_Pressed, FALSE, &hooks[FONTS_HOOK_COPY], 0);
    Notify(st->Buttons[FONTS_REMOVE], MUIA_Pressed, FALSE, &hooks[FONTS_HOOK_REMOVE], 0);
    Notify(st->Buttons[FONTS_FILL], MUIA_Pressed, FALSE, &hooks[FONTS_HOOK_FILL], 0);
    Notify(st->Buttons[FONTS_FILL_INSTALLED], MUIA_Pressed, FALSE, &hooks[FONTS_HOOK_FILL], 1);
    // The cycle's index is passed on as the disabled flag: entry 0 leaves the text string usable,
    // entries 1 and 2 ghost it.
    DoMethod(gadgets[FONTS_GADGET_CHOICE], MUIM_Notify, MUIA_Cycle_Active, MUIV_EveryTime,
             gadgets[FONTS_GADGET_CHOICE_TEXT], 3, MUIM_Set, MUIA_Disabled, MUIV_TriggerValue);

    // Nothing is active yet, so the page starts in the state Fonts_ActiveHook sets for no active
    // line.
    CV_SetDisabled(st->SetName, TRUE);
    DisableFirstPop(st, TRUE);
    for (ULONG i : {FONTS_COPY, FONTS_REMOVE, FONTS_FILL, FONTS_FILL_INSTALLED})
        CV_SetDisabled(st->Buttons[i], TRUE);
    // The second font is shown and stored, not edited here.
    CV_SetDisabled(st->SecondString, TRUE);
    CV_SetDisabled(st->SecondButton, TRUE);
    return page;
}

void Fonts_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record)
{
    FontsPageState *st = data->Base->FontsPage;
    if (!st || !st->Tree)
        return;
    // A second load replaces the sets: kept, they would be shown and stored twice.
    DoMethod(st->Tree, MUIM_Listtree_Remove, MUIV_Listtree_Insert_ListNode_Root, MUIV_Listtree_Remove_Node_All, 0);
    // A NULL array counts as no sets, whatever the stored count says.
    ULONG count = record->FontSets ? record->FontSetCount : 0;
    bool complete = true;
    for (ULONG i = 0; i < count; ++i) {
        const FontSetRecord &rec = record->FontSets[i];
        FontListEntry set = {};
        // i = 0 gives Kind 1, i = 1 gives Kind 2, and the rest get 0.
        set.Kind = i < 2 ? i + 1 : 0;
        set.Family = rec.Family;
        set.IsSet = 1;
        CV_StrNCopy(set.Name, OrEmpty(rec.Name), sizeof set.Name);
        // The loop goes on after a failure so that the page shows as many sets as it can; the flag
        // below then blocks editing and storing them.
        if (!InsertSet(st, set, rec.FirstFont, rec.SecondFont))
            complete = false;
    }
    // Has to be set before Fonts_ActiveHook is called below, which reads it to decide whether to
    // lock the page.
    st->Incomplete = complete ? 0 : 1;
    CV_SetAttr(data->Gadgets[FONTS_GADGET_DIRECTORY], MUIA_String_Contents,
               reinterpret_cast<IPTR>(OrEmpty(record->FontsDir)));
    CV_SetAttr(data->Gadgets[FONTS_GADGET_CHOICE_TEXT], MUIA_String_Contents,
               reinterpret_cast<IPTR>(OrEmpty(record->FontsText_1068)));
    CV_SetAttr(data->Gadgets[FONTS_GADGET_CHOICE], MUIA_Cycle_Active, record->FontsCycle_812);
    // New is usable again after a complete load; the rest follows the active node.
    CV_SetDisabled(st->Buttons[FONTS_NEW], FALSE);
    CV_SetDisabled(st->Family, FALSE);
    Fonts_ActiveHook(&st->Hooks[FONTS_HOOK_ACTIVE], st->Tree, nullptr);
    if (!complete)
        DisplayBeep(nullptr);
}

// Returns the bits of what changed, 0 for no change or no page, or PREFS_CHANGE_FAILED. New memory
// comes from newPrefs->Pool, so the early failure returns free nothing and leave that to the
// pool's owner.
ULONG Fonts_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs)
{
    FontsPageState *st = data->Base->FontsPage;
    if (!st || !st->Tree)
        return 0;
    ULONG bits = 0;
    // After an incomplete load the copy keeps the record's sets.
    if (!st->Incomplete) {
        ULONG n = 0;
        while (Child(st->Tree, MUIV_Listtree_GetEntry_ListNode_Root, LONG(n)))
            ++n;
        ULONG oldCount = oldPrefs->FontSets ? oldPrefs->FontSetCount : 0;
        // Sets are compared by position, and only when the counts match. With a different count
        // the change is already reported and old stays NULL below, which also keeps k from running
        // past the end of the old array.
        bool same = n == oldCount;
        if (!same)
            bits |= BIT_FONTS;
        // Stays NULL for an empty tree, matching the way a record without sets is read in
        // Fonts_FromPrefs.
        FontSetRecord *sets = nullptr;
        if (n) {
            // Record arrays carry their size: readers of the record check counts against it.
            sets = static_cast<FontSetRecord *>(CV_AllocVecPooled(newPrefs->Pool, n * sizeof(FontSetRecord)));
            if (!sets)
                return PREFS_CHANGE_FAILED;
            // The array is attached to the new record before it is filled, so after a failure
            // halfway the remaining pointers must read as NULL and not as random values.
            std::memset(sets, 0, n * sizeof(FontSetRecord));
        }
        newPrefs->FontSets = sets;
        newPrefs->FontSetCount = n;
        for (ULONG k = 0; k < n; ++k) {
            TreeNode *node = Child(st->Tree, MUIV_Listtree_GetEntry_ListNode_Root, LONG(k));
            FontListEntry *set = EntryOf(node);
            // Any missing node, size or string copy fails the whole call, so a partly filled set
            // is never reported as a success.
            if (!set)
                return PREFS_CHANGE_FAILED;
            const FontSetRecord *old = same ? &oldPrefs->FontSets[k] : nullptr;
            FontSetRecord &out = sets[k];
            out.Name = CV_StrDupPooled(newPrefs->Pool, set->Name);
            if (!out.Name)
                return PREFS_CHANGE_FAILED;
            // Here and for the fonts, a NULL in the old record equals an empty text, so loading
            // and storing an unset value does not count as a change. Case matters: "times" and
            // "Times" differ.
            if (old && std::strcmp(set->Name, OrEmpty(old->Name)) != 0)
                bits |= BIT_FONTS;
            out.Family = set->Family;
            if (old && set->Family != old->Family)
                bits |= BIT_SECOND;
            for (LONG j = 0; j < FONTSET_SIZES; ++j) {
                FontListEntry *size = EntryOf(Child(st->Tree, reinterpret_cast<IPTR>(node), j));
                if (!size)
                    return PREFS_CHANGE_FAILED;
                out.FirstFont[j] = CV_StrDupPooled(newPrefs->Pool, size->FirstFont);
                out.SecondFont[j] = CV_StrDupPooled(newPrefs->Pool, size->SecondFont);
                if (!out.FirstFont[j] || !out.SecondFont[j])
                    return PREFS_CHANGE_FAILED;
                if (old && std::strcmp(size->FirstFont, OrEmpty(old->FirstFont[j])) != 0)
                    bits |= BIT_FONTS;
                if (old && std::strcmp(size->SecondFont, OrEmpty(old->SecondFont[j])) != 0)
                    bits |= BIT_SECOND;
            }
        }
    }
    Object **gadgets = data->Gadgets;
    // All three fields are processed before any result is looked at, so a failure in the first
    // does not stop the other two.
    ULONG fields[] = {
        PrefsField_String(gadgets[FONTS_GADGET_DIRECTORY], newPrefs, oldPrefs, &CVPrefs::FontsDir, BIT_DIRECTORY),
        PrefsField_String(gadgets[FONTS_GADGET_CHOICE_TEXT], newPrefs, oldPrefs, &CVPrefs::FontsText_1068, BIT_FONTS),
        PrefsField_Index(gadgets[FONTS_GADGET_CHOICE], MUIA_Cycle_Active, newPrefs, oldPrefs, &CVPrefs::FontsCycle_812,
                         BIT_FONTS),
    };
    for (ULONG field : fields) {
        // The failure value is a result of its own and not a change bit, so it must be caught
        // before it is ORed into bits.
        if (field == PREFS_CHANGE_FAILED)
            return PREFS_CHANGE_FAILED;
        bits |= field;
    }
    return bits;
}

void Fonts_FreeState(PrefsBase *base)
{
    // The hooks and text arrays used by the page's objects live in this block, so the page must be
    // disposed of first. With the pointer cleared, a second call does no harm and MakeState
    // allocates afresh.
    FreeVec(base->FontsPage);
    base->FontsPage = nullptr;
}
