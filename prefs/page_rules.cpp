// The rule list page: rules of one or more texts, each rule with ten
// options that override the general settings, one of them a profile. Apply
// sorts every text into plain, prefix and compiled, and compiles patterns.
#include "prefs/page_builder.h"
#include "prefs/prefs_private.h"

#include "intuition/intuition.h"
#include "support/cvmui.h"
#include "support/cvsupport.h"

#include <cstring>

namespace {

using prefspage::Label;
using prefspage::Text;

enum OptionKind : UBYTE { CYCLE, PROFILE, CHECK, LEVEL };

struct OptionRow {
    LONG Label;
    OptionKind Kind;
    UBYTE Shift, Width;  // the value's bit field
    UBYTE Override;      // the override checkmark's bit
    ULONG Change;        // the change bit of the option's group
    LONG Texts[6];       // a cycle's entries, 0-ended
};

// In the order of the page: the first five in the left grid.
constexpr OptionRow kOptions[RULE_OPTIONS] = {
    {713, CYCLE, 29, 2, 15, 0x200, {584, 706, 707, 0}},
    {624, CYCLE, 26, 3, 14, 0x200, {628, 629, 630, 631, 632, 0}},
    {625, CYCLE, 23, 3, 13, 0x200, {633, 634, 635, 636, 637, 0}},
    {402, CYCLE, 5, 2, 8, 0x800, {389, 390, 391, 392, 0}},
    {717, PROFILE, 0, 0, 7, 0x200, {0}},
    {1115, CHECK, 17, 1, 9, 0x400, {0}},
    {1033, CHECK, 3, 1, 2, 0x800, {0}},
    {715, CHECK, 31, 1, 16, 0x200, {0}},
    {716, LEVEL, 20, 3, 12, 0x200, {0}},
    {1114, CHECK, 19, 1, 11, 0x400, {0}},
};
constexpr ULONG kProfileRow = 4;
constexpr ULONG kLevelMax = 79;
// The profile shown when a rule's own is gone.
constexpr UBYTE kFallbackProfile = 12;

constexpr ULONG FieldMask(const OptionRow &row) { return ((1u << row.Width) - 1) << row.Shift; }

CVPrefsWindowData *DataOf(Hook *hook) { return static_cast<CVPrefsWindowData *>(hook->h_Data); }

RuleEntry *Entry(RulePageState &r, LONG position) { return static_cast<RuleEntry *>(PagesListEntry(r.List, position)); }

// The active line, -1 when none or the page is out of use after a failed load.
LONG EditableLine(RulePageState &r) { return r.LoadFailed ? -1 : PagesListActive(r.List); }

// The first line of the rule that holds the line at position.
LONG FirstLineOf(RulePageState &r, LONG position)
{
    while (position > 0) {
        RuleEntry *e = Entry(r, position);
        if (!e || !e->Continuation)
            break;
        --position;
    }
    return position;
}

// Lines are pooled copies of the entry given to the insert.
constexpr auto RuleListPage_ConstructHook = PagesConstructCopy<RuleEntry>;
constexpr auto RuleListPage_DestructHook = PagesDestructCopy<RuleEntry>;

void TakeText(RuleEntry *e, CONST_STRPTR text)
{
    size_t n = text ? std::strlen(text) : 0;
    if (n > RULE_TEXT_MAX)
        n = RULE_TEXT_MAX;
    if (n)
        std::memcpy(e->Text, text, n);
    e->Text[n] = '\0';
}

void Template(RuleEntry *e, ULONG options, ULONG continuation)
{
    e->Options = options;
    e->Profile = 0;
    e->Options2 = 0;
    e->Continuation = continuation;
    e->Text[0] = '\0';
}

IPTR RuleListPage_DisplayHook(Hook *hook, APTR columns, APTR message)
{
    RulePageState &r = DataOf(hook)->RulePage;
    auto **column = static_cast<CONST_STRPTR *>(columns);
    auto *e = static_cast<RuleEntry *>(message);
    if (!e) {
        column[0] = "";
    } else if (!e->Continuation) {
        column[0] = e->Text;
    } else {
        std::memcpy(r.Line, "   \x1bi", 5);
        std::memcpy(r.Line + 5, e->Text, std::strlen(e->Text) + 1);
        column[0] = r.Line;
    }
    return 0;
}

// The position of the profile with id in the cycle's copy, -1 when none.
LONG ProfileIndex(RulePageState &r, UBYTE id)
{
    for (ULONG i = 0; i < r.NameSlots; ++i)
        if (r.NameStore[i].Id == id)
            return LONG(i);
    return -1;
}

void ShowActive(CVPrefsWindowData *data)
{
    RulePageState &r = data->RulePage;
    LONG active = EditableLine(r);
    RuleEntry *e = Entry(r, active);
    CV_SetDisabled(r.AddRule, r.LoadFailed);
    if (!e) {
        for (ULONG i = 0; i < RULE_OPTIONS; ++i) {
            CV_SetDisabled(r.Values[i], TRUE);
            CV_SetDisabled(r.Overrides[i], TRUE);
        }
        for (Object *o : {r.Text, r.AddLine, r.Remove})
            CV_SetDisabled(o, TRUE);
        return;
    }
    CV_SetAttrNoNotify(r.Text, MUIA_String_Contents, reinterpret_cast<IPTR>(e->Text));
    RuleEntry *first = Entry(r, FirstLineOf(r, active));
    ULONG options = first->Options;
    for (ULONG i = 0; i < RULE_OPTIONS; ++i) {
        const OptionRow &row = kOptions[i];
        bool overridden = (options >> row.Override) & 1;
        CV_SetAttrNoNotify(r.Overrides[i], MUIA_Selected, overridden ? TRUE : FALSE);
        ULONG field = (options & FieldMask(row)) >> row.Shift;
        switch (row.Kind) {
        case CYCLE:
            CV_SetAttrNoNotify(r.Values[i], MUIA_Cycle_Active, field);
            break;
        case CHECK:
            CV_SetAttrNoNotify(r.Values[i], MUIA_Selected, field ? TRUE : FALSE);
            break;
        case LEVEL:
            CV_SetAttrNoNotify(r.Values[i], MUIA_Numeric_Value, field * 11);
            break;
        case PROFILE: {
            LONG index = ProfileIndex(r, first->Profile);
            if (index < 0)
                index = ProfileIndex(r, kFallbackProfile);
            if (index < 0)
                index = 0;  // and with no profiles at all the cycle shows nothing
            CV_SetAttrNoNotify(r.Values[i], MUIA_Cycle_Active, index);
            break;
        }
        }
        CV_SetDisabled(r.Values[i], !overridden);
        CV_SetDisabled(r.Overrides[i], FALSE);
    }
    for (Object *o : {r.Text, r.AddLine, r.Remove})
        CV_SetDisabled(o, FALSE);
}

IPTR RuleListPage_ActiveHook(Hook *hook, APTR, APTR)
{
    ShowActive(DataOf(hook));
    return 0;
}

IPTR RuleListPage_EditHook(Hook *hook, APTR, APTR)
{
    RulePageState &r = DataOf(hook)->RulePage;
    LONG active = EditableLine(r);
    RuleEntry *e = Entry(r, active);
    if (!e)
        return 0;
    RuleEntry *first = Entry(r, FirstLineOf(r, active));
    ULONG options = first->Options;
    for (ULONG i = 0; i < RULE_OPTIONS; ++i) {
        const OptionRow &row = kOptions[i];
        options &= ~(1u << row.Override);
        if (CV_GetAttr(r.Overrides[i], MUIA_Selected))
            options |= 1u << row.Override;
        ULONG field = 0;
        switch (row.Kind) {
        case CYCLE:
            field = ULONG(CV_GetAttr(r.Values[i], MUIA_Cycle_Active));
            break;
        case CHECK:
            field = CV_GetAttr(r.Values[i], MUIA_Selected) ? 1 : 0;
            break;
        case LEVEL:
            field = ULONG(CV_GetAttr(r.Values[i], MUIA_Numeric_Value)) / 10;
            break;
        case PROFILE: {
            // With no profile listed there is no choice to take: the rule
            // keeps the one it has.
            auto index = ULONG(CV_GetAttr(r.Values[i], MUIA_Cycle_Active));
            if (index < r.NameSlots)
                first->Profile = r.NameStore[index].Id;
            continue;
        }
        }
        options = (options & ~FieldMask(row)) | ((field << row.Shift) & FieldMask(row));
    }
    first->Options = options;
    auto text = reinterpret_cast<CONST_STRPTR>(CV_GetAttr(r.Text, MUIA_String_Contents));
    if (!text)
        text = "";
    if (std::strcmp(text, e->Text) != 0) {
        TakeText(e, text);
        DoMethod(r.List, MUIM_List_Redraw, MUIV_List_Redraw_Active);
    }
    return 0;
}

// Inserts a template line at position and makes it the active one.
void InsertLine(CVPrefsWindowData *data, ULONG options, ULONG continuation, IPTR position)
{
    RulePageState &r = data->RulePage;
    // The text buffer makes an entry too large for the stack of every task.
    auto *line = static_cast<RuleEntry *>(AllocVec(sizeof(RuleEntry), MEMF_CLEAR));
    if (!line) {
        DisplayBeep(nullptr);
        return;
    }
    Template(line, options, continuation);
    LONG before = PagesListCount(r.List);
    DoMethod(r.List, MUIM_List_InsertSingle, line, position);
    FreeVec(line);
    if (PagesListCount(r.List) == before) {
        DisplayBeep(nullptr);
        return;
    }
    CV_SetAttr(r.List, MUIA_List_Active, CV_GetAttr(r.List, MUIA_List_InsertPosition));
    CV_SetAttr(data->Window, MUIA_Window_ActiveObject, reinterpret_cast<IPTR>(r.Text));
}

IPTR RuleListPage_AddRuleHook(Hook *hook, APTR, APTR)
{
    CVPrefsWindowData *data = DataOf(hook);
    if (!data->RulePage.LoadFailed)
        InsertLine(data, RULE_FIRST_TEMPLATE, 0, MUIV_List_Insert_Bottom);
    return 0;
}

IPTR RuleListPage_AddLineHook(Hook *hook, APTR, APTR)
{
    CVPrefsWindowData *data = DataOf(hook);
    RulePageState &r = data->RulePage;
    LONG active = EditableLine(r);
    if (active >= 0)
        InsertLine(data, RULE_CONTINUATION_TEMPLATE, 1, IPTR(active + 1));
    return 0;
}

IPTR RuleListPage_RemoveLineHook(Hook *hook, APTR, APTR)
{
    RulePageState &r = DataOf(hook)->RulePage;
    LONG active = EditableLine(r);
    RuleEntry *e = Entry(r, active);
    if (!e)
        return 0;
    RuleEntry *next = Entry(r, active + 1);
    if (!e->Continuation && next && next->Continuation) {
        next->Options = e->Options;
        next->Profile = e->Profile;
        next->Options2 = e->Options2;
        next->Continuation = 0;
    }
    DoMethod(r.List, MUIM_List_Remove, MUIV_List_Remove_Active);
    ShowActive(DataOf(hook));
    return 0;
}

void Forget(RulePageState &r)
{
    r.List = r.Text = r.AddRule = r.AddLine = r.Remove = nullptr;
    for (ULONG i = 0; i < RULE_OPTIONS; ++i)
        r.Values[i] = r.Overrides[i] = nullptr;
}

Object *OptionCheckmark()
{
    Object *mark = prefspage::Checkmark(FALSE);
    if (mark)
        CV_SetAttr(mark, MUIA_CycleChain, TRUE);
    return mark;
}

Object *ValueGadget(CVPrefsWindowData *data, ULONG i)
{
    RulePageState &r = data->RulePage;
    const OptionRow &row = kOptions[i];
    switch (row.Kind) {
    case CYCLE: {
        ULONG n = 0;
        for (; row.Texts[n]; ++n)
            r.CycleTexts[i][n] = Text(data, row.Texts[n]);
        r.CycleTexts[i][n] = nullptr;
        return MUI_NewObject(MUIC_Cycle, MUIA_Cycle_Entries, r.CycleTexts[i], MUIA_Font, MUIV_Font_Button,
                             MUIA_CycleChain, TRUE);
    }
    case PROFILE:
        return MUI_NewObject(MUIC_Cycle, MUIA_Cycle_Entries, r.Names, MUIA_Font, MUIV_Font_Button, MUIA_CycleChain,
                             TRUE);
    case CHECK:
        return OptionCheckmark();
    case LEVEL:
        return NewObject(data->Base->Classes[CLASS_TENTHS_NUMERIC_BUTTON]->mcc_Class, nullptr, MUIA_Numeric_Min, 0,
                         MUIA_Numeric_Max, kLevelMax, MUIA_CycleChain, TRUE);
    }
    return nullptr;
}

Object *Grid(CVPrefsWindowData *data, ULONG from)
{
    RulePageState &r = data->RulePage;
    TagItem tags[1 + 3 + 3 * 5 + 1];
    ULONG t = 0;
    tags[t++] = {MUIA_Group_Columns, 3};
    for (LONG header : {710, 711, 712})
        tags[t++] = {MUIA_Group_Child,
                     reinterpret_cast<IPTR>(Label(data, header, MUIO_Label_DoubleFrame | MUIO_Label_Centered))};
    for (ULONG i = from; i < from + 5; ++i) {
        r.Values[i] = ValueGadget(data, i);
        r.Overrides[i] = OptionCheckmark();
        tags[t++] = {MUIA_Group_Child, reinterpret_cast<IPTR>(Label(data, kOptions[i].Label))};
        tags[t++] = {MUIA_Group_Child, reinterpret_cast<IPTR>(r.Values[i])};
        tags[t++] = {MUIA_Group_Child, reinterpret_cast<IPTR>(r.Overrides[i])};
    }
    tags[t] = {TAG_DONE, 0};
    return MUI_NewObjectA(MUIC_Group, tags);
}

DOSIFace *TaskDOS()
{
    Task *task = FindTask(nullptr);
    auto *context = task ? static_cast<CVTaskContext *>(task->tc_UserData) : nullptr;
    return context ? context->IDOS : nullptr;
}

// One text of a rule into its pattern item; FALSE when memory ran out.
bool StorePattern(CVPrefs *newPrefs, RulePattern &pattern, CONST_STRPTR text)
{
    pattern.Text = CV_StrDupPooled(newPrefs->Pool, text);
    if (!pattern.Text)
        return false;
    pattern.Compiled = nullptr;
    pattern.IsCompiled = 0;
    pattern.IsPlain = 0;
    switch (RuleText_Classify(text)) {
    case RULE_TEXT_PLAIN:
        pattern.IsPlain = 1;
        return true;
    case RULE_TEXT_PREFIX:
        return true;
    case RULE_TEXT_COMPILED:
        break;
    }
    auto size = ULONG(2 * std::strlen(text) + 3);
    auto *buffer = static_cast<UBYTE *>(CV_AllocVecPooled(newPrefs->Pool, size));
    if (!buffer)
        return false;
    DOSIFace *dos = TaskDOS();
    if (!dos || dos->ParsePatternNoCase(dos, text, reinterpret_cast<STRPTR>(buffer), LONG(size)) < 0) {
        // A text the parser refuses can only ever be compared as it stands.
        CV_FreeVecPooled(newPrefs->Pool, buffer);
        pattern.IsPlain = 1;
        return true;
    }
    pattern.Compiled = buffer;
    pattern.IsCompiled = 1;
    return true;
}

// The change bits of two option words, by the groups of the table.
ULONG OptionChanges(ULONG a, ULONG b)
{
    ULONG diff = a ^ b, bits = 0;
    for (const OptionRow &row : kOptions)
        if (diff & ((1u << row.Override) | (row.Kind == PROFILE ? 0 : FieldMask(row))))
            bits |= row.Change;
    return bits;
}

}  // namespace

RuleTextKind RuleText_Classify(CONST_STRPTR text)
{
    ULONG score = 0;
    bool hash = false;
    for (const char *c = text; *c; ++c) {
        switch (*c) {
        case '\\':
            if (c[1])
                ++c;
            break;
        case '[': case ']': case '%': case '|': case '~': case '?':
            score += 2;
            break;
        case '*':
            score += 1;
            if (!c[1])
                score |= 0x8001;
            break;
        case '#':
            // Repeats what follows it: a pattern wherever it stands.
            hash = true;
            break;
        default:
            break;
        }
    }
    if (hash)
        return RULE_TEXT_COMPILED;
    return score == 0 ? RULE_TEXT_PLAIN : score == 0x8001 ? RULE_TEXT_PREFIX : RULE_TEXT_COMPILED;
}

ULONG RuleListPage_CountUsers(CVPrefsWindowData *data, UBYTE id)
{
    RulePageState &r = data->RulePage;
    ULONG users = 0;
    for (LONG i = 0; RuleEntry *e = Entry(r, i); ++i)
        if (e->Profile == id)
            ++users;
    return users;
}

void RuleListPage_Refresh(CVPrefsWindowData *data)
{
    RulePageState &r = data->RulePage;
    Object *cycle = r.Values[kProfileRow];
    if (!cycle || !r.List)
        return;
    UBYTE remembered = 0;
    auto chosen = ULONG(CV_GetAttr(cycle, MUIA_Cycle_Active));
    if (chosen < r.NameSlots)
        remembered = r.NameStore[chosen].Id;
    auto lines = ULONG(PagesListCount(data->ProfilePage.List));
    // The cycle keeps copies: the profile list frees its lines on every
    // load and removal while the cycle still shows them.
    APTR pool = reinterpret_cast<APTR>(CV_GetAttr(r.List, MUIA_List_Pool));
    ULONG bytes = (lines + 1) * ULONG(sizeof(STRPTR)) + lines * ULONG(sizeof(RuleCycleName));
    auto *block = static_cast<UBYTE *>(pool ? CV_AllocVecPooled(pool, bytes) : nullptr);
    if (!block)
        return;  // the cycle keeps what it shows
    auto *names = reinterpret_cast<STRPTR *>(block);
    auto *store = reinterpret_cast<RuleCycleName *>(block + (lines + 1) * sizeof(STRPTR));
    LONG index = ProfileListPage_NameCycleEntries(data, names, remembered);
    for (ULONG i = 0; i < lines && names[i]; ++i) {
        store[i].Id = UBYTE(names[i][-1]);  // the id byte directly precedes the name
        std::strncpy(store[i].Name, names[i], sizeof store[i].Name - 1);
        store[i].Name[sizeof store[i].Name - 1] = '\0';
        names[i] = store[i].Name;
    }
    STRPTR *old = r.Names == r.NoNames ? nullptr : r.Names;
    r.Names = names;
    r.NameStore = store;
    r.NameSlots = lines;
    CV_SetAttrNoNotify(cycle, MUIA_Cycle_Entries, reinterpret_cast<IPTR>(names));
    CV_SetAttrNoNotify(cycle, MUIA_Cycle_Active, IPTR(index));
    if (old)
        CV_FreeVecPooled(pool, old);
}

IPTR RuleListPage_RefreshProfileCycle(Hook *hook, APTR, APTR)
{
    if (auto *data = static_cast<CVPrefsWindowData *>(hook->h_Data))
        RuleListPage_Refresh(data);
    return 0;
}

Object *RuleListPage_CreatePage(CVPrefsWindowData *data)
{
    RulePageState &r = data->RulePage;
    PagesHook(&r.Construct, RuleListPage_ConstructHook, data);
    PagesHook(&r.Destruct, RuleListPage_DestructHook, data);
    PagesHook(&r.Display, RuleListPage_DisplayHook, data);
    PagesHook(&r.Active, RuleListPage_ActiveHook, data);
    PagesHook(&r.AddRuleHook, RuleListPage_AddRuleHook, data);
    PagesHook(&r.AddLineHook, RuleListPage_AddLineHook, data);
    PagesHook(&r.RemoveLineHook, RuleListPage_RemoveLineHook, data);
    PagesHook(&r.Edit, RuleListPage_EditHook, data);
    r.NoNames[0] = nullptr;
    r.Names = r.NoNames;
    r.NameStore = nullptr;
    r.NameSlots = 0;

    r.List = MUI_NewObject(MUIC_List, MUIA_Frame, MUIV_Frame_InputList, MUIA_List_ConstructHook, &r.Construct,
                           MUIA_List_DestructHook, &r.Destruct, MUIA_List_DisplayHook, &r.Display);
    Object *listview = MUI_NewObject(MUIC_Listview, MUIA_Listview_List, r.List, MUIA_Listview_Input, TRUE,
                                     MUIA_CycleChain, TRUE);
    r.AddRule = PagesButton(Text(data, 224));
    r.AddLine = PagesButton(Text(data, 708));
    r.Remove = PagesButton(Text(data, 225));
    Object *buttons = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_SameWidth, TRUE,
                                    MUIA_Group_Spacing, 0, MUIA_Group_Child, r.AddRule, MUIA_Group_Child, r.AddLine,
                                    MUIA_Group_Child, r.Remove);
    // As long as the longest text a line holds: a shorter string would cut
    // a long rule at the first edit of any option.
    r.Text = CV_MakeString(RULE_TEXT_MAX + 1, nullptr);
    Object *textRow = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child,
                                    Label(data, 709), MUIA_Group_Child, r.Text);
    Object *grids = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, MUI_MakeObject(MUIO_HSpace, 0),
                                  MUIA_Group_Child, Grid(data, 0), MUIA_Group_Child, Grid(data, 5), MUIA_Group_Child,
                                  MUI_MakeObject(MUIO_HSpace, 0));
    Object *page = MUI_NewObject(MUIC_Group, MUIA_Group_Child, listview, MUIA_Group_Child, buttons, MUIA_Group_Child,
                                 textRow, MUIA_Group_Child, grids);
    if (!page) {
        Forget(r);  // a failed group disposed what it was given
        return nullptr;
    }
    DoMethod(r.List, MUIM_Notify, MUIA_List_Active, MUIV_EveryTime, MUIV_Notify_Self, 2, MUIM_CallHook, &r.Active);
    DoMethod(r.AddRule, MUIM_Notify, MUIA_Pressed, FALSE, MUIV_Notify_Self, 2, MUIM_CallHook, &r.AddRuleHook);
    DoMethod(r.AddLine, MUIM_Notify, MUIA_Pressed, FALSE, MUIV_Notify_Self, 2, MUIM_CallHook, &r.AddLineHook);
    DoMethod(r.Remove, MUIM_Notify, MUIA_Pressed, FALSE, MUIV_Notify_Self, 2, MUIM_CallHook, &r.RemoveLineHook);
    DoMethod(r.Text, MUIM_Notify, MUIA_String_Contents, MUIV_EveryTime, MUIV_Notify_Self, 2, MUIM_CallHook, &r.Edit);
    for (ULONG i = 0; i < RULE_OPTIONS; ++i) {
        Tag attr = kOptions[i].Kind == CHECK ? MUIA_Selected
                   : kOptions[i].Kind == LEVEL ? MUIA_Numeric_Value
                                               : MUIA_Cycle_Active;
        DoMethod(r.Values[i], MUIM_Notify, attr, MUIV_EveryTime, MUIV_Notify_Self, 2, MUIM_CallHook, &r.Edit);
        DoMethod(r.Overrides[i], MUIM_Notify, MUIA_Selected, MUIV_EveryTime, MUIV_Notify_Self, 2, MUIM_CallHook,
                 &r.Edit);
        DoMethod(r.Overrides[i], MUIM_Notify, MUIA_Selected, MUIV_EveryTime, r.Values[i], 3, MUIM_Set, MUIA_Disabled,
                 MUIV_NotTriggerValue);
    }
    ShowActive(data);
    return page;
}

void RuleListPage_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record)
{
    RulePageState &r = data->RulePage;
    if (!r.List)
        return;
    auto *line = static_cast<RuleEntry *>(AllocVec(sizeof(RuleEntry), MEMF_CLEAR));
    CV_SetAttr(r.List, MUIA_List_Quiet, TRUE);
    // A load replaces the rules: kept lines would be stored twice.
    DoMethod(r.List, MUIM_List_Clear);
    bool failed = !line;
    for (ULONG k = 0; k < record->RuleCount && record->Rules && !failed; ++k) {
        const RuleItem &item = record->Rules[k];
        for (ULONG j = 0; j < item.PatternCount && item.Patterns && !failed; ++j) {
            line->Options = item.Options;
            line->Profile = UBYTE(item.ProfileOptions2 >> 8);
            line->Options2 = UBYTE(item.ProfileOptions2 & 0xFF);
            line->Continuation = j > 0;
            TakeText(line, item.Patterns[j].Text);
            LONG before = PagesListCount(r.List);
            DoMethod(r.List, MUIM_List_InsertSingle, line, MUIV_List_Insert_Bottom);
            failed = PagesListCount(r.List) == before;
        }
    }
    FreeVec(line);
    CV_SetAttr(r.List, MUIA_List_Quiet, FALSE);
    // Lines a load lost would be lost from the record at the next apply:
    // the page stays out of it until a load succeeds.
    r.LoadFailed = failed;
    if (failed)
        DisplayBeep(nullptr);
    CV_SetDisabled(r.List, failed);
    CV_SetAttrNoNotify(r.List, MUIA_List_Active, MUIV_List_Active_Off);
    ShowActive(data);
}

ULONG RuleListPage_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs)
{
    RulePageState &r = data->RulePage;
    if (r.LoadFailed || !r.List)
        return 0;
    LONG lines = PagesListCount(r.List);
    // Line 0 starts a rule whatever it says.
    ULONG n = 0;
    for (LONG i = 0; i < lines; ++i)
        if (i == 0 || !Entry(r, i)->Continuation)
            ++n;
    bool sameCount = n == oldPrefs->RuleCount && oldPrefs->Rules;
    ULONG bits = n != oldPrefs->RuleCount ? 0xE00 : 0;
    RuleItem *items = nullptr;
    if (n) {
        items = static_cast<RuleItem *>(CV_AllocVecPooled(newPrefs->Pool, n * ULONG(sizeof(RuleItem))));
        if (!items)
            return PREFS_CHANGE_FAILED;
        std::memset(items, 0, n * sizeof(RuleItem));
    }
    newPrefs->Rules = items;
    newPrefs->RuleCount = n;
    LONG f = 0;
    for (ULONG k = 0; k < n; ++k) {
        LONG g = f + 1;
        while (g < lines && Entry(r, g)->Continuation)
            ++g;
        const RuleEntry *first = Entry(r, f);
        RuleItem &item = items[k];
        item.Options = first->Options;
        item.ProfileOptions2 = UWORD(first->Profile << 8 | first->Options2);
        item.PatternCount = ULONG(g - f);
        const RuleItem *old = sameCount ? &oldPrefs->Rules[k] : nullptr;
        if (old) {
            bits |= OptionChanges(item.Options, old->Options);
            if ((old->ProfileOptions2 >> 8) != first->Profile)
                bits |= 0x200;
            if (old->PatternCount != item.PatternCount)
                bits |= 0xE00;
        }
        item.Patterns =
            static_cast<RulePattern *>(CV_AllocVecPooled(newPrefs->Pool, item.PatternCount * ULONG(sizeof(RulePattern))));
        if (!item.Patterns)
            return PREFS_CHANGE_FAILED;
        std::memset(item.Patterns, 0, item.PatternCount * sizeof(RulePattern));
        for (LONG j = 0; j < g - f; ++j) {
            CONST_STRPTR text = Entry(r, f + j)->Text;
            if (!StorePattern(newPrefs, item.Patterns[j], text))
                return PREFS_CHANGE_FAILED;
            if (old && old->PatternCount == item.PatternCount && old->Patterns) {
                CONST_STRPTR was = old->Patterns[j].Text ? old->Patterns[j].Text : "";
                if (std::strcmp(was, text) != 0)
                    bits |= 0xE00;
            }
        }
        f = g;
    }
    return bits;
}
