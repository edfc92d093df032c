// The profile list page: the host's profiles (only their flag and the
// default mark change here) and the user's own, made new or as copies.
#include "prefs/page_builder.h"
#include "prefs/prefs_private.h"

#include "intuition/intuition.h"
#include "support/cvmui.h"
#include "support/cvsupport.h"

#include <cstring>

// ---------------------------------------------------------------- shared builders

Object *PagesButton(CONST_STRPTR text)
{
    // The escape is written as two literals because "\x1bc" would be read as one hexadecimal
    // number that takes in the c. Escape and c centre the text. RelVerify makes Pressed turn FALSE
    // on release, which the page's notifications wait for.
    return MUI_NewObject(MUIC_Text, MUIA_Text_Contents, text, MUIA_Text_PreParse, "\x1b" "c", MUIA_Frame,
                         MUIV_Frame_Button, MUIA_Font, MUIV_Font_Button, MUIA_InputMode, MUIV_InputMode_RelVerify,
                         MUIA_Background, MUII_ButtonBack, MUIA_CycleChain, TRUE);
}

// Clears the whole hook first so that its list node and unused fields are zero. The hook is used
// by address afterwards and must stay in place as long as an object can call it.
void PagesHook(Hook *hook, IPTR (*entry)(Hook *, APTR, APTR), CVPrefsWindowData *data)
{
    std::memset(hook, 0, sizeof *hook);
    hook->h_Entry = entry;
    hook->h_Data = data;
}

// A missing list counts as empty, so callers can ask before the page exists or after its creation
// failed.
LONG PagesListCount(Object *list) { return list ? LONG(CV_GetAttr(list, MUIA_List_Entries)) : 0; }

// Gives the list's own line, not a copy: writing through the pointer edits the line, and the
// pointer dies with it.
APTR PagesListEntry(Object *list, LONG position)
{
    APTR entry = nullptr;
    // Negative positions are stopped here because MUI gives some of them a special meaning, -1
    // being the active line. A position past the end leaves the entry NULL, which the loops below
    // use as their end mark.
    if (list && position >= 0)
        DoMethod(list, MUIM_List_GetEntry, position, &entry);
    return entry;
}

LONG PagesListActive(Object *list)
{
    if (!list)
        return -1;
    auto active = LONG(CV_GetAttr(list, MUIA_List_Active));
    // MUI reports no active line as a negative number. The check against the count also turns a
    // position past the end into -1, so a result of 0 or more names an existing line.
    return active >= 0 && active < PagesListCount(list) ? active : -1;
}

// ---------------------------------------------------------------- the page

namespace {

using prefspage::Label;
using prefspage::Text;

// The page's checkmarks stand without a frame of their own.
Object *Checkmark()
{
    return MUI_NewObject(MUIC_Image, MUIA_Image_Spec, MUII_CheckMark, MUIA_Image_FreeVert, TRUE, MUIA_InputMode,
                         MUIV_InputMode_Toggle, MUIA_Background, MUII_ButtonBack, MUIA_ShowSelState, FALSE,
                         MUIA_CycleChain, TRUE);
}

CVPrefsWindowData *DataOf(Hook *hook) { return static_cast<CVPrefsWindowData *>(hook->h_Data); }

// At most size - 1 characters of text (NULL: none).
void Take(char *to, size_t size, CONST_STRPTR text)
{
    // The size counts the closing NUL and must be at least 1, since 0 - 1 would wrap to a huge
    // number. A name of 35 characters taken into 30 bytes keeps 29.
    size_t n = text ? std::strlen(text) : 0;
    if (n > size - 1)
        n = size - 1;
    if (n)
        std::memcpy(to, text, n);
    to[n] = '\0';
}

CONST_STRPTR Contents(Object *string)
{
    auto text = reinterpret_cast<CONST_STRPTR>(CV_GetAttr(string, MUIA_String_Contents));
    return text ? text : "";
}

// NULL for a position outside the list, which is what ends the loops that walk the lines.
ProfileEntry *Entry(ProfilePageState &p, LONG position) { return static_cast<ProfileEntry *>(PagesListEntry(p.List, position)); }

// With no active line the position is -1, which PagesListEntry turns into NULL, so callers need
// the one test for NULL.
ProfileEntry *ActiveEntry(ProfilePageState &p) { return Entry(p, PagesListActive(p.List)); }

// Lines are pooled copies of the entry given to the insert (a load makes
// it from the record's item).
constexpr auto ProfileListPage_ConstructHook = PagesConstructCopy<ProfileEntry>;
constexpr auto ProfileListPage_DestructHook = PagesDestructCopy<ProfileEntry>;

IPTR ProfileListPage_DisplayHook(Hook *hook, APTR columns, APTR message)
{
    CVPrefsWindowData *data = DataOf(hook);
    auto **column = static_cast<CONST_STRPTR *>(columns);
    auto *e = static_cast<ProfileEntry *>(message);
    // MUI asks for the title line by passing no entry. The titles are seven catalog texts in a
    // row, 1267 to 1273, one for each column.
    if (!e) {
        for (LONG i = 0; i < 7; ++i)
            column[i] = Text(data, 1267 + i);
        return 0;
    }
    column[0] = e->Name;
    // The default mark comes first, so a default profile shows text 1279 whether or not its other
    // flag is set.
    column[1] = Text(data, (e->Flags & PROFILE_DEFAULT) ? 1279 : (e->Flags & PROFILE_FLAG) ? 1280 : 1281);
    column[2] = e->TextA;
    // Without PROFILE_OWNB the second text follows the first, so the column shows TextA; a TextB
    // that is still stored stays hidden.
    column[3] = (e->Flags & PROFILE_OWNB) ? e->TextB : e->TextA;
    column[4] = e->TextC;
    column[5] = e->TextD;
    column[6] = e->TextE;
    return 0;
}

void Strings(ProfilePageState &p, Object *(&out)[6])
{
    Object *all[6] = {p.Name, p.TextA, p.TextB, p.TextC, p.TextD, p.TextE};
    std::memcpy(out, all, sizeof all);
}

// Add and Copy follow the number of lines, whether an own id is still free
// and (Copy) whether there is a line to copy.
void UpdateAddButtons(ProfilePageState &p, CVPrefsWindowData *data)
{
    // A failed load blocks adding, since the list is then incomplete. The line count and the free
    // id are separate limits, and either one can run out first.
    bool full = p.LoadFailed || ULONG(PagesListCount(p.List)) >= PROFILE_LINES_MAX || ProfileListPage_FreeId(data) < 0;
    CV_SetDisabled(p.Add, full);
    CV_SetDisabled(p.Copy, full || !ActiveEntry(p));
}

// Brings the gadgets in line with the active entry. The values are set without notification:
// otherwise the first string set would run the edit hook, which would copy the strings still
// showing the previous profile into this one.
void ShowActive(CVPrefsWindowData *data)
{
    ProfilePageState &p = data->ProfilePage;
    Object *strings[6];
    Strings(p, strings);
    // After a failed load the page acts as if no line were active, which ghosts the editing
    // gadgets and the buttons.
    ProfileEntry *e = p.LoadFailed ? nullptr : ActiveEntry(p);
    if (!e) {
        CV_SetDisabled(p.Remove, TRUE);
        CV_SetDisabled(p.SetDefault, TRUE);
        for (Object *s : strings) {
            CV_SetDisabled(s, TRUE);
            CV_SetAttrNoNotify(s, MUIA_String_Contents, reinterpret_cast<IPTR>(""));
        }
        for (Object *c : {p.Follows, p.Flag}) {
            CV_SetDisabled(c, TRUE);
            CV_SetAttrNoNotify(c, MUIA_Selected, FALSE);
        }
        UpdateAddButtons(p, data);
        return;
    }
    bool isDefault = (e->Flags & PROFILE_DEFAULT) != 0;
    // Ids from PROFILE_OWN_FIRST up are the user's own profiles. Lower ids are the host's, whose
    // texts stay ghosted while the flag below remains open to change.
    bool own = e->Id >= PROFILE_OWN_FIRST;
    bool ownB = (e->Flags & PROFILE_OWNB) != 0;
    // The default profile cannot be removed until another line takes the mark, so a removal cannot
    // leave the list without a default.
    CV_SetDisabled(p.Remove, !own || isDefault);
    CV_SetDisabled(p.SetDefault, isDefault);
    CV_SetDisabled(p.Flag, FALSE);
    for (Object *s : strings)
        CV_SetDisabled(s, !own);
    CV_SetDisabled(p.Follows, !own);
    // Comes after the loop that treats the strings alike, because it narrows that result: TextB is
    // open when the profile is the user's own and has a second text of its own.
    CV_SetDisabled(p.TextB, !own || !ownB);
    auto set = [](Object *s, CONST_STRPTR text) { CV_SetAttrNoNotify(s, MUIA_String_Contents, reinterpret_cast<IPTR>(text)); };
    set(p.Name, e->Name);
    CV_SetAttrNoNotify(p.Flag, MUIA_Selected, (e->Flags & PROFILE_FLAG) ? TRUE : FALSE);
    set(p.TextA, e->TextA);
    set(p.TextB, ownB ? e->TextB : e->TextA);
    CV_SetAttrNoNotify(p.Follows, MUIA_Selected, ownB ? FALSE : TRUE);
    set(p.TextC, e->TextC);
    set(p.TextD, e->TextD);
    set(p.TextE, e->TextE);
    UpdateAddButtons(p, data);
}

IPTR ProfileListPage_ActiveHook(Hook *hook, APTR, APTR)
{
    ShowActive(DataOf(hook));
    return 0;
}

// Runs for a change in one of the strings or marks and writes the whole set back into the active
// line. That is harmless for the unchanged ones because ShowActive has already filled the gadgets
// from the same line.
IPTR ProfileListPage_EditHook(Hook *hook, APTR, APTR)
{
    ProfilePageState &p = DataOf(hook)->ProfilePage;
    ProfileEntry *e = p.LoadFailed ? nullptr : ActiveEntry(p);
    if (!e)
        return 0;
    e->Flags = CV_GetAttr(p.Flag, MUIA_Selected) ? (e->Flags | PROFILE_FLAG) : (e->Flags & ~PROFILE_FLAG);
    if (e->Id >= PROFILE_OWN_FIRST) {
        Take(e->Name, 30, Contents(p.Name));
        Take(e->TextA, 128, Contents(p.TextA));
        // Tests the flag from before this edit. While the profile follows TextA, the gadget shows
        // TextA and must not overwrite the stored TextB. With "x" stored, ticking the mark saves
        // "x" and shows TextA; clearing it again skips this line, and "x" comes back below.
        if (e->Flags & PROFILE_OWNB)
            Take(e->TextB, 128, Contents(p.TextB));
        Take(e->TextC, 40, Contents(p.TextC));
        Take(e->TextD, 128, Contents(p.TextD));
        Take(e->TextE, 40, Contents(p.TextE));
        bool ownB = !CV_GetAttr(p.Follows, MUIA_Selected);
        e->Flags = ownB ? (e->Flags | PROFILE_OWNB) : (e->Flags & ~PROFILE_OWNB);
        // Set without notification, or this hook would call itself again through the string's own
        // notification.
        CV_SetAttrNoNotify(p.TextB, MUIA_String_Contents, reinterpret_cast<IPTR>(ownB ? e->TextB : e->TextA));
        CV_SetDisabled(p.TextB, !ownB);
    }
    DoMethod(p.List, MUIM_List_Redraw, MUIV_List_Redraw_Active);
    return 0;
}

IPTR ProfileListPage_AddHook(Hook *hook, APTR, APTR message)
{
    CVPrefsWindowData *data = DataOf(hook);
    ProfilePageState &p = data->ProfilePage;
    // Both buttons run this hook. The parameter given with the notification tells them apart: 0
    // for a new profile, 1 for a copy.
    bool copy = message && *static_cast<IPTR *>(message) != 0;
    if (p.LoadFailed || ULONG(PagesListCount(p.List)) >= PROFILE_LINES_MAX)
        return 0;
    // A pointer into the list, so what is needed from it is copied into fresh before the list is
    // changed.
    ProfileEntry *source = copy ? ActiveEntry(p) : nullptr;
    if (copy && !source)
        return 0;  // nothing to copy
    LONG id = ProfileListPage_FreeId(data);
    if (id < 0) {
        // A byte id has no room for another own profile.
        DisplayBeep(nullptr);
        UpdateAddButtons(p, data);
        return 0;
    }
    ProfileEntry fresh;
    std::memset(&fresh, 0, sizeof fresh);
    if (source) {
        fresh = *source;
        // The copy gives up the default mark, because one line at most may carry it. Its other
        // flags and its texts carry over.
        fresh.Flags &= ~PROFILE_DEFAULT;
    } else {
        fresh.Flags = PROFILE_FLAG;
    }
    // Set after the copy so that it replaces the source's id. ProfileListPage_FreeId returns 255
    // at most, so nothing is cut off.
    fresh.Id = UBYTE(id);
    // The insert reports no failure itself, so the count is compared before and after. The
    // construct hook makes the list's own copy, which is why a local variable can be passed.
    LONG before = PagesListCount(p.List);
    DoMethod(p.List, MUIM_List_InsertSingle, &fresh, copy ? MUIV_List_Insert_Active : MUIV_List_Insert_Top);
    if (PagesListCount(p.List) == before) {
        DisplayBeep(nullptr);
        return 0;
    }
    // Activating the new line runs the active hook, which fills the gadgets from it; the cursor is
    // then put in the name string.
    CV_SetAttr(p.List, MUIA_List_Active, CV_GetAttr(p.List, MUIA_List_InsertPosition));
    UpdateAddButtons(p, data);
    CV_SetAttr(data->Window, MUIA_Window_ActiveObject, reinterpret_cast<IPTR>(p.Name));
    return 0;
}

// Which lines may go is decided by ShowActive, which ghosts the button for the host's profiles and
// for the default. This hook adds the test that needs the rules.
IPTR ProfileListPage_RemoveHook(Hook *hook, APTR, APTR)
{
    CVPrefsWindowData *data = DataOf(hook);
    ProfilePageState &p = data->ProfilePage;
    ProfileEntry *e = p.LoadFailed ? nullptr : ActiveEntry(p);
    if (!e)
        return 0;
    // A rule refers to its profile by id, so a profile still in use stays and the user is told how
    // many rules use it.
    ULONG users = RuleListPage_CountUsers(data, e->Id);
    if (users > 0) {
        MUI_Request(data->Base->Application, nullptr, 0, Text(data, 110), Text(data, 79),
                    Text(data, 1277), Text(data, 668), LONG(users));
        return 0;
    }
    DoMethod(p.List, MUIM_List_Remove, MUIV_List_Remove_Active);
    // Called directly because another entry may now stand at the same position. The entry pointer
    // taken above is no longer valid here.
    ShowActive(data);
    RuleListPage_Refresh(data);
    return 0;
}

IPTR ProfileListPage_SetDefaultHook(Hook *hook, APTR, APTR)
{
    ProfilePageState &p = DataOf(hook)->ProfilePage;
    ProfileEntry *active = p.LoadFailed ? nullptr : ActiveEntry(p);
    if (!active)
        return 0;
    UBYTE id = active->Id;
    // Walks the whole list and both sets and clears, so the mark moves from the old default to
    // this line in one pass. The loop ends at the first position without an entry.
    for (LONG i = 0; ProfileEntry *e = Entry(p, i); ++i)
        e->Flags = e->Id == id ? (e->Flags | PROFILE_DEFAULT) : (e->Flags & ~PROFILE_DEFAULT);
    // The active line has just become the default, and for that ShowActive would ghost the same
    // two buttons.
    CV_SetDisabled(p.Remove, TRUE);
    CV_SetDisabled(p.SetDefault, TRUE);
    DoMethod(p.List, MUIM_List_Redraw, MUIV_List_Redraw_All);
    return 0;
}

// Clears the pointers to objects that no longer exist, so that loading and applying, which test
// p.List, leave the page alone.
void Forget(ProfilePageState &p)
{
    p.List = p.Name = p.TextA = p.TextB = p.TextC = p.TextD = p.TextE = p.Follows = p.Flag = nullptr;
    p.Add = p.Copy = p.Remove = p.SetDefault = nullptr;
}

bool SameText(CONST_STRPTR line, CONST_STRPTR old) { return std::strcmp(line, old ? old : "") == 0; }

}  // namespace

// Finds the lowest id from PROFILE_OWN_FIRST to 255 that no line uses, or -1. Call the first own
// id F: with lines F+1 and F in that order, F is met on the second line, the search restarts with
// F+1, meets it on the first, restarts with F+2 and returns that.
LONG ProfileListPage_FreeId(CVPrefsWindowData *data)
{
    ProfilePageState &p = data->ProfilePage;
    LONG id = PROFILE_OWN_FIRST;
    for (LONG i = 0; id <= 255;) {
        ProfileEntry *e = Entry(p, i);
        if (!e)
            return id;
        if (e->Id == id) {
            ++id;
            i = 0;  // the new id may sit on a line already passed
        } else {
            ++i;
        }
    }
    return -1;
}

LONG ProfileListPage_NameCycleEntries(CVPrefsWindowData *data, STRPTR *names, UBYTE id)
{
    ProfilePageState &p = data->ProfilePage;
    LONG index = 0, i = 0;
    for (; ProfileEntry *e = Entry(p, i); ++i) {
        // These are pointers into the lines, not copies: they show later edits of a name and
        // become invalid when the line is removed or the list is cleared.
        names[i] = e->Name;
        // An id that no line has leaves the index at 0, the first name.
        if (e->Id == id)
            index = i;
    }
    // The closing NULL needs a place of its own, so the caller's array must hold one more pointer
    // than there are lines.
    names[i] = nullptr;
    return index;
}

Object *ProfileListPage_CreatePage(CVPrefsWindowData *data)
{
    ProfilePageState &p = data->ProfilePage;
    // The hooks are filled in before the list is made because creating and filling it already uses
    // their addresses.
    PagesHook(&p.Construct, ProfileListPage_ConstructHook, data);
    PagesHook(&p.Destruct, ProfileListPage_DestructHook, data);
    PagesHook(&p.Display, ProfileListPage_DisplayHook, data);
    PagesHook(&p.Active, ProfileListPage_ActiveHook, data);
    PagesHook(&p.AddNew, ProfileListPage_AddHook, data);
    PagesHook(&p.AddCopy, ProfileListPage_AddHook, data);
    PagesHook(&p.RemoveHook, ProfileListPage_RemoveHook, data);
    PagesHook(&p.SetDefaultHook, ProfileListPage_SetDefaultHook, data);
    PagesHook(&p.Edit, ProfileListPage_EditHook, data);
    auto text = [&](LONG n) { return Text(data, n); };

    // Lines can be dragged into a new order. That order is part of the setting: ToPrefs stores the
    // lines as they stand and reports a moved id as a change.
    p.List = MUI_NewObject(MUIC_List, MUIA_Frame, MUIV_Frame_InputList, MUIA_List_Title, TRUE, MUIA_List_Format,
                           "BAR,BAR,BAR,BAR,BAR,BAR,", MUIA_List_ConstructHook, &p.Construct, MUIA_List_DestructHook,
                           &p.Destruct, MUIA_List_DisplayHook, &p.Display, MUIA_List_DragSortable, TRUE);
    Object *listview = MUI_NewObject(MUIC_Listview, MUIA_Listview_List, p.List, MUIA_Listview_Input, TRUE,
                                     MUIA_CycleChain, TRUE, MUIA_Listview_DragType, MUIV_Listview_DragType_Immediate);
    p.Add = PagesButton(text(1264));
    p.Copy = PagesButton(text(1274));
    p.Remove = PagesButton(text(1265));
    p.SetDefault = PagesButton(text(1276));
    Object *buttons = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_SameWidth, TRUE, MUIA_Group_Child,
                                    p.Add, MUIA_Group_Child, p.Copy, MUIA_Group_Child, p.Remove, MUIA_Group_Child,
                                    p.SetDefault);
    p.Name = CV_MakeString(30, nullptr);
    p.Flag = Checkmark();
    Object *nameRow = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, Label(data, 1266),
                                    MUIA_Group_Child, p.Name, MUIA_Group_Child, p.Flag, MUIA_Group_Child,
                                    Label(data, 1275));
    p.TextA = CV_MakeString(128, nullptr);
    Object *first = MUI_NewObject(MUIC_Group, MUIA_Frame, MUIV_Frame_Group, MUIA_FrameTitle, text(1282),
                                  MUIA_Background, MUII_GroupBack, MUIA_Group_Columns, 2, MUIA_Group_Child,
                                  Label(data, 1285), MUIA_Group_Child, p.TextA);
    p.TextB = CV_MakeString(128, nullptr);
    p.Follows = Checkmark();
    p.TextC = CV_MakeString(40, nullptr);
    p.TextD = CV_MakeString(128, nullptr);
    p.TextE = CV_MakeString(40, nullptr);
    Object *rowB = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, p.TextB, MUIA_Group_Child,
                                 p.Follows, MUIA_Group_Child, Label(data, 1284));
    Object *rowC = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, p.TextC, MUIA_Group_Child,
                                 Label(data, 1288), MUIA_Group_Child, p.TextD, MUIA_Group_Child,
                                 Label(data, 1289), MUIA_Group_Child, p.TextE);
    Object *second = MUI_NewObject(MUIC_Group, MUIA_Frame, MUIV_Frame_Group, MUIA_FrameTitle, text(1283),
                                   MUIA_Background, MUII_GroupBack, MUIA_Group_Columns, 2, MUIA_Group_Child,
                                   Label(data, 1286), MUIA_Group_Child, rowB, MUIA_Group_Child,
                                   Label(data, 1287), MUIA_Group_Child, rowC);
    Object *page = MUI_NewObject(MUIC_Group, MUIA_Group_Child, listview, MUIA_Group_Child, buttons, MUIA_Group_Child,
                                 nameRow, MUIA_Group_Child, first, MUIA_Group_Child, second);
    // One test is enough for the whole tree, since a MUI group fails when one of its children is
    // NULL. Past this point the objects can be used without further tests.
    if (!page) {
        Forget(p);  // a failed group disposed what it was given
        return nullptr;
    }
    DoMethod(p.List, MUIM_Notify, MUIA_List_Active, MUIV_EveryTime, MUIV_Notify_Self, 2, MUIM_CallHook, &p.Active);
    // The last word is the parameter that ProfileListPage_AddHook reads through its message: 0
    // here, 1 for the copy button.
    DoMethod(p.Add, MUIM_Notify, MUIA_Pressed, FALSE, MUIV_Notify_Self, 3, MUIM_CallHook, &p.AddNew, 0);
    DoMethod(p.Copy, MUIM_Notify, MUIA_Pressed, FALSE, MUIV_Notify_Self, 3, MUIM_CallHook, &p.AddCopy, 1);
    DoMethod(p.Remove, MUIM_Notify, MUIA_Pressed, FALSE, MUIV_Notify_Self, 2, MUIM_CallHook, &p.RemoveHook);
    DoMethod(p.SetDefault, MUIM_Notify, MUIA_Pressed, FALSE, MUIV_Notify_Self, 2, MUIM_CallHook, &p.SetDefaultHook);
    Object *strings[6];
    Strings(p, strings);
    for (Object *s : strings)
        DoMethod(s, MUIM_Notify, MUIA_String_Contents, MUIV_EveryTime, MUIV_Notify_Self, 2, MUIM_CallHook, &p.Edit);
    for (Object *c : {p.Follows, p.Flag})
        DoMethod(c, MUIM_Notify, MUIA_Selected, MUIV_EveryTime, MUIV_Notify_Self, 2, MUIM_CallHook, &p.Edit);
    // The list is still empty, so this starts the page with its strings and marks cleared and
    // ghosted.
    ShowActive(data);
    return page;
}

void ProfileListPage_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record)
{
    ProfilePageState &p = data->ProfilePage;
    if (!p.List)
        return;
    // Quiet holds back redrawing while the lines are replaced, and it must be switched off again
    // on the failing path as well.
    CV_SetAttr(p.List, MUIA_List_Quiet, TRUE);
    DoMethod(p.List, MUIM_List_Clear);
    bool failed = false;
    // Stops at the first line that cannot be inserted. A record without an array counts as empty,
    // whatever its count says.
    for (ULONG i = 0; i < record->ProfileCount && record->Profiles && !failed; ++i) {
        const ProfileItem &item = record->Profiles[i];
        ProfileEntry e;
        std::memset(&e, 0, sizeof e);
        e.Id = UBYTE(item.Id & 0xFF);
        e.Flags = (item.Flag ? ULONG(PROFILE_FLAG) : 0u) | (item.OwnB ? ULONG(PROFILE_OWNB) : 0u);
        if (item.Id == record->DefaultProfileId)
            e.Flags |= PROFILE_DEFAULT;
        // The sizes repeat the limits given to the strings in CreatePage and used in the edit
        // hook. Longer texts in a record are cut to fit, and the comparison in ToPrefs then sees a
        // change.
        Take(e.Name, 30, item.Name);
        Take(e.TextA, 128, item.TextA);
        Take(e.TextB, 128, item.TextB);
        Take(e.TextC, 40, item.TextC);
        Take(e.TextD, 128, item.TextD);
        Take(e.TextE, 40, item.TextE);
        LONG before = PagesListCount(p.List);
        DoMethod(p.List, MUIM_List_InsertSingle, &e, MUIV_List_Insert_Bottom);
        // An insert that leaves the count as it was has failed, for example because the construct
        // hook found no memory for the copy.
        failed = PagesListCount(p.List) == before;
    }
    CV_SetAttr(p.List, MUIA_List_Quiet, FALSE);
    // Lines a load lost would be lost from the record at the next apply:
    // the page stays out of it until a load succeeds.
    p.LoadFailed = failed;
    if (failed)
        DisplayBeep(nullptr);
    CV_SetDisabled(p.List, failed);
    // Set without notification and followed by a direct call, so the gadgets are updated exactly
    // once and after LoadFailed has its new value.
    CV_SetAttrNoNotify(p.List, MUIA_List_Active, MUIV_List_Active_Off);
    ShowActive(data);
    RuleListPage_Refresh(data);
}

ULONG ProfileListPage_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs)
{
    ProfilePageState &p = data->ProfilePage;
    // Reporting no change leaves the profiles in newPrefs as they were, so an incomplete list
    // cannot replace a complete one.
    if (p.LoadFailed || !p.List)
        return 0;
    auto n = ULONG(PagesListCount(p.List));
    ULONG bits = 0;
    LONG marked = -1;
    for (ULONG i = 0; i < n; ++i)
        if (Entry(p, LONG(i))->Flags & PROFILE_DEFAULT)
            marked = Entry(p, LONG(i))->Id;
    // With a different count the lines no longer pair up by position, so the whole list counts as
    // changed and the comparison is skipped.
    if (n != oldPrefs->ProfileCount) {
        bits = 0x10;
    } else if (oldPrefs->Profiles) {
        for (ULONG i = 0; i < n; ++i) {
            const ProfileEntry *e = Entry(p, LONG(i));
            const ProfileItem &o = oldPrefs->Profiles[i];
            bool flag = (e->Flags & PROFILE_FLAG) != 0;
            // Lines are compared by position, so swapping two profiles reports 0x10 although
            // neither was edited.
            if (e->Id != (o.Id & 0xFF) || flag != (o.Flag != 0))
                bits |= 0x10;
            // The host's texts are neither compared nor stored, so for these lines the id and the
            // flag are what counts.
            if (e->Id < PROFILE_OWN_FIRST)
                continue;
            if (((e->Flags & PROFILE_OWNB) != 0) != (o.OwnB != 0))
                bits |= 0x2;
            // A new name weighs more when the profile's flag is set: 0x10 then, otherwise 0x2.
            if (!SameText(e->Name, o.Name))
                bits |= flag ? 0x10 : 0x2;
            if (!SameText(e->TextA, o.TextA) || !SameText(e->TextB, o.TextB) || !SameText(e->TextC, o.TextC) ||
                !SameText(e->TextD, o.TextD) || !SameText(e->TextE, o.TextE))
                bits |= 0x2;
        }
    }
    // One change is enough to rebuild the whole array, because the strings must come from the new
    // record's pool. Without a change the array in newPrefs is left alone.
    if (bits) {
        ProfileItem *items = nullptr;
        if (n) {
            items = static_cast<ProfileItem *>(CV_AllocVecPooled(newPrefs->Pool, n * sizeof(ProfileItem)));
            if (!items)
                return PREFS_CHANGE_FAILED;
            // Zeroed so that the fields skipped for the host's profiles are NULL and 0 instead of
            // leftover memory.
            std::memset(items, 0, n * sizeof(ProfileItem));
        }
        for (ULONG i = 0; i < n; ++i) {
            const ProfileEntry *e = Entry(p, LONG(i));
            ProfileItem &item = items[i];
            item.Id = e->Id;
            item.Flag = (e->Flags & PROFILE_FLAG) ? 1 : 0;
            if (e->Id < PROFILE_OWN_FIRST)
                continue;  // the host's profiles keep their texts with the host
            item.OwnB = (e->Flags & PROFILE_OWNB) ? 1 : 0;
            // Both arrays must list the six texts in the same order. TextB is stored even while
            // the profile follows TextA, so it is still there when the user separates them again.
            STRPTR *fields[6] = {&item.Name, &item.TextA, &item.TextB, &item.TextC, &item.TextD, &item.TextE};
            CONST_STRPTR texts[6] = {e->Name, e->TextA, e->TextB, e->TextC, e->TextD, e->TextE};
            for (int f = 0; f < 6; ++f)
                if (!(*fields[f] = CV_StrDupPooled(newPrefs->Pool, texts[f])))
                    return PREFS_CHANGE_FAILED;
        }
        // Assigned after the last copy has succeeded, so a failure on the way leaves the array and
        // its count in newPrefs as they were.
        newPrefs->Profiles = items;
        newPrefs->ProfileCount = n;
    }
    // No marked line keeps the default the record had: a default naming no
    // listed profile is the host's to settle, not an edit.
    newPrefs->DefaultProfileId = marked >= 0 ? ULONG(marked) : oldPrefs->DefaultProfileId;
    // Checked after the rebuild on purpose: moving the default mark from 3 to 5 reports 0x2 but
    // needs no new array, since the items do not hold the mark.
    if (newPrefs->DefaultProfileId != oldPrefs->DefaultProfileId)
        bits |= 0x2;
    return bits;
}
