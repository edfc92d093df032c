// The MIME types page: the user's types with their actions and viewers, and
// the types the host's plugins declare, each of which can be switched off.
#pragma once

#include "prefs/prefs_private.h"

constexpr ULONG MIME_TEXT = 256;  // every text of a line, NUL included
constexpr ULONG MIME_ACTIONS = 6;
constexpr ULONG MIME_DIR_MODES = 4;
constexpr ULONG MIME_BUILTIN_TYPES = 9;
extern const CONST_STRPTR BuiltinMimeTypes[MIME_BUILTIN_TYPES];

// One line of the type list.
struct MimeTypeEntry {
    char Type[MIME_TEXT];  // plugin lines: ESC '8' and the type
    char Extensions[MIME_TEXT];
    char Viewer[MIME_TEXT];
    char ViewerArgs[MIME_TEXT];
    char Directory[MIME_TEXT];
    ULONG DirMode;
    ULONG Action;
    CVPlugin *Plugin;  // NULL for the user's own lines
    ULONG Enabled;     // plugin lines: the type is used
};

// What the construct hook is given by the next inserts.
enum MimeConstructMode : ULONG { MIME_FROM_RECORD, MIME_FROM_TEMPLATE };

// The page's own state, in the class library's pool while the page exists.
struct MimePage {
    PrefsBase *Base;
    ULONG ConstructMode;
    ULONG LoadIncomplete;  // a load left lines out: applying must not store the shorter list
    ULONG ShownAction;     // the radio's position as the active line put it there
    Object *Root, *List, *AddButton, *RemoveButton, *EditorPages;
    Object *Major, *Minor, *Extensions, *Action, *Viewer, *ViewerPop, *Args, *ArgsPop, *Directory, *DirectoryPop,
        *DirMode;
    Object *PluginType, *PluginExtensions, *PluginTitle, *PluginDescription, *PluginVersion, *PluginStatus;
    Object *PluginButtons[4];
    Object *Placeholders;  // the pop-up's list
    STRPTR *PlaceholderLines;
    ULONG PlaceholderSize;  // of the block the lines and their text share
    Hook ConstructHook, DestructHook, CompareHook, DisplayHook;
    Hook ActiveHook, AddHook, EditHook, PluginHook;
    Hook PopupOpenHook, PopupWindowHook, InsertPlaceholderHook;
    CONST_STRPTR ActionTexts[MIME_ACTIONS + 1];
    CONST_STRPTR DirModeTexts[MIME_DIR_MODES + 1];
    char ExtensionsColumn[24];
    char ActionColumn[16];
    char ViewerColumn[515];
    char PluginColumn[16];
};

Object *MimeTypes_CreatePage(CVPrefsWindowData *data);
void MimeTypes_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record);
ULONG MimeTypes_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs);

// The hooks, called as the list and the notifications call them.
IPTR MimeTypes_ConstructHook(Hook *hook, APTR pool, APTR entry);
IPTR MimeTypes_DestructHook(Hook *hook, APTR pool, APTR entry);
IPTR MimeTypes_CompareHook(Hook *hook, APTR inserted, APTR other);
IPTR MimeTypes_DisplayHook(Hook *hook, APTR columns, APTR entry);
IPTR MimeTypes_ActiveHook(Hook *hook, APTR object, APTR message);
IPTR MimeTypes_AddHook(Hook *hook, APTR object, APTR message);
IPTR MimeTypes_EditHook(Hook *hook, APTR object, APTR message);
// message: {which} 0 this type on, 1 off, 2 all of its plugin on, 3 off.
IPTR MimeTypes_PluginHook(Hook *hook, APTR object, APTR message);
IPTR MimeTypes_PopupOpenHook(Hook *hook, APTR popup, APTR string);
IPTR MimeTypes_PopupWindowHook(Hook *hook, APTR list, APTR window);
IPTR MimeTypes_InsertPlaceholderHook(Hook *hook, APTR list, APTR string);
void MimeTypes_SetGadgetsDisabled(MimePage *page, BOOL disabled, BOOL typeEditable);
void MimeTypes_ShowPluginStatus(MimePage *page, const MimeTypeEntry *line);
