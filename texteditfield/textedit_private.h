// What the classes of the text edit field class library share among
// themselves: the dispatchers, the input side of the editing area and the
// class-wide setup.
#pragma once

#include "texteditfield/texteditdata.h"
#include "interfaces/texteditfield.h"
#include "texteditfield/textmodel.h"

// The catalog texts of the context menu.
enum : LONG {
    TEXTEDIT_MSG_MENU = 1138,
    TEXTEDIT_MSG_UNDO = 1139,
    TEXTEDIT_MSG_REDO = 1140,
    TEXTEDIT_MSG_CUT = 1141,
    TEXTEDIT_MSG_COPY = 1142,
    TEXTEDIT_MSG_PASTE = 1143,
    TEXTEDIT_MSG_CLEAR = 1144,
    TEXTEDIT_MSG_REVERT = 1145,
};

// Above this MUI version word the string backgrounds 49 and 50 exist.
constexpr ULONG TEXTEDIT_MUI_STRING_BACKS = 0x14157b;

inline TextEditFieldBase *TextEditBaseOf(IClass *cl) { return static_cast<TextEditFieldBase *>(cl->cl_UserData); }

// ---------------------------------------------------------------- area (textarea.cpp)

IPTR TextEditArea_Dispatcher(IClass *cl, Object *obj, Msg msg);
// The inner rectangle as the next update's dirty rectangle.
void TextEditArea_MarkInner(Object *obj, TextEditData *data);
// After an edit or a cursor move: brings the pending cursor cell into view.
void TextEditArea_ScrollToCursor(Object *obj, TextEditData *data);
// Drops a shown selection: the flag, the whole area to redraw and the redraw.
void TextEditArea_DropSelection(Object *obj, TextEditData *data);
// The active look: cursor colours now, and the string backgrounds where the
// active and inactive pens differ.
void TextEditArea_SetActiveLook(Object *obj, TextEditData *data, ULONG active);
// The position of a cell: line limited to the text, column to the line's
// last position (its terminator).
STRPTR TextEditArea_CellPosition(const TextEditData *data, LONG line, LONG column);
// Number of positions of a line, its terminator (or break character) counted.
LONG TextEditArea_LineLength(const TextEditData *data, LONG line);

// ---------------------------------------------------------------- input (textinput.cpp)

IPTR TextEditArea_HandleEvent(Object *obj, TextEditData *data, IntuiMessage *imsg, LONG muikey);
void TextEditArea_CxFilter(CxMsg *msg, CxObj *object);
IPTR TextEditArea_BrokerHook(Hook *hook, APTR application, APTR message);
// The shortcut chain of an area that goes active, and its removal.
void TextEditArea_AddShortcutChain(Object *obj, TextEditData *data);
void TextEditArea_RemShortcutChain(Object *obj, TextEditData *data);

// ---------------------------------------------------------------- clipboard (textclip.cpp)

void TextEdit_WriteClipboard(TextEditFieldBase *base, CONST_STRPTR text, ULONG n);
// A pool string, or NULL when the clip holds no text.
STRPTR TextEdit_ReadClipboard(TextEditFieldBase *base);

// ---------------------------------------------------------------- field (textfield.cpp)

IPTR TextEditField_Dispatcher(IClass *cl, Object *obj, Msg msg);
IPTR TextEditField_EditExternal(Hook *hook, APTR object, APTR message);
CONST_STRPTR TextEditField_MenuLabel(TextEditFieldBase *base, CONST_STRPTR text);
CONST_STRPTR TextEditField_MenuShortcut(TextEditFieldBase *base);
Object *TextEditField_MakeMenuItem(TextEditFieldBase *base, LONG id, LONG action);
BOOL TextEditField_ClassInit(TextEditFieldBase *base);
void TextEditField_ClassExit(TextEditFieldBase *base);
