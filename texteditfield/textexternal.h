// The editing area's round trip through the user's external editor: the
// text goes to a temporary file, the editor is started on it without
// waiting, and a DOS notification on the file brings every save back into
// the field.
#pragma once

#include "texteditfield/texteditdata.h"

// Where TextEditData::TempName points. The application the area's input
// handler went to is not kept: the area may outlive it (taken out of its
// window and disposed later), so the handler node itself tells whether it is
// still added and to which application.
constexpr ULONG TEXTEDIT_TEMPNAME_SIZE = 128;
struct TextEditTempName {
    char Name[TEXTEDIT_TEMPNAME_SIZE];
};

// The longest extension a temporary file takes; anything but 1 to this many
// ASCII letters and digits gives "txt".
constexpr ULONG TEXTEDIT_EXTENSION_MAX = 15;
// The command line (the editor setting alone; the file name is passed apart
// from it) must fit this many bytes with its NUL.
constexpr ULONG TEXTEDIT_COMMAND_SIZE = 256;
// A reloaded file larger than this leaves the text as it is.
constexpr QUAD TEXTEDIT_RELOAD_MAX = QUAD(64) * 1024 * 1024;

// The extension a temporary file gets: data->Extension when it is 1 to 15
// ASCII letters and digits, else "txt".
CONST_STRPTR TextEditArea_TempExtension(const TextEditData *data);

// The "E" button: writes the text to the area's temporary file (a new,
// exclusively created one unless the kept name still has the current
// extension), starts the notification on it and the editor of the variable
// "editor" (c:ed when unset) without waiting. Returns 1 in every case, as
// the button's hook does.
IPTR TextEditArea_EditExternal(Object *area, TextEditData *data);

// The shared notification port's signal: sends MUIM_CVTextEditField_Reload
// to the area of every queued message and replies to it. Returns 0.
IPTR TextEditArea_HandleNotify(Object *area, TextEditData *data);

// Replaces the text with the temporary file's contents, recorded as a
// whole-text undo record while undo recording is on. Returns 0.
IPTR TextEditArea_Reload(Object *area, TextEditData *data);

// At OM_DISPOSE: ends the notification, removes the input handler, deletes
// the temporary file and frees the name and the extension.
void TextEditArea_EndExternal(Object *area, TextEditData *data);
