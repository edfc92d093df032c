// The MIME types page: building it, loading and applying its two lists,
// the order of the lines and what the editor's gadgets do to a line.
#include "prefs/page_mimetypes.h"

#include "intuition/intuition.h"
#include "support/cvmui.h"
#include "support/cvsupport.h"

#include <algorithm>
#include <cstring>
#include <utility>

// Shows the user's MIME type records and the plugins' types as lines of one sorted MUI list, and
// writes them back as two separate lists. The page is built first; loading then fills the list,
// the hooks carry the active line to the gadgets and back, and applying copies the lines into a
// new record and reports whether they differ from the old one. The page structure, reached through
// the base or a hook's data, holds the state these steps share. Loading and applying do nothing
// without a page, and a load that lost lines blocks both editing and storing.
const CONST_STRPTR BuiltinMimeTypes[MIME_BUILTIN_TYPES] = {
    "text/html",  "text/plain",      "image/gif",
    "image/png",  "image/jpeg",      "image/pjpeg",
    "image/x-xbitmap", "application/x-x509-user-cert", "application/xhtml+xml",
};

namespace {

// The two literals stay apart because a hex escape takes in all hex digits after it: written as
// one, "\x1b8" would be a single number and not ESC followed by '8'.
constexpr char kPen8[] = "\x1b" "8";
// Leaves out the closing NUL, so it serves both as the length to compare and as the offset of the
// bare text behind the escape.
constexpr ULONG kPen8Length = 2;
constexpr ULONG kPlaceholderMax = 249;  // cursor and length up to which a placeholder still goes in

// Relies on h_Data, which MimeTypes_CreatePage fills in for the page's hooks. A hook set up
// without it cannot use these entry functions.
MimePage *PageOf(Hook *hook) { return static_cast<MimePage *>(hook->h_Data); }

// A text the host does not have becomes "", so callers can hand the result straight to gadgets and
// string functions.
CONST_STRPTR Text(PrefsBase *base, LONG number)
{
    CONST_STRPTR text = base->IHost_->Host_GetString(base->IHost_, number);
    return text ? text : "";
}

CONST_STRPTR OrEmpty(CONST_STRPTR text) { return text ? text : ""; }

// The array reference makes the compiler reject a plain pointer or a field of another size, so the
// limit passed on matches the field. NULL is stored as an empty text.
void CopyText(char (&field)[MIME_TEXT], CONST_STRPTR text) { CV_StrNCopy(field, OrEmpty(text), LONG(MIME_TEXT)); }

// ESC '8' in front of text, cut to the field.
void CopyPen8(char (&field)[MIME_TEXT], CONST_STRPTR text)
{
    // The escape goes in without a NUL; the copy that follows starts two bytes into the field and
    // therefore has two bytes less room.
    std::memcpy(field, kPen8, kPen8Length);
    CV_StrNCopy(field + kPen8Length, OrEmpty(text), LONG(MIME_TEXT - kPen8Length));
}

// Sorting and storing go through this: the escape would otherwise put plugin lines ahead of the
// letters and end up in the stored type. A user line is returned untouched, even if its text
// happens to begin with the same two bytes.
CONST_STRPTR BareType(const MimeTypeEntry *line)
{
    return line->Plugin && std::strncmp(line->Type, kPen8, kPen8Length) == 0 ? line->Type + kPen8Length : line->Type;
}

// Ignores case and treats NULL and "" as equal. Use strcmp instead where a change of case has to
// count, as the user lines do in MimeTypes_ToPrefs.
bool SameText(PrefsBase *base, CONST_STRPTR a, CONST_STRPTR b)
{
    return base->IUtility_->Stricmp(base->IUtility_, OrEmpty(a), OrEmpty(b)) == 0;
}

// Follows the user's locale when one is open and falls back to the plain ToLower otherwise. The
// UBYTE parameter keeps characters above 127 from turning negative.
ULONG Lower(PrefsBase *base, UBYTE c)
{
    return base->ILocale_ ? base->ILocale_->ConvToLower(base->ILocale_, nullptr, c) : ULONG(ToLower(c));
}

// ---------------------------------------------------------------- order

// A type's sort key, read a character at a time: lowered, the minor's
// leading "x-" left out, and '*' above every character wherever it stands,
// so that the order is total and a list sorts the same at every load.
struct SortKey {
    // The next character to read; NextKey moves it forward.
    CONST_STRPTR p;
    // Stays fixed while p advances, so that NextKey can tell when it has reached the start of the
    // minor.
    CONST_STRPTR minor;  // where the minor starts, or NULL
    // Set when the minor begins with "x-". It makes NextKey skip the two characters and later
    // breaks a tie in CompareLines.
    bool hadX;
};

SortKey KeyOf(CONST_STRPTR type)
{
    SortKey key{type, nullptr, false};
    // The first slash divides the type. Without one, minor stays NULL and the whole text is read
    // as it stands.
    if (CONST_STRPTR slash = std::strchr(type, '/')) {
        key.minor = slash + 1;
        // If the first test fails on the NUL of an empty minor, the second is not made, so nothing
        // beyond the end is read.
        if ((key.minor[0] == 'x' || key.minor[0] == 'X') && key.minor[1] == '-')
            key.hadX = true;
    }
    return key;
}

// The next key character, 0 at the end.
ULONG NextKey(PrefsBase *base, SortKey &key)
{
    // Can happen once per key at most, since p is past the minor's start afterwards. "image/x-png"
    // is thus read as "image/png".
    if (key.hadX && key.p == key.minor)
        key.p += 2;
    auto c = UBYTE(*key.p);
    if (!c)
        return 0;
    // The position stays on the NUL when the text ends, so further calls keep returning 0.
    ++key.p;
    return c == '*' ? 0x100 : Lower(base, c);
}

// Compares the keys first and settles ties by two further rules, user line before plugin line and
// then plain minor before "x-" minor. "image/png" of a user comes before "image/x-png" of a user,
// and both come before a plugin's "image/png".
LONG CompareLines(PrefsBase *base, const MimeTypeEntry *a, const MimeTypeEntry *b)
{
    SortKey ka = KeyOf(BareType(a)), kb = KeyOf(BareType(b));
    // Kept from the start for the tie-break at the end, where the keys themselves are equal.
    const bool xa = ka.hadX, xb = kb.hadX;
    for (;;) {
        ULONG ca = NextKey(base, ka), cb = NextKey(base, kb);
        // The end of a key counts as 0, so a text that is the beginning of another sorts first:
        // "text" comes before "text/html".
        if (ca != cb)
            return LONG(ca) - LONG(cb);
        if (!ca)
            break;
    }
    // The negations turn the two pointers into plain yes or no, so lines of two different plugins
    // are not told apart here.
    if (!a->Plugin != !b->Plugin)
        return a->Plugin ? 1 : -1;
    if (xa != xb)
        return xa ? 1 : -1;
    // Reached when key, kind of line and "x-" all agree, for example for two user lines with the
    // same type in different case.
    return 0;
}

// ---------------------------------------------------------------- list access

LONG LineCount(MimePage *page) { return LONG(CV_GetAttr(page->List, MUIA_List_Entries)); }

// Gives a pointer into the list, not a copy. It is valid until the line is removed or the list
// cleared, because the destruct hook then frees it.
MimeTypeEntry *LineAt(MimePage *page, LONG position)
{
    // Preset so that a position without a line reads as NULL; the callers test for that.
    APTR entry = nullptr;
    DoMethod(page->List, MUIM_List_GetEntry, position, &entry);
    return static_cast<MimeTypeEntry *>(entry);
}

// The special position is passed through like a number. The result is NULL when no line is active.
MimeTypeEntry *ActiveLine(MimePage *page) { return LineAt(page, LONG(MUIV_List_GetEntry_Active)); }

bool IsBuiltin(PrefsBase *base, CONST_STRPTR type)
{
    for (CONST_STRPTR builtin : BuiltinMimeTypes)
        if (SameText(base, builtin, type))
            return true;
    return false;
}

// A built-in type may only go or change while another user line still has it.
bool TypeEditable(MimePage *page, const MimeTypeEntry *line)
{
    // Compares line->Type with its escape, if it had one, still in place, so the function is meant
    // for user lines. MimeTypes_ActiveHook has dealt with plugin lines before it calls this.
    if (!IsBuiltin(page->Base, line->Type))
        return true;
    for (LONG i = 0, n = LineCount(page); i < n; ++i) {
        // The line is told from its twin by address, not by text. With two user lines "text/html"
        // both can be edited; once one is gone, the other is locked.
        MimeTypeEntry *other = LineAt(page, i);
        if (other && other != line && !other->Plugin && SameText(page->Base, other->Type, line->Type))
            return true;
    }
    return false;
}

// Returns the position the list chose, or -1 if nothing went in. The caller's data may be a local
// variable, since the construct hook makes the list's own copy.
LONG Insert(MimePage *page, MimeConstructMode mode, const void *what, IPTR position)
{
    // Must be set before the method call: the construct hook runs inside it and reads the mode to
    // know what kind of structure it was given.
    page->ConstructMode = mode;
    if (!DoMethod(page->List, MUIM_List_InsertSingle, what, position))
        return -1;
    return LONG(CV_GetAttr(page->List, MUIA_List_InsertPosition));
}

// major and minor of a user line's type, as the editor shows them.
void SplitType(CONST_STRPTR type, char (&major)[MIME_TEXT], char (&minor)[MIME_TEXT])
{
    if (CONST_STRPTR slash = std::strchr(type, '/')) {
        // The limit includes the closing NUL. For "text/html" the slash is at 4, so the limit is 5
        // and major becomes "text".
        CV_StrNCopy(major, type, LONG(std::min<size_t>(size_t(slash - type) + 1, MIME_TEXT)));
        CV_StrNCopy(minor, slash + 1, LONG(MIME_TEXT));
    } else {
        CV_StrNCopy(major, type, LONG(MIME_TEXT));
        // A type without a slash is shown with "*" as its minor. The line itself is not altered by
        // this; the edit hook compares against the same split to see whether the user typed
        // anything.
        CV_StrNCopy(minor, "*", LONG(MIME_TEXT));
    }
}

CONST_STRPTR Contents(Object *string) { return OrEmpty(reinterpret_cast<CONST_STRPTR>(CV_GetAttr(string, MUIA_String_Contents))); }

// Works without notification throughout. A notifying set would call the edit hook, which would
// write the emptied gadgets into whatever line is active.
void ClearEditor(MimePage *page)
{
    for (Object *string : {page->Major, page->Minor, page->Extensions, page->Viewer, page->Args, page->Directory})
        CV_SetAttrNoNotify(string, MUIA_String_Contents, reinterpret_cast<IPTR>(""));
    CV_SetAttrNoNotify(page->Action, MUIA_Radio_Active, 0);
    CV_SetAttrNoNotify(page->DirMode, MUIA_Cycle_Active, 0);
    // Has to follow the radio gadget, because the edit hook compares the two to detect a choice
    // made by the user.
    page->ShownAction = 0;
}

void GhostAll(MimePage *page)
{
    // The last argument locks the type strings and the Remove button too, which the disabled flag
    // alone does not reach.
    MimeTypes_SetGadgetsDisabled(page, TRUE, FALSE);
    for (Object *button : page->PluginButtons)
        CV_SetDisabled(button, TRUE);
}

}  // namespace

// ---------------------------------------------------------------- list hooks

IPTR MimeTypes_ConstructHook(Hook *hook, APTR pool, APTR entry)
{
    // The list may hand over a ready line or a stored record, and only the page's mode tells
    // which. Memory comes from the list's pool and is given back by the destruct hook with the
    // same size.
    MimePage *page = PageOf(hook);
    auto *line = static_cast<MimeTypeEntry *>(AllocPooled(pool, sizeof(MimeTypeEntry)));
    if (!line)
        return 0;
    if (page->ConstructMode == MIME_FROM_TEMPLATE) {
        // A flat copy is enough because the texts are arrays inside the line. The Plugin pointer
        // is shared, not owned.
        std::memcpy(line, entry, sizeof(MimeTypeEntry));
        return reinterpret_cast<IPTR>(line);
    }
    const auto *record = static_cast<const MimeTypeRecord *>(entry);
    std::memset(line, 0, sizeof(MimeTypeEntry));
    CopyText(line->Type, record->Type);
    CopyText(line->Extensions, record->Extensions);
    CopyText(line->Viewer, record->Viewer);
    CopyText(line->ViewerArgs, record->ViewerArgs);
    // The stored directory carries its mode in the first byte, followed by the path. Empty or NULL
    // leaves mode 0 and no path from the clearing above.
    CONST_STRPTR directory = OrEmpty(record->Directory);
    if (directory[0]) {
        auto code = UBYTE(directory[0]);
        // Codes 2 to 4 become modes 1 to 3; anything else becomes mode 0. A byte 3 followed by
        // "Work:" gives mode 2 and path "Work:", and MimeTypes_ToPrefs writes mode 2 back as 3.
        line->DirMode = code >= 2 && code <= 4 ? code - 1 : 0;
        CopyText(line->Directory, directory + 1);
    }
    // Taken over even when it is outside the known actions, so that an unknown value survives
    // loading and storing.
    line->Action = record->Action;
    line->Enabled = 1;
    return reinterpret_cast<IPTR>(line);
}

IPTR MimeTypes_DestructHook(Hook *, APTR pool, APTR entry)
{
    // Pools need the size again, so it must stay the same as in the construct hook. The plugin a
    // line points to is not touched.
    if (entry)
        FreePooled(pool, entry, sizeof(MimeTypeEntry));
    return 0;
}

IPTR MimeTypes_CompareHook(Hook *hook, APTR inserted, APTR other)
{
    return IPTR(CompareLines(PageOf(hook)->Base, static_cast<const MimeTypeEntry *>(inserted),
                             static_cast<const MimeTypeEntry *>(other)));
}

// The list gets pointers to the texts and reads them after the hook has returned. Composed columns
// therefore live in buffers of the page, which the next line overwrites.
IPTR MimeTypes_DisplayHook(Hook *hook, APTR columns, APTR entry)
{
    MimePage *page = PageOf(hook);
    PrefsBase *base = page->Base;
    auto **column = static_cast<CONST_STRPTR *>(columns);
    auto *line = static_cast<const MimeTypeEntry *>(entry);
    // MUI asks for the title row by passing no entry; the four headings are texts 265 to 268.
    if (!line) {
        for (LONG i = 0; i < 4; ++i)
            column[i] = Text(base, 265 + i);
        return 0;
    }
    column[0] = line->Type;
    // Plugin lines keep their pen: the cut is made after the escape.
    CONST_STRPTR extensions = line->Extensions;
    size_t skip = line->Plugin && std::strncmp(extensions, kPen8, kPen8Length) == 0 ? kPen8Length : 0;
    // Up to 19 visible characters are shown whole. With 20 or more, 16 are kept and three dots
    // added, which makes 19 again; the escape is not counted.
    if (std::strlen(extensions + skip) > 19) {
        std::memcpy(page->ExtensionsColumn, extensions, skip + 16);
        std::strcpy(page->ExtensionsColumn + skip + 16, "...");
        column[1] = page->ExtensionsColumn;
    } else {
        column[1] = extensions;
    }
    // Tested before the action, since a plugin line also has an Action value but shows "Plugin" in
    // this column.
    if (line->Plugin) {
        std::strcpy(page->PluginColumn, kPen8);
        CV_StrNCopy(page->PluginColumn + kPen8Length, "Plugin", LONG(sizeof(page->PluginColumn) - kPen8Length));
        column[2] = page->PluginColumn;
    } else if (line->Action < MIME_ACTIONS) {
        column[2] = page->ActionTexts[line->Action];
    } else {
        // An action this editor does not know: its number, kept as it is.
        base->IUtility_->SNPrintf(page->ActionColumn, sizeof(page->ActionColumn), "%lu", IPTR(line->Action));
        column[2] = page->ActionColumn;
    }
    // Quotes keep a path with a space together as one word: "Work:My Viewer" with "%f" is shown as
    // "Work:My Viewer" in quotes, then %f. The "%f" passes as an argument and is not taken for a
    // format.
    CONST_STRPTR format = std::strchr(line->Viewer, ' ') ? "\"%s\" %s" : "%s %s";
    base->IUtility_->SNPrintf(page->ViewerColumn, sizeof(page->ViewerColumn), format, line->Viewer, line->ViewerArgs);
    column[3] = page->ViewerColumn;
    return 0;
}

// ---------------------------------------------------------------- editor

void MimeTypes_SetGadgetsDisabled(MimePage *page, BOOL disabled, BOOL typeEditable)
{
    // The type strings and the Remove button follow their own flag, because the other fields of a
    // locked built-in type may still be edited.
    CV_SetDisabled(page->Major, !typeEditable);
    CV_SetDisabled(page->Minor, !typeEditable);
    CV_SetDisabled(page->RemoveButton, !typeEditable);
    CV_SetDisabled(page->Extensions, disabled);
    CV_SetDisabled(page->Action, disabled);
    CV_SetDisabled(page->DirMode, disabled);
    // Old string classes keep their own state apart from the pop-up's.
    bool whole = CV_GetAttr(page->Args, MUIA_Version) > 19;
    for (auto [string, pop] : {std::pair{page->Viewer, page->ViewerPop}, std::pair{page->Args, page->ArgsPop},
                               std::pair{page->Directory, page->DirectoryPop}}) {
        if (whole) {
            CV_SetDisabled(pop, disabled);
        } else {
            CV_SetDisabled(string, disabled);
            // The pop-up's button is a separate object and is ghosted along with the string, or
            // the requester could still change a locked field.
            CV_SetDisabled(reinterpret_cast<Object *>(CV_GetAttr(pop, MUIA_Popstring_Button)), disabled);
        }
    }
}

void MimeTypes_ShowPluginStatus(MimePage *page, const MimeTypeEntry *line)
{
    // Gathers the states of the lines that share the plugin. The given line is one of them, so at
    // least one flag ends up set, provided it is in the list.
    bool anyOn = false, anyOff = false;
    for (LONG i = 0, n = LineCount(page); i < n; ++i) {
        MimeTypeEntry *other = LineAt(page, i);
        if (other && other->Plugin == line->Plugin)
            (other->Enabled ? anyOn : anyOff) = true;
    }
    // Text 1152 stands for all on and 1153 for all off. In a mixed plugin the shown line decides:
    // 1155 if it is on, 1154 if it is off.
    LONG number = !anyOff ? 1152 : !anyOn ? 1153 : line->Enabled ? 1155 : 1154;
    CV_SetAttr(page->PluginStatus, MUIA_Text_Contents, reinterpret_cast<IPTR>(Text(page->Base, number)));
}

IPTR MimeTypes_ActiveHook(Hook *hook, APTR, APTR)
{
    MimePage *page = PageOf(hook);
    MimeTypeEntry *line = ActiveLine(page);
    // An incomplete list is treated like one without an active line, so its lines can be selected
    // but not edited.
    if (!line || page->LoadIncomplete) {
        GhostAll(page);
        ClearEditor(page);
        CV_SetAttr(page->EditorPages, MUIA_Group_ActivePage, 0);
        return 0;
    }
    if (line->Plugin) {
        CVPlugin *plugin = line->Plugin;
        CV_SetAttr(page->PluginType, MUIA_Text_Contents, reinterpret_cast<IPTR>(line->Type));
        CV_SetAttr(page->PluginExtensions, MUIA_Text_Contents, reinterpret_cast<IPTR>(line->Extensions));
        CV_SetAttr(page->PluginTitle, MUIA_Text_Contents, reinterpret_cast<IPTR>(OrEmpty(plugin->Title)));
        CV_SetAttr(page->PluginDescription, MUIA_Text_Contents, reinterpret_cast<IPTR>(OrEmpty(plugin->Description)));
        CV_SetAttr(page->PluginVersion, MUIA_Text_Contents, reinterpret_cast<IPTR>(OrEmpty(plugin->Version)));
        // The Remove button lies outside the two editor pages, so turning to the plugin page does
        // not put it out of reach.
        CV_SetDisabled(page->RemoveButton, TRUE);
        for (Object *button : page->PluginButtons)
            CV_SetDisabled(button, FALSE);
        MimeTypes_ShowPluginStatus(page, line);
        CV_SetAttr(page->EditorPages, MUIA_Group_ActivePage, 1);
        return 0;
    }
    // Runs at every change of line, since whether a built-in type is locked depends on the other
    // lines present.
    MimeTypes_SetGadgetsDisabled(page, FALSE, TypeEditable(page, line) ? TRUE : FALSE);
    char major[MIME_TEXT], minor[MIME_TEXT];
    SplitType(line->Type, major, minor);
    // Filling the strings must not notify: after the first one the edit hook would read the
    // others, still showing the previous line, into this one.
    auto set = [](Object *string, CONST_STRPTR text) {
        CV_SetAttrNoNotify(string, MUIA_String_Contents, reinterpret_cast<IPTR>(text));
    };
    set(page->Major, major);
    set(page->Minor, minor);
    set(page->Extensions, line->Extensions);
    set(page->Viewer, line->Viewer);
    set(page->Args, line->ViewerArgs);
    set(page->Directory, line->Directory);
    // An unknown action is shown as entry 0 while the line keeps its own number. ShownAction
    // remembers what the radio gadget was set to, not what is stored.
    page->ShownAction = line->Action < MIME_ACTIONS ? line->Action : 0;
    CV_SetAttrNoNotify(page->Action, MUIA_Radio_Active, page->ShownAction);
    CV_SetAttrNoNotify(page->DirMode, MUIA_Cycle_Active, line->DirMode < MIME_DIR_MODES ? line->DirMode : 0);
    CV_SetAttr(page->EditorPages, MUIA_Group_ActivePage, 0);
    return 0;
}

IPTR MimeTypes_EditHook(Hook *hook, APTR, APTR)
{
    MimePage *page = PageOf(hook);
    MimeTypeEntry *line = ActiveLine(page);
    // Plugin lines have no editable fields here, and an incomplete list must not change.
    if (!line || line->Plugin || page->LoadIncomplete)
        return 0;
    PrefsBase *base = page->Base;
    // The type is rebuilt only when one of its strings was edited: a line
    // whose type the strings cannot show exactly keeps it untouched.
    char major[MIME_TEXT], minor[MIME_TEXT];
    SplitType(line->Type, major, minor);
    bool typeChanged = false;
    if (std::strcmp(Contents(page->Major), major) != 0 || std::strcmp(Contents(page->Minor), minor) != 0) {
        char newType[MIME_TEXT];
        base->IUtility_->SNPrintf(newType, sizeof(newType), "%s/%s", Contents(page->Major), Contents(page->Minor));
        // A change of case alone is stored but does not move the line, because the order ignores
        // case. The comparison has to come before the new text overwrites the old.
        typeChanged = !SameText(base, newType, line->Type);
        CopyText(line->Type, newType);
    }
    CopyText(line->Extensions, Contents(page->Extensions));
    CopyText(line->Viewer, Contents(page->Viewer));
    CopyText(line->ViewerArgs, Contents(page->Args));
    CopyText(line->Directory, Contents(page->Directory));
    // An action stored by another editor stays until the user picks one.
    auto action = ULONG(CV_GetAttr(page->Action, MUIA_Radio_Active));
    // With an unknown action shown as entry 0, editing another field finds 0 equal to 0 and leaves
    // the number alone. Picking entry 2 differs from 0 and replaces it. A known action is simply
    // taken from the gadget.
    if (action != page->ShownAction || line->Action < MIME_ACTIONS) {
        line->Action = action;
        page->ShownAction = action;
    }
    line->DirMode = ULONG(CV_GetAttr(page->DirMode, MUIA_Cycle_Active));
    // Without a new type the position still holds, so redrawing the active line is enough.
    if (!typeChanged) {
        DoMethod(page->List, MUIM_List_Redraw, MUIV_List_Redraw_Active);
        return 0;
    }
    // The line moves to its sorted place: the copy goes in first, so that
    // the user's line is never lost to a full memory.
    CV_SetAttr(page->List, MUIA_List_Quiet, TRUE);
    MimeTypeEntry copy;
    std::memcpy(&copy, line, sizeof(copy));
    auto old = LONG(CV_GetAttr(page->List, MUIA_List_Active));
    // Switched off silently, or the active hook would run in the middle of the move and clear the
    // editor.
    CV_SetAttrNoNotify(page->List, MUIA_List_Active, MUIV_List_Active_Off);
    LONG at = Insert(page, MIME_FROM_TEMPLATE, &copy, MUIV_List_Insert_Sorted);
    // Only the move has failed here. The edited line is still in its old place and becomes active
    // again without a notification, so the gadgets are left as they are.
    if (at < 0) {
        CV_SetAttrNoNotify(page->List, MUIA_List_Active, IPTR(old));
        CV_SetAttr(page->List, MUIA_List_Quiet, FALSE);
        DisplayBeep(nullptr);
        return 0;
    }
    // An insertion at or above the old line pushes it down by one. From 5 to 2 the old line is
    // then at 6; from 2 to 5 it stays at 2.
    if (at <= old)
        ++old;
    // Frees the old line through the destruct hook, so the pointer "line" must not be used below.
    DoMethod(page->List, MUIM_List_Remove, old);
    // Removing a line above the copy pulls the copy up by one: from 2 to 5 it ends at 4, while
    // from 5 to 2 it stays at 2.
    if (old < at)
        --at;
    // This one does notify, so the active hook fills the gadgets from the copy and works out anew
    // whether its type is locked.
    CV_SetAttr(page->List, MUIA_List_Active, IPTR(at));
    CV_SetAttr(page->List, MUIA_List_Quiet, FALSE);
    return 0;
}

IPTR MimeTypes_AddHook(Hook *hook, APTR, APTR)
{
    MimePage *page = PageOf(hook);
    MimeTypeEntry line;
    std::memset(&line, 0, sizeof(line));
    CopyText(line.ViewerArgs, "%f");
    line.Action = 1;
    // Goes to the bottom because an empty type would sort to the very top. The line moves to its
    // sorted place as soon as a type is typed in.
    if (Insert(page, MIME_FROM_TEMPLATE, &line, MUIV_List_Insert_Bottom) < 0) {
        DisplayBeep(nullptr);
        return 0;
    }
    // Notifies the active hook, which opens the new line in the editor.
    CV_SetAttr(page->List, MUIA_List_Active, MUIV_List_Active_Bottom);
    return 0;
}

// Serves the four plugin buttons, told apart by the number each passes: 0 turns this line on, 1
// turns it off, 2 and 3 do the same for the lines of the whole plugin.
IPTR MimeTypes_PluginHook(Hook *hook, APTR, APTR message)
{
    MimePage *page = PageOf(hook);
    MimeTypeEntry *line = ActiveLine(page);
    if (!line || !line->Plugin)
        return 0;
    // MUIM_CallHook passes the address of the parameters behind the hook, and the first of them is
    // the button's number.
    IPTR which = *static_cast<const IPTR *>(message);
    if (which <= 1) {
        line->Enabled = which == 0 ? 1 : 0;
    } else {
        for (LONG i = 0, n = LineCount(page); i < n; ++i) {
            MimeTypeEntry *other = LineAt(page, i);
            if (other && other->Plugin == line->Plugin)
                other->Enabled = which == 2 ? 1 : 0;
        }
    }
    // The list needs no redraw, as its columns do not show the state; the status text does.
    MimeTypes_ShowPluginStatus(page, line);
    return 0;
}

// A popobject opens its window only if this hook answers TRUE, so the list of placeholders can
// open at any time.
IPTR MimeTypes_PopupOpenHook(Hook *, APTR, APTR) { return TRUE; }

IPTR MimeTypes_PopupWindowHook(Hook *hook, APTR, APTR window)
{
    // Makes the placeholder list the window's default object, so that the keyboard works in it as
    // soon as it opens.
    CV_SetAttr(static_cast<Object *>(window), MUIA_Window_DefaultObject,
               reinterpret_cast<IPTR>(PageOf(hook)->Placeholders));
    return 0;
}

IPTR MimeTypes_InsertPlaceholderHook(Hook *hook, APTR, APTR string)
{
    MimePage *page = PageOf(hook);
    auto *gadget = static_cast<Object *>(string);
    APTR entry = nullptr;
    // The pop-up can also be closed with no line chosen; entry then stays NULL and the string is
    // left alone.
    DoMethod(page->Placeholders, MUIM_List_GetEntry, MUIV_List_GetEntry_Active, &entry);
    if (!entry)
        return 0;
    char word[5];
    CV_StrNCopyUntil(word, static_cast<CONST_STRPTR>(entry), " ", 4);
    std::strcat(word, " ");
    size_t wordLength = std::strlen(word);
    CONST_STRPTR contents = Contents(gadget);
    size_t length = std::strlen(contents);
    auto cursor = size_t(CV_GetAttr(gadget, MUIA_String_BufferPos));
    // Guards the copies below, which would read past the end of the contents for a larger
    // position.
    if (cursor > length)
        cursor = length;
    if (cursor <= kPlaceholderMax && length <= kPlaceholderMax) {
        // Room for the longest accepted contents, the word and the NUL. The new text is built here
        // because contents still belongs to the gadget and changes when the gadget is set.
        char text[kPlaceholderMax + sizeof(word) + 1];
        std::memcpy(text, contents, cursor);
        // Splices the word in at the cursor: contents "-v -q" with the cursor at 3 and the word
        // "%f " give "-v %f -q".
        std::memcpy(text + cursor, word, wordLength);
        std::strcpy(text + cursor + wordLength, contents + cursor);
        // Set with notification, so the edit hook stores the new arguments in the line as if they
        // had been typed.
        CV_SetAttr(gadget, MUIA_String_Contents, reinterpret_cast<IPTR>(text));
    }
    if (Object *window = reinterpret_cast<Object *>(CV_GetAttr(gadget, MUIA_WindowObject)))
        CV_SetAttr(window, MUIA_Window_ActiveObject, reinterpret_cast<IPTR>(gadget));
    CV_SetAttr(gadget, MUIA_String_BufferPos, IPTR(cursor + wordLength));
    return 0;
}

// ---------------------------------------------------------------- transfer

void MimeTypes_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record)
{
    MimePage *page = data->Base->MimePage;
    if (!page)
        return;
    PrefsBase *base = page->Base;
    bool lost = false;
    CV_SetAttr(page->List, MUIA_List_Quiet, TRUE);
    // Frees the old lines through the destruct hook; pointers from before the load are void.
    DoMethod(page->List, MUIM_List_Clear);
    for (ULONG i = 0; i < record->MimeTypeCount; ++i)
        if (Insert(page, MIME_FROM_RECORD, &record->MimeTypes[i], MUIV_List_Insert_Sorted) < 0)
            lost = true;
    auto *plugins = &base->HostBase->Plugins;
    // Walks an Exec list: the last node is the list's tail marker, recognised by having no
    // successor.
    for (auto *node = plugins->mlh_Head; node->mln_Succ; node = node->mln_Succ) {
        auto *plugin = reinterpret_cast<CVPlugin *>(node);
        if (plugin->NotListed == 1)
            continue;
        // The array ends with an entry whose Type is NULL; a plugin without an array adds no
        // lines.
        for (const CVPluginMimeType *type = plugin->MimeTypes; type && type->Type; ++type) {
            MimeTypeEntry line;
            std::memset(&line, 0, sizeof(line));
            CopyPen8(line.Type, type->Type);
            CopyPen8(line.Extensions, type->Extensions);
            line.Action = 1;
            line.Plugin = plugin;
            // On unless a stored state says otherwise, so a newly installed plugin starts enabled.
            line.Enabled = 1;
            for (ULONG s = 0; s < record->MimePluginStateCount; ++s) {
                const MimePluginState &state = record->MimePluginStates[s];
                // Name and type must both match, without regard to case. The first match decides
                // and later duplicates are ignored.
                if (SameText(base, state.PluginName, plugin->Name) && SameText(base, state.MimeType, type->Type)) {
                    line.Enabled = state.Enabled;
                    break;
                }
            }
            // A lost line does not stop the load; the rest is still shown, though locked.
            if (Insert(page, MIME_FROM_TEMPLATE, &line, MUIV_List_Insert_Sorted) < 0)
                lost = true;
        }
    }
    CV_SetAttr(page->List, MUIA_List_Quiet, FALSE);
    // A list with lines missing must never be stored over the full one.
    page->LoadIncomplete = lost ? 1 : 0;
    CV_SetDisabled(page->AddButton, lost);
    MimeTypes_ActiveHook(&page->ActiveHook, page->List, nullptr);
    if (lost)
        DisplayBeep(nullptr);
}

ULONG MimeTypes_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs)
{
    MimePage *page = data->Base->MimePage;
    if (!page || page->LoadIncomplete)
        return 0;  // the copy keeps the old lists
    PrefsBase *base = page->Base;
    ULONG bits = 0;
    LONG n = LineCount(page);
    ULONG users = 0, plugins = 0;
    // Counted before anything is allocated, because both arrays are sized from these numbers.
    for (LONG i = 0; i < n; ++i)
        if (MimeTypeEntry *line = LineAt(page, i))
            ++(line->Plugin ? plugins : users);
    // A different number is already a change. It also keeps the comparison below from reading past
    // the old array, as it runs only when both have the same length.
    if (users != oldPrefs->MimeTypeCount) {
        bits = 0x2;
    } else {
        ULONG k = 0;
        for (LONG i = 0; i < n && !bits; ++i) {
            MimeTypeEntry *line = LineAt(page, i);
            if (!line || line->Plugin)
                continue;
            const MimeTypeRecord &old = oldPrefs->MimeTypes[k++];
            // Compares by position, counting user lines alone, so a new order counts as a change
            // as well. The directory is left for later, when its stored form with the mode byte
            // has been built.
            if (std::strcmp(line->Type, OrEmpty(old.Type)) || std::strcmp(line->Extensions, OrEmpty(old.Extensions)) ||
                std::strcmp(line->Viewer, OrEmpty(old.Viewer)) || std::strcmp(line->ViewerArgs, OrEmpty(old.ViewerArgs)) ||
                line->Action != old.Action)
                bits = 0x2;
        }
    }
    APTR pool = newPrefs->Pool;
    // An empty list asks for no memory, so NULL here is a failure only together with a count above
    // zero.
    auto *types = users ? static_cast<MimeTypeRecord *>(AllocPooled(pool, users * sizeof(MimeTypeRecord))) : nullptr;
    auto *states = plugins ? static_cast<MimePluginState *>(AllocPooled(pool, plugins * sizeof(MimePluginState))) : nullptr;
    if ((users && !types) || (plugins && !states))
        return PREFS_CHANGE_FAILED;
    ULONG u = 0, p = 0;
    for (LONG i = 0; i < n; ++i) {
        MimeTypeEntry *line = LineAt(page, i);
        if (!line)
            continue;
        if (line->Plugin) {
            MimePluginState &state = states[p++];
            // The pen escape belongs to the display and is left out of the stored type.
            state.MimeType = CV_StrDupPooled(pool, BareType(line));
            state.PluginName = CV_StrDupPooled(pool, OrEmpty(line->Plugin->Name));
            state.Enabled = line->Enabled;
            // The new record's list fields are set only at the end, so a failure here leaves them
            // as they were. What was already copied stays in the record's pool.
            if (!state.MimeType || !state.PluginName)
                return PREFS_CHANGE_FAILED;
            continue;
        }
        MimeTypeRecord &record = types[u];
        record.Type = CV_StrDupPooled(pool, line->Type);
        record.Extensions = CV_StrDupPooled(pool, line->Extensions);
        record.Viewer = CV_StrDupPooled(pool, line->Viewer);
        record.ViewerArgs = CV_StrDupPooled(pool, line->ViewerArgs);
        size_t length = std::strlen(line->Directory);
        // One byte for the mode, one for the NUL. An empty path still takes two bytes.
        record.Directory = static_cast<STRPTR>(AllocPooled(pool, ULONG(length + 2)));
        record.Action = line->Action;
        if (!record.Type || !record.Extensions || !record.Viewer || !record.ViewerArgs || !record.Directory)
            return PREFS_CHANGE_FAILED;
        // Adding 1 keeps mode 0 from being written as a NUL, which would end the string before the
        // path.
        record.Directory[0] = char(line->DirMode + 1);
        std::memcpy(record.Directory + 1, line->Directory, length + 1);
        // Catches a changed path and a changed mode in one comparison. The index is checked
        // because the old list may be shorter.
        if (!bits && u < oldPrefs->MimeTypeCount &&
            std::strcmp(record.Directory, OrEmpty(oldPrefs->MimeTypes[u].Directory)) != 0)
            bits = 0x2;
        ++u;
    }
    // Assigned after both arrays are complete, so the record does not get one list without the
    // other.
    newPrefs->MimeTypes = types;
    newPrefs->MimeTypeCount = users;
    newPrefs->MimePluginStates = states;
    newPrefs->MimePluginStateCount = plugins;
    if (plugins != oldPrefs->MimePluginStateCount)
        return 0x2;
    // The states are looked up by name and type, not by position, as the order in which plugins
    // are loaded may differ from the stored one. A state missing from the old list counts as a
    // change.
    for (ULONG s = 0; s < plugins && !bits; ++s) {
        bool found = false;
        for (ULONG o = 0; o < oldPrefs->MimePluginStateCount; ++o) {
            const MimePluginState &old = oldPrefs->MimePluginStates[o];
            if (SameText(base, old.PluginName, states[s].PluginName) && SameText(base, old.MimeType, states[s].MimeType)) {
                // The first entry with the same names decides, as in MimeTypes_FromPrefs.
                found = old.Enabled == states[s].Enabled;
                break;
            }
        }
        if (!found)
            bits = 0x2;
    }
    return bits;
}

// ---------------------------------------------------------------- building

namespace {

Object *Label(PrefsBase *base, LONG number)
{
    return MUI_MakeObject(MUIO_Label, Text(base, number), MUIO_Label_DoubleFrame);
}

Object *TextField()
{
    return MUI_NewObject(MUIC_Text, MUIA_Frame, MUIV_Frame_Text, MUIA_Text_Contents, "");
}

// The 2 counts the values that follow it, the method and its one parameter; it must grow if more
// are added.
void Notify(Object *object, Tag attr, Object *target, Hook *hook)
{
    DoMethod(object, MUIM_Notify, attr, MUIV_EveryTime, target, 2, MUIM_CallHook, hook);
}

// The placeholder lines of text 237, in one block of the library's pool.
bool SplitPlaceholders(MimePage *page, CONST_STRPTR text)
{
    // Starts at 1 because the last line needs no newline. An empty text thus gives one empty line.
    ULONG lines = 1;
    for (CONST_STRPTR p = text; *p; ++p)
        lines += *p == '\n';
    // Pointers come first, then the text. For "a\nb" that is three pointers, the last one NULL,
    // and four bytes of text.
    ULONG size = ULONG((lines + 1) * sizeof(STRPTR) + std::strlen(text) + 1);
    auto *block = static_cast<STRPTR *>(AllocPooled(page->Base->Pool, size));
    if (!block)
        return false;
    auto copy = reinterpret_cast<STRPTR>(block + lines + 1);
    std::strcpy(copy, text);
    ULONG k = 0;
    block[k++] = copy;
    for (STRPTR p = copy; *p; ++p)
        if (*p == '\n') {
            *p = '\0';
            // Each newline becomes the end of one line, and the next pointer is set to the
            // character behind it. The count above guarantees there is room.
            block[k++] = p + 1;
        }
    // MUIA_List_SourceArray reads up to this NULL.
    block[k] = nullptr;
    page->PlaceholderLines = block;
    page->PlaceholderSize = size;
    return true;
}

// The gadgets must be gone before this runs, since their hooks and text arrays lie inside the
// page. Harmless to call when there is no page.
void FreePage(PrefsBase *base)
{
    if (MimePage *old = base->MimePage) {
        // The lines go first because their address and size are kept in the page.
        if (old->PlaceholderLines)
            FreePooled(base->Pool, old->PlaceholderLines, old->PlaceholderSize);
        FreePooled(base->Pool, old, sizeof(MimePage));
        base->MimePage = nullptr;
    }
}

}  // namespace

Object *MimeTypes_CreatePage(CVPrefsWindowData *data)
{
    PrefsBase *base = data->Base;
    // One MIME page at a time: the last one went with its window.
    FreePage(base);
    // Asked from the host directly, since Text would turn a missing string into "" and hide that
    // the page cannot be built.
    CONST_STRPTR placeholders = base->IHost_->Host_GetString(base->IHost_, 237);
    if (!placeholders)
        return nullptr;
    auto *page = static_cast<MimePage *>(AllocPooled(base->Pool, sizeof(MimePage)));
    if (!page)
        return nullptr;
    // Clears PlaceholderLines, on which FreePage relies if the next step fails, as well as the
    // flags and object pointers.
    std::memset(page, 0, sizeof(MimePage));
    page->Base = base;
    base->MimePage = page;
    if (!SplitPlaceholders(page, placeholders)) {
        FreePage(base);
        return nullptr;
    }
    // Ties a hook to this page through its last field, where PageOf finds it. The hooks must be
    // ready before the list that is given their addresses is created.
    auto hook = [page](Hook &h, IPTR (*entry)(Hook *, APTR, APTR)) { h = Hook{{nullptr, nullptr}, entry, nullptr, page}; };
    hook(page->ConstructHook, MimeTypes_ConstructHook);
    hook(page->DestructHook, MimeTypes_DestructHook);
    hook(page->CompareHook, MimeTypes_CompareHook);
    hook(page->DisplayHook, MimeTypes_DisplayHook);
    hook(page->ActiveHook, MimeTypes_ActiveHook);
    hook(page->AddHook, MimeTypes_AddHook);
    hook(page->EditHook, MimeTypes_EditHook);
    hook(page->PluginHook, MimeTypes_PluginHook);
    hook(page->PopupOpenHook, MimeTypes_PopupOpenHook);
    hook(page->PopupWindowHook, MimeTypes_PopupWindowHook);
    hook(page->InsertPlaceholderHook, MimeTypes_InsertPlaceholderHook);
    // The position in this table is the stored action number, used by the radio gadget and the
    // list alike. New actions go at the end, or stored numbers change their meaning.
    static constexpr LONG kActions[MIME_ACTIONS] = {228, 229, 230, 231, 232, 565};
    // The texts are gathered in the page because the radio gadget works with the array it is
    // given, and the display hook reads the same one.
    for (ULONG i = 0; i < MIME_ACTIONS; ++i)
        page->ActionTexts[i] = Text(base, kActions[i]);
    for (ULONG i = 0; i < MIME_DIR_MODES; ++i)
        page->DirModeTexts[i] = Text(base, 968 + LONG(i));

    page->List = MUI_NewObject(MUIC_List, MUIA_Frame, MUIV_Frame_InputList, MUIA_List_Title, TRUE, MUIA_List_Format,
                               "BAR,BAR,BAR,", MUIA_List_ConstructHook, &page->ConstructHook, MUIA_List_DestructHook,
                               &page->DestructHook, MUIA_List_CompareHook, &page->CompareHook, MUIA_List_DisplayHook,
                               &page->DisplayHook);
    Object *listview = page->List ? MUI_NewObject(MUIC_Listview, MUIA_Listview_Input, TRUE, MUIA_CycleChain, TRUE,
                                                  MUIA_Listview_List, page->List)
                                  : nullptr;
    page->AddButton = CV_MakeButton(Text(base, 224));
    page->RemoveButton = CV_MakeButton(Text(base, 225));
    Object *buttons = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_SameWidth, TRUE, MUIA_Group_Child,
                                    page->AddButton, MUIA_Group_Child, page->RemoveButton);

    page->Major = CV_MakeString(MIME_TEXT, nullptr);
    page->Minor = CV_MakeString(MIME_TEXT, nullptr);
    Object *typeRow = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, page->Major, MUIA_Group_Child,
                                    MUI_NewObject(MUIC_Text, MUIA_Text_Contents, "/"), MUIA_Group_Child, page->Minor);
    page->Extensions = CV_MakeString(MIME_TEXT, nullptr);
    page->Action = MUI_NewObject(MUIC_Radio, MUIA_Radio_Entries, page->ActionTexts, MUIA_Group_Columns, 3,
                                 MUIA_CycleChain, TRUE);
    Object *actionRow = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, page->Action,
                                      MUIA_Group_Child, MUI_MakeObject(MUIO_HSpace, 0));
    page->Viewer = CV_MakeString(MIME_TEXT, nullptr);
    page->ViewerPop = MUI_NewObject(MUIC_Popasl, MUIA_Popstring_String, page->Viewer, MUIA_Popstring_Button,
                                    MUI_MakeObject(MUIO_PopButton, MUII_PopFile), MUIA_Popasl_Type, ASL_FileRequest,
                                    ASLFR_TitleText, Text(base, 235));
    page->Args = CV_MakeString(MIME_TEXT, nullptr);
    // The string hooks of MUI copy the lines into the list's own pool and free them there.
    page->Placeholders = MUI_NewObject(MUIC_List, MUIA_Frame, MUIV_Frame_InputList, MUIA_List_ConstructHook,
                                       MUIV_List_ConstructHook_String, MUIA_List_DestructHook,
                                       MUIV_List_DestructHook_String, MUIA_List_SourceArray, page->PlaceholderLines);
    Object *placeholderView = page->Placeholders
                                  ? MUI_NewObject(MUIC_Listview, MUIA_Listview_Input, TRUE, MUIA_Listview_List,
                                                  page->Placeholders)
                                  : nullptr;
    page->ArgsPop = MUI_NewObject(MUIC_Popobject, MUIA_Popstring_String, page->Args, MUIA_Popstring_Button,
                                  MUI_MakeObject(MUIO_PopButton, MUII_PopUp), MUIA_Popobject_Object, placeholderView,
                                  MUIA_Popobject_StrObjHook, &page->PopupOpenHook, MUIA_Popobject_WindowHook,
                                  &page->PopupWindowHook, MUIA_Popobject_ObjStrHook, &page->InsertPlaceholderHook);
    page->Directory = CV_MakeString(MIME_TEXT, nullptr);
    page->DirectoryPop = MUI_NewObject(MUIC_Popasl, MUIA_Popstring_String, page->Directory, MUIA_Popstring_Button,
                                       MUI_MakeObject(MUIO_PopButton, MUII_PopDrawer), MUIA_Popasl_Type,
                                       ASL_FileRequest, ASLFR_DrawersOnly, TRUE, ASLFR_TitleText, Text(base, 972),
                                       MUIA_Weight, 1000);
    page->DirMode = MUI_NewObject(MUIC_Cycle, MUIA_Cycle_Entries, page->DirModeTexts, MUIA_Font, MUIV_Font_Button,
                                  MUIA_CycleChain, TRUE);
    Object *directoryRow = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, page->DirectoryPop,
                                         MUIA_Group_Child, page->DirMode);
    Object *editor = MUI_NewObject(
        MUIC_Group, MUIA_Group_Columns, 2, MUIA_Group_Child, Label(base, 226), MUIA_Group_Child, typeRow,
        MUIA_Group_Child, Label(base, 233), MUIA_Group_Child, page->Extensions, MUIA_Group_Child, Label(base, 227),
        MUIA_Group_Child, actionRow, MUIA_Group_Child, Label(base, 234), MUIA_Group_Child, page->ViewerPop,
        MUIA_Group_Child, Label(base, 236), MUIA_Group_Child, page->ArgsPop, MUIA_Group_Child,
        MUI_MakeObject(MUIO_VSpace, 0), MUIA_Group_Child, MUI_MakeObject(MUIO_VSpace, 0), MUIA_Group_Child,
        Label(base, 701), MUIA_Group_Child, directoryRow);

    page->PluginType = TextField();
    page->PluginExtensions = TextField();
    page->PluginTitle = TextField();
    page->PluginDescription = TextField();
    page->PluginVersion = TextField();
    page->PluginStatus = TextField();
    // The order of the buttons fixes their meaning, since the index is what the plugin hook
    // receives.
    for (ULONG i = 0; i < 4; ++i)
        page->PluginButtons[i] = CV_MakeButton(Text(base, 977 + LONG(i)));
    Object *pluginFields = MUI_NewObject(
        MUIC_Group, MUIA_Group_Columns, 2, MUIA_Group_Child, Label(base, 226), MUIA_Group_Child, page->PluginType,
        MUIA_Group_Child, Label(base, 233), MUIA_Group_Child, page->PluginExtensions, MUIA_Group_Child,
        Label(base, 973), MUIA_Group_Child, page->PluginTitle, MUIA_Group_Child, Label(base, 974), MUIA_Group_Child,
        page->PluginDescription, MUIA_Group_Child, Label(base, 975), MUIA_Group_Child, page->PluginVersion,
        MUIA_Group_Child, Label(base, 976), MUIA_Group_Child, page->PluginStatus);
    Object *pluginButtons = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, page->PluginButtons[0],
                                          MUIA_Group_Child, page->PluginButtons[1], MUIA_Group_Child,
                                          page->PluginButtons[2], MUIA_Group_Child, page->PluginButtons[3]);
    Object *pluginView = MUI_NewObject(MUIC_Group, MUIA_Frame, MUIV_Frame_Group, MUIA_Group_Child, pluginFields,
                                       MUIA_Group_Child, pluginButtons);
    // Page 0 is the editor for user lines and page 1 the plugin view; the active hook switches by
    // these numbers.
    page->EditorPages = MUI_NewObject(MUIC_Group, MUIA_Group_PageMode, TRUE, MUIA_Group_Child, editor,
                                      MUIA_Group_Child, pluginView);
    page->Root = MUI_NewObject(MUIC_Group, MUIA_Group_Child, listview, MUIA_Group_Child, buttons, MUIA_Group_Child,
                               page->EditorPages);
    // Checking the root alone covers the groups below it, as a MUI group fails when one of its
    // children is NULL.
    if (!page->Root) {
        // The groups that failed took their children with them.
        FreePage(base);
        return nullptr;
    }

    // Notifications are added after the whole tree exists, so setting up the gadgets cannot start
    // a hook on a half-built page.
    Notify(page->List, MUIA_List_Active, page->List, &page->ActiveHook);
    DoMethod(page->AddButton, MUIM_Notify, MUIA_Pressed, FALSE, page->List, 2, MUIM_CallHook, &page->AddHook);
    // Removes the active line without asking a hook. That plugin lines and locked built-in types
    // stay is due to the button being ghosted for them.
    DoMethod(page->RemoveButton, MUIM_Notify, MUIA_Pressed, FALSE, page->List, 2, MUIM_List_Remove,
             MUIV_List_Remove_Active);
    // Fires at each change of the contents, so the line follows while the user types. Code that
    // fills these strings has to set them without notification.
    for (Object *string : {page->Major, page->Minor, page->Extensions, page->Viewer, page->Args, page->Directory})
        Notify(string, MUIA_String_Contents, page->List, &page->EditHook);
    Notify(page->Action, MUIA_Radio_Active, page->List, &page->EditHook);
    Notify(page->DirMode, MUIA_Cycle_Active, page->List, &page->EditHook);
    // Three values follow: the method, the hook and the button's number, which
    // MimeTypes_PluginHook reads from its message.
    for (ULONG i = 0; i < 4; ++i)
        DoMethod(page->PluginButtons[i], MUIM_Notify, MUIA_Pressed, FALSE, page->List, 3, MUIM_CallHook,
                 &page->PluginHook, IPTR(i));
    // TRUE closes the pop-up as a successful choice, which makes it call the hook that inserts the
    // placeholder.
    DoMethod(placeholderView, MUIM_Notify, MUIA_Listview_DoubleClick, TRUE, page->ArgsPop, 2, MUIM_Popstring_Close,
             TRUE);
    // No line is active until the lists are loaded, so the gadgets start out locked.
    GhostAll(page);
    return page->Root;
}
