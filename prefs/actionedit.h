// The action editor: a group that edits one action string (a script or
// internal command, an external command, or plain text), embedded by the
// mail page and the list editors.
#pragma once

#include "prefs/prefs_private.h"

constexpr Tag MUIA_ActionEdit_Action = 0x816a3e01;        // I S G, notifies after each edit
constexpr IPTR MUIM_ActionEdit_Update = 0x816a3e02;       // rebuild and notify
constexpr Tag MUIA_ActionEdit_TwoModes = 0x816a3e03;      // I: scripts and commands only
constexpr Tag MUIA_ActionEdit_Placeholders = 0x816a3e04;  // I: "|"-separated lines; NULL fails

// The byte between the name and the arguments.
constexpr UBYTE ACTION_SEPARATOR = 0xA0;
constexpr ULONG ACTION_FIELD_SIZE = 8192;  // every field of the editor
constexpr ULONG ACTION_PLACEHOLDER_ROOM = 250;  // a placeholder goes in before this position only

IPTR ActionEdit_Dispatcher(IClass *cl, Object *obj, Msg msg);
// (hook, Listview of placeholder lines, string field)
IPTR ActionEdit_InsertPlaceholderHook(Hook *hook, APTR listview, APTR string);
// (hook, group, MUI_LayoutMsg *): the file field and, over the same row, the
// internal-command pop-up whose button ends up at the right.
IPTR ActionEdit_LayoutHook(Hook *hook, APTR group, APTR message);

// The instance data of an editor (the tests look at its parts).
struct ActionEditData {
    Object *Mode;
    Object *ScriptField, *ScriptPopup, *ScriptArgsField, *ScriptArgsPopup;
    Object *CommandField, *CommandPopup, *CommandArgsField, *CommandArgsPopup;
    Object *PlainField;  // NULL on two-mode editors
    Object *InternalButton, *InternalPopup, *InternalString;
    Object *Pages;
    ULONG TwoModes;
    ULONG Disabled;
    STRPTR Action;  // the last rebuild, pooled, or NULL
    STRPTR Kept;    // a loaded value the fields cannot show, given back until an edit
    struct ActionEditBlock *Block;
};

// One pooled block per editor, made before the editor's children (which
// need its hooks and tables): the hooks, the cycle's labels, then the
// NULL-ended placeholder lines and their text.
struct ActionEditBlock {
    Hook InsertHook, InternalHook, OpenHook, WindowHook, LayoutHook;
    CONST_STRPTR ModeLabels[4];
    CONST_STRPTR *Lines;
};
