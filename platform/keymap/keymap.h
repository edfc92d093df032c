// keymap: raw keys to characters over a US keymap with dead keys and the
// Latin-1 characters of the Alt layer, and the table from raw keys and
// qualifiers to the toolkit's MUI keys.
#pragma once

#include "devices/inputevent.h"

struct KeyMap;  // opaque; NULL is the default (US) keymap

// Maps a raw key event (ie_Class IECLASS_RAWKEY; ie_EventAddress or ie_dead
// carries the previous key presses for dead keys) into at most length
// characters of ISO-8859-1. Returns the count, 0 for a key release, a
// qualifier key or a dead key, -1 when the buffer is too small.
WORD MapRawKey(const InputEvent *event, STRPTR buffer, WORD length, const KeyMap *keymap);
KeyMap *AskKeyMapDefault();

struct IKeymap {
    CV_INTERFACE_HEADER(IKeymap);
    WORD (*MapRawKey)(IKeymap *self, const InputEvent *event, STRPTR buffer, WORD length, const KeyMap *keymap);
    KeyMap *(*AskKeyMapDefault)(IKeymap *self);
};
#define KEYMAPNAME "keymap.library"
// Makes keymap.library openable by name (idempotent).
void KeymapLibraryInstall();
