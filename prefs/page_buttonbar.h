// The button bar page: the host's bar object in edit mode, a palette of
// its buttons, the editor of the selected button and the bar's options.
#pragma once

#include "prefs/prefs_private.h"

// The page's slots in the window data.
enum : ULONG {
    BUTTONBAR_GADGET_CYCLE = 114,  // +32 (after the security page's slots)
    BUTTONBAR_GADGET_CENTRED,      // handed to the bar when storing
    BUTTONBAR_GADGET_CHECK,        // +36
    BUTTONBAR_GADGET_BAR,
    BUTTONBAR_GADGET_END,
};

enum : ULONG { BUTTONBAR_HOOK_SELECT, BUTTONBAR_HOOK_EDIT, BUTTONBAR_HOOK_OPEN, BUTTONBAR_HOOK_CHOSEN,
               BUTTONBAR_HOOK_WINDOW, BUTTONBAR_HOOKS };

// One button bar page exists at a time: its storage hangs off the base.
struct ButtonBarPageState {
    PrefsBase *Base;
    CVPrefsWindowData *Data;
    Hook Hooks[BUTTONBAR_HOOKS];
    Object *Bar, *LabelString, *ImageString, *ImageButton, *ImagePopup, *ImageList;
    Object *Number1, *Number2, *Action;
    CONST_STRPTR CycleEntries[4];
};

// An action editor with the placeholder lines of a catalog text.
Object *PrefsActionEditor(CVPrefsWindowData *data, LONG placeholders);

Object *ButtonBar_NewButton(CVPrefsWindowData *data, LONG kind);
Object *ButtonBar_CreatePage(CVPrefsWindowData *data);
void ButtonBar_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record);
ULONG ButtonBar_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs);
void ButtonBar_FreeState(PrefsBase *base);

IPTR ButtonBar_SelectHook(Hook *hook, APTR object, APTR message);  // message: {button or NULL}
IPTR ButtonBar_EditHook(Hook *hook, APTR object, APTR message);
IPTR ButtonBar_ImagePopupOpenHook(Hook *hook, APTR list, APTR string);
IPTR ButtonBar_ImageChosenHook(Hook *hook, APTR list, APTR string);
IPTR ButtonBar_ImagePopupWindowHook(Hook *hook, APTR list, APTR window);
