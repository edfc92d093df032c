// The general, general options, paths, interface, HTML, HTML options, HTML
// extras, cache and user details pages: their gadget slots, their page
// functions and the notifications the window's builder sets up for them.
#pragma once

#include "prefs/prefs_private.h"

// Slots of CVPrefsWindowData::Gadgets, a range per page.
enum : ULONG {
    SLOT_GENERAL = 0,            // 239, 289, 875, then the checkmarks in field order
    SLOT_GENERAL_COUNT = 15,
    SLOT_GENERAL_OPTIONS = 15,   // the nine checkmarks in field order
    SLOT_GENERAL_OPTIONS_COUNT = 9,
    SLOT_PATHS = 24,             // +948, +1044, +976, +968
    SLOT_PATHS_COUNT = 4,
    SLOT_INTERFACE = 28,         // eight 0x1 checkmarks, +736, four radios
    SLOT_INTERFACE_COUNT = 13,
    SLOT_HTML = 41,              // duration, 522, ten checkmarks, eight pens
    SLOT_HTML_COUNT = 20,
    SLOT_HTML_OPTIONS = 61,      // 562, four cycles, 890, 891, 459, 915, four pairs
    SLOT_HTML_OPTIONS_COUNT = 17,
    SLOT_HTML_EXTRAS = 78,       // six checkmarks, 1014, 917
    SLOT_HTML_EXTRAS_COUNT = 8,
    SLOT_CACHE = 86,             // directory string, its button, four sliders
    SLOT_CACHE_COUNT = 6,
    SLOT_USER_DETAILS = 92,      // +1048, +980, +984, +1036
    SLOT_USER_DETAILS_COUNT = 4,
};

// Words of CVPrefsWindowData::Entries these pages' cycles and radios take.
enum : ULONG {
    ENTRIES_INTERFACE = 0,  // four radios of two entries and a NULL
    ENTRIES_HTML_OPTIONS = 12,  // cycles of 4, 3, 2 and 3 entries, each NULL-ended
    ENTRIES_BASIC_END = 28,
};

Object *GeneralPage_CreatePage(CVPrefsWindowData *data);
void GeneralPage_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record);
ULONG GeneralPage_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs);
Object *GeneralOptionsPage_CreatePage(CVPrefsWindowData *data);
void GeneralOptionsPage_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record);
ULONG GeneralOptionsPage_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs);
Object *PathsPage_CreatePage(CVPrefsWindowData *data);
void PathsPage_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record);
ULONG PathsPage_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs);
Object *InterfacePage_CreatePage(CVPrefsWindowData *data);
void InterfacePage_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record);
ULONG InterfacePage_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs);

Object *HtmlPage_CreatePage(CVPrefsWindowData *data);
void HtmlPage_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record);
ULONG HtmlPage_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs);
Object *HtmlOptionsPage_CreatePage(CVPrefsWindowData *data);
void HtmlOptionsPage_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record);
ULONG HtmlOptionsPage_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs);
Object *HtmlExtrasPage_CreatePage(CVPrefsWindowData *data);
void HtmlExtrasPage_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record);
ULONG HtmlExtrasPage_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs);

Object *CachePage_CreatePage(CVPrefsWindowData *data);
void CachePage_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record);
ULONG CachePage_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs);
// message: {new contents}; an emptied directory becomes "PROGDIR:".
IPTR CachePage_DirectoryHook(Hook *hook, APTR string, APTR message);
Object *UserDetailsPage_CreatePage(CVPrefsWindowData *data);
void UserDetailsPage_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record);
ULONG UserDetailsPage_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs);

// The notifications between pages' gadgets that the builder sets up once
// every page exists, each at its place in the builder's order.
void HtmlPage_Notify(CVPrefsWindowData *data);     // button 522 to the application
void GeneralPage_Notify(CVPrefsWindowData *data);  // 595 ghosts 395
void CachePage_Notify(CVPrefsWindowData *data);    // the directory and the size slider
