// The text model of the editing area: one NUL-terminated buffer, a table of
// line starts soft-wrapped at the visible width, the cursor, and ten undo
// records. All memory comes from the library's pool (data->Base->Pool).
#pragma once

#include "texteditfield/texteditdata.h"

// Bytes 1-9, 11, 12, 14-31 and 127 map to a space, all others to themselves.
extern const UBYTE TextEditCharMap[256];

// Empties the model of a new area (data->Base must be set by the caller).
void TextEditArea_InitModel(TextEditData *data, TextEditFieldBase *base);
// Frees the buffer, the line table, the snapshot and every undo text.
void TextEditArea_FreeModel(TextEditData *data);

// Replaces the text with a normalised copy (NULL is the empty text); the
// cursor keeps its offset, limited to the new length. Does not lay out.
// 0 when out of memory: then nothing has changed.
LONG TextEditArea_SetText(TextEditData *data, CONST_STRPTR string);
// Rebuilds the line table for the visible columns. Below two columns the
// previous width stays in force (the table still follows the current text).
void TextEditArea_Layout(TextEditData *data);

// Inserts the normalised string at the cursor and moves the cursor behind
// it: 1, or 0 when nothing was inserted (empty string, no line table, out
// of memory).
LONG TextEditArea_InsertText(Object *obj, TextEditData *data, CONST_STRPTR string);
// Deletes up to count bytes at the cursor (never the NUL): 1, or 0 when
// nothing was deleted.
LONG TextEditArea_DeleteText(Object *obj, TextEditData *data, ULONG count);

// Records an edit about to be made at the cursor; text holds length bytes
// for the deleted and replaced kinds.
void TextEditArea_PushUndo(TextEditData *data, ULONG kind, CONST_STRPTR text, ULONG length);
// Carries out the inverse of the record, whose own inverse takes its slot.
// 1 when that inverse was recorded.
LONG TextEditArea_ApplyUndo(Object *obj, TextEditData *data, TextEditUndo *record);
// The Undo and Redo actions without their scrolling and redraw: 1 when an
// edit was reverted or repeated. At the ends they beep.
LONG TextEditArea_Undo(Object *obj, TextEditData *data);
LONG TextEditArea_Redo(Object *obj, TextEditData *data);

// The selection as two buffer pointers, start <= end, neither beyond the
// NUL. FALSE (outputs untouched) without a line table.
BOOL TextEditArea_GetSelection(TextEditData *data, STRPTR *start, STRPTR *end);
// The line and column of a buffer position (line: the last whose start is
// not after it).
void TextEditArea_LocatePosition(const TextEditData *data, CONST_STRPTR position, LONG *line, LONG *column);
// The cursor's cell as the pending cursor position.
void TextEditArea_LocateCursor(TextEditData *data);

// What setting MUIA_CVTextEditField_Contents does to the model: records the
// old text while undo recording is on, replaces and lays out the text, puts
// the drawn and pending cursor on the cell of the kept offset, drops the
// selection and scrolls to the top left.
void TextEditArea_SetContents(Object *obj, TextEditData *data, CONST_STRPTR text);
// After the whole text was replaced and laid out: the cursor placed from its
// kept offset, the view at the top left, no selection.
void TextEditArea_ShowNewText(TextEditData *data);
